// Fuzz target: arbitrary bytes as a help source text, compiled into a
// volume of a new database.  The first byte chooses the delimiters (and
// whether the text is compiled twice into the volume); the rest is the
// text.  Whatever the text holds (delimiters anywhere, lines longer than
// 255 characters, CR LF, NUL and 0xFF bytes, over-long symbols, thousands
// of topics, the same symbol twice in a row), the compiler must neither
// crash nor hang, and afterwards, also when it ended the run through a
// fatal error ("Unable to insert", status 8), the database must be sound:
// the index passes the B-tree checker, the table lists the volume, the
// volume is a sequence of whole records, and the index holds exactly one
// entry for each header in it, with the pointer of its topic (after a
// fatal end, one for each header whose symbol it did not refuse).
//
// A fatal error calls exit(); the exit() below takes the run back to the
// target (as the exit handlers would, the database is then closed), so
// that an ending run is checked, not lost.
//
// The compiler lives in the volume manager's modules (qvvol/), linked in
// with main renamed.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "btree/btree.h"
#include "btree/check.h"
#include "help/hlp.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "util/file.h"
#include "../qvvol/compile.h"
#include "../qvvol/qvvol.h"

// ---------------------------------------------------------------- exit

static std::jmp_buf *exitJump = nullptr;
static int exitStatus = 0;

// An exit() during the compile returns to the target with the status;
// any other exit is the real one.
extern "C" void exit(int status) noexcept {
    if (exitJump != nullptr) {
        std::jmp_buf *jump = exitJump;
        exitJump = nullptr;
        exitStatus = status;
        std::longjmp(*jump, 1);
    }
    using ExitFn = void (*)(int);
    static ExitFn real = reinterpret_cast<ExitFn>(dlsym(RTLD_NEXT, "exit"));
    real(status);
    __builtin_unreachable();
}

// ---------------------------------------------------------------- scratch files

static char workDir[HLP_NAME_SIZE];
static char indexName[HLP_NAME_SIZE];
static char indexPath[HLP_NAME_SIZE];
static char tablePath[HLP_NAME_SIZE];
static char volumePath[HLP_NAME_SIZE];
static char sourcePath[HLP_NAME_SIZE];

static void RemoveScratch() {
    DOSDELETE(indexPath, 0);
    DOSDELETE(tablePath, 0);
    DOSDELETE(volumePath, 0);
    DOSDELETE(sourcePath, 0);
    DOSRMDIR(workDir, 0);
}

static bool MakeDirectory(const char *base) {
    std::snprintf(workDir, sizeof workDir, "%s/qvfuzzsrc%ld", base, static_cast<long>(getpid()));
    FileParse(workDir, sizeof workDir);
    return DOSMKDIR(workDir, 0) == 0;
}

static bool Init() {
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    errPauseLen = 1;                        // messages flash (no key wait, nothing on stderr)
    std::freopen("/dev/null", "w", stdout); // "Creating index", fatal texts
    if (!MakeDirectory("/dev/shm") && !MakeDirectory("/tmp"))
        return false;
    std::atexit(RemoveScratch);
    std::snprintf(indexName, sizeof indexName, "%s\\FUZZ", workDir);
    std::snprintf(indexPath, sizeof indexPath, "%s.QVX", indexName);
    std::snprintf(tablePath, sizeof tablePath, "%s.QVV", indexName);
    std::snprintf(volumePath, sizeof volumePath, "%s\\V.QVD", workDir);
    std::snprintf(sourcePath, sizeof sourcePath, "%s\\S.TXT", workDir);
    return true;
}

static std::string ReadAll(const char *path) {
    std::string bytes;
    int16_t fd = FileOpen(path, 0, 0);
    if (fd == -1)
        return bytes;
    char buf[8192];
    for (uint16_t n; (n = FileRead(fd, buf, sizeof buf)) != 0 && n != 0xFFFF;)
        bytes.append(buf, n);
    FileClose(fd);
    return bytes;
}

// ---------------------------------------------------------------- the compile

struct Delimiters {
    const char *begin, *end;
};

// Default, empty end, one character each (letters: case-insensitive
// matches everywhere), 19 characters, high bytes, blanks, one a prefix of
// the other.
// clang-format off
static const Delimiters kDelimiters[8] = {
    {"+++", "---"}, {"+++", ""},     {"a", "b"},    {"BEGINTOPICBEGINTOPI", "ENDTOPICENDTOPICEND"},
    {"\xFF", "\xFE"}, {" ", "  "},   {"%", "%%"},   {"Topic:", "EndTopic"},
};
// clang-format on

// Compiles the text (once or twice) into a new database; the exit status
// of a run that ended, or -1.
static int Compile(bool twice) {
    DOSDELETE(volumePath, 0);
    Hlp *hlp = HlpCreate(indexName);
    if (hlp == nullptr)
        __builtin_trap();
    std::jmp_buf jump;
    int status = -1;
    __lsan_disable(); // a run that ends leaves the compiler's buffers behind
    if (setjmp(jump) == 0) {
        exitJump = &jump;
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", volumePath);
        if (StartVolume(hlp, "fuzz", file) != 0)
            __builtin_trap();
        for (int pass = twice ? 2 : 1; pass > 0; pass--) {
            FileLseek(hlp->volumes[0].handle, 0, 2);
            hlpload(hlp, sourcePath);
        }
        // The symbols the index refused end the run, as at the end of /B.
        RefusalsEnd(false);
        exitJump = nullptr;
        HlpFlush(hlp);
        HlpCloseVol(hlp, 0);
        HlpVolWrite(hlp);
    } else {
        status = exitStatus;
    }
    __lsan_enable();
    HlpClose(hlp);
    // The end of the process would close the text file the run had open.
    if (status != -1)
        for (int16_t h = 5; h < 255; h++)
            DOSCLOSE(h);
    return status;
}

// ---------------------------------------------------------------- the checks

using Entry = std::pair<std::string, uint32_t>;

// The headers of the volume as index entries (each symbol with its topic's
// pointer); traps on a record that is not whole or not of the format.
static std::vector<Entry> VolumeHeaders(const std::string &bytes) {
    std::vector<Entry> headers;
    const auto *v = reinterpret_cast<const uint8_t *>(bytes.data());
    size_t n = bytes.size(), pos = 0;
    uint32_t topic = 0;
    bool inGroup = false; // the record before was a header
    while (pos < n) {
        if (v[pos] != HLP_MARK) {
            size_t len = v[pos];
            if (len > HLP_MAX_LINE || pos + len + 1 >= n || v[pos + len + 1] != len)
                __builtin_trap();
            pos += len + 2;
            inGroup = false;
            continue;
        }
        if (pos + 4 > n)
            __builtin_trap();
        uint8_t k = v[pos + 1];
        if (k == HLP_K_END) {
            if (v[pos + 2] != HLP_K_END || v[pos + 3] != HLP_MARK)
                __builtin_trap();
            pos += 4;
            inGroup = false;
            continue;
        }
        size_t r = v[pos + 2] | (v[pos + 3] << 8);
        if ((k != HLP_K_TOPIC && k != HLP_K_ALIAS) || r < 6 || pos + r + 8 > n)
            __builtin_trap();
        size_t s = v[pos + 4], f = v[pos + 5 + s];
        if (s < 1 || s > HLP_MAX_SYMBOL || r != s + f + 6)
            __builtin_trap();
        if (v[pos + r + 4] != (r & 0xFF) || v[pos + r + 5] != (r >> 8) || v[pos + r + 6] != k ||
            v[pos + r + 7] != HLP_MARK)
            __builtin_trap();
        // An alias header follows another header directly.
        if (k == HLP_K_ALIAS && !inGroup)
            __builtin_trap();
        if (k == HLP_K_TOPIC)
            topic = MakeDataPtr(0, static_cast<uint32_t>(pos), 0, 0);
        headers.emplace_back(bytes.substr(pos + 5, s), topic);
        inGroup = true;
        pos += r + 8;
    }
    return headers;
}

static std::vector<Entry> IndexEntries() {
    std::vector<Entry> entries;
    BTREE *tree = nullptr;
    if (BtreeOpen(&tree, indexPath, nullptr, nullptr) != 1)
        __builtin_trap();
    char key[NODE_KEY_MAX];
    int16_t len = 0;
    uint32_t datum = 0;
    while (BtreeNext(tree, key, &len, &datum) == 1)
        entries.emplace_back(std::string(key, len), datum);
    BtreeClose(tree);
    return entries;
}

// Every index entry names a header of the volume with its topic's
// pointer; after a run that ended (status 8, put back whole by the
// program's journal) the volume may also hold headers of symbols the index
// refused, else the two are the same.
static void CheckDatabase(bool ended) {
    BTREECHECK check;
    if (BtreeCheckFile(indexPath, &check) != 1)
        __builtin_trap();
    Hlp *hlp = HlpOpen(indexName);
    if (hlp == nullptr || hlp->volCount != 1 || std::strcmp(hlp->volumes[0].file, volumePath) != 0)
        __builtin_trap();
    HlpClose(hlp);
    std::vector<Entry> headers = VolumeHeaders(ReadAll(volumePath));
    std::vector<Entry> entries = IndexEntries();
    std::sort(headers.begin(), headers.end());
    std::sort(entries.begin(), entries.end());
    if (ended ? !std::includes(headers.begin(), headers.end(), entries.begin(), entries.end())
              : headers != entries)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    // A volume holds 1 MB of records; 32 KB of the densest text stays below.
    if (!ready || size < 1 || size > 32768)
        return 0;
    const Delimiters &d = kDelimiters[data[0] & 7];
    std::snprintf(HlpTokenBegin, sizeof HlpTokenBegin, "%s", d.begin);
    std::snprintf(HlpTokenEnd, sizeof HlpTokenEnd, "%s", d.end);
    int16_t fd = FileCreate(sourcePath);
    if (fd == -1)
        return 0;
    if (size > 1)
        FileWrite(fd, data + 1, static_cast<uint16_t>(size - 1));
    FileClose(fd);
    int status = Compile((data[0] & 8) != 0);
    if (status != -1 && status != 8)
        __builtin_trap(); // only a fatal error ends a compile
    CheckDatabase(status == 8);
    return 0;
}
