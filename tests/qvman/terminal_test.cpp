// qvman on a real terminal (tmux), its output redirected to a file as a
// user runs it: the messages of a failing run are left on the terminal
// (standard error) once the screen is put back, and a complete run leaves
// the manual alone in the file.
#include "platform/tmux_util.h"
#include "qvvol/e2e.h"

namespace {

class Terminal : public TmuxPane {
protected:
    std::string Sh(const std::string &s) { return e2e::Quote(s); }
    // The help database XE with one topic, built headless.
    void Database() {
        e2e::Spit(dir.path + "/xe.txt", "+++Page Up\nUp a %Bpage%B.\n---\n");
        std::string cmd = "cd " + Sh(dir.path) + " && QV_SCREEN=headless " + Sh(e2e::Bin("qvvol")) +
                          " XE XE=XE.QVD xe.txt /B >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Run(const std::string &args) {
        type("cd " + Sh(dir.path) + " && " + Sh(e2e::Bin("qvman")) + " " + args +
             " >manual.txt; echo \"status=$?\"");
    }
};

TEST_F(Terminal, MessagesStayOnTheTerminal) {
    Database();
    Run("NOPE.MAN");
    // (The typed line itself holds "status=$?".)
    ASSERT_TRUE(waitFor([&] { return showsText("status=2"); })) << text();
    EXPECT_TRUE(showsText("NOPE.MAN not found\nstatus=2")) << text();
    EXPECT_EQ(e2e::Slurp(dir.path + "/manual.txt"), "");
    Run("NOPE.MAN NOHELP.QVD");
    ASSERT_TRUE(waitFor([&] { return showsText("Help file unavailable\nstatus=2"); })) << text();
}

TEST_F(Terminal, CompleteRunWritesTheManualAlone) {
    Database();
    e2e::Spit(dir.path + "/XE.MAN", ".Manual\nPage Up\n");
    Run("XE.MAN");
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << text();
    EXPECT_TRUE(showsText("\nstatus=0")) << text(); // nothing else on the terminal
    EXPECT_EQ(e2e::Slurp(dir.path + "/manual.txt"),
              "Manual\nPage Up\nKey binding: PgUp\nMenu: Cursor Movement\nUp a page.\n");
}

} // namespace
