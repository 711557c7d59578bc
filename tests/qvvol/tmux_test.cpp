// qvvol on a real terminal (tmux), run from a shell as a user runs it.  A
// batch run never waits for a key: its status lines and messages reach
// standard error as whole lines, in the order the run makes them, and stay
// in the scrollback; only a Yes/No question shows the grid, and the lines
// made while it is shown follow once the terminal is put back.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/tmux_util.h"
#include "qvvol/e2e.h"

namespace {

// Runs qvvol from the pane's shell in its scratch directory; the shell then
// prints the status.
void RunQvvol(TmuxSession &s, const std::string &args) {
    s.type("cd " + e2e::Quote(s.dir.path) + " && " + e2e::Quote(e2e::Bin("qvvol")) + " " + args +
           "; echo \"status=$?\"");
}

class QvvolBatchTerminal : public TmuxPane {
protected:
    // The pane's whole history and screen, wrapped lines joined.
    std::string Scrollback() { return tmux("capture-pane -p -J -S -"); }

    // Ten sources; the third, sixth and ninth each make a message (two
    // characters that code page 437 lacks, a symbol the index cannot take).
    // The lines the run gives for them, in order.
    std::string TenSources() {
        std::string lines;
        for (int i = 0; i < 10; i++) {
            std::string name = "topics" + std::to_string(i) + ".txt";
            std::string text = "+++ Topic " + std::to_string(i) + "\nbody\n---\n";
            std::string message;
            if (i == 2 || i == 5) {
                text += "+++ Arrow " + std::to_string(i) + "\nan arrow \xE2\x87\x92 here\n---\n";
                message = "Characters that code page 437 lacks are stored as ?, the first in "
                          "line 5 of " +
                          name + "\n";
            }
            if (i == 8) {
                text += "+++ " + std::string(130, 's') + "\nlong\n---\n";
                message = "Topic symbol of 130 characters (at most 127) in line 4 of " + name +
                          ": left out\n";
            }
            e2e::Spit(dir.path + "/" + name, text);
            int entries = i == 2 || i == 5 ? 2 : 1;
            lines += "Compiling " + name + "\n" + message + " " + std::to_string(entries) +
                     " entries added\n";
        }
        return lines;
    }
};

// Nothing waits, so the grid is never shown: the status lines are what the
// user sees, on standard error (standard output goes elsewhere here).
TEST_F(QvvolBatchTerminal, BuildTellsWhatItCompiledOnStandardError) {
    e2e::Spit(dir.path + "/mytopics.txt", "+++One\na\n---\n+++Two\n+++Deux\nb\n---\n");
    RunQvvol(*this, "myhelp tut=TUT.QVD mytopics.txt /B >/dev/null");
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << text();
    EXPECT_TRUE(showsText("\nCreating index MYHELP.QVX\nCompiling mytopics.txt\n 3 entries added\n"
                          "status=0"))
        << text();
}

// The messages of a batch run never wait for a key: the run goes on to its
// end, and the scrollback holds every line, in order, after the banner.
TEST_F(QvvolBatchTerminal, MessagesNeverWaitAndAllStayInTheScrollback) {
    std::string lines = TenSources();
    ASSERT_TRUE(clearScreen()) << screen();
    RunQvvol(*this, "help vol=VOL.QVD \"topics*.txt\" /B");
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << Scrollback();
    std::string all = Scrollback();
    EXPECT_NE(all.find("Quorvane Volume Manager 1.0\n"
                       "Help volumes and index for the Quorvane hypertext help system\n"
                       "Creating index HELP.QVX\n" +
                       lines + "status=0\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("Press a key"), std::string::npos) << all;
    EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "0\n");
}

// With standard error redirected, the log holds every line and standard
// output (the terminal) only the banner.
TEST_F(QvvolBatchTerminal, MessagesGoToStandardErrorOnly) {
    std::string lines = TenSources();
    ASSERT_TRUE(clearScreen()) << screen();
    RunQvvol(*this, "help vol=VOL.QVD \"topics*.txt\" /B 2>log");
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << Scrollback();
    std::string all = Scrollback();
    EXPECT_NE(all.find("/B 2>log; echo \"status=$?\"\n"
                       "Quorvane Volume Manager 1.0\n"
                       "Help volumes and index for the Quorvane hypertext help system\n"
                       "status=0\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(e2e::Slurp(dir.path + "/log"), "Creating index HELP.QVX\n" + lines);
}

// The Yes/No question of /M shows the grid and waits; once it is answered
// the terminal is put back, and the lines made meanwhile follow in order.
TEST_F(QvvolBatchTerminal, OnlyAQuestionShowsTheGrid) {
    e2e::Spit(dir.path + "/one.txt", "+++ One\ntext\n---\n");
    e2e::Spit(dir.path + "/keep.qvd", "kept");
    std::string build = "cd " + e2e::Quote(dir.path) + " && QV_SCREEN=headless " +
                        e2e::Quote(e2e::Bin("qvvol")) +
                        " help one=one.qvd one.txt /B >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    ASSERT_TRUE(clearScreen()) << screen();
    RunQvvol(*this, "help one keep.qvd /M");
    ASSERT_TRUE(waitFor([&] { return screen().find("Overwrite?") != std::string::npos; }))
        << screen();
    EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "1\n");
    tmux("send-keys Enter"); // No, the preselected answer
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << Scrollback();
    std::string all = Scrollback();
    EXPECT_NE(all.find("Moving ONE.QVD to keep.qvd\nUnable to move file\nstatus=0\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(e2e::Slurp(dir.path + "/keep.qvd"), "kept");
}

} // namespace
