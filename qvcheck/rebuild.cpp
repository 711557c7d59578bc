// REBUILD: a help index made anew from the volumes (see rebuild.h).
#include "rebuild.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbcheck.h"
#include "btree/btree.h"
#include "btree/check.h"
#include "help/contents.h"
#include "help/hlp.h"
#include "help/run.h"
#include "help/volscan.h"
#include "platform/api.h"
#include "util/file.h"

namespace {

struct Names {
    std::string index, fresh, old, journal;
};

bool Exists(const std::string &name) {
    int16_t fd = FileOpen(name.c_str(), 0, 0);
    if (fd == -1)
        return false;
    FileClose(fd);
    return true;
}

int Fail(const char *format, const std::string &what) {
    std::fprintf(stderr, "qvcheck: ");
    std::fprintf(stderr, format, what.c_str());
    std::fputc('\n', stderr);
    return -1;
}

// Enters the headers of volume v into the tree; the entries made.  A
// volume that cannot be read, or whose records stop being whole, gives
// what could be read, and a message.
uint32_t EnterVolume(Hlp *hlp, BTREE *tree, int16_t v, bool contents) {
    std::string bytes;
    const HlpVol &vol = hlp->volumes[v];
    if (!HlpReadVolume(hlp, v, &bytes)) {
        Fail("volume %s: its file cannot be read; its topics are left out", vol.file);
        return 0;
    }
    uint32_t entries = 0, first = 0;
    HlpRecord rec;
    for (uint32_t pos = 0; HlpRecordAt(bytes.data(), bytes.size(), pos, &rec); pos += rec.size) {
        if (rec.kind == HLP_REC_DAMAGED) {
            Fail("volume %s: a damaged record ends what is entered of it", vol.file);
            break;
        }
        if (rec.kind != HLP_REC_HEADER)
            continue;
        if (rec.k == HLP_K_TOPIC)
            first = pos;
        if (contents && pos != 0)
            break; // the rest are copies of other volumes' topics
        if (first > HLP_MAX_OFFSET || rec.symbolLen < 1 || rec.symbolLen > HLP_MAX_SYMBOL)
            continue;
        if (BtreeInsert(tree, rec.symbol, rec.symbolLen, MakeDataPtr(v, first, 0, 0)) == 1)
            entries++;
    }
    return entries;
}

// Builds the new index in names.fresh: true when it was written whole and
// the checker finds it sound.
bool BuildFresh(Hlp *hlp, const Names &names, uint32_t *entries) {
    if (RunKeep({names.fresh.c_str()}) != 0 ||
        BtreeCreate(names.fresh.c_str(), HLP_INDEX_HEADER, HLP_INDEX_HEADER_LEN, 0) != 0 ||
        RunCreated(names.fresh.c_str()) != 0)
        return false;
    BTREE *tree = nullptr;
    if (BtreeOpen(&tree, names.fresh.c_str(), nullptr, nullptr) != 1)
        return false;
    char none[HLP_NAME_SIZE] = "";
    int16_t contents = HlpLookupVol(hlp, CONTENTS_SYMBOL, none);
    for (int16_t v = 0; v < static_cast<int16_t>(hlp->volCount); v++)
        if (hlp->volumes[v].file[0] != '\0')
            *entries += EnterVolume(hlp, tree, v, v == contents);
    bool sound = !tree->damaged;
    BtreeClose(tree); // written and made durable
    BTREECHECK check;
    return sound && BtreeCheckFile(names.fresh.c_str(), &check) == 1 && check.live == *entries;
}

// Moves the new index into the old one's place, the old one aside until
// the run is done.
bool Replace(const Names &names) {
    bool hadOld = Exists(names.index);
    if (hadOld && (RunMove(names.index.c_str(), names.old.c_str()) != 0 ||
                   DOSMOVE(names.index.c_str(), names.old.c_str(), 0) != 0))
        return false;
    if (RunMove(names.fresh.c_str(), names.index.c_str()) != 0 ||
        DOSMOVE(names.fresh.c_str(), names.index.c_str(), 0) != 0)
        return false;
    return !hadOld || HlpRemoveFile(names.old.c_str()) == 0;
}

// The first listed volume whose file cannot be read, or -1.
int16_t Unreadable(Hlp *hlp) {
    for (int16_t v = 0; v < static_cast<int16_t>(hlp->volCount); v++) {
        if (hlp->volumes[v].file[0] == '\0')
            continue;
        if (HlpOpenVol(hlp, v, 0) == -1)
            return v;
        HlpCloseVol(hlp, v);
    }
    return -1;
}

} // namespace

int RebuildIndex(const char *index, bool dropUnreadable) {
    // A run that ended before it was done is put back first, as the
    // volume manager does before its runs.
    if (HlpPutBack(index) == -1)
        return Fail("cannot put back the unfinished run of %s", index);
    Hlp *hlp = HlpOpenTable(index);
    if (hlp == nullptr)
        return Fail("cannot open the volume table of %s", index);
    if (int16_t v = Unreadable(hlp); v != -1 && !dropUnreadable) {
        std::string file = hlp->volumes[v].file;
        HlpClose(hlp);
        return Fail("volume %s cannot be read: the index is not made anew without its topics "
                    "(--drop-unreadable makes it so)",
                    file);
    }
    Names names;
    names.index = WithExtension(hlp->name, HLPINDEX);
    names.fresh = WithExtension(hlp->name, HLPINDEXNEW);
    names.old = WithExtension(hlp->name, HLPINDEXOLD);
    names.journal = WithExtension(hlp->name, HLPJOURNAL);
    // What an earlier rebuild left without a journal is no one's.
    DOSDELETE(names.fresh.c_str(), 0);
    if (Exists(names.index))
        DOSDELETE(names.old.c_str(), 0);
    uint32_t entries = 0;
    bool done = RunBegin(names.journal.c_str()) == 0 && BuildFresh(hlp, names, &entries) &&
                Replace(names) && RunCommit() == 0;
    if (!done && RunRecorded())
        RunPutBack();
    uint16_t volumes = hlp->volCount;
    HlpClose(hlp);
    if (!done)
        return Fail("the index %s could not be made anew; it is as it was", names.index);
    std::fprintf(stderr, "qvcheck: made the index %s anew: %lu entries from %u volume lines\n",
                 FileShownName(names.index.c_str()).c_str(), static_cast<unsigned long>(entries),
                 volumes);
    return 0;
}
