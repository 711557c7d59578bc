// The readers on a help database the user may only read (installed where
// only the administrator writes, or on read-only media): its files mode
// 0444 in a directory of mode 0555, the programs run as an unprivileged
// user (as nobody when the tests run as root, who ignores file modes).
// qvview --print, qvman and qvcheck read it as they read a writable one
// and leave every file byte for byte with its time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvview_e2e.h"

namespace {

using namespace qvv;

class ReadOnlyDatabase : public Viewing {
protected:
    std::string asUser; // the wrapper that runs a program unprivileged

    void SetUp() override {
        Viewing::SetUp();
        Write("XE.MAN", "Printed\n");
        if (geteuid() == 0) {
            if (std::system("setpriv --version >/dev/null 2>&1") != 0)
                GTEST_SKIP() << "setpriv is needed to run the programs as nobody";
            asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        }
    }
    void TearDown() override {
        Modes(0644, 0755);
        Viewing::TearDown();
    }
    void Modes(mode_t file, mode_t directory) const {
        for (const auto &e : std::filesystem::directory_iterator(dir))
            chmod(e.path().c_str(), file);
        chmod(dir.c_str(), directory);
    }
    FileTimes Times() const { return FilesWithTimes(dir); }
    // Runs the program as the unprivileged user, or (asUser false) as the
    // test itself does.
    Result Run(const std::string &program, const std::vector<std::string> &args,
               bool unprivileged = true) const {
        return Program(program, args, "", "-u XEHLP -u XEDIR -u XEKEY QV_SCREEN=headless",
                       unprivileged ? asUser : "");
    }
};

TEST_F(ReadOnlyDatabase, ReadersReadItAndChangeNothing) {
    // What the programs give on the database while it may be written.
    const Result printed = Run("qvview", {"--print", "help", "Printed"}, false);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const Result manual = Run("qvman", {"XE.MAN", "HELP.QVX"}, false);
    ASSERT_EQ(manual.status, 0) << manual.err;
    const FileTimes before = Times();
    Modes(0444, 0555);
    // The user may indeed not write here.
    std::string probe =
        "cd " + Quote(dir) + " && " + asUser + " sh -c 'echo >>HELP.QVX' 2>/dev/null";
    ASSERT_NE(std::system(probe.c_str()), 0);

    Result view = Run("qvview", {"--print", "help", "Printed"});
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.out, printed.out);
    EXPECT_EQ(view.err, "");
    Result far = Run("qvview", {"--print", "help", "beta:Far"});
    EXPECT_EQ(far.status, 0) << far.err;
    EXPECT_EQ(far.out.substr(0, 17), "Far\nFar in beta. ");
    Result man = Run("qvman", {"XE.MAN", "HELP.QVX"});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.out, manual.out);
    EXPECT_NE(man.out.find("Plain line\n"), std::string::npos) << man.out;
    Result check = Run("qvcheck", {"help"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(Times(), before);
}

TEST_F(ReadOnlyDatabase, AFileThatCannotBeReadIsNamed) {
    Modes(0444, 0555);
    for (const char *file : {"HELP.QVX", "HELP.QVV"}) {
        const std::string what = file == std::string("HELP.QVX") ? "help index" : "volume table";
        const std::string said = "Unable to read the " + what + " " + file + ": access denied\n";
        chmod(Path(file).c_str(), 0);
        Result view = Run("qvview", {"--print", "help", "Printed"});
        EXPECT_EQ(view.status, 2);
        EXPECT_EQ(view.err, said + "qvview: cannot open the help database HELP.QVX\n");
        Result man = Run("qvman", {"XE.MAN", "HELP.QVX"});
        EXPECT_NE(man.status, 0);
        EXPECT_NE(man.err.find(said + "Unable to open help index HELP.QVX\n"), std::string::npos)
            << man.err;
        chmod(Path(file).c_str(), 0444);
    }
}

} // namespace
