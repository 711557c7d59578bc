// Sharing a database: runs of the volume manager started together take
// turns (each completes, or is refused with status 1 and its message,
// changing nothing), readers during runs never see a mid-state, a run or
// a reader that meets a lock held too long says the database is in use,
// and a reader that finds an interrupted run's journal says so and reads
// nothing.
#include <sys/wait.h>

#include <fstream>
#include <map>

#include "platform/api.h"
#include "platform/hostfs.h"
#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class Sharing : public Scratch {
protected:
    // Runs the shell commands at once in the scratch directory, each with
    // its own output files <name>.out, <name>.err and its status in
    // <name>.rc; waits for all of them.
    void Together(const std::vector<std::pair<std::string, std::string>> &runs) const {
        std::string cmd =
            "cd " + Quote(dir) + " && export QV_SCREEN=headless && unset QV_DRIVES QV_KEYS";
        for (const auto &[name, command] : runs)
            cmd += " && { (" + command + " >" + name + ".out 2>" + name +
                   ".err </dev/null; echo $? >" + name + ".rc) & }";
        cmd += " && wait";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Qv(const std::string &args) const { return Quote(Bin("qvvol")) + " " + args; }
    int Status(const std::string &name) const { return std::stoi(Read(name + ".rc")); }
    void Forget(const std::string &name) const {
        for (const char *ext : {".out", ".err", ".rc"})
            std::filesystem::remove(Path(name + ext));
    }
};

TEST_F(Sharing, TwoWritersTakeTurns) {
    int completed = 0;
    for (int trial = 0; trial < 200; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::string t = std::to_string(trial);
        Write("a.txt", "+++ A" + t + "\ntext a " + t + "\n---\n");
        Write("b.txt", "+++ B" + t + "\ntext b " + t + "\n---\n");
        // Each trial builds two volumes anew, or one and deletes the other,
        // or builds one while the index is made anew.
        std::string second = trial % 4 == 3   ? Qv("help b=b.qvd /D")
                             : trial % 4 == 1 ? Quote(Bin("qvcheck")) + " --rebuild help"
                                              : Qv("help b=b.qvd b.txt /B");
        Together({{"one", Qv("help a=a.qvd a.txt /B")}, {"two", second}});
        for (const char *run : {"one", "two"}) {
            int status = Status(run);
            std::string err = Read(std::string(run) + ".err");
            EXPECT_TRUE(status == 0 || (status == 1 && err.find("is in use") != std::string::npos))
                << run << " " << status << " " << err;
            completed += status == 0;
            Forget(run);
        }
        std::vector<Entry> entries = CheckDatabase();
        std::map<std::string, int> symbols;
        for (const Entry &e : entries)
            symbols[e.first]++;
        EXPECT_EQ(symbols["A" + t], 1);
        if (trial % 4 != 1) {
            EXPECT_EQ(symbols["B" + t], trial % 4 == 3 ? 0 : 1);
        }
        EXPECT_EQ(Read("A.QVD").find("text a " + t) != std::string::npos, true);
        if (HasFailure())
            break;
    }
    // The runs wait for each other a few seconds at most: all complete.
    EXPECT_EQ(completed, 400);
}

// Two interactive forms at once, each deleting its own volume: each run
// completes or is refused; the database is whole afterwards and lacks the
// volumes of the runs that completed, and only those.
TEST_F(Sharing, TwoFormsDeleteTwoVolumes) {
    Write("a.txt", "+++ TopicA\ntext a\n---\n");
    Write("b.txt", "+++ TopicB\ntext b\n---\n");
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
    ASSERT_EQ(Qvvol({"help", "b=b.qvd", "b.txt", "/B"}).status, 0);
    ASSERT_EQ(TableLines(Read("HELP.QVV")),
              (std::vector<std::string>{"a=" + Dos("A.QVD"), "Contents=" + Dos("CTS00000.QVD"),
                                        "b=" + Dos("B.QVD")}));
    std::map<std::string, std::string> base;
    for (const char *f : {"HELP.QVX", "HELP.QVV", "A.QVD", "B.QVD", "CTS00000.QVD"})
        base[f] = Read(f);
    // The first row and the third, each deleted after "Yes".
    const std::string first = "QV_KEYS=Ctrl-PgUp,Ctrl-D,Enter,Esc " + Qv("help");
    const std::string third = "QV_KEYS=Ctrl-PgUp,Down,Down,Ctrl-D,Enter,Esc " + Qv("help");
    int completed = 0, refused = 0;
    for (int trial = 0; trial < 100; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (const auto &[name, bytes] : base)
            Write(name, bytes);
        Together({{"one", first}, {"two", third}});
        std::map<std::string, bool> done;
        for (const char *run : {"one", "two"}) {
            int status = Status(run);
            std::string err = Read(std::string(run) + ".err");
            EXPECT_TRUE(status == 0 ||
                        (status == 1 && err.find("The help database " + Dos("HELP.QVX") +
                                                 " is in use") != std::string::npos))
                << run << " " << status << " " << err;
            done[run] = status == 0;
            completed += status == 0;
            refused += status != 0;
            Forget(run);
        }
        Result checked = Program("qvcheck", {"help"});
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        std::map<std::string, int> symbols;
        for (const Entry &e : CheckDatabase())
            symbols[e.first]++;
        EXPECT_EQ(symbols["TopicA"], done["one"] ? 0 : 1);
        EXPECT_EQ(symbols["TopicB"], done["two"] ? 0 : 1);
        EXPECT_EQ(Exists("A.QVD"), !done["one"]);
        EXPECT_EQ(Exists("B.QVD"), !done["two"]);
        if (HasFailure())
            break;
    }
    std::fprintf(stderr, "two forms, 100 trials: %d runs completed, %d refused\n", completed,
                 refused);
}

TEST_F(Sharing, ReadersDuringRunsSeeBeforeOrAfter) {
    Write("a.txt", "+++ Fixed\nthe fixed text\n---\n");
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
    // 1,000 runs of a writer (a volume built again and again, and one added
    // and deleted) while a reader prints a topic of a volume they leave alone.
    Write("w.sh", "for i in $(seq 1 250); do\n"
                  "  printf '+++ W\\ntext %s\\n---\\n' $i > b.txt\n"
                  "  " +
                      Qv("help b=b.qvd b.txt /B") +
                      " >/dev/null 2>&1 || echo fail $i\n"
                      "  " +
                      Qv("help c=b.qvd /A") +
                      " >/dev/null 2>&1\n"
                      "  " +
                      Qv("help c=b.qvd /D") +
                      " >/dev/null 2>&1\n"
                      "  " +
                      Qv("help b=b.qvd b.txt /B") +
                      " >/dev/null 2>&1 || echo fail $i\n"
                      "done\n");
    Write("r.sh",
          "n=0; while [ ! -e done ]; do n=$((n+1))\n"
          "  out=$(" +
              Quote(Bin("qvview")) +
              " --print help Fixed 2>&1)\n"
              "  [ \"$out\" = \"$(printf 'Fixed\\nthe fixed text')\" ] || echo \"bad: $out\"\n"
              "done; echo reads $n\n");
    Together({{"writer", "sh w.sh; touch done"}, {"reader", "sh r.sh"}});
    EXPECT_EQ(Read("writer.out"), "");
    std::string reads = Read("reader.out");
    EXPECT_EQ(reads.find("bad"), std::string::npos) << reads.substr(0, 2000);
    EXPECT_EQ(reads.rfind("reads ", 0), 0u) << reads.substr(0, 2000);
    std::fprintf(stderr, "readers during 1000 runs: %s", reads.c_str());
    CheckDatabase();
}

TEST_F(Sharing, ALockHeldTooLongIsReported) {
    Write("a.txt", "+++ A\ntext\n---\n");
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
    std::map<std::string, std::string> before = Snapshot();
    HostFsReset();
    int16_t lock = -1;
    ASSERT_EQ(DosLock(Dos("HELP.QVX").c_str(), true, 0, &lock), NO_ERROR);
    Result run = Qvvol({"help", "a=a.qvd", "a.txt", "/B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The help database " + Dos("HELP.QVX") + " is in use"),
              std::string::npos)
        << run.err;
    Result read = Program("qvview", {"--print", "help", "A"});
    EXPECT_NE(read.status, 0);
    EXPECT_NE(read.err.find("is in use"), std::string::npos) << read.err;
    DosUnlock(lock);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Program("qvview", {"--print", "help", "A"}).out, "A\ntext\n");
}

TEST_F(Sharing, AReaderReportsAnInterruptedRun) {
    Write("a.txt", "+++ A\ntext\n---\n");
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
    Write("HELP.QVJ", "QVJRNL01");
    Result read = Program("qvview", {"--print", "help", "A"});
    EXPECT_NE(read.status, 0);
    EXPECT_NE(read.err.find("The help database " + Dos("HELP.QVX") +
                            " was left by an interrupted run: any run of qvvol on it puts it back"),
              std::string::npos)
        << read.err;
    EXPECT_EQ(read.out, "");
}

} // namespace
