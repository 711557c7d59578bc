// Kills: qvvol ends with SIGKILL at 100 seeded moments of its runs over a
// database of several volumes (an index of some sixty blocks, more than the
// block cache holds): 25 each in a /B of a new volume, an /A, a /D and an
// /M, each run on what the runs before it left.  After every kill the next
// open finds every file byte for byte as it was before the killed run or
// as the run left it (the run all there or not at all), and both of those
// states are whole: the index passes the B-tree checker and holds exactly
// the headers of the volumes the table lists, and every topic of every
// completed run is found in its volume with its exact lines.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "help/hlp.h"
#include "help/xbtree.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "qvvol/e2e.h"
#include "support/kill.h"
#include "screen/err.h"

int qvvol_main(int argc, char **argv);

using namespace e2e;

namespace {

constexpr int KILLS_PER_RUN = 25;

using Files = std::map<std::string, std::string>;

class Kill : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        char tmpl[] = "/dev/shm/qvkillXXXXXX";
        if (std::filesystem::is_directory("/dev/shm") && mkdtemp(tmpl) != nullptr) {
            std::filesystem::remove_all(dir);
            dir = tmpl;
            dosDir = DosName(dir);
        }
        ASSERT_NE(KillMap(), nullptr);
    }
    void TearDown() override {
        KillUnmap();
        Scratch::TearDown();
    }

    Files Snapshot() const {
        Files files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), dir).string()] = Slurp(e.path().string());
        return files;
    }
    void Restore(const Files &files) const {
        for (const auto &e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(e.path());
        for (const auto &[name, bytes] : files)
            Write(name, bytes);
    }

    // Runs qvvol in a forked child, dying at call dieAt (0: never); the
    // wait status.
    int Run(std::vector<std::string> args, uint32_t dieAt) {
        args.insert(args.begin(), "qvvol");
        return RunDyingAt(qvvol_main, args, dir, dieAt);
    }

    // Every topic of the volumes (symbol "v<k>"; the t-th topic of a
    // source is "Topic k.<7t mod 120>" with the lines "line of t" and an
    // empty one) is found in its volume and reads as written.
    void CheckTopics(const std::vector<int> &volumes) {
        HeadlessStart(25, 80, 1);
        Hlp *hlp = HlpOpen(Dos("help").c_str());
        ASSERT_NE(hlp, nullptr);
        int wrong = 0;
        for (int v : volumes) {
            std::string vol = "v" + std::to_string(v);
            for (int t = 0; t < 120; t++) {
                std::string symbol =
                    "Topic " + std::to_string(v) + "." + std::to_string(t * 7 % 120);
                HlpLocation loc{};
                std::vector<std::string> lines;
                if (HlpLookupTopic(hlp, vol.c_str(), symbol.c_str(), BTREE_EXACT, &loc) == 0) {
                    hlp->curVol = loc.volume;
                    for (int32_t at = static_cast<int32_t>(loc.offset); at != -1;) {
                        char buf[HLP_TITLE_BUFFER];
                        at = HlpGetNextLine(hlp, at, buf, &loc);
                        lines.push_back(buf);
                    }
                }
                bool right = lines == std::vector<std::string>{"line of " + std::to_string(t), ""};
                if (!right && wrong++ < 5)
                    ADD_FAILURE() << vol << ": " << symbol << " not found as written";
            }
        }
        HlpClose(hlp);
        HeadlessReset();
    }

    // The run once without a kill, then killed at seeded calls of it.
    void KillRun(const std::vector<std::string> &args, const std::vector<int> &volumes,
                 std::mt19937 *rng, int *asBefore, int *asAfter) {
        SCOPED_TRACE(args.back());
        Files before = Snapshot();
        int status = Run(args, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        uint32_t calls = KillCounts()->calls;
        CheckDatabase();
        CheckTopics(volumes);
        Files after = Snapshot();
        std::uniform_int_distribution<uint32_t> moment(1, calls);
        for (int k = 0; k < KILLS_PER_RUN; k++) {
            uint32_t n = moment(*rng);
            Restore(before);
            status = Run(args, n);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
            HlpPutBack(Dos("help").c_str());
            if (Hlp *hlp = HlpOpen(Dos("help").c_str()); hlp != nullptr)
                HlpClose(hlp);
            Files now = Snapshot();
            EXPECT_TRUE(now == before || now == after)
                << "killed at call " << n << " of " << calls << ": neither before nor after";
            *asBefore += now == before;
            *asAfter += now == after;
        }
        Restore(after);
    }
};

TEST_F(Kill, SeededMomentsOfFourRuns) {
    for (int v = 0; v < 5; v++) {
        std::string text;
        for (int t = 0; t < 120; t++)
            text += "+++ Topic " + std::to_string(v) + "." + std::to_string(t * 7 % 120) +
                    "\n+++ Alias " + std::to_string(v) + "." + std::to_string(t) + "\nline of " +
                    std::to_string(t) + "\n\n---\n";
        std::string name = "v" + std::to_string(v);
        Write(name + ".txt", text);
        if (v == 4)
            continue; // compiled by the first killed run
        ASSERT_EQ(Run({"help", name + "=" + name + ".qvd", name + ".txt", "/B"}, 0), 0);
    }
    CheckDatabase();
    Write("COPY.QVD", Read("V0.QVD"));
    std::mt19937 rng(12);
    int asBefore = 0, asAfter = 0;
    CheckTopics({0, 1, 2, 3});
    // The volumes whose topics are there after each run.
    KillRun({"help", "v4=v4.qvd", "v4.txt", "/B"}, {0, 1, 2, 3, 4}, &rng, &asBefore, &asAfter);
    KillRun({"help", "copy=copy.qvd", "/A"}, {0, 1, 2, 3, 4}, &rng, &asBefore, &asAfter);
    KillRun({"help", "v1", "/D"}, {0, 2, 3, 4}, &rng, &asBefore, &asAfter);
    KillRun({"help", "v2", "moved.qvd", "/M"}, {0, 2, 3, 4}, &rng, &asBefore, &asAfter);
    std::printf("%d kills: %d found as before the run, %d as the run left it\n", 4 * KILLS_PER_RUN,
                asBefore, asAfter);
}

} // namespace
