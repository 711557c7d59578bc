// SEARCH: listing and searching the topics of a database (see search.h).
// The index gives the symbols; the text is read volume by volume, each
// volume file read whole once.
#include "search.h"

#include <cstring>
#include <unordered_set>

#include "btree/btree.h"
#include "help/contents.h"
#include "help/hlptext.h"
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

// The first text line of each indexed topic of the volume that holds the
// word (upper case), for the topics not found yet.
void SearchVolume(Hlp *hlp, int16_t v, const std::string &word,
                  const std::unordered_set<uint32_t> &indexed, std::unordered_set<uint32_t> *found,
                  std::vector<SearchHit> *hits) {
    std::string bytes;
    if (!HlpReadVolume(hlp, v, &bytes))
        return;
    HlpRecord rec;
    uint32_t topic = 0;
    std::string symbol;
    bool inTopic = false, afterHeader = false;
    char plain[HLP_LINE_BUFFER];
    for (uint32_t pos = 0;
         HlpRecordAt(bytes.data(), bytes.size(), pos, &rec) && rec.kind != HLP_REC_DAMAGED;
         pos += rec.size) {
        if (rec.kind == HLP_REC_HEADER) {
            if (!(rec.k == HLP_K_ALIAS && afterHeader)) {
                topic = MakeDataPtr(v, pos, 0, 0);
                symbol.assign(rec.symbol, rec.symbolLen);
                inTopic = indexed.count(topic) != 0 && found->count(topic) == 0;
            }
            afterHeader = true;
            continue;
        }
        afterHeader = false;
        if (rec.kind == HLP_REC_END || !inTopic) {
            inTopic = inTopic && rec.kind != HLP_REC_END;
            continue;
        }
        if (rec.textLen < word.size())
            continue;
        int16_t n = HlpRemoveCodes(rec.text, rec.textLen, plain, sizeof plain);
        if (Upper(plain, static_cast<size_t>(n)).find(word) == std::string::npos)
            continue;
        hits->push_back(SearchHit{ViewTarget{VolumeSymbol(hlp, v), symbol}, std::string(plain)});
        found->insert(topic);
        inTopic = false;
    }
}

} // namespace

void SearchList(Hlp *hlp, std::string *text) {
    EachEntry(hlp, [&](const std::string &key, uint32_t pointer) {
        std::string name = Named(ViewTarget{VolumeSymbol(hlp, DataPtrVolume(pointer)), key});
        ViewAppendGlyphs(text, name.data(), name.size());
    });
}

std::vector<SearchHit> SearchTopics(Hlp *hlp, const std::string &word) {
    std::string bytes = word;
    if (Utf8Text(word.data(), word.size())) {
        size_t first = 0;
        bytes.clear();
        Utf8ToCp437(word.data(), word.size(), &bytes, &first);
    }
    std::string upper = Upper(bytes.data(), bytes.size());
    std::vector<SearchHit> hits;
    std::unordered_set<uint32_t> indexed, found;
    EachEntry(hlp, [&](const std::string &key, uint32_t pointer) {
        indexed.insert(pointer);
        if (found.count(pointer) != 0 ||
            Upper(key.data(), key.size()).find(upper) == std::string::npos)
            return;
        found.insert(pointer);
        hits.push_back(SearchHit{ViewTarget{VolumeSymbol(hlp, DataPtrVolume(pointer)), key}, ""});
    });
    char none[HLP_NAME_SIZE] = "";
    int16_t contents = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    for (int16_t v = 0; v < static_cast<int16_t>(hlp->volCount); v++)
        if (v != contents && hlp->volumes[v].file[0] != '\0')
            SearchVolume(hlp, v, upper, indexed, &found, &hits);
    return hits;
}

void SearchPrint(const std::vector<SearchHit> &hits, std::string *text) {
    for (const SearchHit &h : hits) {
        std::string line = Named(h.target);
        if (!h.line.empty())
            line += ": " + h.line;
        ViewAppendGlyphs(text, line.data(), line.size());
    }
}
