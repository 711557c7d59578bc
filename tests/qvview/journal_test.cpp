// qvview's journal and mouse options: journals that cannot be had, keys
// recorded and played back without a terminal, and in a real terminal
// under tmux the mouse following a reference and a recorded session played
// back to the same screens.
#include <gtest/gtest.h>

#include "platform/tmux_util.h"
#include "qvview_e2e.h"

namespace {

using namespace qvv;

TEST_F(Viewing, JournalsThatCannotBeHad) {
    Result play = Qvview({"--play", "missing.jou", "help"});
    EXPECT_EQ(play.status, 2);
    EXPECT_EQ(play.err, "qvview: cannot open the journal missing.jou\n");
    Result record = Qvview({"--record", "no/such/dir.jou", "help"});
    EXPECT_EQ(record.status, 2);
    EXPECT_EQ(record.err, "qvview: cannot create the journal no/such/dir.jou\n");
    Result value = Qvview({"help", "--play"});
    EXPECT_EQ(value.status, 2);
    // Printing reads no keys: the journals are not touched.
    Result printed = Qvview({"--print", "--play", "missing.jou", "--record", "new.jou", "help"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_FALSE(Exists("new.jou"));
}

// The keys whose names are pictures are recorded by their plain names, so
// that a journal is text; it plays back to the same run.
TEST_F(Viewing, KeysRecordedAndPlayedHeadless) {
    const std::string keys = "Down,Up,Right,Left,Tab,Shift-Tab,Comma,Ctrl-_,Down,Enter,Esc,Esc";
    Result r = Qvview({"--record", "keys.jou", "help", "alpha:Contents"}, "QV_KEYS=" + keys);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string recorded = Read("keys.jou");
    EXPECT_EQ(recorded, keys + ",");
    for (char c : recorded)
        EXPECT_GE(static_cast<uint8_t>(c), 0x20) << "no control byte in a journal";
    Result again =
        Qvview({"--record", "again.jou", "--play", "keys.jou", "help", "alpha:Contents"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, r.err);
    // Played to its end, then the used-up keyboard's Esc ends the viewer.
    Write("tour.jou", "Down,Down,Enter,message,1,1\nA short tour\n.\nEsc,");
    Result p = Qvview({"--play", "tour.jou", "help", "alpha:Contents"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
}

// A journal that names a key that does not exist is refused before
// anything is shown, each such name said with its line.
TEST_F(Viewing, JournalWithAnUnknownKeyIsRefused) {
    Write("tour.jnl", "Dwn,\nDown,Enter,\nEsc,Ecs,");
    Result r = Qvview({"--play", "tour.jnl", "help", "alpha:Contents"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "unknown key name Dwn in line 1 of tour.jnl\n"
                     "unknown key name Ecs in line 3 of tour.jnl\n");
}

// The viewer in a tmux pane, run from the scratch directory.
class ViewingInTmux : public Viewing {
protected:
    TmuxSession term;
    void SetUp() override {
        Viewing::SetUp();
        if (!haveTmux())
            GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(term.start());
    }
    void TearDown() override {
        if (haveTmux())
            term.stop();
        Viewing::TearDown();
    }
    // Runs qvview on the alpha Contents; "ended-<run> <status>" follows.
    void Start(const std::string &options, const std::string &run) {
        term.type("cd " + Quote(dir) + " && " + Quote(Bin("qvview")) + " " + options +
                  " help alpha:Contents; echo ended-" + run + " $?");
    }
    bool Shows(const std::string &text) {
        return term.waitFor([&] { return term.showsText(text); });
    }
    // The run ended with status 0, and the shell's prompt follows: the next
    // run is typed at it.
    bool Ended(const std::string &run) {
        return term.promptAfter("\nended-" + run + " ") && term.showsText("\nended-" + run + " 0");
    }
    std::string MouseFlags() {
        return term.tmux("display -p '#{mouse_any_flag}#{mouse_sgr_flag}'");
    }
    // What a terminal sends for the mouse: a move to, or a click at, a cell
    // (1-based column and row); button 0 left, 2 right.
    void MouseAt(int col, int row) {
        term.tmux("send-keys -l '\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) +
                  "M'");
    }
    void Click(int button, int col, int row) {
        std::string at = std::to_string(col) + ";" + std::to_string(row);
        std::string b = std::to_string(button);
        term.tmux("send-keys -l '\x1b[<" + b + ";" + at + "M\x1b[<" + b + ";" + at + "m'");
    }
};

TEST_F(ViewingInTmux, MouseMovesAndClicksToFollowAReference) {
    Start("--mouse", "mouse");
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    EXPECT_EQ(MouseFlags(), "11\n") << "reporting on while the topic is shown";
    // Motion alone moves nothing; a click follows the phrase under the
    // pointer, Far away (row 4, columns 4 to 11 counted from 1), not the
    // selected one (Printed).
    MouseAt(10, 5);
    MouseAt(6, 4);
    ASSERT_TRUE(Shows("line 2 of 3")) << term.screen();
    Click(0, 6, 4);
    ASSERT_TRUE(Shows("Far in beta.")) << term.screen();
    Click(2, 10, 6);
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    Click(2, 10, 6);
    ASSERT_TRUE(Ended("mouse")) << term.screen();
    EXPECT_EQ(MouseFlags(), "00\n") << "reporting off again";
}

TEST_F(ViewingInTmux, RecordedSessionPlaysBackToTheSameScreens) {
    Start("--record keys.jou", "record");
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    term.tmux("send-keys Down");
    term.tmux("send-keys Enter");
    // Each screen is taken once it is drawn whole.
    ASSERT_TRUE(Shows("Far in beta.")) << term.screen();
    ASSERT_TRUE(term.settled()) << term.screen();
    const std::string far = term.screen(true);
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    ASSERT_TRUE(term.settled()) << term.screen();
    const std::string back = term.screen(true);
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Ended("record")) << term.screen();
    const std::string keys = Read("keys.jou");
    ASSERT_EQ(keys, "Down,Enter,Esc,Esc,");

    // The session up to the followed reference, then the keyboard again.
    Write("part.jou", keys.substr(0, keys.size() - 8));
    Start("--play part.jou", "part");
    ASSERT_TRUE(Shows("Far in beta.")) << term.screen();
    ASSERT_TRUE(term.settled()) << term.screen();
    EXPECT_EQ(term.screen(true), far);
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    ASSERT_TRUE(term.settled()) << term.screen();
    EXPECT_EQ(term.screen(true), back);
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Ended("part")) << term.screen();

    // The whole journal ends the viewer by itself.
    Start("--play keys.jou", "whole");
    ASSERT_TRUE(Ended("whole")) << term.screen();
}

TEST_F(ViewingInTmux, TourWithAMessageThatWaits) {
    Write("tour.jou", "Down,message,3,10\nThe reference below leads far away.\n.\nEnter,");
    Start("--play tour.jou", "tour");
    ASSERT_TRUE(Shows("The reference below leads far away.")) << term.screen();
    EXPECT_TRUE(Shows("Press Enter to continue")) << term.screen();
    EXPECT_FALSE(term.showsText("Far in beta.")) << "the tour waits";
    term.tmux("send-keys Enter");
    ASSERT_TRUE(Shows("Far in beta.")) << term.screen();
    ASSERT_TRUE(term.settled()) << term.screen(); // the rows the box covered redrawn
    EXPECT_FALSE(term.showsText("Press Enter")) << term.screen();
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Shows("Alpha contents")) << term.screen();
    term.tmux("send-keys Escape");
    ASSERT_TRUE(Ended("tour")) << term.screen();
}

} // namespace
