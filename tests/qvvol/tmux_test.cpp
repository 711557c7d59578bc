// qvvol on a real terminal (tmux), run from a shell as a user runs it: a
// batch run that never shows the grid tells its progress on standard
// error; a message box that waited sits on the terminal's bottom rows,
// whole, at any size, and stays in the scrollback once the terminal is put
// back.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/tmux_util.h"
#include "qvvol/e2e.h"

namespace {

struct PaneSize {
    int cols, rows;
};

void PrintTo(const PaneSize &s, std::ostream *os) {
    *os << s.cols << "x" << s.rows;
}

std::string SizeName(const testing::TestParamInfo<PaneSize> &info) {
    return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
}

// Runs qvvol from the pane's shell in its scratch directory; the shell then
// prints the status.
void RunQvvol(TmuxSession &s, const std::string &args) {
    s.type("cd " + e2e::Quote(s.dir.path) + " && " + e2e::Quote(e2e::Bin("qvvol")) + " " + args +
           "; echo \"status=$?\"");
}

bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

using QvvolBatchTerminal = TmuxPane;

// Nothing waits, so the grid is never shown: the status lines are what the
// user sees, on standard error (standard output goes elsewhere here).
TEST_F(QvvolBatchTerminal, BuildTellsWhatItCompiledOnStandardError) {
    e2e::Spit(dir.path + "/mytopics.txt", "+++One\na\n---\n+++Two\n+++Deux\nb\n---\n");
    RunQvvol(*this, "myhelp tut=TUT.QVD mytopics.txt /B >/dev/null");
    ASSERT_TRUE(waitFor([&] { return showsText("status=0"); })) << text();
    EXPECT_TRUE(showsText("\nCompiling MYTOPICS.TXT\n 3 entries added\nstatus=0")) << text();
}

class QvvolTerminal : public TmuxPane, public testing::WithParamInterface<PaneSize> {
protected:
    // Gives the pane the size; true once the shell's terminal has it.
    bool Resize(const PaneSize &s) {
        std::string want = std::to_string(s.cols) + "x" + std::to_string(s.rows) + "\n";
        tmux("resize-window -x " + std::to_string(s.cols) + " -y " + std::to_string(s.rows));
        return waitFor([&] { return tmux("display -p '#{pane_width}x#{pane_height}'") == want; });
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::istringstream in(screen());
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }
};

// The box of "Unable to open" waits for a key on the bottom rows of the
// pane, its prompt row included; after the key the terminal is put back
// and the message is left on it.
TEST_P(QvvolTerminal, WaitedBoxOnTheBottomRowsAndInTheScrollback) {
    const PaneSize size = GetParam();
    ASSERT_TRUE(Resize(size));
    type("clear");
    RunQvvol(*this, "help nope=NOPE.QVD /D");
    ASSERT_TRUE(waitFor([&] {
        return screen().find("Press a key to continue") != std::string::npos;
    })) << screen();
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), size_t(size.rows)) << screen();
    EXPECT_TRUE(StartsWith(rows[size.rows - 3], "┌───")) << screen();
    EXPECT_TRUE(StartsWith(rows[size.rows - 2], "│Unable to open nope=")) << screen();
    EXPECT_TRUE(StartsWith(rows[size.rows - 1], "└Press a key to continue")) << screen();
    tmux("send-keys x");
    ASSERT_TRUE(waitFor([&] { return showsText("status=1"); })) << text();
    std::string shell = text();
    size_t line = shell.find("\nUnable to open nope=");
    ASSERT_NE(line, std::string::npos) << shell;
    EXPECT_NE(shell.find("NOPE.QVD\nstatus=1", line), std::string::npos) << shell;
}

INSTANTIATE_TEST_SUITE_P(Sizes, QvvolTerminal,
                         testing::Values(PaneSize{80, 24}, PaneSize{80, 20}, PaneSize{132, 43}),
                         SizeName);

} // namespace
