// HLP: the help database: the Hlp handle and the help index, data
// pointers, volume files by number and the volume record writers.  Layouts and invariants are in hlp.h.
#include "help/hlp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys/key.h"
#include "keys/keycodes.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "platform/qvassert.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "screen/vidbox.h"
#include "util/damage.h"
#include "util/file.h"
#include "util/memapi.h"
#include "util/str.h"

const char *HLPINDEX = ".QVX";
const char *HLPVOL = ".QVV";
const char *HLPVOLNEW = ".QV$";
const char *HLPJOURNAL = ".QVJ";
const char *HLPDATA = ".QVD";
const char *HLPJOURNALASIDE = ".QVU";
const char *GszEqualSign = "=";

// A volume file that could not be closed (made durable) in this run.
static bool volumeUnwritten = false;

int16_t bInHelp = 0;
int16_t iHardError = 0;

// ---------------------------------------------------------------- helpers

static HlpVol *VolumeEntry(Hlp *hlp, int16_t volume) {
    if (hlp == nullptr || volume < 0 || volume >= hlp->volCount)
        return nullptr;
    return &hlp->volumes[volume];
}

// ---------------------------------------------------------------- exit handler

// Databases still open; the exit handler closes their volume files and
// writes their changed tables.
constexpr int HLP_MAX_OPEN = 16;
static Hlp *openDatabases[HLP_MAX_OPEN];
static bool exitHandlerSet = false;

// A database closed while its table could not be written stays known
// (with a null index) for the exit handler's last try.
static void FreeDatabase(Hlp *hlp) {
    HlpVolFree(hlp);
    MemFree(hlp);
}

// Said at the end, on standard error, when a changed table stays unwritten.
static void ReportUnwritten(const Hlp *hlp) {
    ErrLinePrintf("Unable to write the volume table %s", FileShownName(hlp->name).c_str());
}

static void HlpExitHandler() {
    // A recorded run that did not reach its end is put back by the
    // journal: its table is not written.
    if (RunUnderWay())
        return;
    for (Hlp *&hlp : openDatabases) {
        if (hlp == nullptr)
            continue;
        Hlp *db = hlp;
        hlp = nullptr; // once only, also if a call below exits again
        HlpVolClose(db);
        if (HlpVolWrite(db) != 0)
            ReportUnwritten(db);
        if (db->index == nullptr)
            FreeDatabase(db);
    }
}

static bool SameTable(const Hlp *a, const Hlp *b) {
    char x[HLP_NAME_SIZE], y[HLP_NAME_SIZE];
    std::strcpy(x, a->name);
    std::strcpy(y, b->name);
    return FileSetExtension(x, sizeof x, HLPVOL) && FileSetExtension(y, sizeof y, HLPVOL) &&
           AsciiSameText(x, y);
}

// Before a database is opened or created again, a closed handle of it
// whose table is still unwritten gets one more try and is let go: its
// table must not be written over a newer one at exit.
static void SettleClosed(const Hlp *hlp) {
    for (Hlp *&slot : openDatabases) {
        Hlp *db = slot;
        if (db == nullptr || db->index != nullptr || !SameTable(db, hlp))
            continue;
        slot = nullptr;
        HlpVolWrite(db);
        FreeDatabase(db);
    }
}

static bool IsRegistered(const Hlp *hlp) {
    for (const Hlp *slot : openDatabases)
        if (slot == hlp)
            return true;
    return false;
}

static void RegisterOpen(Hlp *hlp) {
    if (!exitHandlerSet) {
        std::atexit(HlpExitHandler);
        exitHandlerSet = true;
    }
    for (Hlp *&slot : openDatabases) {
        if (slot == nullptr) {
            slot = hlp;
            return;
        }
    }
}

static void UnregisterOpen(Hlp *hlp) {
    for (Hlp *&slot : openDatabases)
        if (slot == hlp)
            slot = nullptr;
}

// ---------------------------------------------------------------- data pointers

uint32_t MakeDataPtr(int16_t volume, uint32_t offset, int16_t flagB, int16_t flagA) {
    uint32_t high = ((offset >> 16) & 0xF) | ((static_cast<uint32_t>(volume) & 0x3FF) << 4);
    if (flagA)
        high |= 0x4000;
    if (flagB)
        high |= 0x8000;
    return (high << 16) | (offset & 0xFFFF);
}

int16_t DataPtrVolume(uint32_t pointer) {
    return static_cast<int16_t>((pointer >> 20) & 0x3FF);
}

void SplitDataPtr(uint32_t pointer, uint32_t *offset, int16_t *volume, int16_t *flagB,
                  int16_t *flagA) {
    *offset = pointer & 0xFFFFF;
    *volume = DataPtrVolume(pointer);
    *flagB = static_cast<int16_t>((pointer >> 31) & 1);
    *flagA = static_cast<int16_t>((pointer >> 30) & 1);
}

// ---------------------------------------------------------------- open, create, close

Hlp *HlpNew(const char *name) {
    Hlp *hlp = static_cast<Hlp *>(MemCalloc(1, sizeof(Hlp)));
    if (hlp == nullptr)
        return nullptr;
    // A name too long for the buffers is no name: it is never cut.
    int n = std::snprintf(hlp->name, sizeof hlp->name, "%s", name);
    if (n < 0 || n >= static_cast<int>(sizeof hlp->name) ||
        !FileParse(hlp->name, sizeof hlp->name) ||
        !FileSetExtension(hlp->name, sizeof hlp->name, HLPINDEX)) {
        MemFree(hlp);
        return nullptr;
    }
    hlp->index = nullptr;
    hlp->volumes = nullptr;
    hlp->curVol = -1;
    hlp->readLock = -1;
    return hlp;
}

Hlp *HlpCreate(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    ErrLinePrintf("Creating index %s", FileShownName(hlp->name).c_str());
    SettleClosed(hlp);
    // A file that cannot be created must not leave an old index in use.
    if (!RunPutBackUnfinished(hlp) || !RunBeginDatabase(hlp, true) ||
        BtreeCreate(hlp->name, HLP_INDEX_HEADER, HLP_INDEX_HEADER_LEN, 0) != 0 ||
        RunCreated(hlp->name) != 0 || BtreeOpen(&hlp->index, hlp->name, nullptr, nullptr) != 1 ||
        !RunWatchIndex(hlp)) {
        if (hlp->index != nullptr)
            BtreeClose(hlp->index);
        RunPutBack();
        MemFree(hlp);
        return nullptr;
    }
    hlp->changed = 1;
    RegisterOpen(hlp);
    return hlp;
}

// A new handle for the database, after an unfinished run is put back; null
// when either fails.
static Hlp *NewSettled(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    SettleClosed(hlp);
    if (!RunPutBackUnfinished(hlp)) {
        MemFree(hlp);
        return nullptr;
    }
    return hlp;
}

// lookup say "not found" without a word: it is said, and the index closed.
static bool IndexSound(Hlp *hlp, int16_t opened) {
    if (opened != 1)
        return false;
    if (!hlp->index->damaged)
        return true;
    ErrMessagePrintf("The help index %s is damaged: %s", FileShownName(hlp->name).c_str(),
                     hlp->index->why);
    BtreeClose(hlp->index);
    hlp->index = nullptr;
    return false;
}

Hlp *HlpOpen(const char *name) {
    Hlp *hlp = NewSettled(name);
    if (hlp == nullptr)
        return nullptr;
    if (!IndexSound(hlp, BtreeOpen(&hlp->index, hlp->name, nullptr, nullptr))) {
        MemFree(hlp);
        return nullptr;
    }
    if (!VolTableRead(hlp) || !RunBeginDatabase(hlp, false)) {
        HlpVolFree(hlp);
        BtreeClose(hlp->index);
        MemFree(hlp);
        return nullptr;
    }
    RegisterOpen(hlp);
    return hlp;
}

// Says so when a file of the database is there but may not be read (no
// permission): the open fails as for a missing file, and the user is told
// which file it was and why.
static void SayIfDenied(const char *what, const char *name) {
    int16_t h = -1;
    uint16_t action = 0;
    uint16_t rc = DOSOPEN(name, &h, &action, 0, FILE_NORMAL, FILE_OPEN,
                          OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0);
    if (rc == DOS_ERR_ACCESS)
        ErrMessagePrintf("Unable to read the %s %s: access denied", what,
                         FileShownName(name).c_str());
    else if (rc == NO_ERROR)
        DOSCLOSE(h);
}

// The stamps of the index and the table as a reader read them.
static void TakeStamps(Hlp *hlp) {
    char index[HLP_NAME_SIZE];
    std::strcpy(index, hlp->name);
    FileSetExtension(index, sizeof index, HLPINDEX);
    hlp->stamps[0] = hlp->stamps[1] = DosStamp{};
    DosFileStamp(index, &hlp->stamps[0]);
    DosFileStamp(hlp->name, &hlp->stamps[1]);
}

// Opens the index and the table of a read-only handle (its name the
// index's); false after a message when they cannot be read.  The caller
// holds the reader's lock.
static bool OpenToRead(Hlp *hlp) {
    // A journal beside the index shows a run that ended before it was
    // done: what the files hold is its mid-state.
    if (RunLeftUnfinished(hlp->name))
        return false;
    int16_t opened = BtreeOpenReadOnly(&hlp->index, hlp->name, nullptr, nullptr);
    if (opened == 9)
        SayIfDenied("help index", hlp->name);
    if (!IndexSound(hlp, opened))
        return false;
    std::strcpy(hlp->name + std::strlen(hlp->name) - 4, HLPVOL);
    int16_t fd = VolTableOpenToRead(hlp);
    if (fd == -1)
        SayIfDenied("volume table", hlp->name);
    if (!VolTableLoad(hlp, fd)) {
        HlpVolFree(hlp);
        BtreeClose(hlp->index);
        hlp->index = nullptr;
        return false;
    }
    TakeStamps(hlp);
    return true;
}

Hlp *HlpOpenReadOnly(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    hlp->readOnly = 1;
    bool opened = RunReadLock(hlp->name, &hlp->readLock) && OpenToRead(hlp);
    RunReadUnlock(&hlp->readLock);
    if (!opened) {
        MemFree(hlp);
        return nullptr;
    }
    return hlp;
}

bool HlpReadBegin(Hlp *hlp) {
    if (!hlp->readOnly || hlp->readDepth++ > 0)
        return true;
    if (!RunReadLock(hlp->name, &hlp->readLock)) {
        hlp->readDepth = 0;
        return false;
    }
    DosStamp was[2] = {hlp->stamps[0], hlp->stamps[1]};
    TakeStamps(hlp);
    if (was[0] == hlp->stamps[0] && was[1] == hlp->stamps[1] && hlp->index != nullptr)
        return true;
    // A run changed the database since it was read: it is read again.
    HlpVolClose(hlp);
    HlpVolFree(hlp);
    if (hlp->index != nullptr)
        BtreeClose(hlp->index);
    hlp->index = nullptr;
    hlp->curVol = -1;
    FileSetExtension(hlp->name, sizeof hlp->name, HLPINDEX);
    if (OpenToRead(hlp))
        return true;
    HlpReadEnd(hlp);
    return false;
}

void HlpReadEnd(Hlp *hlp) {
    if (hlp->readOnly && hlp->readDepth > 0 && --hlp->readDepth == 0)
        RunReadUnlock(&hlp->readLock);
}

Hlp *HlpOpenTable(const char *name) {
    Hlp *hlp = NewSettled(name);
    if (hlp != nullptr && !VolTableRead(hlp)) {
        HlpVolFree(hlp);
        MemFree(hlp);
        hlp = nullptr;
    }
    return hlp;
}

void HlpFlush(Hlp *hlp) {
    if (hlp->changed != 1 || hlp->readOnly)
        return;
    HlpVol *v = VolumeEntry(hlp, hlp->curVol);
    if (v != nullptr && v->handle != -1)
        DOSBUFRESET(v->handle);
}

void HlpVolClose(Hlp *hlp) {
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        HlpVol *v = &hlp->volumes[i];
        if (v->handle == -1)
            continue;
        if (!hlp->readOnly)
            DOSBUFRESET(v->handle);
        RunForget(v->handle);
        if (FileClose(v->handle) != 0 && !hlp->readOnly)
            volumeUnwritten = true;
        v->handle = -1;
    }
}

// The end of a recorded run: everything it wrote is made durable and the
// journal removed, or, when something could not be written, every file is
// put back as it was before the run (hlpRunUndone, and a message).  A run
// not kept is put back as it is (its table is not written).
static void EndRun(Hlp *hlp, bool keep) {
    HlpFlush(hlp);
    HlpVolClose(hlp);
    bool whole = keep && RunRecorded() && !volumeUnwritten;
    if (whole)
        whole = VolTableWriteAtEnd(hlp) == 0;
    else
        BtreeDropCache();
    char index[HLP_NAME_SIZE];
    std::strcpy(index, hlp->name);
    FileSetExtension(index, sizeof index, HLPINDEX);
    if (BtreeClose(hlp->index) != 0)
        whole = false;
    hlp->index = nullptr;
    if (keep)
        RunEndDatabase(index, whole);
    else
        RunPutBack(); // one that fails leaves the journal for the next open
    volumeUnwritten = false;
    UnregisterOpen(hlp);
    FreeDatabase(hlp);
}

// HlpClose of a handle that may write; a run not kept is put back.
static void CloseWriting(Hlp *hlp, bool keep) {
    if (hlpJournalRuns && RunUnderWay() && hlp->index != nullptr) {
        EndRun(hlp, keep);
        return;
    }
    HlpFlush(hlp);
    HlpVolClose(hlp);
    int16_t written = HlpVolWrite(hlp);
    if (hlp->index != nullptr)
        BtreeClose(hlp->index);
    hlp->index = nullptr;
    // A table that could not be written is tried once more at exit (and
    // reported there if it fails again).
    if (written != 0 && IsRegistered(hlp))
        return;
    if (written != 0)
        ReportUnwritten(hlp);
    UnregisterOpen(hlp);
    FreeDatabase(hlp);
}

void HlpClose(Hlp *hlp) {
    if (hlp == nullptr)
        return;
    if (hlp->readOnly) {
        // Nothing to write: the volumes and the index are only closed.
        HlpVolClose(hlp);
        BtreeClose(hlp->index);
        RunReadUnlock(&hlp->readLock);
        FreeDatabase(hlp);
        return;
    }
    CloseWriting(hlp, true);
    RunUnlock(); // the run is over: others may read and change the database
}

Hlp *HlpNextRun(Hlp *hlp, bool keep) {
    QV_ASSERT(hlp != nullptr && !hlp->readOnly && (keep || hlpJournalRuns));
    char name[HLP_NAME_SIZE];
    std::strcpy(name, hlp->name);
    CloseWriting(hlp, keep);
    // The lock is still held: the open finds the database as this run left it.
    Hlp *next = HlpOpen(name);
    if (next == nullptr)
        RunUnlock();
    return next;
}

// ---------------------------------------------------------------- the volume table

// drive, from the index's directory).
static bool VolumeFileIs(const Hlp *hlp, const HlpVol *v, const char *name) {
    char full[HLP_NAME_SIZE];
    std::snprintf(full, sizeof full, "%s", v->file);
    FileParse(full);
    if (FileSameName(full, name))
        return true;
    if (std::strchr(v->file, ':') != nullptr)
        return false;
    const char *slash = std::strrchr(hlp->name, '\\');
    size_t dir = slash ? static_cast<size_t>(slash - hlp->name + 1) : 0;
    int n = std::snprintf(full, sizeof full, "%.*s%s", static_cast<int>(dir), hlp->name, v->file);
    return n > 0 && n < static_cast<int>(sizeof full) && FileSameName(full, name);
}

bool HlpIsDatabaseFile(Hlp *hlp, const char *name, int16_t except) {
    char own[HLP_NAME_SIZE];
    const char *const exts[] = {HLPINDEX, HLPVOL, HLPVOLNEW, HLPJOURNAL};
    for (const char *ext : exts) {
        std::strcpy(own, hlp->name);
        if (FileSetExtension(own, sizeof own, ext) && FileSameName(own, name))
            return true;
    }
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        const HlpVol *v = &hlp->volumes[i];
        if (i != except && !HlpIsFreeSlot(v) && VolumeFileIs(hlp, v, name))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the diskette check

uint16_t HlpDriveReadyHandler(uint16_t error) {
    if (bInHelp == 1 && (error == CRIT_NOT_READY || error == CRIT_GENERAL_FAILURE)) {
        iHardError = 1;
        return CRIT_FAIL;
    }
    iHardError = 0;
    return CRIT_RETRY;
}

void HlpPromptForDisk(char drive, const char *symbol) {
    // The box must fit the screen: the symbol is cut to what the width allows.
    VIOMODEINFO mode{};
    mode.length = sizeof mode;
    VidGetMode(&mode);
    int room = static_cast<int>(mode.cols) - 2 - 47;
    if (room < 1)
        room = 1;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Please insert diskette in drive %c: containing %.*s.\n"
                  "Press Enter when ready or Esc to cancel.",
                  drive, room, symbol);
    uint8_t attr = VidGetAttr();
    VidReverseAttr();
    uint8_t *save = VidBoxMessage(text, 1);
    uint8_t scan = 0;
    int16_t key = KeyGet(&scan);
    VidRestoreWindow(save);
    MemFree(save);
    VidSetAttr(attr);
    ErrLine(text); // as every message that waited: headless it is all there is
    if ((key & 0xFF) == KEY_ESC)
        iHardError = 0;
}

// One search on the drive: 1 when something matched.
static int16_t FindOnDrive(const char *pattern, uint16_t attributes) {
    uint16_t handle = 1, count = 0;
    FILEFINDBUF found;
    DOSFINDFIRST(pattern, &handle, attributes, &found, FILEFINDBUF_SIZE, &count, 0);
    DOSFINDCLOSE(1);
    return count == 1 ? 1 : 0;
}

// Waits until the medium in the drive carries the volume (label or file);
// false when the user cancelled.
static bool CheckDiskette(HlpVol *v, char drive) {
    char *work = static_cast<char *>(MemMalloc(256));
    if (work == nullptr)
        return true;
    bInHelp = 1;
    DOSCRITHANDLER previous = nullptr;
    DOSSETCRITHANDLER(HlpDriveReadyHandler, &previous);
    bool found = false;
    do {
        iHardError = 0;
        std::snprintf(work, 256, "%c:%s", drive, v->symbol);
        found = FindOnDrive(work, FILE_VOLUME) == 1 && iHardError == 0;
        if (iHardError) {
            HlpPromptForDisk(drive, v->symbol);
        } else if (!found) {
            found = FindOnDrive(v->file, FILE_NORMAL) == 1 && iHardError == 0;
            if (!found) {
                iHardError = 1;
                HlpPromptForDisk(drive, v->symbol);
            }
        }
    } while (iHardError == 1);
    bInHelp = 0;
    MemFree(work);
    DOSSETCRITHANDLER(previous, nullptr);
    return found;
}

// ---------------------------------------------------------------- volume files

int16_t HlpOpenVol(Hlp *hlp, int16_t volume, int16_t mode) {
    HlpVol *v = VolumeEntry(hlp, volume);
    if (v == nullptr || HlpIsFreeSlot(v) || (hlp->readOnly && mode != 0))
        return -1;
    if (v->handle != -1)
        return v->handle;
    const char *colon = std::strchr(v->file, ':');
    if (colon != nullptr && colon > v->file) {
        char drive = colon[-1];
        if (drive == 'a' || drive == 'A' || drive == 'b' || drive == 'B') {
            if (!CheckDiskette(v, drive))
                return v->handle;
        }
    }
    const char *opened = v->file;
    char path[HLP_NAME_SIZE];
    v->handle = FileOpen(v->file, mode, 0);
    if (v->handle == -1 && colon == nullptr) {
        // Try the index's directory.
        const char *slash = std::strrchr(hlp->name, '\\');
        size_t dir = slash ? static_cast<size_t>(slash - hlp->name + 1) : 0;
        if (dir + std::strlen(v->file) < sizeof path) {
            std::memcpy(path, hlp->name, dir);
            std::strcpy(path + dir, v->file);
            v->handle = FileOpen(path, mode, 0);
            opened = path;
        }
    }
    // A volume opened for writing is recorded in the run's journal before
    // anything is appended to it.
    if (v->handle != -1 && mode != 0 && RunRecord(opened) != 0)
        HlpCloseVol(hlp, volume);
    return v->handle;
}

int16_t HlpCreateVol(Hlp *hlp, int16_t volume) {
    HlpVol *v = VolumeEntry(hlp, volume);
    if (v == nullptr || HlpIsFreeSlot(v) || hlp->readOnly)
        return -1;
    if (v->handle == -1)
        RunCreateNew(v->file, &v->handle);
    return v->handle;
}

void HlpCloseVol(Hlp *hlp, int16_t volume) {
    HlpVol *v = VolumeEntry(hlp, volume);
    if (v == nullptr || v->handle == -1)
        return;
    RunForget(v->handle);
    if (FileClose(v->handle) != 0 && !hlp->readOnly)
        volumeUnwritten = true;
    v->handle = -1;
}

// ---------------------------------------------------------------- record writers

// The run's journal is made durable before the first append it protects
// reaches the disk (the platform keeps that order: RunOrder).
static int16_t WriteWhole(int16_t fd, const uint8_t *record, uint16_t n) {
    if (RunOrder(fd) != 0)
        return -1;
    return FileWrite(fd, record, n) == n ? 0 : -1;
}

uint16_t HlpHeaderRecord(uint8_t *record, const char *symbol, int16_t symLen, int16_t first,
                         const char *source, uint32_t line) {
    size_t srcLen = std::strlen(source);
    if (symLen < 1 || symLen > HLP_MAX_SYMBOL || srcLen > HLP_MAX_SOURCE)
        return 0;
    uint8_t k = first ? HLP_K_TOPIC : HLP_K_ALIAS;
    uint16_t r = static_cast<uint16_t>(symLen + srcLen + 6);
    uint8_t *p = record;
    *p++ = HLP_MARK;
    *p++ = k;
    put2(p, r), p += 2;
    *p++ = static_cast<uint8_t>(symLen);
    std::memcpy(p, symbol, static_cast<size_t>(symLen)), p += symLen;
    *p++ = static_cast<uint8_t>(srcLen);
    std::memcpy(p, source, srcLen), p += srcLen;
    put4(p, line), p += 4;
    put2(p, r), p += 2;
    *p++ = k;
    *p++ = HLP_MARK;
    return static_cast<uint16_t>(p - record);
}

int16_t HlpWriteHeader(int16_t fd, const char *symbol, int16_t symLen, int16_t first,
                       const char *source, uint32_t line) {
    uint8_t record[HLP_HEADER_MAX];
    uint16_t n = HlpHeaderRecord(record, symbol, symLen, first, source, line);
    if (n == 0)
        return -1;
    int16_t result = WriteWhole(fd, record, n);
    // The commit after each header keeps what was written when the program
    // dies; a run its journal records is put back whole then, so there
    // the commit would keep nothing (and cost a write to the host per
    // topic): the close makes the volume durable.
    if (!RunRecorded())
        DOSBUFRESET(fd);
    return result;
}

int16_t HlpWriteLine(int16_t fd, const char *text, int16_t len) {
    if (len < 0 || len > HLP_MAX_LINE)
        return -1;
    uint8_t record[HLP_MAX_LINE + 2];
    record[0] = static_cast<uint8_t>(len);
    std::memcpy(record + 1, text, static_cast<size_t>(len));
    record[len + 1] = static_cast<uint8_t>(len);
    return WriteWhole(fd, record, static_cast<uint16_t>(len + 2));
}

int16_t HlpWriteEndOfTopic(int16_t fd) {
    static const uint8_t end[4] = {HLP_MARK, HLP_K_END, HLP_K_END, HLP_MARK};
    return WriteWhole(fd, end, sizeof end);
}
