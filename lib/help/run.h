// RUN: a run of a help database, the one door to the journal (util/
// journal.h) for the help database and the programs on it.  A run begins
// before the first change of a database and ends by its commit, or is put
// back; in between, each file is recorded before the run first changes
// it, and files are created, moved and deleted through the calls below.
// The journal's first rule (a file's record is in the journal, and
// durable, before the change it protects) is kept here and in the journal
// itself: a caller says what it is about to change, and changes it only
// when the call succeeded.
//
// The order of writes in a run:
//
//   Step  What                                             Call
//   ----  -----------------------------------------------  --------------------
//   1     an unfinished run that a journal shows is put     RunPutBackUnfinished
//         back, before the run reads the database
//   2     the journal is created; the index, the table and  RunBeginDatabase,
//         the new table beside it are recorded              RunBegin
//   3     a file replaced, rewritten or deleted at once is  RunKeep, RunCreateFile,
//         recorded whole, and the record made durable       RunDeleteNow
//   4     a file appended to is recorded (its size); its    RunRecord, RunOrder,
//         appends wait in the platform for the records      RunCreateNew
//   5     an index block overwritten has its original       (the B-tree layer)
//         saved first; the index's bytes wait for it
//   6     a move is recorded, durable, before it is made    RunMove
//   7     files to delete wait for the end                  HlpRemoveFile
//   8     the volume table is written once, at the end      (voltable)
//   9     commit: every file of the run durable, then the   RunCommit,
//         deletions, the journal deleted last               RunEndDatabase
//   -     or put back: every file as it was before the run  RunPutBack
//
// Where no run is recorded (a program that runs no changes), the calls
// record nothing and succeed; results are 0, or -1 (nothing may then be
// changed).
#pragma once
#include <cstdint>
#include <initializer_list>

struct Hlp;

// Runs: when hlpJournalRuns is 1 (the volume manager sets it), each
// HlpOpen or HlpCreate starts a run that changes the database as one unit
// and HlpClose ends it: everything written is made durable and the
// journal removed, or, when something could not be written, the database
// is put back as it was and hlpRunUndone set.  An exit before HlpClose
// puts the run back.  With hlpJournalRuns set, every HlpOpen and HlpCreate
// first puts back a run that a journal shows unfinished (a reader leaves
// it: the run may be under way elsewhere).  A program that changes the
// database in steps ends one run and begins the next with HlpNextRun
// (hlp.h): each step is then committed, or put back, on its own, in the
// order of writes below.
extern int16_t hlpJournalRuns;
extern int16_t hlpRunUndone;

// ---------------------------------------------------------------- sharing
// A run holds an exclusive lock on its database (the host's advisory lock
// on the database's directory, platform DosLock) from before it looks for
// a journal (HlpPutBack) to its end (HlpClose); a reader holds a shared
// one while it opens the database and while it looks a topic up and opens
// its volume, not while a topic is shown.  Either waits at most
// RUN_LOCK_WAIT_MS for the other: a run then ends the program with "The
// help database %s is in use" and status 1, having changed nothing; a
// reader says the same and fails.
constexpr uint32_t RUN_LOCK_WAIT_MS = 5000;
// Gives up the run's lock once no run is under way.
void RunUnlock();
// A reader's lock on the database of the index name: false after the
// message; *lock for RunReadUnlock (-1 when the database has no
// directory to lock).
bool RunReadLock(const char *index, int16_t *lock);
void RunReadUnlock(int16_t *lock);
// For a reader holding its lock: true, after a message naming the
// command that puts it back, when a journal beside the index shows a run
// that ended before it was done (no live run holds it).
bool RunLeftUnfinished(const char *index);

// True while a run is recorded in this process.
bool RunRecorded();
// True from a run's beginning to its end (also once it was put back:
// nothing more may be written then).
bool RunUnderWay();

// Puts back the run that the journal of the index name shows unfinished
// (what a run does first): 1 put back or finished, 0 no journal, -1 it
// could not be done (a message; the journal stays), -2 the journal could
// not be trusted: it is set aside (HLPJOURNALASIDE) and the database
// reported as needing a rebuild of its index, nothing else changed.
// Takes the run's lock first, and ends the program when a database file
// is a symbolic link or the lock is held elsewhere for too long.
int16_t HlpPutBack(const char *name);
// Step 1 for the database of the handle, in a program that runs changes
// (a reader leaves a journal alone); false when it could not be done.
bool RunPutBackUnfinished(const Hlp *hlp);

// Step 2 for the database (when the program asks for runs): the index
// (whole for a new database) and the table are recorded before anything
// changes; an open index is watched.  False after a message.
bool RunBeginDatabase(const Hlp *hlp, bool creating);
// The open index of the handle is changed in place under the run.
bool RunWatchIndex(const Hlp *hlp);
// Step 9 for the database whose files are all written and closed (whole)
// or not: the commit, or the run put back with hlpRunUndone set and the
// message "Unable to write the help database %s: it is as it was before".
void RunEndDatabase(const char *index, bool whole);

// Starts a run whose journal is the named file (which must not exist).
int16_t RunBegin(const char *journal);
// The file is about to be appended to: its size is recorded (no sync).
int16_t RunRecord(const char *name);
// The files are about to be replaced, rewritten or deleted: their bytes
// are recorded whole and made durable (one sync for all).
int16_t RunKeep(std::initializer_list<const char *> names);
// Creates (or empties) the file after RunKeep: the open handle, or -1.
int16_t RunCreateFile(const char *name);
// The file, recorded as not there, has been made (a put-back from disk
// deletes it only while it is the file made).
int16_t RunCreated(const char *name);
// Creates a volume file for appends (JournalCreate): *handle, or -1.
int16_t RunCreateNew(const char *name, int16_t *handle);
// Deletes the file now, after RunKeep.
int16_t RunDeleteNow(const char *name);
// Deletes a file: at the end of the run when a run is recorded (a run put
// back keeps it), else now.  0, or -1.
int16_t HlpRemoveFile(const char *name);
// Records a move of from to to, durable, before it is made; the name from
// is made durable first.
int16_t RunMove(const char *from, const char *to);
// The handle's file is about to be appended to (step 4).
int16_t RunOrder(int16_t handle);
// The handle is closed: the run no longer knows it.
void RunForget(int16_t handle);
// Makes every record written so far durable.
int16_t RunSync();
// Ends the run: everything it wrote must be durable.
int16_t RunCommit();
// Puts the run back now.
int16_t RunPutBack();
