// The platform's directory, name and directory-search calls on a Linux
// host (see dos.h): making, removing, deleting and renaming entries, the
// current drive and directory, drive space, the one directory search
// (search handle 1) and the critical-error handler that a drive not ready
// is put to.  Names go through hostfs.h; every change is counted by the
// test seam (seam.h).
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/dosint.h"
#include "platform/hostfs.h"
#include "platform/seam.h"

namespace {

// Bounds how often the handler is asked about one call. The handler can run at tries 0, 1 and 2,
// and the fourth failed attempt returns without asking, so a handler that answers CRIT_RETRY every
// time cannot hang the program.
constexpr int kCritRetries = 3;
DOSCRITHANDLER critHandler = nullptr;

// Both tests are needed: access lets a privileged user write even when no write bit is set, while
// the mode bits alone miss a read-only file system or a file of another owner.
bool IsReadOnly(const std::string &path, const struct stat &st) {
    return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

} // namespace

// Resolves a name, asking the critical-error handler about a drive that is
// not ready.
HostResolveCode DosResolve(const char *name, HostPath *hp, bool wildLeaf) {
    for (int tries = 0;; tries++) {
        HostResolveCode rc = HostResolve(name, hp, wildLeaf);
        // Only a drive that is not ready is worth a retry. Any other code, success included, goes
        // straight back to the caller.
        if (rc != HR_NOT_READY || critHandler == nullptr || tries >= kCritRetries)
            return rc;
        if (critHandler(CRIT_NOT_READY) != CRIT_RETRY)
            return rc;
    }
}

// ---------------------------------------------------------------- directories and names

namespace {

// The host path relative to the working directory when it lies below it.
std::string BelowWorkingDir(const std::string &host) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return host;
    std::string dir = cwd;
    if (dir != "/")
        dir += '/';
    if (host.size() > dir.size() && host.compare(0, dir.size(), dir) == 0)
        return host.substr(dir.size());
    return host;
}

uint16_t CopyName(const std::string &text, char *buffer, uint16_t size, uint16_t rc) {
    if (size == 0)
        return DOS_ERR_OVERFLOW;
    size_t n = text.size() < size ? text.size() : size - 1u;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return text.size() < size ? rc : DOS_ERR_OVERFLOW;
}

} // namespace

uint16_t DosQHostName(const char *name, char *buffer, uint16_t size) {
    HostPath hp;
    bool wild = std::strpbrk(name, "*?") != nullptr;
    if (HostResolve(name, &hp, wild) != HR_OK) {
        CopyName(name, buffer, size, 0);
        return DOS_ERR_PARAM;
    }
    if (CopyName(BelowWorkingDir(hp.host), buffer, size, NO_ERROR) != NO_ERROR) {
        CopyName(name, buffer, size, 0);
        return DOS_ERR_OVERFLOW;
    }
    return NO_ERROR;
}

namespace {

// Makes the entries of the host directory durable (fsync): 0, or the
// DOS error (DOS_ERR_OPEN: there is no such directory).
uint16_t SyncHostDir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? DOS_ERR_OPEN : DOS_ERR_HANDLE;
    bool ok = fsync(fd) == 0;
    if (ok)
        SeamNote(SEAM_SYNCED_DIR, fd, dir.c_str());
    close(fd);
    return ok ? NO_ERROR : DOS_ERR_HANDLE;
}

} // namespace

// A directory made is durable before anything goes into it: a file made
// there is then durable with a sync of its own directory alone (without
// this, a power cut could take the new directory, and with it a file that
// a run had already moved there and deleted at its old place).
uint16_t DOSMKDIR(const char *path, uint32_t) {
    if (SeamShouldFail(SEAM_DIR) || seamReadOnly)
        return DOS_ERR_FAIL;
    HostPath hp;
    if (DosResolve(path, &hp) != HR_OK || hp.exists || hp.leaf.empty())
        return DOS_ERR_FAIL;
    if (mkdir(hp.host.c_str(), 0777) != 0)
        return DOS_ERR_FAIL;
    SeamNote(SEAM_MADE_DIR, -1, hp.host.c_str());
    HostNoteAdded(hp.parent, hp.leaf);
    return SyncHostDir(hp.parent.empty() ? "/" : hp.parent) == NO_ERROR ? NO_ERROR : DOS_ERR_FAIL;
}

uint16_t DOSRMDIR(const char *path, uint32_t) {
    if (SeamShouldFail(SEAM_DIR) || seamReadOnly)
        return DOS_ERR_FAIL;
    HostPath hp;
    if (DosResolve(path, &hp) != HR_OK || !hp.exists || hp.leaf.empty())
        return DOS_ERR_FAIL;
    if (rmdir(hp.host.c_str()) != 0)
        return DOS_ERR_FAIL;
    SeamNote(SEAM_GONE_DIR, -1, hp.host.c_str());
    HostNoteRemoved(hp.parent, hp.leaf);
    HostForgetDir(hp.host);
    return NO_ERROR;
}

uint16_t DOSDELETE(const char *path, uint32_t) {
    if (SeamShouldFail(SEAM_DIR) || seamReadOnly)
        return DOS_ERR_FAIL;
    HostPath hp;
    if (DosResolve(path, &hp) != HR_OK || !hp.exists || hp.leaf.empty())
        return DOS_ERR_FAIL;
    struct stat st;
    if (lstat(hp.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return DOS_ERR_FAIL;
    if (S_ISREG(st.st_mode) && IsReadOnly(hp.host, st))
        return DOS_ERR_FAIL;
    if (unlink(hp.host.c_str()) != 0)
        return DOS_ERR_FAIL;
    SeamNote(SEAM_REMOVED, -1, hp.host.c_str());
    HostNoteRemoved(hp.parent, hp.leaf);
    return NO_ERROR;
}

namespace {

// Renames without replacing an existing entry: 0, or the errno of the
// failure (EEXIST when the new name exists).
int RenameNoReplace(const std::string &from, const std::string &to) {
    // RENAME_NOREPLACE makes the kernel check for the new name and rename in one step.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL can mean that the file system lacks the flag, ENOSYS that the kernel lacks the call;
    // both lead to the plain rename. EINVAL also comes from moving a directory into itself, and
    // then rename reports it again.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

uint16_t DOSMOVE(const char *oldPath, const char *newPath, uint32_t) {
    if (SeamShouldFail(SEAM_DIR) || seamReadOnly)
        return DOS_ERR_PARAM;
    HostPath from, to;
    if (DosResolve(oldPath, &from) != HR_OK || !from.exists || from.leaf.empty())
        return DOS_ERR_PARAM;
    if (DosResolve(newPath, &to) != HR_OK || to.exists || to.leaf.empty())
        return DOS_ERR_PARAM;
    if (from.drive != to.drive)
        return DOS_ERR_PARAM;
    if (int err = RenameNoReplace(from.host, to.host); err != 0)
        return err == EXDEV ? DOS_ERR_NOT_SAME_DEVICE : DOS_ERR_PARAM;
    SeamNote(SEAM_RENAMED, -1, from.host.c_str(), to.host.c_str());
    HostNoteRemoved(from.parent, from.leaf);
    HostNoteAdded(to.parent, to.leaf);
    struct stat st;
    if (lstat(to.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        HostForgetDir(from.host); // a directory: what was under its old name
    return NO_ERROR;
}

uint16_t DOSQCURDISK(uint16_t *drive, uint32_t *driveMap) {
    int cur = HostCurrentDrive();
    if (drive != nullptr)
        *drive = static_cast<uint16_t>(cur);
    if (driveMap != nullptr)
        *driveMap = HostDriveMap();
    // Both outputs have been written by now, so the drive map is valid even when the current drive
    // is unknown (0) and the result is 6.
    return cur == 0 || drive == nullptr ? DOS_ERR_HANDLE : NO_ERROR;
}

uint16_t DOSQCURDIR(uint16_t drive, char *buffer, uint16_t *length) {
    if (length == nullptr || buffer == nullptr)
        return DOS_ERR_PARAM;
    if (*length < 64)
        DosPrintAndExit("DosQCurDir buffer lth < 64", 0);
    int d = drive == 0 ? HostCurrentDrive() : drive;
    std::string dir;
    if (d < 1 || d > 26 || !HostCurrentDir(d, &dir))
        return DOS_ERR_PARAM;
    // Keeps one byte for the NUL and must run before *length is overwritten. With a 64-byte
    // buffer, a text of 63 fits whole; a text of 70 gives fit 63, a NUL at index 63, *length 70
    // and result 111.
    size_t fit = dir.size() < *length ? dir.size() : *length - 1u;
    memcpy(buffer, dir.data(), fit);
    buffer[fit] = 0;
    uint16_t full = dir.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(dir.size());
    *length = full;
    return fit < dir.size() ? DOS_ERR_OVERFLOW : NO_ERROR;
}

// Only the resolving must succeed, not the entry's existence, so a file still to be created also
// gets its host path.
uint16_t DOSQHOSTPATH(const char *path, char *buffer, uint16_t *length) {
    HostPath hp;
    if (path == nullptr || buffer == nullptr || length == nullptr || *length == 0 ||
        DosResolve(path, &hp) != HR_OK)
        return DOS_ERR_PARAM;
    // Equality is already too long because of the NUL: a path of 20 characters needs a buffer of
    // 21. The length handed back leaves the NUL out, so a caller that retries must add one.
    if (hp.host.size() >= *length) {
        *length = hp.host.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(hp.host.size());
        return DOS_ERR_OVERFLOW;
    }
    memcpy(buffer, hp.host.c_str(), hp.host.size() + 1);
    *length = static_cast<uint16_t>(hp.host.size());
    return NO_ERROR;
}

uint16_t DOSQFSINFO(uint16_t drive, uint16_t, FSALLOCATE *info, uint16_t) {
    int d = drive == 0 ? HostCurrentDrive() : drive;
    const std::string *dir = d >= 1 && d <= 26 ? HostDriveDir(d) : nullptr;
    if (dir == nullptr || info == nullptr)
        return DOS_ERR_PARAM;
    // No name is resolved here, so this loop repeats the handler protocol of DosResolve with the
    // same retry limit.
    for (int tries = 0; !HostDriveReady(d); tries++) {
        if (critHandler == nullptr || tries >= kCritRetries ||
            critHandler(CRIT_NOT_READY) != CRIT_RETRY) {
            return DOS_ERR_PARAM;
        }
    }
    struct statvfs vfs;
    if (statvfs(dir->c_str(), &vfs) != 0)
        return DOS_ERR_PARAM;
    // Units are expressed in sectors of 512 bytes, the size reported below: a fragment size of
    // 4096 gives 8 sectors per unit.
    uint64_t sectors = vfs.f_frsize >= 512 ? vfs.f_frsize / 512 : 1;
    uint64_t total = vfs.f_blocks, avail = vfs.f_bavail;
    // The record's fields have 32 bits. Halving the counts while doubling the unit keeps the
    // product: 6,000,000,000 units of 8 sectors become 3,000,000,000 units of 16.
    while (total > DOS_MAX_POS || sectors > DOS_MAX_POS) {
        total /= 2;
        avail /= 2;
        sectors *= 2;
    }
    // Keeps the unsigned subtraction for the units in use from wrapping around.
    if (avail > total)
        avail = total;
    put4(info->b + FSA_ID, 0);
    put4(info->b + FSA_SECTORS_PER_UNIT, static_cast<uint32_t>(sectors));
    put4(info->b + FSA_UNITS_USED, static_cast<uint32_t>(total - avail));
    put4(info->b + FSA_UNITS_FREE, static_cast<uint32_t>(avail));
    put2(info->b + FSA_BYTES_PER_SECTOR, 512);
    return NO_ERROR;
}

// ---------------------------------------------------------------- directory search

namespace {

// One result, already in the form that the find record needs, so delivering it takes no further
// host call.
struct Found {
    char name[FFB_NAMEMAX];
    uint16_t attr;
    uint32_t size;
    uint16_t date, time;
};

// The one search state of the process (search handle 1).  On the heap and
// never destroyed, so that exit handlers may still search.
struct Search {
    // Filled completely by DOSFINDFIRST, so the search is a snapshot: a caller may delete or
    // create files between DOSFINDNEXT calls without disturbing the entries still to come.
    std::vector<Found> found;
    size_t next = 0;
};

Search &TheSearch() {
    static Search *search = new Search();
    return *search;
}

void FillFindBuf(FILEFINDBUF *buf, const Found *f) {
    // Clearing first gives an all-zero record when there is no entry, and also supplies the NUL
    // after the name, which the copy at the end leaves out.
    memset(buf->b, 0, sizeof buf->b);
    if (f == nullptr)
        return;
    for (int off : {FFB_CDATE, FFB_ADATE, FFB_WDATE})
        put2(buf->b + off, f->date);
    for (int off : {FFB_CTIME, FFB_ATIME, FFB_WTIME})
        put2(buf->b + off, f->time);
    put4(buf->b + FFB_SIZE, f->size);
    put4(buf->b + FFB_ALLOC, 0);
    put2(buf->b + FFB_ATTR, f->attr);
    size_t len = strnlen(f->name, FFB_NAMEMAX - 1);
    buf->b[FFB_NAMELEN] = static_cast<uint8_t>(len);
    memcpy(buf->b + FFB_NAME, f->name, len);
}

// Cuts a name to 12 characters so that it and its NUL fit the 13-byte field.
void SetFoundName(Found *f, const std::string &name) {
    size_t len = name.size() < FFB_NAMEMAX - 1 ? name.size() : FFB_NAMEMAX - 1;
    memcpy(f->name, name.data(), len);
    f->name[len] = 0;
}

// The volume label of the pattern's drive, when it matches the pattern's
// name: the label is reported in 8.3 form (its first eight characters, a
// dot and the next three).
void FindLabel(const char *pattern, std::vector<Found> *out) {
    HostPath hp;
    if (DosResolve(pattern, &hp, true) != HR_OK)
        return;
    std::string label = HostVolumeLabel(hp.drive);
    if (label.empty())
        return;
    // A label of 11 characters such as BACKUPDISK1 becomes BACKUPDI.SK1, exactly 12 characters;
    // anything after the eleventh is dropped. Labels of up to 8 characters stay as they are.
    std::string shown = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8, 3) : label;
    const char *want = hp.leaf.c_str();
    // A pattern with wildcards is tried only on the 8.3 form. A plain name may give either the
    // full label or the 8.3 form.
    bool match = HostHasWild(want)
                     ? HostWildMatch(want, shown.c_str())
                     : AsciiSameText(want, label.c_str()) || AsciiSameText(want, shown.c_str());
    if (!match)
        return;
    Found f;
    SetFoundName(&f, shown);
    struct stat st;
    // A label has no time of its own, so it takes the last change of the drive's host directory,
    // or 0 when that cannot be read.
    time_t t = stat(HostDriveDir(hp.drive)->c_str(), &st) == 0 ? st.st_mtime : 0;
    f.attr = FILE_VOLUME;
    f.size = 0;
    f.date = HostPackDate(t);
    f.time = HostPackTime(t);
    out->push_back(f);
}

// The entry as a found record; false when it cannot be examined.
bool Examine(const std::string &dir, const HostEntry &e, Found *f) {
    std::string path = dir == "/" ? "/" + e.name : dir + "/" + e.name;
    struct stat st;
    // stat follows symbolic links, so a link to a directory is reported as a directory, and a link
    // whose target is gone is left out of the search.
    if (stat(path.c_str(), &st) != 0)
        return false;
    uint16_t attr = S_ISDIR(st.st_mode) ? FILE_DIRECTORY : 0;
    // Names starting with a dot count as hidden, the host's own convention, so they appear only
    // when the mask asks for hidden entries.
    if (e.name[0] == '.')
        attr |= FILE_HIDDEN;
    if (!S_ISDIR(st.st_mode) && IsReadOnly(path, st))
        attr |= FILE_READONLY;
    SetFoundName(f, e.shortName);
    f->attr = attr;
    f->size = S_ISDIR(st.st_mode)                               ? 0
              : static_cast<uint64_t>(st.st_size) > DOS_MAX_POS ? 0xFFFFFFFFu
                                                                : static_cast<uint32_t>(st.st_size);
    f->date = HostPackDate(st.st_mtime);
    f->time = HostPackTime(st.st_mtime);
    return true;
}

// Every entry of the pattern's directory that the pattern and the mask
// select, in byte order of the host names.
void FindFiles(const char *pattern, uint16_t mask, std::vector<Found> *out) {
    HostPath hp;
    if (DosResolve(pattern, &hp, true) != HR_OK || hp.leaf.empty())
        return;
    const char *want = hp.leaf.c_str();
    bool wild = HostHasWild(want);
    // A name without wildcards finds the one entry that it resolves to.
    HostPath exact;
    if (!wild && (DosResolve(pattern, &exact) != HR_OK || !exact.exists))
        return;
    const std::vector<HostEntry> *list = HostListDir(hp.parent);
    if (list == nullptr)
        return;
    // The matches are copied (the cache may change below) and put in order.
    std::vector<HostEntry> entries;
    for (const HostEntry &e : *list)
        if (wild ? HostWildMatch(want, e.shortName) : e.name == exact.leaf)
            entries.push_back(e);
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry &a, const HostEntry &b) { return a.name < b.name; });
    for (const HostEntry &e : entries) {
        Found f;
        if (!Examine(hp.parent, e, &f))
            continue;
        if ((f.attr & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY) & ~mask) != 0)
            continue;
        out->push_back(f);
    }
}

// The next found entry into the record; the count.
uint16_t Deliver(FILEFINDBUF *buf) {
    Search &s = TheSearch();
    // At the end next stays where it is, so further calls keep giving a cleared record and count
    // 0.
    const Found *f = s.next < s.found.size() ? &s.found[s.next] : nullptr;
    if (f != nullptr)
        s.next++;
    FillFindBuf(buf, f);
    return f != nullptr ? 1 : 0;
}

} // namespace

uint16_t DOSFINDFIRST(const char *pattern, uint16_t *searchHandle, uint16_t attributes,
                      FILEFINDBUF *findBuf, uint16_t size, uint16_t *count, uint32_t) {
    if (searchHandle == nullptr || *searchHandle != 1)
        DosPrintAndExit("DOSFINDFIRST MUST USE HANDLE = 1", 0);
    if (size != FILEFINDBUF_SIZE)
        DosPrintAndExit("DOSFINDFIRST FILEFINDBUF must be = 36", 0);
    Search &s = TheSearch();
    // The old results go before the pattern is looked at, so a null or unresolvable pattern leaves
    // an empty search. The result is still 0: callers must test *count.
    s.found.clear();
    s.next = 0;
    if (pattern != nullptr) {
        // The volume bit overrides the others: a mask of 0x18 looks for the label alone, not for
        // directories.
        if (attributes & FILE_VOLUME) {
            FindLabel(pattern, &s.found);
        } else {
            FindFiles(pattern, attributes, &s.found);
        }
    }
    uint16_t n = 0;
    // Without a record nothing is consumed, and the first DOSFINDNEXT then delivers the first
    // entry.
    if (findBuf != nullptr)
        n = Deliver(findBuf);
    if (count != nullptr)
        *count = n;
    return NO_ERROR;
}

uint16_t DOSFINDNEXT(uint16_t searchHandle, FILEFINDBUF *findBuf, uint16_t size, uint16_t *count) {
    if (searchHandle != 1)
        DosPrintAndExit("DOSFINDNEXT MUST USE HANDLE = 1", 0);
    if (size != FILEFINDBUF_SIZE)
        DosPrintAndExit("DOSFINDNEXT FILEFINDBUF must be = 36", 0);
    uint16_t n = findBuf != nullptr ? Deliver(findBuf) : 0;
    if (count != nullptr)
        *count = n;
    return NO_ERROR;
}

uint16_t DOSFINDCLOSE(uint16_t searchHandle) {
    if (searchHandle != 1)
        DosPrintAndExit("DOSFINDCLOSE MUST USE HANDLE = 1", 0);
    Search &s = TheSearch();
    // A DOSFINDNEXT after the close finds an empty list and gives count 0. Closing twice does no
    // harm.
    s.found.clear();
    s.next = 0;
    return NO_ERROR;
}

uint16_t DOSSETCRITHANDLER(DOSCRITHANDLER handler, DOSCRITHANDLER *previous) {
    // The old handler is handed out before it is replaced, so a caller can install its own for a
    // while and put the previous one back.
    if (previous != nullptr)
        *previous = critHandler;
    critHandler = handler;
    return NO_ERROR;
}

void DosHoldNames(bool hold) {
    HostFsHoldNames(hold);
}

// ---------------------------------------------------------------- sharing and durable names

namespace {

// A directory this process holds a lock on: every DosLock of it shares
// one descriptor (the host would make two locks of one process wait for
// each other).
struct DirLock {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool exclusive = false;
    int count = 0;
};
constexpr int kMaxLocks = 8;
DirLock dirLocks[kMaxLocks];

// The host directory that holds the named file; false when the name
// makes none.
bool HoldingDir(const char *path, std::string *dir) {
    HostPath hp;
    if (path == nullptr || DosResolve(path, &hp) != HR_OK || hp.leaf.empty())
        return false;
    *dir = hp.parent.empty() ? "/" : hp.parent;
    return true;
}

int64_t NowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Takes the host lock on the descriptor, trying again until waitMs have
// passed; 0, or DOS_ERR_LOCKED.
uint16_t Flock(int fd, bool exclusive, uint32_t waitMs) {
    int64_t end = NowMs() + waitMs;
    for (;;) {
        if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return NO_ERROR;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return DOS_ERR_LOCKED;
        if (NowMs() >= end)
            return DOS_ERR_LOCKED;
        struct timespec pause = {0, 5 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

DirLock *HeldLock(const struct stat &st) {
    for (DirLock &l : dirLocks)
        if (l.count > 0 && l.device == st.st_dev && l.inode == st.st_ino)
            return &l;
    return nullptr;
}

} // namespace

uint16_t DosLock(const char *path, bool exclusive, uint32_t waitMs, int16_t *lock) {
    std::string dir;
    struct stat st;
    if (!HoldingDir(path, &dir) || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DOS_ERR_OPEN;
    if (DirLock *held = HeldLock(st); held != nullptr) {
        if (exclusive && !held->exclusive) {
            if (uint16_t rc = Flock(held->fd, true, waitMs); rc != NO_ERROR)
                return rc;
            held->exclusive = true;
        }
        held->count++;
        *lock = static_cast<int16_t>(held - dirLocks);
        return NO_ERROR;
    }
    DirLock *free = nullptr;
    for (DirLock &l : dirLocks)
        if (l.count == 0 && free == nullptr)
            free = &l;
    int fd = free == nullptr ? -1 : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return DOS_ERR_OPEN;
    if (uint16_t rc = Flock(fd, exclusive, waitMs); rc != NO_ERROR) {
        close(fd);
        return rc;
    }
    *free = DirLock{fd, st.st_dev, st.st_ino, exclusive, 1};
    *lock = static_cast<int16_t>(free - dirLocks);
    return NO_ERROR;
}

void DosUnlock(int16_t lock) {
    if (lock < 0 || lock >= kMaxLocks || dirLocks[lock].count == 0)
        return;
    DirLock &l = dirLocks[lock];
    if (--l.count > 0)
        return;
    flock(l.fd, LOCK_UN);
    close(l.fd);
    l = DirLock{};
}

uint16_t DosSyncDir(const char *path) {
    if (SeamShouldFail(SEAM_CLOSE))
        return DOS_ERR_HANDLE;
    std::string dir;
    if (!HoldingDir(path, &dir))
        return DOS_ERR_OPEN;
    return SyncHostDir(dir);
}

bool DosFileStamp(const char *path, DosStamp *stamp) {
    HostPath hp;
    struct stat st;
    if (DosResolve(path, &hp) != HR_OK || !hp.exists || stat(hp.host.c_str(), &st) != 0)
        return false;
    *stamp = DosStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size),
                      static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                          static_cast<uint64_t>(st.st_mtim.tv_nsec),
                      static_cast<uint32_t>(st.st_uid)};
    return true;
}

uint32_t DosUser() {
    return static_cast<uint32_t>(geteuid());
}

bool DosIsLink(const char *path) {
    HostPath hp;
    struct stat st;
    return DosResolve(path, &hp) == HR_OK && !hp.leaf.empty() && lstat(hp.host.c_str(), &st) == 0 &&
           S_ISLNK(st.st_mode);
}
