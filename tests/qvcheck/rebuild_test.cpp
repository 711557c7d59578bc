// qvcheck --rebuild: an index deleted, truncated or damaged byte by byte
// is made anew holding exactly the entries the compile made; a kill at any
// moment of the rebuild leaves, once the next open has put the run back,
// the old index in place (or the new one, whole, when the run was done).
#include "help/hlp.h"
#include "qvvol/e2e.h"
#include "support/kill.h"

int qvcheck_main(int argc, char **argv);

using namespace e2e;

namespace {

class Rebuild : public Scratch {
protected:
    Result Qvcheck(const std::vector<std::string> &args) const { return Program("qvcheck", args); }
    std::vector<Entry> compiled; // the entries the compile made
    // What the check of the compiled database says: the second copy of the
    // file compiled twice cannot be reached by its symbols.
    std::string report;

    void SetUp() override {
        Scratch::SetUp();
        ASSERT_NE(KillMap(), nullptr);
        // Three volumes with aliases, one file compiled twice into a
        // volume, and one volume deleted again (a free slot).
        for (int v = 0; v < 4; v++) {
            std::string text;
            for (int t = 0; t < 40; t++)
                text += "+++ Topic " + std::to_string(v) + "." + std::to_string(t * 7 % 40) +
                        "\n+++ Alias " + std::to_string(t) + "\nline %TContents%T " +
                        std::to_string(t) + "\n---\n";
            Write("v" + std::to_string(v) + ".txt",
                  "+++ Contents\nVolume " + std::to_string(v) + "\n---\n" + text);
            std::string vol = "v" + std::to_string(v) + "=V" + std::to_string(v) + ".QVD";
            ASSERT_EQ(Qvvol({"help", vol, "v" + std::to_string(v) + ".txt", "/B"}).status, 0);
        }
        ASSERT_EQ(Qvvol({"help", "v0=V0.QVD", "v0.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "v2", "/D"}).status, 0);
        compiled = CheckDatabase();
        ASSERT_GT(compiled.size(), 200u);
        Result checked = Qvcheck({"help"});
        ASSERT_EQ(checked.status, 1);
        ASSERT_NE(checked.out.find("cannot be reached"), std::string::npos);
        report = checked.out;
    }
    void TearDown() override {
        KillUnmap();
        Scratch::TearDown();
    }

    // Runs qvcheck --rebuild in a forked child dying at call dieAt (0:
    // never); the wait status.
    int RunKilled(uint32_t dieAt) {
        return RunDyingAt(qvcheck_main, {"qvcheck", "--rebuild", "help"}, dir, dieAt);
    }
};

TEST_F(Rebuild, LostOrDamagedIndexIsMadeAgainFromTheVolumes) {
    std::string index = Read("HELP.QVX");
    struct Case {
        const char *what;
        std::string bytes; // the index to start from; "-" for none
    } cases[] = {
        {"deleted", "-"},
        {"empty", ""},
        {"truncated to its header", index.substr(0, 40)},
        {"truncated in a block", index.substr(0, index.size() / 2 + 100)},
        {"whole", index},
    };
    for (const Case &c : cases) {
        if (c.bytes == "-")
            std::filesystem::remove(Path("HELP.QVX"));
        else
            Write("HELP.QVX", c.bytes);
        Result r = Qvcheck({"--rebuild", "help"});
        EXPECT_EQ(r.status, 1) << c.what << r.out << r.err;
        EXPECT_EQ(IndexEntries(Path("HELP.QVX")), compiled) << c.what;
        EXPECT_EQ(r.out, report) << c.what;
        EXPECT_FALSE(Exists("HELP.QX$") || Exists("HELP.QX~") || Exists("HELP.QVJ")) << c.what;
    }
    // Damaged byte by byte: every 37th byte (headers and blocks alike) set
    // to another value.
    for (size_t at = 0; at < index.size(); at += 37) {
        std::string damaged = index;
        damaged[at] = static_cast<char>(damaged[at] ^ (at % 3 == 0 ? 0xFF : 0x21));
        Write("HELP.QVX", damaged);
        Result r = Qvcheck({"--rebuild", "help"});
        ASSERT_EQ(r.status, 1) << at << r.err;
        ASSERT_EQ(IndexEntries(Path("HELP.QVX")), compiled) << at;
    }
}

// A listed volume whose file cannot be read (a drive not mounted) would
// lose all its topics: the rebuild is refused, naming it, unless told.
TEST_F(Rebuild, AnUnreadableVolumeIsDroppedOnlyWhenToldTo) {
    std::string index = Read("HELP.QVX");
    std::filesystem::rename(Path("V1.QVD"), Path("V1.AWAY"));
    Result r = Qvcheck({"--rebuild", "help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("volume " + Dos("V1.QVD") + " cannot be read: the index is not made anew"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Read("HELP.QVX"), index);
    r = Qvcheck({"--rebuild", "--drop-unreadable", "help"});
    EXPECT_NE(r.err.find("made the index"), std::string::npos) << r.err;
    EXPECT_LT(IndexEntries(Path("HELP.QVX")).size(), compiled.size());
}

TEST_F(Rebuild, WithoutATableNothingIsDone) {
    std::string index = Read("HELP.QVX");
    std::filesystem::remove(Path("HELP.QVV"));
    Result r = Qvcheck({"--rebuild", "help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvcheck: cannot open the volume table of help\n");
    EXPECT_EQ(Read("HELP.QVX"), index);
}

TEST_F(Rebuild, AKillLeavesTheOldIndexInPlace) {
    // The index to recover: cut in a block, so the rebuilt one differs.
    std::string index = Read("HELP.QVX");
    std::string old = index.substr(0, index.size() / 2);
    Write("HELP.QVX", old);
    int status = RunKilled(0);
    // Rebuilt, then checked: the problems the compiled database has.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string rebuilt = Read("HELP.QVX");
    uint32_t calls = KillCounts()->calls;
    ASSERT_GT(calls, 20u);
    int asOld = 0, asNew = 0;
    // Every call up to the end of the rebuild: the check that follows it
    // only reads.
    for (uint32_t n = 1; n <= calls; n += (n < 40 ? 1 : calls / 60 + 1)) {
        std::filesystem::remove(Path("HELP.QVX"));
        Write("HELP.QVX", old);
        status = RunKilled(n);
        if (WIFEXITED(status))
            break; // the kill came after the rebuild's last call
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        // The next run puts an unfinished one back.
        EXPECT_NE(HlpPutBack(Dos("help").c_str()), -1) << n;
        std::string now = Exists("HELP.QVX") ? Read("HELP.QVX") : "(none)";
        EXPECT_TRUE(now == old || now == rebuilt) << "killed at call " << n << " of " << calls;
        asOld += now == old;
        asNew += now == rebuilt;
        EXPECT_FALSE(Exists("HELP.QX$") || Exists("HELP.QVJ")) << n;
    }
    EXPECT_GT(asOld, 10);
    std::printf("kills: %d left the old index, %d the new one\n", asOld, asNew);
}

} // namespace
