// Fuzz target: arbitrary bytes as the volume table file (.QVV) of a help
// database whose index is sound.  The database is opened, every entry is
// looked up by its own symbol, a few fixed names are looked up, one volume
// is added, and the table is written back (HlpClose).  The table read back
// from that file is written once more and must give the same bytes: what
// the module writes, it reads back as the same table.
//
// Volume files are never opened here: a crafted table may name any host
// file, and this target is about the table itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "help/hlp.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "util/file.h"

static char workDir[HLP_NAME_SIZE];
static char indexName[HLP_NAME_SIZE]; // without extension
static char tablePath[HLP_NAME_SIZE];
static char indexPath[HLP_NAME_SIZE];

static void RemoveScratch() {
    DOSDELETE(tablePath, 0);
    DOSDELETE(indexPath, 0);
    DOSRMDIR(workDir, 0);
}

static bool MakeDirectory(const char *base) {
    std::snprintf(workDir, sizeof workDir, "%s/qvfuzzvt%ld", base, static_cast<long>(getpid()));
    FileParse(workDir, sizeof workDir);
    return DOSMKDIR(workDir, 0) == 0;
}

// A scratch directory with an empty, sound database in it.
static bool Init() {
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    errPauseLen = 1;
    if (!MakeDirectory("/dev/shm") && !MakeDirectory("/tmp"))
        return false;
    std::atexit(RemoveScratch);
    std::snprintf(indexName, sizeof indexName, "%s\\FUZZ", workDir);
    std::snprintf(tablePath, sizeof tablePath, "%s.QVV", indexName);
    std::snprintf(indexPath, sizeof indexPath, "%s.QVX", indexName);
    Hlp *hlp = HlpCreate(indexName);
    if (hlp == nullptr)
        return false;
    HlpClose(hlp);
    return true;
}

static bool WriteTable(const uint8_t *data, size_t size) {
    int16_t fd = FileCreate(tablePath);
    if (fd == -1)
        return false;
    bool ok = size == 0 || FileWrite(fd, data, static_cast<uint16_t>(size)) == size;
    return FileClose(fd) == 0 && ok;
}

static std::string ReadTable() {
    std::string bytes;
    int16_t fd = FileOpen(tablePath, 0, 0);
    if (fd == -1)
        return bytes;
    char buf[4096];
    for (uint16_t n; (n = FileRead(fd, buf, sizeof buf)) != 0 && n != 0xFFFF;)
        bytes.append(buf, n);
    FileClose(fd);
    return bytes;
}

// The table in memory is well formed: counts in range, every text there.
static void CheckTable(const Hlp *hlp) {
    if (hlp->volCount > hlp->volCapacity || hlp->volCount > HLP_MAX_VOLUMES)
        __builtin_trap();
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        const HlpVol &v = hlp->volumes[i];
        if (v.symbol == nullptr || v.file == nullptr || v.handle != -1)
            __builtin_trap();
    }
}

// Each entry with a symbol is found by it, at its own place or before.
static void LookUpEntries(Hlp *hlp) {
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        const HlpVol &v = hlp->volumes[i];
        if (v.symbol[0] == '\0')
            continue;
        std::string symbol = v.symbol;
        char file[HLP_TABLE_LINE_MAX + 8];
        std::snprintf(file, sizeof file, "%s", v.file);
        int16_t found = HlpLookupVol(hlp, symbol.c_str(), file, sizeof file);
        if (found < 0 || found > static_cast<int16_t>(i))
            __builtin_trap();
    }
    static const char *const names[] = {"", "Contents", "C:\\HELP\\ONE.QVD", "one"};
    for (const char *name : names) {
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", name);
        int16_t found = HlpLookupVol(hlp, name, file);
        if (found < -1 || found >= static_cast<int16_t>(hlp->volCount))
            __builtin_trap();
    }
}

// Adds a volume: a number inside the table, whose entry is the new one
// (or one that had the symbol or the file name already).
static void AddOne(Hlp *hlp) {
    char file[HLP_NAME_SIZE] = "C:\\HELP\\FUZZNEW";
    int16_t vol = HlpAddVol(hlp, "fuzznew", file);
    if (vol == -1)
        return;
    if (vol >= static_cast<int16_t>(hlp->volCount))
        __builtin_trap();
    hlp->changed = 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    if (!ready || size > 0xFFFF || !WriteTable(data, size))
        return 0;
    Hlp *hlp = HlpOpen(indexName);
    if (hlp == nullptr) {
        // The index is sound and the table there: only a table holding a
        // NUL byte is refused (as damaged).
        if (std::memchr(data, 0, size) == nullptr)
            __builtin_trap();
        return 0;
    }
    CheckTable(hlp);
    LookUpEntries(hlp);
    AddOne(hlp);
    CheckTable(hlp);
    HlpClose(hlp);
    // What was written reads back as the same table.
    std::string first = ReadTable();
    hlp = HlpOpen(indexName);
    if (hlp == nullptr)
        __builtin_trap();
    CheckTable(hlp);
    hlp->changed = 1;
    HlpClose(hlp);
    if (ReadTable() != first)
        __builtin_trap();
    return 0;
}
