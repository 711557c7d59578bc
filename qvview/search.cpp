// SEARCH: listing and searching the topics of a database (see search.h).
// The index gives the symbols; the text is read volume by volume, each
// volume file in pieces, and whether a topic is indexed is asked of the
// index by its symbols when its text holds the word.
#include "search.h"

#include <algorithm>
#include <cstring>

#include "btree/btree.h"
#include "help/contents.h"
#include "viewer/hlptext.h"
#include "help/volscan.h"
#include "help/xbtree.h"
#include "platform/bytes.h"
#include "platform/cp437.h"

namespace {

std::string Upper(const char *s, size_t n) {
    std::string u(s, n);
    for (char &c : u)
        c = AsciiUpper(c);
    return u;
}

std::string VolumeSymbol(const Hlp *hlp, int16_t v) {
    return v >= 0 && v < hlp->volCount ? hlp->volumes[v].symbol : "";
}

std::string Named(const ViewTarget &t) {
    return t.volume.empty() ? t.topic : t.volume + ":" + t.topic;
}

// Calls visit(key, pointer) for every live entry of the index.
template <class Visit> void EachEntry(Hlp *hlp, Visit visit) {
    BtreeRewind(hlp->index);
    char key[NODE_KEY_MAX + 1];
    int16_t len = 0;
    uint32_t pointer = 0;
    while (BtreeNext(hlp->index, key, &len, &pointer) == 1)
        visit(std::string(key, static_cast<size_t>(len)), pointer);
}

// True when the n bytes hold the word (given in upper case), ignoring case.
bool Holds(const char *text, size_t n, const std::string &word) {
    size_t m = word.size();
    if (m == 0 || n < m)
        return m == 0;
    char up = word[0], low = AsciiLower(up);
    for (const char *p = text, *end = text + n - m + 1; p < end;) {
        const char *a = static_cast<const char *>(std::memchr(p, up, static_cast<size_t>(end - p)));
        const char *b = low == up ? nullptr
                                  : static_cast<const char *>(std::memchr(
                                        p, low, static_cast<size_t>((a ? a : end) - p)));
        const char *at = b != nullptr ? b : a;
        if (at == nullptr)
            return false;
        size_t i = 1;
        while (i < m && AsciiUpper(at[i]) == word[i])
            i++;
        if (i == m)
            return true;
        p = at + 1;
    }
    return false;
}

// True when the text the viewer shows for the line (HlpShownText; the
// line ends at a NUL byte, as the viewer reads it) holds the word; *plain
// gets it when it does.  A line without format character, tab or heading
// mark shows as it is.
bool LineHolds(const char *text, uint8_t len, const std::string &word, std::string *plain) {
    len = static_cast<uint8_t>(strnlen(text, len));
    if (len < word.size())
        return false;
    bool raw = std::memchr(text, cFormatChar, len) == nullptr &&
               std::memchr(text, '\t', len) == nullptr &&
               static_cast<uint8_t>(text[0]) != HLP_HEADING;
    if (raw) {
        if (!Holds(text, len, word))
            return false;
        plain->assign(text, len);
        return true;
    }
    char buf[HLP_LINE_BUFFER];
    int16_t n = HlpShownText(text, len, buf, sizeof buf);
    if (!Holds(buf, static_cast<size_t>(n), word))
        return false;
    plain->assign(buf, static_cast<size_t>(n));
    return true;
}

// Sorted pointers, looked up by binary search.
bool In(const std::vector<uint32_t> &sorted, uint32_t pointer) {
    return std::binary_search(sorted.begin(), sorted.end(), pointer);
}

// True when an index entry of one of the symbols names the topic at the
// pointer.
bool IndexedBy(Hlp *hlp, const std::vector<std::string> &symbols, uint32_t pointer) {
    char key[NODE_KEY_MAX];
    int16_t len = 0;
    for (const std::string &s : symbols) {
        uint32_t datum = 0;
        if (s.empty() || s.size() > NODE_KEY_MAX ||
            XBtreeSearch(hlp->index, s.data(), static_cast<int16_t>(s.size()), BTREE_EXACT,
                         &datum) != 1)
            continue;
        do
            if (datum == pointer)
                return true;
        while (BtreeNext(hlp->index, key, &len, &datum) == 1 &&
               len == static_cast<int16_t>(s.size()) &&
               node_key_order(reinterpret_cast<const uint8_t *>(key), len,
                              reinterpret_cast<const uint8_t *>(s.data()), len) == 0);
    }
    return false;
}

// The text search: hits are handed on in order; a hit whose topic no
// entry of its own symbols names waits (with those after it) until one
// walk of the index tells whether another entry names it.  At most
// HELD_MOST such hits wait at a time.
struct TextSearch {
    struct Held {
        uint32_t pointer;
        bool waits; // not yet known to be indexed
        SearchHit hit;
    };
    static constexpr size_t HELD_MOST = 4096;
    Hlp *hlp;
    const std::string &word; // upper case
    const std::vector<uint32_t> &bySymbol;
    const std::function<void(const SearchHit &)> &found;
    std::vector<Held> held;
    size_t waiting = 0;
    HlpVolumeWalk walk;
};

// Hands on the held hits whose topics the index names.
void Release(TextSearch *s) {
    if (s->waiting > 0) {
        std::vector<uint32_t> asked;
        for (const TextSearch::Held &h : s->held)
            if (h.waits)
                asked.push_back(h.pointer);
        std::sort(asked.begin(), asked.end());
        std::vector<uint32_t> named;
        EachEntry(s->hlp, [&](const std::string &, uint32_t pointer) {
            if (In(asked, pointer))
                named.push_back(pointer);
        });
        std::sort(named.begin(), named.end());
        for (TextSearch::Held &h : s->held)
            h.waits = h.waits && !In(named, h.pointer);
    }
    for (const TextSearch::Held &h : s->held)
        if (!h.waits)
            s->found(h.hit);
    s->held.clear();
    s->waiting = 0;
}

void Hit(TextSearch *s, uint32_t pointer, const std::vector<std::string> &symbols, SearchHit hit) {
    bool indexed = IndexedBy(s->hlp, symbols, pointer);
    if (indexed && s->held.empty()) {
        s->found(hit);
        return;
    }
    s->held.push_back(TextSearch::Held{pointer, !indexed, std::move(hit)});
    s->waiting += indexed ? 0 : 1;
    if (s->waiting >= TextSearch::HELD_MOST)
        Release(s);
}

// The first text line of each indexed topic of the volume that holds the
// word, for the topics not found by their symbols; the volume is read in
// pieces.
void SearchVolume(TextSearch *s, int16_t v) {
    int16_t fd = HlpOpenVol(s->hlp, v, 0);
    if (fd == -1)
        return;
    HlpRecord rec;
    std::vector<std::string> symbols;
    std::string plain;
    uint32_t topic = 0;
    bool inTopic = false, afterHeader = false;
    bool sized = HlpWalkBegin(&s->walk, fd, 1u << 16);
    for (uint32_t pos = 0;
         sized && HlpWalkRecord(&s->walk, pos, &rec) && rec.kind != HLP_REC_DAMAGED;
         pos += rec.size) {
        if (rec.kind == HLP_REC_HEADER) {
            if (!(rec.k == HLP_K_ALIAS && afterHeader)) {
                topic = MakeDataPtr(v, pos, 0, 0);
                symbols.clear();
                inTopic = !In(s->bySymbol, topic);
            }
            symbols.emplace_back(rec.symbol, rec.symbolLen);
            afterHeader = true;
            continue;
        }
        afterHeader = false;
        if (rec.kind == HLP_REC_END) {
            inTopic = false;
            continue;
        }
        if (!inTopic || !LineHolds(rec.text, rec.textLen, s->word, &plain))
            continue;
        Hit(s, topic, symbols, SearchHit{ViewTarget{VolumeSymbol(s->hlp, v), symbols[0]}, plain});
        inTopic = false;
    }
    HlpCloseVol(s->hlp, v);
}

// Lines gathered for out, written in pieces of about 64 kB.
struct Output {
    std::FILE *out;
    std::string text;
    void Line(const std::string &line) {
        ViewAppendGlyphs(&text, line.data(), line.size());
        if (text.size() >= 65536)
            Flush();
    }
    void Flush() {
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    }
};

std::string HitLine(const SearchHit &h) {
    std::string line = Named(h.target);
    if (!h.line.empty())
        line += ": " + h.line;
    return line;
}

} // namespace

void SearchList(Hlp *hlp, std::FILE *out) {
    Output o{out, {}};
    EachEntry(hlp, [&](const std::string &key, uint32_t pointer) {
        o.Line(Named(ViewTarget{VolumeSymbol(hlp, DataPtrVolume(pointer)), key}));
    });
    o.Flush();
}

size_t SearchEach(Hlp *hlp, const std::string &word,
                  const std::function<void(const SearchHit &)> &found) {
    std::string bytes = word;
    if (Utf8Text(word.data(), word.size())) {
        size_t first = 0;
        bytes.clear();
        Utf8ToCp437(word.data(), word.size(), &bytes, &first);
    }
    std::string upper = Upper(bytes.data(), bytes.size());
    // First walk: which topics are found by a symbol.
    std::vector<uint32_t> bySymbol;
    EachEntry(hlp, [&](const std::string &key, uint32_t pointer) {
        if (Holds(key.data(), key.size(), upper))
            bySymbol.push_back(pointer);
    });
    std::sort(bySymbol.begin(), bySymbol.end());
    // A topic found by two of its symbols is listed once, by the first.
    std::vector<uint32_t> twice, listed;
    for (size_t j = 1; j < bySymbol.size(); j++)
        if (bySymbol[j] == bySymbol[j - 1] && (twice.empty() || twice.back() != bySymbol[j]))
            twice.push_back(bySymbol[j]);
    size_t hits = 0;
    EachEntry(hlp, [&](const std::string &key, uint32_t pointer) {
        if (!Holds(key.data(), key.size(), upper))
            return;
        if (In(twice, pointer)) {
            if (std::find(listed.begin(), listed.end(), pointer) != listed.end())
                return;
            listed.push_back(pointer);
        }
        hits++;
        found(SearchHit{ViewTarget{VolumeSymbol(hlp, DataPtrVolume(pointer)), key}, ""});
    });
    bySymbol.erase(std::unique(bySymbol.begin(), bySymbol.end()), bySymbol.end());
    char none[HLP_NAME_SIZE] = "";
    int16_t contents = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    auto counted = [&](const SearchHit &h) {
        hits++;
        found(h);
    };
    std::function<void(const SearchHit &)> pass = counted;
    TextSearch text{hlp, upper, bySymbol, pass, {}, 0, {}};
    for (int16_t v = 0; v < static_cast<int16_t>(hlp->volCount); v++)
        if (v != contents && hlp->volumes[v].file[0] != '\0')
            SearchVolume(&text, v);
    Release(&text);
    return hits;
}

std::vector<SearchHit> SearchTopics(Hlp *hlp, const std::string &word) {
    std::vector<SearchHit> hits;
    SearchEach(hlp, word, [&](const SearchHit &h) { hits.push_back(h); });
    return hits;
}

size_t SearchPrintEach(Hlp *hlp, const std::string &word, std::FILE *out) {
    Output o{out, {}};
    size_t n = SearchEach(hlp, word, [&](const SearchHit &h) { o.Line(HitLine(h)); });
    o.Flush();
    return n;
}

void SearchPrint(const std::vector<SearchHit> &hits, std::string *text) {
    for (const SearchHit &h : hits) {
        std::string line = HitLine(h);
        ViewAppendGlyphs(text, line.data(), line.size());
    }
}
