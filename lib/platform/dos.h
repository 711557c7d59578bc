// The platform's file, directory, directory-search, clock, memory and
// interrupt-key calls.  They carry the names, argument orders and record
// layouts of the 16-bit OS/2 Family API: every call returns a 16-bit result
// code (0 for success) and hands its results back through pointer
// arguments.  Names are DOS names (drive letter, colon, backslash path);
// hostfs.h maps them onto host directories.  Handles are buffered in user
// space (one buffer per open host file, shared by every handle of it), so
// small reads, writes and seeks cost no system call.  This module shows no
// message except for the misuse that ends the program (see each call).
// Every field of every record below is read and written through the
// little-endian helpers of platform/bytes.h.  The calls live in dosfile.cpp
// (files), dosdir.cpp (directories, names and search) and dosproc.cpp
// (clock, memory, interrupt key).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes.h"

// ---------------------------------------------------------------- result codes

constexpr uint16_t NO_ERROR = 0;
constexpr uint16_t DOS_ERR_OPEN = 2;             // opening an existing file failed
constexpr uint16_t DOS_ERR_ACCESS = 5;           // read or write refused (access denied)
constexpr uint16_t DOS_ERR_HANDLE = 6;           // not an open handle; failures of
                                                 // DOSCLOSE, DOSDUPHANDLE, DOSQCURDISK,
                                                 // DOSQFILEINFO, DOSSETFILEINFO, DOSBUFRESET
constexpr uint16_t DOS_ERR_IO = 13;              // any other read, write or seek failure
constexpr uint16_t DOS_ERR_NOT_SAME_DEVICE = 17; // DOSMOVE: names on two host file systems
constexpr uint16_t DOS_ERR_CREATE = 80;          // creating a file failed
constexpr uint16_t DOS_ERR_PARAM = 87;           // bad argument: seek origin or offset,
                                                 // rename impossible, no such drive
constexpr uint16_t DOS_ERR_OVERFLOW = 111;       // DOSQCURDIR: text longer than the buffer
constexpr uint16_t DOS_ERR_FAIL = 0xFFFF;        // failure of DOSMKDIR, DOSRMDIR, DOSDELETE
                                                 // (compare with != 0, or with DOS_ERR_FAIL)

// ---------------------------------------------------------------- open flags
// Open flags (DOSOPEN).  Only 0x02 and 0x10 are looked at: either one
// creates the file, or truncates it to length 0 when it exists; otherwise
// an existing file is opened.

constexpr uint16_t FILE_OPEN = 0x01;
constexpr uint16_t FILE_TRUNCATE = 0x02;
constexpr uint16_t FILE_CREATE = 0x10;

// Open mode (DOSOPEN).  The low three bits give the access (0 read only,
// 1 write only, 2 and any other value read and write); bits 4 to 6 the
// sharing mode, accepted and not enforced.  A created file is always open
// for reading and writing.
constexpr uint16_t OPEN_ACCESS_READONLY = 0x00;
constexpr uint16_t OPEN_ACCESS_WRITEONLY = 0x01;
constexpr uint16_t OPEN_ACCESS_READWRITE = 0x02;
constexpr uint16_t OPEN_SHARE_DENYREADWRITE = 0x10;
constexpr uint16_t OPEN_SHARE_DENYWRITE = 0x20;
constexpr uint16_t OPEN_SHARE_DENYREAD = 0x30;
constexpr uint16_t OPEN_SHARE_DENYNONE = 0x40;

// Origins of DOSCHGFILEPTR.
constexpr uint16_t FILE_BEGIN = 0;
constexpr uint16_t FILE_CURRENT = 1;
constexpr uint16_t FILE_END = 2;

// DOS attribute bits (find record offset 20; DOSOPEN's attributes; the
// search mask of DOSFINDFIRST).
constexpr uint16_t FILE_NORMAL = 0x00;
constexpr uint16_t FILE_READONLY = 0x01;
constexpr uint16_t FILE_HIDDEN = 0x02;
constexpr uint16_t FILE_SYSTEM = 0x04;
constexpr uint16_t FILE_VOLUME = 0x08;
constexpr uint16_t FILE_DIRECTORY = 0x10;
constexpr uint16_t FILE_ARCHIVED = 0x20;

// DOS packed date: bits 9-15 year - 1980, bits 5-8 month, bits 0-4 day.
// DOS packed time: bits 11-15 hour, bits 5-10 minute, bits 0-4 second / 2.

// ---------------------------------------------------------------- the find record
// FILEFINDBUF, the find record, 36 bytes, little-endian:
//
//   Offset  Size  Content
//   ------  ----  -----------------------------------------------------------
//      0      2   creation date (packed)    } all three pairs hold the
//      2      2   creation time (packed)    } entry's last-write date
//      4      2   last-access date          } and time
//      6      2   last-access time          }
//      8      2   last-write date           }
//     10      2   last-write time           }
//     12      4   file size in bytes (clamped to 0xFFFFFFFF)
//     16      4   allocated size; always 0
//     20      2   attribute bits (FILE_READONLY ... FILE_ARCHIVED)
//     22      1   length of the name
//     23     13   name, NUL-terminated, at most 12 characters (8.3, upper case)
constexpr uint16_t FILEFINDBUF_SIZE = 36;
constexpr int FFB_CDATE = 0;
constexpr int FFB_CTIME = 2;
constexpr int FFB_ADATE = 4;
constexpr int FFB_ATIME = 6;
constexpr int FFB_WDATE = 8;
constexpr int FFB_WTIME = 10;
constexpr int FFB_SIZE = 12;
constexpr int FFB_ALLOC = 16;
constexpr int FFB_ATTR = 20;
constexpr int FFB_NAMELEN = 22;
constexpr int FFB_NAME = 23;
constexpr int FFB_NAMEMAX = 13; // bytes of the name field, NUL included
struct FILEFINDBUF {
    uint8_t b[FILEFINDBUF_SIZE];
};

// File status record (DOSQFILEINFO fills it, DOSSETFILEINFO reads it),
// 22 bytes, little-endian:
//
//   Offset  Size  Content
//   ------  ----  -----------------------------------------------------------
//      0      2   last-write date (packed)
//      2      2   last-write time (packed)
//      4      8   further date/time pairs: neither filled nor read
//     12      4   file size in bytes
//     16      4   allocated size: neither filled nor read
//     20      2   attributes: neither filled nor read
constexpr uint16_t FILESTATUS_SIZE = 22;
constexpr int FST_WDATE = 0;
constexpr int FST_WTIME = 2;
constexpr int FST_SIZE = 12;
struct FILESTATUS {
    uint8_t b[FILESTATUS_SIZE];
};

// Date-time record (DOSGETDATETIME), 12 bytes, little-endian:
//
//   Offset  Size  Content
//   ------  ----  -----------------------------------------------------------
//      0      1   hours (0-23)
//      1      1   minutes (0-59)
//      2      1   seconds (0-59)
//      3      1   hundredths of a second (0-99)
//      4      1   day (1-31)
//      5      1   month (1-12)
//      6      2   year (for instance 1990)
//      8      2   time zone: not filled
//     10      2   weekday (0 = Sunday ... 6 = Saturday)
constexpr uint16_t DATETIME_SIZE = 12;
constexpr int DT_HOURS = 0;
constexpr int DT_MINUTES = 1;
constexpr int DT_SECONDS = 2;
constexpr int DT_HUNDREDTHS = 3;
constexpr int DT_DAY = 4;
constexpr int DT_MONTH = 5;
constexpr int DT_YEAR = 6;
constexpr int DT_TIMEZONE = 8;
constexpr int DT_WEEKDAY = 10;
struct DATETIME {
    uint8_t b[DATETIME_SIZE];
};

// File-system record (DOSQFSINFO), 18 bytes, little-endian:
//
//   Offset  Size  Content
//   ------  ----  -----------------------------------------------------------
//      0      4   file-system identifier; always 0
//      4      4   sectors per allocation unit
//      8      4   allocation units in use (total minus free)
//     12      4   free allocation units
//     16      2   bytes per sector
constexpr uint16_t FSALLOCATE_SIZE = 18;
constexpr int FSA_ID = 0;
constexpr int FSA_SECTORS_PER_UNIT = 4;
constexpr int FSA_UNITS_USED = 8;
constexpr int FSA_UNITS_FREE = 12;
constexpr int FSA_BYTES_PER_SECTOR = 16;
struct FSALLOCATE {
    uint8_t b[FSALLOCATE_SIZE];
};

// ---------------------------------------------------------------- files
// Files.  A handle is a 16-bit number; after a failed open or create the
// handle output receives -1.  Arguments marked reserved are ignored.

// Creating (flags 0x02 or 0x10): action 2 and 0, or action 1, handle -1
// and 80.  Opening: action 1 and 0, or action 0, handle -1 and 2.  A file
// that is there but may not be opened with that access (no permission, a
// read-only file system) gives 5 instead of 2 or 80.
// attributes: FILE_READONLY makes a created file read-only on the host.
uint16_t DOSOPEN(const char *path, int16_t *handle, uint16_t *action, uint32_t initialSize,
                 uint16_t attributes, uint16_t openFlags, uint16_t openMode, uint32_t reserved);
// Closes the handle; a file written through it is made durable on disk
// (fdatasync) first.  6 on failure.
uint16_t DOSCLOSE(int16_t handle);
// Reads up to count bytes at the current position; *bytesRead gets the
// number read (0 at end of file), or 0xFFFF on failure (result 5, 6 or 13).
uint16_t DOSREAD(int16_t handle, void *buffer, uint16_t count, uint16_t *bytesRead);
// Writes at the current position; a count of 0 sets the file's length to
// the current position.  Failure codes as DOSREAD; *bytesWritten 0xFFFF.
uint16_t DOSWRITE(int16_t handle, const void *data, uint16_t count, uint16_t *bytesWritten);
// Moves the position (origin FILE_BEGIN, FILE_CURRENT, FILE_END); *newPos
// gets it, or 0xFFFFFFFF on failure: 6 bad handle, 87 bad origin or a
// position outside 0..0xFFFFFFFF, 13 otherwise.
uint16_t DOSCHGFILEPTR(int16_t handle, int32_t offset, uint16_t origin, uint32_t *newPos);
// A second handle for the same open file, sharing its position.  6 on failure.
uint16_t DOSDUPHANDLE(int16_t handle, int16_t *newHandle);
// Hands everything written through the handle to the operating system at
// once (it survives the program's death); 6 on failure.
uint16_t DOSBUFRESET(int16_t handle);
// Sets the file's length (shorter or longer) and leaves the position there.
uint16_t DOSNEWSIZE(int16_t handle, uint32_t newSize);
// Fills the last-write date and time and the size; leaves the position at
// the end of the file.  6 on failure.  level and size are ignored.
uint16_t DOSQFILEINFO(int16_t handle, uint16_t level, FILESTATUS *info, uint16_t size);
// Sets the last-write date and time from offsets 0 and 2; 6 on failure.
uint16_t DOSSETFILEINFO(int16_t handle, uint16_t level, const FILESTATUS *info, uint16_t size);
// Does nothing; always 0.
uint16_t DOSFILELOCKS(int16_t handle, const void *unlockRange, const void *lockRange);

// Text mode.  Reads one line as a text-mode stream does (a C runtime's
// fgets on DOS): at most size - 1 bytes up to and including the LF, with a
// CR LF delivered as a single LF, then a NUL.  *bytesRead gets the number of
// bytes stored (0 at end of file; 0xFFFF on failure, result as DOSREAD).
// The position advances past everything consumed, the CR of a CR LF
// included.  size must be at least 2.
uint16_t DOSREADLINE(int16_t handle, char *buffer, uint16_t size, uint16_t *bytesRead);

// Lends the bytes that the handle's buffer holds from the current position
// on, so that a reader can scan them in place: *data points at them and
// *count gets how many (at least 1, or 0 at the end of the file); the
// buffer is filled first when it does not hold that position.  The
// position does not move (DOSSKIP moves it past what was used).  The bytes
// stay valid until the next call on any handle of the same file.  Counted
// by the seam as a read.  6 for a handle that is not an open file (the
// standard streams included), 5 when it may not read, 13 when the read
// fails.
uint16_t DOSPEEK(int16_t handle, const uint8_t **data, uint32_t *count);
// Moves the position count bytes on (after a DOSPEEK: past the bytes used
// of those it lent).  Not counted by the seam: the DOSPEEK before it was.
// 6 for a handle that is not an open file, 87 when the position would pass
// 0xFFFFFFFF.
uint16_t DOSSKIP(int16_t handle, uint32_t count);

// ---------------------------------------------------------------- directories and names
// Directories and names.  A name without drive letter is on the current
// drive; a path without leading backslash is relative to the drive's
// current directory; '/' counts as a backslash.

uint16_t DOSMKDIR(const char *path, uint32_t reserved);  // 0 or 0xFFFF
uint16_t DOSRMDIR(const char *path, uint32_t reserved);  // 0 or 0xFFFF
uint16_t DOSDELETE(const char *path, uint32_t reserved); // 0 or 0xFFFF
// Renames or moves a file within one drive; 87 on any failure, including a
// new name on another drive, but 17 when the two names lie on different host
// file systems of the one drive (no rename goes there: a copy must).  An
// existing file of the new name is not replaced.
uint16_t DOSMOVE(const char *oldPath, const char *newPath, uint32_t reserved);
// *drive gets the current drive (1 = A); *driveMap bit n for each mapped
// drive n (0 = A).  6 when the current drive cannot be determined.
uint16_t DOSQCURDISK(uint16_t *drive, uint32_t *driveMap);
// The drive's current directory (drive 0: the current drive, 1 = A ...),
// without drive and leading backslash, backslash-separated, in the host's
// spelling (empty for the root).  *length: the buffer's size in, the
// text's length (without NUL) out.  87 for a drive that does not exist;
// 111 when the text does not fit (the buffer then holds as much as fits,
// NUL-terminated, and *length the full length).  A buffer of fewer than
// 64 bytes ends the program: "DosQCurDir buffer lth < 64", exit status 0.
uint16_t DOSQCURDIR(uint16_t drive, char *buffer, uint16_t *length);
// The name a message gives a file (not part of the PC interface): the
// host's own name of a DOS name, every component that exists in its real
// spelling (the long name, not its alias), the rest as given; relative to
// the working directory when the file lies below it, else absolute.  The
// last component may hold wildcards.  0; 111 when it does not fit size
// bytes; 87 when the name does not resolve.  In both failures buffer holds
// the name as given, cut to fit.
uint16_t DosQHostName(const char *name, char *buffer, uint16_t size);
// The host's name of a file or directory named the system's way, as a
// host program (an editor) would open it: the full host path.  *length:
// the buffer's size in, the text's length (without NUL) out.  87 for a name
// that does not resolve; 111 when the text does not fit (nothing written).
uint16_t DOSQHOSTPATH(const char *path, char *buffer, uint16_t *length);
// The drive's free-space figures; 87 for a drive that does not exist.
uint16_t DOSQFSINFO(uint16_t drive, uint16_t level, FSALLOCATE *info, uint16_t size);

// ---------------------------------------------------------------- directory search
// Directory search.  One search state for the process, handle 1; a new
// DOSFINDFIRST replaces the search under way.  Entries come in byte order
// of their host names; names are the 8.3 names (aliases for long names).
// The attribute mask: entries without hidden, system or directory bits
// always match; hidden, system and directory entries only when their bit
// is in the mask; 0x08 finds the volume label of the pattern's drive.
// *count gets 1 when the record holds an entry, 0 when none; result 0.
// A handle other than 1 or a size other than 36 ends the program with its
// message on standard output ("DOSFINDFIRST MUST USE HANDLE = 1",
// "DOSFINDFIRST FILEFINDBUF must be = 36", ...), exit status 0.

uint16_t DOSFINDFIRST(const char *pattern, uint16_t *searchHandle, uint16_t attributes,
                      FILEFINDBUF *findBuf, uint16_t size, uint16_t *count, uint32_t reserved);
uint16_t DOSFINDNEXT(uint16_t searchHandle, FILEFINDBUF *findBuf, uint16_t size, uint16_t *count);
uint16_t DOSFINDCLOSE(uint16_t searchHandle);

// ---------------------------------------------------------------- critical device errors
// Critical device errors.  A call that touches a drive whose host
// directory does not exist (a drive "not ready") reports critical-error
// code 2 to the installed handler before it fails.  The handler answers
// CRIT_FAIL (the pending call fails with its ordinary failure code) or
// CRIT_RETRY (the call is tried again; after a few retries it fails).
// Without a handler the call simply fails.

constexpr uint16_t CRIT_NOT_READY = 2;
constexpr uint16_t CRIT_GENERAL_FAILURE = 12;
constexpr uint16_t CRIT_RETRY = 1;
constexpr uint16_t CRIT_FAIL = 3;
using DOSCRITHANDLER = uint16_t (*)(uint16_t error);
// Installs handler (null: none) and gives the previous one; result 0.
uint16_t DOSSETCRITHANDLER(DOSCRITHANDLER handler, DOSCRITHANDLER *previous);

// ---------------------------------------------------------------- process and environment

// The current local date and time (or the test clock of seam.h); result 0.
uint16_t DOSGETDATETIME(DATETIME *dateTime);
// *size gets an estimate of the largest block of memory still available
// (clamped to 0xFFFFFFFF); result 0.
uint16_t DOSMEMAVAIL(uint32_t *size);
// signal must be 1 (the interrupt key, SIGINT on the host).  action 0: the
// key interrupts the program (the disposition it had at start); action 1:
// the key is ignored.  handler is ignored; previousHandler and
// previousAction are not written.  A bad signal prints "DosSetSigHandler
// invalid sig %u\n", a bad action "DosSetSigHandler invalid option %u\n";
// both end the program with exit status 1.
using PFNSIGHANDLER = void (*)(uint16_t sigArg, uint16_t sigNum);
uint16_t DOSSETSIGHANDLER(PFNSIGHANDLER handler, PFNSIGHANDLER *previousHandler,
                          uint16_t *previousAction, uint16_t action, uint16_t signal);

// Hands every buffered write of every open handle to the operating system
// (for instance before starting a child program that reads those files).
void DosFlushAll();

// From now on the file of the handle (and of every other handle of it)
// keeps its pages in the platform's page cache: small reads and writes
// all over the file (the blocks of a B-tree) are memory copies until the
// file is flushed (DOSBUFRESET, the close of a written handle, the end of
// the program) or the cache makes room.  0; 6 a bad handle; 5 a file
// opened for writing only; 13 the buffered bytes could not be written.
uint16_t DosCachePages(int16_t handle);

// Makes everything written through the handle's file durable on disk
// (handed to the host and fdatasync'd; no sync when nothing was written
// since the last one).  0, or 6 (a bad handle, or the data could not be
// written or synced: it stays buffered).  Counted by the seam as a close.
uint16_t DosCommit(int16_t handle);
// A hint that [pos, pos + len) of the handle's file is about to be read
// (a check of a whole B-tree): a file whose pages are cached reads the
// pages it lacks now, in a few large host calls, as far as the cache has
// room.  0, or 6 (a bad handle).
uint16_t DosReadAhead(int16_t handle, uint32_t pos, uint32_t len);
// From now on the close of a written handle does not wait for the disk:
// it hands the bytes to the host and starts their write-back, and the
// file's sync waits for DosSyncDeferred (for a run that a journal makes
// one unit, whose end syncs every file it wrote at once).
void DosDeferSyncs();
// For one run of a program: the working directory and the drives found
// ready are looked up once and kept until the release (the program
// changes neither meanwhile); false releases them.
void DosHoldNames(bool hold);
// Syncs every file whose sync waits, one after another, and ends the
// deferral.  0, or 6 (a sync failed: the files may not be durable).
// Counted by the seam as a close.
uint16_t DosSyncDeferred();
// From now on, before any byte written through the handle's file reaches
// the host (a flush, the cache making room, a close, a cut), everything
// written through first's file so far is made durable: the order a
// journal needs before the changes it protects.  Called again, the bound
// moves on to what first holds then.  Replaces an earlier first; it lasts
// until either file's last handle is closed.  0, or 6 (a bad handle, a
// standard stream, the same file, or first already waits for the handle).
uint16_t DosWriteAfter(int16_t handle, int16_t first);
// True when the handle's file waits for first's (DosWriteAfter).
bool DosWaitsFor(int16_t handle, int16_t first);

// ---------------------------------------------------------------- sharing and durable names

// Locks the directory that holds the named file (a file of a database,
// there or not): the host's advisory lock, which ends with the process
// that holds it.  exclusive: no other process holds any lock on it;
// shared: none holds an exclusive one.  A process that holds a lock on
// the directory already gets the shared one at once, and an exclusive one
// over its own shared one when no other process shares it.  The call
// waits up to waitMs milliseconds.  0 and *lock (for DosUnlock);
// DOS_ERR_LOCKED when another process held it all that time; DOS_ERR_OPEN
// when there is no such directory (or it cannot be opened).  Not counted
// by the seam.
constexpr uint16_t DOS_ERR_LOCKED = 33;
uint16_t DosLock(const char *path, bool exclusive, uint32_t waitMs, int16_t *lock);
// Gives up one DosLock; the last one of a directory unlocks it.
void DosUnlock(int16_t lock);
// Makes the names in the directory that holds the named file durable (a
// new, renamed or deleted name reaches the disk only with it).  0; 2 when
// there is no such directory (no name in it to make durable); 6 when the
// sync failed.  Counted by the seam as a close.
uint16_t DosSyncDir(const char *path);
// The identity of a file and what it holds now: device, inode, size and
// modification time (nanoseconds).  False when there is no such file.
struct DosStamp {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    uint64_t modified;
    uint32_t owner; // the host user that owns it
};
inline bool operator==(const DosStamp &a, const DosStamp &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.owner == b.owner;
}
bool DosFileStamp(const char *path, DosStamp *stamp);
// The host user the program runs as.
uint32_t DosUser();
// True when the named file is a symbolic link (to anything, or dangling).
bool DosIsLink(const char *path);

// ---------------------------------------------------------------- file trees
// A tree of generated files below one directory (an exported web site).
// Its files are named relative to the tree by portable names: components
// of a to z, 0 to 9, '-', '_', '~' and '.' (none starting with a dot, at
// most 200 characters) joined by '/', which need no resolution and mean
// the same on every host.  A file is written whole: the new bytes go into
// a file created exclusively beside it (never through a link) and are
// renamed over it, so a reader sees the old file or the new one, never a
// part.  Writes are not synced one by one; closing the tree syncs the file
// system that holds it, once.  At most one tree is open at a time.
//   DosTreeOpen: the directory of the system's name, made when it is
//     missing (its parent must exist); 0, or 3 (DOS_ERR_PATH) when it is
//     no directory and cannot be made.
//   DosTreePut: writes the file unless it holds exactly these bytes
//     already (*written 0), making the directories on the way; a new file
//     left beside it by a run that was cut short goes either way; 0, or 87 for
//     a name that is not portable, 13 when it could not be written (the old
//     file, if any, stays as it was).
//   DosTreeGet: the whole file into *bytes; 0, 2 when there is none, 87 a
//     bad name, 13 when it cannot be read.
//   DosTreeRemove: deletes the file; 0, 2 when there was none, 87, 13.
//   DosTreeClose: syncs and closes; 0, or 6 when the sync failed.
// A file too large to hold is written and read in parts instead (a
// scratch file of the tree, or a long list):
//   DosTreeAppend: adds the bytes at the end of the file (a top-level
//     one), made when missing, never through a link; 0, 87, 13.
//   DosTreeGetPart: up to size bytes from offset into *bytes (fewer at
//     the end of the file, none past it); 0, 2, 87, 13.
//   DosTreeRename: renames the (top-level) file over another; 0, 2, 87, 13.
constexpr uint16_t DOS_ERR_PATH = 3;
constexpr size_t DOS_TREE_NAME_MAX = 200;
uint16_t DosTreeOpen(const char *path);
uint16_t DosTreePut(const char *name, const void *data, uint32_t size, uint16_t *written);
uint16_t DosTreeGet(const char *name, std::string *bytes);
uint16_t DosTreeRemove(const char *name);
uint16_t DosTreeClose();
uint16_t DosTreeAppend(const char *name, const void *data, uint32_t size);
uint16_t DosTreeGetPart(const char *name, uint32_t offset, uint32_t size, std::string *bytes);
uint16_t DosTreeRename(const char *from, const char *to);
