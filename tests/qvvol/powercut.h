// Power cuts in the middle of a program's run on a help database: the run
// (a program's main in process) goes once in a forked child with its host
// file calls recorded, and every crash state the recording allows
// (support/powercut.h) is laid out and opened as the next run opens it.
// The database (the index's entries, or its bytes when it is not a sound
// B-tree, the table and the bytes of the volumes the table names) must
// then be as it was before the run or as the run left it, never between;
// a state from the point the run reported its end on, or from the point
// its durable part alone already shows the run done, must show it done.
// A run of several steps, each committed on its own (the interactive
// form), may also be found as a session that ended after one of its
// earlier steps left it, and never with fewer steps done than the durable
// part alone showed at an earlier point.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "btree/check.h"
#include "help/hlp.h"
#include "help/run.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "qvvol/e2e.h"
#include "support/child.h"
#include "screen/err.h"
#include "support/powercut.h"

namespace e2e {

struct CutOp {
    int (*main)(int, char **);
    std::vector<std::string> args; // the program's name first
    std::string keys = {};         // QV_KEYS
    bool driveD = false;           // D: is the scratch directory's "d"
    int status = 0;                // the status of the run's end
    // The keys of the sessions that end after each step but the last.
    std::vector<std::string> steps = {};
};

// What the next run finds.
struct Found {
    bool opens = false, sound = false;
    std::vector<Entry> entries;
    std::string index; // its bytes, when it is not sound
    std::vector<std::string> table;
    std::vector<std::string> volumes; // bytes of each file the table names
    bool operator==(const Found &o) const {
        return opens == o.opens && sound == o.sound && entries == o.entries && index == o.index &&
               table == o.table && volumes == o.volumes;
    }
};

struct Tally {
    uint32_t points = 0, states = 0, before = 0, after = 0, between = 0, neither = 0;
};

class PowerCut : public Scratch {
protected:
    std::string keep, log, out;
    int16_t beep = 0;
    int32_t pause = 0;

    void SetUp() override {
        Scratch::SetUp();
        std::string shm = MakeMemoryScratchDir("qvcut");
        if (!shm.empty()) {
            RemoveScratchDir(dir);
            dir = shm;
            dosDir = DosName(dir);
        }
        // The opens' messages come without the beep and the pause.
        beep = errBeepFlag, pause = errPauseLen;
        errBeepFlag = 0;
        errPauseLen = 0;
        keep = dir + ".keep";
        log = dir + ".events";
        out = dir + ".log";
        std::filesystem::create_directories(keep);
    }
    void TearDown() override {
        errBeepFlag = beep;
        errPauseLen = pause;
        RemoveScratchDir(keep);
        std::filesystem::remove(log);
        std::filesystem::remove(out);
        Scratch::TearDown();
    }

    // Runs qvvol with the arguments in a forked child, its file changes
    // recorded when record is set; the child's wait status.
    int RunChild(const CutOp &op, bool record) {
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid == 0)
            Child(op, record);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    [[noreturn]] void Child(const CutOp &op, bool record) {
        support::ChildStart(dir, out, op.driveD ? "D=" + dir + "/d" : "", op.keys);
        std::vector<std::string> args = op.args;
        std::vector<char *> argv = support::ChildArgv(args);
        SeamReset();
        if (record) {
            support::PcRec() = {open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), dir + "/",
                                keep};
            SeamSetRecorder(support::PcRecorder);
        }
        int rc = op.main(static_cast<int>(args.size()), argv.data());
        if (record && rc == op.status)
            support::PcMarkSuccess();
        std::exit(rc);
    }

    // The host path of the volume a table line names.
    std::string HostOf(const std::string &line) const { return VolumeHostPath(TableFile(line)); }

    // Opens the database as the next run does (an unfinished run put
    // back), and reads what it holds.
    Found Open(const CutOp &op) {
        if (op.driveD)
            setenv("QV_DRIVES", ("D=" + dir + "/d").c_str(), 1);
        HostFsReset();
        HlpPutBack(Dos("help").c_str());
        Found f;
        if (Hlp *hlp = HlpOpen(Dos("help").c_str()); hlp != nullptr) {
            f.opens = true;
            HlpClose(hlp);
        }
        RunUnlock(); // held when the database did not open
        unsetenv("QV_DRIVES");
        HostFsReset();
        BTREECHECK check;
        f.sound = BtreeCheckFile(Path("HELP.QVX").c_str(), &check) == 1;
        if (f.sound)
            f.entries = IndexEntries(Path("HELP.QVX"));
        else
            f.index = Exists("HELP.QVX") ? Read("HELP.QVX") : "(no file)";
        f.table = TableLines(Exists("HELP.QVV") ? Read("HELP.QVV") : "");
        for (const std::string &line : f.table) {
            std::string host = line.empty() ? "" : HostOf(line);
            f.volumes.push_back(!host.empty() && std::filesystem::exists(host)
                                    ? Slurp(host)
                                    : std::string("(no file)"));
        }
        return f;
    }

    // What the sessions of op.steps leave, each run on the database as it
    // is now (which is put back afterwards).
    std::vector<Found> StepStates(const CutOp &op) {
        std::map<std::string, std::string> files = Snapshot();
        std::vector<Found> states;
        for (const std::string &keys : op.steps) {
            CutOp step = op;
            step.keys = keys;
            int status = RunChild(step, false);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == op.status) << Slurp(out);
            states.push_back(Open(op));
            Restore(files);
        }
        return states;
    }

    // The last of the states that now is, or states.size() when none.
    static size_t Which(const std::vector<Found> &states, const Found &now) {
        for (size_t k = states.size(); k-- > 0;)
            if (states[k] == now)
                return k;
        return states.size();
    }

    // Records the run of op on the database as it is now and replays every
    // crash state of it.
    Tally Cut(const CutOp &op) {
        Tally t;
        std::vector<Found> between = StepStates(op);
        std::map<std::string, std::string> files = Snapshot();
        support::PcDisk disk;
        support::PcKeepAll(dir, keep, &disk);
        Found before = Open(op);
        EXPECT_EQ(Snapshot(), files) << "opening the database changed it";
        int status = RunChild(op, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == op.status) << Slurp(out);
        std::vector<support::PcEvent> events = support::PcReadLog(log);
        Found after = Open(op);
        EXPECT_FALSE(after == before) << "the run changed nothing";
        // Before the run, after each step but the last, after the run.
        std::vector<Found> states = {before};
        states.insert(states.end(), between.begin(), between.end());
        states.push_back(after);
        const size_t last = states.size() - 1;
        size_t success = events.size();
        for (size_t i = 0; i < events.size(); i++)
            if (events[i].success)
                success = std::min(success, i);
        EXPECT_LT(success, events.size()) << "no success recorded";
        std::set<uint64_t> seen;
        size_t durable = 0; // the most steps the durable part alone showed done
        int reported = 0;
        int saved = dup(2);
        int null = open("/dev/null", O_WRONLY);
        for (size_t point = 0; point <= events.size(); point++) {
            if (point > 0)
                disk.Apply(events[point - 1]);
            t.points++;
            size_t least = point > success ? last : durable;
            for (const std::vector<bool> &names : support::PcNameChoices(disk.pending))
                for (const auto &data : support::PcDataChoices(disk)) {
                    support::PcState s = support::PcMake(disk, names, data);
                    bool durableOnly =
                        std::none_of(names.begin(), names.end(), [](bool b) { return b; }) &&
                        std::all_of(data.begin(), data.end(),
                                    [](const auto &d) { return d.second == support::PC_LOST; });
                    if (!seen.insert(support::PcKey(s)).second && !durableOnly)
                        continue;
                    if (!support::PcLayOut(s, dir, keep)) {
                        ADD_FAILURE() << "state not laid out at point " << point;
                        continue;
                    }
                    dup2(null, 2);
                    Found now = Open(op);
                    dup2(saved, 2);
                    t.states++;
                    size_t found = Which(states, now);
                    t.before += found == 0;
                    t.after += found == last;
                    t.between += found > 0 && found < last;
                    t.neither += found > last;
                    if (durableOnly && found <= last)
                        durable = std::max(durable, found);
                    bool wrong = found > last || found < least;
                    if (wrong && reported++ < 5)
                        ADD_FAILURE() << "point " << point << " of " << events.size()
                                      << " (success at " << success << "): "
                                      << (found > last ? std::string("neither before nor after")
                                                       : std::to_string(found) +
                                                             " steps done, where the durable "
                                                             "part showed " +
                                                             std::to_string(least))
                                      << Describe(disk, names, data, now, before, after);
                }
        }
        close(null);
        close(saved);
        // The run's own end, for the tests that follow.
        support::PcLayOut(support::PcMake(disk, std::vector<bool>(disk.pending.size(), true), {}),
                          dir, keep);
        std::printf("%s: %zu calls recorded, %u points, %u crash states: %u before, %u between "
                    "steps, %u after, %u neither\n",
                    Join(op.args).c_str(), events.size(), t.points, t.states, t.before, t.between,
                    t.after, t.neither);
        return t;
    }

    static std::string Join(const std::vector<std::string> &args) {
        std::string s;
        for (size_t i = 1; i < args.size(); i++)
            s += (i > 1 ? " " : "") + args[i];
        return s;
    }

    static std::string Describe(const support::PcDisk &disk, const std::vector<bool> &names,
                                const std::map<uint64_t, int> &data, const Found &now,
                                const Found &before, const Found &after) {
        std::string d = "\n  pending names:";
        for (size_t i = 0; i < disk.pending.size(); i++) {
            d += names[i] ? " [kept" : " [lost";
            for (const auto &[name, inode] : disk.pending[i].sets)
                d += " " + name + (inode ? "=" + std::to_string(*inode) : "-");
            d += "]";
        }
        d += "\n  data:";
        for (const auto &[inode, how] : data) {
            std::string name;
            for (const auto &[n, i] : disk.current)
                if (i == inode)
                    name = n;
            d += " " + (name.empty() ? std::to_string(inode) : name) + ":" +
                 (how == support::PC_LOST   ? "lost"
                  : how == support::PC_KEPT ? "kept"
                                            : "page " + std::to_string(how));
        }
        d += "\n  found: opens " + std::to_string(now.opens) + ", sound " +
             std::to_string(now.sound) + ", " + std::to_string(now.entries.size()) +
             " entries (before " + std::to_string(before.entries.size()) + ", after " +
             std::to_string(after.entries.size()) + "), table lines " +
             std::to_string(now.table.size());
        for (size_t k = 0; k < now.table.size(); k++) {
            d += "\n    " + now.table[k];
            if (k < before.volumes.size() && before.table[k] == now.table[k] &&
                before.volumes[k] == now.volumes[k])
                d += " (as before)";
            if (k < after.volumes.size() && after.table[k] == now.table[k] &&
                after.volumes[k] == now.volumes[k])
                d += " (as after)";
        }
        return d;
    }
};

} // namespace e2e
