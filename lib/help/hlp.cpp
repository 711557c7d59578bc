// HLP: the help database: the Hlp handle, the help index and the volume
// table, data pointers, volume files by number and the volume record
// writers.  Layouts and invariants are in hlp.h.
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
#include "screen/err.h"
#include "screen/vid.h"
#include "screen/vidbox.h"
#include "util/file.h"
#include "util/journal.h"
#include "util/memapi.h"
#include "util/str.h"

const char *HLPINDEX = ".QVX";
const char *HLPVOL = ".QVV";
const char *HLPVOLNEW = ".QV$";
const char *HLPJOURNAL = ".QVJ";

int16_t hlpJournalRuns = 0;
int16_t hlpRunUndone = 0;

// A volume file that could not be closed (made durable) in this run.
static bool volumeUnwritten = false;
// Set while a recorded run writes its table at its end (EndRun).
static bool tableAtEnd = false;
const char *HLPDATA = ".QVD";
const char *GszEqualSign = "=";

int16_t bInHelp = 0;
int16_t iHardError = 0;

static const char *const TAG_VOL = "HlpLoadVol -- psVol";
static const char *const TAG_VOLNAME = "HlpLoadVol -- psVolName";

// ---------------------------------------------------------------- helpers

// Appends HLPDATA to a file name without extension; false when no room.
static bool AddDataExtension(char *file, size_t size) {
    return FileExtensionDot(file) >= 0 || FileSetExtension(file, size, HLPDATA);
}

static char *CopyText(const char *text, size_t len, const char *tag) {
    if (len > 0xFFFE)
        len = 0xFFFE;
    char *copy = static_cast<char *>(MemMallocExit(static_cast<uint16_t>(len + 1), tag));
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// True when a file of the name can be opened (no directory search, so a
// search under way is left alone).
static bool FileThere(const char *name) {
    int16_t fd = FileOpen(name, 0, 0);
    if (fd == -1)
        return false;
    FileClose(fd);
    return true;
}

// The name of the new volume table (the table's name with HLPVOLNEW);
// hlp->name ends with HLPVOL.
static void NewTableName(const Hlp *hlp, char *fresh) {
    std::strcpy(fresh, hlp->name);
    std::strcpy(fresh + std::strlen(fresh) - 4, HLPVOLNEW);
}

// A run that ended after removing the old table and before renaming the
// new one left the new table only under its own name: it takes its place.
// False when a new table is there and could not be put in place.
static bool RecoverTable(Hlp *hlp) {
    char fresh[HLP_NAME_SIZE];
    NewTableName(hlp, fresh);
    if (FileThere(hlp->name) || !FileThere(fresh))
        return true;
    return DOSMOVE(fresh, hlp->name, 0) == 0;
}

static bool IsFreeSlot(const HlpVol *v) {
    return v->symbol[0] == '\0' && v->file[0] == '\0';
}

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
    if (journalState != JOURNAL_IDLE)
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
    std::snprintf(hlp->name, sizeof hlp->name, "%s", name);
    FileParse(hlp->name);
    if (!FileSetExtension(hlp->name, sizeof hlp->name, HLPINDEX)) {
        MemFree(hlp);
        return nullptr;
    }
    hlp->index = nullptr;
    hlp->volumes = nullptr;
    hlp->curVol = -1;
    return hlp;
}

// ---------------------------------------------------------------- runs and their journal

// The name of one of the database's files: the index's name with ext.
static void NameWith(const Hlp *hlp, const char *ext, char *name) {
    std::strcpy(name, hlp->name);
    FileSetExtension(name, HLP_NAME_SIZE, ext);
}

// A run that ended before it was done left its journal: the database is
// put back as it was before that run, before the next run reads it.  Only
// a program that runs changes does it: a reader (the help viewer) may find
// the journal of a run that is still under way in another process.
static bool PutBackUnfinished(const Hlp *hlp) {
    if (!hlpJournalRuns || journalState == JOURNAL_ACTIVE)
        return true; // a reader, or this process's own run
    return HlpPutBack(hlp->name) != -1;
}

// The volume files a table's text names, as HlpOpenVol finds them: from
// the current directory, and for a name without drive, from dir.
static void AddTableNames(const std::string &text, const std::string &dir,
                          std::vector<std::string> *names) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        end = end == text.npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t eq = line.find('=');
        std::string file = eq == line.npos ? line : line.substr(eq + 1);
        char full[HLP_NAME_SIZE];
        if (file.empty() || file.size() >= sizeof full)
            continue;
        std::strcpy(full, file.c_str());
        if (!AddDataExtension(full, sizeof full))
            continue;
        std::string given = full;
        FileParse(full);
        names->push_back(full);
        if (given.find(':') == given.npos && dir.size() + given.size() < sizeof full) {
            std::snprintf(full, sizeof full, "%s%s", dir.c_str(), given.c_str());
            FileParse(full);
            names->push_back(full);
        }
    }
}

// The text of a file, up to the size of a largest table; empty when it
// cannot be read.
static std::string FileText(const char *name) {
    std::string text(HLP_MAX_VOLUMES * (HLP_TABLE_LINE_MAX + 2), '\0');
    int16_t fd = FileOpen(name, 0, 0);
    if (fd == -1)
        return "";
    size_t got = 0;
    for (uint16_t n = 1; n > 0 && got < text.size(); got += n)
        n = FileRead(fd, text.data() + got,
                     static_cast<uint16_t>(std::min<size_t>(text.size() - got, 0x8000)));
    FileClose(fd);
    text.resize(got);
    return text;
}

// The files a journal found on disk may act on beyond its directory: the
// volumes its database's table names, as the table is now (and the new
// table beside it) and as the journal holds it from the start of the run.
static std::vector<std::string> DatabaseFiles(const char *journal,
                                              const std::vector<JournalHeld> &held) {
    std::vector<std::string> names;
    std::string dir = journal;
    dir.erase(dir.rfind('\\') + 1);
    char table[HLP_NAME_SIZE], fresh[HLP_NAME_SIZE];
    std::snprintf(table, sizeof table, "%s", journal);
    std::snprintf(fresh, sizeof fresh, "%s", journal);
    if (!FileSetExtension(table, sizeof table, HLPVOL) ||
        !FileSetExtension(fresh, sizeof fresh, HLPVOLNEW))
        return names;
    AddTableNames(FileText(table), dir, &names);
    AddTableNames(FileText(fresh), dir, &names);
    for (const JournalHeld &f : held)
        if (FileSameName(f.name.c_str(), table) || FileSameName(f.name.c_str(), fresh))
            AddTableNames(f.bytes, dir, &names);
    return names;
}

int16_t HlpPutBack(const char *name) {
    char journal[HLP_NAME_SIZE];
    std::snprintf(journal, sizeof journal, "%s", name);
    FileParse(journal);
    if (!FileSetExtension(journal, sizeof journal, HLPJOURNAL))
        return -1;
    int16_t r = JournalRecover(journal, DatabaseFiles);
    if (r == -1)
        ErrMessagePrintf("Unable to put back the unfinished run recorded in %s",
                         FileShownName(journal).c_str());
    return r;
}

static bool WatchIndex(const Hlp *hlp) {
    char index[HLP_NAME_SIZE];
    NameWith(hlp, HLPINDEX, index);
    return JournalWatch(hlp->index->handle, index) == 0;
}

// Starts recording the run (when the program asks for runs): the index and,
// for a new database, the table are recorded before anything changes.
static bool BeginRun(const Hlp *hlp, bool creating) {
    if (!hlpJournalRuns)
        return true;
    char journal[HLP_NAME_SIZE], index[HLP_NAME_SIZE], table[HLP_NAME_SIZE];
    NameWith(hlp, HLPJOURNAL, journal);
    NameWith(hlp, HLPINDEX, index);
    NameWith(hlp, HLPVOL, table);
    // The table and the file beside it are recorded now, whole: the run
    // writes them at its end, and its first sync takes them along.
    char fresh[HLP_NAME_SIZE];
    NameWith(hlp, HLPVOLNEW, fresh);
    bool ok = JournalBegin(journal) == 0 && JournalFile(index, creating) == 0 &&
              JournalFile(table, true) == 0 && JournalFile(fresh, true) == 0 &&
              (!creating || JournalSync() == 0) && (creating || WatchIndex(hlp));
    if (!ok) {
        JournalRollback();
        ErrMessagePrintf("Unable to write the journal %s", FileShownName(journal).c_str());
    }
    return ok;
}

Hlp *HlpCreate(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    ErrLinePrintf("Creating index %s", FileShownName(hlp->name).c_str());
    SettleClosed(hlp);
    // A file that cannot be created must not leave an old index in use.
    if (!PutBackUnfinished(hlp) || !BeginRun(hlp, true) ||
        BtreeCreate(hlp->name, HLP_INDEX_HEADER, HLP_INDEX_HEADER_LEN, 0) != 0 ||
        BtreeOpen(&hlp->index, hlp->name, nullptr, nullptr) != 1 || !WatchIndex(hlp)) {
        if (hlp->index != nullptr)
            BtreeClose(hlp->index);
        JournalRollback();
        MemFree(hlp);
        return nullptr;
    }
    hlp->changed = 1;
    RegisterOpen(hlp);
    return hlp;
}

static bool LoadTable(Hlp *hlp, int16_t fd);

// A new handle for the database, after an unfinished run is put back; null
// when either fails.
static Hlp *NewSettled(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    SettleClosed(hlp);
    if (!PutBackUnfinished(hlp)) {
        MemFree(hlp);
        return nullptr;
    }
    return hlp;
}

// Loads the table from the open file fd (-1: none) and closes the file;
// false when it could not be read whole.
static bool LoadAndClose(Hlp *hlp, int16_t fd) {
    bool loaded = fd != -1 && LoadTable(hlp, fd);
    if (fd != -1)
        FileClose(fd);
    return loaded;
}

// Reads the volume table (the handle's name becomes the table's); false
// when it cannot be read whole, which would lose volumes when written.
static bool ReadTable(Hlp *hlp) {
    std::strcpy(hlp->name + std::strlen(hlp->name) - 4, HLPVOL);
    return LoadAndClose(hlp, RecoverTable(hlp) ? FileOpen(hlp->name, 2, 0) : -1);
}

// After the index's open (BtreeOpen's result): true when it is open and
// sound.  A header that does not describe the file would make every
// lookup say "not found" without a word: it is said, and the index closed.
static bool IndexSound(Hlp *hlp, int16_t opened) {
    if (opened != 1)
        return false;
    if (!hlp->index->damaged)
        return true;
    ErrMessagePrintf("The help index %s is damaged", FileShownName(hlp->name).c_str());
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
    if (!ReadTable(hlp) || !BeginRun(hlp, false)) {
        HlpVolFree(hlp);
        BtreeClose(hlp->index);
        MemFree(hlp);
        return nullptr;
    }
    RegisterOpen(hlp);
    return hlp;
}

// Opens the volume table for reading only: the table, or, when it cannot
// be opened, the new one a run left under its own name when it ended
// after removing the old one (read where it stands: nothing is moved, as
// RecoverTable would).  -1 when neither can be opened.
static int16_t OpenTableToRead(const Hlp *hlp) {
    int16_t fd = FileOpen(hlp->name, 0, 0);
    if (fd != -1)
        return fd;
    char fresh[HLP_NAME_SIZE];
    NewTableName(hlp, fresh);
    return FileOpen(fresh, 0, 0);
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

Hlp *HlpOpenReadOnly(const char *name) {
    Hlp *hlp = HlpNew(name);
    if (hlp == nullptr)
        return nullptr;
    hlp->readOnly = 1;
    // A journal beside the index is left as it is: a reader may meet a run
    // under way in another process, and could not put one back anyway.
    int16_t opened = BtreeOpenReadOnly(&hlp->index, hlp->name, nullptr, nullptr);
    if (opened == 9)
        SayIfDenied("help index", hlp->name);
    if (!IndexSound(hlp, opened)) {
        MemFree(hlp);
        return nullptr;
    }
    std::strcpy(hlp->name + std::strlen(hlp->name) - 4, HLPVOL);
    int16_t fd = OpenTableToRead(hlp);
    if (fd == -1)
        SayIfDenied("volume table", hlp->name);
    if (!LoadAndClose(hlp, fd)) {
        HlpVolFree(hlp);
        BtreeClose(hlp->index);
        MemFree(hlp);
        return nullptr;
    }
    return hlp;
}

Hlp *HlpOpenTable(const char *name) {
    Hlp *hlp = NewSettled(name);
    if (hlp != nullptr && !ReadTable(hlp)) {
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
        JournalUnwatch(v->handle);
        if (FileClose(v->handle) != 0 && !hlp->readOnly)
            volumeUnwritten = true;
        v->handle = -1;
    }
}

// The end of a recorded run: everything it wrote is made durable and the
// journal removed, or, when something could not be written, every file is
// put back as it was before the run (hlpRunUndone, and a message).
static void EndRun(Hlp *hlp) {
    HlpFlush(hlp);
    HlpVolClose(hlp);
    bool whole = journalState == JOURNAL_ACTIVE && !volumeUnwritten;
    if (whole) {
        tableAtEnd = true;
        whole = HlpVolWrite(hlp) == 0;
        tableAtEnd = false;
    } else {
        BtreeDropCache();
    }
    char index[HLP_NAME_SIZE];
    std::strcpy(index, hlp->name);
    FileSetExtension(index, sizeof index, HLPINDEX);
    if (BtreeClose(hlp->index) != 0)
        whole = false;
    hlp->index = nullptr;
    if (!whole || JournalCommit() != 0) {
        JournalRollback();
        hlpRunUndone = 1;
        ErrMessagePrintf("Unable to write the help database %s: it is as it was before",
                         FileShownName(index).c_str());
    }
    volumeUnwritten = false;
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
        FreeDatabase(hlp);
        return;
    }
    if (hlpJournalRuns && journalState != JOURNAL_IDLE && hlp->index != nullptr) {
        EndRun(hlp);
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

// ---------------------------------------------------------------- the volume table

// Makes room for one more entry when the table is full: the room doubles
// (10 entries at first), never past HLP_MAX_VOLUMES.
static void GrowTable(Hlp *hlp) {
    if (hlp->volCount < hlp->volCapacity)
        return;
    uint32_t grown = hlp->volCapacity ? hlp->volCapacity * 2u : 10u;
    if (grown > HLP_MAX_VOLUMES)
        grown = HLP_MAX_VOLUMES;
    hlp->volumes = static_cast<HlpVol *>(
        MemReallocExit(hlp->volumes, static_cast<uint16_t>(grown * sizeof(HlpVol)), TAG_VOL));
    hlp->volCapacity = static_cast<uint16_t>(grown);
}

// Appends an entry made from one table line: split at the first "=", a
// line without one gives symbol and file name both the whole line.
static void AppendTableLine(Hlp *hlp, const char *line) {
    GrowTable(hlp);
    HlpVol *v = &hlp->volumes[hlp->volCount++];
    const char *eq = std::strchr(line, '=');
    size_t len = std::strlen(line);
    if (eq == nullptr) {
        v->file = CopyText(line, len, TAG_VOLNAME);
        v->symbol = CopyText(line, len, TAG_VOLNAME);
    } else {
        v->file = CopyText(eq + 1, len - static_cast<size_t>(eq + 1 - line), TAG_VOLNAME);
        v->symbol = CopyText(line, static_cast<size_t>(eq - line), TAG_VOLNAME);
    }
    v->handle = -1;
}

// Reads one table line (at most HLP_TABLE_LINE_MAX characters); the rest
// of a longer line is skipped, so that line k of the file stays volume k.
// 0 at the end of the file.  *damaged is set for a line that holds a NUL
// byte (no table writer puts one there; the names would be cut at it).
static uint16_t ReadTableLine(int16_t fd, char *line, bool *damaged) {
    constexpr uint16_t size = HLP_TABLE_LINE_MAX + 1;
    uint16_t n = FileReadLine(fd, line, size);
    // The count includes the line end (CR LF, LF, or none at the end).
    if (n > std::strlen(line) + 2)
        *damaged = true;
    // The count includes the line end, so size - 1 characters delivered in
    // a read of size - 1 are a piece of a longer line.
    if (n == size - 1 && std::strlen(line) == size - 1u) {
        char rest[HLP_TABLE_LINE_MAX + 1];
        while (FileReadLine(fd, rest, size) == size - 1) {
        }
    }
    return n;
}

// True when the file's position is at its end (the reading before was
// not cut short by a failed read).
static bool AtEnd(int16_t fd) {
    uint32_t pos = 0;
    FILESTATUS info;
    if (DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &pos) != 0 ||
        DOSQFILEINFO(fd, 1, &info, FILESTATUS_SIZE) != 0)
        return false;
    return pos >= get4(info.b + FST_SIZE);
}

// HlpVolLoad; false when the file could not be read whole.
static bool LoadTable(Hlp *hlp, int16_t fd) {
    char line[HLP_TABLE_LINE_MAX + 1];
    uint32_t lines = 0;
    bool damaged = false;
    while (ReadTableLine(fd, line, &damaged) > 0)
        lines++;
    if (damaged) {
        ErrMessagePrintf("The volume table %s is damaged", FileShownName(hlp->name).c_str());
        return false;
    }
    bool whole = AtEnd(fd) && FileLseek(fd, 0, 0) == 0;
    HlpVolFree(hlp);
    // Lines past the last number a data pointer can hold name no volume.
    if (lines > HLP_MAX_VOLUMES)
        lines = HLP_MAX_VOLUMES;
    uint32_t capacity = lines ? lines : 10;
    hlp->volumes = static_cast<HlpVol *>(
        MemMallocExit(static_cast<uint16_t>(capacity * sizeof(HlpVol)), TAG_VOL));
    hlp->volCapacity = static_cast<uint16_t>(capacity);
    if (lines == 0)
        return whole;
    while (hlp->volCount < HLP_MAX_VOLUMES && ReadTableLine(fd, line, &damaged) > 0)
        AppendTableLine(hlp, line);
    return whole && hlp->volCount == lines && (lines == HLP_MAX_VOLUMES || AtEnd(fd));
}

void HlpVolLoad(Hlp *hlp, int16_t fd) {
    LoadTable(hlp, fd);
}

// Formats entry v as its table line (without the line end) into line.
static int FormatTableLine(const HlpVol *v, char *line, size_t size) {
    // A name alone reads back as symbol and file name both, so an entry
    // whose symbol is its file name is written that way too.  A file name
    // with an "=" in it always follows one, or it would be split there.
    bool alone = v->symbol[0] == '\0' || std::strcmp(v->symbol, v->file) == 0;
    if (alone && std::strchr(v->file, '=') == nullptr)
        return std::snprintf(line, size, "%s\r\n", v->file);
    return std::snprintf(line, size, "%s%s%s\r\n", v->symbol, GszEqualSign, v->file);
}

// The table's bytes as HlpVolWrite writes them.
static std::string TableBytes(const Hlp *hlp) {
    std::string bytes;
    char line[2 * HLP_NAME_SIZE + 8];
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        int n = FormatTableLine(&hlp->volumes[i], line, sizeof line);
        if (n < 0 || n >= static_cast<int>(sizeof line))
            n = 2, std::strcpy(line, "\r\n");
        bytes.append(line, static_cast<size_t>(n));
    }
    return bytes;
}

bool HlpFileHolds(const char *name, const std::string &bytes) {
    int16_t fd = FileOpen(name, 0, 0);
    if (fd == -1)
        return false;
    std::string held(bytes.size() + 1, '\0');
    uint16_t got =
        bytes.size() < 0xFFFF ? FileRead(fd, held.data(), static_cast<uint16_t>(held.size())) : 0;
    FileClose(fd);
    return got == bytes.size() && held.compare(0, got, bytes) == 0;
}

int16_t HlpVolWrite(Hlp *hlp) {
    if (hlp->changed == 0)
        return 0;
    if (hlp->readOnly)
        return -1;
    // A recorded run writes its table once, at its end: the journal makes
    // the run one unit, so no order of writes within it matters.
    if (hlpJournalRuns && journalState == JOURNAL_ACTIVE && !tableAtEnd)
        return 0;
    std::strcpy(hlp->name + std::strlen(hlp->name) - 4, HLPVOL);
    // Nothing is written when the table on disk holds these bytes already.
    std::string bytes = TableBytes(hlp);
    if (bytes.size() > 0xFFFE)
        return -1;
    char fresh[HLP_NAME_SIZE];
    NewTableName(hlp, fresh);
    if (HlpFileHolds(hlp->name, bytes)) {
        // A new table left by a write that did not finish is not needed.
        if (FileThere(fresh) && JournalFile(fresh, true) == 0 && JournalSync() == 0)
            DOSDELETE(fresh, 0);
        return 0;
    }
    // The new table is written whole under its own name and then takes the
    // old one's place, so that no end of the program leaves a table cut
    // short (between the two steps, HlpOpen finds the new one).
    // Both names are recorded whole in the run's journal first.
    if (JournalFile(hlp->name, true) != 0 || JournalFile(fresh, true) != 0 || JournalSync() != 0 ||
        !RecoverTable(hlp))
        return -1;
    int16_t fd = FileCreate(fresh);
    if (fd == -1)
        return -1;
    uint16_t n = static_cast<uint16_t>(bytes.size());
    int16_t result = n == 0 || FileWrite(fd, bytes.data(), n) == n ? 0 : -1;
    if (DOSBUFRESET(fd) != 0)
        result = -1;
    if (FileClose(fd) != 0)
        result = -1;
    if (result != 0) {
        DOSDELETE(fresh, 0);
        return -1;
    }
    DOSDELETE(hlp->name, 0);
    return DOSMOVE(fresh, hlp->name, 0) == 0 ? 0 : -1;
}

void HlpVolFree(Hlp *hlp) {
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        MemFree(hlp->volumes[i].symbol);
        MemFree(hlp->volumes[i].file);
    }
    MemFree(hlp->volumes);
    hlp->volumes = nullptr;
    hlp->volCount = 0;
    hlp->volCapacity = 0;
}

// The entry matching the symbol (when one is given) or the file name; free
// slots never match.  *lastFree gets the last free slot met, or -1.
static int16_t FindVolume(Hlp *hlp, const char *symbol, const char *file, int16_t *lastFree) {
    *lastFree = -1;
    for (uint16_t i = 0; i < hlp->volCount; i++) {
        HlpVol *v = &hlp->volumes[i];
        if (IsFreeSlot(v)) {
            *lastFree = static_cast<int16_t>(i);
            continue;
        }
        if ((symbol[0] != '\0' && AsciiSameText(v->symbol, symbol)) || AsciiSameText(v->file, file))
            return static_cast<int16_t>(i);
    }
    return -1;
}

// True when the entry can be written as one table line that reads back as
// the same entry.
static bool FitsTableLine(const char *symbol, const char *file) {
    size_t len = std::strlen(symbol) + 1 + std::strlen(file);
    // A symbol with an "=" would be split there when the table is read.
    if (len > HLP_TABLE_LINE_MAX || file[0] == '\0' || std::strchr(symbol, '=') != nullptr)
        return false;
    return std::strpbrk(symbol, "\r\n") == nullptr && std::strpbrk(file, "\r\n") == nullptr;
}

int16_t HlpAddVol(Hlp *hlp, const char *symbol, char *file, size_t size) {
    if (hlp->readOnly || !AddDataExtension(file, size))
        return -1;
    int16_t lastFree;
    int16_t found = FindVolume(hlp, symbol, file, &lastFree);
    if (found != -1)
        return found;
    if (!FitsTableLine(symbol, file))
        return -1;
    int16_t number = lastFree;
    if (number == -1) {
        if (hlp->volCount >= HLP_MAX_VOLUMES)
            return -1;
        GrowTable(hlp);
        number = static_cast<int16_t>(hlp->volCount++);
    } else {
        MemFree(hlp->volumes[number].symbol);
        MemFree(hlp->volumes[number].file);
    }
    HlpVol *v = &hlp->volumes[number];
    v->file = CopyText(file, std::strlen(file), "HlpAddVol -- pszVolName");
    v->symbol = CopyText(symbol, std::strlen(symbol), "HlpAddVol -- pszVolSymbol");
    v->handle = -1;
    return number;
}

int16_t HlpDeleteVol(Hlp *hlp, const char *symbol, char *file, size_t size) {
    AddDataExtension(file, size);
    int16_t lastFree;
    int16_t found = FindVolume(hlp, symbol, file, &lastFree);
    if (found == -1 || hlp->readOnly)
        return -1;
    HlpCloseVol(hlp, found);
    HlpVol *v = &hlp->volumes[found];
    MemFree(v->symbol);
    MemFree(v->file);
    v->symbol = CopyText("", 0, "HlpDeleteVol");
    v->file = CopyText("", 0, "HlpDeleteVol");
    return found;
}

int16_t HlpLookupVol(Hlp *hlp, const char *symbol, char *file, size_t size) {
    AddDataExtension(file, size);
    int16_t lastFree;
    return FindVolume(hlp, symbol, file, &lastFree);
}

// True when the volume's file is the named one: its name completed as
// HlpOpenVol finds it (from the current directory, or for a name without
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

int16_t HlpRemoveFile(const char *name) {
    if (journalState == JOURNAL_ACTIVE)
        return JournalDeleteLater(name);
    return DOSDELETE(name, 0) == 0 ? 0 : -1;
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
        if (i != except && !IsFreeSlot(v) && VolumeFileIs(hlp, v, name))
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
    if (v == nullptr || IsFreeSlot(v) || (hlp->readOnly && mode != 0))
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
    if (v->handle != -1 && mode != 0 && JournalFile(opened, false) != 0)
        HlpCloseVol(hlp, volume);
    return v->handle;
}

int16_t HlpCreateVol(Hlp *hlp, int16_t volume) {
    HlpVol *v = VolumeEntry(hlp, volume);
    if (v == nullptr || IsFreeSlot(v) || hlp->readOnly)
        return -1;
    if (v->handle == -1)
        JournalCreate(v->file, &v->handle);
    return v->handle;
}

void HlpCloseVol(Hlp *hlp, int16_t volume) {
    HlpVol *v = VolumeEntry(hlp, volume);
    if (v == nullptr || v->handle == -1)
        return;
    JournalUnwatch(v->handle);
    if (FileClose(v->handle) != 0 && !hlp->readOnly)
        volumeUnwritten = true;
    v->handle = -1;
}

// ---------------------------------------------------------------- record writers

// The run's journal is made durable before the first append it protects
// reaches the disk (the platform keeps that order: JournalOrder).
static int16_t WriteWhole(int16_t fd, const uint8_t *record, uint16_t n) {
    if (JournalOrder(fd) != 0)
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
    if (journalState != JOURNAL_ACTIVE)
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
