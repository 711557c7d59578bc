// Fault loops over moving and deleting a volume: for N = 1, 2, ... the Nth
// platform file call fails, in a child process (an operation may end the
// program), until the operation completes without reaching N.  After each
// run the database must still find its volume: the table names a file
// that holds the volume's bytes, and no live index entry names a free
// slot.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../../qvvol/volops.h"
#include "help/contents.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "qvvol/e2e.h"
#include "screen/err.h"
#include "util/file.h"

using namespace e2e;

namespace {

constexpr int CHILD_DONE = 100; // the child's status when no fault was injected
const std::string TOPICS = "+++ Alpha\n+++ First\none\n\n---\n+++ Beta\ntwo\n---\n";

class VolopsFault : public Scratch {
protected:
    std::string pristine, shm;

    void SetUp() override {
        Scratch::SetUp();
        Write("one.txt", TOPICS);
        ASSERT_EQ(Qvvol({"help", "one", "one.txt", "/B"}).status, 0);
        pristine = dir + ".pristine";
        std::filesystem::copy(dir, pristine);
    }
    void TearDown() override {
        std::filesystem::remove_all(pristine);
        RemoveScratchDir(shm);
        Scratch::TearDown();
    }
    void Restore() {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(pristine, dir);
        if (!shm.empty()) {
            std::filesystem::remove_all(shm);
            std::filesystem::create_directory(shm);
        }
    }
    // In a forked child: the database opened from the scratch directory on
    // the headless screen, messages shown without a pause, standard output
    // gone and standard error into the file errors; the child ends (99)
    // when the database cannot be opened.
    Hlp *OpenInChild(const char *errors) {
        std::filesystem::current_path(dir);
        HostFsReset();
        HeadlessStart(25, 80, 1);
        errPauseLen = -1;
        std::freopen("/dev/null", "w", stdout);
        std::freopen(errors, "w", stderr);
        Hlp *hlp = HlpOpen("help");
        if (hlp == nullptr)
            _exit(99);
        return hlp;
    }
    // Runs op on the open database in a child with the Nth file call
    // failing; true when the child got through without any fault.
    template <typename Op> bool RunWithFault(SeamClass cls, uint32_t n, Op op) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            Hlp *hlp = OpenInChild("/dev/null");
            SeamReset();
            SeamFailAt(cls, n);
            op(hlp);
            CreateContents(hlp);
            HlpClose(hlp);
            std::exit(SeamFailures() == 0 ? CHILD_DONE : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "fault " << n;
        return WIFEXITED(status) && WEXITSTATUS(status) == CHILD_DONE;
    }
    // The host path of a DOS name in the scratch directory or in shm.
    std::string Host(const std::string &dos) const {
        for (const std::string &base : {dir, shm}) {
            std::string prefix = DosName(base);
            if (base.empty() || dos.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string rest = dos.substr(prefix.size());
            for (char &c : rest)
                if (c == '\\')
                    c = '/';
            return base + rest;
        }
        return "";
    }
    // Opens the database as the next run would (a run left unfinished is
    // put back; a table left in the new file beside it by a write that
    // could not finish is put in place).
    void Reopen() {
        HlpPutBack(Dos("help").c_str());
        Hlp *hlp = HlpOpen(Dos("help").c_str());
        ASSERT_NE(hlp, nullptr);
        HlpClose(hlp);
    }
    // No live index entry names a volume the table does not list.
    void CheckEntriesListed() {
        std::vector<std::string> table = TableLines(Read("HELP.QVV"));
        for (const Entry &e : IndexEntries(Path("HELP.QVX"))) {
            size_t vol = (e.second >> 20) & 0x3FF;
            ASSERT_LT(vol, table.size()) << e.first;
            EXPECT_FALSE(table[vol].empty()) << e.first << " names a free slot";
        }
    }
};

// The classes of file calls whose failure the loops inject (a failed
// write of the volume table leaves the table as it was).
const SeamClass CLASSES[] = {SEAM_OPEN, SEAM_READ, SEAM_WRITE, SEAM_SEEK, SEAM_CLOSE, SEAM_DIR};

TEST_F(VolopsFault, MoveNeverLosesTheVolume) {
    std::string bytes = Read("ONE.QVD");
    std::vector<std::string> targets = {Dos("sub/moved.qvd")};
    shm = MakeMemoryScratchDir("qvfault");
    if (!shm.empty()) {
        targets.push_back(DosName(shm + "/moved.qvd")); // another file system: a copy
    }
    auto move = [&](const std::string &target) {
        return [&, target](Hlp *hlp) {
            char file[HLP_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s", Dos("ONE.QVD").c_str());
            MoveVolume(hlp, "one", file, target.c_str());
        };
    };
    auto check = [&](const std::string &target, uint32_t n) {
        Reopen();
        std::vector<std::string> table = TableLines(Read("HELP.QVV"));
        ASSERT_FALSE(table.empty()) << "fault " << n;
        std::string named = table[0].substr(table[0].find('=') + 1);
        EXPECT_TRUE(named == Dos("ONE.QVD") || named == target) << "fault " << n << ": " << named;
        EXPECT_EQ(Slurp(Host(named)), bytes) << "fault " << n;
        CheckEntriesListed();
    };
    for (const std::string &target : targets) {
        for (SeamClass cls : CLASSES) {
            SCOPED_TRACE(target + " class " + std::to_string(cls));
            uint32_t n = 1;
            for (; n < 200; n++) {
                Restore();
                std::filesystem::create_directory(Path("SUB"));
                bool done = RunWithFault(cls, n, move(target));
                check(target, n);
                if (done)
                    break;
            }
            EXPECT_LT(n, 200u);
            EXPECT_EQ(TableLines(Read("HELP.QVV"))[0], "one=" + target);
        }
    }
    if (!shm.empty()) {
        Restore();
        RunWithFault(SEAM_WRITE, 1, move(targets[1]));
        check(targets[1], 1);
        EXPECT_EQ(TableLines(Read("HELP.QVV"))[0], "one=" + Dos("ONE.QVD")); // the copy failed
    }
}

TEST_F(VolopsFault, DeleteLeavesNoEntryOfAFreeSlot) {
    auto del = [&](Hlp *hlp) {
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", Dos("ONE.QVD").c_str());
        DeleteVolume(hlp, "one", file);
    };
    for (SeamClass cls : CLASSES) {
        SCOPED_TRACE(std::to_string(cls));
        uint32_t n = 1;
        for (; n < 200; n++) {
            Restore();
            bool done = RunWithFault(cls, n, del);
            Reopen();
            CheckEntriesListed();
            if (done)
                break;
        }
        EXPECT_LT(n, 200u);
        EXPECT_TRUE(TableLines(Read("HELP.QVV"))[0].empty());
    }
}

// The move fails after the user said Yes to replacing the destination
// (both renames refused): the file that was there is back at its name, the
// volume where it was.
bool FailTheMoves(SeamClass cls, uint32_t n) {
    return cls == SEAM_DIR && (n == 2 || n == 3); // 1 sets the old file aside
}

TEST_F(VolopsFault, MoveThatFailsAfterTheOverwritePutsTheFileBack) {
    Write("TAKEN.QVD", "someone else's");
    std::string bytes = Read("ONE.QVD");
    std::string said = dir + ".said";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        Hlp *hlp = OpenInChild(said.c_str());
        HeadlessPushKey(0, 0x48); // Up to Yes
        HeadlessPushKey(0x0D, 0x1C);
        SeamReset();
        SeamSetHook(FailTheMoves);
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s", Dos("ONE.QVD").c_str());
        int16_t moved = MoveVolume(hlp, "one", file, Dos("TAKEN.QVD").c_str());
        SeamReset();
        HlpClose(hlp);
        std::exit(moved == 0 ? CHILD_DONE : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), CHILD_DONE);
    EXPECT_NE(Slurp(said).find("Couldn't move and create directory"), std::string::npos)
        << Slurp(said);
    std::filesystem::remove(said);
    EXPECT_EQ(Read("TAKEN.QVD"), "someone else's");
    EXPECT_EQ(Read("ONE.QVD"), bytes);
    for (const auto &[name, content] : Snapshot())
        EXPECT_TRUE(name.find(".QVD") == std::string::npos || name == "ONE.QVD" ||
                    name == "TAKEN.QVD" || name == "CTS00000.QVD")
            << name << " left behind";
    EXPECT_EQ(TableLines(Read("HELP.QVV"))[0], "one=" + Dos("ONE.QVD"));
}

} // namespace
