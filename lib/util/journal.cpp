// JOURNAL: recording a run of the volume manager and putting it back (the
// layout and the invariants are in journal.h).  Files are reached through
// the platform's calls only, by their normalised names.
#include "util/journal.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/bytes.h"
#include "util/file.h"

JournalState journalState = JOURNAL_IDLE;

namespace {

constexpr char MAGIC[8] = {'Q', 'V', 'J', 'R', 'N', 'L', '0', '2'};
constexpr size_t HEAD = 4;           // type, payload length, head check
constexpr size_t FRAME = 8;          // the head and the record's check
constexpr uint16_t CHUNK = 32768;    // most bytes of one B record
constexpr size_t NAME_MAX_LEN = 255; // the longest normalised name
// The largest journal read back: a run's records are the whole index and
// table, whole volumes it replaces (at most 1 MB each) and small records.
// A larger file is no journal of this system's; it is left for the user.
constexpr uint32_t JOURNAL_MAX = 256u << 20;

struct JFile {
    std::string name;
    bool existed;
    uint32_t size;                      // at the start of the run
    bool kept;                          // all its bytes are in the journal
    bool changed;                       // a change of it was protected already
    bool fresh;                         // created by the run where none was
    bool identified;                    // its N record is written
    int16_t handle;                     // watched (or fresh) handle, or -1
    std::map<uint32_t, uint32_t> saved; // B records: offset -> end
};

struct Run {
    std::string journal;
    int16_t handle = -1;
    bool unsynced = false;
    bool failed = false; // a journal write failed: nothing more is changed
    std::vector<JFile> files;
    std::vector<std::string> deletes;
    std::vector<std::string> named; // files whose names the run makes or moves
};
Run run;
bool exitHandlerSet = false;

// Makes the names in the directories that hold the files durable (each
// directory once): a new, moved or deleted name reaches the disk only
// with a sync of its directory.
bool SyncNames(const std::vector<std::string> &names) {
    std::vector<std::string> done;
    for (const std::string &name : names) {
        size_t slash = name.rfind('\\');
        std::string dir = slash == name.npos ? std::string() : name.substr(0, slash + 1);
        bool seen = false;
        for (const std::string &d : done)
            seen = seen || FileSameName(d.c_str(), dir.c_str());
        if (seen)
            continue;
        uint16_t rc = DosSyncDir(name.c_str());
        if (rc != NO_ERROR && rc != DOS_ERR_OPEN) // none: nothing was named there
            return false;
        done.push_back(dir);
    }
    return true;
}

// ---------------------------------------------------------------- platform helpers

int16_t OpenExisting(const std::string &name, bool write) {
    int16_t h = -1;
    uint16_t action = 0;
    uint16_t mode = (write ? OPEN_ACCESS_READWRITE : OPEN_ACCESS_READONLY) | OPEN_SHARE_DENYNONE;
    if (DOSOPEN(name.c_str(), &h, &action, 0, FILE_NORMAL, FILE_OPEN, mode, 0) != NO_ERROR)
        return -1;
    return h;
}

int16_t CreateNew(const std::string &name) {
    int16_t h = -1;
    uint16_t action = 0;
    if (DOSOPEN(name.c_str(), &h, &action, 0, FILE_NORMAL, FILE_CREATE | FILE_TRUNCATE,
                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0) != NO_ERROR)
        return -1;
    return h;
}

// A directory search, so that a file that is there but cannot be opened
// is not taken for one that is not.  (It ends a search under way: none is
// while a journal is begun or read.)
bool Exists(const std::string &name) {
    uint16_t search = 1, count = 1;
    FILEFINDBUF found;
    DOSFINDFIRST(name.c_str(), &search, FILE_NORMAL | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY,
                 &found, FILEFINDBUF_SIZE, &count, 0);
    DOSFINDCLOSE(1);
    return count == 1;
}

bool SizeOf(int16_t h, uint32_t *size) {
    return DOSCHGFILEPTR(h, 0, FILE_END, size) == NO_ERROR;
}

bool ReadAt(int16_t h, uint32_t at, uint8_t *buf, uint16_t n) {
    uint32_t pos = 0;
    uint16_t got = 0;
    return DOSCHGFILEPTR(h, static_cast<int32_t>(at), FILE_BEGIN, &pos) == NO_ERROR && pos == at &&
           DOSREAD(h, buf, n, &got) == NO_ERROR && got == n;
}

bool WriteAt(int16_t h, uint32_t at, const uint8_t *buf, uint16_t n) {
    uint32_t pos = 0;
    uint16_t done = 0;
    return DOSCHGFILEPTR(h, static_cast<int32_t>(at), FILE_BEGIN, &pos) == NO_ERROR && pos == at &&
           DOSWRITE(h, buf, n, &done) == NO_ERROR && done == n;
}

// The head's check byte: any one byte of the head damaged changes it, so
// that a damaged length is never taken for a record cut short.
uint8_t HeadCheck(const uint8_t *head) {
    return static_cast<uint8_t>(head[0] ^ head[1] ^ head[2] ^ 0x5A);
}

uint32_t Check(uint8_t type, const uint8_t *payload, uint16_t n) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
    mix(type);
    mix(static_cast<uint8_t>(n & 0xFF));
    mix(static_cast<uint8_t>(n >> 8));
    for (uint16_t i = 0; i < n; i++)
        mix(payload[i]);
    return h;
}

void PutName(std::vector<uint8_t> *p, const std::string &name) {
    p->push_back(static_cast<uint8_t>(name.size()));
    p->insert(p->end(), name.begin(), name.end());
}

// A name as the writers record it: normalised (drive letter, colon,
// backslash, no "." or ".." directories, no NUL).  Anything else in a
// journal is not followed.
bool NameSound(const std::string &name) {
    if (name.size() < 4 || name[1] != ':' || name[2] != '\\' || name.find('\0') != name.npos)
        return false;
    char d = name[0];
    if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')))
        return false;
    std::string path = name.substr(2) + "\\";
    return path.find("\\.\\") == path.npos && path.find("\\..\\") == path.npos &&
           path.find("\\\\") == path.npos;
}

// The name as it is recorded: normalised, as the platform resolves it;
// empty when it cannot be.
std::string Normal(const char *name) {
    char buf[NAME_MAX_LEN + 1];
    if (std::strlen(name) > NAME_MAX_LEN)
        return "";
    std::strcpy(buf, name);
    FileParse(buf, sizeof buf);
    return NameSound(buf) ? std::string(buf) : std::string();
}

// ---------------------------------------------------------------- writing records

// A failed journal write ends the run's changes (invariant 4): every later
// call fails, and the run is put back at its end (or exit) from the
// records written so far.
int16_t Fail() {
    if (!run.failed && fileMessageHook != nullptr) {
        std::string text = "Unable to write the journal " + run.journal;
        fileMessageHook(text.c_str());
    }
    run.failed = true;
    return -1;
}

// The result of a call that may record: -1 once the run has failed, or
// when it was put back; 1 when no run is recorded (the call does nothing).
int16_t Gate() {
    if (journalState == JOURNAL_IDLE)
        return 1;
    return journalState == JOURNAL_ACTIVE && !run.failed ? 0 : -1;
}

// The record being written: type, length, payload and check, built in
// place (a run writes hundreds of B records; each is one write).
std::vector<uint8_t> record;

// Writes the record whose payload (n bytes) stands in record after its
// 3-byte head.
int16_t WriteRecord(uint8_t type, uint16_t n) {
    record.resize(HEAD + static_cast<size_t>(n) + 4);
    record[0] = type;
    put2(record.data() + 1, n);
    record[3] = HeadCheck(record.data());
    put4(record.data() + HEAD + n, Check(type, record.data() + HEAD, n));
    uint32_t end = 0;
    uint16_t done = 0;
    if (run.handle == -1 || DOSCHGFILEPTR(run.handle, 0, FILE_END, &end) != NO_ERROR ||
        DOSWRITE(run.handle, record.data(), static_cast<uint16_t>(record.size()), &done) !=
            NO_ERROR ||
        done != record.size())
        return Fail();
    run.unsynced = true;
    return 0;
}

int16_t Append(uint8_t type, const std::vector<uint8_t> &payload) {
    if (payload.size() > 0xFFFF - FRAME)
        return Fail();
    record.resize(HEAD + payload.size());
    std::copy(payload.begin(), payload.end(), record.begin() + HEAD);
    return WriteRecord(type, static_cast<uint16_t>(payload.size()));
}

// Saves [from, to) of the file, read through the handle, in B records of
// at most CHUNK bytes, each read straight into the record.
int16_t SaveRange(uint16_t id, int16_t h, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to;) {
        uint16_t n = static_cast<uint16_t>(to - at < CHUNK ? to - at : CHUNK);
        record.resize(HEAD + 6 + static_cast<size_t>(n));
        put2(record.data() + HEAD, id);
        put4(record.data() + HEAD + 2, at);
        if (!ReadAt(h, at, record.data() + HEAD + 6, n) ||
            WriteRecord('B', static_cast<uint16_t>(6 + n)) != 0)
            return Fail();
        at += n;
    }
    return 0;
}

// The identity (device and inode) of the named file as 16 payload bytes;
// false when there is no such file.
bool Identity(const std::string &name, std::vector<uint8_t> *p) {
    DosStamp st;
    if (!DosFileStamp(name.c_str(), &st))
        return false;
    size_t at = p->size();
    p->resize(at + 16);
    put4(p->data() + at, static_cast<uint32_t>(st.device));
    put4(p->data() + at + 4, static_cast<uint32_t>(st.device >> 32));
    put4(p->data() + at + 8, static_cast<uint32_t>(st.inode));
    put4(p->data() + at + 12, static_cast<uint32_t>(st.inode >> 32));
    return true;
}

// The N record of a file the run made where none was, once it is there:
// a put-back from disk deletes only a file that still has this identity.
int16_t NoteIdentity(JFile *f, uint16_t id) {
    if (f->existed || f->identified)
        return 0;
    std::vector<uint8_t> p(2);
    put2(p.data(), id);
    if (!Identity(f->name, &p))
        return 0; // not made yet
    f->identified = true;
    return Append('N', p);
}

JFile *Find(const std::string &name) {
    for (JFile &f : run.files)
        if (FileSameName(f.name.c_str(), name.c_str()))
            return &f;
    return nullptr;
}

uint16_t IdOf(const JFile *f) {
    return static_cast<uint16_t>(f - run.files.data());
}

// Saves all the bytes of a recorded file that has not been changed yet.
int16_t Keep(JFile *f) {
    if (f->kept || !f->existed || f->size == 0) {
        f->kept = true;
        return 0;
    }
    int16_t h = OpenExisting(f->name, false);
    if (h == -1)
        return Fail();
    int16_t r = SaveRange(IdOf(f), h, 0, f->size);
    DOSCLOSE(h);
    if (r == 0)
        f->kept = true;
    return r;
}

void AtExit() {
    if (journalState == JOURNAL_ACTIVE)
        JournalRollback();
}

struct Scope;
// Puts back (or finishes) the journal's run; a null scope: every file (the
// journal this process wrote itself).
int16_t Recover(const char *journalName, Scope *scope);

} // namespace

// ---------------------------------------------------------------- a run

bool JournalRecording() {
    return journalState == JOURNAL_ACTIVE;
}

bool JournalIdle() {
    return journalState == JOURNAL_IDLE;
}

int16_t JournalBegin(const char *journalName) {
    if (journalState == JOURNAL_ACTIVE || Exists(journalName))
        return -1;
    run = Run{};
    run.journal = journalName;
    run.handle = CreateNew(run.journal);
    uint16_t done = 0;
    // The journal's name is durable before anything it protects changes.
    if (run.handle == -1 || DOSWRITE(run.handle, MAGIC, sizeof MAGIC, &done) != NO_ERROR ||
        done != sizeof MAGIC || !SyncNames({run.journal})) {
        if (run.handle != -1)
            DOSCLOSE(run.handle), DOSDELETE(journalName, 0);
        run = Run{};
        return -1;
    }
    // The journal's own identity comes first: a journal that does not
    // carry its own is none this system wrote for this file.
    std::vector<uint8_t> self;
    if (!Identity(run.journal, &self) || Append('I', self) != 0) {
        DOSCLOSE(run.handle), DOSDELETE(journalName, 0);
        run = Run{};
        return -1;
    }
    run.unsynced = true;
    journalState = JOURNAL_ACTIVE;
    // The run's files are synced together at its end (JournalCommit).
    DosDeferSyncs();
    if (!exitHandlerSet) {
        std::atexit(AtExit);
        exitHandlerSet = true;
    }
    return 0;
}

int16_t JournalFile(const char *name, bool keep) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    std::string n = Normal(name);
    if (n.empty())
        return Fail();
    JFile *f = Find(n);
    if (f == nullptr) {
        JFile fresh{n, false, 0, false, false, false, false, -1, {}};
        int16_t h = OpenExisting(n, false);
        if (h != -1) {
            fresh.existed = SizeOf(h, &fresh.size);
            DOSCLOSE(h);
            if (!fresh.existed)
                return Fail();
        }
        std::vector<uint8_t> p(7);
        put2(p.data(), static_cast<uint16_t>(run.files.size()));
        p[2] = fresh.existed ? 1 : 0;
        put4(p.data() + 3, fresh.size);
        PutName(&p, n);
        if (Append('F', p) != 0)
            return -1;
        if (!fresh.existed)
            run.named.push_back(n);
        run.files.push_back(fresh);
        f = &run.files.back();
    }
    if (keep && !f->changed && Keep(f) != 0)
        return -1;
    return 0;
}

int16_t JournalCreate(const char *name, int16_t *handle) {
    *handle = -1;
    if (JournalFile(name, true) != 0)
        return -1;
    JFile *f = Find(Normal(name));
    if (f == nullptr || f->existed) {
        if (JournalSync() != 0)
            return -1;
    } else if (DOSBUFRESET(run.handle) != NO_ERROR) {
        return Fail(); // handed to the host, so that a killed process leaves the record
    }
    *handle = FileCreate(name);
    if (f != nullptr && !f->existed) {
        f->handle = *handle;
        f->fresh = true;
        if (*handle != -1 && (NoteIdentity(f, IdOf(f)) != 0 || DOSBUFRESET(run.handle) != 0))
            return Fail();
    }
    return *handle == -1 ? -1 : 0;
}

int16_t JournalCreated(const char *name) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    JFile *f = Find(Normal(name));
    if (f == nullptr || f->existed || f->identified)
        return 0;
    if (NoteIdentity(f, IdOf(f)) != 0 || DOSBUFRESET(run.handle) != NO_ERROR)
        return Fail();
    return 0;
}

int16_t JournalWatch(int16_t handle, const char *name) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    JFile *f = Find(Normal(name));
    if (f == nullptr)
        return Fail();
    f->handle = handle;
    // The platform hands none of the file's bytes to the host before the
    // journal's records are durable (invariant 1): the originals its
    // blocks save need no sync of their own.
    if (DosWriteAfter(handle, run.handle) != NO_ERROR)
        return Fail();
    return 0;
}

void JournalUnwatch(int16_t handle) {
    for (JFile &f : run.files)
        if (f.handle == handle)
            f.handle = -1;
}

int16_t JournalBlock(int16_t handle, uint32_t offset, uint16_t n) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    JFile *f = nullptr;
    for (JFile &g : run.files)
        if (g.handle == handle)
            f = &g;
    if (f == nullptr)
        return 0; // a file no run changes
    f->changed = true;
    uint32_t end = offset + n < f->size ? offset + n : f->size;
    if (f->kept || offset >= end)
        return 0;
    auto it = f->saved.upper_bound(offset);
    if (it != f->saved.begin() && std::prev(it)->second >= end)
        return 0; // saved before (a block is saved whole, at its offset)
    if (SaveRange(IdOf(f), handle, offset, end) != 0)
        return -1;
    f->saved[offset] = end;
    // The file's bytes wait for this original too (invariant 1).
    return DosWriteAfter(handle, run.handle) == NO_ERROR ? 0 : Fail();
}

int16_t JournalOrder(int16_t handle) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    for (const JFile &f : run.files)
        if (f.fresh && f.handle == handle)
            return 0; // no order: see JournalCreate
    if (DosWaitsFor(handle, run.handle))
        return 0;
    return DosWriteAfter(handle, run.handle) == NO_ERROR ? 0 : Fail();
}

int16_t JournalSync() {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    for (JFile &f : run.files)
        if (NoteIdentity(&f, IdOf(&f)) != 0)
            return -1;
    if (!run.unsynced)
        return 0;
    if (DosCommit(run.handle) != NO_ERROR)
        return Fail();
    run.unsynced = false;
    return 0;
}

int16_t JournalBeforeWrite(int16_t handle, uint32_t offset, uint16_t n) {
    // A watched file waits for the journal in the platform (JournalWatch).
    return JournalBlock(handle, offset, n);
}

int16_t JournalMove(const char *from, const char *to) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    std::string a = Normal(from), b = Normal(to);
    if (a.empty() || b.empty())
        return Fail();
    std::vector<uint8_t> p;
    PutName(&p, a);
    PutName(&p, b);
    run.named.push_back(a);
    run.named.push_back(b);
    return Append('M', p) == 0 ? JournalSync() : -1;
}

int16_t JournalDeleteLater(const char *name) {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    std::string n = Normal(name);
    if (n.empty())
        return Fail();
    std::vector<uint8_t> p;
    PutName(&p, n);
    if (Append('L', p) != 0)
        return -1;
    run.deletes.push_back(n);
    return 0;
}

int16_t JournalCommit() {
    if (int16_t g = Gate(); g != 0)
        return g > 0 ? 0 : -1;
    // Deleting the journal is the commit; the C record is needed only when
    // deletions are left to finish after it (a journal that stays because
    // its deletion did not reach the disk puts back a run that was done,
    // which leaves the database as it was before the run).
    // Its files' bytes and names are durable before the journal goes.
    run.named.push_back(run.journal);
    if (DosSyncDeferred() != NO_ERROR || !SyncNames(run.named))
        return -1; // a file of the run is not durable: the caller puts it back
    if (!run.deletes.empty() && (Append('C', {}) != 0 || JournalSync() != 0))
        return -1;
    DOSCLOSE(run.handle);
    run.handle = -1;
    for (const std::string &name : run.deletes)
        DOSDELETE(name.c_str(), 0);
    // A journal that stays would put the run back at the next open.
    if (DOSDELETE(run.journal.c_str(), 0) != NO_ERROR)
        return -1;
    std::vector<std::string> gone = run.deletes;
    gone.push_back(run.journal);
    journalState = JOURNAL_IDLE;
    run = Run{};
    // Until its deletion is durable, a power cut could still put it back.
    return SyncNames(gone) ? 0 : -2;
}

int16_t JournalRollback() {
    if (journalState != JOURNAL_ACTIVE)
        return journalState == JOURNAL_IDLE ? 0 : -1;
    journalState = JOURNAL_UNDONE;
    run.failed = true;
    DosSyncDeferred(); // the put-back syncs what it writes
    if (run.handle != -1)
        DOSCLOSE(run.handle);
    run.handle = -1;
    return Recover(run.journal.c_str(), nullptr) == 1 ? 0 : -1;
}

// ---------------------------------------------------------------- reading a journal

namespace {

struct Record {
    uint8_t type;
    const uint8_t *p;
    uint16_t n;
};

struct Known {
    std::string name;
    bool existed;
    uint32_t size;
    std::vector<uint8_t> identity; // N: as the run made it (16 bytes), or none
};

struct Parsed {
    std::vector<uint8_t> self; // the journal file's identity
    std::vector<Record> recs;
    std::vector<Known> files;
    bool trusted = false;
};

bool TakeName(const uint8_t *p, uint16_t n, uint16_t *at, std::string *name) {
    if (*at >= n)
        return false;
    uint8_t len = p[*at];
    if (len == 0 || len > NAME_MAX_LEN || *at + 1 + len > n)
        return false;
    name->assign(reinterpret_cast<const char *>(p + *at + 1), len);
    *at = static_cast<uint16_t>(*at + 1 + len);
    return NameSound(*name);
}

// The most payload bytes a record of the type may carry; -1 for a type
// no writer uses.
int32_t MostPayload(uint8_t type) {
    switch (type) {
    case 'I': return 16;
    case 'N': return 18;
    case 'F': return 8 + NAME_MAX_LEN;
    case 'B': return 6 + CHUNK;
    case 'M': return 2 * (1 + NAME_MAX_LEN);
    case 'L': return 1 + NAME_MAX_LEN;
    case 'C': return 0;
    default: return -1;
    }
}

// True when the n bytes at the end of the journal are the start of a
// record that a run ended in the middle of writing (its head, as far as
// it is there, is one a writer makes).
bool CutShort(const uint8_t *p, size_t n) {
    if (MostPayload(p[0]) < 0)
        return false;
    if (n < HEAD)
        return n < 3 || get2(p + 1) <= MostPayload(p[0]);
    return p[3] == HeadCheck(p) && get2(p + 1) <= MostPayload(p[0]) && n < FRAME + get2(p + 1);
}

// One record that is there whole and passed its check, taken into the
// parse; false when it does not make sense after those before it.
bool TakeRecord(const Record &r, Parsed *out) {
    uint16_t pos = 0;
    std::string a, b;
    std::vector<Known> *files = &out->files;
    if (out->recs.empty() != (r.type == 'I'))
        return false; // the identity comes first, and only there
    if (r.type == 'I')
        return r.n == 16 && std::memcmp(r.p, out->self.data(), 16) == 0;
    if (r.type == 'N' && r.n == 18) {
        uint16_t id = get2(r.p);
        if (id >= files->size() || (*files)[id].existed)
            return false;
        (*files)[id].identity.assign(r.p + 2, r.p + 18);
        return true;
    }
    if (r.type == 'F' && r.n >= 8) {
        pos = 7;
        bool ok =
            get2(r.p) == files->size() && r.p[2] <= 1 && TakeName(r.p, r.n, &pos, &a) && pos == r.n;
        if (ok)
            files->push_back({a, r.p[2] == 1, get4(r.p + 3), {}});
        return ok;
    }
    if (r.type == 'B' && r.n > 6) {
        uint16_t id = get2(r.p);
        uint64_t end = static_cast<uint64_t>(get4(r.p + 2)) + (r.n - 6u);
        return id < files->size() && end <= (*files)[id].size;
    }
    if (r.type == 'M')
        return TakeName(r.p, r.n, &pos, &a) && TakeName(r.p, r.n, &pos, &b) && pos == r.n;
    if (r.type == 'L')
        return TakeName(r.p, r.n, &pos, &a) && pos == r.n;
    return r.type == 'C' && r.n == 0;
}

// Reads the journal's records (self: the journal file's own identity).
// It is trusted when it is whole: its magic, its identity first, every
// record passing its check and making sense, up to its end or to a last
// record cut short (a run that ended while writing it had not yet changed
// what it protects).  Anything else (a damaged byte, a journal of another
// file) leaves it untrusted, and none of it is acted on.  A file that
// holds no more than the start of the magic holds no record.
Parsed Parse(const std::vector<uint8_t> &j, const std::vector<uint8_t> &self) {
    Parsed out;
    out.self = self;
    if (j.size() < sizeof MAGIC) {
        out.trusted = j.empty() || std::memcmp(j.data(), MAGIC, j.size()) == 0;
        return out;
    }
    if (std::memcmp(j.data(), MAGIC, sizeof MAGIC) != 0)
        return out;
    size_t at = sizeof MAGIC;
    while (at + FRAME <= j.size()) {
        Record r{j[at], j.data() + at + HEAD, get2(j.data() + at + 1)};
        if (j[at + 3] != HeadCheck(j.data() + at))
            break; // not a head a writer made: untrusted below
        if (at + FRAME + r.n > j.size())
            break;
        if (get4(j.data() + at + HEAD + r.n) != Check(r.type, r.p, r.n) || !TakeRecord(r, &out)) {
            out.recs.clear();
            out.files.clear();
            return out;
        }
        out.recs.push_back(r);
        at += FRAME + r.n;
    }
    out.trusted = at == j.size() || CutShort(j.data() + at, j.size() - at);
    if (!out.trusted)
        out.recs.clear(), out.files.clear();
    return out;
}

bool ReadJournal(const char *name, std::vector<uint8_t> *j) {
    int16_t h = OpenExisting(name, false);
    uint32_t size = 0;
    if (h == -1)
        return false;
    bool ok = SizeOf(h, &size) && size <= JOURNAL_MAX;
    if (ok) {
        j->resize(size);
        for (uint32_t at = 0; ok && at < size;) {
            uint16_t n = static_cast<uint16_t>(size - at < CHUNK ? size - at : CHUNK);
            ok = ReadAt(h, at, j->data() + at, n);
            at += n;
        }
    }
    DOSCLOSE(h);
    return ok;
}

// The files a journal read from disk may act on: those in its directory
// and the names its owner adds.  A name outside is reported once.
struct Scope {
    std::string journal;
    std::string dir; // the journal's directory, ending in a backslash
    std::vector<std::string> names;
    bool reported = false;
};

std::string DirOf(const std::string &name) {
    size_t slash = name.rfind('\\');
    return slash == name.npos ? std::string() : name.substr(0, slash + 1);
}

bool InScope(const Scope *scope, const std::string &name) {
    if (scope == nullptr || FileSameName(DirOf(name).c_str(), scope->dir.c_str()))
        return true;
    for (const std::string &own : scope->names)
        if (FileSameName(own.c_str(), name.c_str()))
            return true;
    return false;
}

// True when the name is the database's; otherwise the record is skipped
// (reported the first time).
bool Allowed(Scope *scope, const std::string &name) {
    if (InScope(scope, name))
        return true;
    if (!scope->reported && fileMessageHook != nullptr) {
        std::string text = "The journal " + scope->journal +
                           " names a file outside the help database, left as it is: " + name;
        fileMessageHook(text.c_str());
    }
    scope->reported = true;
    return false;
}

// The bytes at the start of the run of each file the records hold: the
// first B record of a range is its original.  Sized by the records, not
// by the recorded size, so a crafted size allocates nothing.
std::vector<JournalHeld> Held(const std::vector<Record> &recs, const std::vector<Known> &files) {
    std::vector<JournalHeld> held;
    std::vector<std::vector<bool>> covered(files.size());
    for (const Known &f : files)
        held.push_back({f.name, std::string(), f.existed && f.size == 0});
    for (const Record &r : recs) {
        if (r.type != 'B')
            continue;
        uint16_t id = get2(r.p);
        uint32_t at = get4(r.p + 2), n = r.n - 6u;
        std::string &bytes = held[id].bytes;
        if (bytes.size() < at + n)
            bytes.resize(at + n), covered[id].resize(at + n);
        for (uint32_t i = 0; i < n; i++)
            if (!covered[id][at + i])
                bytes[at + i] = static_cast<char>(r.p[6 + i]), covered[id][at + i] = true;
    }
    for (size_t id = 0; id < files.size(); id++)
        if (files[id].existed && held[id].bytes.size() == files[id].size)
            held[id].whole =
                std::find(covered[id].begin(), covered[id].end(), false) == covered[id].end();
    return held;
}

// True when the file at prefix holds the first bytes of the file at whole
// (or all of them): a copy of it, partial or complete.
bool IsPrefixOf(const std::string &prefix, const std::string &whole) {
    int16_t a = OpenExisting(prefix, false), b = OpenExisting(whole, false);
    uint32_t na = 0, nb = 0;
    bool ok = a != -1 && b != -1 && SizeOf(a, &na) && SizeOf(b, &nb) && na <= nb;
    std::vector<uint8_t> x(CHUNK), y(CHUNK);
    for (uint32_t at = 0; ok && at < na;) {
        uint16_t n = static_cast<uint16_t>(na - at < CHUNK ? na - at : CHUNK);
        ok = ReadAt(a, at, x.data(), n) && ReadAt(b, at, y.data(), n) &&
             std::memcmp(x.data(), y.data(), n) == 0;
        at += n;
    }
    if (a != -1)
        DOSCLOSE(a);
    if (b != -1)
        DOSCLOSE(b);
    return ok;
}

// Opens the file for writing back, made again when it has gone.
int16_t OpenForRestore(const std::string &name) {
    int16_t h = OpenExisting(name, true);
    return h != -1 ? h : CreateNew(name);
}

bool UndoBytes(const Record &r, const std::vector<Known> &files) {
    int16_t h = OpenForRestore(files[get2(r.p)].name);
    if (h == -1)
        return false;
    bool ok = WriteAt(h, get4(r.p + 2), r.p + 6, static_cast<uint16_t>(r.n - 6));
    return DOSCLOSE(h) == NO_ERROR && ok;
}

// The name without its extension (from the last dot after the last
// backslash).
std::string Stem(const std::string &name) {
    size_t dot = name.rfind('.'), slash = name.rfind('\\');
    return dot == name.npos || (slash != name.npos && dot < slash) ? name : name.substr(0, dot);
}

// True when a put-back from disk may delete the file its run recorded as
// not there: it is still the file the run made (its N record), or it is
// empty (made, and killed before its N record), or it is one of the
// journal's own database's files (the journal's name with another
// extension, made and written by one call).  No other file is deleted.
bool StillMade(const Known &f, const Scope *scope) {
    std::vector<uint8_t> now;
    if (!f.identity.empty() && Identity(f.name, &now) && now == f.identity)
        return true;
    if (FileSameName(Stem(f.name).c_str(), Stem(scope->journal).c_str()))
        return true;
    DosStamp st;
    return DosFileStamp(f.name.c_str(), &st) && st.size == 0;
}

bool UndoFile(const Known &f, const Scope *scope) {
    if (!f.existed) {
        if (!Exists(f.name) || (scope != nullptr && !StillMade(f, scope)))
            return true;
        return DOSDELETE(f.name.c_str(), 0) == NO_ERROR;
    }
    int16_t h = OpenForRestore(f.name);
    if (h == -1)
        return false;
    bool ok = DOSNEWSIZE(h, f.size) == NO_ERROR;
    return DOSCLOSE(h) == NO_ERROR && ok;
}

// A move is put back: the file goes back to its old name, or a copy left
// at the new name (the old one is still there) is removed; a file at the
// new name that is no copy of the old one stays.
bool UndoMove(const Record &r, Scope *scope) {
    uint16_t pos = 0;
    std::string from, to;
    TakeName(r.p, r.n, &pos, &from);
    TakeName(r.p, r.n, &pos, &to);
    if (!InScope(scope, from) && !Allowed(scope, to))
        return true;
    bool atFrom = Exists(from), atTo = Exists(to);
    if (atFrom && atTo && !IsPrefixOf(to, from)) {
        Allowed(scope, to); // reported when it is not the database's
        return true;
    }
    if (atFrom)
        return !atTo || DOSDELETE(to.c_str(), 0) == NO_ERROR;
    if (!atTo || DOSMOVE(to.c_str(), from.c_str(), 0) == NO_ERROR)
        return true;
    // Across file systems: a copy, then the new name goes.
    int16_t src = OpenExisting(to, false), dst = CreateNew(from);
    uint32_t size = 0;
    bool ok = src != -1 && dst != -1 && SizeOf(src, &size) && FileCopy(dst, 0, src, 0, size) == 1;
    if (dst != -1)
        ok = DOSCLOSE(dst) == NO_ERROR && ok;
    if (src != -1)
        DOSCLOSE(src);
    return ok && DOSDELETE(to.c_str(), 0) == NO_ERROR;
}

// One record undone (no C record), unless it names a file that is not
// the database's.
bool Undo(const Record &r, const std::vector<Known> &files, Scope *scope) {
    if (r.type == 'B')
        return !Allowed(scope, files[get2(r.p)].name) || UndoBytes(r, files);
    if (r.type == 'F')
        return !Allowed(scope, files[get2(r.p)].name) || UndoFile(files[get2(r.p)], scope);
    if (r.type == 'M')
        return UndoMove(r, scope);
    return true;
}

// One record finished (after a C record): an L file is deleted.
bool Finish(const Record &r, Scope *scope) {
    uint16_t pos = 0;
    std::string name;
    if (r.type != 'L' || !TakeName(r.p, r.n, &pos, &name) || !Allowed(scope, name) || !Exists(name))
        return true;
    return DOSDELETE(name.c_str(), 0) == NO_ERROR;
}

// The journal's records, checked against its own identity.
Parsed Read(const char *journalName, const std::vector<uint8_t> &j) {
    std::vector<uint8_t> self;
    Identity(journalName, &self);
    return Parse(j, self);
}

bool OwnedHere(const char *journalName) {
    DosStamp st;
    return DosFileStamp(journalName, &st) && st.owner == DosUser();
}

int16_t Recover(const char *journalName, Scope *scope) {
    if (!Exists(journalName))
        return 0;
    std::vector<uint8_t> j;
    if (!ReadJournal(journalName, &j))
        return -1;
    Parsed parsed = Read(journalName, j);
    // A journal that is not whole, or that another user wrote, is acted on
    // in no part.
    if (!parsed.trusted || (scope != nullptr && !OwnedHere(journalName)))
        return -2;
    const std::vector<Record> &recs = parsed.recs;
    const std::vector<Known> &files = parsed.files;
    bool done = !recs.empty() && recs.back().type == 'C';
    bool ok = true;
    for (size_t i = recs.size(); i-- > 0;)
        ok = (done ? Finish(recs[i], scope) : Undo(recs[i], files, scope)) && ok;
    // What was put back is durable (its names too) before the journal
    // goes, and the journal's deletion before the next run begins.
    std::vector<std::string> names = {journalName};
    for (const Known &f : files)
        if (InScope(scope, f.name))
            names.push_back(f.name);
    for (const Record &r : recs) {
        uint16_t pos = 0;
        std::string name;
        while (r.type == 'M' && TakeName(r.p, r.n, &pos, &name))
            if (InScope(scope, name))
                names.push_back(name);
    }
    if (!ok || !SyncNames(names))
        return -1;
    return DOSDELETE(journalName, 0) == NO_ERROR && SyncNames({journalName}) ? 1 : -1;
}

} // namespace

int16_t JournalRecover(const char *journalName, JournalScope owner) {
    std::string journal = Normal(journalName);
    if (journal.empty())
        return Exists(journalName) ? -1 : 0;
    Scope scope{journal, DirOf(journal), {}};
    if (owner != nullptr && Exists(journal)) {
        std::vector<uint8_t> j;
        if (!ReadJournal(journal.c_str(), &j))
            return -1;
        Parsed parsed = Read(journal.c_str(), j);
        for (const std::string &name : owner(journal.c_str(), Held(parsed.recs, parsed.files))) {
            std::string n = Normal(name.c_str());
            if (!n.empty())
                scope.names.push_back(n);
        }
    }
    return Recover(journal.c_str(), &scope);
}
