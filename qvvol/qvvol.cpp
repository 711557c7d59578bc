// QVVOL: the volume manager.  Starts the screen and the error reporter,
// reads the command line, opens (or creates) the help database and runs
// one directive; /B compiles help text files into a volume (the volume
// compiler below).  Every way out leaves the index and the volume table
// consistent: the table lists a volume before any index entry names it,
// and the help database's exit handler writes what changed at any exit.
#include "qvvol.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/menu.h"
#include "help/contents.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"
#include "volops.h"

const char *ver = "1.0";
ArgEntry asArgs[QVVOL_DIRECTIVES] = {{"D", 0}, {"B", 0}, {"A", 0}, {"M", 0}};
char HlpTokenBegin[QVVOL_TOKEN_SIZE] = "+++";
char HlpTokenEnd[QVVOL_TOKEN_SIZE] = "---";
uint8_t FORM_BACKGROUND_COLOR = 0x71;
uint8_t FORM_XBACKGROUND_COLOR = 0x17;
uint8_t FORM_FIELD_COLOR = 0x03;
uint8_t FORM_XFIELD_COLOR = 0x30;
char szVolume[32];
char szVolumeName[HLP_NAME_SIZE];
char szFilename[HLP_NAME_SIZE];
VIOMODEINFO viomode;

enum { DIR_D, DIR_B, DIR_A, DIR_M };

// Longest argument the name buffers take.
constexpr size_t ARG_MAX = HLP_NAME_SIZE - 1;

// ---------------------------------------------------------------- status lines

void StatusLine(const char *format, ...) {
    char text[240];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    VidStatusPrintf("%s", text);
    if (VioIsHeadless())
        std::fprintf(stderr, "%s\n", text);
}

// ---------------------------------------------------------------- the compiler

// HlpTokenPresent on a counted line (the line may hold NUL bytes).  Runs
// twice for every source line, so candidates are found by their first byte.
static int16_t TokenIn(const char *line, int16_t len, const char *token) {
    int16_t tlen = static_cast<int16_t>(std::strlen(token));
    const auto *text = reinterpret_cast<const uint8_t *>(line);
    const auto *tok = reinterpret_cast<const uint8_t *>(token);
    uint8_t up = tlen ? AsciiUpper(tok[0]) : 0, low = tlen ? AsciiLower(tok[0]) : 0;
    for (int16_t pos = 0; pos + tlen <= len; pos++) {
        if (tlen && up == low) {
            const void *hit =
                std::memchr(text + pos, up, static_cast<size_t>(len - tlen + 1 - pos));
            if (hit == nullptr)
                break;
            pos = static_cast<int16_t>(static_cast<const uint8_t *>(hit) - text);
        } else if (tlen && text[pos] != up && text[pos] != low) {
            continue;
        }
        int16_t i = 1;
        while (i < tlen && AsciiUpper(text[pos + i]) == AsciiUpper(tok[i]))
            i++;
        if (i < tlen)
            continue;
        int16_t p = static_cast<int16_t>(pos + tlen);
        while (p < len && text[p] == ' ')
            p++;
        return p == len ? -2 : p;
    }
    return -1;
}

int16_t HlpTokenPresent(const char *line, const char *token) {
    size_t len = std::strlen(line);
    return TokenIn(line, static_cast<int16_t>(len < 0x7FFF ? len : 0x7FFF), token);
}

// What one text file's compilation keeps between lines.
struct LoadState {
    Hlp *hlp;
    int16_t fd;         // the current volume
    const char *source; // the text file's normalised name
    uint32_t lineNo;    // lines read so far
    int16_t first;      // 1: the next header starts a topic
    int16_t skipping;   // 1: inside a topic that was left out
    uint32_t saved;     // data pointer of the last first header
    int16_t entries;
};

[[noreturn]] static void VolumeWriteFailed(LoadState *st) {
    ErrAbend("Unable to write volume [%s]", st->hlp->volumes[st->hlp->curVol].file);
}

// A header line whose symbol cannot be indexed: a first header leaves out
// its whole topic, an alias header only itself.
static void RefuseHeader(LoadState *st, int16_t symLen) {
    ErrMessagePrintf("Topic symbol of %d characters (at most %d) in line %lu of %.60s: left out",
                     symLen, HLP_MAX_SYMBOL, static_cast<unsigned long>(st->lineNo), st->source);
    if (st->first)
        st->skipping = 1;
}

static void CompileHeader(LoadState *st, const char *symbol, int16_t symLen) {
    if (symLen > HLP_MAX_SYMBOL) {
        RefuseHeader(st, symLen);
        return;
    }
    // The volume is only appended to, so its current position is its size.
    uint32_t offset = 0;
    if (DOSCHGFILEPTR(st->fd, 0, FILE_END, &offset) != 0)
        VolumeWriteFailed(st);
    if (st->first && offset > HLP_MAX_OFFSET)
        ErrAbend("Volume [%s] is full: the topic %.*s in line %lu of %s would start past "
                 "byte %lu",
                 st->hlp->volumes[st->hlp->curVol].file, symLen, symbol,
                 static_cast<unsigned long>(st->lineNo), st->source,
                 static_cast<unsigned long>(HLP_MAX_OFFSET));
    uint32_t pointer = st->first ? MakeDataPtr(st->hlp->curVol, offset, 0, 0) : st->saved;
    if (BtreeInsert(st->hlp->index, symbol, symLen, pointer) == 0)
        ErrAbend("Unable to insert %.*s", symLen, symbol);
    st->hlp->changed = 1;
    if (FileLseek(st->fd, static_cast<int32_t>(offset), 0) != 0 ||
        HlpWriteHeader(st->fd, symbol, symLen, st->first, st->source, st->lineNo) != 0) {
        // No index entry may name a header that is not there.
        BtreeDelete(st->hlp->index, symbol, symLen, pointer);
        VolumeWriteFailed(st);
    }
    if (st->first)
        st->saved = pointer;
    st->first = 0;
    st->skipping = 0;
    st->entries++;
}

// One piece read from the text file: len bytes, line end removed.
static void CompileLine(LoadState *st, const char *line, int16_t len) {
    int16_t at = TokenIn(line, len, HlpTokenBegin);
    if (at >= 0) {
        CompileHeader(st, line + at, static_cast<int16_t>(len - at));
        return;
    }
    int16_t end = TokenIn(line, len, HlpTokenEnd);
    bool isEnd = end == -2 || end == 0;
    if (!st->skipping) {
        int16_t rc = isEnd ? HlpWriteEndOfTopic(st->fd) : HlpWriteLine(st->fd, line, len);
        if (rc != 0)
            VolumeWriteFailed(st);
    }
    if (isEnd)
        st->skipping = 0;
    st->first = 1;
}

// Reads the file to its end, or to its size at the start (a file that
// grows while it is read, such as the volume itself, ends there).
static void CompileFile(LoadState *st, int16_t text, char *line) {
    FILESTATUS info;
    uint32_t size = 0xFFFFFFFF, pos = 0;
    if (DOSQFILEINFO(text, 1, &info, FILESTATUS_SIZE) == 0)
        size = get4(info.b + FST_SIZE);
    FileLseek(text, 0, 0);
    uint16_t got = 0;
    while (pos < size && DOSREADLINE(text, line, QVVOL_LINE_SIZE, &got) == 0 && got != 0 &&
           got != 0xFFFF) {
        st->lineNo++;
        CompileLine(st, line, static_cast<int16_t>(got - 1));
        if (DOSCHGFILEPTR(text, 0, FILE_CURRENT, &pos) != 0)
            break;
    }
}

int16_t hlpload(Hlp *hlp, const char *path) {
    char *line = static_cast<char *>(MemMallocExit(QVVOL_LINE_SIZE, "could not allocate buffer"));
    int16_t text = FileOpen(path, 0, 2);
    char *source = static_cast<char *>(MemMallocExit(HLP_NAME_SIZE, "qvload"));
    std::snprintf(source, HLP_NAME_SIZE, "%s", path);
    FileParse(source, HLP_NAME_SIZE);
    if (text == -1) {
        ErrMessagePrintf("could not open [%.120s]", path);
        MemFree(source);
        MemFree(line);
        return -1;
    }
    LoadState st = {hlp, hlp->volumes[hlp->curVol].handle, source, 0, 1, 0, 0, 0};
    CompileFile(&st, text, line);
    DOSBUFRESET(st.fd);
    FileClose(text);
    MemFree(source);
    MemFree(line);
    return st.entries;
}

// The directory part of a pattern, separator included: up to its last
// backslash, slash or colon; empty when it has none.
static void PatternDirectory(const char *pattern, char *dir) {
    size_t end = 0;
    for (size_t i = 0; pattern[i] != '\0'; i++)
        if (FileIsSeparator(pattern[i]) || pattern[i] == ':')
            end = i + 1;
    std::memcpy(dir, pattern, end);
    dir[end] = '\0';
}

// Takes a table entry made by this run out again: the last entry goes, an
// earlier one (a free slot that was taken) becomes a free slot again.
static void ForgetVolume(Hlp *hlp, int16_t vol) {
    HlpVol *v = &hlp->volumes[vol];
    MemFree(v->symbol);
    MemFree(v->file);
    if (vol == hlp->volCount - 1) {
        hlp->volCount--;
    } else {
        v->symbol = static_cast<char *>(MemCallocExit(1, 1, "ForgetVolume"));
        v->file = static_cast<char *>(MemCallocExit(1, 1, "ForgetVolume"));
    }
    hlp->curVol = -1;
}

// True when a search finds a file of the name (no search may be under way).
static bool FileThere(const char *name) {
    uint16_t handle = 1, count = 0;
    FILEFINDBUF found;
    DOSFINDFIRST(name, &handle, FILE_NORMAL, &found, FILEFINDBUF_SIZE, &count, 0);
    DOSFINDCLOSE(1);
    return count == 1;
}

int16_t StartVolume(Hlp *hlp, const char *volSymbol, char *volFile) {
    char known[HLP_NAME_SIZE];
    std::snprintf(known, sizeof known, "%s", volFile);
    bool existed = HlpLookupVol(hlp, volSymbol, known) != -1;
    int16_t vol = HlpAddVol(hlp, volSymbol, volFile, HLP_NAME_SIZE);
    if (vol == -1) {
        if (hlp->volCount >= HLP_MAX_VOLUMES)
            ErrMessagePrintf("The volume table is full (%d volumes): [%.60s] not added",
                             HLP_MAX_VOLUMES, volSymbol);
        else
            ErrMessagePrintf("Volume [%.60s] does not fit a volume table line", volSymbol);
        std::exit(1);
    }
    hlp->curVol = vol;
    // A volume that is there but cannot be opened is never created anew:
    // that would empty it.
    if (HlpOpenVol(hlp, vol, 2) == -1 &&
        (FileThere(hlp->volumes[vol].file) || HlpCreateVol(hlp, vol) == -1)) {
        // A volume that was never made is not left in the table.
        if (!existed)
            ForgetVolume(hlp, vol);
        ErrMessagePrintf("Could not create volume [%s]", volSymbol);
        std::exit(1);
    }
    hlp->changed = 1;
    if (HlpVolWrite(hlp) != 0) {
        ErrMessagePrintf("Could not write the volume table [%.100s]", hlp->name);
        std::exit(1);
    }
    return vol;
}

int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern) {
    int16_t vol = StartVolume(hlp, volSymbol, volFile);
    char path[HLP_NAME_SIZE];
    PatternDirectory(pattern, path);
    size_t dirLen = std::strlen(path);
    char name[FFB_NAMEMAX];
    for (int16_t more = FileFindFirst(pattern, name); more; more = FileFindNext(name)) {
        std::snprintf(path + dirLen, sizeof path - dirLen, "%s", name);
        StatusLine("Compiling %s", path);
        FileLseek(hlp->volumes[vol].handle, 0, 2);
        StatusLine(" %d entries added", hlpload(hlp, path));
    }
    FileFindClose();
    HlpFlush(hlp);
    HlpCloseVol(hlp, vol);
    return HlpVolWrite(hlp);
}

// ---------------------------------------------------------------- command line

static bool DirectiveIs(const char *text, const char *name) {
    return AsciiSameText(text, name);
}

// An argument that starts with "/" and holds another "/" is a host path
// (/home/me/help), not a directive.
static bool IsDirectiveArg(const char *arg) {
    return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr;
}

int16_t ArgParse(int argc, char **argv) {
    int16_t count = static_cast<int16_t>(argc);
    // The program name is never a directive, even as an absolute path.
    int i = 1;
    while (i < count) {
        if (!IsDirectiveArg(argv[i])) {
            i++;
            continue;
        }
        int k = 0;
        while (k < QVVOL_DIRECTIVES && !DirectiveIs(argv[i] + 1, asArgs[k].name))
            k++;
        if (k == QVVOL_DIRECTIVES) {
            std::printf("\nUndefined option: %s\n", argv[i]);
            return 0;
        }
        asArgs[k].flag = 1;
        for (int j = i; j < count; j++)
            argv[j] = argv[j + 1];
        count--;
    }
    return count;
}

void PrintHelpMessage() {
    std::printf(
        "\nQVVOL <hlpname> [<volname> <textfile> <begin_symbol> <end_symbol> /<directive>] \n");
    std::printf("\nhlpname is the name of the Quorvane index file\n");
    std::printf("    if only the hlpname is given, QVVOL enters interactive mode\n");
    std::printf("volname is the database volume\n");
    std::printf("\nThe remaining arguments are only needed for a compile operations:\n");
    std::printf("    textfile is the filename that contains your text\n");
    std::printf("    begin_symbol is the string that identifies the beginning of an item\n");
    std::printf("       default is %s, e.g., %s Table of Contents\n", HlpTokenBegin, HlpTokenBegin);
    std::printf("    end_symbol is the string that indentifies the end of an item, default %s\n",
                HlpTokenEnd);
    std::printf("The directive indicates the operation to perform:\n");
    std::printf("    /A - add a volume file (.qvd) to the index\n");
    std::printf("    /B - build a volume file from a text file; insert into index file\n");
    std::printf("    /D - delete a volume file and remove index references\n");
    std::printf("    /M - move a volume file: <textfile is new volume filename>,e.g.,\n");
    std::printf("         QVVOL hlp volume1 movevol /M");
    std::fflush(stdout);
}

void SetColors() {
    VIOCONFIGINFO cfg{};
    cfg.length = sizeof cfg;
    VidGetConfig(&cfg);
    if (cfg.adapter == 0) {
        FORM_BACKGROUND_COLOR = 0x70;
        FORM_XBACKGROUND_COLOR = 0x07;
        FORM_FIELD_COLOR = 0x07;
        FORM_XFIELD_COLOR = 0x70;
    }
}

[[noreturn]] static void UsageExit() {
    PrintHelpMessage();
    std::exit(1);
}

// Refuses what the operations cannot take, before anything is opened:
// arguments longer than the name buffers, and /B or /M without the text
// file (or new file name) they need.
static void CheckArguments(int16_t count, char **argv) {
    for (int i = 1; i < count && i <= 3; i++) {
        if (std::strlen(argv[i]) > ARG_MAX) {
            std::printf("\nArgument longer than %u characters: %.40s...\n",
                        static_cast<unsigned>(ARG_MAX), argv[i]);
            std::exit(1);
        }
    }
    // The directive acted on, as the dispatch orders them.
    const char *directive = asArgs[DIR_B].flag   ? "B"
                            : asArgs[DIR_A].flag ? "A"
                            : asArgs[DIR_D].flag ? "D"
                            : asArgs[DIR_M].flag ? "M"
                                                 : nullptr;
    if (directive == nullptr)
        return;
    bool needsText = directive[0] == 'B' || directive[0] == 'M';
    if (count < (needsText ? 4 : 3)) {
        std::printf("\n/%s needs <volname>%s\n", directive, needsText ? " and <textfile>" : "");
        UsageExit();
    }
}

// Splits the volume argument at its first "=" into the symbol and the file
// name (normalised); without "=", the argument is both.
static void SplitVolumeArg(const char *arg, char *symbol, char *file) {
    const char *eq = std::strchr(arg, '=');
    size_t symLen = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    std::memcpy(symbol, arg, symLen);
    symbol[symLen] = '\0';
    std::snprintf(file, HLP_NAME_SIZE, "%s", eq ? eq + 1 : arg);
    FileParse(file, HLP_NAME_SIZE);
}

// The operations of these directives are not part of this program yet.
[[noreturn]] static void NotAvailable(Hlp *hlp, const char *what) {
    std::printf("\n%s is not available yet\n", what);
    std::fflush(stdout);
    HlpClose(hlp);
    std::exit(1);
}

static void SetDelimiter(char *token, const char *arg, const char *tooLong) {
    if (std::strlen(arg) >= QVVOL_TOKEN_SIZE) {
        std::printf("%s", tooLong);
        std::exit(1);
    }
    std::strcpy(token, arg);
}

// True when the database's index or its volume table (or the new table a
// run left) is there.  A new, empty database is made only where neither
// file is: one that could not be opened this time, or lost one of its
// files, is never replaced (that would lose every entry of earlier runs).
static bool DatabaseThere(const char *name) {
    Hlp *probe = HlpNew(name);
    if (probe == nullptr)
        return false;
    char *ext = probe->name + std::strlen(probe->name) - 4;
    bool there = FileThere(probe->name);
    std::strcpy(ext, HLPVOL);
    bool table = FileThere(probe->name);
    std::strcpy(ext, HLPVOLNEW);
    table = table || FileThere(probe->name);
    MemFree(probe);
    return there || table;
}

// The symbol "Contents" (in any case) names the volume every run builds
// from the others: a volume of the user's under that name would be taken
// for it and emptied.
static void RefuseContentsSymbol(const char *symbol) {
    if (!HlpIsContentsSymbol(symbol))
        return;
    ErrMessagePrintf("The volume symbol %.60s is kept for the Contents volume: choose another",
                     symbol);
    std::exit(1);
}

static void RunBatch(int16_t count, char **argv) {
    char symbol[HLP_NAME_SIZE], file[HLP_NAME_SIZE];
    SplitVolumeArg(argv[2], symbol, file);
    if (asArgs[DIR_B].flag || asArgs[DIR_A].flag)
        RefuseContentsSymbol(symbol);
    Hlp *hlp = HlpOpen(argv[1]);
    if (hlp == nullptr && DatabaseThere(argv[1])) {
        std::printf("Can't open %s\n", argv[1]);
        std::exit(1);
    }
    if (hlp == nullptr)
        hlp = HlpCreate(argv[1]);
    if (hlp == nullptr) {
        std::printf("Could not create [%s]\n", argv[1]);
        std::exit(1);
    }
    if (asArgs[DIR_B].flag || asArgs[DIR_A].flag || asArgs[DIR_D].flag)
        RefuseDamagedIndex(hlp);
    if (asArgs[DIR_B].flag) {
        if (count >= 5)
            SetDelimiter(HlpTokenBegin, argv[4], "Topic begin delimiter too long\n");
        if (count == 6)
            SetDelimiter(HlpTokenEnd, argv[5], "Topic end delimiter too long\n");
        BuildVolume(hlp, symbol, file, argv[3]);
    } else if (asArgs[DIR_A].flag) {
        AddVolume(hlp, symbol, file);
    } else if (asArgs[DIR_D].flag) {
        DeleteVolume(hlp, symbol, file);
    } else if (asArgs[DIR_M].flag) {
        std::snprintf(szFilename, sizeof szFilename, "%s", argv[3]);
        FileParse(szFilename);
        if (MoveVolume(hlp, symbol, file, szFilename) == 0)
            ErrMessagePrintf("Unable to move file");
    } else {
        PrintHelpMessage();
    }
    if (CreateContents(hlp) != 0) {
        std::printf("Unable to update contents information");
        std::fflush(stdout);
    }
    HlpClose(hlp);
}

int main(int argc, char **argv) {
    VidInit();
    ErrInit();
    MenuInstallTopicChooser();
    errPauseLen = -1;
    viomode.length = sizeof viomode;
    VidGetMode(&viomode);
    std::printf("Quorvane Volume Manager %s\n", ver);
    std::fflush(stdout);
    std::printf("Help volumes and index for the Quorvane hypertext help system\n");
    std::fflush(stdout);
    int16_t count = ArgParse(argc, argv);
    if (count < 2)
        UsageExit();
    CheckArguments(count, argv);
    if (count == 2) {
        Hlp *hlp = HlpOpen(argv[1]);
        if (hlp == nullptr) {
            std::printf("Can't open %s\n", argv[1]);
            std::exit(1);
        }
        SetColors();
        NotAvailable(hlp, "Interactive mode");
    }
    RunBatch(count, argv);
    VidFinish();
    return 0;
}
