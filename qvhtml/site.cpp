// SITE: exporting a help database as a static web site (see site.h).  The
// index entries are read once; the topics' pages are named from their
// headers (a first walk over the headers of each volume), then each volume
// is read whole once more and its topics are written one page each, their
// lines drawn by the viewer's own pass (viewer/hlptext.h).  Only one
// volume's bytes are held at a time.
#include "site.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "btree/btree.h"
#include "help/contents.h"
#include "help/hlp.h"
#include "help/volscan.h"
#include "page.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "viewer/hlphelp.h"
#include "viewer/hlptext.h"
#include "viewer/hlpview.h"
#include "util/file.h"
#include "util/memapi.h"

namespace {

// An encoded symbol is cut past NAME_MAX_LEN and keeps NAME_KEEP bytes
// before its hash, so that a page's name (volume, '/', symbol, a second
// topic's ~N and ".html") stays within DOS_TREE_NAME_MAX.
constexpr size_t NAME_MAX_LEN = 90;
constexpr size_t NAME_KEEP = 72;

// A live index entry (its keys in Site::keys).
using Entry = HlpIndexEntry;

// A topic an entry leads to: its data pointer, its first header's symbol
// and its page (length 0 when no header stands there), both in
// Site::names.
struct Target {
    uint32_t pointer;
    uint32_t symbol;
    uint32_t page;
    uint8_t symbolLen;
    uint8_t pageLen;
};

// The page of an alias entry, in Site::names.
struct Alias {
    uint32_t entry;
    uint32_t page;
    uint8_t pageLen;
};

// Where a phrase leads: a page, or nothing (missing says why).
struct Lead {
    std::string page;
    std::string missing;
    bool reported = false; // the checker lists it
};

struct Site {
    Hlp *hlp = nullptr;
    std::string keys;
    std::vector<Entry> entries;       // index order
    std::vector<std::string> volDirs; // by number; "" for a free slot
    std::vector<Target> targets;      // by pointer
    std::vector<Alias> aliases;       // by entry
    std::string names;                // the targets' symbols and page names, the aliases' pages
    int16_t contentsVol = -1;
    Lead home;        // what index.html shows
    std::string made; // names of the pages of this export, each ended by '\n'
    // The search index of the volume being written: its topics and the
    // words of their text; and the names of the parts written so far.
    std::string searchTopics;
    uint32_t searchCount = 0;
    std::unordered_map<std::string, std::vector<uint32_t>> words;
    std::vector<std::string> searchParts;
    std::FILE *report = nullptr;
    SiteCounts *counts = nullptr;
    bool failed = false;
    std::string lastSource, lastHost; // the host name of the last source
};

// ---------------------------------------------------------------- names

uint64_t Hash(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : bytes)
        h = (h ^ static_cast<uint8_t>(AsciiUpper(c))) * 0x100000001b3ULL;
    return h;
}

// A symbol as a portable name: a-z, 0-9 and '-' as they are (letters in
// lower case), every other byte as _xx; a long one cut and hashed.
std::string Encode(std::string_view symbol) {
    static const char HEX[] = "0123456789abcdef";
    std::string name;
    for (char c : symbol) {
        uint8_t b = static_cast<uint8_t>(AsciiLower(c));
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-') {
            name.push_back(static_cast<char>(b));
        } else {
            name.push_back('_');
            name.push_back(HEX[b >> 4]);
            name.push_back(HEX[b & 0x0F]);
        }
    }
    if (name.size() > NAME_MAX_LEN) {
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(Hash(symbol)));
        name.resize(NAME_KEEP);
        name += tail;
    }
    return name;
}

// A name of the directory not taken yet: the name, else name~2, ~3 ...
std::string Unique(std::unordered_set<std::string> *taken, const std::string &name) {
    std::string n = name;
    for (int k = 2; !taken->insert(n).second; k++)
        n = name + "~" + std::to_string(k);
    return n;
}

bool FreeSlot(const Site *s, int16_t v) {
    return v < 0 || v >= s->hlp->volCount ||
           (s->hlp->volumes[v].symbol[0] == '\0' && s->hlp->volumes[v].file[0] == '\0');
}

void NameVolumes(Site *s) {
    s->volDirs.assign(s->hlp->volCount, "");
    for (int16_t v = 0; v < static_cast<int16_t>(s->hlp->volCount); v++) {
        if (FreeSlot(s, v))
            continue;
        const char *symbol = s->hlp->volumes[v].symbol;
        s->volDirs[v] = symbol[0] != '\0' ? Encode(symbol) : "~" + std::to_string(v);
    }
}

// ---------------------------------------------------------------- the index

std::string_view Key(const Site *s, const Entry &e) {
    return HlpEntryKey(s->keys, e);
}

// The key in upper case: the index orders keys as these compare.
std::string_view UpperKey(const Site *s, const Entry &e) {
    return HlpEntryUpperKey(s->keys, e);
}

std::string_view SymbolOf(const Site *s, const Target &t) {
    return std::string_view(s->names).substr(t.symbol, t.symbolLen);
}
std::string PageOf(const Site *s, const Target &t) {
    return s->names.substr(t.page, t.pageLen);
}

// Keeps the text in s->names: where it starts.
uint32_t Keep(Site *s, std::string_view text) {
    uint32_t at = static_cast<uint32_t>(s->names.size());
    s->names.append(text);
    return at;
}

// The entries of the symbol, as [first, last) of index order.
std::pair<size_t, size_t> EntriesOf(const Site *s, std::string_view symbol) {
    std::string upper(symbol);
    for (char &c : upper)
        c = AsciiUpper(c);
    auto before = [s](const Entry &e, const std::string &u) { return UpperKey(s, e) < u; };
    auto after = [s](const std::string &u, const Entry &e) { return u < UpperKey(s, e); };
    auto first = std::lower_bound(s->entries.begin(), s->entries.end(), upper, before);
    auto last = std::upper_bound(first, s->entries.end(), upper, after);
    return {static_cast<size_t>(first - s->entries.begin()),
            static_cast<size_t>(last - s->entries.begin())};
}

bool ReadsTopic(const Site *s, uint32_t pointer) {
    uint32_t offset;
    int16_t v, fb, fa;
    SplitDataPtr(pointer, &offset, &v, &fb, &fa);
    return fa == 0 && !FreeSlot(s, v);
}

const Target *TargetOf(const Site *s, uint32_t pointer) {
    auto it = std::lower_bound(s->targets.begin(), s->targets.end(), pointer,
                               [](const Target &t, uint32_t p) { return t.pointer < p; });
    return it != s->targets.end() && it->pointer == pointer ? &*it : nullptr;
}

void CollectTargets(Site *s) {
    std::vector<uint32_t> pointers;
    for (const Entry &e : s->entries)
        if (ReadsTopic(s, e.pointer))
            pointers.push_back(e.pointer);
    std::sort(pointers.begin(), pointers.end());
    pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
    for (uint32_t p : pointers)
        s->targets.push_back(Target{p, 0, 0, 0, 0});
}

// The targets of volume v, as [first, last) of s->targets.
std::pair<size_t, size_t> TargetsOf(const Site *s, int16_t v) {
    uint32_t low = MakeDataPtr(v, 0, 0, 0),
             high = MakeDataPtr(static_cast<int16_t>(v + 1), 0, 0, 0);
    auto lt = [](const Target &t, uint32_t p) { return t.pointer < p; };
    auto first = std::lower_bound(s->targets.begin(), s->targets.end(), low, lt);
    auto last = v + 1 >= HLP_MAX_VOLUMES ? s->targets.end()
                                         : std::lower_bound(first, s->targets.end(), high, lt);
    return {static_cast<size_t>(first - s->targets.begin()),
            static_cast<size_t>(last - s->targets.begin())};
}

// Names the pages of volume v (of whose file bytes holds): its topics
// first, by offset, then the aliases leading to them.
void NamePages(Site *s, int16_t v, const std::string &bytes,
               const std::vector<size_t> &entriesByPointer) {
    std::unordered_set<std::string> taken;
    auto [first, last] = TargetsOf(s, v);
    for (size_t i = first; i < last; i++) {
        Target &t = s->targets[i];
        HlpRecord rec;
        if (!HlpRecordAt(bytes.data(), bytes.size(), t.pointer & HLP_MAX_OFFSET, &rec) ||
            rec.kind != HLP_REC_HEADER)
            continue;
        std::string_view symbol(rec.symbol, rec.symbolLen);
        std::string page = s->volDirs[v] + "/" + Unique(&taken, Encode(symbol)) + ".html";
        t.symbol = Keep(s, symbol);
        t.symbolLen = rec.symbolLen;
        t.page = Keep(s, page);
        t.pageLen = static_cast<uint8_t>(page.size());
    }
    for (size_t i : entriesByPointer) {
        const Entry &e = s->entries[i];
        if (DataPtrVolume(e.pointer) != v || !ReadsTopic(s, e.pointer))
            continue;
        const Target *t = TargetOf(s, e.pointer);
        if (t == nullptr || t->pageLen == 0 || AsciiSameView(SymbolOf(s, *t), Key(s, e)))
            continue;
        std::string page = s->volDirs[v] + "/" + Unique(&taken, Encode(Key(s, e))) + ".html";
        s->aliases.push_back(
            Alias{static_cast<uint32_t>(i), Keep(s, page), static_cast<uint8_t>(page.size())});
    }
}

// The entries by data pointer (each volume's together).
std::vector<size_t> EntriesByPointer(const Site *s) {
    std::vector<size_t> order(s->entries.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [s](size_t a, size_t b) {
        return s->entries[a].pointer < s->entries[b].pointer;
    });
    return order;
}

void NameAllPages(Site *s) {
    std::vector<size_t> byPointer = EntriesByPointer(s);
    std::string bytes;
    for (int16_t v = 0; v < static_cast<int16_t>(s->hlp->volCount); v++) {
        auto [first, last] = TargetsOf(s, v);
        if (first == last || !HlpReadVolume(s->hlp, v, &bytes))
            continue;
        NamePages(s, v, bytes, byPointer);
    }
}

// ---------------------------------------------------------------- where phrases lead

std::string ChooserPage(std::string_view symbol) {
    return "~/" + Encode(symbol) + ".html";
}

// The page one entry leads to, or "".
std::string EntryPage(const Site *s, const Entry &e) {
    const Target *t = ReadsTopic(s, e.pointer) ? TargetOf(s, e.pointer) : nullptr;
    return t != nullptr ? PageOf(s, *t) : "";
}

// Where a phrase with these targets leads, as the viewer looks it up: in
// the volume named (its first entry there), or in every volume (the
// choice of them when there are several).
Lead Resolve(const Site *s, std::string_view volume, std::string_view topic) {
    Lead lead;
    lead.reported = true;
    int16_t v = -1;
    if (!volume.empty()) {
        char none[HLP_NAME_SIZE] = "";
        v = HlpLookupVol(s->hlp, std::string(volume).c_str(), none);
        if (v == -1) {
            lead.missing = "unknown volume " + std::string(volume);
            return lead;
        }
    }
    auto [first, last] = topic.empty() || topic.size() > HLP_MAX_SYMBOL
                             ? std::pair<size_t, size_t>{0, 0}
                             : EntriesOf(s, topic);
    size_t count = 0, one = 0;
    for (size_t i = first; i < last; i++)
        if (v == -1 || DataPtrVolume(s->entries[i].pointer) == v)
            one = count++ == 0 ? i : one;
    if (count == 0) {
        lead.missing = "no topic " + std::string(topic);
        if (v >= 0)
            lead.missing += " in volume " + std::string(volume);
        return lead;
    }
    lead.reported = false;
    lead.page = count > 1 && v == -1 ? ChooserPage(topic) : EntryPage(s, s->entries[one]);
    if (lead.page.empty())
        lead.missing = "the topic " + std::string(topic) + " cannot be read";
    return lead;
}

// ---------------------------------------------------------------- writing

void Put(Site *s, const std::string &name, const std::string &bytes) {
    uint16_t written = 0;
    if (DosTreePut(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), &written) !=
        NO_ERROR) {
        if (!s->failed)
            std::fprintf(stderr, "qvhtml: cannot write %s\n", name.c_str());
        s->failed = true;
        return;
    }
    s->made.append(name).push_back('\n');
    s->counts->pages++;
    s->counts->written += written;
}

// The host name of a source file named the system's way, for the report.
const std::string &HostName(Site *s, std::string_view recorded) {
    if (recorded == s->lastSource && !s->lastHost.empty())
        return s->lastHost;
    s->lastSource.assign(recorded);
    char host[1024];
    uint16_t length = sizeof host;
    s->lastHost = DOSQHOSTPATH(s->lastSource.c_str(), host, &length) == NO_ERROR ? std::string(host)
                                                                                 : s->lastSource;
    return s->lastHost;
}

// ---------------------------------------------------------------- topic pages

// What the drawing of one page needs.
struct Drawing {
    const Site *site;
    std::string *html;
    std::string up;                  // from the page to the site's top
    std::vector<std::string> *words; // the words of the page's text, or null
};

void AddWords(std::vector<std::string> *words, std::string_view cells) {
    for (size_t i = 0; i < cells.size();) {
        auto isWord = [](char c) {
            char l = AsciiLower(c);
            return (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
        };
        if (!isWord(cells[i])) {
            i++;
            continue;
        }
        size_t j = i;
        std::string w;
        for (; j < cells.size() && isWord(cells[j]); j++)
            w.push_back(AsciiLower(cells[j]));
        if (w.size() >= 2 && w.size() <= 32)
            words->push_back(std::move(w));
        i = j;
    }
}

void DrawRun(void *ctx, const HlpRun &r) {
    Drawing *d = static_cast<Drawing *>(ctx);
    std::string_view cells(r.text, static_cast<size_t>(r.len));
    if (d->words != nullptr)
        AddWords(d->words, cells);
    if (r.phrase == 0) {
        PageAppendRun(d->html, cells, r.attr);
        return;
    }
    Lead lead = Resolve(d->site, std::string_view(r.target.volume, r.target.volumeLen),
                        std::string_view(r.target.topic, r.target.topicLen));
    PageAppendPhrase(d->html, cells, r.attr, lead.page.empty() ? "" : d->up + lead.page,
                     lead.missing);
}

// What the report needs of one line: the host name of its topic's source
// and the line's number there.
struct Reporting {
    Site *site;
    const std::string *file;
    uint32_t line;
};

void ReportPhrase(void *ctx, const HlpPhraseText &p) {
    Reporting *r = static_cast<Reporting *>(ctx);
    Lead lead = Resolve(r->site, std::string_view(p.volume, p.volumeLen),
                        std::string_view(p.topic, p.topicLen));
    if (!lead.reported)
        return;
    const char f[] = {static_cast<char>(cFormatChar), 'T', '\0'};
    std::string out = *r->file + ":" + std::to_string(r->line) + ": ";
    if (lead.missing.rfind("unknown volume ", 0) == 0)
        out += lead.missing + " in ";
    else
        out += lead.missing + " for ";
    out.append(f).append(p.written, static_cast<size_t>(p.writtenLen)).append(f).push_back('\n');
    std::fwrite(out.data(), 1, out.size(), r->site->report);
    r->site->counts->dangling++;
}

// Draws the lines of the topic whose first header stands at offset of the
// volume's bytes into d->html, as the viewer reads them: every header
// stepped over, up to an end of topic or the end of the file.  With report,
// the phrases that lead nowhere are reported, up to the next topic's header.
void DrawTopic(Site *s, const std::string &bytes, uint32_t offset, Drawing *d, bool report) {
    HlpRecord rec;
    uint32_t line = 0;
    bool own = true;          // still in the topic's own stretch
    bool afterHeader = false; // an alias header may follow
    const std::string *file = nullptr;
    for (uint32_t pos = offset; HlpRecordAt(bytes.data(), bytes.size(), pos, &rec);
         pos += rec.size) {
        if (rec.kind == HLP_REC_DAMAGED || rec.kind == HLP_REC_END)
            break;
        if (rec.kind == HLP_REC_HEADER) {
            own = own && (pos == offset || (rec.k == HLP_K_ALIAS && afterHeader));
            afterHeader = true;
            line = rec.line;
            if (own && report)
                file = &HostName(s, std::string_view(rec.source, rec.sourceLen));
            continue;
        }
        line++;
        afterHeader = false;
        HlpEachRun(rec.text, rec.textLen, PAGE_ATTR, PAGE_REF_ATTR, PAGE_HEAD_ATTR, DrawRun, d);
        d->html->push_back('\n');
        if (own && report && file != nullptr &&
            std::memchr(rec.text, cFormatChar, rec.textLen) != nullptr) {
            Reporting r{s, file, line};
            HlpEachPhrase(rec.text, rec.textLen, ReportPhrase, &r);
        }
    }
}

std::string Title(const std::string &symbol) {
    char title[HLP_TITLE_SIZE];
    HlpTitleWithBinding(symbol.c_str(), title, sizeof title);
    return title;
}

// Enters the page's title and words into the search index.
void IndexPage(Site *s, const std::string &title, const std::string &page,
               std::vector<std::string> *words) {
    uint32_t id = s->searchCount++;
    s->searchTopics += s->searchTopics.empty() ? "\n[" : ",\n[";
    PageAppendJsString(&s->searchTopics, title);
    s->searchTopics.push_back(',');
    PageAppendJsString(&s->searchTopics, page);
    s->searchTopics.push_back(']');
    std::sort(words->begin(), words->end());
    words->erase(std::unique(words->begin(), words->end()), words->end());
    for (std::string &w : *words)
        s->words[w].push_back(id);
}

std::string TopicPage(Site *s, const std::string &bytes, const Target &t, const std::string &up,
                      std::vector<std::string> *words, bool report) {
    std::string html;
    PageStart(&html, Title(std::string(SymbolOf(s, t))), up);
    PageOpenGrid(&html);
    Drawing d{s, &html, up, words};
    DrawTopic(s, bytes, t.pointer & HLP_MAX_OFFSET, &d, report);
    PageCloseGrid(&html);
    PageEnd(&html, up);
    return html;
}

// Writes the search index part of the volume whose topics were entered,
// and empties it.
void WriteSearchPart(Site *s, int16_t v) {
    std::map<std::string_view, const std::vector<uint32_t> *> sorted;
    for (const auto &[w, ids] : s->words)
        sorted.emplace(w, &ids);
    std::string js = "qvIndexPart({\"topics\": [" + s->searchTopics + "],\n\"words\": {";
    bool firstWord = true;
    for (const auto &[w, ids] : sorted) {
        js += firstWord ? "\n" : ",\n";
        firstWord = false;
        PageAppendJsString(&js, w);
        js += ":[";
        for (size_t i = 0; i < ids->size(); i++)
            js += (i ? "," : "") + std::to_string((*ids)[i]);
        js += "]";
    }
    js += "}});\n";
    std::string name = "search/" + s->volDirs[v] + ".js";
    Put(s, name, js);
    s->searchParts.push_back(name);
    s->words.clear();
    s->searchTopics.clear();
    s->searchCount = 0;
}

std::string VolumeLabel(const Site *s, int16_t v) {
    const HlpVol &e = s->hlp->volumes[v];
    return e.symbol[0] != '\0' ? e.symbol : e.file;
}

void WriteVolume(Site *s, int16_t v, const std::string &bytes) {
    auto [first, last] = TargetsOf(s, v);
    std::vector<std::string> words;
    for (size_t i = first; i < last; i++) {
        const Target &t = s->targets[i];
        if (t.pageLen == 0)
            continue;
        std::string page = PageOf(s, t);
        words.clear();
        Put(s, page, TopicPage(s, bytes, t, "../", &words, v != s->contentsVol));
        IndexPage(s, Title(std::string(SymbolOf(s, t))) + " (" + VolumeLabel(s, v) + ")", page,
                  &words);
        s->counts->topics++;
        if (page == s->home.page)
            Put(s, "index.html", TopicPage(s, bytes, t, "", nullptr, false));
    }
    WriteSearchPart(s, v);
}

void WriteTopics(Site *s) {
    std::string bytes;
    for (int16_t v = 0; v < static_cast<int16_t>(s->hlp->volCount); v++) {
        auto [first, last] = TargetsOf(s, v);
        if (first != last && HlpReadVolume(s->hlp, v, &bytes))
            WriteVolume(s, v, bytes);
    }
}

void WriteAliases(Site *s) {
    for (const Alias &a : s->aliases) {
        std::string page = EntryPage(s, s->entries[a.entry]);
        std::string leaf = page.substr(page.find('/') + 1);
        Put(s, s->names.substr(a.page, a.pageLen), PageRedirect(Key(s, s->entries[a.entry]), leaf));
    }
}

// The choice of the volumes holding the symbol of entries [first, last).
std::string ChooserHtml(const Site *s, size_t first, size_t last, const std::string &up) {
    std::string html;
    std::string_view symbol = Key(s, s->entries[first]);
    PageStart(&html, symbol, up);
    PageOpenGrid(&html);
    for (size_t i = first; i < last; i++) {
        const Entry &e = s->entries[i];
        const Target *t = ReadsTopic(s, e.pointer) ? TargetOf(s, e.pointer) : nullptr;
        std::string label(t != nullptr && t->symbolLen > 0 ? SymbolOf(s, *t) : Key(s, e));
        int16_t v = DataPtrVolume(e.pointer);
        std::string page = t != nullptr ? PageOf(s, *t) : "";
        PageAppendPhrase(&html, label, PAGE_REF_ATTR, page.empty() ? "" : up + page,
                         page.empty() ? "the topic cannot be read" : "");
        PageAppendRun(&html, "  ", PAGE_ATTR);
        PageAppendRun(&html, FreeSlot(s, v) ? std::string("?") : VolumeLabel(s, v), PAGE_ATTR);
        html.push_back('\n');
    }
    PageCloseGrid(&html);
    PageEnd(&html, up);
    return html;
}

void WriteChoosers(Site *s) {
    for (size_t i = 0; i < s->entries.size();) {
        size_t j = i + 1;
        while (j < s->entries.size() && UpperKey(s, s->entries[j]) == UpperKey(s, s->entries[i]))
            j++;
        if (j - i > 1) {
            Put(s, ChooserPage(Key(s, s->entries[i])), ChooserHtml(s, i, j, "../"));
            if (s->home.page == ChooserPage(Key(s, s->entries[i])))
                Put(s, "index.html", ChooserHtml(s, i, j, ""));
        }
        i = j;
    }
}

// The list of the search index's parts, which the search page loads.
void WriteSearchIndex(Site *s) {
    std::string js = "window.qvIndexParts = [";
    for (size_t i = 0; i < s->searchParts.size(); i++) {
        js += i ? ",\n" : "\n";
        PageAppendJsString(&js, s->searchParts[i]);
    }
    js += "];\n";
    Put(s, "search-index.js", js);
}

void WriteShared(Site *s) {
    Put(s, "qvhtml.css", PageStyleSheet());
    Put(s, "qvhtml.js", PageScript());
    Put(s, "search.js", PageSearchScript());
    Put(s, "search.html", PageSearchPage());
    if (s->home.page.empty()) {
        std::string html;
        PageStart(&html, CONTENTS_SYMBOL, "");
        PageOpenGrid(&html);
        PageAppendRun(&html, "The help database has no Contents topic.", PAGE_ATTR);
        html.push_back('\n');
        PageCloseGrid(&html);
        PageEnd(&html, "");
        Put(s, "index.html", html);
    }
}

// Removes the pages an earlier export listed that this one did not make,
// and lists this one's.
// The names of a list, one per line, sorted.
std::vector<std::string_view> Listed(std::string_view list) {
    std::vector<std::string_view> names;
    for (size_t at = 0; at < list.size();) {
        size_t end = std::min(list.find('\n', at), list.size());
        if (end > at)
            names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Tidy(Site *s) {
    std::vector<std::string_view> made = Listed(s->made);
    std::string old, list;
    if (DosTreeGet(SITE_LIST, &old) == NO_ERROR)
        for (std::string_view name : Listed(old))
            if (!std::binary_search(made.begin(), made.end(), name) &&
                DosTreeRemove(std::string(name).c_str()) == NO_ERROR)
                s->counts->removed++;
    for (std::string_view name : made)
        list.append(name).push_back('\n');
    uint16_t written = 0;
    if (DosTreePut(SITE_LIST, list.data(), static_cast<uint32_t>(list.size()), &written) !=
        NO_ERROR)
        s->failed = true;
}

bool HasVolume(Hlp *hlp, const char *symbol) {
    char none[HLP_NAME_SIZE] = "";
    return HlpLookupVol(hlp, symbol, none) != -1;
}

void Export(Site *s) {
    HlpReadIndex(s->hlp, &s->keys, &s->entries);
    NameVolumes(s);
    char none[HLP_NAME_SIZE] = "";
    s->contentsVol = HlpLookupVol(s->hlp, CONTENTS_SYMBOL, none);
    CollectTargets(s);
    NameAllPages(s);
    s->home =
        Resolve(s, HasVolume(s->hlp, CONTENTS_SYMBOL) ? CONTENTS_SYMBOL : "", CONTENTS_SYMBOL);
    WriteTopics(s);
    WriteAliases(s);
    WriteChoosers(s);
    WriteShared(s);
    WriteSearchIndex(s);
    if (!s->failed)
        Tidy(s);
}

// True (after a message) when a journal stands beside the index: a run of
// the volume manager is under way, or ended before it was done, and what
// the files hold now is no database to publish.
bool RunUnderWay(const char *index) {
    Hlp *named = HlpNew(index);
    if (named == nullptr)
        return false;
    char journal[HLP_NAME_SIZE];
    std::snprintf(journal, sizeof journal, "%s", named->name);
    MemFree(named);
    int16_t fd = -1;
    if (FileSetExtension(journal, sizeof journal, HLPJOURNAL))
        fd = FileOpen(journal, 0, 0);
    if (fd == -1)
        return false;
    FileClose(fd);
    std::fprintf(stderr,
                 "qvhtml: a run of the volume manager is under way, or ended before it was done "
                 "(%s); nothing was written\n",
                 journal);
    return true;
}

} // namespace

int SiteExport(const char *index, const char *outdir, std::FILE *report, SiteCounts *counts) {
    if (RunUnderWay(index))
        return SITE_FAILED;
    Hlp *hlp = HlpOpenReadOnly(index);
    if (hlp == nullptr) {
        std::fprintf(stderr, "qvhtml: cannot open the help database %s\n", index);
        return SITE_FAILED;
    }
    if (HlpVersionOk(hlp) == 0) {
        std::fprintf(stderr, "qvhtml: %s: Out of date help file\n", index);
        HlpClose(hlp);
        return SITE_FAILED;
    }
    if (DosTreeOpen(outdir) != NO_ERROR) {
        std::fprintf(stderr, "qvhtml: cannot make the directory %s\n", outdir);
        HlpClose(hlp);
        return SITE_FAILED;
    }
    Site s;
    s.hlp = hlp;
    s.report = report;
    s.counts = counts;
    Export(&s);
    HlpClose(hlp);
    if (DosTreeClose() != NO_ERROR && !s.failed) {
        std::fprintf(stderr, "qvhtml: the pages in %s could not be made durable\n", outdir);
        s.failed = true;
    }
    if (s.failed)
        return SITE_FAILED;
    return counts->dangling > 0 ? SITE_DANGLING : SITE_OK;
}
