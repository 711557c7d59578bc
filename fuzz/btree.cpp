// Fuzz target: arbitrary bytes opened as a B-tree file.  Runs the checker,
// searches (exact, prefix, first of equal keys), full walks both ways and
// short walks from found entries, a few insertions and a deletion, closes
// the file, and walks it once more.  A walk that does not end is a crash.
//
// Inputs are cut at 12 + 19 * 512 bytes and at most three keys are
// inserted: no tree can then reach the 20 levels whose overrun ends the
// program (a fatal error by design, tested elsewhere), so every input
// must come back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btree/btree.h"
#include "btree/buf.h"
#include "btree/check.h"
#include "platform/api.h"

namespace {

constexpr size_t kMaxInput = 12 + 19 * 512;
constexpr int kMaxSteps = 200000;

char dirName[] = "/tmp/qvfuzzbtXXXXXX";
std::string filePath;

void RemoveScratch() {
    DOSDELETE(filePath.c_str(), 0);
    DOSRMDIR(dirName, 0);
}

std::string FilePath() {
    if (filePath.empty()) {
        const char *dir = mkdtemp(dirName);
        filePath = std::string(dir ? dir : "/tmp") + "/FUZZ.BT";
        if (dir)
            std::atexit(RemoveScratch);
    }
    return filePath;
}

bool WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    int16_t h;
    uint16_t action, written;
    if (DOSOPEN(path.c_str(), &h, &action, 0, FILE_NORMAL, FILE_TRUNCATE | FILE_CREATE,
                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0) != NO_ERROR)
        return false;
    if (size > 0)
        DOSWRITE(h, data, (uint16_t)size, &written);
    DOSCLOSE(h);
    return true;
}

void Walk(BTREE *t, bool forward) {
    char key[127];
    int16_t len;
    uint32_t datum;
    t->node.keyLength = 0;
    for (int i = 0;; i++) {
        if (i > kMaxSteps)
            __builtin_trap(); // a walk that does not end
        int16_t r = forward ? BtreeNext(t, key, &len, &datum) : BtreePrev(t, key, &len, &datum);
        if (r != 1)
            break;
        if (len < 1 || len > 127)
            __builtin_trap();
    }
}

// Keys taken from the input: up to 8 slices of its last bytes.
struct Keys {
    char text[8][40];
    int16_t len[8];
    int n = 0;
    Keys(const uint8_t *data, size_t size) {
        size_t at = size > 200 ? size - 200 : 0;
        while (n < 8 && at < size) {
            size_t l = 1 + data[at] % 39;
            at++;
            if (at + l > size)
                l = size - at;
            if (l == 0)
                break;
            memcpy(text[n], data + at, l);
            len[n++] = (int16_t)l;
            at += l;
        }
        if (n == 0) {
            memcpy(text[0], "Topic", 5);
            len[n++] = 5;
        }
    }
};

void Exercise(BTREE *t, const Keys &k, bool change) {
    uint32_t datum;
    char key[127];
    int16_t len;
    Walk(t, true);
    Walk(t, false);
    for (int i = 0; i < k.n; i++) {
        BtreeSearch(t, k.text[i], k.len[i], BTREE_PREFIX, &datum);
        if (XBtreeSearch(t, k.text[i], k.len[i], BTREE_EXACT, &datum) == 1) {
            for (int s = 0; s < 3; s++)
                BtreeNext(t, key, &len, &datum);
            BtreePrev(t, key, &len, &datum);
        }
    }
    if (!change)
        return;
    for (int i = 0; i < k.n && i < 3; i++)
        BtreeInsert(t, k.text[i], k.len[i], (uint32_t)i);
    BtreeDelete(t, k.text[0], k.len[0], 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput)
        size = kMaxInput;
    std::string path = FilePath();
    if (!WriteFile(path, data, size))
        return 0;
    Keys keys(data, size);
    BTREECHECK check;
    BtreeCheckFile(path.c_str(), &check);

    static char header[65536];
    uint16_t headerLength = 0;
    BTREE *t = nullptr;
    if (BtreeOpen(&t, path.c_str(), header, &headerLength) != 1)
        return 0;
    Exercise(t, keys, true);
    BtreeClose(t);

    if (BtreeOpen(&t, path.c_str(), nullptr, nullptr) == 1) {
        Exercise(t, keys, false);
        BtreeClose(t);
    }
    BtreeCheckFile(path.c_str(), &check);
    return 0;
}
