// SRCCHECK: checking help sources before they are compiled (see
// srccheck.h).  The files are read in the order the compiler takes them
// (the pattern's search order), each whole and in the compiler's pieces
// (help/source.h), the plain lines between marked ones (Marks) counted in
// runs; the volume they would make is followed byte by byte (record sizes
// of help/hlp.h) without being written.  Symbols are entered in their
// table and phrases judged once every file is read, against the symbols
// of all of them and of the database given.
#include "srccheck.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// A symbol of the sources where it stands, its text in Scan::symbols.
struct Held {
    uint32_t at;
    uint8_t len;
    uint32_t file, line;
    uint32_t topic;
    uint32_t hash; // Hash of the text
};

// A phrase of a topic line (its file: Scan::filePhrases): its written
// text in Scan::pool from at; the volume and topic named are parts of it,
// at their offsets from at (kept after it when they are not).
struct Phrase {
    uint32_t line, at;
    uint8_t written, volume, topic;
    bool unnamed; // names no topic (CheckPhrases)
    uint16_t volumeAt, topicAt;
};

// ---------------------------------------------------------------- storage

// Records in blocks that never move: adding one copies none of the others
// and touches their memory once, where a doubling array copies them all
// (and touches new memory for them) at every growth.
template <class T> struct Blocks {
    static constexpr size_t PER = 4096; // records of a block
    std::vector<std::unique_ptr<T[]>> blocks;
    size_t count = 0; // blocks hold room for at least count records

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T &operator[](size_t i) {
        QV_ASSERT(i < count);
        return blocks[i / PER][i % PER];
    }
    const T &operator[](size_t i) const {
        QV_ASSERT(i < count);
        return blocks[i / PER][i % PER];
    }
    T &back() { return (*this)[count - 1]; }
    T &push_back(const T &record) {
        if (count == blocks.size() * PER)
            blocks.push_back(std::make_unique_for_overwrite<T[]>(PER));
        T &slot = blocks[count / PER][count % PER];
        slot = record;
        count++;
        return slot;
    }
};

// Texts kept in blocks the same way: a run of texts started with room for
// all of them lies in one block, found again by its place (block * BLOCK
// + offset in it).
struct TextPool {
    static constexpr uint32_t BLOCK = 1 << 16;
    std::vector<std::unique_ptr<char[]>> blocks;
    uint32_t used = BLOCK; // bytes of the last block taken; BLOCK: no block yet

    // Starts a run of at most room bytes; its place.
    uint32_t Start(size_t room) {
        QV_ASSERT(room <= BLOCK);
        if (used + room > BLOCK) {
            QV_ASSERT(blocks.size() < UINT32_MAX / BLOCK);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(BLOCK));
            used = 0;
        }
        return Place();
    }
    // Where the next byte of the run goes.
    uint32_t Place() const { return static_cast<uint32_t>(blocks.size() - 1) * BLOCK + used; }
    // Adds to the run started last, within the room it was started with.
    void Append(std::string_view text) {
        QV_ASSERT(used + text.size() <= BLOCK);
        std::memcpy(blocks.back().get() + used, text.data(), text.size());
        used += static_cast<uint32_t>(text.size());
    }
    std::string_view At(uint32_t at, size_t len) const {
        QV_ASSERT(at % BLOCK + len <= BLOCK && at / BLOCK < blocks.size());
        return std::string_view(blocks[at / BLOCK].get() + at % BLOCK, len);
    }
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

// The last bytes of a text, fewer than eight (n), as one word: read in at
// most two overlapping loads of four, or byte by byte below four.
uint64_t LastWord(const char *p, size_t n) {
    QV_ASSERT(n < 8);
    if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | static_cast<uint64_t>(high) << 32;
    }
    uint64_t word = 0;
    for (size_t i = 0; i < n; i++)
        word |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return word;
}

// A hash of the upper-case bytes, eight at a time (the last eight
// overlapping those before when the length is no multiple of eight):
// symbols that the index takes for one hash alike.
uint32_t Hash(std::string_view text) {
    constexpr uint64_t mix = 0x9E3779B97F4A7C15u;
    const char *p = text.data();
    size_t n = text.size();
    uint64_t h = n * mix;
    auto step = [&h](uint64_t word) {
        h = (h ^ Upper8(word)) * mix;
        h ^= h >> 29;
    };
    if (n < 8) {
        step(LastWord(p, n));
    } else {
        uint64_t word;
        for (size_t at = 0; at < n; at += 8) {
            std::memcpy(&word, p + std::min(at, n - 8), 8);
            step(word);
        }
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The symbols of the sources, found without regard to case.  Every symbol
// read is kept in held, in the order read; once all are read, Build makes
// an open addressing table of the first of each (so that it is made once,
// of the size it needs, instead of growing as the files are read): each
// slot the symbol's hash (high half) and its index into held + 1 (low
// half; 0 empty), so that a probe reads one word.  The table is larger
// than the caches: each slot is fetched (Prefetch) a few symbols ahead.
struct Symbols {
    TextPool text; // the symbols as written, one after the other
    Blocks<Held> held;
    std::vector<uint64_t> slots; // a power of two of them, at most half taken; empty until Build

    std::string_view Of(const Held &h) const { return text.At(h.at, h.len); }
    void Prefetch(uint32_t hash) const {
        QV_ASSERT(!slots.empty());
        __builtin_prefetch(slots.data() + (hash & (slots.size() - 1)));
    }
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
    const Held *Find(std::string_view symbol, uint32_t hash) const {
        uint32_t index = static_cast<uint32_t>(slots[Slot(symbol, hash)]);
        return index != 0 ? &held[index - 1] : nullptr;
    }
    // The table of every symbol held; taken(symbol, first) for each symbol
    // whose text an earlier one has already (that one first).
    template <class Taken> void Build(Taken taken) {
        constexpr size_t AHEAD = 16;
        size_t n = held.size(), size = 1024;
        while (size < 2 * n)
            size *= 2;
        QV_ASSERT(size >= 2 * n && (size & (size - 1)) == 0);
        slots.assign(size, 0);
        for (size_t k = 0; k < n; k++) {
            if (k + AHEAD < n)
                Prefetch(held[k + AHEAD].hash);
            const Held &h = held[k];
            size_t i = Slot(Of(h), h.hash);
            if (slots[i] == 0)
                slots[i] = static_cast<uint64_t>(h.hash) << 32 | (k + 1);
            else
                taken(h, held[static_cast<uint32_t>(slots[i]) - 1]);
        }
    }
};

// The kinds of byte that make a line worth a closer look: the first byte
// of the begin or of the end delimiter (in either case) and the format
// character.  A line without the first byte of a delimiter cannot hold it
// (SourceToken finds none) and one without the format character holds no
// phrase; with an empty delimiter, which any line holds, every line holds
// every kind.
constexpr unsigned MARK_BEGIN = 1, MARK_END = 2, MARK_FORMAT = 4, MARK_ALL = 7;

struct Marks {
    bool every = false;
    uint8_t kinds[256] = {}; // the kinds each byte stands for
#ifdef __SSE2__
    __m128i wide[5]; // the bytes, each in all lanes
#endif

    // The marks of the delimiters, also into plain (for the reader).
    void Set(const char *begin, const char *end, SourcePlain *plain) {
        every = begin[0] == '\0' || end[0] == '\0';
        const char b[5] = {AsciiUpper(begin[0]), AsciiLower(begin[0]), AsciiUpper(end[0]),
                           AsciiLower(end[0]), static_cast<char>(cFormatChar)};
        plain->count = 0;
        for (char c : b)
            if (std::memchr(plain->marks, c, static_cast<size_t>(plain->count)) == nullptr)
                plain->marks[plain->count++] = c;
        const unsigned kind[5] = {MARK_BEGIN, MARK_BEGIN, MARK_END, MARK_END, MARK_FORMAT};
        for (int i = 0; i < 5; i++) {
            kinds[static_cast<uint8_t>(b[i])] |= static_cast<uint8_t>(kind[i]);
#ifdef __SSE2__
            wide[i] = _mm_set1_epi8(b[i]);
#endif
        }
    }
#ifdef __SSE2__
    // The same for n >= 16 bytes, 16 at a time (the last 16 overlapping
    // those before when n is no multiple of 16).
    unsigned Wide(const char *p, size_t n) const {
        QV_ASSERT(n >= 16);
        __m128i b = _mm_setzero_si128(), e = b, f = b;
        for (size_t i = 0; i < n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + std::min(i, n - 16)));
            b = _mm_or_si128(b,
                             _mm_or_si128(_mm_cmpeq_epi8(v, wide[0]), _mm_cmpeq_epi8(v, wide[1])));
            e = _mm_or_si128(e,
                             _mm_or_si128(_mm_cmpeq_epi8(v, wide[2]), _mm_cmpeq_epi8(v, wide[3])));
            f = _mm_or_si128(f, _mm_cmpeq_epi8(v, wide[4]));
        }
        return (_mm_movemask_epi8(b) ? MARK_BEGIN : 0) | (_mm_movemask_epi8(e) ? MARK_END : 0) |
               (_mm_movemask_epi8(f) ? MARK_FORMAT : 0);
    }
#endif
    // The kinds of mark in the n bytes at p.
    unsigned In(const char *p, size_t n) const {
        if (every)
            return MARK_ALL;
#ifdef __SSE2__
        if (n >= 16)
            return Wide(p, n);
#endif
        unsigned found = 0;
        for (size_t i = 0; i < n; i++)
            found |= kinds[static_cast<uint8_t>(p[i])];
        return found;
    }
};

struct Scan {
    const SourceOptions *options;
    Marks marks;
    SourcePlain plain; // the same marks, for the reader; unused when every line is marked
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
    Blocks<Phrase> phrases;
    TextPool pool; // the phrases' texts
    std::string texts;
    std::vector<Problem> problems;     // found while reading, in file and line order
    std::vector<uint32_t> filePhrases; // of each file, its first phrase's index
    size_t unnamed = 0;                // the phrases that name no topic
};

void ReportAt(Scan *s, uint32_t file, uint32_t line,
              std::initializer_list<std::string_view> pieces) {
    uint32_t at = static_cast<uint32_t>(s->texts.size());
    for (std::string_view p : pieces)
        s->texts.append(p);
    s->problems.push_back(Problem{file, line, at, static_cast<uint32_t>(s->texts.size()) - at});
}

void Report(Scan *s, uint32_t line, std::initializer_list<std::string_view> pieces) {
    ReportAt(s, s->file, line, pieces);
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
void CheckDatabaseSymbol(Scan *s, const Held &mine) {
    std::string_view symbol = s->symbols.Of(mine);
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
    ReportAt(s, mine.file, mine.line,
             {"symbol ", symbol, " is the same as ",
              std::string_view(found, static_cast<size_t>(len)), " of volume ", vol,
              " in the help database"});
}

// The table of the symbols, each against the earlier topics' (reported
// at the symbol's own line) and a new one against the database's.
void EnterSymbols(Scan *s) {
    s->symbols.Build([s](const Held &mine, const Held &first) {
        // A symbol that its own topic holds already was reported when it
        // was read, and never kept.
        QV_ASSERT(first.topic != mine.topic);
        if (first.topic != mine.topic)
            ReportAt(s, mine.file, mine.line,
                     {"topic ", s->symbols.Of(mine), " cannot be reached: ", s->symbols.Of(first),
                      " at ", Place(s, first.file, first.line), " takes its symbol"});
    });
    if (s->db == nullptr)
        return;
    for (size_t k = 0; k < s->symbols.held.size(); k++) {
        const Held &h = s->symbols.held[k];
        if (s->symbols.Find(s->symbols.Of(h), h.hash) == &h)
            CheckDatabaseSymbol(s, h);
    }
}

// The symbol against its topic's at once; against the others' once all
// are read (EnterSymbols).
void CheckSymbol(Scan *s, std::string_view symbol) {
    for (const Held &h : s->topicSymbols)
        if (AsciiSameView(s->symbols.Of(h), symbol)) {
            Report(s, s->lineNo,
                   {"symbol ", symbol, " is the same as ", s->symbols.Of(h), " at ",
                    Place(s, h.file, h.line), ": symbols must differ in more than case"});
            return;
        }
    Held mine{s->symbols.text.Start(symbol.size()),
              static_cast<uint8_t>(symbol.size()),
              s->file,
              s->lineNo,
              s->topics - 1,
              Hash(symbol)};
    s->symbols.text.Append(symbol);
    s->symbols.held.push_back(mine);
    s->topicSymbols.push_back(mine); // the clash test of the topic's later aliases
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
    size_t off = s->pool.Place() - at;
    s->pool.Append(std::string_view(piece, len));
    return static_cast<uint16_t>(off);
}

void KeepPhrase(void *ctx, const HlpPhraseText &p) {
    Scan *s = static_cast<Scan *>(ctx);
    // The written text, then the volume and topic where they are not part
    // of it: one run.
    size_t at = s->pool.Start(static_cast<size_t>(p.writtenLen + p.volumeLen + p.topicLen));
    s->pool.Append(std::string_view(p.written, static_cast<size_t>(p.writtenLen)));
    auto volume = static_cast<uint8_t>(p.volumeLen), topic = static_cast<uint8_t>(p.topicLen);
    uint16_t volumeAt = PieceAt(s, p, p.volume, volume, at);
    uint16_t topicAt = PieceAt(s, p, p.topic, topic, at);
    s->phrases.push_back(Phrase{s->lineNo, static_cast<uint32_t>(at),
                                static_cast<uint8_t>(p.writtenLen), volume, topic, false, volumeAt,
                                topicAt});
}

// A piece that may hold a delimiter or a phrase (the kinds of mark it
// holds): a header, the end of a topic, or a text line whose phrases are
// kept.
void Marked(Scan *s, const SourcePiece &piece, unsigned kinds) {
    int16_t at = -1;
    if (kinds & MARK_BEGIN)
        at = SourceToken(piece.text, piece.len, s->options->begin, s->beginLen);
    if (at >= 0) {
        Header(s, piece.text + at, static_cast<int16_t>(piece.len - at));
        return;
    }
    int16_t end = -1;
    if (kinds & MARK_END)
        end = SourceToken(piece.text, piece.len, s->options->end, s->endLen);
    bool isEnd = end == -2 || end == 0;
    if (!s->skipping)
        s->offset += isEnd ? 4u : static_cast<uint32_t>(piece.len) + 2;
    if (!isEnd && s->topic >= 0 && (kinds & MARK_FORMAT))
        HlpEachPhrase(piece.text, piece.len, KeepPhrase, s);
    if (isEnd) {
        s->skipping = false;
        s->topic = -1;
    }
    s->first = true;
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
    unsigned kinds = s->marks.In(piece.text, static_cast<size_t>(piece.len));
    if (kinds != 0) {
        Marked(s, piece, kinds);
        return;
    }
    if (!s->skipping) // a plain text line, as Marked would take it
        s->offset += static_cast<uint32_t>(piece.len) + 2;
    s->first = true;
}

// Plain lines as Piece takes each of them, all at once.
void PlainLines(void *ctx, uint32_t pieces, uint64_t textBytes) {
    Scan *s = static_cast<Scan *>(ctx);
    s->lineNo += pieces;
    s->cutGoingOn = false;
    if (!s->skipping)
        s->offset += textBytes + 2 * uint64_t{pieces};
    s->first = true;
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
    SourcePieces(bytes->data(), bytes->size(), utf8, Piece, s,
                 s->marks.every ? nullptr : &s->plain);
    return true;
}

// ---------------------------------------------------------------- phrases

// True when the topic is one of the sources' or, in the volume (empty:
// any), of the database.
bool PhraseFound(Scan *s, std::string_view volume, std::string_view topic, uint32_t hash) {
    if (topic.empty() || topic.size() > HLP_MAX_SYMBOL)
        return false;
    int16_t v = -1;
    if (s->db != nullptr && !volume.empty()) {
        char none[HLP_NAME_SIZE] = "";
        v = HlpLookupVol(s->db, std::string(volume).c_str(), none);
    }
    if (v == -1 && s->symbols.Find(topic, hash) != nullptr)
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

// The topic a phrase names.
std::string_view PhraseTopic(const Scan *s, const Phrase &p) {
    return s->pool.At(p.at + p.topicAt, p.topic);
}

// The phrases that name no topic, as problems whose text is made when
// the report is written (most phrases of a large set may be such).  The
// slot of each phrase's topic is fetched a few phrases ahead.
void CheckPhrases(Scan *s) {
    EnterSymbols(s);
    constexpr size_t AHEAD = 16;
    uint32_t hashes[AHEAD];
    size_t n = s->phrases.size();
    for (size_t i = 0; i < n + AHEAD; i++) {
        if (i >= AHEAD) { // phrase j's hash is in its place until phrase i's takes it
            size_t j = i - AHEAD;
            Phrase &p = s->phrases[j];
            std::string_view volume = s->pool.At(p.at + p.volumeAt, p.volume);
            p.unnamed = !PhraseFound(s, volume, PhraseTopic(s, p), hashes[j % AHEAD]);
            s->unnamed += p.unnamed ? 1 : 0;
        }
        if (i < n) {
            hashes[i % AHEAD] = Hash(PhraseTopic(s, s->phrases[i]));
            s->symbols.Prefetch(hashes[i % AHEAD]);
        }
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
    // Room for the next n bytes, written at once (then Took), or null when
    // n would not fit even an empty buffer.
    char *Room(size_t n) {
        if (n > sizeof buffer)
            return nullptr;
        if (used + n > sizeof buffer)
            Flush();
        return buffer + used;
    }
    // The bytes written at the room given end at end.
    void Took(const char *end) {
        QV_ASSERT(end >= buffer + used && end <= buffer + sizeof buffer);
        used = static_cast<size_t>(end - buffer);
    }
};

char *CopyTo(char *to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

template <size_t N> char *CopyTo(char *to, const char (&text)[N]) {
    std::memcpy(to, text, N - 1); // a literal: a copy of a known size
    return to + N - 1;
}

// "no topic T [in volume V] for %T...%T".
void PhraseText(const Scan *s, const Phrase &p, Writer *w) {
    std::string_view written = s->pool.At(p.at, p.written);
    std::string_view volume = s->pool.At(p.at + p.volumeAt, p.volume);
    std::string_view topic = s->pool.At(p.at + p.topicAt, p.topic);
    const char f[] = {static_cast<char>(cFormatChar), 'T'};
    char *to = w->Room(34 + written.size() + volume.size() + topic.size());
    QV_ASSERT(to != nullptr); // the three are bytes of one line
    to = CopyTo(to, "no topic ");
    to = CopyTo(to, topic);
    if (!volume.empty()) {
        to = CopyTo(to, " in volume ");
        to = CopyTo(to, volume);
    }
    to = CopyTo(to, " for ");
    to = CopyTo(to, std::string_view(f, 2));
    to = CopyTo(to, written);
    to = CopyTo(to, std::string_view(f, 2));
    w->Took(to);
}

bool Before(uint32_t file, uint32_t line, const Problem &b) {
    return file != b.file ? file < b.file : line < b.line;
}

// A report line's start: "FILE:LINE: ".
void PutPlace(const Scan *s, Writer *w, uint32_t file, uint32_t line) {
    std::string_view name = s->files[file];
    char *to = w->Room(name.size() + 13);
    if (to == nullptr) { // a name longer than the buffer
        w->Put(name);
        to = w->Room(13);
    } else {
        to = CopyTo(to, name);
    }
    *to++ = ':';
    to = std::to_chars(to, to + 10, line).ptr;
    to = CopyTo(to, ": ");
    w->Took(to);
}

void PutProblem(const Scan *s, Writer *w, const Problem &p) {
    PutPlace(s, w, p.file, p.line);
    w->Put(std::string_view(s->texts).substr(p.at, p.len));
    w->Put("\n");
}

// The problems in file and line order (those found while reading before
// the phrases of the same line).  The phrases are kept in that order, as
// the files and their lines are read, and the other problems are put in
// it (a symbol's are found once every file is read), so that the two are
// merged as they are written.
void WriteReport(Scan *s, std::FILE *out) {
    std::stable_sort(s->problems.begin(), s->problems.end(),
                     [](const Problem &a, const Problem &b) { return Before(a.file, a.line, b); });
    auto w = std::make_unique<Writer>();
    w->out = out;
    size_t i = 0;
    uint32_t file = 0; // the file of phrase j
    for (size_t j = 0; j < s->phrases.size(); j++) {
        while (file + 1 < s->filePhrases.size() && s->filePhrases[file + 1] <= j)
            file++;
        const Phrase &phrase = s->phrases[j];
        if (!phrase.unnamed)
            continue;
        for (; i < s->problems.size() && !Before(file, phrase.line, s->problems[i]); i++)
            PutProblem(s, w.get(), s->problems[i]);
        PutPlace(s, w.get(), file, phrase.line);
        PhraseText(s, phrase, w.get());
        w->Put("\n");
    }
    for (; i < s->problems.size(); i++)
        PutProblem(s, w.get(), s->problems[i]);
    w->Flush();
    std::fflush(out);
}

} // namespace

int CheckSources(const SourceOptions &options, std::FILE *out) {
    Scan s;
    s.options = &options;
    s.beginLen = static_cast<int16_t>(std::strlen(options.begin));
    s.endLen = static_cast<int16_t>(std::strlen(options.end));
    s.marks.Set(options.begin, options.end, &s.plain);
    s.plain.run = PlainLines;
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
        s.filePhrases.push_back(static_cast<uint32_t>(s.phrases.size()));
        s.sourceLen = static_cast<uint32_t>(std::strlen(source));
        if (!ScanFile(&s, path.c_str(), &bytes))
            Report(&s, 0, {"cannot be read"});
    }
    CheckPhrases(&s);
    HlpClose(s.db);
    WriteReport(&s, out);
    return s.problems.empty() && s.unnamed == 0 ? QVCHECK_CLEAN : QVCHECK_PROBLEMS;
}
