// Volume operations of the volume manager: adding an existing volume file
// to a help database (every topic header indexed), deleting a volume (its
// index entries marked deleted, its file removed, its table entry a free
// slot) and moving a volume's file to a new name.
//
// Order of writes, so that no exit finds the index and the table at odds:
// a volume is listed in the table on disk before its first entry is
// inserted; its entries are marked deleted and the index blocks written
// before its slot is freed; its new file name is recorded only once the
// file has been moved.
#include "volops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "btree/btree.h"
#include "btree/check.h"
#include "compile.h"
#include "filemove.h"
#include "help/xbtree.h"
#include "platform/api.h"
#include "qvvol.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"

static char *EmptyText() {
    return static_cast<char *>(MemCallocExit(1, 1, "volops"));
}

// Makes entry vol a free slot: numbers of later volumes stay valid.
static void FreeSlot(Hlp *hlp, int16_t vol) {
    HlpVol *v = &hlp->volumes[vol];
    MemFree(v->symbol);
    MemFree(v->file);
    v->symbol = EmptyText();
    v->file = EmptyText();
}

bool IndexDamaged(Hlp *hlp) {
    char index[HLP_NAME_SIZE];
    std::strcpy(index, hlp->name);
    std::strcpy(index + std::strlen(index) - 4, HLPINDEX); // the name ends with HLPVOL
    // The blocks are checked in the file: the caller has written back what
    // the tree changed (at the start of a run nothing is changed yet).
    BTREECHECK check;
    if (!hlp->index->damaged && BtreeCheckFile(index, &check) == 1)
        return false;
    const char *why = hlp->index->damaged ? hlp->index->why : check.message;
    ErrMessagePrintf("The help index %.100s is damaged (%s): nothing was changed", index, why);
    return true;
}

void RefuseDamagedIndex(Hlp *hlp) {
    if (IndexDamaged(hlp))
        FailRun();
}

// ---------------------------------------------------------------- adding

// Where the header at byte header stands: the source file and line it
// records, or the volume file when it cannot be read.
static SymbolPlace HeaderPlace(Hlp *hlp, int16_t vol, const std::string &symbol, uint32_t header) {
    char *title = nullptr, *source = nullptr;
    SymbolPlace place{symbol, hlp->volumes[vol].file, 0, header};
    uint32_t line = 0;
    if (HlpAllocTopicInfo(hlp, header, &title, &source, &line) != 0 && source[0] != '\0') {
        place.source = source;
        place.line = line;
    }
    MemFree(title);
    MemFree(source);
    return place;
}

// True when the index holds a live entry of the key with this pointer.
static bool IndexHolds(BTREE *tree, const char *symbol, int16_t len, uint32_t pointer) {
    uint32_t datum = 0;
    if (XBtreeSearch(tree, symbol, len, BTREE_EXACT, &datum) != 1)
        return false;
    char key[NODE_KEY_MAX + 1];
    int16_t keyLen = 0;
    do {
        if (datum == pointer)
            return true;
    } while (BtreeNext(tree, key, &keyLen, &datum) == 1 &&
             node_key_order(reinterpret_cast<const uint8_t *>(key), keyLen,
                            reinterpret_cast<const uint8_t *>(symbol), len) == 0);
    return false;
}

// Enters one header's symbol with the pointer of its topic (the header at
// byte header, the topic's first one at offset); a check only records
// what the index would refuse.  A refused symbol is recorded with its
// place and that of the symbol of its topic it clashes with.
static void IndexHeader(Hlp *hlp, int16_t vol, const char *symbol, uint32_t offset, uint32_t header,
                        bool check) {
    int len = static_cast<int>(std::strlen(symbol));
    if (len == 0)
        return; // a symbol that starts with a NUL byte names nothing
    if (offset > HLP_MAX_OFFSET) {
        RefusalStop("Volume [%s] is too large: the topic %.*s starts past byte %lu",
                    FileShownName(hlp->volumes[vol].file).c_str(), len, symbol,
                    static_cast<unsigned long>(HLP_MAX_OFFSET));
        return;
    }
    int16_t n = static_cast<int16_t>(len);
    uint32_t pointer = MakeDataPtr(vol, offset, 0, 0);
    bool first = offset == header;
    const SymbolPlace *clash = TopicSymbolClash(symbol, n, !first);
    bool refused = check ? clash != nullptr || IndexHolds(hlp->index, symbol, n, pointer)
                         : BtreeInsert(hlp->index, symbol, n, pointer) == 0;
    if (refused && !check && hlp->index->damaged)
        RefuseDamagedIndex(hlp); // a block on the way was damaged
    if (!check)
        hlp->changed = 1;
    SymbolPlace at{symbol, "", 0, header};
    if (refused) {
        SymbolPlace other;
        if (clash != nullptr)
            other = HeaderPlace(hlp, vol, clash->symbol, clash->header);
        if (RefusalRecord(HeaderPlace(hlp, vol, at.symbol, header),
                          clash != nullptr ? &other : nullptr, !first, !check))
            return;
    }
    TopicSymbolNote(at, first);
}

// Walks the whole volume record by record and indexes (or checks) every
// header; an alias header gets the offset of the last first header.
static void IndexVolume(Hlp *hlp, int16_t vol, bool check) {
    char line[HLP_LINE_BUFFER];
    uint32_t topic = 0;
    int32_t at = 0;
    displayHlpTitleFilename = 0;
    hlpIgnoreEndOfTopic = 1;
    displayHlpSubTopic = 1;
    displayHlpTopic = 1;
    do {
        line[0] = '\0';
        int32_t next = HlpGetNextLine(hlp, at, line, nullptr);
        // A title line: a header was met and delivered (a text line may
        // start with the byte 0xFF as well).
        if (topicIndicator != 3 && static_cast<uint8_t>(line[0]) == HLP_TITLE_MARK) {
            uint32_t offset = static_cast<uint32_t>(lLastAddr);
            if (topicIndicator == 1)
                topic = offset;
            IndexHeader(hlp, vol, line + 1, topicIndicator == 2 ? topic : offset, offset, check);
        }
        at = next;
    } while (at != -1 && !RefusalStopped());
}

int16_t AddVolume(Hlp *hlp, const char *volSymbol, char *volFile) {
    int16_t vol = StartVolume(hlp, volSymbol, volFile);
    VidStatusPrintf("Adding %s", FileShownName(volFile).c_str());
    IndexVolume(hlp, vol, false);
    bool refused = RefusalsEnd(true);
    HlpFlush(hlp);
    HlpCloseVol(hlp, vol);
    return refused ? QVVOL_REFUSED : HlpVolWrite(hlp);
}

int16_t AddVolumeCheck(Hlp *hlp, const char *volSymbol, char *volFile) {
    char known[HLP_NAME_SIZE];
    std::snprintf(known, sizeof known, "%s", volFile);
    int16_t vol = HlpLookupVol(hlp, volSymbol, known);
    if (vol == -1)
        return 0; // a volume not listed has no entries yet
    bool opened = hlp->volumes[vol].handle != -1;
    int16_t keep = hlp->curVol;
    hlp->curVol = vol;
    if (HlpOpenVol(hlp, vol, 0) != -1)
        IndexVolume(hlp, vol, true);
    if (!opened)
        HlpCloseVol(hlp, vol);
    hlp->curVol = keep;
    return RefusalsShown() ? 1 : 0;
}

// ---------------------------------------------------------------- deleting

// Walks every live index entry and, when mark is true, marks those whose
// pointer names the volume deleted.  The number of such entries met.
static uint32_t UnindexVolume(Hlp *hlp, int16_t vol, bool mark) {
    BTREE *tree = hlp->index;
    BtreeRewind(tree); // the walk starts at the first entry
    char key[NODE_KEY_MAX + 1];
    int16_t len = 0;
    uint32_t pointer = 0, met = 0;
    while (BtreeNext(tree, key, &len, &pointer) == 1) {
        if (DataPtrVolume(pointer) != vol)
            continue;
        met++;
        if (mark && BtreeDeleteCurrent(tree) == 1)
            hlp->changed = 1;
    }
    return met;
}

// Marks the volume's entries deleted and writes the index blocks; true
// when a second walk, over blocks read again from the file, finds none
// left (a block that could not be read hides its entries from a walk).
static bool UnindexVolumeChecked(Hlp *hlp, int16_t vol) {
    UnindexVolume(hlp, vol, true);
    BtreeDropCache();
    // A damaged index (a block that could not be read or written) hides
    // entries from the walk.
    return UnindexVolume(hlp, vol, false) == 0 && !hlp->index->damaged;
}

int16_t DeleteVolume(Hlp *hlp, const char *volSymbol, char *volFile) {
    int16_t vol = HlpAddVol(hlp, volSymbol, volFile, HLP_NAME_SIZE);
    hlp->curVol = vol;
    if (vol == -1 || HlpOpenVol(hlp, vol, 2) == -1) {
        ErrMessagePrintf("Unable to open %s=%s", volSymbol, FileShownName(volFile).c_str());
        return 0;
    }
    // The lookup may have found the volume by its symbol: the file that
    // goes is the one the table holds.
    const char *file = hlp->volumes[vol].file;
    VidStatusPrintf("Deleting %s", FileShownName(file).c_str());
    // The marks reach the index file before the slot can be given to
    // another volume; while an entry is left, the volume stays.
    if (!UnindexVolumeChecked(hlp, vol)) {
        ErrMessagePrintf("Unable to remove the index entries of %s", FileShownName(file).c_str());
        HlpCloseVol(hlp, vol);
        return 0;
    }
    HlpFlush(hlp);
    HlpCloseVol(hlp, vol);
    HlpRemoveFile(hlp->volumes[vol].file);
    FreeSlot(hlp, vol);
    hlp->changed = 1;
    HlpVolWrite(hlp);
    return 1;
}

// ---------------------------------------------------------------- moving

// True, after a message, when the destination is a file of the database:
// the move would delete it (the user asked to overwrite) and put the
// volume in its place.
static bool RefuseOwnFile(Hlp *hlp, const char *volSymbol, char *volFile, const char *dst) {
    char known[HLP_NAME_SIZE];
    std::snprintf(known, sizeof known, "%s", volFile);
    if (!HlpIsDatabaseFile(hlp, dst, HlpLookupVol(hlp, volSymbol, known)))
        return false;
    ErrMessagePrintf("%s is a file of the help database: the volume is not moved",
                     FileShownName(dst).c_str());
    return true;
}

int16_t MoveVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *newFile) {
    char dst[HLP_NAME_SIZE];
    int n = std::snprintf(dst, sizeof dst, "%s", newFile);
    // The new name is used as given: a destination that is a directory
    // must be found as one.
    bool fits = n >= 0 && n < static_cast<int>(sizeof dst);
    if (fits && RefuseOwnFile(hlp, volSymbol, volFile, dst))
        return 0;
    int16_t vol = HlpAddVol(hlp, volSymbol, volFile, HLP_NAME_SIZE);
    if (vol == -1)
        return 0;
    hlp->curVol = vol;
    HlpVol *v = &hlp->volumes[vol];
    VidStatusPrintf("Moving %s to %s", FileShownName(v->file).c_str(), FileShownName(dst).c_str());
    if (!fits || std::strlen(v->symbol) + 1 + std::strlen(dst) > HLP_TABLE_LINE_MAX) {
        ErrMessagePrintf("The new name of [%.60s] does not fit a volume table line", v->symbol);
        return 0;
    }
    HlpCloseVol(hlp, vol);
    int16_t moved = FileMove(dst, v->file);
    if (moved != 1)
        return moved;
    MemFree(v->file);
    v->file =
        static_cast<char *>(MemMallocExit(static_cast<uint16_t>(std::strlen(dst) + 1), "volops"));
    std::strcpy(v->file, dst);
    hlp->changed = 1;
    HlpVolWrite(hlp);
    return 1;
}
