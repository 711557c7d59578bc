// The platform's test seam: fault injection for the file calls and a
// settable clock.  Tests use it to make the Nth file call of a class fail
// (SQLite-style fault loops: for N = 1, 2, ... run an operation with the
// Nth call failing until it completes without reaching N, and check the
// files afterwards) and to fix the time that DOSGETDATETIME reports.
// Production code never calls these functions; with the seam untouched
// the calls behave normally and the counters cost one increment each.
//
// Classes and the calls they count (every counted call also counts as
// SEAM_ANY):
//   SEAM_OPEN   DOSOPEN, DOSDUPHANDLE
//   SEAM_READ   DOSREAD, DOSREADLINE, and a read that refills the buffer
//               is still one call
//   SEAM_WRITE  DOSWRITE (also the zero-length write of DOSNEWSIZE)
//   SEAM_SEEK   DOSCHGFILEPTR, DOSQFILEINFO (it moves the position)
//   SEAM_CLOSE  DOSCLOSE, DOSBUFRESET, DosCommit (the calls that make data
//               durable)
//   SEAM_DIR    DOSMKDIR, DOSRMDIR, DOSDELETE, DOSMOVE
//
// What an injected failure looks like (the call does nothing else):
//   open     handle -1, action 0 (open) or 1 (create), result 2 or 80
//   read     *bytesRead 0xFFFF, result 13
//   write    *bytesWritten 0xFFFF, result 13, nothing written
//   seek     *newPos 0xFFFFFFFF, result 13, position unchanged
//            (DOSQFILEINFO: result 6)
//   close    DOSCLOSE: result 6, and the handle is closed all the same
//            (its buffered data reaches the file: a failed sync, not a
//            lost write); DOSBUFRESET: result 6, data stays buffered
//   dir      result 0xFFFF (DOSMOVE: 87), nothing changed
//
// Read-only files (SeamReadOnlyFiles): the host behaves as read-only media
// or files the user may only read: every DOSOPEN that creates or asks for
// write access fails with DOS_ERR_ACCESS (handle -1), and DOSMKDIR,
// DOSRMDIR, DOSDELETE and DOSMOVE fail as above.  Opens for reading work.
//
// Host mapping: tests that set QV_DRIVES or change the working directory
// call HostFsReset() (platform/hostfs.h) afterwards; SeamReset() does not
// touch the mapping.
#pragma once
#include <cstdint>

enum SeamClass : uint8_t {
    SEAM_OPEN = 0,
    SEAM_READ,
    SEAM_WRITE,
    SEAM_SEEK,
    SEAM_CLOSE,
    SEAM_DIR,
    SEAM_ANY,
    SEAM_CLASS_COUNT
};

// Disarms every fault, sets every counter to 0 and puts back the real clock.
void SeamReset();

// Arms a fault: the nth call of the class counted from now fails (1: the
// very next one); n = 0 disarms the class.  When persistent is true, every
// later call of the class fails as well (a device that has died).  One
// fault per class; arming a class again replaces its fault.
void SeamFailAt(SeamClass cls, uint32_t n, bool persistent = false);

// Calls of the class counted since the last SeamReset.
uint32_t SeamCalls(SeamClass cls);

// Failures injected since the last SeamReset (all classes).  A fault loop
// ends when an operation completes with this still 0.
uint32_t SeamFailures();

// A replaceable decision function, consulted for every counted call after
// the armed faults: return true to make this call fail.  callNumber is the
// call's number within its class since SeamReset (1 for the first).
// Null (the default) injects nothing.  SeamReset removes it.
using SeamHook = bool (*)(SeamClass cls, uint32_t callNumber);
void SeamSetHook(SeamHook hook);

// Makes every file read-only (true) or writable again (false); SeamReset
// makes them writable.
void SeamReadOnlyFiles(bool on);

// Fixes the clock that DOSGETDATETIME reports (the weekday is computed).
// stepHundredths: how far the clock advances after each DOSGETDATETIME
// (0: it stands still).  Out-of-range fields are clamped to their range.
void SeamSetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hours, uint8_t minutes,
                  uint8_t seconds, uint8_t hundredths, uint32_t stepHundredths = 0);
// Back to the host's local time.
void SeamRealClock();

// ---------------------------------------------------------------- for the platform calls

// Call counters and whether any fault or hook is armed (the counting is
// inline so that it costs the hot file calls next to nothing).
extern uint32_t seamCalls[SEAM_CLASS_COUNT];
extern bool seamArmed;
// True while SeamReadOnlyFiles holds the files read-only.
extern bool seamReadOnly;
// Decides, after the counting, whether this call fails.
bool SeamDecide(SeamClass cls);
// Counts one call of the class (and of SEAM_ANY); true when it must fail.
inline bool SeamShouldFail(SeamClass cls) {
    ++seamCalls[cls];
    ++seamCalls[SEAM_ANY];
    return seamArmed && SeamDecide(cls);
}
// True, and *dateTime filled (12-byte record), while the test clock is set.
bool SeamClockRead(uint8_t *dateTime);

// ---------------------------------------------------------------- recording the host's changes

// Power-cut tests record every host call that changes a file or a
// directory, after it succeeded, in the order made: they replay the
// records as the disk could hold them after a power cut at any point.
// Host paths are as the platform passed them; fd is the host descriptor
// (the recorder may fstat it, and must not close or move it).  A write is
// reported in the parts the host took (a failed write reports none).  Not
// recorded: the calls of the file tree (DosTree*), and the write-back
// hints (sync_file_range), which make nothing durable.
enum SeamChange : uint8_t {
    SEAM_CREATED,   // path, fd: a new file (open with O_CREAT that made it)
    SEAM_WROTE,     // fd, offset, data, size
    SEAM_RESIZED,   // fd, size (ftruncate)
    SEAM_SYNCED,    // fd: its data durable (fdatasync)
    SEAM_REMOVED,   // path (unlink)
    SEAM_RENAMED,   // path to path2 (rename, replacing path2 or not)
    SEAM_MADE_DIR,  // path (mkdir)
    SEAM_GONE_DIR,  // path (rmdir)
    SEAM_SYNCED_DIR // path: the directory's entries durable (fsync)
};
struct SeamChangeRecord {
    SeamChange kind;
    int fd;
    const char *path;
    const char *path2;
    uint64_t offset;
    const void *data;
    uint64_t size;
};
using SeamRecorder = void (*)(const SeamChangeRecord &change);
// Installs the recorder (null: none, the default); SeamReset keeps it.
void SeamSetRecorder(SeamRecorder recorder);
extern SeamRecorder seamRecorder;
inline void SeamNote(SeamChange kind, int fd, const char *path, const char *path2 = nullptr,
                     uint64_t offset = 0, const void *data = nullptr, uint64_t size = 0) {
    if (seamRecorder != nullptr)
        seamRecorder(SeamChangeRecord{kind, fd, path, path2, offset, data, size});
}
