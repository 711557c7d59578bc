// DBCHECK: checking a help database (see dbcheck.h).  The index is first
// walked by the B-tree checker; then the checks run in the order of the
// report, each over the volume files read front to back in pieces or over
// the index walked in key order, looking symbols up in the index as they
// come: the volume table's lines, the entries against the headers, the
// headers against the entries, the symbols a volume holds twice, the
// phrases of every topic, the Contents volume against what a rebuild would
// write, and (on request) which topics the Contents topics reach.  Per
// topic nothing is kept but, for the reach, its place and a bit; per
// volume a few counts, found by a first pass, which also tell the later
// passes which volumes have something to report.
#include "dbcheck.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "btree/btree.h"
#include "btree/check.h"
#include "help/contents.h"
#include "help/hlp.h"
#include "viewer/hlphelp.h"
#include "viewer/hlptext.h"
#include "help/volscan.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "platform/qvassert.h"
#include "util/file.h"
#include "util/memapi.h"

namespace {

constexpr uint32_t PIECE = 1u << 16;      // bytes of a volume read at a time
constexpr uint32_t NO_TOPIC = UINT32_MAX; // a place that starts no topic
constexpr uint32_t FLAG_B = 1u << 31;     // of a data pointer; no check looks at it

// The rising places of a volume's topics, packed (an Elias-Fano code):
// of each place the lowBits low bits stand in low, one after the other;
// its high part h is a one at bit h + its index in high; the bit of every
// 64th place is noted in samples.  About lowBits + 2.5 bits a topic.
struct Places {
    uint32_t count = 0;
    uint8_t lowBits = 0;
    std::vector<uint64_t> low, high;
    std::vector<uint32_t> samples;
};

void PutBits(std::vector<uint64_t> *bits, uint64_t at, uint32_t value, uint8_t n) {
    for (uint8_t i = 0; i < n; i++, at++)
        if ((value >> i) & 1u)
            (*bits)[at / 64] |= uint64_t{1} << (at % 64);
}

uint32_t GetBits(const std::vector<uint64_t> &bits, uint64_t at, uint8_t n) {
    uint32_t value = 0;
    for (uint8_t i = 0; i < n; i++, at++)
        value |= static_cast<uint32_t>((bits[at / 64] >> (at % 64)) & 1u) << i;
    return value;
}

// Packs the rising places, all below end.
void Pack(Places *p, const std::vector<uint32_t> &places, uint32_t end) {
    uint64_t n = places.size();
    *p = Places{};
    p->count = static_cast<uint32_t>(n);
    if (n == 0)
        return;
    while (n > 0 && (n << (p->lowBits + 1)) <= end)
        p->lowBits++;
    p->low.assign((n * p->lowBits + 63) / 64, 0);
    p->high.assign((n + (end >> p->lowBits) + 64) / 64 + 1, 0);
    for (uint32_t i = 0; i < n; i++) {
        QV_ASSERT(places[i] < end && (i == 0 || places[i - 1] < places[i]));
        PutBits(&p->low, uint64_t{i} * p->lowBits, places[i], p->lowBits);
        uint64_t h = (places[i] >> p->lowBits) + i;
        p->high[h / 64] |= uint64_t{1} << (h % 64);
        if (i % 64 == 0)
            p->samples.push_back(static_cast<uint32_t>(h));
    }
}

// The place of topic i (below count).
uint32_t PlaceOf(const Places &p, uint32_t i) {
    uint64_t at = p.samples[i / 64];
    uint32_t k = i % 64; // ones to pass after the sampled one
    size_t w = at / 64;
    uint64_t word = p.high[w] & (~uint64_t{0} << (at % 64));
    for (uint32_t ones; k >= (ones = static_cast<uint32_t>(__builtin_popcountll(word)));)
        k -= ones, word = p.high[++w];
    for (; k > 0; k--)
        word &= word - 1;
    uint64_t h = w * 64 + static_cast<uint64_t>(__builtin_ctzll(word)) - i;
    return static_cast<uint32_t>(h << p.lowBits) |
           GetBits(p.low, uint64_t{i} * p.lowBits, p.lowBits);
}

// The index of the topic at the place, or NO_TOPIC.
uint32_t IndexOf(const Places &p, uint32_t place) {
    uint32_t lo = 0, hi = p.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (PlaceOf(p, mid) < place)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < p.count && PlaceOf(p, lo) == place ? lo : NO_TOPIC;
}

// A listed volume: what the first pass found in its file.
struct Volume {
    bool loaded = false; // read whole (up to any damage)
    uint32_t size = 0;
    uint32_t whole = 0;   // the records are whole up to here (size when undamaged)
    uint32_t correct = 0; // index entries that name one of its topics by a symbol of it
    uint32_t named = 0;   // entries that name a place before whole
    uint32_t total = 0, found = 0, missing = 0; // topics, with and without all entries
    uint32_t unreachable = 0;                   // symbols an earlier topic of it holds
    uint32_t firstTopic = 0; // the number of its first topic (topics count on across volumes)
    Places places;           // --orphans: where its topics' first headers stand
};

// The topic a walk is in: its first header with its aliases.
struct Topic {
    uint32_t offset;
    bool first; // started by a first header (not an alias alone)
    std::vector<std::string> symbols;
    uint32_t source; // the host name of the source file, in Check::sources (during its walk)
    uint32_t line;   // the first header's source line
    uint32_t number; // topics count on across volumes, from 0
};

// A symbol taken, for the symbols a volume holds twice.
struct Taken {
    uint32_t topic;
    std::string symbol;
    uint32_t source, line;
};

// The keys a pass looks up in one volume, gathered while the volume is
// walked and then looked up in the index's key order: each search starts
// where the one before it went down the tree (see btree.h), and the blocks
// it reads are mostly still in the cache.  Keys are numbered as they are
// added; the memory is that of one volume's keys and is kept for the next
// volume.
struct Lookups {
    std::string pool;                                // the keys, one after the other
    std::vector<std::pair<uint32_t, uint16_t>> keys; // place in pool and length, by number
    std::vector<uint32_t> order;                     // key numbers in key order

    // The key as given, followed in the pool by its upper-case form, by
    // which keys are sorted (the index orders keys as those forms compare).
    uint32_t Add(std::string_view key) {
        keys.emplace_back(static_cast<uint32_t>(pool.size()), static_cast<uint16_t>(key.size()));
        pool.append(key);
        for (char ch : key)
            pool.push_back(AsciiUpper(ch));
        return static_cast<uint32_t>(keys.size() - 1);
    }
    std::string_view Key(uint32_t i) const {
        return std::string_view(pool).substr(keys[i].first, keys[i].second);
    }
    std::string_view UpperKey(uint32_t i) const {
        return std::string_view(pool).substr(keys[i].first + keys[i].second, keys[i].second);
    }
    void Clear() {
        pool.clear();
        keys.clear();
    }
};

// A symbol of a topic that the first pass looks up.
struct Wanted {
    uint32_t pointer;     // of the topic's header
    bool counted;         // its entries count for the entry check: of a first
                          // header, and no earlier symbol of the topic is the same key
    bool checked;         // the header check looks at its topic
    bool last;            // the topic's last symbol
    bool indexed = false; // an entry names the topic's header exactly
};

struct Check {
    Hlp *hlp = nullptr;
    CheckOptions options;
    std::string indexName, tableName; // host names for the report
    std::vector<Volume> volumes;      // by number
    int16_t contentsVol = -1;
    uint32_t topicCount = 0;
    // The source names met by the walk under way (a volume's topics come
    // from a few files): recorded -> sources, the host names.
    std::unordered_map<std::string, uint32_t> hostNames;
    std::vector<std::string> sources; // host names of the sources
    std::string lastSource;           // the last one looked up
    uint32_t lastSourceIndex = 0;
    HlpVolumeWalk walk;           // one buffer for every walk
    std::vector<uint32_t> places; // --orphans: those of the volume being surveyed
    std::vector<bool> starts;     // --orphans: by topic, whether it is a Contents topic
    Lookups lookups;              // of the pass and volume under way
    std::vector<Wanted> wanted;   // the first pass: what each of its lookups is for
    std::FILE *out = nullptr;
    std::string report; // lines not yet written to out
    int problems = 0;
};

void Flush(Check *c) {
    if (c->out != nullptr)
        std::fwrite(c->report.data(), 1, c->report.size(), c->out);
    c->report.clear();
}

// One problem: "FILE:LINE: " and the message's pieces, appended in place;
// written out in pieces of about 64 kB.
void Report(Check *c, const std::string &file, uint32_t line,
            std::initializer_list<std::string_view> message) {
    char number[16] = ":";
    char *end = std::to_chars(number + 1, number + sizeof number - 2, line).ptr;
    *end++ = ':';
    *end++ = ' ';
    c->report.append(file).append(number, static_cast<size_t>(end - number));
    for (std::string_view piece : message)
        c->report.append(piece);
    c->report.push_back('\n');
    c->problems++;
    if (c->report.size() >= PIECE)
        Flush(c);
}

void Report(Check *c, const std::string &file, uint32_t line, const std::string &message) {
    Report(c, file, line, {std::string_view(message)});
}

std::string VolName(const Check *c, int16_t v) {
    const HlpVol &e = c->hlp->volumes[v];
    return e.symbol[0] != '\0' ? std::string(e.symbol) : std::string(e.file);
}

bool FreeSlot(const Check *c, int16_t v) {
    return v < 0 || v >= c->hlp->volCount ||
           (c->hlp->volumes[v].symbol[0] == '\0' && c->hlp->volumes[v].file[0] == '\0');
}

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char &ch : u)
        ch = AsciiUpper(ch);
    return u;
}

// The host name of a recorded source name, as an index into c->sources
// (the headers of one source follow each other: the last one is kept at
// hand).
uint32_t SourceName(Check *c, const char *recorded, size_t len) {
    if (!c->sources.empty() && c->lastSource.size() == len &&
        std::memcmp(c->lastSource.data(), recorded, len) == 0)
        return c->lastSourceIndex;
    c->lastSource.assign(recorded, len);
    auto it = c->hostNames.find(c->lastSource);
    if (it == c->hostNames.end()) {
        c->sources.push_back(FileShownName(c->lastSource.c_str()));
        it =
            c->hostNames.emplace(c->lastSource, static_cast<uint32_t>(c->sources.size() - 1)).first;
    }
    c->lastSourceIndex = it->second;
    return it->second;
}

// Calls take(pointer) for each live index entry of the key (index order):
// the index orders keys as their upper-case forms compare.
template <class Take> void EachEntryOf(const Check *c, std::string_view key, Take take) {
    if (key.empty() || key.size() > NODE_KEY_MAX)
        return;
    BTREE *tree = c->hlp->index;
    uint32_t datum = 0;
    if (XBtreeSearch(tree, key.data(), static_cast<int16_t>(key.size()), BTREE_EXACT, &datum) != 1)
        return;
    char k[NODE_KEY_MAX];
    int16_t len = 0;
    do
        take(datum);
    while (BtreeNext(tree, k, &len, &datum) == 1 &&
           node_same_key(std::string_view(k, static_cast<size_t>(len)), key));
}

// Calls take(number, pointer) for each live entry of each key gathered,
// the keys in key order, the entries of one key in index order.
template <class Take> void RunLookups(const Check *c, Lookups *l, Take take) {
    l->order.resize(l->keys.size());
    for (uint32_t i = 0; i < l->order.size(); i++)
        l->order[i] = i;
    // Strings compare their bytes as unsigned, the shorter prefix first.
    std::sort(l->order.begin(), l->order.end(),
              [l](uint32_t a, uint32_t b) { return l->UpperKey(a) < l->UpperKey(b); });
    for (uint32_t i : l->order)
        EachEntryOf(c, l->Key(i), [&](uint32_t pointer) { take(i, pointer); });
}

// ---------------------------------------------------------------- walking volumes

// What a walk of a volume's topics calls: topic once its symbols are all
// read, text for each text line (with the topic it belongs to, or null
// after an end of topic, and its source line).
struct Visit {
    virtual ~Visit() = default;
    virtual void OnTopic(const Topic &) {}
    virtual void OnText(const Topic *, uint32_t, const HlpRecord &) {}
};

// Walks the records of an open volume file from the start: the offset of
// the first damaged record, or -1 when the file is whole (or a read
// failed: c->walk.failed).  Topics are numbered on from *number.
int64_t WalkVolume(Check *c, int16_t fd, uint32_t *number, Visit *visit) {
    Topic topic{0, false, {}, 0, 0, 0};
    bool inTopic = false, pending = false; // pending: its aliases may follow
    uint32_t lineNo = 0;                   // source line of the last line taken
    HlpRecord rec;
    if (!HlpWalkBegin(&c->walk, fd, PIECE)) {
        c->walk.failed = true;
        return -1;
    }
    int64_t damaged = -1;
    c->hostNames.clear();
    c->sources.clear();
    for (uint32_t pos = 0; HlpWalkRecord(&c->walk, pos, &rec); pos += rec.size) {
        bool alias = rec.kind == HLP_REC_HEADER && rec.k == HLP_K_ALIAS && pending;
        if (pending && !alias) {
            visit->OnTopic(topic);
            pending = false;
        }
        if (rec.kind == HLP_REC_DAMAGED) {
            damaged = pos;
            break;
        }
        if (rec.kind == HLP_REC_TEXT) {
            visit->OnText(inTopic ? &topic : nullptr, ++lineNo, rec);
        } else if (rec.kind == HLP_REC_END) {
            inTopic = false;
        } else if (alias) {
            topic.symbols.emplace_back(rec.symbol, rec.symbolLen);
        } else {
            topic.offset = pos;
            topic.first = rec.k != HLP_K_ALIAS;
            topic.symbols.assign(1, std::string(rec.symbol, rec.symbolLen));
            topic.source = SourceName(c, rec.source, rec.sourceLen);
            topic.line = rec.line;
            topic.number = (*number)++;
            inTopic = pending = true;
        }
        if (rec.kind == HLP_REC_HEADER)
            lineNo = rec.line;
    }
    if (pending)
        visit->OnTopic(topic);
    return damaged;
}

// Walks volume v (read whole by the first pass) again; false when it
// cannot be opened.
bool WalkAgain(Check *c, int16_t v, Visit *visit) {
    int16_t fd = HlpOpenVol(c->hlp, v, 0);
    if (fd == -1)
        return false;
    uint32_t number = c->volumes[v].firstTopic;
    WalkVolume(c, fd, &number, visit);
    HlpCloseVol(c->hlp, v);
    return true;
}

// Walks again every volume read whole but the Contents volume.
void WalkTopicVolumes(Check *c, Visit *visit) {
    for (size_t v = 0; v < c->volumes.size(); v++)
        if (c->volumes[v].loaded && static_cast<int16_t>(v) != c->contentsVol)
            WalkAgain(c, static_cast<int16_t>(v), visit);
}

// ---------------------------------------------------------------- headers

// True when each symbol of the topic has its entry (naming its first
// header exactly).
bool TopicIndexed(const Check *c, int16_t v, const Topic &t) {
    uint32_t pointer = MakeDataPtr(v, t.offset, 0, 0);
    bool all = true;
    for (size_t k = 0; k < t.symbols.size() && all; k++) {
        bool indexed = false;
        EachEntryOf(c, t.symbols[k],
                    [&](uint32_t datum) { indexed = indexed || datum == pointer; });
        all = indexed;
    }
    return all;
}

// A topic the header check looks at: not a copy that came with a Contents
// topic's body.
bool HeaderChecked(const Check *c, int16_t v, const Topic &t) {
    return !(v == c->contentsVol && t.offset != 0);
}

// The symbols of a volume already taken by an earlier topic: the lookup
// finds that topic, never a later one.  Aliases stand on the lines right
// after their topic's first header.  Calls clash(topic, k, taken) for
// each symbol k of the topic that another took.
struct Symbols {
    std::unordered_map<std::string, Taken> taken; // upper-case symbol
    std::string upper;
    template <class Clash> void Take(const Topic &t, Clash clash) {
        for (size_t k = 0; k < t.symbols.size(); k++) {
            upper = Upper(t.symbols[k]);
            auto [it, fresh] = taken.try_emplace(
                upper, Taken{t.number, t.symbols[k], t.source, t.line + static_cast<uint32_t>(k)});
            if (!fresh && it->second.topic != t.number)
                clash(k, it->second);
        }
    }
};

// The first pass over a volume: counts for the later checks, the places
// of the topics for the reach and which of them are Contents topics.  The
// symbols are looked up once the volume is read (Count).
struct Survey : Visit {
    Check *c;
    int16_t v;
    Volume *vol;
    Symbols symbols;
    Survey(Check *check, int16_t volume) : c(check), v(volume), vol(&check->volumes[volume]) {
        c->lookups.Clear();
        c->wanted.clear();
    }
    void OnTopic(const Topic &t) override {
        bool start = false;
        uint32_t pointer = MakeDataPtr(v, t.offset, 0, 0);
        for (size_t k = 0; k < t.symbols.size(); k++) {
            bool again = false;
            for (size_t j = 0; j < k && !again; j++)
                again = node_same_key(t.symbols[j], t.symbols[k]);
            c->lookups.Add(t.symbols[k]);
            c->wanted.push_back(
                {pointer, !again && t.first, HeaderChecked(c, v, t), k + 1 == t.symbols.size()});
            start = start || HlpIsContentsSymbol(t.symbols[k].c_str());
        }
        if (c->options.orphans) {
            c->places.push_back(t.offset);
            c->starts.push_back(start && v != c->contentsVol);
        }
        if (v != c->contentsVol)
            symbols.Take(t, [&](size_t, const Taken &) { vol->unreachable++; });
    }
    void Count() {
        RunLookups(c, &c->lookups, [this](uint32_t i, uint32_t datum) {
            Wanted &w = c->wanted[i];
            w.indexed = w.indexed || datum == w.pointer;
            if (w.counted && (datum & ~FLAG_B) == w.pointer)
                vol->correct++;
        });
        bool all = true; // each symbol of the topic so far is indexed
        for (const Wanted &w : c->wanted) {
            all = all && w.indexed;
            if (!w.last)
                continue;
            if (w.checked) {
                vol->total++;
                (all ? vol->found : vol->missing)++;
            }
            all = true;
        }
    }
};

// Reads every listed volume; a file that cannot be opened, is damaged or
// is another volume's file is reported at its table line.
void SurveyVolumes(Check *c) {
    Hlp *hlp = c->hlp;
    c->volumes.assign(hlp->volCount, Volume{});
    char none[HLP_NAME_SIZE] = "";
    c->contentsVol = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    for (int16_t v = 0; v < static_cast<int16_t>(hlp->volCount); v++) {
        if (FreeSlot(c, v))
            continue;
        uint32_t line = static_cast<uint32_t>(v) + 1;
        int16_t same = -1;
        for (int16_t w = 0; w < v && same < 0; w++)
            if (!FreeSlot(c, w) && FileSameName(hlp->volumes[w].file, hlp->volumes[v].file))
                same = w;
        if (same >= 0) {
            Report(c, c->tableName, line,
                   "volume " + VolName(c, v) + " names the file of volume " + VolName(c, same) +
                       " (line " + std::to_string(same + 1) + ")");
            continue;
        }
        Volume &vol = c->volumes[v];
        int16_t fd = HlpOpenVol(hlp, v, 0);
        uint32_t number = c->topicCount;
        vol.firstTopic = number;
        c->places.clear();
        int64_t bad = -1;
        if (fd != -1) {
            Survey survey(c, v);
            bad = WalkVolume(c, fd, &number, &survey);
            HlpCloseVol(hlp, v);
            if (!c->walk.failed)
                survey.Count();
        }
        if (fd == -1 || c->walk.failed) {
            vol = Volume{};
            if (c->options.orphans)
                c->starts.resize(c->topicCount); // its topics are not numbered
            Report(c, c->tableName, line,
                   "volume " + VolName(c, v) + ": cannot read its file " + hlp->volumes[v].file);
            continue;
        }
        c->topicCount = number;
        vol.size = c->walk.size;
        vol.whole = bad >= 0 ? static_cast<uint32_t>(bad) : vol.size;
        if (bad >= 0)
            Report(c, c->tableName, line,
                   "volume " + VolName(c, v) + ": damaged record at offset " + std::to_string(bad));
        Pack(&vol.places, c->places, vol.whole);
        vol.loaded = true;
    }
}

// ---------------------------------------------------------------- entries

// Calls visit(key, pointer, ordinal) for every live entry of the index,
// in index order (ordinals from 1).
template <class Visit> void EachEntry(Check *c, Visit visit) {
    BTREE *tree = c->hlp->index;
    BtreeRewind(tree);
    char key[NODE_KEY_MAX + 1];
    int16_t len = 0;
    uint32_t datum = 0;
    for (uint32_t ordinal = 1; BtreeNext(tree, key, &len, &datum) == 1; ordinal++)
        visit(std::string_view(key, static_cast<size_t>(len)), datum, ordinal);
}

// Entries naming a volume the table does not list (or a free slot of it)
// are reported once per volume, at the first of them.
struct Unlisted {
    uint32_t ordinal = 0; // of the first entry; 0 for none
    uint32_t count = 0;
};

// A volume whose entries the counts do not vouch for: where its records
// start, for telling each entry what it names.
struct Suspect {
    std::vector<bool> starts; // by offset, up to where the records are whole
};

// The record starts of the volume (read whole by the first pass).
void FindStarts(Check *c, int16_t v, Suspect *s) {
    const Volume &vol = c->volumes[v];
    s->starts.assign(std::min<uint32_t>(vol.whole, HLP_MAX_OFFSET + 1), false);
    int16_t fd = HlpOpenVol(c->hlp, v, 0);
    if (fd == -1 || !HlpWalkBegin(&c->walk, fd, PIECE))
        return;
    HlpRecord rec;
    for (uint32_t pos = 0; pos < s->starts.size() && HlpWalkRecord(&c->walk, pos, &rec) &&
                           rec.kind != HLP_REC_DAMAGED;
         pos += rec.size)
        s->starts[pos] = true;
    HlpCloseVol(c->hlp, v);
}

// What stands at the offset of a suspect volume (before its damage), or
// "" when a topic's first header of the key does.
std::string EntryFault(Check *c, std::string_view key, uint32_t offset, int16_t v,
                       const Suspect &s) {
    const char *fault = "points into the middle of a record";
    std::string other;
    int16_t fd = HlpOpenVol(c->hlp, v, 0);
    HlpVolumeWalk at;
    HlpRecord rec;
    if (offset < s.starts.size() && s.starts[offset] && fd != -1 && HlpWalkBegin(&at, fd, 1024) &&
        HlpWalkRecord(&at, offset, &rec)) {
        if (rec.kind == HLP_REC_TEXT)
            fault = "points at a text line, not a topic header";
        else if (rec.kind == HLP_REC_END)
            fault = "points at an end of topic, not a topic header";
        else if (rec.k == HLP_K_ALIAS)
            fault = "points at an alias header, not its topic's first header";
        else {
            other = "points at the topic " + std::string(rec.symbol, rec.symbolLen);
            fault = other.c_str();
            for (uint32_t pos = offset;
                 fault != nullptr && HlpWalkRecord(&at, pos, &rec) && rec.kind == HLP_REC_HEADER &&
                 (pos == offset || rec.k == HLP_K_ALIAS);
                 pos += rec.size)
                if (node_same_key(std::string_view(rec.symbol, rec.symbolLen), key))
                    fault = nullptr;
        }
    }
    if (fd != -1)
        HlpCloseVol(c->hlp, v);
    if (fault == nullptr)
        return "";
    return fault + (" (offset " + std::to_string(offset) + " of volume " + VolName(c, v) + ")");
}

std::string UnlistedLine(const Check *c, int16_t v, uint32_t count) {
    std::string what =
        v < static_cast<int16_t>(c->hlp->volCount)
            ? "the free slot of line " + std::to_string(v + 1) + " of the volume table"
            : "volume " + std::to_string(v) + ", which the volume table does not list";
    return std::to_string(count) + (count == 1 ? " entry names " : " entries name ") + what;
}

// Every live entry names a listed volume and a header of its key there.
// A first walk counts; the entries are told one by one in a second walk
// only where the counts show a fault: entries naming no listed volume or a
// place past a volume's end, or a volume some of whose entries the first
// pass did not find sound.
void CheckEntries(Check *c) {
    std::vector<Unlisted> unlisted(1u << 10);
    bool faults = false;
    EachEntry(c, [&](std::string_view, uint32_t pointer, uint32_t ordinal) {
        uint32_t offset;
        int16_t v, fb, fa;
        SplitDataPtr(pointer, &offset, &v, &fb, &fa);
        if (fa != 0)
            return;
        if (FreeSlot(c, v)) {
            Unlisted &u = unlisted[static_cast<size_t>(v)];
            u.ordinal = u.count++ == 0 ? ordinal : u.ordinal;
            faults = true;
        } else if (c->volumes[v].loaded && offset >= c->volumes[v].size) {
            faults = true;
        } else if (c->volumes[v].loaded && offset < c->volumes[v].whole) {
            c->volumes[v].named++;
        }
    });
    std::unordered_map<int16_t, Suspect> suspects;
    for (size_t v = 0; v < c->volumes.size(); v++)
        if (c->volumes[v].loaded && c->volumes[v].named != c->volumes[v].correct)
            suspects[static_cast<int16_t>(v)], faults = true;
    if (!faults)
        return;
    for (auto &[v, s] : suspects)
        FindStarts(c, v, &s);
    std::string fault;
    EachEntry(c, [&](std::string_view key, uint32_t pointer, uint32_t ordinal) {
        uint32_t offset;
        int16_t v, fb, fa;
        SplitDataPtr(pointer, &offset, &v, &fb, &fa);
        if (fa != 0)
            return;
        if (FreeSlot(c, v)) {
            const Unlisted &u = unlisted[static_cast<size_t>(v)];
            if (u.ordinal == ordinal)
                Report(c, c->indexName, ordinal, UnlistedLine(c, v, u.count));
            return;
        }
        const Volume &vol = c->volumes[v];
        auto s = suspects.find(v);
        if (!vol.loaded || (offset < vol.size && (offset >= vol.whole || s == suspects.end())))
            return;
        fault = offset >= vol.size
                    ? "points past the end of its volume (offset " + std::to_string(offset) +
                          " of volume " + VolName(c, v) + ")"
                    : EntryFault(c, key, offset, v, s->second);
        if (!fault.empty())
            Report(c, c->indexName, ordinal, {"entry ", key, " ", fault});
    });
}

// ---------------------------------------------------------------- headers

// Every header of a volume has its index entry.  A volume none of whose
// topics is indexed is reported once, at its table line.
void CheckHeaders(Check *c) {
    struct Missing : Visit {
        Check *c;
        int16_t v;
        void OnTopic(const Topic &t) override {
            if (HeaderChecked(c, v, t) && !TopicIndexed(c, v, t))
                Report(c, c->sources[t.source], t.line,
                       {"topic ", t.symbols[0], " is not in the index"});
        }
    };
    for (size_t v = 0; v < c->volumes.size(); v++) {
        const Volume &vol = c->volumes[v];
        if (vol.missing == 0)
            continue;
        if (vol.found == 0) {
            Report(c, c->tableName, static_cast<uint32_t>(v + 1),
                   "volume " + VolName(c, static_cast<int16_t>(v)) + ": none of its " +
                       std::to_string(vol.total) + " topics is in the index");
            continue;
        }
        Missing missing;
        missing.c = c;
        missing.v = static_cast<int16_t>(v);
        WalkAgain(c, missing.v, &missing);
    }
}

// A symbol that an earlier topic of the same volume holds already.
void CheckUnreachable(Check *c) {
    struct Clashes : Visit {
        Check *c;
        Symbols symbols;
        void OnTopic(const Topic &t) override {
            symbols.Take(t, [&](size_t k, const Taken &o) {
                Report(c, c->sources[t.source], t.line + static_cast<uint32_t>(k),
                       "topic " + t.symbols[k] + " cannot be reached: " + o.symbol + " at " +
                           c->sources[o.source] + ":" + std::to_string(o.line) +
                           " takes its symbol");
            });
        }
    };
    for (size_t v = 0; v < c->volumes.size(); v++) {
        if (c->volumes[v].unreachable == 0 || static_cast<int16_t>(v) == c->contentsVol)
            continue;
        Clashes clashes;
        clashes.c = c;
        WalkAgain(c, static_cast<int16_t>(v), &clashes);
    }
}

// ---------------------------------------------------------------- phrases

// The volume a phrase names: its number, -1 for none, -2 for an unknown one.
int16_t PhraseVolume(const Check *c, const HlpPhraseText &p) {
    if (p.volumeLen == 0)
        return -1;
    char none[HLP_NAME_SIZE] = "";
    int16_t v =
        HlpLookupVol(c->hlp, std::string(p.volume, static_cast<size_t>(p.volumeLen)).c_str(), none);
    return v == -1 ? -2 : v;
}

// True when the phrase (naming volume, as PhraseVolume gives it) has a
// topic the index can be asked about.
bool PhraseLooksUp(const HlpPhraseText &p, int16_t volume) {
    return p.topicLen > 0 && p.topicLen <= HLP_MAX_SYMBOL && volume != -2;
}

// True when an entry of the phrase's topic is one the phrase leads to: any
// when it names no volume, else those of its volume.
bool PhraseTarget(int16_t volume, uint32_t pointer) {
    return volume < 0 || DataPtrVolume(pointer) == volume;
}

// Calls take(pointer) for each index entry the phrase leads to, as the
// viewer finds them.  The number of entries.
template <class Take>
size_t EachTarget(const Check *c, const HlpPhraseText &p, int16_t volume, Take take) {
    if (!PhraseLooksUp(p, volume))
        return 0;
    size_t n = 0;
    EachEntryOf(c, std::string_view(p.topic, static_cast<size_t>(p.topicLen)),
                [&](uint32_t pointer) {
                    if (!PhraseTarget(volume, pointer))
                        return;
                    n++;
                    take(pointer);
                });
    return n;
}

// A reference phrase of the volume under check: where it stands, the
// volume it names, its pieces (in the pool of the phrases) and the entries
// it leads to.
struct Phrase {
    uint32_t source, line;
    int16_t volume; // as PhraseVolume gives it
    uint32_t at;    // the written phrase, the volume and the topic, one after the other
    int16_t writtenLen, volumeLen, topicLen;
    uint32_t targets = 0;
};

// The reference phrases of the topics' text lines of one volume, but in
// the Contents volume, whose text is that of other volumes.  Those that
// lead to entries are looked up once the volume is read (Count).
struct Phrases : Visit {
    Check *c;
    int16_t v = -1;
    std::string pool;
    std::vector<Phrase> phrases;
    std::vector<uint32_t> of; // by lookup: the phrase it is for
    uint32_t line = 0, source = 0;
    explicit Phrases(Check *check) : c(check) {}
    void Begin(int16_t volume) {
        v = volume;
        pool.clear();
        phrases.clear();
        of.clear();
        c->lookups.Clear();
    }
    void OnText(const Topic *t, uint32_t lineNo, const HlpRecord &rec) override {
        if (t == nullptr || v == c->contentsVol ||
            std::memchr(rec.text, cFormatChar, rec.textLen) == nullptr)
            return;
        line = lineNo;
        source = t->source;
        HlpEachPhrase(
            rec.text, rec.textLen,
            [](void *ctx, const HlpPhraseText &p) { static_cast<Phrases *>(ctx)->Take(p); }, this);
    }
    void Take(const HlpPhraseText &p) {
        int16_t pv = PhraseVolume(c, p);
        phrases.push_back({source, line, pv, static_cast<uint32_t>(pool.size()), p.writtenLen,
                           p.volumeLen, p.topicLen});
        pool.append(p.written, static_cast<size_t>(p.writtenLen));
        pool.append(p.volume, static_cast<size_t>(p.volumeLen));
        pool.append(p.topic, static_cast<size_t>(p.topicLen));
        if (PhraseLooksUp(p, pv)) {
            c->lookups.Add(std::string_view(p.topic, static_cast<size_t>(p.topicLen)));
            of.push_back(static_cast<uint32_t>(phrases.size() - 1));
        }
    }
    // The entries each phrase leads to, as the viewer finds them.
    void Count() {
        RunLookups(c, &c->lookups, [this](uint32_t i, uint32_t pointer) {
            Phrase &p = phrases[of[i]];
            p.targets += PhraseTarget(p.volume, pointer) ? 1 : 0;
        });
    }
};

void CheckPhrases(Check *c) {
    const char f[] = {static_cast<char>(cFormatChar), 'T', '\0'};
    Phrases gathered(c);
    for (size_t v = 0; v < c->volumes.size(); v++) {
        if (!c->volumes[v].loaded || static_cast<int16_t>(v) == c->contentsVol)
            continue;
        gathered.Begin(static_cast<int16_t>(v));
        WalkAgain(c, static_cast<int16_t>(v), &gathered);
        gathered.Count();
        for (const Phrase &p : gathered.phrases) {
            std::string_view written(&gathered.pool[p.at], static_cast<size_t>(p.writtenLen));
            std::string_view vol(written.data() + p.writtenLen, static_cast<size_t>(p.volumeLen));
            std::string_view sym(vol.data() + p.volumeLen, static_cast<size_t>(p.topicLen));
            const std::string &src = c->sources[p.source];
            if (p.volume == -2)
                Report(c, src, p.line, {"unknown volume ", vol, " in ", f, written, f});
            else if (p.targets == 0)
                Report(c, src, p.line,
                       {"no topic ", sym, p.volume >= 0 ? " in volume " : "",
                        p.volume >= 0 ? vol : "", " for ", f, written, f});
        }
    }
}

// ---------------------------------------------------------------- Contents

std::string HeaderBytes(const std::string &symbol, const std::string &source, uint32_t line) {
    uint16_t r = static_cast<uint16_t>(symbol.size() + source.size() + 6);
    std::string b = {static_cast<char>(HLP_MARK), static_cast<char>(HLP_K_TOPIC),
                     static_cast<char>(r & 0xFF), static_cast<char>(r >> 8),
                     static_cast<char>(symbol.size())};
    b += symbol;
    b += static_cast<char>(source.size());
    b += source;
    for (int i = 0; i < 4; i++)
        b += static_cast<char>((line >> (8 * i)) & 0xFF);
    b += {static_cast<char>(r & 0xFF), static_cast<char>(r >> 8), static_cast<char>(HLP_K_TOPIC),
          static_cast<char>(HLP_MARK)};
    return b;
}

// length bytes of the open handle from start, or false.
bool ReadRange(int16_t fd, uint32_t start, uint32_t length, std::string *bytes) {
    bytes->resize(length);
    if (FileLseek(fd, static_cast<int32_t>(start), 0) != 0)
        return false;
    for (uint32_t at = 0; at < length;) {
        uint16_t want = length - at > 0x8000 ? 0x8000 : static_cast<uint16_t>(length - at);
        uint16_t got = FileRead(fd, &(*bytes)[at], want);
        if (got == 0)
            return false;
        at += got;
    }
    return true;
}

// Appends the body of the Contents topic at the entry's place, as the
// rebuild copies it.
void AppendBody(Check *c, uint32_t pointer, std::string *out) {
    uint32_t offset, start = 0, length = 0;
    int16_t v, fb, fa;
    SplitDataPtr(pointer, &offset, &v, &fb, &fa);
    if (fa != 0 || v == c->contentsVol || FreeSlot(c, v) || !c->volumes[v].loaded)
        return;
    int16_t fd = HlpOpenVol(c->hlp, v, 0);
    if (fd == -1)
        return;
    HlpTopicBody(fd, offset, &start, &length);
    std::string body;
    if (ReadRange(fd, start, length, &body))
        *out += body;
    HlpCloseVol(c->hlp, v);
}

void CheckContents(Check *c) {
    if (c->contentsVol == -1) {
        Report(c, c->tableName, 0, "the volume table lists no Contents volume");
        return;
    }
    if (!c->volumes[c->contentsVol].loaded)
        return;
    std::vector<uint32_t> entries; // one a volume, as a rule
    EachEntryOf(c, CONTENTS_SYMBOL, [&](uint32_t pointer) { entries.push_back(pointer); });
    // A volume that could not be read, or is damaged, has been reported;
    // what the rebuild would make of it cannot be told.
    for (uint32_t pointer : entries) {
        int16_t v = DataPtrVolume(pointer);
        if (!FreeSlot(c, v) && (!c->volumes[v].loaded || c->volumes[v].whole < c->volumes[v].size))
            return;
    }
    std::string expected = HeaderBytes(CONTENTS_SYMBOL, CONTENTS_SYMBOL, 0), actual;
    for (uint32_t pointer : entries)
        AppendBody(c, pointer, &expected);
    if (HlpReadVolume(c->hlp, c->contentsVol, &actual) && actual != expected)
        Report(c, c->tableName, static_cast<uint32_t>(c->contentsVol) + 1,
               "the Contents volume does not match the Contents topics of the volumes");
}

// ---------------------------------------------------------------- orphans

// The reach from the Contents topics: a bit per topic for reached and one
// for done (its phrases followed), and a bounded stack of topics to
// follow; topics that do not fit on it stay reached and not done, for a
// sweep over all topics to find.
struct Reach {
    std::vector<bool> reached, done;
    std::vector<uint32_t> stack; // topic numbers
    bool overflowed = false;
    static constexpr size_t STACK_MOST = 1u << 14;
};

// The number of the topic whose first header the pointer names, or
// NO_TOPIC for one that leads to no topic read here (a text file line, a
// volume that could not be read, a place that holds no first header).
uint32_t TopicNumber(const Check *c, uint32_t pointer) {
    uint32_t offset;
    int16_t v, fb, fa;
    SplitDataPtr(pointer, &offset, &v, &fb, &fa);
    if (fa != 0 || FreeSlot(c, v) || !c->volumes[v].loaded)
        return NO_TOPIC;
    uint32_t i = IndexOf(c->volumes[v].places, offset);
    return i != NO_TOPIC ? c->volumes[v].firstTopic + i : NO_TOPIC;
}

void Mark(Reach *r, uint32_t topic) {
    if (topic == NO_TOPIC || r->reached[topic])
        return;
    r->reached[topic] = true;
    if (r->stack.size() < Reach::STACK_MOST)
        r->stack.push_back(topic);
    else
        r->overflowed = true;
}

// Follows the phrases of one topic, read from its volume.
void Follow(Check *c, Reach *r, uint32_t topic, int16_t v, HlpVolumeWalk *w) {
    Volume &vol = c->volumes[v];
    if (v == c->contentsVol)
        return; // its text is that of other volumes
    uint32_t offset = PlaceOf(vol.places, topic - vol.firstTopic);
    int16_t fd = HlpOpenVol(c->hlp, v, 0);
    if (fd == -1 || !HlpWalkBegin(w, fd, 4096))
        return;
    HlpRecord rec;
    bool afterHeader = false;
    for (uint32_t pos = offset; pos < vol.whole && HlpWalkRecord(w, pos, &rec); pos += rec.size) {
        if (rec.kind == HLP_REC_DAMAGED || rec.kind == HLP_REC_END)
            break;
        if (rec.kind == HLP_REC_HEADER) {
            if (pos != offset && !(rec.k == HLP_K_ALIAS && afterHeader))
                break; // the next topic
            afterHeader = true;
            continue;
        }
        afterHeader = false;
        if (std::memchr(rec.text, cFormatChar, rec.textLen) == nullptr)
            continue;
        std::pair<Check *, Reach *> ctx{c, r};
        HlpEachPhrase(
            rec.text, rec.textLen,
            [](void *p, const HlpPhraseText &ph) {
                const auto &both = *static_cast<std::pair<Check *, Reach *> *>(p);
                Check *check = both.first;
                Reach *reach = both.second;
                EachTarget(check, ph, PhraseVolume(check, ph),
                           [&](uint32_t pointer) { Mark(reach, TopicNumber(check, pointer)); });
            },
            &ctx);
    }
    HlpCloseVol(c->hlp, v);
}

void CheckOrphans(Check *c) {
    Reach r;
    r.reached.assign(c->topicCount, false);
    r.done.assign(c->topicCount, false);
    QV_ASSERT(c->starts.size() == c->topicCount);
    for (uint32_t t = 0; t < c->starts.size(); t++)
        if (c->starts[t])
            Mark(&r, t);
    c->starts = {};
    // Without a Contents topic every topic would be listed: one line says
    // why instead.
    if (r.stack.empty() && !r.overflowed) {
        Report(c, c->indexName, 0,
               "no topic is named Contents, so no topic is reached from one; a topic "
               "+++ Contents that leads to the others gives --orphans its start");
        return;
    }
    // Where each volume's topics begin, for the volume of a topic number.
    std::vector<std::pair<uint32_t, int16_t>> firsts;
    for (size_t v = 0; v < c->volumes.size(); v++)
        if (c->volumes[v].loaded && c->volumes[v].places.count > 0)
            firsts.emplace_back(c->volumes[v].firstTopic, static_cast<int16_t>(v));
    HlpVolumeWalk w;
    bool pending = false; // topics reached and not done may stand off the stack
    do {
        while (!r.stack.empty()) {
            uint32_t topic = r.stack.back();
            r.stack.pop_back();
            if (r.done[topic])
                continue;
            r.done[topic] = true;
            auto it = std::upper_bound(firsts.begin(), firsts.end(),
                                       std::make_pair(topic, static_cast<int16_t>(INT16_MAX)));
            Follow(c, &r, topic, std::prev(it)->second, &w);
        }
        pending = pending || r.overflowed;
        r.overflowed = false;
        for (uint32_t t = 0; pending && t < c->topicCount; t++)
            if (r.reached[t] && !r.done[t]) {
                if (r.stack.size() == Reach::STACK_MOST)
                    break;
                r.stack.push_back(t);
            }
        pending = r.stack.size() == Reach::STACK_MOST;
    } while (!r.stack.empty());
    struct Orphans : Visit {
        Check *c;
        const Reach *r;
        void OnTopic(const Topic &t) override {
            if (!r->reached[t.number])
                Report(c, c->sources[t.source], t.line,
                       {"topic ", t.symbols[0], " is reached from no Contents topic"});
        }
    };
    Orphans orphans;
    orphans.c = c;
    orphans.r = &r;
    WalkTopicVolumes(c, &orphans);
}

} // namespace

std::string WithExtension(const char *name, const char *ext) {
    char buf[HLP_NAME_SIZE];
    std::snprintf(buf, sizeof buf, "%s", name);
    FileSetExtension(buf, sizeof buf, ext);
    return buf;
}

namespace {

// True when a search finds the file (whether or not it may be read).
bool FileThere(const std::string &name) {
    char found[FFB_NAMEMAX];
    bool there = FileFindFirst(name.c_str(), found) != 0;
    FileFindClose();
    return there;
}

// True when the index and the volume table (or the new table a run left)
// are there; otherwise the missing one is named on standard error, with
// the way back when the index alone is lost.
bool FilesThere(const std::string &indexDos, const char *given) {
    std::string table = WithExtension(indexDos.c_str(), HLPVOL);
    bool index = FileThere(indexDos);
    bool listed = FileThere(table) || FileThere(WithExtension(indexDos.c_str(), HLPVOLNEW));
    if (index && listed)
        return true;
    if (!index && !listed)
        std::fprintf(stderr,
                     "qvcheck: cannot open the help database %s: neither its help index %s nor "
                     "its volume table %s is there\n",
                     given, indexDos.c_str(), table.c_str());
    else if (!index)
        std::fprintf(stderr,
                     "qvcheck: the help index %s is missing; its volume table is there: run "
                     "qvcheck --rebuild %s\n",
                     indexDos.c_str(), given);
    else
        std::fprintf(stderr, "qvcheck: the volume table %s of the help database %s is missing\n",
                     table.c_str(), given);
    return false;
}

} // namespace

int CheckDatabase(const char *index, const CheckOptions &options, std::FILE *out) {
    Hlp *named = HlpNew(index);
    if (named == nullptr) {
        std::fprintf(stderr, "qvcheck: %s is no name of a help index\n", index);
        return QVCHECK_CANNOT_OPEN;
    }
    std::string indexDos = named->name;
    MemFree(named);
    Check c;
    c.options = options;
    c.out = out;
    c.indexName = FileShownName(indexDos.c_str());
    c.tableName = FileShownName(WithExtension(indexDos.c_str(), HLPVOL).c_str());
    // A journal beside the index: a run of the volume manager is under way,
    // or ended before it was done (the next run puts it back).  What the
    // files hold now is no database to judge.
    std::string journal = WithExtension(indexDos.c_str(), HLPJOURNAL);
    if (int16_t fd = FileOpen(journal.c_str(), 0, 0); fd != -1) {
        FileClose(fd);
        Report(&c, c.indexName, 0,
               "a run of the volume manager is under way, or ended before it was done (" +
                   FileShownName(journal.c_str()) + "); its next run puts it back");
        Flush(&c);
        return QVCHECK_PROBLEMS;
    }
    if (!FilesThere(indexDos, index))
        return QVCHECK_CANNOT_OPEN;
    BTREECHECK bt;
    int16_t sound = BtreeCheckFile(indexDos.c_str(), &bt);
    if (sound == 1)
        c.hlp = HlpOpenReadOnly(indexDos.c_str());
    if (sound == -1 || (sound == 1 && c.hlp == nullptr)) {
        std::fprintf(stderr, "qvcheck: cannot open the help database %s\n", index);
        return QVCHECK_CANNOT_OPEN;
    }
    if (sound == 0) {
        Report(&c, c.indexName, 0,
               std::string("the index is damaged: ") + bt.message +
                   "; qvcheck --rebuild makes it again from the volumes");
        Flush(&c);
        return QVCHECK_PROBLEMS;
    }
    if (HlpVersionOk(c.hlp) == 0)
        Report(&c, c.indexName, 0, "the index is not a help index of this version");
    SurveyVolumes(&c);
    CheckEntries(&c);
    CheckHeaders(&c);
    CheckUnreachable(&c);
    CheckPhrases(&c);
    CheckContents(&c);
    if (options.orphans)
        CheckOrphans(&c);
    HlpClose(c.hlp);
    Flush(&c);
    return c.problems == 0 ? QVCHECK_CLEAN : QVCHECK_PROBLEMS;
}
