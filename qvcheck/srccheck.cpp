// SRCCHECK: checking help sources before they are compiled (see
// srccheck.h).  The files are read in the order the compiler takes them
// (the pattern's search order), each whole and in the compiler's pieces
// (help/source.h); the volume they would make is followed byte by byte
// (record sizes of help/hlp.h) without being written.  Phrases are judged
// once every file is read, against the symbols of all of them and of the
// database given.
#include "srccheck.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "btree/btree.h"
#include "dbcheck.h"
#include "help/hlp.h"
#include "help/source.h"
#include "help/xbtree.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/qvassert.h"
#include "util/file.h"
#include "viewer/hlptext.h"

namespace {

// A problem: its place and its text, in Scan::texts.
struct Problem {
    uint32_t file, line, at, len;
};

// Where a symbol of the sources first stands; the symbol in Scan::symbols.
struct Held {
    uint32_t at;
    uint8_t len;
    uint32_t file, line;
    uint32_t topic;
};

// A phrase of a topic line: its written text in Scan::pool from at; the
// volume and topic named are parts of it, at their offsets from at (kept
// after it when they are not).
struct Phrase {
    uint32_t file, line, at;
    uint8_t written, volume, topic;
    uint16_t volumeAt, topicAt;
};

// Eight bytes with their letters a to z made upper case, all at once:
// the high bit of each byte of below is set where the byte's low seven
// bits are at least 'a', of above where they pass 'z'; a byte with its own
// high bit set is no ASCII letter.
uint64_t Upper8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101u, high = ones * 0x80;
    uint64_t low7 = x & ~high;
    uint64_t below = low7 + ones * (0x80 - 'a');
    uint64_t above = low7 + ones * (0x80 - 'z' - 1);
    uint64_t letters = below & ~above & ~x & high;
    return x - (letters >> 2); // 0x80 >> 2 is the case bit
}

// A hash of the upper-case bytes, eight at a time: symbols that the index
// takes for one hash alike.
uint32_t Hash(std::string_view text) {
    constexpr uint64_t mix = 0x9E3779B97F4A7C15u;
    uint64_t h = text.size() * mix;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        h = (h ^ Upper8(word)) * mix;
        h ^= h >> 29;
    }
    if (at < text.size()) {
        uint64_t word = 0; // the last bytes, fewer than eight
        for (size_t i = at; i < text.size(); i++)
            word |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * (i - at));
        h = (h ^ Upper8(word)) * mix;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The symbols of the sources, found without regard to case: an open
// addressing table, each slot the symbol's hash (high half) and its index
// into held + 1 (low half; 0 empty), so that a probe reads one word.
struct Symbols {
    std::string text; // the symbols as written, one after the other
    std::vector<Held> held;
    std::vector<uint64_t> slots;

    std::string_view Of(const Held &h) const { return std::string_view(text).substr(h.at, h.len); }
    // The slot of the symbol: its entry, or the empty slot it would take.
    size_t Slot(std::string_view symbol, uint32_t hash) const {
        size_t mask = slots.size() - 1;
        size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            uint64_t v = slots[i];
            uint32_t index = static_cast<uint32_t>(v);
            if (index == 0 || (v >> 32 == hash && AsciiSameView(Of(held[index - 1]), symbol)))
                return i;
        }
    }
    const Held *Find(std::string_view symbol) const {
        if (slots.empty())
            return nullptr;
        uint32_t index = static_cast<uint32_t>(slots[Slot(symbol, Hash(symbol))]);
        return index != 0 ? &held[index - 1] : nullptr;
    }
    void Grow() {
        std::vector<uint64_t> old = std::move(slots);
        slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
        size_t mask = slots.size() - 1;
        for (uint64_t v : old) {
            if (static_cast<uint32_t>(v) == 0)
                continue;
            size_t i = (v >> 32) & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = v;
        }
    }
    // The entry the symbol has, or a new one made from mine; true when new.
    std::pair<const Held *, bool> Add(std::string_view symbol, Held mine) {
        if ((held.size() + 1) * 2 > slots.size())
            Grow();
        uint32_t h = Hash(symbol);
        size_t i = Slot(symbol, h);
        if (static_cast<uint32_t>(slots[i]) != 0)
            return {&held[static_cast<uint32_t>(slots[i]) - 1], false};
        mine.at = static_cast<uint32_t>(text.size());
        mine.len = static_cast<uint8_t>(symbol.size());
        text.append(symbol);
        held.push_back(mine);
        slots[i] = static_cast<uint64_t>(h) << 32 | held.size();
        return {&held.back(), true};
    }
};

// Where the next byte of a kind stands in the file's bytes, found with
// one search over the rest of the file instead of one per line: a line
// that lies before it cannot hold that byte.  Up to two bytes (a letter in
// both cases); none when the byte set is empty.
struct NextByte {
    char bytes[2] = {0, 0};
    int count = 0;
    const char *at[2] = {nullptr, nullptr}; // the next of each; null: none left

    void Set(const char *token) {
        count = 0;
        if (token[0] == '\0')
            return;
        bytes[0] = AsciiUpper(token[0]);
        bytes[1] = AsciiLower(token[0]);
        count = bytes[0] == bytes[1] ? 1 : 2;
    }
    void Start(const char *from, const char *end) {
        for (int i = 0; i < count; i++)
            at[i] = Find(bytes[i], from, end);
    }
    static const char *Find(char b, const char *from, const char *end) {
        return from < end ? static_cast<const char *>(
                                std::memchr(from, b, static_cast<size_t>(end - from)))
                          : nullptr;
    }
    // False when none of the bytes stands in [from, to) (to <= end).
    bool In(const char *from, const char *to, const char *end) {
        if (count == 0)
            return true;
        bool in = false;
        for (int i = 0; i < count; i++) {
            if (at[i] != nullptr && at[i] < from)
                at[i] = Find(bytes[i], from, end);
            in = in || (at[i] != nullptr && at[i] < to);
        }
        return in;
    }
};

struct Scan {
    const SourceOptions *options;
    // The byte pieces point into the file: the searches below skip lines
    // (null while a UTF-8 file's converted pieces are read).
    const char *bytes = nullptr, *bytesEnd = nullptr;
    NextByte nextBegin, nextEnd, nextFormat;
    // No byte of the three kinds stands before it: a piece that ends there
    // or before is a plain text line (null: no such place is known).
    const char *quietTo = nullptr;
    Hlp *db = nullptr;
    std::vector<std::string> files; // host names
    uint32_t file = 0;              // the file being read
    uint32_t sourceLen = 0;         // its normalised name's length
    uint32_t lineNo = 0;
    bool first = true, skipping = false, cutGoingOn = false;
    int64_t topic = -1; // the topic text lines belong to
    uint32_t topics = 0;
    uint64_t offset = 0, fileStart = 0; // the volume's size so far; at this file
    bool passed = false, filePassed = false;
    int16_t beginLen = 0, endLen = 0;
    std::vector<Held> topicSymbols; // of the current topic (in Symbols::text)
    Symbols symbols;
    std::vector<Phrase> phrases;
    std::string pool, texts;
    std::vector<Problem> problems; // found while reading, in file and line order
    std::vector<uint32_t> unnamed; // the phrases that name no topic, in the same order
};

void Report(Scan *s, uint32_t line, std::initializer_list<std::string_view> pieces) {
    uint32_t at = static_cast<uint32_t>(s->texts.size());
    for (std::string_view p : pieces)
        s->texts.append(p);
    s->problems.push_back(Problem{s->file, line, at, static_cast<uint32_t>(s->texts.size()) - at});
}

std::string Place(const Scan *s, uint32_t file, uint32_t line) {
    return s->files[file] + ":" + std::to_string(line);
}

// ---------------------------------------------------------------- headers

// The volume would take the topic past the last byte a pointer reaches.
void CheckSize(Scan *s, std::string_view symbol) {
    if (s->offset > HLP_MAX_OFFSET && !s->passed) {
        s->passed = true;
        Report(s, s->lineNo,
               {"a volume of these sources passes ", std::to_string(HLP_MAX_OFFSET),
                " bytes: topic ", symbol, " would start at byte ", std::to_string(s->offset),
                "; compile the files from here on into another volume"});
    }
    uint64_t alone = s->offset - s->fileStart;
    if (alone > HLP_MAX_OFFSET && !s->filePassed) {
        s->filePassed = true;
        Report(s, s->lineNo,
               {"topic ", symbol, " would start at byte ", std::to_string(alone),
                " of a volume of this file alone; split the file"});
    }
}

// A symbol the database holds already.
void CheckDatabaseSymbol(Scan *s, std::string_view symbol) {
    uint32_t pointer = 0;
    if (XBtreeSearch(s->db->index, symbol.data(), static_cast<int16_t>(symbol.size()), BTREE_EXACT,
                     &pointer) != 1)
        return;
    char found[NODE_KEY_MAX + 1];
    int16_t len = 0;
    BtreeCurrentKey(s->db->index, found, &len);
    int16_t v = DataPtrVolume(pointer);
    std::string_view vol =
        v < static_cast<int16_t>(s->db->volCount) ? s->db->volumes[v].symbol : "?";
    Report(s, s->lineNo,
           {"symbol ", symbol, " is the same as ",
            std::string_view(found, static_cast<size_t>(len)), " of volume ", vol,
            " in the help database"});
}

// The symbol against its topic's, the earlier topics' and the database's.
void CheckSymbol(Scan *s, std::string_view symbol) {
    for (const Held &h : s->topicSymbols)
        if (AsciiSameView(s->symbols.Of(h), symbol)) {
            Report(s, s->lineNo,
                   {"symbol ", symbol, " is the same as ", s->symbols.Of(h), " at ",
                    Place(s, h.file, h.line), ": symbols must differ in more than case"});
            return;
        }
    auto [h, fresh] = s->symbols.Add(symbol, Held{0, 0, s->file, s->lineNo, s->topics - 1});
    if (!fresh && h->topic != s->topics - 1)
        Report(s, s->lineNo,
               {"topic ", symbol, " cannot be reached: ", s->symbols.Of(*h), " at ",
                Place(s, h->file, h->line), " takes its symbol"});
    // The clash test of the topic's later aliases reads it back from here.
    Held mine = *h;
    if (!fresh) {
        mine.at = static_cast<uint32_t>(s->symbols.text.size());
        mine.len = static_cast<uint8_t>(symbol.size());
        mine.file = s->file;
        mine.line = s->lineNo;
        s->symbols.text.append(symbol);
    }
    s->topicSymbols.push_back(mine);
    if (s->db != nullptr && fresh)
        CheckDatabaseSymbol(s, symbol);
}

void Header(Scan *s, const char *symbol, int16_t len) {
    if (len > HLP_MAX_SYMBOL) {
        Report(s, s->lineNo,
               {"topic symbol of ", std::to_string(len), " characters (at most ",
                std::to_string(HLP_MAX_SYMBOL), "): the compiler leaves it out"});
        if (s->first)
            s->skipping = true;
        return;
    }
    std::string_view sym(symbol, static_cast<size_t>(len));
    if (s->first) {
        CheckSize(s, sym);
        s->topicSymbols.clear();
        s->topics++;
    }
    CheckSymbol(s, sym);
    s->offset += HlpHeaderSize(len, static_cast<int>(s->sourceLen));
    s->first = false;
    s->skipping = false;
    s->topic = s->topics - 1;
}

// ---------------------------------------------------------------- lines

// Where a piece of the phrase stands from its written text's start, or
// appended after what is kept so far when it is not part of that text.
uint16_t PieceAt(Scan *s, const HlpPhraseText &p, const char *piece, uint8_t len, size_t at) {
    if (piece >= p.written && piece + len <= p.written + p.writtenLen)
        return static_cast<uint16_t>(piece - p.written);
    size_t off = s->pool.size() - at;
    s->pool.append(piece, len);
    return static_cast<uint16_t>(off);
}

void KeepPhrase(void *ctx, const HlpPhraseText &p) {
    Scan *s = static_cast<Scan *>(ctx);
    size_t at = s->pool.size();
    s->pool.append(p.written, static_cast<size_t>(p.writtenLen));
    auto volume = static_cast<uint8_t>(p.volumeLen), topic = static_cast<uint8_t>(p.topicLen);
    uint16_t volumeAt = PieceAt(s, p, p.volume, volume, at);
    uint16_t topicAt = PieceAt(s, p, p.topic, topic, at);
    s->phrases.push_back(Phrase{s->file, s->lineNo, static_cast<uint32_t>(at),
                                static_cast<uint8_t>(p.writtenLen), volume, topic, volumeAt,
                                topicAt});
}

// A piece that may hold a delimiter or a phrase: a header, the end of a
// topic, or a text line whose phrases are kept.
void Marked(Scan *s, const SourcePiece &piece, const char *to, bool inFile) {
    int16_t at = -1;
    if (!inFile || s->nextBegin.In(piece.text, to, s->bytesEnd))
        at = SourceToken(piece.text, piece.len, s->options->begin, s->beginLen);
    if (at >= 0) {
        Header(s, piece.text + at, static_cast<int16_t>(piece.len - at));
        return;
    }
    int16_t end = -1;
    if (!inFile || s->nextEnd.In(piece.text, to, s->bytesEnd))
        end = SourceToken(piece.text, piece.len, s->options->end, s->endLen);
    bool isEnd = end == -2 || end == 0;
    if (!s->skipping)
        s->offset += isEnd ? 4u : static_cast<uint32_t>(piece.len) + 2;
    if (!isEnd && s->topic >= 0 &&
        (inFile ? s->nextFormat.In(piece.text, to, s->bytesEnd)
                : std::memchr(piece.text, cFormatChar, static_cast<size_t>(piece.len)) != nullptr))
        HlpEachPhrase(piece.text, piece.len, KeepPhrase, s);
    if (isEnd) {
        s->skipping = false;
        s->topic = -1;
    }
    s->first = true;
}

// The next place from where one of the three kinds of byte stands: the
// least of the searches' (the file's end for one with none left), each
// search that lies before from made again; none when a delimiter is
// empty, which any line holds.
void Quiet(Scan *s, const char *from) {
    s->quietTo = s->bytesEnd;
    for (NextByte *n : {&s->nextBegin, &s->nextEnd, &s->nextFormat}) {
        if (n->count == 0) {
            s->quietTo = nullptr;
            return;
        }
        n->In(from, from, s->bytesEnd);
        for (int i = 0; i < n->count; i++)
            if (n->at[i] != nullptr && n->at[i] < s->quietTo)
                s->quietTo = n->at[i];
    }
}

void Piece(void *ctx, const SourcePiece &piece) {
    Scan *s = static_cast<Scan *>(ctx);
    s->lineNo++;
    if (piece.cut && !s->cutGoingOn)
        Report(s, s->lineNo,
               {"line longer than 254 characters: the compiler cuts it into lines of 254, "
                "losing a character at each cut"});
    s->cutGoingOn = piece.cut;
    if (piece.missing)
        Report(s, s->lineNo, {"characters that code page 437 lacks are stored as ?"});
    const char *to = piece.text + piece.len;
    bool inFile = s->bytes != nullptr;
    if (inFile && to <= s->quietTo) {
        if (!s->skipping)
            s->offset += static_cast<uint32_t>(piece.len) + 2;
        s->first = true;
        return;
    }
    Marked(s, piece, to, inFile);
    if (inFile)
        Quiet(s, to);
}

// One source file, read whole; false when it cannot be read.
bool ScanFile(Scan *s, const char *path, std::string *bytes) {
    int16_t fd = FileOpen(path, 0, 2);
    if (fd == -1)
        return false;
    FILESTATUS info;
    bool read = DOSQFILEINFO(fd, 1, &info, FILESTATUS_SIZE) == 0 &&
                SourceReadAll(fd, get4(info.b + FST_SIZE), bytes);
    FileClose(fd);
    if (!read)
        return false;
    s->lineNo = 0;
    s->first = true;
    s->skipping = s->cutGoingOn = s->filePassed = false;
    s->topic = -1;
    s->fileStart = s->offset;
    bool utf8 = Utf8Text(bytes->data(), bytes->size());
    s->bytes = utf8 ? nullptr : bytes->data();
    s->bytesEnd = s->bytes + (utf8 ? 0 : bytes->size());
    s->quietTo = nullptr;
    if (!utf8) {
        for (NextByte *n : {&s->nextBegin, &s->nextEnd, &s->nextFormat})
            n->Start(s->bytes, s->bytesEnd);
        Quiet(s, s->bytes);
    }
    SourcePieces(bytes->data(), bytes->size(), utf8, Piece, s);
    return true;
}

// ---------------------------------------------------------------- phrases

// True when the topic is one of the sources' or, in the volume (empty:
// any), of the database.
bool PhraseFound(Scan *s, std::string_view volume, std::string_view topic) {
    if (topic.empty() || topic.size() > HLP_MAX_SYMBOL)
        return false;
    char none[HLP_NAME_SIZE] = "";
    int16_t v = -1;
    if (s->db != nullptr && !volume.empty())
        v = HlpLookupVol(s->db, std::string(volume).c_str(), none);
    if (v == -1 && s->symbols.Find(topic) != nullptr)
        return true;
    uint32_t pointer = 0;
    if (s->db == nullptr ||
        XBtreeSearch(s->db->index, topic.data(), static_cast<int16_t>(topic.size()), BTREE_EXACT,
                     &pointer) != 1)
        return false;
    if (volume.empty() || v == -1)
        return volume.empty();
    char key[NODE_KEY_MAX + 1];
    int16_t len = 0;
    do {
        if (DataPtrVolume(pointer) == v)
            return true;
    } while (BtreeNext(s->db->index, key, &len, &pointer) == 1 &&
             AsciiSameView(std::string_view(key, static_cast<size_t>(len)), topic));
    return false;
}

// The phrases that name no topic, as problems whose text is made when
// the report is written (most phrases of a large set may be such).
void CheckPhrases(Scan *s) {
    std::string_view pool(s->pool);
    for (size_t i = 0; i < s->phrases.size(); i++) {
        const Phrase &p = s->phrases[i];
        std::string_view volume = pool.substr(p.at + p.volumeAt, p.volume);
        std::string_view topic = pool.substr(p.at + p.topicAt, p.topic);
        if (!PhraseFound(s, volume, topic))
            s->unnamed.push_back(static_cast<uint32_t>(i));
    }
}

// The report's bytes gathered in one buffer and written out a buffer full
// at a time.
struct Writer {
    std::FILE *out;
    size_t used = 0;
    char buffer[1 << 16];

    void Flush() {
        std::fwrite(buffer, 1, used, out);
        used = 0;
    }
    void Put(std::string_view text) {
        if (used + text.size() > sizeof buffer) {
            Flush();
            if (text.size() > sizeof buffer) {
                std::fwrite(text.data(), 1, text.size(), out);
                return;
            }
        }
        std::memcpy(buffer + used, text.data(), text.size());
        used += text.size();
    }
};

// "no topic T [in volume V] for %T...%T".
void PhraseText(const Scan *s, const Phrase &p, Writer *w) {
    std::string_view pool(s->pool);
    std::string_view written = pool.substr(p.at, p.written);
    std::string_view volume = pool.substr(p.at + p.volumeAt, p.volume);
    std::string_view topic = pool.substr(p.at + p.topicAt, p.topic);
    const char f[] = {static_cast<char>(cFormatChar), 'T'};
    w->Put("no topic ");
    w->Put(topic);
    if (!volume.empty()) {
        w->Put(" in volume ");
        w->Put(volume);
    }
    w->Put(" for ");
    w->Put(std::string_view(f, 2));
    w->Put(written);
    w->Put(std::string_view(f, 2));
}

bool Before(uint32_t file, uint32_t line, const Problem &b) {
    return file != b.file ? file < b.file : line < b.line;
}

// The problems in file and line order (those found while reading before
// the phrases of the same line).  Both lists are made in that order, as
// the files and their lines are read, so they are merged as they are
// written.
void WriteReport(Scan *s, std::FILE *out) {
    QV_ASSERT(std::is_sorted(
        s->problems.begin(), s->problems.end(),
        [](const Problem &a, const Problem &b) { return Before(a.file, a.line, b); }));
    auto w = std::make_unique<Writer>();
    w->out = out;
    char number[16] = ":";
    for (size_t i = 0, j = 0; i < s->problems.size() || j < s->unnamed.size();) {
        const Phrase *phrase = j < s->unnamed.size() ? &s->phrases[s->unnamed[j]] : nullptr;
        if (phrase != nullptr && i < s->problems.size() &&
            !Before(phrase->file, phrase->line, s->problems[i]))
            phrase = nullptr;
        uint32_t file = phrase != nullptr ? phrase->file : s->problems[i].file;
        uint32_t line = phrase != nullptr ? phrase->line : s->problems[i].line;
        char *end = std::to_chars(number + 1, number + sizeof number - 2, line).ptr;
        *end++ = ':';
        *end++ = ' ';
        w->Put(s->files[file]);
        w->Put(std::string_view(number, static_cast<size_t>(end - number)));
        if (phrase != nullptr) {
            PhraseText(s, *phrase, w.get());
            j++;
        } else {
            w->Put(std::string_view(s->texts).substr(s->problems[i].at, s->problems[i].len));
            i++;
        }
        w->Put("\n");
    }
    w->Flush();
    std::fflush(out);
}

} // namespace

int CheckSources(const SourceOptions &options, std::FILE *out) {
    Scan s;
    s.options = &options;
    s.beginLen = static_cast<int16_t>(std::strlen(options.begin));
    s.endLen = static_cast<int16_t>(std::strlen(options.end));
    s.nextBegin.Set(options.begin);
    s.nextEnd.Set(options.end);
    const char format[] = {static_cast<char>(cFormatChar), '\0'};
    s.nextFormat.Set(format);
    if (options.index != nullptr && (s.db = HlpOpenReadOnly(options.index)) == nullptr) {
        std::fprintf(stderr, "qvcheck: cannot open the help database %s\n", options.index);
        return QVCHECK_CANNOT_OPEN;
    }
    std::string dir = SourceDirectory(options.pattern);
    std::vector<std::string> paths;
    char name[FFB_NAMEMAX];
    for (int16_t more = FileFindFirst(options.pattern, name); more; more = FileFindNext(name))
        paths.push_back(dir + name);
    FileFindClose();
    if (paths.empty()) {
        std::fprintf(stderr, "qvcheck: no file matches %s\n", options.pattern);
        HlpClose(s.db);
        return QVCHECK_CANNOT_OPEN;
    }
    std::string bytes;
    for (const std::string &path : paths) {
        char source[HLP_NAME_SIZE];
        std::snprintf(source, sizeof source, "%s", path.c_str());
        FileParse(source, sizeof source);
        s.file = static_cast<uint32_t>(s.files.size());
        s.files.push_back(FileShownName(source));
        s.sourceLen = static_cast<uint32_t>(std::strlen(source));
        if (!ScanFile(&s, path.c_str(), &bytes))
            Report(&s, 0, {"cannot be read"});
    }
    CheckPhrases(&s);
    HlpClose(s.db);
    WriteReport(&s, out);
    return s.problems.empty() && s.unnamed.empty() ? QVCHECK_CLEAN : QVCHECK_PROBLEMS;
}
