// The volume compiler: turns help text files into a volume and enters
// every topic symbol into the help index (see compile.h for the text).
// Every write is checked; a topic whose header could not be written leaves
// no index entry behind.
#include "compile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "btree/btree.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "help/source.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"
#include "util/str.h"
#include "qvvol.h"
#include "volops.h"

char HlpTokenBegin[QVVOL_TOKEN_SIZE] = "+++";
char HlpTokenEnd[QVVOL_TOKEN_SIZE] = "---";
int16_t compileFailures = 0;

int16_t HlpTokenPresent(const char *line, const char *token) {
    size_t len = std::strlen(line);
    return SourceToken(line, static_cast<int16_t>(len < 0x7FFF ? len : 0x7FFF), token);
}

// What one text file's compilation keeps between lines.
struct LoadState {
    Hlp *hlp;
    int16_t fd;         // the current volume; -1 in a check, which writes nothing
    const char *source; // the text file's normalised name
    uint32_t lineNo;    // lines read so far
    int16_t first;      // 1: the next header starts a topic
    int16_t skipping;   // 1: inside a topic that was left out
    uint32_t saved;     // data pointer of the last first header
    int16_t entries;
    bool reported; // a character the code page lacks was reported
};

static bool Checking(const LoadState *st) {
    return st->fd == -1;
}

[[noreturn]] static void VolumeWriteFailed(LoadState *st) {
    ErrAbend("Unable to write volume [%s]",
             FileShownName(st->hlp->volumes[st->hlp->curVol].file).c_str());
}

// ---------------------------------------------------------------- refused symbols

namespace {
std::vector<SymbolPlace> topicSymbols; // the topic being indexed
struct Refusal {
    SymbolPlace at, other;
    bool known; // other holds the symbol it clashes with
};
std::vector<Refusal> refusals; // of this run, those that fail it
} // namespace

int16_t skipClashes = 0;
int16_t refusalsReturn = 0;
static bool workStopped = false; // a refusal stopped the work (refusalsReturn)

void RefusalStop(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StringVFormat(format, args);
    va_end(args);
    if (!refusalsReturn)
        ErrAbend("%s", text.c_str());
    ErrMessagePrintf("%s", text.c_str());
    workStopped = true;
}

bool RefusalStopped() {
    return workStopped;
}

void TopicSymbolNote(const SymbolPlace &place, bool first) {
    if (first)
        topicSymbols.clear();
    topicSymbols.push_back(place);
}

const SymbolPlace *TopicSymbolClash(const char *symbol, int16_t len, bool alias) {
    if (!alias)
        return nullptr;
    for (const SymbolPlace &p : topicSymbols)
        if (node_key_order(reinterpret_cast<const uint8_t *>(p.symbol.data()),
                           static_cast<int>(p.symbol.size()),
                           reinterpret_cast<const uint8_t *>(symbol), len) == 0)
            return &p;
    return nullptr;
}

// "FILE:LINE: symbol S " and what is wrong with it.
static std::string RefusalLine(const Refusal &r, const char *what) {
    std::string line = FileShownName(r.at.source.c_str()) + ":" + std::to_string(r.at.line) +
                       ": symbol " + r.at.symbol;
    if (!r.known)
        return line + " is in the index already";
    return line + " is the same as " + r.other.symbol + " at " +
           FileShownName(r.other.source.c_str()) + ":" + std::to_string(r.other.line) + ": " + what;
}

bool RefusalRecord(const SymbolPlace &at, const SymbolPlace *other, bool alias, bool warn) {
    Refusal r{at, other != nullptr ? *other : SymbolPlace{}, other != nullptr};
    if (alias && skipClashes) {
        if (!warn)
            return true;
        std::fprintf(stderr, "%s\n", RefusalLine(r, "left out of the index").c_str());
        std::fflush(stderr);
        return true;
    }
    refusals.push_back(std::move(r));
    return false;
}

static const char DIFFER[] = "symbols must differ in more than case";

// Every refusal recorded, one line each, and what the user can do.
static void RefusalsList(bool adding) {
    bool clashes = false, indexed = false;
    for (const Refusal &r : refusals) {
        std::fprintf(stderr, "%s\n", RefusalLine(r, DIFFER).c_str());
        clashes = clashes || r.known;
        indexed = indexed || !r.known;
    }
    if (clashes && !skipClashes)
        std::fprintf(stderr, "Note: the index ignores case; --skip-clashes leaves an alias that "
                             "differs from its topic's symbol only in case out of the index\n");
    if (indexed && adding)
        std::fprintf(stderr, "Note: a volume added twice is refused at its first symbol\n");
    std::fflush(stderr);
}

bool RefusalsEnd(bool adding) {
    if (refusalsReturn)
        return RefusalsShown();
    if (refusals.empty())
        return false;
    RefusalsList(adding);
    std::string first = refusals.front().at.symbol;
    refusals.clear();
    ErrAbend("Unable to insert %.*s", static_cast<int>(first.size()), first.c_str());
}

// The last part of a file name, for a message box a screen wide.
static std::string Leaf(const std::string &name) {
    size_t at = name.find_last_of("\\/:");
    return at == std::string::npos ? name : name.substr(at + 1);
}

bool RefusalsShown() {
    topicSymbols.clear();
    bool stopped = workStopped;
    workStopped = false;
    if (refusals.empty())
        return stopped;
    const Refusal &r = refusals.front();
    std::string line = Leaf(r.at.source) + ":" + std::to_string(r.at.line) + ": " + r.at.symbol;
    if (!r.known)
        line += " is in the index already";
    else
        line += " is the same as " + r.other.symbol + " (" +
                (r.other.source == r.at.source ? "line " : Leaf(r.other.source) + ":") +
                std::to_string(r.other.line) + ")";
    if (refusals.size() > 1)
        line += ", and " + std::to_string(refusals.size() - 1) + " more";
    ErrMessagePrintf("%s", line.c_str());
    std::string first = r.at.symbol;
    refusals.clear();
    ErrMessagePrintf("Unable to insert %.*s", static_cast<int>(first.size()), first.c_str());
    return true;
}

// ---------------------------------------------------------------- headers

// A header line whose symbol cannot be indexed: a first header leaves out
// its whole topic, an alias header only itself.
static void RefuseHeader(LoadState *st, int16_t symLen) {
    if (!Checking(st))
        ErrMessagePrintf("Topic symbol of %d characters (at most %d) in line %lu of %s: left out",
                         symLen, HLP_MAX_SYMBOL, static_cast<unsigned long>(st->lineNo),
                         FileShownName(st->source).c_str());
    if (st->first)
        st->skipping = 1;
}

// The header's symbol into the index (a check asks whether its topic
// holds it already); false when it is left out, an alias that clashes.
static bool IndexSymbol(LoadState *st, const char *symbol, int16_t symLen, uint32_t pointer) {
    bool alias = st->first == 0;
    const SymbolPlace *clash = TopicSymbolClash(symbol, symLen, alias);
    bool refused =
        Checking(st) ? clash != nullptr : BtreeInsert(st->hlp->index, symbol, symLen, pointer) == 0;
    if (refused && !Checking(st) && st->hlp->index->damaged)
        RefuseDamagedIndex(st->hlp); // a block on the way was damaged
    SymbolPlace at{std::string(symbol, static_cast<size_t>(symLen)), st->source, st->lineNo, 0};
    if (refused && RefusalRecord(at, clash, alias, !Checking(st)))
        return false;
    TopicSymbolNote(at, st->first != 0);
    return true;
}

// The header is written (a check writes nothing): the next header is an
// alias.
static void HeaderDone(LoadState *st, uint32_t pointer) {
    if (st->first)
        st->saved = pointer;
    st->first = 0;
    st->skipping = 0;
    st->entries++;
}

static void CompileHeader(LoadState *st, const char *symbol, int16_t symLen) {
    if (symLen > HLP_MAX_SYMBOL) {
        RefuseHeader(st, symLen);
        return;
    }
    // The volume is only appended to, so its current position is its size.
    uint32_t offset = 0;
    if (!Checking(st) && DOSCHGFILEPTR(st->fd, 0, FILE_END, &offset) != 0)
        VolumeWriteFailed(st);
    if (st->first && offset > HLP_MAX_OFFSET) {
        // What was refused before is not lost with the run (the form shows
        // it once the work has stopped).
        if (!refusalsReturn)
            RefusalsList(false);
        RefusalStop("Volume [%s] is full: the topic %.*s in line %lu of %s would start past "
                    "byte %lu",
                    FileShownName(st->hlp->volumes[st->hlp->curVol].file).c_str(), symLen, symbol,
                    static_cast<unsigned long>(st->lineNo), FileShownName(st->source).c_str(),
                    static_cast<unsigned long>(HLP_MAX_OFFSET));
        return;
    }
    int16_t vol = Checking(st) ? 0 : st->hlp->curVol;
    uint32_t pointer = st->first ? MakeDataPtr(vol, offset, 0, 0) : st->saved;
    if (!IndexSymbol(st, symbol, symLen, pointer))
        return; // an alias left out: the next header is still one
    if (!Checking(st)) {
        st->hlp->changed = 1;
        if (FileLseek(st->fd, static_cast<int32_t>(offset), 0) != 0 ||
            HlpWriteHeader(st->fd, symbol, symLen, st->first, st->source, st->lineNo) != 0) {
            // No index entry may name a header that is not there.
            BtreeDelete(st->hlp->index, symbol, symLen, pointer);
            VolumeWriteFailed(st);
        }
    }
    HeaderDone(st, pointer);
}

// One piece read from the text file: len bytes, line end removed.
static void CompileLine(LoadState *st, const char *line, int16_t len) {
    int16_t at = SourceToken(line, len, HlpTokenBegin);
    if (at >= 0) {
        CompileHeader(st, line + at, static_cast<int16_t>(len - at));
        return;
    }
    int16_t end = SourceToken(line, len, HlpTokenEnd);
    bool isEnd = end == -2 || end == 0;
    if (!st->skipping && !Checking(st)) {
        int16_t rc = isEnd ? HlpWriteEndOfTopic(st->fd) : HlpWriteLine(st->fd, line, len);
        if (rc != 0)
            VolumeWriteFailed(st);
    }
    if (isEnd)
        st->skipping = 0;
    st->first = 1;
}

// One piece of the source: a line of its own.  The first character the
// code page lacks is reported with its line.
static void CompilePiece(void *ctx, const SourcePiece &piece) {
    auto *st = static_cast<LoadState *>(ctx);
    if (workStopped)
        return; // the rest of the file is passed over
    st->lineNo++;
    if (piece.missing && !st->reported && !Checking(st)) {
        ErrMessagePrintf("Characters that code page 437 lacks are stored as ?, the first "
                         "in line %lu of %s",
                         static_cast<unsigned long>(st->lineNo), FileShownName(st->source).c_str());
        st->reported = true;
    }
    CompileLine(st, piece.text, piece.len);
}

// Reads the file to its end, or to its size at the start (a file that
// grows while it is read, such as the volume itself, ends there), in the
// pieces of source.h and in parts, so that a large source takes no more
// memory than a small one.  A file that cannot be read to that size is
// read line by line, byte for byte.
static void CompileFile(LoadState *st, int16_t text, char *line) {
    FILESTATUS info;
    uint32_t size = 0xFFFFFFFF, pos = 0;
    if (DOSQFILEINFO(text, 1, &info, FILESTATUS_SIZE) == 0)
        size = get4(info.b + FST_SIZE);
    if (size != 0xFFFFFFFF && SourceStream(text, size, CompilePiece, st))
        return;
    FileLseek(text, 0, 0);
    uint16_t got = 0;
    while (pos < size && !workStopped && DOSREADLINE(text, line, QVVOL_LINE_SIZE, &got) == 0 &&
           got != 0 && got != 0xFFFF) {
        st->lineNo++;
        CompileLine(st, line, static_cast<int16_t>(got - 1));
        if (DOSCHGFILEPTR(text, 0, FILE_CURRENT, &pos) != 0)
            break;
    }
}

// Compiles (or, for volume -1, checks) one text file; as hlpload.
static int16_t LoadFile(Hlp *hlp, const char *path, int16_t fd) {
    char *line = static_cast<char *>(MemMallocExit(QVVOL_LINE_SIZE, "could not allocate buffer"));
    int16_t text = FileOpen(path, 0, 2);
    char *source = static_cast<char *>(MemMallocExit(HLP_NAME_SIZE, "qvload"));
    int n = std::snprintf(source, HLP_NAME_SIZE, "%s", path);
    // A source name a header cannot hold whole is not compiled: it is
    // never stored cut.
    bool fits = n >= 0 && n < HLP_NAME_SIZE && FileParse(source, HLP_NAME_SIZE);
    if (text == -1 || !fits) {
        if (!fits)
            ErrMessagePrintf("The name %s is too long for a topic header", path);
        else if (fd != -1)
            ErrMessagePrintf("could not open [%s]", FileShownName(path).c_str());
        if (text != -1)
            FileClose(text);
        MemFree(source);
        MemFree(line);
        return -1;
    }
    LoadState st = {hlp, fd, source, 0, 1, 0, 0, 0, false};
    CompileFile(&st, text, line);
    if (fd != -1)
        DOSBUFRESET(st.fd);
    FileClose(text);
    MemFree(source);
    MemFree(line);
    return st.entries;
}

int16_t hlpload(Hlp *hlp, const char *path) {
    return LoadFile(hlp, path, hlp->volumes[hlp->curVol].handle);
}

// The directory part of a pattern into dir (HLP_NAME_SIZE bytes).
static void PatternDirectory(const char *pattern, char *dir) {
    std::snprintf(dir, HLP_NAME_SIZE, "%s", SourceDirectory(pattern).c_str());
}

int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern) {
    int16_t vol = StartVolume(hlp, volSymbol, volFile);
    char path[HLP_NAME_SIZE];
    PatternDirectory(pattern, path);
    size_t dirLen = std::strlen(path);
    char name[FFB_NAMEMAX];
    int16_t matched = 0;
    for (int16_t more = FileFindFirst(pattern, name); more && !workStopped;
         more = FileFindNext(name)) {
        std::snprintf(path + dirLen, sizeof path - dirLen, "%s", name);
        VidStatusPrintf("Compiling %s", FileShownName(path).c_str());
        FileLseek(hlp->volumes[vol].handle, 0, 2);
        int16_t entries = hlpload(hlp, path);
        VidStatusPrintf(" %d entries added", entries);
        if (entries < 0)
            compileFailures++;
        matched = 1;
    }
    FileFindClose();
    if (!matched) {
        ErrMessagePrintf("No file matches [%s]", FileShownName(pattern).c_str());
        compileFailures++;
    }
    bool refused = RefusalsEnd(false);
    HlpFlush(hlp);
    HlpCloseVol(hlp, vol);
    return refused ? QVVOL_REFUSED : HlpVolWrite(hlp);
}

int16_t BuildVolumeCheck(const char *pattern) {
    char path[HLP_NAME_SIZE];
    PatternDirectory(pattern, path);
    size_t dirLen = std::strlen(path);
    char name[FFB_NAMEMAX];
    // The names first: the search is one for the process.
    std::vector<std::string> paths;
    for (int16_t more = FileFindFirst(pattern, name); more; more = FileFindNext(name)) {
        std::snprintf(path + dirLen, sizeof path - dirLen, "%s", name);
        paths.emplace_back(path);
    }
    FileFindClose();
    for (const std::string &p : paths)
        LoadFile(nullptr, p.c_str(), -1);
    return static_cast<int16_t>(refusals.size());
}
