// SITE: exporting a help database as a static web site (see site.h).  The
// volumes are read one at a time, once to learn how far each reads as
// records, then once more to write their topics, a page each, their lines
// drawn by the viewer's own pass (viewer/hlptext.h).  Nothing is held for
// the whole database: where a phrase leads is looked up in the help index
// when its page is written, and a page's name is made from its volume and
// symbol (the index tells a second topic of the same name in a volume
// apart).  Only one volume's bytes are held at a time.
#include "site.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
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
// Volumes kept open at a time to read the headers of topics that phrases lead to.
constexpr size_t OPEN_VOLUMES_MAX = 16;

// Where a phrase leads: a page, or nothing (missing says why).
struct Lead {
    std::string page;
    std::string missing;
    bool reported = false; // the checker lists it
};

// The names of one volume's pages in the scratch list: prefix ("VOL/")
// they all start with, where they are and their bytes.
struct Block {
    std::string prefix;
    uint32_t at, size;
};

struct Site {
    Hlp *hlp = nullptr;
    std::vector<std::string> volDirs; // by number; "" for a free slot
    std::vector<uint32_t> readable;   // by number: the bytes read as records from the start
    int16_t contentsVol = -1;
    int16_t vol = -1;                   // the volume being written
    const std::string *bytes = nullptr; // its bytes
    std::vector<int16_t> opened;        // volumes opened to read headers, oldest first
    Lead home;                          // what index.html shows
    // The names of the pages of this export: those of the volume being
    // written, sorted into a block of the scratch list when it is done, and
    // the others (shared files, search parts, choices of volumes).
    std::vector<std::string> block, others;
    std::vector<Block> blocks;
    uint32_t listed = 0; // bytes of the scratch list
    // The search index of the volume being written: its topics and the
    // words of their text; and the names of the parts written so far.
    std::string searchTopics;
    uint32_t searchCount = 0;
    std::unordered_map<std::string, std::vector<uint32_t>> words;
    std::vector<std::string> searchParts;
    // Where the phrases of the line being drawn lead (drawn, then reported).
    std::vector<std::pair<std::string, Lead>> lineLeads;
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

// The entries of a symbol (equal in the index's order), in index order:
// by data pointer.
struct Entry {
    std::string key;
    uint32_t pointer;
};

std::vector<Entry> EntriesOf(const Site *s, std::string_view symbol) {
    std::vector<Entry> found;
    if (symbol.empty() || symbol.size() > HLP_MAX_SYMBOL)
        return found;
    BTREE *tree = s->hlp->index;
    int16_t len = static_cast<int16_t>(symbol.size());
    uint32_t datum = 0;
    if (XBtreeSearch(tree, symbol.data(), len, BTREE_EXACT, &datum) != 1)
        return found;
    char key[NODE_KEY_MAX + 1];
    int16_t keyLen = 0;
    BtreeCurrentKey(tree, key, &keyLen);
    do
        found.push_back(Entry{std::string(key, static_cast<size_t>(keyLen)), datum});
    while (BtreeNext(tree, key, &keyLen, &datum) == 1 &&
           node_same_key(std::string_view(key, static_cast<size_t>(keyLen)), symbol));
    return found;
}

bool ReadsTopic(const Site *s, uint32_t pointer) {
    uint32_t offset;
    int16_t v, fb, fa;
    SplitDataPtr(pointer, &offset, &v, &fb, &fa);
    return fa == 0 && !FreeSlot(s, v);
}

// The same place of a volume (flag B is never looked at).
bool SamePlace(uint32_t pointer, int16_t v, uint32_t offset) {
    return DataPtrVolume(pointer) == v && (pointer & HLP_MAX_OFFSET) == offset;
}

// ---------------------------------------------------------------- topics of a volume

// The header group of a topic: its first header's symbol and the alias
// headers right after it.
struct Group {
    std::string symbol;
    std::vector<std::string> aliases;
};

bool Carries(const Group &g, std::string_view key) {
    if (node_same_key(g.symbol, key))
        return true;
    for (const std::string &a : g.aliases)
        if (node_same_key(a, key))
            return true;
    return false;
}

// The group whose first header stands at offset of the bytes; false when
// none does.  *cut: the bytes ended (or broke off) before the group did,
// so that more of them may hold more of it.
bool GroupIn(const char *bytes, size_t n, uint32_t offset, Group *g, bool *cut) {
    HlpRecord rec;
    *cut = true;
    if (!HlpRecordAt(bytes, n, offset, &rec) || rec.kind == HLP_REC_DAMAGED)
        return false;
    *cut = false;
    if (rec.kind != HLP_REC_HEADER || rec.k != HLP_K_TOPIC)
        return false;
    g->symbol.assign(rec.symbol, rec.symbolLen);
    g->aliases.clear();
    for (uint32_t pos = offset + rec.size;; pos += rec.size) {
        if (!HlpRecordAt(bytes, n, pos, &rec) || rec.kind == HLP_REC_DAMAGED) {
            *cut = true;
            return true;
        }
        if (rec.kind != HLP_REC_HEADER || rec.k != HLP_K_ALIAS)
            return true;
        g->aliases.emplace_back(rec.symbol, rec.symbolLen);
    }
}

// Keeps the volume open for reading headers; a few at a time.
int16_t OpenForHeaders(Site *s, int16_t v) {
    if (s->hlp->volumes[v].handle != -1)
        return s->hlp->volumes[v].handle;
    if (s->opened.size() >= OPEN_VOLUMES_MAX) {
        HlpCloseVol(s->hlp, s->opened.front());
        s->opened.erase(s->opened.begin());
    }
    int16_t fd = HlpOpenVol(s->hlp, v, 0);
    if (fd != -1)
        s->opened.push_back(v);
    return fd;
}

// The group of the topic at offset of volume v, as far as the volume reads
// from its start (see Readable): from the bytes of the volume being
// written, else from its file.
bool GroupAt(Site *s, int16_t v, uint32_t offset, Group *g) {
    if (v < 0 || v >= static_cast<int16_t>(s->readable.size()) || offset >= s->readable[v])
        return false;
    bool cut = false;
    if (v == s->vol)
        return GroupIn(s->bytes->data(), s->readable[v], offset, g, &cut);
    int16_t fd = OpenForHeaders(s, v);
    std::string part;
    for (uint32_t want = 2048; fd != -1; want *= 2) {
        uint32_t n = std::min<uint32_t>(want, s->readable[v] - offset);
        part.resize(n);
        if (FileLseek(fd, static_cast<int32_t>(offset), 0) != 0 ||
            FileRead(fd, part.data(), static_cast<uint16_t>(n)) != n)
            return false;
        bool found = GroupIn(part.data(), n, 0, g, &cut);
        if (!cut || n < want || want >= 32768)
            return found;
    }
    return false;
}

// The page of the topic at offset of volume v whose first header is g,
// entries those of its symbol; "" when its own entry is not in the index.
// A second topic of the same name in the volume is told apart by ~2, ~3 ...
std::string TopicPage(Site *s, int16_t v, uint32_t offset, const std::string &symbol,
                      const std::vector<Entry> &entries) {
    bool own = false;
    std::vector<uint32_t> before;
    Group other;
    for (const Entry &e : entries) {
        own = own || SamePlace(e.pointer, v, offset);
        uint32_t at = e.pointer & HLP_MAX_OFFSET;
        if (DataPtrVolume(e.pointer) == v && at < offset && ReadsTopic(s, e.pointer) &&
            std::find(before.begin(), before.end(), at) == before.end() &&
            GroupAt(s, v, at, &other) && Encode(other.symbol) == Encode(symbol))
            before.push_back(at);
    }
    if (!own)
        return "";
    std::string name = Encode(symbol);
    if (!before.empty())
        name += "~" + std::to_string(before.size() + 1);
    return s->volDirs[v] + "/" + name + ".html";
}

// The pages of the alias entries of key that lead to the topic at offset
// of volume v: after the volume's topics of the same name, in index order.
std::vector<std::pair<std::string, std::string>> AliasPages(Site *s, int16_t v, uint32_t offset,
                                                            const std::string &key) {
    std::vector<std::pair<std::string, std::string>> pages;
    std::vector<Entry> entries = EntriesOf(s, key);
    std::vector<uint32_t> topics;
    size_t aliases = 0;
    Group g;
    std::string name = Encode(key);
    for (const Entry &e : entries) {
        uint32_t at = e.pointer & HLP_MAX_OFFSET;
        if (DataPtrVolume(e.pointer) != v || !ReadsTopic(s, e.pointer) || !GroupAt(s, v, at, &g))
            continue;
        if (Encode(g.symbol) == name) {
            if (std::find(topics.begin(), topics.end(), at) == topics.end())
                topics.push_back(at);
            continue;
        }
        if (TopicPage(s, v, at, g.symbol, EntriesOf(s, g.symbol)).empty() || !Carries(g, e.key))
            continue;
        if (at == offset)
            pages.emplace_back(e.key, std::to_string(aliases));
        aliases++;
    }
    for (auto &[k, rank] : pages) {
        size_t n = topics.size() + std::stoul(rank);
        rank = s->volDirs[v] + "/" + name + (n > 0 ? "~" + std::to_string(n + 1) : "") + ".html";
    }
    return pages;
}

// ---------------------------------------------------------------- where phrases lead

std::string ChooserPage(std::string_view symbol) {
    return "~/" + Encode(symbol) + ".html";
}

// The page one entry leads to, or "": its topic's, when the topic carries
// the key and is in the index under its own symbol.
std::string EntryPage(Site *s, const Entry &e, const std::vector<Entry> &entries,
                      std::string *symbol = nullptr) {
    if (!ReadsTopic(s, e.pointer))
        return "";
    int16_t v = DataPtrVolume(e.pointer);
    uint32_t at = e.pointer & HLP_MAX_OFFSET;
    Group g;
    if (!GroupAt(s, v, at, &g) || !Carries(g, e.key))
        return "";
    std::string page = node_same_key(g.symbol, e.key)
                           ? TopicPage(s, v, at, g.symbol, entries)
                           : TopicPage(s, v, at, g.symbol, EntriesOf(s, g.symbol));
    if (symbol != nullptr && !page.empty())
        *symbol = g.symbol;
    return page;
}

// Where a phrase with these targets leads, as the viewer looks it up: in
// the volume named (its first entry there), or in every volume (the
// choice of them when there are several).
Lead Resolve(Site *s, std::string_view volume, std::string_view topic) {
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
    std::vector<Entry> entries = EntriesOf(s, topic);
    size_t count = 0, one = 0;
    for (size_t i = 0; i < entries.size(); i++)
        if (v == -1 || DataPtrVolume(entries[i].pointer) == v)
            one = count++ == 0 ? i : one;
    if (count == 0) {
        lead.missing = "no topic " + std::string(topic);
        if (v >= 0)
            lead.missing += " in volume " + std::string(volume);
        return lead;
    }
    lead.reported = false;
    lead.page = count > 1 && v == -1 ? ChooserPage(topic) : EntryPage(s, entries[one], entries);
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
    std::string prefix = s->vol >= 0 ? s->volDirs[s->vol] + "/" : "";
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
        s->block.push_back(name);
    else
        s->others.push_back(name);
    s->counts->pages++;
    s->counts->written += written;
}

// The name of a source file named the system's way, as the report shows
// it (the host's name, relative to the working directory below it).
const std::string &HostName(Site *s, std::string_view recorded) {
    if (recorded == s->lastSource && !s->lastHost.empty())
        return s->lastHost;
    s->lastSource.assign(recorded);
    s->lastHost = FileShownName(s->lastSource.c_str());
    return s->lastHost;
}

// ---------------------------------------------------------------- the list of pages

// The list of this export's pages is sorted as it is written; the names of
// the volumes' pages wait in blocks of the scratch list, one per volume,
// sorted.  The blocks in the order of their prefixes are all those names
// in order (no prefix starts another), merged at the end with the other
// names; the list of the earlier export, sorted too, is read alongside.
constexpr const char *LIST_PART = "qvhtml-pages.txt.part"; // the blocks
constexpr const char *LIST_NEW = "qvhtml-pages.txt.new";   // the list being written
constexpr uint32_t LIST_READ = 65536;                      // bytes read at a time

// Adds the names of the volume just written to the scratch list.
void EndBlock(Site *s, int16_t v) {
    if (s->block.empty())
        return;
    std::sort(s->block.begin(), s->block.end());
    std::string bytes;
    for (const std::string &name : s->block)
        bytes.append(name).push_back('\n');
    s->block.clear();
    if (DosTreeAppend(LIST_PART, bytes.data(), static_cast<uint32_t>(bytes.size())) != NO_ERROR) {
        s->failed = true;
        return;
    }
    s->blocks.push_back(Block{s->volDirs[v] + "/", s->listed, static_cast<uint32_t>(bytes.size())});
    s->listed += static_cast<uint32_t>(bytes.size());
}

// A list read a part at a time: the lines of [at, end) of the file.
struct Lines {
    const char *file;
    uint32_t at, end;
    std::string part;
    size_t pos = 0;
};

// The next line that is not empty (one longer than any name is cut); false
// at the end.
bool NextLine(Lines *r, std::string *line) {
    line->clear();
    for (;;) {
        if (r->pos >= r->part.size()) {
            if (r->at >= r->end ||
                DosTreeGetPart(r->file, r->at, std::min(LIST_READ, r->end - r->at), &r->part) !=
                    NO_ERROR ||
                r->part.empty())
                return !line->empty();
            r->at += static_cast<uint32_t>(r->part.size());
            r->pos = 0;
        }
        size_t nl = std::min(r->part.find('\n', r->pos), r->part.size());
        line->append(r->part, r->pos, std::min(nl - r->pos, DOS_TREE_NAME_MAX + 1 - line->size()));
        r->pos = nl + 1;
        if (nl < r->part.size() && !line->empty())
            return true;
    }
}

// This export's names in order: the other names merged with the blocks.
struct Made {
    Site *s;
    size_t other = 0, block = 0;
    Lines lines{LIST_PART, 0, 0, {}, 0};
    std::string fromBlock;
    bool have = false;
};

bool NextOfBlocks(Made *m) {
    while (!NextLine(&m->lines, &m->fromBlock)) {
        if (m->block >= m->s->blocks.size())
            return false;
        const Block &b = m->s->blocks[m->block++];
        m->lines = Lines{LIST_PART, b.at, b.at + b.size, {}, 0};
    }
    return true;
}

bool NextMade(Made *m, std::string *name) {
    const std::vector<std::string> &others = m->s->others;
    if (!m->have)
        m->have = NextOfBlocks(m);
    if (m->have && (m->other >= others.size() || m->fromBlock < others[m->other])) {
        name->swap(m->fromBlock);
        m->have = false;
        return true;
    }
    if (m->other >= others.size())
        return false;
    *name = others[m->other++];
    return true;
}

// Adds the name to the list being written, in parts.
void List(Site *s, std::string *out, const std::string &name) {
    out->append(name).push_back('\n');
    if (out->size() >= LIST_READ) {
        if (DosTreeAppend(LIST_NEW, out->data(), static_cast<uint32_t>(out->size())) != NO_ERROR)
            s->failed = true;
        out->clear();
    }
}

// Removes the pages an earlier export listed that this one did not make
// (a name out of order in that list is left alone), and lists this one's.
void Tidy(Site *s) {
    std::sort(s->others.begin(), s->others.end());
    std::sort(s->blocks.begin(), s->blocks.end(),
              [](const Block &a, const Block &b) { return a.prefix < b.prefix; });
    DosTreeRemove(LIST_NEW);
    if (DosTreeAppend(LIST_NEW, "", 0) != NO_ERROR)
        s->failed = true;
    Made made{s, 0, 0, Lines{LIST_PART, 0, 0, {}, 0}, {}, false};
    Lines old{SITE_LIST, 0, UINT32_MAX, {}, 0};
    std::string name, was, before, out;
    bool have = NextMade(&made, &name);
    while (!s->failed && NextLine(&old, &was)) {
        if (was < before)
            continue;
        before = was;
        for (; have && name < was; have = NextMade(&made, &name))
            List(s, &out, name);
        if ((!have || name != was) && was != LIST_NEW && was != LIST_PART &&
            DosTreeRemove(was.c_str()) == NO_ERROR)
            s->counts->removed++;
    }
    for (; have; have = NextMade(&made, &name))
        List(s, &out, name);
    if (DosTreeAppend(LIST_NEW, out.data(), static_cast<uint32_t>(out.size())) != NO_ERROR ||
        s->failed || DosTreeRename(LIST_NEW, SITE_LIST) != NO_ERROR)
        s->failed = true;
}

// ---------------------------------------------------------------- topic pages

// What the drawing of one page needs.
struct Drawing {
    Site *site;
    std::string *html;
    std::string up;                  // from the page to the site's top
    std::vector<std::string> *words; // the words of the page's text, or null
};

// Where the phrase leads: looked up once for each line, for drawing and
// reporting both.
Lead LeadOf(Site *s, std::string_view volume, std::string_view topic) {
    std::string target = std::string(volume) + '\0' + std::string(topic);
    for (const auto &[t, lead] : s->lineLeads)
        if (t == target)
            return lead;
    s->lineLeads.emplace_back(target, Resolve(s, volume, topic));
    return s->lineLeads.back().second;
}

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
    Lead lead = LeadOf(d->site, std::string_view(r.target.volume, r.target.volumeLen),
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
    Lead lead = LeadOf(r->site, std::string_view(p.volume, p.volumeLen),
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
        s->lineLeads.clear();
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

std::string TopicHtml(Site *s, uint32_t offset, const std::string &symbol, const std::string &up,
                      std::vector<std::string> *words, bool report) {
    std::string html;
    PageStart(&html, Title(symbol), up);
    PageOpenGrid(&html);
    Drawing d{s, &html, up, words};
    DrawTopic(s, *s->bytes, offset, &d, report);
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

// Writes the page of the topic at offset and those of its aliases.
void WriteTopic(Site *s, int16_t v, uint32_t offset, const Group &g,
                std::vector<std::string> *words) {
    std::string page = TopicPage(s, v, offset, g.symbol, EntriesOf(s, g.symbol));
    if (page.empty())
        return;
    words->clear();
    Put(s, page, TopicHtml(s, offset, g.symbol, "../", words, v != s->contentsVol));
    IndexPage(s, Title(g.symbol) + " (" + VolumeLabel(s, v) + ")", page, words);
    s->counts->topics++;
    if (page == s->home.page)
        Put(s, "index.html", TopicHtml(s, offset, g.symbol, "", nullptr, false));
    std::string leaf = page.substr(page.find('/') + 1);
    std::vector<std::string> keys;
    for (const std::string &a : g.aliases)
        if (!node_same_key(a, g.symbol) &&
            std::none_of(keys.begin(), keys.end(),
                         [&a](const std::string &k) { return node_same_key(k, a); }))
            keys.push_back(a);
    for (const std::string &key : keys)
        for (const auto &[alias, name] : AliasPages(s, v, offset, key))
            Put(s, name, PageRedirect(alias, leaf));
}

// The pages of volume v, topic by topic as far as its records read.
void WriteVolume(Site *s, int16_t v) {
    std::vector<std::string> words;
    const std::string &bytes = *s->bytes;
    HlpRecord rec;
    Group g;
    bool cut = false;
    uint32_t topics = s->counts->topics;
    for (uint32_t pos = 0;
         pos < s->readable[v] && HlpRecordAt(bytes.data(), bytes.size(), pos, &rec);
         pos += rec.size)
        if (rec.kind == HLP_REC_HEADER && rec.k == HLP_K_TOPIC &&
            GroupIn(bytes.data(), s->readable[v], pos, &g, &cut))
            WriteTopic(s, v, pos, g, &words);
    if (s->counts->topics > topics)
        WriteSearchPart(s, v);
    EndBlock(s, v);
}

// How far each volume reads as records from its start: its pages are
// those of the topics there.
void FindReadable(Site *s) {
    s->readable.assign(s->hlp->volCount, 0);
    std::string bytes;
    for (int16_t v = 0; v < static_cast<int16_t>(s->hlp->volCount); v++) {
        if (FreeSlot(s, v) || !HlpReadVolume(s->hlp, v, &bytes))
            continue;
        HlpRecord rec;
        uint32_t pos = 0;
        while (HlpRecordAt(bytes.data(), bytes.size(), pos, &rec) && rec.kind != HLP_REC_DAMAGED)
            pos += rec.size;
        s->readable[v] = pos;
    }
}

void WriteTopics(Site *s) {
    std::string bytes;
    for (int16_t v = 0; v < static_cast<int16_t>(s->hlp->volCount); v++) {
        if (s->readable[v] == 0 || !HlpReadVolume(s->hlp, v, &bytes))
            continue;
        s->vol = v;
        s->bytes = &bytes;
        WriteVolume(s, v);
        s->vol = -1;
        s->bytes = nullptr;
    }
}

// The choice of the volumes holding the symbol of the entries.
std::string ChooserHtml(Site *s, const std::vector<Entry> &entries, const std::string &up) {
    std::string html;
    PageStart(&html, entries.front().key, up);
    PageOpenGrid(&html);
    for (const Entry &e : entries) {
        std::string label = e.key;
        std::string page = EntryPage(s, e, entries, &label);
        int16_t v = DataPtrVolume(e.pointer);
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

// One walk over the index: each symbol that several entries hold gets
// its choice.  Writing one looks entries up, so the walk then goes on
// from the symbol after it.
void WriteChoosers(Site *s) {
    BTREE *tree = s->hlp->index;
    BtreeRewind(tree);
    char key[NODE_KEY_MAX + 1];
    int16_t len = 0;
    uint32_t datum = 0;
    std::vector<Entry> group;
    bool more = BtreeNext(tree, key, &len, &datum) == 1;
    while (more) {
        group.assign(1, Entry{std::string(key, static_cast<size_t>(len)), datum});
        while ((more = BtreeNext(tree, key, &len, &datum) == 1) &&
               node_same_key(std::string_view(key, static_cast<size_t>(len)), group.front().key))
            group.push_back(Entry{std::string(key, static_cast<size_t>(len)), datum});
        if (group.size() < 2)
            continue;
        std::string next(key, static_cast<size_t>(more ? len : 0));
        std::string page = ChooserPage(group.front().key);
        Put(s, page, ChooserHtml(s, group, "../"));
        if (s->home.page == page)
            Put(s, "index.html", ChooserHtml(s, group, ""));
        if (more)
            more = XBtreeSearch(tree, next.data(), static_cast<int16_t>(next.size()), BTREE_EXACT,
                                &datum) == 1 &&
                   BtreeCurrentKey(tree, key, &len) == 1;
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

bool HasVolume(Hlp *hlp, const char *symbol) {
    char none[HLP_NAME_SIZE] = "";
    return HlpLookupVol(hlp, symbol, none) != -1;
}

void Export(Site *s) {
    DosTreeRemove(LIST_PART); // left by a run that was cut short
    NameVolumes(s);
    char none[HLP_NAME_SIZE] = "";
    s->contentsVol = HlpLookupVol(s->hlp, CONTENTS_SYMBOL, none);
    FindReadable(s);
    s->home =
        Resolve(s, HasVolume(s->hlp, CONTENTS_SYMBOL) ? CONTENTS_SYMBOL : "", CONTENTS_SYMBOL);
    WriteTopics(s);
    WriteChoosers(s);
    WriteShared(s);
    WriteSearchIndex(s);
    if (!s->failed)
        Tidy(s);
    DosTreeRemove(LIST_PART);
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
