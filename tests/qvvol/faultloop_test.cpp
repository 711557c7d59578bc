// Fault loops: qvvol's compile (/B), add (/A), delete (/D) and move (/M)
// run in process (qvvol_main) in a forked child, with the Nth platform file
// call failing (once, or from the Nth call on: a device that has died), for
// N = 1, 2, ... until a run completes without reaching the fault.  After
// every run, however it ended (crashes, sanitizer reports and hangs fail),
// the database must be consistent: the index passes the B-tree checker, the
// database opens as the next run opens it, every live index entry names a
// header (of its own symbol) in a volume the table lists, and what the
// database held before the run is still there (entries, table lines and
// the files of the volumes the operation does not touch).  A device that
// dies in the middle of a run leaves a journal that the next open (once
// the device is back) puts back; what it leaves beyond that is counted and
// fails the loop.  One allowance: the Contents volume, made anew by every
// run, may be left missing, empty or cut short by a rebuild that failed
// (the run says so, the next run makes it again).
//
// Beside "fail here", "die here": the child ends with SIGKILL at the Nth
// call, for every N of the run; the next open must find every file byte
// for byte as before the run or as the run left it, or, for the
// interactive form, whose every step is a run of its own, as a session
// that ended after one of the earlier steps left it (a later death never
// finds fewer steps done).
//
// Also the volume table cases the table fuzzer found (lines of 255
// characters, long hand-edited lines, "=" in names).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "btree/buf.h"
#include "btree/check.h"
#include "help/hlp.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "qvvol/e2e.h"
#include "support/child.h"
#include "screen/err.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QV_LSAN_DISABLE() __lsan_disable()
// The allocator's quarantine of freed blocks grows the test process, and
// with it the cost of each fork: it is emptied before each child.
extern "C" void __sanitizer_purge_allocator();
#define QV_PURGE_ALLOCATOR() __sanitizer_purge_allocator()
// A child of a sanitized process costs some 30 ms: past the first calls
// (opening the database), every third call is made to fail.
constexpr uint32_t QV_EVERY_CALL_UP_TO = 64, QV_STEP_AFTER = 3;
#else
#define QV_LSAN_DISABLE()    ((void)0)
#define QV_PURGE_ALLOCATOR() ((void)0)
constexpr uint32_t QV_EVERY_CALL_UP_TO = 0xFFFFFFFF, QV_STEP_AFTER = 1;
#endif

int qvvol_main(int argc, char **argv);

using namespace e2e;

namespace {

// ---------------------------------------------------------------- the seam, shared with the child

// The child's platform calls, counted in memory the test can read after the
// child has ended (however it ended).
struct SeamShared {
    uint32_t failAt;     // the call that fails; 0: none
    bool persistent;     // every later call fails as well
    uint32_t calls;      // calls made
    uint32_t failures;   // calls made to fail
    int32_t failedClass; // class of the first failed call
    int32_t onlyClass;   // when not -1, only calls of this class count
    bool die;            // the process ends (SIGKILL) at call failAt instead
};
SeamShared *shared = nullptr;

bool ChildHook(SeamClass cls, uint32_t) {
    if (shared->onlyClass != -1 && cls != shared->onlyClass)
        return false;
    uint32_t n = ++shared->calls;
    if (shared->die && n == shared->failAt)
        kill(getpid(), SIGKILL);
    bool fail =
        shared->failAt != 0 && (n == shared->failAt || (shared->persistent && n > shared->failAt));
    if (fail && shared->failures++ == 0)
        shared->failedClass = cls;
    return fail;
}

const char *ClassName(int32_t cls) {
    static const char *const names[] = {"open", "read", "write", "seek", "close", "dir", "any"};
    return cls >= 0 && cls < SEAM_CLASS_COUNT ? names[cls] : "?";
}

// ---------------------------------------------------------------- volumes

// The topics of a volume: the offset of each first header with the
// symbols of its headers (first and aliases).
using Topics = std::map<uint32_t, std::set<std::string>>;

// Parses a volume; false (and *where) when it is not a sequence of whole
// records of the format.
bool ParseVolume(const std::string &bytes, Topics *topics, size_t *where) {
    const auto *v = reinterpret_cast<const uint8_t *>(bytes.data());
    size_t n = bytes.size(), pos = 0;
    uint32_t topic = 0;
    bool afterHeader = false;
    for (; pos < n; *where = pos) {
        *where = pos;
        if (v[pos] != HLP_MARK) {
            size_t len = v[pos];
            if (pos + len + 1 >= n || v[pos + len + 1] != len)
                return false;
            pos += len + 2;
            afterHeader = false;
            continue;
        }
        if (pos + 4 > n)
            return false;
        uint8_t k = v[pos + 1];
        if (k == HLP_K_END) {
            if (v[pos + 2] != HLP_K_END || v[pos + 3] != HLP_MARK)
                return false;
            pos += 4;
            afterHeader = false;
            continue;
        }
        size_t r = v[pos + 2] | (v[pos + 3] << 8);
        if ((k != HLP_K_TOPIC && k != HLP_K_ALIAS) || r < 6 || pos + r + 8 > n)
            return false;
        size_t s = v[pos + 4];
        if (s + 6 > r || v[pos + 5 + s] != r - s - 6)
            return false;
        if (v[pos + r + 4] != (r & 0xFF) || v[pos + r + 5] != (r >> 8) || v[pos + r + 6] != k ||
            v[pos + r + 7] != HLP_MARK)
            return false;
        if (k == HLP_K_ALIAS && !afterHeader)
            return false;
        if (k == HLP_K_TOPIC)
            topic = static_cast<uint32_t>(pos);
        (*topics)[topic].insert(bytes.substr(pos + 5, s));
        afterHeader = true;
        pos += r + 8;
    }
    return true;
}

// ---------------------------------------------------------------- the fixture

struct Op {
    std::vector<std::string> args; // after the program name
    std::string keys;              // QV_KEYS, when questions are asked
    std::string drives;            // QV_DRIVES beside C:
    int16_t changing;              // the volume whose line and file may change, or -1
    bool deletes;                  // its entries may be marked deleted
    int16_t cache = 0;             // block cache buffers, when not the default
    // The form: the keys of the sessions that end after each step but the
    // last, in order.
    std::vector<std::string> steps = {};
};

// What the database held before the loop.
struct Before {
    std::map<std::string, std::string> files; // relative path -> bytes
    std::vector<Entry> entries;
    std::vector<std::string> table;
};

class FaultLoop : public Scratch {
protected:
    std::string log; // the child's standard output and error

    void SetUp() override {
        Scratch::SetUp();
        // Every run makes its files durable several times: on a memory file
        // system when there is one, a loop of a thousand runs takes seconds.
        std::string shm = MakeMemoryScratchDir("qvfault");
        if (!shm.empty()) {
            RemoveScratchDir(dir);
            dir = shm;
            dosDir = DosName(dir);
        }
        log = dir + ".log";
        void *mem = mmap(nullptr, sizeof(SeamShared), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mem, MAP_FAILED);
        shared = static_cast<SeamShared *>(mem);
    }
    void TearDown() override {
        munmap(shared, sizeof(SeamShared));
        shared = nullptr;
        std::filesystem::remove(log);
        Scratch::TearDown();
    }

    // Runs qvvol with the arguments in a forked child, the seam failing the
    // failAt-th call (0: none); the child's wait status.
    int RunChild(const Op &op, uint32_t failAt, bool persistent, int32_t onlyClass = -1,
                 bool die = false) {
        *shared = SeamShared{failAt, persistent && !die, 0, 0, -1, onlyClass, die};
        std::fflush(stdout);
        std::fflush(stderr);
        QV_PURGE_ALLOCATOR();
        pid_t pid = fork();
        if (pid == 0)
            Child(op);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    [[noreturn]] void Child(const Op &op) {
        support::ChildStart(dir, log, op.drives, op.keys);
        // A run that ends by exit() leaves its buffers: not what is tested here.
        QV_LSAN_DISABLE();
        std::vector<std::string> args = {"qvvol"};
        args.insert(args.end(), op.args.begin(), op.args.end());
        std::vector<char *> argv = support::ChildArgv(args);
        if (op.cache != 0)
            buf_init(op.cache);
        SeamReset();
        SeamSetHook(ChildHook);
        int rc = qvvol_main(static_cast<int>(args.size()), argv.data());
        std::exit(rc);
    }

    Before Capture() const {
        return Before{Snapshot(), IndexEntries(Path("HELP.QVX")), TableLines(Read("HELP.QVV"))};
    }

    // What is wrong with the database after a run; empty when nothing.
    // *soft gets what a device that dies in the middle of a run can leave
    // (nothing else is written after the failing call): an index whose
    // blocks were written only in part, a volume renamed whose table was
    // not written, entries of headers that never reached the volume.
    std::string Problems(const Before &before, const Op &op, std::string *soft = nullptr) const {
        std::ostringstream out, partial;
        std::ostringstream &late = soft != nullptr ? partial : out;
        // Opened first, as the next run opens it (a run left unfinished is
        // put back, a table left under its new name is put in place).
        HlpPutBack(Dos("help").c_str());
        if (Hlp *hlp = HlpOpen(Dos("help").c_str()); hlp != nullptr)
            HlpClose(hlp);
        else
            out << "table: the database does not open\n";
        BTREECHECK check;
        bool sound = BtreeCheckFile(Path("HELP.QVX").c_str(), &check) == 1;
        if (!sound)
            late << "index: " << check.message << "\n";
        std::string tableBytes = Read("HELP.QVV");
        if (!tableBytes.empty() && tableBytes.size() >= 2 &&
            tableBytes.substr(tableBytes.size() - 2) != "\r\n")
            out << "table: last line without CR LF\n";
        std::vector<std::string> table = TableLines(tableBytes);
        // Volumes of the table, parsed.  The Contents volume is made anew by
        // every run: a rebuild that failed leaves it missing, empty or cut
        // short (and says so) until the next run, which makes it again.
        std::vector<Topics> topics(table.size());
        std::vector<bool> rebuilt(table.size());
        for (size_t k = 0; k < table.size(); k++) {
            if (table[k].empty())
                continue;
            std::string host = VolumeHostPath(TableFile(table[k]));
            std::string bytes = std::filesystem::exists(host) ? Slurp(host) : "";
            size_t where = 0;
            bool whole = ParseVolume(bytes, &topics[k], &where);
            if (table[k].rfind("Contents=", 0) == 0 && (!whole || bytes.empty()))
                rebuilt[k] = true;
            else if (!whole)
                late << "volume " << k << ": not whole records at " << where << "\n";
        }
        // Every live entry names a header of its symbol in a listed volume.
        std::vector<Entry> entries = IndexEntries(Path("HELP.QVX"));
        for (const Entry &e : entries) {
            uint32_t off = e.second & HLP_MAX_OFFSET, vol = (e.second >> 20) & 0x3FF;
            if (vol >= table.size() || table[vol].empty()) {
                (sound ? out : late)
                    << "entry " << e.first << ": volume " << vol << " is not listed\n";
                continue;
            }
            auto t = topics[vol].find(off);
            if (rebuilt[vol])
                continue;
            if (t == topics[vol].end() || t->second.count(e.first) == 0)
                late << "entry " << e.first << ": no header at " << off << " of volume " << vol
                     << "\n";
        }
        // What was there before is there still.
        std::multiset<Entry> now(entries.begin(), entries.end());
        for (const Entry &e : before.entries) {
            int16_t vol = static_cast<int16_t>((e.second >> 20) & 0x3FF);
            if (op.deletes && vol == op.changing)
                continue;
            auto it = now.find(e);
            if (it == now.end())
                late << "entry " << e.first << " of volume " << vol << " lost\n";
            else
                now.erase(it);
        }
        for (size_t k = 0; k < before.table.size(); k++) {
            if (static_cast<int16_t>(k) == op.changing ||
                before.table[k].rfind("Contents=", 0) == 0)
                continue;
            if (k >= table.size() || table[k] != before.table[k]) {
                out << "table line " << k << " changed\n";
                continue;
            }
            if (before.table[k].empty())
                continue;
            std::string host = VolumeHostPath(TableFile(table[k]));
            std::string rel = std::filesystem::relative(host, dir).string();
            auto was = before.files.find(rel);
            if (was != before.files.end() &&
                (!std::filesystem::exists(host) || Slurp(host) != was->second))
                out << "volume " << k << " changed\n";
        }
        // The volume under the operation, unless deleted, holds what it held
        // (a compile appends) wherever the table now names it.
        if (!op.deletes && op.changing >= 0 &&
            static_cast<size_t>(op.changing) < before.table.size()) {
            std::string was = before.files.at(
                std::filesystem::relative(VolumeHostPath(TableFile(before.table[op.changing])), dir)
                    .string());
            size_t k = static_cast<size_t>(op.changing);
            std::string host = k < table.size() ? VolumeHostPath(TableFile(table[k])) : "";
            std::string now = std::filesystem::exists(host) ? Slurp(host) : "";
            if (now.compare(0, was.size(), was) != 0 || now.size() < was.size())
                late << "volume " << k << " lost what it held\n";
        }
        if (soft != nullptr)
            *soft = partial.str();
        return out.str();
    }

    // The files as the sessions of op.steps leave them, each run on the
    // database as it was before.
    std::vector<std::map<std::string, std::string>>
    StepStates(const std::map<std::string, std::string> &before, const Op &op) {
        std::vector<std::map<std::string, std::string>> states;
        for (const std::string &keys : op.steps) {
            Restore(before);
            Op step = op;
            step.keys = keys;
            int status = RunChild(step, 0, false);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << keys << Slurp(log);
            states.push_back(Snapshot());
            EXPECT_NE(states.back(), before) << keys << ": the step changed nothing";
        }
        return states;
    }

    // Die here: the process ends (SIGKILL) at the nth platform call of the
    // run, for every n.  The next open finds the database byte for byte as
    // it was before the run, as one of the steps between left it, or as the
    // run left it, never with fewer steps done than an earlier death found.
    void Deaths(const std::map<std::string, std::string> &before,
                const std::map<std::string, std::string> &after, const Op &op, uint32_t clean) {
        std::vector<std::map<std::string, std::string>> states = {before};
        for (const auto &s : StepStates(before, op))
            states.push_back(s);
        states.push_back(after);
        uint32_t asBefore = 0, asAfter = 0, between = 0, points = 0;
        size_t reached = 0; // the most steps an earlier death found done
        int reported = 0;
        for (uint32_t n = 1; n <= clean && reported < 8;
             n += n < QV_EVERY_CALL_UP_TO ? 1 : QV_STEP_AFTER) {
            Restore(before);
            if (!op.drives.empty())
                std::filesystem::create_directories(Path("d")); // drive D:
            int status = RunChild(op, n, false, -1, true);
            points++;
            // Opened with the drives of the run, as its next run opens it.
            if (!op.drives.empty())
                setenv("QV_DRIVES", op.drives.c_str(), 1), HostFsReset();
            HlpPutBack(Dos("help").c_str());
            if (Hlp *hlp = HlpOpen(Dos("help").c_str()); hlp != nullptr)
                HlpClose(hlp);
            unsetenv("QV_DRIVES");
            HostFsReset();
            std::map<std::string, std::string> now = Snapshot();
            size_t found = states.size();
            for (size_t k = states.size(); k-- > 0 && found == states.size();)
                if (now == states[k])
                    found = k;
            asBefore += found == 0;
            asAfter += found == states.size() - 1;
            between += found > 0 && found < states.size() - 1;
            if (found < states.size() && found < reached) {
                ADD_FAILURE() << "death at call " << n << ": " << found
                              << " steps done, where an earlier death found " << reached;
                reported++;
            }
            if (found < states.size()) {
                reached = std::max(reached, found);
                continue;
            }
            std::string diff;
            for (const auto &[name, bytes] : now)
                if (before.count(name) == 0 || before.at(name) != bytes)
                    diff += " " + name;
            for (size_t k = 1; k + 1 < states.size(); k++) {
                diff += "\n  against step " + std::to_string(k) + ":";
                for (const auto &[name, bytes] : now)
                    if (states[k].count(name) == 0 || states[k].at(name) != bytes)
                        diff += " " + name;
                for (const auto &[name, bytes] : states[k])
                    if (now.count(name) == 0)
                        diff += " -" + name;
            }
            ADD_FAILURE() << "death at call " << n << " (exit "
                          << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                          << "): neither before nor after the run; changed:" << diff << "\n"
                          << Slurp(log).substr(0, 1000);
            reported++;
        }
        std::printf("%u death points: %u as before the run, %u between its steps, %u as the run "
                    "left it\n",
                    points, asBefore, between, asAfter);
        Restore(before);
    }

    // The fault loop over one operation on the database as it is now.
    void Loop(const Op &op) {
        Before before = Capture();
        ASSERT_TRUE(Problems(before, op).empty()) << Problems(before, op);
        int status = RunChild(op, 0, false);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(log);
        uint32_t clean = shared->calls;
        ASSERT_GT(clean, 0u);
        EXPECT_EQ(Problems(before, op), "") << "after the run without faults";
        Deaths(before.files, Snapshot(), op, clean);
        int reported = 0;
        uint32_t limits = 0;
        std::string firstLimit;
        for (bool persistent : {false, true}) {
            uint32_t n = 1;
            for (; n <= 2 * clean + 20 && reported < 8;
                 n += n < QV_EVERY_CALL_UP_TO ? 1 : QV_STEP_AFTER) {
                Restore(before.files);
                status = RunChild(op, n, persistent);
                std::string childLog = Slurp(log);
                std::string soft;
                std::string problems = Problems(before, op, persistent ? &soft : nullptr);
                if (!soft.empty() && limits++ == 0)
                    firstLimit = "call " + std::to_string(n) + " and later failing (" +
                                 ClassName(shared->failedClass) + "): " + soft.substr(0, 300);
                if (!soft.empty())
                    problems += soft;
                bool crashed = !WIFEXITED(status) ||
                               childLog.find("Sanitizer") != std::string::npos ||
                               childLog.find("runtime error") != std::string::npos;
                if (!problems.empty())
                    problems += "table:\n" + Read("HELP.QVV");
                if (crashed || !problems.empty()) {
                    ADD_FAILURE() << "call " << n << (persistent ? " and later" : "")
                                  << " failing (" << ClassName(shared->failedClass) << "), exit "
                                  << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                                  << ":\n"
                                  << problems.substr(0, 1500) << "output:\n"
                                  << childLog.substr(0, 2000);
                    reported++;
                }
                if (shared->failures == 0)
                    break; // the run completed before the fault
            }
            EXPECT_LE(n, 2 * clean + 20) << "the loop did not end";
        }
        std::printf("%u platform calls in a run; a device dying at %u of them leaves more than "
                    "the run can mend%s%s\n",
                    clean, limits, limits ? ", first: " : "", firstLimit.c_str());
        Restore(before.files);
    }

    // A database of two volumes (and the Contents volume) with enough topics
    // for an index of several blocks.
    void BuildBase() {
        std::string one =
            "+++ Alpha\n+++ First\none\n\n---\n+++ Beta\ntwo\n---\n+++ Contents\nSee Alpha\n---\n";
        std::string two;
        for (int i = 0; i < 40; i++)
            two += "+++ Second topic " + std::to_string(i) + "\nline of topic " +
                   std::to_string(i) + "\n---\n";
        Write("one.txt", one);
        Write("two.txt", two);
        ASSERT_EQ(RunChild({{"help", "one=one.qvd", "one.txt", "/B"}, "", "", -1, false}, 0, false),
                  0)
            << Slurp(log);
        ASSERT_EQ(RunChild({{"help", "two=two.qvd", "two.txt", "/B"}, "", "", -1, false}, 0, false),
                  0)
            << Slurp(log);
        ASSERT_EQ(Table().size(), 3u); // one, Contents, two
    }
    std::vector<std::string> Table() const { return TableLines(Read("HELP.QVV")); }
};

TEST_F(FaultLoop, Compile) {
    BuildBase();
    std::string three;
    for (int i = 0; i < 15; i++)
        three +=
            "+++ Third " + std::to_string(i) + "\n+++ Alias " + std::to_string(i) + "\ntext\n---\n";
    Write("three.txt", three);
    Loop({{"help", "three=three.qvd", "three.txt", "/B"}, "", "", 3, false});
}

// With one buffer the cache writes every block back in the middle of the
// run, the blocks of leaf and root splits included.
TEST_F(FaultLoop, CompileWithTheSmallestCache) {
    BuildBase();
    std::string three;
    for (int i = 0; i < 40; i++)
        three +=
            "+++ Third " + std::to_string(i) + "\n+++ Alias " + std::to_string(i) + "\ntext\n---\n";
    Write("three.txt", three);
    Loop({{"help", "three=three.qvd", "three.txt", "/B"}, "", "", 3, false, 1});
}

TEST_F(FaultLoop, CompileIntoAnExistingVolume) {
    BuildBase();
    Loop({{"help", "one", "one.txt", "/B"}, "", "", 0, false});
}

TEST_F(FaultLoop, Add) {
    BuildBase();
    std::filesystem::copy_file(Path("ONE.QVD"), Path("COPY.QVD"));
    Loop({{"help", "copy", "/A"}, "", "", 3, false});
}

TEST_F(FaultLoop, Delete) {
    BuildBase();
    Loop({{"help", "one", "/D"}, "", "", 0, true});
}

TEST_F(FaultLoop, Move) {
    BuildBase();
    Loop({{"help", "one", "new.qvd", "/M"}, "", "", 0, false});
}

// The interactive form: volume one renamed and moved (Enter, "Move
// file?" Yes), a copy of two added (^A), then one deleted (^D, "Delete
// file?" Yes), each step a run of its own.
TEST_F(FaultLoop, InteractiveSession) {
    BuildBase();
    std::filesystem::copy_file(Path("TWO.QVD"), Path("COPY.QVD"));
    std::string move = "Enter,Ctrl-D,u,n,o,Tab,Ctrl-D,n,e,w,.,q,v,d,F10,Enter,";
    std::string add = "Ctrl-A,c,o,p,y,Tab,c,o,p,y,.,q,v,d,F10,";
    std::string keys = move + add + "Ctrl-PgUp,Ctrl-D,Enter,Esc";
    Loop({{"help"}, keys, "", 0, true, 0, {move + "Esc", move + add + "Esc"}});
    // The run without faults did all of it.
    Op op{{"help"}, keys, "", 0, true};
    ASSERT_EQ(RunChild(op, 0, false), 0) << Slurp(log);
    std::vector<std::string> table = Table();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], "");
    EXPECT_EQ(table[3], "copy=" + Dos("COPY.QVD"));
    EXPECT_FALSE(Exists("NEW.QVD"));
    EXPECT_FALSE(Exists("ONE.QVD"));
}

TEST_F(FaultLoop, MoveToAnotherDriveIntoANewDirectory) {
    BuildBase();
    std::filesystem::create_directories(Path("d"));
    Loop({{"help", "two", "D:\\NEW\\TWO.QVD", "/M"}, "Enter,Enter", "D=" + dir + "/d", 2, false});
}

// A disk that fills during /B: every write from the nth on fails, for n
// over the writes of the run.  The run ends with a message naming what it
// could not write and a status other than 0, and the next open finds the
// database byte for byte as it was before the run.
TEST_F(FaultLoop, DiskFullDuringACompile) {
    BuildBase();
    std::string three;
    for (int i = 0; i < 40; i++)
        three += "+++ Third " + std::to_string(i) + "\ntext of " + std::to_string(i) + "\n---\n";
    Write("three.txt", three);
    Op op{{"help", "three=three.qvd", "three.txt", "/B"}, "", "", 3, false, 1};
    std::map<std::string, std::string> before = Snapshot();
    ASSERT_EQ(RunChild(op, 0, false, SEAM_WRITE), 0);
    uint32_t writes = shared->calls;
    ASSERT_GT(writes, 40u);
    for (uint32_t n = 1; n <= writes; n += n < 64 ? 1 : 5) {
        SCOPED_TRACE("writes fail from the " + std::to_string(n) + "th on");
        Restore(before);
        int status = RunChild(op, n, true, SEAM_WRITE);
        std::string out = Slurp(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
        EXPECT_TRUE(out.find("Unable to write") != std::string::npos ||
                    out.find("Could not write") != std::string::npos)
            << out;
        HlpPutBack(Dos("help").c_str());
        if (Hlp *hlp = HlpOpen(Dos("help").c_str()); hlp != nullptr)
            HlpClose(hlp);
        EXPECT_EQ(Snapshot(), before);
        if (HasFailure())
            break;
    }
    Restore(before);
}

// The first open of a run is the index's: when it fails once, the
// database is kept as it is (a new, empty one was made in its place).
TEST_F(FaultLoop, IndexThatCannotBeOpenedIsKept) {
    BuildBase();
    Write("three.txt", "+++ Third\ntext\n---\n");
    std::map<std::string, std::string> files = Snapshot();
    int status = RunChild({{"help", "three=three.qvd", "three.txt", "/B"}, "", "", -1, false}, 1,
                          false, SEAM_OPEN);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Slurp(log);
    EXPECT_NE(Slurp(log).find("Can't open help\n"), std::string::npos) << Slurp(log);
    EXPECT_EQ(Snapshot(), files);
}

// No read succeeds: the database does not open, and nothing is written
// over it (the table read as empty was written back with the new volume
// alone).
TEST_F(FaultLoop, DatabaseThatCannotBeReadIsKept) {
    BuildBase();
    Write("three.txt", "+++ Third\ntext\n---\n");
    std::map<std::string, std::string> files = Snapshot();
    int status = RunChild({{"help", "three=three.qvd", "three.txt", "/B"}, "", "", -1, false}, 1,
                          true, SEAM_READ);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Slurp(log);
    EXPECT_EQ(Snapshot(), files);
}

// ---------------------------------------------------------------- the volume table

class VolumeTable : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        HostFsReset();
    }
    void TearDown() override {
        std::filesystem::current_path(cwd);
        HostFsReset();
        Scratch::TearDown();
    }
    std::string cwd;
};

// An entry of 255 characters is one line of the table, and the volumes
// after it keep their numbers.
TEST_F(VolumeTable, LongestEntryReadsBackAsOneLine) {
    Hlp *hlp = HlpCreate("help");
    ASSERT_NE(hlp, nullptr);
    char file[300];
    std::string name = "C:\\" + std::string(140 - 3 - 4, 'F') + ".QVD";
    std::snprintf(file, sizeof file, "%s", name.c_str());
    std::string symbol(255 - 1 - name.size(), 's');
    ASSERT_EQ(HlpAddVol(hlp, symbol.c_str(), file, sizeof file), 0);
    char second[HLP_NAME_SIZE] = "C:\\SECOND.QVD";
    ASSERT_EQ(HlpAddVol(hlp, "second", second), 1);
    HlpClose(hlp);
    ASSERT_EQ(Read("HELP.QVV").size(), 255u + 2 + std::strlen("second=C:\\SECOND.QVD") + 2);
    hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    ASSERT_EQ(hlp->volCount, 2);
    EXPECT_EQ(hlp->volumes[0].symbol, symbol);
    EXPECT_STREQ(hlp->volumes[1].symbol, "second");
    HlpClose(hlp);
}

// A longer line (edited by hand) gives one entry, cut; line k stays volume k.
TEST_F(VolumeTable, OverlongLineIsOneEntry) {
    Hlp *hlp = HlpCreate("help");
    ASSERT_NE(hlp, nullptr);
    HlpClose(hlp);
    std::string longLine = "long=C:\\" + std::string(400, 'L') + ".QVD";
    Write("HELP.QVV", "a=C:\\A.QVD\r\n" + longLine + "\r\n\r\nb=C:\\B.QVD\r\n");
    hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    ASSERT_EQ(hlp->volCount, 4);
    EXPECT_EQ(std::string(hlp->volumes[1].symbol) + "=" + hlp->volumes[1].file,
              longLine.substr(0, 255));
    EXPECT_STREQ(hlp->volumes[2].file, "");
    EXPECT_STREQ(hlp->volumes[3].symbol, "b");
    HlpClose(hlp);
}

// A file name with "=" and no symbol, and a symbol with "=", which no
// table line could hold.
TEST_F(VolumeTable, EqualSignsInNames) {
    Hlp *hlp = HlpCreate("help");
    ASSERT_NE(hlp, nullptr);
    char file[HLP_NAME_SIZE] = "C:\\A=B.QVD";
    ASSERT_EQ(HlpAddVol(hlp, "", file), 0);
    char other[HLP_NAME_SIZE] = "C:\\C.QVD";
    EXPECT_EQ(HlpAddVol(hlp, "c=d", other), -1);
    HlpClose(hlp);
    EXPECT_EQ(Read("HELP.QVV"), "=C:\\A=B.QVD\r\n");
    hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    ASSERT_EQ(hlp->volCount, 1);
    EXPECT_STREQ(hlp->volumes[0].file, "C:\\A=B.QVD");
    HlpClose(hlp);
}

} // namespace
