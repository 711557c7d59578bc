// QVVOL: the volume manager.  Starts the screen and the error reporter,
// reads the command line, opens (or creates) the help database and runs
// one directive; /B compiles help text files into a volume (compile.cpp).
// Every way out leaves the index and the volume table consistent: the
// table lists a volume before any index entry names it, and the help
// database's exit handler writes what changed at any exit.
#include "qvvol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compile.h"
#include "filemove.h"
#include "forms/menu.h"
#include "help/contents.h"
#include "help/run.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"
#include "viewer/start.h"
#include "volform.h"
#include "volops.h"

const char *ver = "1.0";

// Messages wait in a box for a key; a topic in several volumes is chosen
// from a menu; the line editor's help key shows nothing (no help file).
static const QvHooks kHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 0};
ArgEntry asArgs[QVVOL_DIRECTIVES] = {{"D", 0}, {"B", 0}, {"A", 0}, {"M", 0}};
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

// ---------------------------------------------------------------- volumes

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

int16_t TryStartVolume(Hlp *hlp, const char *volSymbol, char *volFile) {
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
        return -1;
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
        return -1;
    }
    hlp->changed = 1;
    if (HlpVolWrite(hlp) != 0) {
        ErrMessagePrintf("Could not write the volume table [%s]", FileShownName(hlp->name).c_str());
        return -1;
    }
    return vol;
}

int16_t StartVolume(Hlp *hlp, const char *volSymbol, char *volFile) {
    int16_t vol = TryStartVolume(hlp, volSymbol, volFile);
    if (vol == -1)
        FailRun();
    return vol;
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
            std::fprintf(stderr, "\nUndefined option: %s\n", argv[i]);
            return 0;
        }
        asArgs[k].flag = 1;
        for (int j = i; j < count; j++)
            argv[j] = argv[j + 1];
        count--;
    }
    return count;
}

void PrintHelpMessage(FILE *out) {
    std::fprintf(
        out,
        "\nQVVOL <hlpname> [<volname> <textfile> <begin_symbol> <end_symbol> /<directive>] \n"
        "\nhlpname is the name of the Quorvane index file\n"
        "    if only the hlpname is given, QVVOL enters interactive mode\n"
        "volname is the database volume\n"
        "\nThe remaining arguments are only needed for a compile operations:\n"
        "    textfile is the filename that contains your text\n"
        "    begin_symbol is the string that identifies the beginning of an item\n"
        "       default is %s, e.g., %s Table of Contents\n"
        "    end_symbol is the string that indentifies the end of an item, default %s\n"
        "The directive indicates the operation to perform:\n"
        "    /A - add a volume file (.qvd) to the index\n"
        "    /B - build a volume file from a text file; insert into index file\n"
        "    /D - delete a volume file and remove index references\n"
        "    /M - move a volume file: <textfile is new volume filename>,e.g.,\n"
        "         QVVOL hlp volume1 movevol /M\n"
        "With --skip-clashes, /B and /A leave out of the index an alias that differs\n"
        "    from another symbol of its topic only in case, with a warning\n",
        HlpTokenBegin, HlpTokenBegin, HlpTokenEnd);
    std::fflush(out);
}

// What --help adds after the usage: the symbol=file form of the volume
// argument and a quoted pattern, so that the shell leaves it to qvvol.
static void PrintHelpExamples() {
    std::fputs("\nExamples:\n"
               "    qvvol help guide=guide.qvd 'docs/*.txt' /B   compile every matching file\n"
               "    qvvol help guide=guide.qvd /D                delete the volume guide\n",
               stdout);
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

void FailRun() {
    std::exit(1);
}

[[noreturn]] static void UsageExit() {
    PrintHelpMessage(stderr);
    FailRun();
}

// Refuses what the operations cannot take, before anything is opened:
// arguments longer than the name buffers, and /B or /M without the text
// file (or new file name) they need.
static void CheckArguments(int16_t count, char **argv) {
    for (int i = 1; i < count && i <= 3; i++) {
        if (std::strlen(argv[i]) > ARG_MAX) {
            std::fprintf(stderr, "\nArgument longer than %u characters: %.40s...\n",
                         static_cast<unsigned>(ARG_MAX), argv[i]);
            FailRun();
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
        std::fprintf(stderr, "\n/%s needs <volname>%s\n", directive,
                     needsText ? " and <textfile>" : "");
        UsageExit();
    }
}

// ---------------------------------------------------------------- long names

// The length of the name once completed (FileParse), however long.
static size_t CompletedLength(const char *name) {
    std::string text(std::strlen(name) + 4096, '\0');
    std::memcpy(text.data(), name, std::strlen(name));
    FileParse(text.data(), text.size());
    return std::strlen(text.c_str());
}

// Refuses a name whose completed form is longer than max, before anything
// is opened: a name is never shortened, nor left relative.
static void RefuseLongName(const char *typed, size_t completed, size_t max) {
    if (completed <= max)
        return;
    ErrLinePrintf("The name %s is too long: %lu characters when completed, at most %lu", typed,
                  static_cast<unsigned long>(completed), static_cast<unsigned long>(max));
    FailRun();
}

// The index, the volume and the new name of /M must fit a volume table
// line (symbol, "=" and name within 255 characters); the text files a
// pattern finds (8.3 names in its directory) a header's source name.
static void RefuseLongNames(int16_t count, char **argv) {
    Hlp *probe = HlpNew(argv[1]); // the name completed, with its extension
    if (probe == nullptr)
        RefuseLongName(argv[1], CompletedLength(argv[1]) + 4, HLP_NAME_SIZE - 1);
    MemFree(probe);
    if (count < 3)
        return;
    const char *eq = std::strchr(argv[2], '=');
    size_t symLen = eq ? static_cast<size_t>(eq - argv[2]) : std::strlen(argv[2]);
    size_t room = HLP_TABLE_LINE_MAX - 1 - (symLen < HLP_TABLE_LINE_MAX ? symLen : 0);
    const char *file = eq ? eq + 1 : argv[2];
    RefuseLongName(file, CompletedLength(file), room);
    if (count >= 4 && asArgs[DIR_M].flag && !asArgs[DIR_B].flag)
        RefuseLongName(argv[3], CompletedLength(argv[3]), room);
    if (count >= 4 && asArgs[DIR_B].flag) {
        std::string dir = argv[3];
        size_t cut = dir.find_last_of("\\/:");
        dir = cut == std::string::npos ? "X" : dir.substr(0, cut + 1) + "X";
        RefuseLongName(argv[3], CompletedLength(dir.c_str()) - 1 + 12, HLP_MAX_SOURCE);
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

// The shell expands an unquoted pattern before qvvol sees it: the first
// file becomes the text file and the next ones the delimiters.  A begin
// delimiter that names a file, after a text file without wildcards, gets a
// note on how to quote; the run goes on as asked.
static void NoteExpandedPattern(char **argv) {
    const char *text = argv[3], *begin = argv[4];
    if (std::strpbrk(text, "*?") != nullptr || std::strpbrk(begin, "*?") != nullptr ||
        !FileThere(begin))
        return;
    const char *dot = std::strrchr(text, '.');
    bool hasExtension = dot != nullptr && std::strpbrk(dot, "/\\") == nullptr;
    std::fprintf(stderr,
                 "Note: the begin delimiter %s is the name of a file: the shell probably "
                 "expanded an unquoted pattern.  Quote the pattern to compile every file "
                 "it matches, e.g. qvvol %s %s '*%s' /B\n",
                 begin, argv[1], argv[2], hasExtension ? dot : "");
    std::fflush(stderr);
}

static void SetDelimiter(char *token, const char *arg, const char *tooLong) {
    if (std::strlen(arg) >= QVVOL_TOKEN_SIZE) {
        std::fprintf(stderr, "%s", tooLong);
        FailRun();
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
    FailRun();
}

// The Contents volume made anew, at the end of every run that opened the
// database.  One that cannot be written (a disk that filled) fails the
// run: the journal puts it back as a whole.
static void RebuildContents(Hlp *hlp) {
    int16_t rebuilt = CreateContents(hlp);
    if (rebuilt != 0) {
        ErrLine("Unable to update contents information");
        if (rebuilt == 2 && RunRecorded())
            FailRun();
    }
}

// The end of every run that opened the database: the Contents volume made
// anew, the database closed.
static void EndRun(Hlp *hlp) {
    RebuildContents(hlp);
    HlpClose(hlp);
}

Hlp *EndStep(Hlp *hlp, bool keep) {
    if (keep)
        RebuildContents(hlp);
    char index[HLP_NAME_SIZE];
    std::snprintf(index, sizeof index, "%s", hlp->name);
    FileSetExtension(index, sizeof index, HLPINDEX);
    Hlp *next = HlpNextRun(hlp, keep);
    if (next == nullptr) {
        ErrLinePrintf("Can't open %s", FileShownName(index).c_str());
        FailRun();
    }
    return next;
}

// Operations asked for that could not be done (a volume to delete that
// cannot be opened): the run ends with status 1.
static int16_t opFailures = 0;

static void RunBatch(int16_t count, char **argv) {
    char symbol[HLP_NAME_SIZE], file[HLP_NAME_SIZE];
    SplitVolumeArg(argv[2], symbol, file);
    if (asArgs[DIR_B].flag || asArgs[DIR_A].flag)
        RefuseContentsSymbol(symbol);
    Hlp *hlp = HlpOpen(argv[1]);
    if (hlp == nullptr && DatabaseThere(argv[1])) {
        ErrLinePrintf("Can't open %s", argv[1]);
        FailRun();
    }
    if (hlp == nullptr)
        hlp = HlpCreate(argv[1]);
    if (hlp == nullptr) {
        ErrLinePrintf("Could not create [%s]", argv[1]);
        FailRun();
    }
    // /D walks the whole index anyway: it is checked whole first.  /B and
    // /A read only the blocks they need, each checked as it is read.
    if (asArgs[DIR_D].flag)
        RefuseDamagedIndex(hlp);
    if (asArgs[DIR_B].flag) {
        if (count >= 5)
            NoteExpandedPattern(argv);
        if (count >= 5)
            SetDelimiter(HlpTokenBegin, argv[4], "Topic begin delimiter too long\n");
        if (count == 6)
            SetDelimiter(HlpTokenEnd, argv[5], "Topic end delimiter too long\n");
        BuildVolume(hlp, symbol, file, argv[3]);
        // A pattern that matched nothing, or a text file that could not be
        // read, fails the run: it is put back whole.
        if (compileFailures != 0) {
            ErrMessagePrintf("Nothing was changed: the run is put back");
            FailRun();
        }
    } else if (asArgs[DIR_A].flag) {
        AddVolume(hlp, symbol, file);
    } else if (asArgs[DIR_D].flag) {
        if (DeleteVolume(hlp, symbol, file) == 0)
            opFailures++;
    } else if (asArgs[DIR_M].flag) {
        std::snprintf(szFilename, sizeof szFilename, "%s", argv[3]);
        FileParse(szFilename);
        // A volume whose file is missing fails the run: the table entry
        // the lookup may have made is put back with it.
        int16_t moved = MoveVolume(hlp, symbol, file, szFilename);
        if (moved == -1)
            FailRun();
        if (moved == 0)
            ErrMessagePrintf("Unable to move file");
    } else {
        PrintHelpMessage(stderr);
    }
    if (hlp->index != nullptr && hlp->index->damaged)
        RefuseDamagedIndex(hlp); // a block read on the way was damaged
    EndRun(hlp);
}

// The banner's first line, and with both its second.
static void PrintBanner(bool both) {
    std::printf("Quorvane Volume Manager %s\n", ver);
    std::fflush(stdout);
    if (!both)
        return;
    std::printf("Help volumes and index for the Quorvane hypertext help system\n");
    std::fflush(stdout);
}

// --help, -h and --version, in any place: the usage (after the banner) or
// the banner's first line, and status 0.  Nothing is opened or created.
static void UnixOptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        bool version = std::strcmp(argv[i], "--version") == 0;
        if (!help && !version)
            continue;
        PrintBanner(help);
        if (help) {
            PrintHelpMessage(stdout);
            PrintHelpExamples();
        }
        std::exit(0);
    }
}

// --skip-clashes, in any place, is taken out of the arguments; the new
// count.
static int SkipClashesOption(int argc, char **argv) {
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--skip-clashes") == 0)
            skipClashes = 1;
        else
            argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    return kept;
}

int main(int argc, char **argv) {
    opFailures = fileMoveFailed = 0; // counted afresh for each call
    UnixOptions(argc, argv);
    DosHoldNames(true); // a run changes neither the working directory nor the drives
    argc = SkipClashesOption(argc, argv);
    QvInstallHooks(&kHooks);
    VidInit();
    ErrInit();
    errPauseLen = -1;
    hlpJournalRuns = 1;
    viomode.length = sizeof viomode;
    VidGetMode(&viomode);
    PrintBanner(true);
    int16_t count = ArgParse(argc, argv);
    if (count < 2)
        UsageExit();
    // A batch run never waits for a key: its messages are lines on
    // standard error, and only a question shows the grid.
    if (count >= 3)
        errLineOnly = 1;
    CheckArguments(count, argv);
    RefuseLongNames(count, argv);
    if (count == 2) {
        Hlp *hlp = HlpOpen(argv[1]);
        if (hlp == nullptr) {
            ErrLinePrintf("Can't open %s", argv[1]);
            FailRun();
        }
        SetColors();
        EndRun(RunVolumeMaintenance(hlp));
        VidFinish();
        DosHoldNames(false);
        return hlpRunUndone ? 1 : 0;
    }
    RunBatch(count, argv);
    VidFinish();
    DosHoldNames(false);
    // A file that could not be compiled is a failed run, though the rest
    // of the run stands.
    return hlpRunUndone || compileFailures || opFailures || fileMoveFailed ? 1 : 0;
}
