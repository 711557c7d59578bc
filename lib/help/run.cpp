// RUN: a run of a help database: beginning it, the files it records,
// creates, moves and deletes, its commit and its put-back, and putting
// back a run a journal shows unfinished.  The order of writes is in run.h.
#include "help/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "help/hlp.h"
#include "platform/api.h"
#include "screen/err.h"
#include "util/file.h"
#include "util/journal.h"

int16_t hlpJournalRuns = 0;
int16_t hlpRunUndone = 0;

bool RunRecorded() {
    return JournalRecording();
}

bool RunUnderWay() {
    return !JournalIdle();
}

// ---------------------------------------------------------------- locks

// The run's exclusive lock on its database, from the first look for a
// journal to the end of the run (HlpClose); -1 while none is held.
static int16_t runLock = -1;

// The index's name for the journal's (for messages).
static std::string IndexOf(const char *name) {
    char index[HLP_NAME_SIZE];
    std::snprintf(index, sizeof index, "%s", name);
    FileSetExtension(index, sizeof index, HLPINDEX);
    return index;
}

// Takes the run's lock on the database of the file name.  Another run (or
// a reader) that holds it for all of RUN_LOCK_WAIT_MS ends this program:
// nothing has been read or changed yet.
static void LockForRun(const char *name) {
    if (runLock != -1)
        return;
    int16_t lock = -1;
    uint16_t rc = DosLock(name, true, RUN_LOCK_WAIT_MS, &lock);
    if (rc == DOS_ERR_LOCKED) {
        ErrMessagePrintf("The help database %.100s is in use", IndexOf(name).c_str());
        std::exit(1);
    }
    if (rc == NO_ERROR)
        runLock = lock;
}

// A run writes none of the database's own files through a link (the
// platform creates and opens none for writing so): one that is a link
// ends the program before anything is read or changed.
static void RefuseLinks(const char *name) {
    for (const char *ext : {HLPINDEX, HLPVOL, HLPVOLNEW, HLPJOURNAL}) {
        char own[HLP_NAME_SIZE];
        std::snprintf(own, sizeof own, "%s", name);
        if (!FileSetExtension(own, sizeof own, ext) || !DosIsLink(own))
            continue;
        ErrMessagePrintf("The help database file %.100s is a symbolic link: nothing is done", own);
        std::exit(1);
    }
}

void RunUnlock() {
    if (runLock == -1 || RunUnderWay())
        return;
    DosUnlock(runLock);
    runLock = -1;
}

bool RunReadLock(const char *index, int16_t *lock) {
    *lock = -1;
    uint16_t rc = DosLock(index, false, RUN_LOCK_WAIT_MS, lock);
    if (rc == DOS_ERR_LOCKED) {
        ErrMessagePrintf("The help database %.100s is in use", IndexOf(index).c_str());
        return false;
    }
    return true;
}

void RunReadUnlock(int16_t *lock) {
    if (*lock != -1)
        DosUnlock(*lock);
    *lock = -1;
}

bool RunLeftUnfinished(const char *index) {
    if (RunUnderWay())
        return false; // this process's own run
    char journal[HLP_NAME_SIZE];
    std::snprintf(journal, sizeof journal, "%s", index);
    DosStamp there;
    if (!FileSetExtension(journal, sizeof journal, HLPJOURNAL) || !DosFileStamp(journal, &there))
        return false;
    std::string name = IndexOf(index);
    ErrMessagePrintf("The help database %.100s was left by an interrupted run: "
                     "any run of qvvol on it puts it back",
                     name.c_str());
    return true;
}

// ---------------------------------------------------------------- the database's run

// The name of one of the database's files: the index's name with ext.
static void NameWith(const Hlp *hlp, const char *ext, char *name) {
    std::strcpy(name, hlp->name);
    FileSetExtension(name, HLP_NAME_SIZE, ext);
}

// A run that ended before it was done left its journal: the database is
// put back as it was before that run, before the next run reads it.  Only
// a program that runs changes does it: a reader (the help viewer) may find
// the journal of a run that is still under way in another process.
bool RunPutBackUnfinished(const Hlp *hlp) {
    if (!hlpJournalRuns || RunRecorded())
        return true; // a reader, or this process's own run
    return HlpPutBack(hlp->name) >= 0;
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
    HlpTableFileNames(FileText(table), dir, &names);
    HlpTableFileNames(FileText(fresh), dir, &names);
    for (const JournalHeld &f : held)
        if (FileSameName(f.name.c_str(), table) || FileSameName(f.name.c_str(), fresh))
            HlpTableFileNames(f.bytes, dir, &names);
    return names;
}

// A journal that cannot be trusted is kept under another name, and the
// database, which may hold part of a run, is to be made whole by a
// rebuild of its index: -2, after the message.
static bool SyncNamesOf(const char *name) {
    return DosSyncDir(name) == NO_ERROR;
}

static int16_t SetAside(const char *journal) {
    char aside[HLP_NAME_SIZE];
    std::snprintf(aside, sizeof aside, "%s", journal);
    FileSetExtension(aside, sizeof aside, HLPJOURNALASIDE);
    DosStamp there;
    if (DosFileStamp(aside, &there))
        DOSDELETE(aside, 0); // an older one: this one is the newer news
    std::string index = IndexOf(journal);
    if (DOSMOVE(journal, aside, 0) != NO_ERROR || !SyncNamesOf(aside)) {
        ErrMessagePrintf("The journal %.100s cannot be trusted and could not be set aside",
                         journal);
        return -1;
    }
    ErrMessagePrintf("The journal %.100s cannot be trusted: it is kept as %.100s", journal, aside);
    ErrMessagePrintf("The help database %.100s may hold part of a run: run qvcheck --rebuild on it",
                     index.c_str());
    return -2;
}

int16_t HlpPutBack(const char *name) {
    char journal[HLP_NAME_SIZE];
    std::snprintf(journal, sizeof journal, "%s", name);
    FileParse(journal);
    if (!FileSetExtension(journal, sizeof journal, HLPJOURNAL))
        return -1;
    LockForRun(journal);
    RefuseLinks(journal);
    int16_t r = JournalRecover(journal, DatabaseFiles);
    if (r == -2)
        return SetAside(journal);
    if (r == -1)
        ErrMessagePrintf("Unable to put back the unfinished run recorded in %s",
                         FileShownName(journal).c_str());
    return r;
}

bool RunWatchIndex(const Hlp *hlp) {
    char index[HLP_NAME_SIZE];
    NameWith(hlp, HLPINDEX, index);
    return JournalWatch(hlp->index->handle, index) == 0;
}

// Starts recording the run (when the program asks for runs): the index and,
// for a new database, the table are recorded before anything changes.
bool RunBeginDatabase(const Hlp *hlp, bool creating) {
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
              (!creating || JournalSync() == 0) && (creating || RunWatchIndex(hlp));
    if (!ok) {
        JournalRollback();
        ErrMessagePrintf("Unable to write the journal %s", FileShownName(journal).c_str());
    }
    return ok;
}

void RunEndDatabase(const char *index, bool whole) {
    int16_t committed = whole ? JournalCommit() : -1;
    if (committed == -2) {
        hlpRunUndone = 1;
        ErrMessagePrintf("Unable to make the end of the run durable in %.100s", index);
        return;
    }
    if (committed != 0) {
        JournalRollback();
        hlpRunUndone = 1;
        ErrMessagePrintf("Unable to write the help database %s: it is as it was before",
                         FileShownName(index).c_str());
    }
}

// ---------------------------------------------------------------- changes under the run

int16_t RunBegin(const char *journal) {
    return JournalBegin(journal);
}

int16_t RunRecord(const char *name) {
    return JournalFile(name, false);
}

int16_t RunKeep(std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (JournalFile(name, true) != 0)
            return -1;
    return JournalSync();
}

int16_t RunCreateFile(const char *name) {
    int16_t fd = RunKeep({name}) == 0 ? FileCreate(name) : -1;
    if (fd != -1 && RunCreated(name) != 0) {
        FileClose(fd);
        return -1;
    }
    return fd;
}

int16_t RunCreated(const char *name) {
    return JournalCreated(name);
}

int16_t RunCreateNew(const char *name, int16_t *handle) {
    return JournalCreate(name, handle);
}

int16_t RunDeleteNow(const char *name) {
    return RunKeep({name}) == 0 && DOSDELETE(name, 0) == 0 ? 0 : -1;
}

int16_t HlpRemoveFile(const char *name) {
    if (RunRecorded())
        return JournalDeleteLater(name);
    return DOSDELETE(name, 0) == 0 ? 0 : -1;
}

int16_t RunMove(const char *from, const char *to) {
    return JournalMove(from, to);
}

int16_t RunOrder(int16_t handle) {
    return JournalOrder(handle);
}

void RunForget(int16_t handle) {
    JournalUnwatch(handle);
}

int16_t RunSync() {
    return JournalSync();
}

int16_t RunCommit() {
    return JournalCommit();
}

int16_t RunPutBack() {
    return JournalRollback();
}
