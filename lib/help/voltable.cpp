// VOLTABLE: the volume table of a help database, in memory (the entries
// of the Hlp handle) and on disk: reading it, writing it once per run
// (whole, beside the old one, then in its place), taking up a new table
// that a write which did not finish left, and its entries by symbol and
// file name.  The layout and the invariants are in voltable.h.
#include "help/voltable.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "help/hlp.h"
#include "help/run.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "util/damage.h"
#include "util/file.h"
#include "util/memapi.h"
#include "util/str.h"

// Set while a recorded run writes its table at its end.
static bool tableAtEnd = false;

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

bool HlpIsFreeSlot(const HlpVol *v) {
    return v->symbol[0] == '\0' && v->file[0] == '\0';
}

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

// ---------------------------------------------------------------- reading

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
    uint32_t bad = 0; // the first line with a NUL byte
    while (ReadTableLine(fd, line, &damaged) > 0) {
        lines++;
        if (damaged && bad == 0)
            bad = lines;
    }
    if (damaged) {
        char why[DAMAGE_TEXT] = "";
        DamageMark(nullptr, why, "line %lu holds a NUL byte", static_cast<unsigned long>(bad));
        ErrMessagePrintf("The volume table %s is damaged: %s", FileShownName(hlp->name).c_str(),
                         why);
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

// Loads the table from the open file fd (-1: none) and closes the file;
// false when it could not be read whole.
bool VolTableLoad(Hlp *hlp, int16_t fd) {
    bool loaded = fd != -1 && LoadTable(hlp, fd);
    if (fd != -1)
        FileClose(fd);
    return loaded;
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

// Reads the volume table (the handle's name becomes the table's); false
// when it cannot be read whole, which would lose volumes when written.
bool VolTableRead(Hlp *hlp) {
    std::strcpy(hlp->name + std::strlen(hlp->name) - 4, HLPVOL);
    return VolTableLoad(hlp, RecoverTable(hlp) ? FileOpen(hlp->name, 2, 0) : -1);
}

// Opens the volume table for reading only: the table, or, when it cannot
// be opened, the new one a run left under its own name when it ended
// after removing the old one (read where it stands: nothing is moved, as
// RecoverTable would).  -1 when neither can be opened.
int16_t VolTableOpenToRead(const Hlp *hlp) {
    int16_t fd = FileOpen(hlp->name, 0, 0);
    if (fd != -1)
        return fd;
    char fresh[HLP_NAME_SIZE];
    NewTableName(hlp, fresh);
    return FileOpen(fresh, 0, 0);
}

// The volume files a table's text names, as HlpOpenVol finds them: from
// the current directory, and for a name without drive, from dir.
void HlpTableFileNames(const std::string &text, const std::string &dir,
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

// ---------------------------------------------------------------- writing

// The longest table line written; a longer entry (which no name limit
// lets through) is written as an empty line.
constexpr size_t TABLE_LINE_BYTES = 2 * HLP_NAME_SIZE + 7;

// Appends entry v's table line, with its line end, to bytes.  A name alone
// reads back as symbol and file name both, so an entry whose symbol is its
// file name is written that way too.  A file name with an "=" in it always
// follows one, or it would be split there.
static void AppendTableLine(const HlpVol *v, std::string *bytes) {
    bool alone = v->symbol[0] == '\0' || std::strcmp(v->symbol, v->file) == 0;
    bool withSymbol = !alone || std::strchr(v->file, '=') != nullptr;
    size_t n = std::strlen(v->file) + 2;
    if (withSymbol)
        n += std::strlen(v->symbol) + std::strlen(GszEqualSign);
    if (n > TABLE_LINE_BYTES) {
        bytes->append("\r\n");
        return;
    }
    if (withSymbol)
        bytes->append(v->symbol).append(GszEqualSign);
    bytes->append(v->file).append("\r\n");
}

// The table's bytes as HlpVolWrite writes them.
static std::string TableBytes(const Hlp *hlp) {
    std::string bytes;
    for (uint16_t i = 0; i < hlp->volCount; i++)
        AppendTableLine(&hlp->volumes[i], &bytes);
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
    if (hlpJournalRuns && RunRecorded() && !tableAtEnd)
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
        if (FileThere(fresh))
            RunDeleteNow(fresh);
        return 0;
    }
    // The new table is written whole under its own name and then takes the
    // old one's place, so that no end of the program leaves a table cut
    // short (between the two steps, HlpOpen finds the new one).
    // Both names are recorded whole in the run's journal first.
    if (RunKeep({hlp->name, fresh}) != 0 || !RecoverTable(hlp))
        return -1;
    int16_t fd = FileCreate(fresh);
    if (fd == -1)
        return -1;
    if (RunCreated(fresh) != 0) {
        FileClose(fd);
        return -1;
    }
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

// True when the volume's file is the named one: its name completed as
// HlpOpenVol finds it (from the current directory, or for a name without
int16_t VolTableWriteAtEnd(Hlp *hlp) {
    tableAtEnd = true;
    int16_t written = HlpVolWrite(hlp);
    tableAtEnd = false;
    return written;
}

// ---------------------------------------------------------------- entries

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
        if (HlpIsFreeSlot(v)) {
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
