// Fuzz target: arbitrary bytes as a binding file.  The bytes are written to
// a scratch file, read into a map with empty tables (KeyReadMap), and the
// chain read is then used as the library uses one: binding texts of the
// values it holds (prefix identifiers leading anywhere, circles included),
// binding by text on top of it, writing it back, and freeing it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "keys/key.h"
#include "keys/keyname.h"
#include "platform/api.h"
#include "scratch.h"

namespace {

int16_t OpenScratch(const std::string &name, bool create) {
    int16_t fd = -1;
    uint16_t action = 0;
    DOSOPEN(name.c_str(), &fd, &action, 0, 0, create ? 0x12 : 0x01, 0x42, 0);
    return fd;
}

void FreeChain(KeyMap *m) {
    while (m != nullptr) {
        KeyMap *next = m->next;
        KeyMapFree(m);
        m = next;
    }
}

// Binding texts of some of the values the chain holds, at a few capacities.
void Exercise(KeyMap *root) {
    char text[300];
    int n = 0;
    for (KeyMap *m = root; m != nullptr && n < 64; m = m->next) {
        for (int i = 0; i < KEY_EXT_SIZE && n < 64; i += 7, ++n) {
            int16_t len = static_cast<int16_t>(1 + (i % 40));
            KeyStrLookupMapBinding(m->extended[i], root, text, &len);
            len = 255;
            KeyStrLookupMapBinding(m->id, root, text, &len);
        }
    }
    char bind[] = "Alt-K Alt-1 F1";
    KeyStrSetMapKeyTrans(bind, 77, root);
    int16_t len = sizeof(text) - 1;
    KeyStrLookupMapBinding(77, root, text, &len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string in = FuzzScratchFile("IN.KEY");
    if (!FuzzWriteFile(in, data, size))
        return 0;

    KeyMap *root = KeyMapAlloc();
    if (root == nullptr)
        return 0;
    int16_t fd = OpenScratch(in, false);
    KeyReadMap(fd, root);
    DOSCLOSE(fd);

    Exercise(root);

    fd = OpenScratch(FuzzScratchFile("OUT.KEY"), true);
    KeyWriteMap(fd, root);
    DOSCLOSE(fd);
    FreeChain(root);
    return 0;
}
