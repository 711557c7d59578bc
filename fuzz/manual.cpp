// Fuzz target: arbitrary bytes as a manual format file, run through the
// documentation generator's pass over a small help database (two volumes;
// one topic is held by both, so its lookup asks for a choice, which a
// headless run without keys cancels).  Whatever the file holds (lines of
// any length, CR LF, lone CR, NUL and 0xFF bytes, "=" anywhere, function
// names in any case), the pass must neither crash nor hang, and every line
// of the file gives at least one line of the manual, in which no format
// character of a topic is left.
//
// The pass lives in the documentation generator's modules (qvman/), linked
// in with main renamed; the database is built once with the library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "forms/menu.h"
#include "help/hlp.h"
#include "keys/zkkb.h"
#include "platform/headless.h"
#include "scratch.h"
#include "screen/err.h"
#include "util/file.h"
#include "util/tab.h"
#include "viewer/start.h"
#include "../qvman/manual.h"

// The hooks qvman installs.
static const QvHooks kHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 1};

static void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

static std::string Dos(const std::string &host) {
    char name[HLP_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", host.c_str());
    FileParse(name);
    return name;
}

// Topics with codes, a tab and phrases; "Find" in both volumes.
static const char *const kVolumes[2][2] = {
    {"A", "+++Page Up\nUp %Bone%B page.\n\tTabbed %A1Ecolour%V\n---\n"
          "+++Find\nSearch %Tpatterns%T, 100% sure %\n---\n+++Empty\n---\n"},
    {"B", "+++Find\nThe other %Tvol:t=volume%T's find.\n---\n+++Other\nx%%By\n---\n"},
};

static Hlp *Build() {
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    errPauseLen = 1;                        // messages flash (no key wait)
    std::freopen("/dev/null", "w", stdout); // "Creating index"
    std::string index = Dos(FuzzScratchFile("XE"));
    Hlp *hlp = HlpCreate(index.c_str());
    Check(hlp != nullptr);
    for (int16_t v = 0; v < 2; v++) {
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", Dos(FuzzScratchFile(kVolumes[v][0])).c_str());
        Check(HlpAddVol(hlp, kVolumes[v][0], file) == v && HlpCreateVol(hlp, v) != -1);
        hlp->curVol = v;
        uint32_t offset = 0;
        std::string text = kVolumes[v][1];
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            int16_t fd = hlp->volumes[v].handle;
            if (line.rfind("+++", 0) == 0) {
                FileLseek(fd, 0, 2);
                std::string sym = line.substr(3);
                Check(BtreeInsert(hlp->index, sym.data(), static_cast<int16_t>(sym.size()),
                                  MakeDataPtr(v, offset, 0, 0)) != 0);
                HlpWriteHeader(fd, sym.data(), static_cast<int16_t>(sym.size()), 1, "S.TXT", 1);
                offset += HlpHeaderSize(static_cast<int>(sym.size()), 5);
            } else if (line == "---") {
                HlpWriteEndOfTopic(fd);
                offset += 4;
            } else {
                HlpWriteLine(fd, line.data(), static_cast<int16_t>(line.size()));
                offset += static_cast<uint32_t>(line.size() + 2);
            }
        }
    }
    hlp->changed = 1;
    Check(HlpVolWrite(hlp) == 0);
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (uint16_t col = 8; col <= 248; col += 8)
        hardTabStops[col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
    QvInstallHooks(&kHooks);
    init_zk_kb();
    ManInitMenus();
    // The database answers as built: a topic of one volume is written.
    char *manual = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&manual, &length);
    Check(out != nullptr);
    ManWriteLine(hlp, "page up", 7, out);
    std::fclose(out);
    Check(std::string(manual, length) == "page up\nKey binding: PgUp\nMenu: Cursor Movement\n"
                                         "Up one page.\n        Tabbed colour\n");
    std::free(manual);
    return hlp;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Hlp *hlp = Build();
    static const std::string path = FuzzScratchFile("XE.MAN");
    Check(FuzzWriteFile(path, data, size));
    int16_t fd = FileOpen(Dos(path).c_str(), 0, 2);
    Check(fd != -1);
    char *manual = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&manual, &length);
    Check(out != nullptr);
    ManWriteManual(hlp, fd, out);
    std::fclose(out);
    FileClose(fd);
    size_t lines = 0, written = 0;
    for (size_t i = 0; i < size; i++)
        lines += data[i] == '\n';
    lines += size > 0 && data[size - 1] != '\n';
    for (size_t i = 0; i < length; i++)
        written += manual[i] == '\n';
    Check(written >= lines);
    // Topic lines carry no format character; the format file's own "%"
    // bytes are copied, so only manuals of "%"-free files are checked.
    if (std::memchr(data, '%', size) == nullptr)
        Check(std::memchr(manual, '%', length) == nullptr);
    std::free(manual);
    return 0;
}
