// JOURNAL: the rollback journal that makes one run of the volume manager
// change a help database as one unit.  While a run is under way, every
// file it changes is recorded before the first change: its size at the
// start (and, for a file that is rewritten in place or replaced, all its
// bytes), the original of every block it overwrites inside that size, the
// moves of files and the files to delete once the run is done.  The
// journal is made durable before the first change it protects, and is
// removed only after everything the run wrote is durable.  A run that
// ends in between (a kill, a crash, a power cut, a failed write) leaves
// the journal; the next open finds it and puts every file back as it was
// before the run.  Files the journal does not know are not touched.
//
// Journal file (integers little-endian): the 8 bytes "QVJRNL02", then
// records, each
//
//   Offset  Size  Content
//   0       1     type: 'I', 'N', 'F', 'B', 'M', 'L' or 'C'
//   1       2     P, the payload's length
//   3       1     head check: the XOR of bytes 0 to 2 and 0x5A
//   4       P     payload
//   4+P     4     check: FNV-1a (32-bit) over the type, P and the payload
//
//   Type  Payload
//   I     the journal's own identity, first of all records: device (8),
//         inode (8) of the journal file
//   N     a file the run made where none was: file id (2), its device (8)
//         and inode (8) once made
//   F     file: id (2, the F records' order from 0), existed (1: 0 the
//         file was not there), size at the start (4), name length (1),
//         name (normalised, at most 255 bytes)
//   B     original bytes: file id (2), offset (4), the bytes (1 to 32,768,
//         all inside the file's size at the start)
//   M     move: from-name length (1), from-name, to-name length (1), to-name
//   L     delete at the end: name length (1), name
//   C     the run is done (no payload): only the L records are left to do
//
// Reading a journal, a last record cut short ends it: a run killed while
// writing it had not yet changed what it protects.  Any other fault (a
// record that fails its check or does not make sense: a name that is not
// normalised, a block outside its file's size, a file id not recorded
// before, an identity that is not the journal file's own) makes the whole
// journal untrusted: none of it is acted on, all or nothing.
//
// Putting back (no C record), the records are undone from the last to the
// first: B writes the bytes back; F deletes a file that was not there (a
// journal read from disk: only while the file still has the identity its
// N record holds), or cuts it back to its size; M moves the file back when it stands only at
// its new name, and removes a copy left at the new name when the old one
// is still there; L does nothing.  Finishing (a C record): the L files
// are deleted.  Either way the journal is deleted last, so an end in the
// middle is put back or finished again by the next open.
//
// A journal found on disk is untrusted input: putting it back, a record
// acts only on a file of the journal's own database (JournalRecover's
// scope), and one naming any other file is skipped, the file left as it
// is (reported once).  A move is put back when either of its names is
// the database's; the copy left at the new name is removed only when its
// bytes are a prefix of (or equal to) the file at the old name.
//
// Invariants of a run (journalState ACTIVE):
//   1. Every F record is in the journal before its file is first changed;
//      the journal is durable before any change that a record not yet
//      durable protects: JournalSync before the change, or, for a watched
//      file, the platform before its bytes reach the host (DosWriteAfter).
//      A file the run creates where none was is the one exception: its
//      bytes may reach the disk first, since no table names it before the
//      journal is durable (a power cut then leaves it as a file of no
//      database; a killed process leaves the journal to delete it).
//   2. A block overwritten inside the file's size at the start has its
//      original in a B record, taken before the first overwrite.
//   3. Nothing is deleted during a run: deletions wait for the C record.
//   4. After a failed journal write nothing more is changed: every call
//      but JournalRollback fails (the first with the message "Unable to
//      write the journal %s"), and the run is put back at its end or exit
//      from the records written before.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum JournalState : uint8_t {
    JOURNAL_IDLE,   // no run under way: files are written as they are
    JOURNAL_ACTIVE, // a run is recorded
    JOURNAL_UNDONE, // the run was put back: nothing more may be written
};
extern JournalState journalState;
// True while a run is recorded (ACTIVE); true while none is under way (IDLE).
bool JournalRecording();
bool JournalIdle();

// Where no record's protection is needed (journalState not ACTIVE) the
// calls below do nothing and succeed.  Results: 0, or -1 (nothing may then
// be changed: invariant 4).

// Starts a run: creates the journal file (which must not exist).
int16_t JournalBegin(const char *journalName);
// Records a file before the run first changes it (once per run; later
// calls return at once): its size, or that it is not there; with keep,
// all its bytes as well.  A file recorded without keep and not yet
// changed may be recorded again with keep.  The caller makes the records
// durable (JournalSync) before its first change of the file: a volume's
// appends do it in the record writers, so that the syncs of a run are few.
int16_t JournalFile(const char *name, bool keep);
// Creates a file for the run (FileCreate; *handle, or -1), recorded first
// with all its bytes; when the file is there its records are made durable
// before it is cut (its bytes are about to go).  A file that is not there
// needs no sync, and its appends no order (JournalOrder does nothing for
// the handle until JournalUnwatch): until the table names it, no reader
// takes it for part of the database (invariant 1).  The records are still
// handed to the host first, so that a killed process leaves them.
int16_t JournalCreate(const char *name, int16_t *handle);
// The file of the handle is changed in place: JournalBlock saves the
// originals of what it overwrites, and none of its bytes reach the host
// before those records are durable.  The file must be recorded first.
int16_t JournalWatch(int16_t handle, const char *name);
// The handle is closed: it is no longer the watched or created file's.
void JournalUnwatch(int16_t handle);
// Saves the original of the n bytes at the offset of the watched handle's
// file (the part inside its size at the start) unless saved before.
int16_t JournalBlock(int16_t handle, uint32_t offset, uint16_t n);
// Makes every record written so far durable.
int16_t JournalSync();
// The handle's file is about to be changed (appended to) for the first
// time since it was recorded: none of its bytes reach the host before the
// records written so far are durable (kept by the platform: no sync now).
// Later calls for the same open file do nothing.
int16_t JournalOrder(int16_t handle);
// Before one overwrite: JournalBlock (a watched file's order is kept by
// the platform, so no sync is needed here).
int16_t JournalBeforeWrite(int16_t handle, uint32_t offset, uint16_t n);
// Records a move of from to to, before it is made.
int16_t JournalMove(const char *from, const char *to);
// Records a file to delete once the run is done (instead of now).
int16_t JournalDeleteLater(const char *name);

// Ends the run: everything it wrote must be durable.  Makes the run's
// files and their names durable (the directories synced), writes the C
// record when L records are there, deletes their files and the journal,
// and makes those deletions durable.  0; -1 when the run is not done (the
// caller puts it back); -2 when it is done but its end could not be made
// durable (a power cut may still put it back).
int16_t JournalCommit();
// Puts the run back now (in process); the state becomes UNDONE.
int16_t JournalRollback();

// A file as a journal on disk recorded it at the start of its run: the
// bytes its B records hold (whole when they cover all of its size).
struct JournalHeld {
    std::string name;
    std::string bytes;
    bool whole;
};
// The files a journal on disk may act on beyond those in its own
// directory (the database's index, table and the rest): normalised names,
// chosen by the journal's owner from the files on disk and held.
using JournalScope = std::vector<std::string> (*)(const char *journalName,
                                                  const std::vector<JournalHeld> &held);

// At open: puts back (or finishes) the run a journal of this name
// records, acting only on files in the journal's directory or named by
// scope (may be null).  1 done, 0 no journal, -1 it could not be done
// (the journal stays), -2 the journal cannot be trusted (it is not whole,
// it is not this file's own, or another user wrote it): nothing is done
// and it stays.
int16_t JournalRecover(const char *journalName, JournalScope scope = nullptr);
// A file the run recorded as not there has been made: its identity is
// recorded (and handed to the host), so that a put-back from disk deletes
// it only while it is the file the run made.
int16_t JournalCreated(const char *name);
