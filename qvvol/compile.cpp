// The volume compiler: turns help text files into a volume and enters
// every topic symbol into the help index (see compile.h for the text).
// Every write is checked; a topic whose header could not be written leaves
// no index entry behind.
#include "compile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "btree/btree.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "platform/cp437.h"
#include "screen/err.h"
#include "util/file.h"
#include "util/memapi.h"
#include "qvvol.h"
#include "volops.h"

char HlpTokenBegin[QVVOL_TOKEN_SIZE] = "+++";
char HlpTokenEnd[QVVOL_TOKEN_SIZE] = "---";
int16_t compileFailures = 0;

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

void InsertRefused(const char *symbol, int16_t len, uint32_t line, const char *source,
                   bool adding) {
    if (line != 0)
        std::fprintf(stderr, "The topic symbol %.*s in line %lu of %s is in the index already\n",
                     len, symbol, static_cast<unsigned long>(line), source);
    else
        std::fprintf(stderr, "The topic symbol %.*s of %s is in the index already\n", len, symbol,
                     source);
    std::fprintf(stderr,
                 "Note: symbols that differ only in case are the same symbol, so two "
                 "aliases of one topic must differ in more than case%s\n",
                 adding ? "; a volume added twice is refused at its first symbol" : "");
    std::fflush(stderr);
    ErrAbend("Unable to insert %.*s", len, symbol);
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
    if (BtreeInsert(st->hlp->index, symbol, symLen, pointer) == 0) {
        if (st->hlp->index->damaged)
            RefuseDamagedIndex(st->hlp); // a block on the way was damaged
        InsertRefused(symbol, symLen, st->lineNo, st->source, false);
    }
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

// The file's first size bytes, or false.
static bool ReadWhole(int16_t text, uint32_t size, std::string *bytes) {
    bytes->resize(size);
    if (FileLseek(text, 0, 0) != 0)
        return false;
    for (uint32_t at = 0; at < size;) {
        uint16_t want = size - at > 0x8000 ? 0x8000 : static_cast<uint16_t>(size - at);
        uint16_t got = FileRead(text, &(*bytes)[at], want);
        if (got == 0 || got == 0xFFFF)
            return false;
        at += got;
    }
    return true;
}

// Compiles UTF-8 text: each line (up to its LF; CR LF is one line end, as
// in text mode) converted to code page 437 and then handed over in the
// pieces the byte reader would make of it, so that a line is cut after
// 254 characters, not bytes.  A byte order mark at the start is dropped.
// The first character the code page lacks is reported with its line.
static void CompileUtf8(LoadState *st, const std::string &raw, char *line) {
    size_t at = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool reported = false;
    std::string conv;
    while (at < raw.size()) {
        size_t lf = raw.find('\n', at);
        size_t end = lf == std::string::npos ? raw.size() : lf;
        if (lf != std::string::npos && end > at && raw[end - 1] == '\r')
            end--;
        conv.clear();
        size_t first = 0;
        size_t missing = Utf8ToCp437(raw.data() + at, end - at, &conv, &first);
        if (lf != std::string::npos)
            conv.push_back('\n');
        at = lf == std::string::npos ? raw.size() : lf + 1;
        for (size_t p = 0; p < conv.size();) {
            size_t take = std::min<size_t>(QVVOL_LINE_SIZE - 1, conv.size() - p);
            st->lineNo++;
            if (missing > 0 && !reported && first < p + take) {
                ErrMessagePrintf("Characters that code page 437 lacks are stored as ?, the first "
                                 "in line %lu of %.60s",
                                 static_cast<unsigned long>(st->lineNo), st->source);
                reported = true;
            }
            std::memcpy(line, conv.data() + p, take);
            line[take] = '\0';
            CompileLine(st, line, static_cast<int16_t>(take - 1));
            p += take;
        }
    }
}

// Reads the file to its end, or to its size at the start (a file that
// grows while it is read, such as the volume itself, ends there).  A file
// that is UTF-8 holding characters outside ASCII is compiled as UTF-8;
// any other one byte for byte.
static void CompileFile(LoadState *st, int16_t text, char *line) {
    FILESTATUS info;
    uint32_t size = 0xFFFFFFFF, pos = 0;
    if (DOSQFILEINFO(text, 1, &info, FILESTATUS_SIZE) == 0)
        size = get4(info.b + FST_SIZE);
    std::string raw;
    if (size != 0xFFFFFFFF && ReadWhole(text, size, &raw) && Utf8Text(raw.data(), raw.size())) {
        CompileUtf8(st, raw, line);
        return;
    }
    raw = std::string();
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

int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern) {
    int16_t vol = StartVolume(hlp, volSymbol, volFile);
    char path[HLP_NAME_SIZE];
    PatternDirectory(pattern, path);
    size_t dirLen = std::strlen(path);
    char name[FFB_NAMEMAX];
    int16_t matched = 0;
    for (int16_t more = FileFindFirst(pattern, name); more; more = FileFindNext(name)) {
        std::snprintf(path + dirLen, sizeof path - dirLen, "%s", name);
        StatusLine("Compiling %s", path);
        FileLseek(hlp->volumes[vol].handle, 0, 2);
        int16_t entries = hlpload(hlp, path);
        StatusLine(" %d entries added", entries);
        if (entries < 0)
            compileFailures++;
        matched = 1;
    }
    FileFindClose();
    if (!matched) {
        ErrMessagePrintf("No file matches [%.100s]", pattern);
        compileFailures++;
    }
    HlpFlush(hlp);
    HlpCloseVol(hlp, vol);
    return HlpVolWrite(hlp);
}
