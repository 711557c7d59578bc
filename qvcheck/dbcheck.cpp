// DBCHECK: checking a help database (see dbcheck.h).  The index is first
// walked by the B-tree checker; then the volume table, the live index
// entries and every listed volume file are read into memory once, and the
// checks run over that picture: entries against headers, headers against
// entries, the phrases of every topic against the index, the Contents
// volume against what a rebuild would write, and (on request) which topics
// the Contents topics reach.
#include "dbcheck.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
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
#include "util/file.h"
#include "util/memapi.h"

namespace {

// One topic of a volume: its first header with its aliases, and the
// reference phrases of its lines.
struct Topic {
    int16_t volume;
    uint32_t offset;                  // of the first header
    std::vector<std::string> symbols; // the first header's, then the aliases'
    uint32_t source;                  // the host name of the source file, in Check::sources
    uint32_t line;                    // the first header's source line
    uint32_t firstPhrase;             // its phrases: Check::phrases from here
    uint32_t phraseCount;
};

// A reference phrase of a topic line: the source line, and the phrase as
// written, its volume and its topic, one after the other in Check::pool.
struct Phrase {
    uint32_t line;
    uint32_t at;
    uint8_t written, volume, topic; // lengths
};

// Where a record of a volume stands, and what it is.
enum RecordIs : uint8_t { IS_TEXT, IS_END, IS_TOPIC, IS_ALIAS };
constexpr size_t NO_TOPIC = SIZE_MAX;

struct Record {
    uint32_t offset;
    RecordIs is;
    size_t topic; // IS_TOPIC: the topic it starts; else NO_TOPIC
};

// A listed volume as read from its file.
struct Volume {
    bool loaded = false;
    std::vector<Record> records; // every record, by rising offset
    std::vector<Record> topics;  // the records that start topics, by rising offset
    uint32_t size = 0;
    uint32_t whole = 0; // the records are whole up to here (size when undamaged)
};

// A live index entry (its keys in Check::keys).
using IndexEntry = HlpIndexEntry;

struct Check {
    Hlp *hlp = nullptr;
    CheckOptions options;
    std::string indexName, tableName;     // host names for the report
    std::vector<IndexEntry> entries;      // live entries, index order
    std::string keys;                     // their keys
    std::vector<std::string_view> uppers; // the entries' upper-case keys, index order
    std::vector<Volume> volumes;          // by number
    std::vector<Topic> topics;
    std::vector<Phrase> phrases; // of every topic, topic after topic
    std::string pool;            // the bytes of the phrases
    int16_t contentsVol = -1;
    std::unordered_map<std::string, uint32_t> hostNames; // recorded source -> sources
    std::vector<std::string> sources;                    // host names of the sources
    std::string lastSource;                              // the last one looked up
    uint32_t lastSourceIndex = 0;
    uint32_t line = 0; // the source line whose phrases are being kept
    std::string *report = nullptr;
    int problems = 0;
};

void KeepPhrase(void *ctx, const HlpPhraseText &p) {
    Check *c = static_cast<Check *>(ctx);
    c->phrases.push_back(
        Phrase{c->line, static_cast<uint32_t>(c->pool.size()), static_cast<uint8_t>(p.writtenLen),
               static_cast<uint8_t>(p.volumeLen), static_cast<uint8_t>(p.topicLen)});
    c->pool.append(p.written, static_cast<size_t>(p.writtenLen));
    c->pool.append(p.volume, static_cast<size_t>(p.volumeLen));
    c->pool.append(p.topic, static_cast<size_t>(p.topicLen));
}

std::string_view Written(const Check *c, const Phrase &p) {
    return std::string_view(c->pool).substr(p.at, p.written);
}
std::string_view VolumeOf(const Check *c, const Phrase &p) {
    return std::string_view(c->pool).substr(p.at + p.written, p.volume);
}
std::string_view TopicOf(const Check *c, const Phrase &p) {
    return std::string_view(c->pool).substr(p.at + p.written + p.volume, p.topic);
}

// One problem: "FILE:LINE: " and the message's pieces, appended in place.
void Report(Check *c, const std::string &file, uint32_t line,
            std::initializer_list<std::string_view> message) {
    char number[16] = ":";
    char *end = std::to_chars(number + 1, number + sizeof number - 2, line).ptr;
    *end++ = ':';
    *end++ = ' ';
    c->report->append(file).append(number, static_cast<size_t>(end - number));
    for (std::string_view piece : message)
        c->report->append(piece);
    c->report->push_back('\n');
    c->problems++;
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

std::string_view Key(const Check *c, const IndexEntry &e) {
    return HlpEntryKey(c->keys, e);
}
std::string_view UpperKey(const Check *c, const IndexEntry &e) {
    return HlpEntryUpperKey(c->keys, e);
}

bool SameKey(std::string_view a, std::string_view b) {
    return node_key_order(reinterpret_cast<const uint8_t *>(a.data()), static_cast<int>(a.size()),
                          reinterpret_cast<const uint8_t *>(b.data()),
                          static_cast<int>(b.size())) == 0;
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
        c->sources.push_back(CheckHostName(c->lastSource.c_str()));
        it =
            c->hostNames.emplace(c->lastSource, static_cast<uint32_t>(c->sources.size() - 1)).first;
    }
    c->lastSourceIndex = it->second;
    return it->second;
}

// ---------------------------------------------------------------- reading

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

// Parses the records of one volume into topics.  The offset of the first
// damaged record, or -1 when the file is whole.
int64_t ParseVolume(Check *c, int16_t v, const std::string &bytes) {
    Volume &vol = c->volumes[v];
    int64_t topic = -1;       // the topic text lines belong to
    uint32_t lineNo = 0;      // source line of the last line taken
    bool afterHeader = false; // an alias may follow
    bool scanPhrases = v != c->contentsVol;
    HlpRecord rec;
    for (uint32_t pos = 0; HlpRecordAt(bytes.data(), bytes.size(), pos, &rec); pos += rec.size) {
        if (rec.kind == HLP_REC_DAMAGED)
            return pos;
        if (rec.kind == HLP_REC_TEXT) {
            vol.records.push_back(Record{pos, IS_TEXT, NO_TOPIC});
            lineNo++;
            if (topic >= 0 && scanPhrases &&
                std::memchr(rec.text, cFormatChar, rec.textLen) != nullptr) {
                c->line = lineNo;
                HlpEachPhrase(rec.text, rec.textLen, KeepPhrase, c);
                c->topics[topic].phraseCount =
                    static_cast<uint32_t>(c->phrases.size()) - c->topics[topic].firstPhrase;
            }
            afterHeader = false;
            continue;
        }
        if (rec.kind == HLP_REC_END) {
            vol.records.push_back(Record{pos, IS_END, NO_TOPIC});
            topic = -1;
            afterHeader = false;
            continue;
        }
        std::string symbol(rec.symbol, rec.symbolLen);
        if (rec.k == HLP_K_ALIAS && afterHeader && topic >= 0) {
            vol.records.push_back(Record{pos, IS_ALIAS, NO_TOPIC});
            c->topics[topic].symbols.push_back(std::move(symbol));
        } else {
            topic = static_cast<int64_t>(c->topics.size());
            Record r{pos, rec.k == HLP_K_ALIAS ? IS_ALIAS : IS_TOPIC, c->topics.size()};
            vol.records.push_back(r);
            vol.topics.push_back(r);
            c->topics.push_back(Topic{v,
                                      pos,
                                      {std::move(symbol)},
                                      SourceName(c, rec.source, rec.sourceLen),
                                      rec.line,
                                      static_cast<uint32_t>(c->phrases.size()),
                                      0});
        }
        lineNo = rec.line;
        afterHeader = true;
    }
    return -1;
}

// The record at offset of the (rising) records, or null.
const Record *Find(const std::vector<Record> &records, uint32_t offset) {
    auto it = std::lower_bound(records.begin(), records.end(), offset,
                               [](const Record &r, uint32_t o) { return r.offset < o; });
    return it != records.end() && it->offset == offset ? &*it : nullptr;
}

// The topic whose first header stands at offset, or NO_TOPIC.
size_t TopicAt(const Volume &vol, uint32_t offset) {
    const Record *r = Find(vol.topics, offset);
    return r != nullptr ? r->topic : NO_TOPIC;
}

// Reads every listed volume; a file that cannot be opened, is damaged or
// is another volume's file is reported at its table line.
void LoadVolumes(Check *c) {
    Hlp *hlp = c->hlp;
    c->volumes.assign(hlp->volCount, Volume{});
    char none[HLP_NAME_SIZE] = "";
    c->contentsVol = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    std::string bytes; // one buffer for every volume: its pages are touched once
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
        if (!HlpReadVolume(hlp, v, &bytes)) {
            Report(c, c->tableName, line,
                   "volume " + VolName(c, v) + ": cannot read its file " + hlp->volumes[v].file);
            continue;
        }
        c->volumes[v].size = static_cast<uint32_t>(bytes.size());
        int64_t bad = ParseVolume(c, v, bytes);
        c->volumes[v].whole = bad >= 0 ? static_cast<uint32_t>(bad) : c->volumes[v].size;
        if (bad >= 0)
            Report(c, c->tableName, line,
                   "volume " + VolName(c, v) + ": damaged record at offset " + std::to_string(bad));
        c->volumes[v].loaded = true;
    }
}

// ---------------------------------------------------------------- entries

// What stands at the entry's offset, or "" when its topic's header does.
std::string EntryFault(const Check *c, const IndexEntry &e, uint32_t offset, int16_t v) {
    const Volume &vol = c->volumes[v];
    // Entries lead to topics, as a rule: the topics are looked at first.
    const Record *r = Find(vol.topics, offset);
    if (r == nullptr && offset < vol.size)
        r = Find(vol.records, offset);
    const char *fault = nullptr;
    std::string other;
    if (r == nullptr && offset >= vol.whole && offset < vol.size)
        return ""; // beyond the damage, which is reported once
    if (offset >= vol.size)
        fault = "points past the end of its volume";
    else if (r == nullptr)
        fault = "points into the middle of a record";
    else if (r->is == IS_ALIAS)
        fault = "points at an alias header, not its topic's first header";
    else if (r->is == IS_TEXT)
        fault = "points at a text line, not a topic header";
    else if (r->is == IS_END)
        fault = "points at an end of topic, not a topic header";
    if (fault == nullptr) {
        for (const std::string &s : c->topics[r->topic].symbols)
            if (SameKey(s, Key(c, e)))
                return "";
        other = "points at the topic " + c->topics[r->topic].symbols[0];
        fault = other.c_str();
    }
    return fault + (" (offset " + std::to_string(offset) + " of volume " + VolName(c, v) + ")");
}

// Every live entry names a listed volume and a header of its key there.
// Entries naming an unlisted volume are reported once per volume, at the
// first of them.
struct Unlisted {
    int16_t volume;
    uint32_t ordinal; // of the first entry
    uint32_t count;
};

void CheckEntries(Check *c) {
    std::vector<Unlisted> unlisted;
    std::vector<std::pair<uint32_t, std::string>> faults; // by ordinal
    for (size_t i = 0; i < c->entries.size(); i++) {
        const IndexEntry &e = c->entries[i];
        uint32_t ordinal = static_cast<uint32_t>(i + 1); // place in index order
        uint32_t offset;
        int16_t v, fb, fa;
        SplitDataPtr(e.pointer, &offset, &v, &fb, &fa);
        if (fa != 0)
            continue;
        if (FreeSlot(c, v)) {
            auto it = std::find_if(unlisted.begin(), unlisted.end(),
                                   [v](const Unlisted &u) { return u.volume == v; });
            if (it == unlisted.end())
                unlisted.push_back(Unlisted{v, ordinal, 1});
            else
                it->count++;
            continue;
        }
        if (!c->volumes[v].loaded)
            continue;
        std::string fault = EntryFault(c, e, offset, v);
        if (!fault.empty())
            faults.emplace_back(ordinal, "entry " + std::string(Key(c, e)) + " " + fault);
    }
    for (const Unlisted &u : unlisted) {
        std::string what =
            u.volume < static_cast<int16_t>(c->hlp->volCount)
                ? "the free slot of line " + std::to_string(u.volume + 1) + " of the volume table"
                : "volume " + std::to_string(u.volume) + ", which the volume table does not list";
        faults.emplace_back(u.ordinal, std::to_string(u.count) +
                                           (u.count == 1 ? " entry names " : " entries name ") +
                                           what);
    }
    std::stable_sort(faults.begin(), faults.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[ordinal, message] : faults)
        Report(c, c->indexName, ordinal, message);
}

// Every header of a volume has its index entry.  A volume none of whose
// topics is indexed is reported once, at its table line.
void CheckHeaders(Check *c) {
    // The entries by pointer: for each topic, those that name its header.
    std::vector<std::pair<uint32_t, size_t>> byPointer;
    byPointer.reserve(c->entries.size());
    for (size_t i = 0; i < c->entries.size(); i++)
        byPointer.emplace_back(c->entries[i].pointer, i);
    std::sort(byPointer.begin(), byPointer.end());
    std::vector<std::vector<const Topic *>> missing(c->volumes.size());
    std::vector<size_t> found(c->volumes.size(), 0), total(c->volumes.size(), 0);
    for (const Topic &t : c->topics) {
        if (t.volume == c->contentsVol && t.offset != 0)
            continue; // a copy that came with a Contents topic's body
        uint32_t pointer = MakeDataPtr(t.volume, t.offset, 0, 0);
        auto first = std::lower_bound(byPointer.begin(), byPointer.end(),
                                      std::make_pair(pointer, size_t{0}));
        total[t.volume]++;
        bool all = true;
        for (const std::string &s : t.symbols) {
            bool indexed = false;
            for (auto it = first; it != byPointer.end() && it->first == pointer && !indexed; ++it)
                indexed = SameKey(Key(c, c->entries[it->second]), s);
            all = all && indexed;
        }
        if (all)
            found[t.volume]++;
        else
            missing[t.volume].push_back(&t);
    }
    for (size_t v = 0; v < c->volumes.size(); v++) {
        if (missing[v].empty())
            continue;
        if (found[v] == 0) {
            Report(c, c->tableName, static_cast<uint32_t>(v + 1),
                   "volume " + VolName(c, static_cast<int16_t>(v)) + ": none of its " +
                       std::to_string(total[v]) + " topics is in the index");
            continue;
        }
        for (const Topic *t : missing[v])
            Report(c, c->sources[t->source], t->line,
                   "topic " + t->symbols[0] + " is not in the index");
    }
}

// A symbol that an earlier topic of the same volume holds already: the
// lookup finds that topic, never this one.  Aliases stand on the lines
// right after their topic's first header.
void CheckUnreachable(Check *c) {
    std::unordered_map<std::string, std::pair<size_t, size_t>> taken; // upper key: topic, symbol
    int16_t volume = -1;
    std::string upper;
    for (size_t i = 0; i < c->topics.size(); i++) {
        const Topic &t = c->topics[i];
        if (t.volume == c->contentsVol)
            continue;
        if (t.volume != volume)
            taken.clear(), volume = t.volume;
        for (size_t k = 0; k < t.symbols.size(); k++) {
            upper = t.symbols[k];
            for (char &ch : upper)
                ch = AsciiUpper(ch);
            auto [it, fresh] = taken.try_emplace(upper, i, k);
            if (fresh || it->second.first == i)
                continue;
            const Topic &o = c->topics[it->second.first];
            Report(c, c->sources[t.source], t.line + static_cast<uint32_t>(k),
                   "topic " + t.symbols[k] + " cannot be reached: " + o.symbols[it->second.second] +
                       " at " + c->sources[o.source] + ":" +
                       std::to_string(o.line + it->second.second) + " takes its symbol");
        }
    }
}

// ---------------------------------------------------------------- phrases

// The live entries of the symbol (index order), as [first, last).  The
// index orders keys as their upper-case forms compare.
std::pair<size_t, size_t> EntriesOf(const Check *c, std::string_view symbol) {
    static std::string upper;
    upper.assign(symbol);
    for (char &ch : upper)
        ch = AsciiUpper(ch);
    auto range = std::equal_range(c->uppers.begin(), c->uppers.end(), std::string_view(upper));
    return {static_cast<size_t>(range.first - c->uppers.begin()),
            static_cast<size_t>(range.second - c->uppers.begin())};
}

// The entries' upper-case keys, for EntriesOf: made once all are loaded
// (the views point into Check::keys).
void IndexKeys(Check *c) {
    c->uppers.reserve(c->entries.size());
    for (const IndexEntry &e : c->entries)
        c->uppers.push_back(UpperKey(c, e));
}

// The volume a phrase names: its number, -1 for none, -2 for an unknown one.
int16_t PhraseVolume(const Check *c, const Phrase &ph) {
    if (ph.volume == 0)
        return -1;
    char none[HLP_NAME_SIZE] = "";
    int16_t v = HlpLookupVol(c->hlp, std::string(VolumeOf(c, ph)).c_str(), none);
    return v == -1 ? -2 : v;
}

// Calls take(topic) for each index entry the phrase leads to, as the
// viewer finds them: the topic's index, or NO_TOPIC for an entry that
// leads to no topic read here (a text file line, a volume that could not
// be read, a place that holds no first header).  The number of entries.
template <class Take>
size_t EachTarget(const Check *c, const Phrase &ph, int16_t volume, Take take) {
    if (ph.topic == 0 || ph.topic > HLP_MAX_SYMBOL || volume == -2)
        return 0;
    auto [first, last] = EntriesOf(c, TopicOf(c, ph));
    size_t n = 0;
    for (size_t i = first; i < last; i++) {
        uint32_t offset;
        int16_t v, fb, fa;
        SplitDataPtr(c->entries[i].pointer, &offset, &v, &fb, &fa);
        if (volume >= 0 && v != volume)
            continue;
        n++;
        take(fa == 0 && !FreeSlot(c, v) ? TopicAt(c->volumes[v], offset) : NO_TOPIC);
    }
    return n;
}

void CheckPhrases(Check *c) {
    const char f[] = {static_cast<char>(cFormatChar), 'T', '\0'};
    for (const Topic &t : c->topics) {
        for (uint32_t i = t.firstPhrase; i < t.firstPhrase + t.phraseCount; i++) {
            const Phrase &ph = c->phrases[i];
            int16_t v = PhraseVolume(c, ph);
            if (v == -2)
                Report(c, c->sources[t.source], ph.line,
                       {"unknown volume ", VolumeOf(c, ph), " in ", f, Written(c, ph), f});
            else if (EachTarget(c, ph, v, [](size_t) {}) == 0)
                Report(c, c->sources[t.source], ph.line,
                       {"no topic ", TopicOf(c, ph), v >= 0 ? " in volume " : "",
                        v >= 0 ? VolumeOf(c, ph) : "", " for ", f, Written(c, ph), f});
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
    std::string expected = HeaderBytes(CONTENTS_SYMBOL, CONTENTS_SYMBOL, 0), actual;
    auto [first, last] = EntriesOf(c, CONTENTS_SYMBOL);
    // A volume that could not be read, or is damaged, has been reported;
    // what the rebuild would make of it cannot be told.
    for (size_t i = first; i < last; i++) {
        int16_t v = DataPtrVolume(c->entries[i].pointer);
        if (!FreeSlot(c, v) && (!c->volumes[v].loaded || c->volumes[v].whole < c->volumes[v].size))
            return;
    }
    for (size_t i = first; i < last; i++)
        AppendBody(c, c->entries[i].pointer, &expected);
    if (HlpReadVolume(c->hlp, c->contentsVol, &actual) && actual != expected)
        Report(c, c->tableName, static_cast<uint32_t>(c->contentsVol) + 1,
               "the Contents volume does not match the Contents topics of the volumes");
}

// ---------------------------------------------------------------- orphans

void CheckOrphans(Check *c) {
    std::vector<char> reached(c->topics.size(), 0);
    std::deque<size_t> work;
    for (size_t i = 0; i < c->topics.size(); i++) {
        const Topic &t = c->topics[i];
        if (t.volume == c->contentsVol)
            continue;
        for (const std::string &s : t.symbols)
            if (HlpIsContentsSymbol(s.c_str()) && !reached[i])
                reached[i] = 1, work.push_back(i);
    }
    // Without a Contents topic every topic would be listed: one line says
    // why instead.
    if (work.empty()) {
        Report(c, c->indexName, 0,
               "no topic is named Contents, so no topic is reached from one; a topic "
               "+++ Contents that leads to the others gives --orphans its start");
        return;
    }
    while (!work.empty()) {
        const Topic &t = c->topics[work.front()];
        work.pop_front();
        for (uint32_t i = t.firstPhrase; i < t.firstPhrase + t.phraseCount; i++)
            EachTarget(c, c->phrases[i], PhraseVolume(c, c->phrases[i]), [&](size_t target) {
                if (target != NO_TOPIC && !reached[target])
                    reached[target] = 1, work.push_back(target);
            });
    }
    for (size_t i = 0; i < c->topics.size(); i++) {
        const Topic &t = c->topics[i];
        if (!reached[i] && t.volume != c->contentsVol)
            Report(c, c->sources[t.source], t.line,
                   "topic " + t.symbols[0] + " is reached from no Contents topic");
    }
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

std::string CheckHostName(const char *name) {
    char host[1024];
    uint16_t length = sizeof host;
    return DOSQHOSTPATH(name, host, &length) == NO_ERROR ? std::string(host) : std::string(name);
}

int CheckDatabase(const char *index, const CheckOptions &options, std::string *report) {
    Hlp *named = HlpNew(index);
    if (named == nullptr) {
        std::fprintf(stderr, "qvcheck: %s is no name of a help index\n", index);
        return QVCHECK_CANNOT_OPEN;
    }
    std::string indexDos = named->name;
    MemFree(named);
    Check c;
    c.options = options;
    c.report = report;
    c.indexName = CheckHostName(indexDos.c_str());
    c.tableName = CheckHostName(WithExtension(indexDos.c_str(), HLPVOL).c_str());
    // A journal beside the index: a run of the volume manager is under way,
    // or ended before it was done (the next run puts it back).  What the
    // files hold now is no database to judge.
    std::string journal = WithExtension(indexDos.c_str(), HLPJOURNAL);
    if (int16_t fd = FileOpen(journal.c_str(), 0, 0); fd != -1) {
        FileClose(fd);
        Report(&c, c.indexName, 0,
               "a run of the volume manager is under way, or ended before it was done (" +
                   CheckHostName(journal.c_str()) + "); its next run puts it back");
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
        return QVCHECK_PROBLEMS;
    }
    if (HlpVersionOk(c.hlp) == 0)
        Report(&c, c.indexName, 0, "the index is not a help index of this version");
    HlpReadIndex(c.hlp, &c.keys, &c.entries);
    IndexKeys(&c);
    report->reserve(report->size() + (1u << 16));
    LoadVolumes(&c);
    CheckEntries(&c);
    CheckHeaders(&c);
    CheckUnreachable(&c);
    CheckPhrases(&c);
    CheckContents(&c);
    if (options.orphans)
        CheckOrphans(&c);
    HlpClose(c.hlp);
    return c.problems == 0 ? QVCHECK_CLEAN : QVCHECK_PROBLEMS;
}
