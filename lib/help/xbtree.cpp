// XBTREE: topic lookup in the help index and line-by-line reading of the
// records of a volume, forwards and backwards.  The record layout is in
// hlp.h; the switches and results are in xbtree.h.
//
// Every read goes through a window: a local buffer of up to WINDOW_SIZE
// bytes of the volume, refilled only when a record lies outside it.  A
// record is used only once all of its bytes are in the window, so a length
// that points past the end of the file ends the reading instead of
// reaching outside a buffer.
#include "help/xbtree.h"

#include <cstdio>
#include <cstring>

#include "help/voltable.h"
#include "platform/api.h"
#include "screen/err.h"
#include "util/damage.h"
#include "util/file.h"
#include "util/memapi.h"

int16_t hlpIgnoreEndOfTopic = 0;
int16_t displayHlpTopic = 0;
int16_t displayHlpSubTopic = 0;
int16_t displayHlpTitleFilename = 0;
int16_t topicIndicator = 0;
int32_t lLastAddr = 0;

// Longest record: a header with a symbol and a source name of 255 bytes.
constexpr uint16_t MAX_RECORD = HLP_HEADER_FIXED + 255 + 255;
constexpr uint16_t WINDOW_SIZE = 640;
static_assert(WINDOW_SIZE >= MAX_RECORD, "a whole header fits the window");
constexpr int64_t MAX_ADDRESS = 0x7FFFFFFF;
constexpr int16_t INDICATOR_NONE = 3;

// ---------------------------------------------------------------- the window

struct Window {
    int16_t fd;
    const char *name; // the volume's file, for messages
    int64_t base;     // file offset of b[0]
    uint16_t got;     // bytes of b that hold file data
    uint8_t b[WINDOW_SIZE];
};

static bool OpenWindow(Window *w, Hlp *hlp) {
    if (hlp == nullptr || hlp->curVol < 0 || hlp->curVol >= hlp->volCount)
        return false;
    w->fd = hlp->volumes[hlp->curVol].handle;
    w->name = hlp->volumes[hlp->curVol].file;
    w->base = 0;
    w->got = 0;
    return w->fd != -1;
}

static bool Fill(Window *w, int64_t base) {
    w->base = base;
    w->got = 0;
    if (FileLseek(w->fd, static_cast<int32_t>(base), 0) != 0)
        return false;
    w->got = FileRead(w->fd, w->b, WINDOW_SIZE);
    return true;
}

static bool Inside(const Window *w, int64_t at, uint16_t n) {
    return at >= w->base && at + n <= w->base + w->got;
}

// The n bytes at the offset at, or null when the file does not hold them.
static const uint8_t *Fetch(Window *w, int64_t at, uint16_t n) {
    if (at < 0 || at + n > MAX_ADDRESS || n > WINDOW_SIZE)
        return nullptr;
    if (!Inside(w, at, n) && (!Fill(w, at) || !Inside(w, at, n)))
        return nullptr;
    return w->b + (at - w->base);
}

// The n bytes that end just before the offset end (reading backwards, the
// window is filled with what lies before).
static const uint8_t *FetchBefore(Window *w, int64_t end, uint16_t n) {
    int64_t at = end - n;
    if (at < 0 || end > MAX_ADDRESS || n > WINDOW_SIZE)
        return nullptr;
    if (!Inside(w, at, n)) {
        int64_t base = end - WINDOW_SIZE;
        if (!Fill(w, base < 0 ? 0 : base) || !Inside(w, at, n))
            return nullptr;
    }
    return w->b + (at - w->base);
}

// ---------------------------------------------------------------- records

// A topic header in the window, checked whole: markers, lengths, trailer.
struct Header {
    uint8_t k;
    uint8_t s;
    const uint8_t *symbol;
    uint8_t f;
    const uint8_t *source;
    uint32_t line;
    uint32_t size; // bytes of the record
};

// Reads the header at the offset; false when none stands there whole or
// its symbol breaks the index's key limit (the line buffers hold no more).
static bool ReadHeader(Window *w, int64_t at, Header *h) {
    const uint8_t *p = Fetch(w, at, 5);
    if (p == nullptr || p[0] != HLP_MARK || (p[1] != HLP_K_TOPIC && p[1] != HLP_K_ALIAS))
        return false;
    uint8_t s = p[4];
    if (s < 1 || s > HLP_MAX_SYMBOL || (p = Fetch(w, at, static_cast<uint16_t>(6 + s))) == nullptr)
        return false;
    uint8_t f = p[5 + s];
    uint16_t size = static_cast<uint16_t>(HlpHeaderSize(s, f));
    if ((p = Fetch(w, at, size)) == nullptr)
        return false;
    uint16_t r = static_cast<uint16_t>(s + f + 6);
    const uint8_t *tail = p + 6 + s + f;
    if (get2(p + 2) != r || get2(tail + 4) != r || tail[6] != p[1] || tail[7] != HLP_MARK)
        return false;
    *h = Header{p[1], s, p + 5, f, p + 6 + s, get4(tail), size};
    return true;
}

// The title line of a header: 0xFF, the symbol and, with file names, a
// blank, the source name and "(line)".  At most 397 bytes with the NUL.
static void BuildTitle(const Header *h, char *buf) {
    char *q = buf;
    *q++ = static_cast<char>(HLP_TITLE_MARK);
    std::memcpy(q, h->symbol, h->s);
    q += h->s;
    if (displayHlpTitleFilename == 1) {
        *q++ = ' ';
        std::memcpy(q, h->source, h->f);
        q += h->f;
        std::snprintf(q, 13, "(%lu)", static_cast<unsigned long>(h->line));
    } else {
        *q = '\0';
    }
}

// Whether a header met while reading is passed over instead of delivered.
static bool SkipHeader(uint8_t k, int64_t at, const HlpLocation *topic) {
    if (k == HLP_K_ALIAS && displayHlpSubTopic == 0)
        return true;
    if (displayHlpTopic == 0)
        return true;
    return topic != nullptr && static_cast<int64_t>(topic->offset) == at;
}

static void InvalidCode(uint8_t k) {
    DamageMark(nullptr, nullptr, "a record of an unknown kind");
    ErrMessagePrintf("Invalid code encountered %x\n", k);
}

// A record whose two copies of its length or marker disagree: the volume
// is damaged there (what says why), and nothing of it is delivered as text.
static int32_t Damaged(const Window *w, int64_t at, const char *what) {
    char why[DAMAGE_TEXT] = "";
    DamageMark(nullptr, why, "%s", what);
    ErrMessagePrintf("The volume %s is damaged at byte %lld: %s", FileShownName(w->name).c_str(),
                     static_cast<long long>(at), why);
    return -1;
}

static const char *const kEndNotWhole = "an end-of-topic record is not whole";
static const char *const kLengthsDiffer = "the two length bytes of a text record differ";

// True when an end-of-topic record stands whole at p (its four bytes).
static bool IsEndRecord(const uint8_t *p) {
    return p[0] == HLP_MARK && p[1] == HLP_K_END && p[2] == HLP_K_END && p[3] == HLP_MARK;
}

// ---------------------------------------------------------------- reading forwards

// The address reached after a delivered line: end-of-topic records are
// stepped over when hlpIgnoreEndOfTopic is 1, otherwise one ends the topic.
static int32_t AfterLine(Window *w, int64_t at) {
    for (;;) {
        const uint8_t *p = Fetch(w, at, 2);
        if (p == nullptr)
            return -1;
        if (p[0] != HLP_MARK || p[1] != HLP_K_END)
            return static_cast<int32_t>(at);
        if ((p = Fetch(w, at, 4)) == nullptr || !IsEndRecord(p))
            return Damaged(w, at, kEndNotWhole);
        if (hlpIgnoreEndOfTopic != 1)
            return -1;
        at += 4;
    }
}

// Delivers the text record at the offset; -1 when it is not there whole
// or its two length bytes disagree.
static int32_t NextText(Window *w, int64_t at, uint8_t len, char *buf) {
    const uint8_t *p = Fetch(w, at, static_cast<uint16_t>(len + 2));
    if (p == nullptr)
        return Fetch(w, at, static_cast<uint16_t>(len + 1))
                   ? Damaged(w, at, "a text record runs past the end of the file")
                   : -1;
    if (p[len + 1] != len)
        return Damaged(w, at, kLengthsDiffer);
    if (buf != nullptr) {
        std::memcpy(buf, p + 1, len);
        buf[len] = '\0';
    }
    return AfterLine(w, at + len + 2);
}

int32_t HlpGetNextLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic) {
    topicIndicator = INDICATOR_NONE;
    Window w;
    if (!OpenWindow(&w, hlp))
        return -1;
    // Every turn moves at least four bytes on, so the loop ends at the end
    // of the file at the latest.
    for (int64_t at = address;;) {
        lLastAddr = static_cast<int32_t>(at);
        const uint8_t *p = Fetch(&w, at, 1);
        if (p == nullptr)
            return -1;
        if (p[0] != HLP_MARK)
            return NextText(&w, at, p[0], buf);
        if ((p = Fetch(&w, at, 4)) == nullptr)
            return -1;
        uint8_t k = p[1];
        if (k == HLP_K_END) {
            if (!IsEndRecord(p))
                return Damaged(&w, at, kEndNotWhole);
            if (hlpIgnoreEndOfTopic != 1)
                return -1;
            at += 4;
            continue;
        }
        if (k != HLP_K_TOPIC && k != HLP_K_ALIAS) {
            InvalidCode(k);
            return -1;
        }
        topicIndicator = k;
        // A header is checked whole also when it is passed over.
        Header h;
        if (!ReadHeader(&w, at, &h))
            return Damaged(&w, at, "a topic header is not whole");
        if (SkipHeader(k, at, topic)) {
            at += h.size;
            continue;
        }
        if (buf != nullptr)
            BuildTitle(&h, buf);
        return AfterLine(&w, at + h.size);
    }
}

int32_t HlpGetCurLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic) {
    HlpGetNextLine(hlp, address, buf, topic);
    if (hlp != nullptr && hlp->curVol >= 0 && hlp->curVol < hlp->volCount &&
        hlp->volumes[hlp->curVol].handle != -1)
        FileLseek(hlp->volumes[hlp->curVol].handle, address, 0);
    return address;
}

// ---------------------------------------------------------------- reading backwards

// Delivers the text record that ends just before end; -1 when its two
// length bytes disagree or it would start before the file.
static int32_t PrevText(Window *w, int64_t end, uint8_t len, char *buf) {
    const uint8_t *p = FetchBefore(w, end, static_cast<uint16_t>(len + 2));
    if (p == nullptr || p[0] != len)
        return Damaged(w, end - len - 2, kLengthsDiffer);
    if (buf != nullptr) {
        std::memcpy(buf, p + 1, len);
        buf[len] = '\0';
    }
    return static_cast<int32_t>(end - len - 2);
}

int32_t HlpGetPrevLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic) {
    Window w;
    if (address <= 0 || !OpenWindow(&w, hlp))
        return -1;
    // Every turn moves at least four bytes back, so the loop ends at the
    // start of the file at the latest.
    for (int64_t at = address;;) {
        const uint8_t *p = FetchBefore(&w, at, 1);
        if (p == nullptr)
            return -1;
        if (p[0] != HLP_MARK)
            return PrevText(&w, at, p[0], buf);
        if ((p = FetchBefore(&w, at, 4)) == nullptr)
            return -1;
        uint8_t k = p[2];
        if (k == HLP_K_END) {
            if (!IsEndRecord(p))
                return Damaged(&w, at - 4, kEndNotWhole);
            if (hlpIgnoreEndOfTopic != 1)
                return -1;
            at -= 4;
            continue;
        }
        if (k != HLP_K_TOPIC && k != HLP_K_ALIAS) {
            InvalidCode(k);
            return -1;
        }
        int64_t start = at - get2(p) - 8;
        // The topic's own header is its start: what lies before it (lines
        // outside any topic, another file's text) is not the topic's.
        if (topic != nullptr && static_cast<int64_t>(topic->offset) == start)
            return -1;
        Header h;
        if (start < 0 || !ReadHeader(&w, start, &h) || start + h.size != at)
            return Damaged(&w, at - 1, "a topic header does not end where its length says");
        if (SkipHeader(k, start, topic)) {
            at = start;
            continue;
        }
        if (buf != nullptr)
            BuildTitle(&h, buf);
        return static_cast<int32_t>(start);
    }
}

// ---------------------------------------------------------------- topic headers

int16_t HlpAllocTopicInfo(Hlp *hlp, uint32_t offset, char **symbol, char **file, uint32_t *line) {
    *symbol = nullptr;
    *file = nullptr;
    *line = 0;
    Window w;
    if (!OpenWindow(&w, hlp))
        return 0;
    const uint8_t *p = Fetch(&w, offset, 5);
    if (p == nullptr || p[0] != HLP_MARK || (p[1] != HLP_K_TOPIC && p[1] != HLP_K_ALIAS))
        return 0;
    uint8_t s = p[4];
    if ((p = Fetch(&w, offset, static_cast<uint16_t>(6 + s))) == nullptr)
        return 0;
    uint8_t f = p[5 + s];
    if ((p = Fetch(&w, offset, static_cast<uint16_t>(10 + s + f))) == nullptr)
        return 0;
    *symbol = static_cast<char *>(MemMallocExit(static_cast<uint16_t>(s + 1), "hlpunload name"));
    std::memcpy(*symbol, p + 5, s);
    (*symbol)[s] = '\0';
    *file = static_cast<char *>(MemMallocExit(static_cast<uint16_t>(f + 1), "hlpunload name"));
    std::memcpy(*file, p + 6 + s, f);
    (*file)[f] = '\0';
    *line = get4(p + 6 + s + f);
    return 1;
}

// ---------------------------------------------------------------- the topic choice

HlpTopicChooser hlpTopicChooser = nullptr;

// The choices of the lookup under way: topicCount of topicRoom allocated.
static HlpTopicChoice *topicChoices = nullptr;
static int16_t topicCount = 0;
static int16_t topicRoom = 0;

constexpr int16_t TOPIC_ROOM_FIRST = 10;

static bool StartTopicList() {
    topicCount = 0;
    topicChoices = static_cast<HlpTopicChoice *>(
        MemMalloc(static_cast<uint16_t>(TOPIC_ROOM_FIRST * sizeof(HlpTopicChoice))));
    topicRoom = topicChoices != nullptr ? TOPIC_ROOM_FIRST : 0;
    return topicChoices != nullptr;
}

// Frees the symbol of every choice and the list.
static void FreeTopicList() {
    if (topicChoices == nullptr)
        return;
    for (int16_t i = 0; i < topicCount; i++)
        MemFree(topicChoices[i].symbol);
    MemFree(topicChoices);
    topicChoices = nullptr;
    topicCount = 0;
    topicRoom = 0;
}

// Makes room for one more choice, doubling the list; false without memory.
static bool GrowTopicList() {
    if (topicCount < topicRoom)
        return true;
    uint32_t bytes = 2u * static_cast<uint32_t>(topicRoom) * sizeof(HlpTopicChoice);
    if (bytes > 0xFFFF)
        return false;
    void *grown = MemRealloc(topicChoices, static_cast<uint16_t>(bytes));
    if (grown == nullptr)
        return false;
    topicChoices = static_cast<HlpTopicChoice *>(grown);
    topicRoom = static_cast<int16_t>(topicRoom * 2);
    return true;
}

static void AddTopicEntry(char *symbol, const char *volSymbol, uint32_t pointer) {
    topicChoices[topicCount++] = HlpTopicChoice{symbol, volSymbol, pointer};
}

// ---------------------------------------------------------------- lookup

static const char *VolumeFile(const Hlp *hlp, int16_t volume) {
    return volume >= 0 && volume < hlp->volCount ? hlp->volumes[volume].file : "";
}

// Opens the location's volume for reading; false, with the message, when
// it cannot be opened.
static bool OpenTopicVolume(Hlp *hlp, const HlpLocation *loc) {
    if (HlpOpenVol(hlp, loc->volume, 0) != -1)
        return true;
    ErrMessagePrintf("Unable to open Volume: %d %s", loc->volume,
                     FileShownName(VolumeFile(hlp, loc->volume)).c_str());
    return false;
}

static bool SameKey(const char *key, int16_t keyLen, const char *symbol, int16_t len) {
    return keyLen >= 0 && len >= 0 &&
           node_same_key(std::string_view(key, static_cast<size_t>(keyLen)),
                         std::string_view(symbol, static_cast<size_t>(len)));
}

// True when the header group at the location (its first header and the
// alias headers right after it) carries the key; otherwise, after a
// message, false: the index entry is damaged and its text would belong to
// another symbol.
static bool TopicCarries(Hlp *hlp, const HlpLocation *loc, const char *key, int16_t len) {
    int16_t current = hlp->curVol;
    hlp->curVol = loc->volume;
    Window w;
    bool found = false;
    if (OpenWindow(&w, hlp)) {
        Header h;
        int64_t at = loc->offset;
        for (bool first = true; !found && ReadHeader(&w, at, &h) && (h.k == HLP_K_TOPIC) == first;
             first = false) {
            found = SameKey(reinterpret_cast<const char *>(h.symbol), h.s, key, len);
            at += h.size;
        }
    }
    hlp->curVol = current;
    if (!found) {
        DamageMark(nullptr, nullptr, "an index entry does not lead to its topic");
        ErrMessagePrintf("The help index is damaged: %.*s does not lead to its topic in %s", len,
                         key, FileShownName(VolumeFile(hlp, loc->volume)).c_str());
    }
    return found;
}

// Volumes a lookup opened to read the headers of its choices: all but the
// chosen one are closed again when the lookup ends.
static uint8_t openedHere[HLP_MAX_VOLUMES / 8];
static int16_t openedCount = 0;

static void CloseOpenedExcept(Hlp *hlp, int16_t keep) {
    for (int16_t v = 0; openedCount > 0 && v < HLP_MAX_VOLUMES; v++) {
        if (!(openedHere[v / 8] & (1 << (v % 8))))
            continue;
        if (v != keep)
            HlpCloseVol(hlp, v);
        openedHere[v / 8] = static_cast<uint8_t>(openedHere[v / 8] & ~(1 << (v % 8)));
        openedCount--;
    }
}

// Offers the entry's topic among the choices; false when its volume
// cannot be opened, its topic does not carry the key or the list cannot
// grow.  The current volume stays what it was.
static bool OfferTopic(Hlp *hlp, const HlpLocation *loc, uint32_t pointer, const char *key,
                       int16_t keyLen) {
    bool wasOpen = loc->volume < hlp->volCount && hlp->volumes[loc->volume].handle != -1;
    if (!OpenTopicVolume(hlp, loc))
        return false;
    uint8_t bit = static_cast<uint8_t>(1 << (loc->volume % 8));
    if (!wasOpen && !(openedHere[loc->volume / 8] & bit)) {
        openedHere[loc->volume / 8] |= bit;
        openedCount++;
    }
    if (!TopicCarries(hlp, loc, key, keyLen))
        return false;
    int16_t current = hlp->curVol;
    hlp->curVol = loc->volume;
    char *symbol, *file;
    uint32_t line;
    bool ok = true;
    if (HlpAllocTopicInfo(hlp, loc->offset, &symbol, &file, &line) == 1) {
        MemFree(file);
        if (GrowTopicList())
            AddTopicEntry(symbol, hlp->volumes[loc->volume].symbol, pointer);
        else
            MemFree(symbol), ok = false;
    }
    hlp->curVol = current;
    return ok;
}

// The choice the user picks; -1 for a cancelled choice (or an empty list).
static int16_t ChooseTopic(const char *symbol) {
    if (topicCount == 1)
        return 0;
    if (topicCount < 1 || hlpTopicChooser == nullptr)
        return -1;
    int16_t choice = hlpTopicChooser(symbol, topicChoices, topicCount);
    return choice >= 0 && choice < topicCount ? choice : -1;
}

static void Split(uint32_t pointer, HlpLocation *loc) {
    SplitDataPtr(pointer, &loc->offset, &loc->volume, &loc->flagB, &loc->flagA);
}

// True when a line reference entry names a volume of the table (its
// file is the one the reference points into); otherwise, after a
// message, false: the entry's pointer is damaged and leads nowhere.
static bool LineReferenceNamesAVolume(Hlp *hlp, const HlpLocation *loc, const char *key,
                                      int16_t len) {
    if (loc->volume < hlp->volCount && !HlpIsFreeSlot(&hlp->volumes[loc->volume]))
        return true;
    DamageMark(nullptr, nullptr, "an index entry points to a volume the table does not hold");
    ErrMessagePrintf("The help index is damaged: %.*s points to volume %d, which the volume "
                     "table does not hold",
                     len, key, loc->volume);
    return false;
}

// Walks the symbol's entries.  Returns -1 to go on with the choice, or the
// lookup's result.
static int16_t WalkEntries(Hlp *hlp, int16_t want, const char *symbol, int16_t mode,
                           HlpLocation *location) {
    size_t n = std::strlen(symbol);
    int16_t len = static_cast<int16_t>(n);
    uint32_t pointer = 0;
    if (n < 1 || n > HLP_MAX_SYMBOL || XBtreeSearch(hlp->index, symbol, len, mode, &pointer) != 1)
        return want != -2 ? 1 : -1;
    // The entry's own key: in prefix mode it is longer than the symbol.
    char key[NODE_KEY_MAX + 1];
    int16_t keyLen = 0;
    BtreeCurrentKey(hlp->index, key, &keyLen);
    do {
        Split(pointer, location);
        if (location->flagA)
            return LineReferenceNamesAVolume(hlp, location, key, keyLen) ? 0 : 1;
        if (want != -2 && location->volume == want)
            return OpenTopicVolume(hlp, location) && TopicCarries(hlp, location, key, keyLen) ? 0
                                                                                              : 1;
        if (want == -2 && !OfferTopic(hlp, location, pointer, key, keyLen))
            return 1;
    } while (BtreeNext(hlp->index, key, &keyLen, &pointer) == 1 &&
             SameKey(key, keyLen, symbol, len));
    return want != -2 ? 1 : -1;
}

// HlpLookupTopic under the reader's lock.
static int16_t LookupTopic(Hlp *hlp, const char *volSymbol, const char *symbol, int16_t mode,
                           HlpLocation *location) {
    // want: the given volume's number (-1 when the table has none of that
    // symbol), or -2 for all volumes.
    int16_t want = -2;
    if (volSymbol != nullptr && volSymbol[0] != '\0') {
        char none[HLP_NAME_SIZE] = "";
        want = HlpLookupVol(hlp, volSymbol, none);
    }
    if (!StartTopicList())
        return 1;
    int16_t result = WalkEntries(hlp, want, symbol, mode, location);
    if (hlp->index->damaged) {
        // A block the search met was damaged: what it found is not to be
        // trusted, and not finding is not "not found".
        ErrMessagePrintf("The help index is damaged: %s", hlp->index->why);
        result = 1;
    }
    int16_t keep = -1;
    if (result == -1) {
        int16_t choice = ChooseTopic(symbol);
        if (choice >= 0)
            Split(topicChoices[choice].pointer, location);
        keep = choice >= 0 ? location->volume : -1;
        result = 2;
    }
    FreeTopicList();
    CloseOpenedExcept(hlp, keep);
    if (keep == -1)
        return result;
    return OpenTopicVolume(hlp, location) ? 0 : 1;
}

int16_t HlpLookupTopic(Hlp *hlp, const char *volSymbol, const char *symbol, int16_t mode,
                       HlpLocation *location) {
    if (!HlpReadBegin(hlp))
        return 1;
    int16_t result = LookupTopic(hlp, volSymbol, symbol, mode, location);
    HlpReadEnd(hlp);
    return result;
}

// ---------------------------------------------------------------- deleting one entry

int16_t HlpBtreeDelete(BTREE *tree, const char *symbol, int16_t length, int16_t volume) {
    if (symbol == nullptr || symbol[0] == '\0' || length <= 0)
        return 1;
    uint32_t pointer = 0;
    if (length > HLP_MAX_SYMBOL || XBtreeSearch(tree, symbol, length, BTREE_EXACT, &pointer) != 1)
        return 0;
    char key[NODE_KEY_MAX + 1];
    int16_t keyLen = 0;
    do {
        if (DataPtrVolume(pointer) == volume)
            return BtreeDeleteCurrent(tree);
    } while (BtreeNext(tree, key, &keyLen, &pointer) == 1 && SameKey(key, keyLen, symbol, length));
    return 0;
}
