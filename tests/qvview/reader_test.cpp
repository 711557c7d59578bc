// qvview's reader keys on the headless screen, in process: the status
// line, q from deep in the chain, Home and End, the search in a topic and
// its marks, back, forward and the list of visits, a resize laid out
// again, the mouse, Alt+W's message and the --search menu.  The screen is
// taken as each key is read (the journal's record hook), so each shot is
// what the user saw when pressing that key.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "../../qvview/reader.h"
#include "../../qvview/view.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "platform/vio.h"
#include "viewer/hlpview.h"
#include "viewer/start.h"
#include "qvview_e2e.h"

namespace {

using namespace qvv;

// A shot: the rows' characters, the cursor and the attribute under it.
struct Shot {
    std::vector<std::string> rows;
    int16_t curRow = 0, curCol = 0;
    std::vector<uint8_t> cursorRowAttrs;
    std::string Last() const { return rows.back(); }
};
std::vector<Shot> shots;

void Shoot(uint8_t, uint8_t) {
    VIOMODEINFO mode{};
    mode.length = sizeof mode;
    VIOGETMODE(&mode, 0);
    int16_t visRows = 0, visCols = 0;
    VioVisibleSize(&visRows, &visCols);
    Shot s;
    for (int16_t r = 0; r < visRows; r++)
        s.rows.push_back(HeadlessRowText(r).substr(0, static_cast<size_t>(visCols)));
    HeadlessCursor(&s.curRow, &s.curCol);
    for (int16_t c = 0; c < visCols; c++)
        s.cursorRowAttrs.push_back(HeadlessAttr(s.curRow, c));
    shots.push_back(s);
}

// The mouse stand-in: one event a poll, then nothing.
struct MouseEvent {
    uint16_t left, right;
    int16_t wheel, row, col;
};
std::deque<MouseEvent> mouseEvents;
MouseEvent mouseNow{};
const ReaderMouse TEST_MOUSE = {
    [] { return true; },
    [](uint16_t button) -> uint16_t {
        if (button == 0) {
            mouseNow = MouseEvent{};
            if (!mouseEvents.empty()) {
                mouseNow = mouseEvents.front();
                mouseEvents.pop_front();
            }
        }
        return button == 0 ? mouseNow.left : mouseNow.right;
    },
    [] { return mouseNow.wheel; },
    [](int16_t *row, int16_t *col) {
        *row = mouseNow.row;
        *col = mouseNow.col;
        return true;
    },
};

// A topic of 100 lines: a row of three phrases on line 2, a line of 254
// characters (the longest a volume holds) on line 30, the word needle on
// lines 60 and 80.
std::string LongSource() {
    std::string s = "+++ Long\n";
    for (int i = 1; i <= 100; i++) {
        if (i == 2)
            s += "Three: %TLong=one%T %TLong=two%T %Talpha:Contents=three%T\n";
        else if (i == 30)
            s += "Wide " + std::string(245, '-') + " END\n";
        else if (i == 60)
            s += "Line 60 holds a needle here\n";
        else if (i == 80)
            s += "Line 80: another NEEDLE\n";
        else
            s += "Line " + std::to_string(i) + "\n";
    }
    return s + "---\n";
}

class Reader : public ViewingHere {
protected:
    void SetUp() override {
        Viewing::SetUp();
        Write("long.txt", LongSource());
        ASSERT_EQ(Qvvol({"help", "long=LONG.QVD", "long.txt", "/B"}).status, 0);
        shots.clear();
        mouseEvents.clear();
        OpenHere();
    }
    // Installs the hooks as qvview does on the screen, the reader (with
    // the stand-in mouse), then the shots.
    void Install(bool mouse = false) {
        static const QvHooks screenHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 1};
        QvInstallHooks(&screenHooks);
        readerMouse = TEST_MOUSE;
        ReaderInstall(mouse);
        keyHooks.journalRecord = Shoot;
    }
    void TearDown() override {
        hlpViewHook = nullptr;
        ViewingHere::TearDown();
    }
    int Show(const std::string &volume, const std::string &topic, const char *keys) {
        Install();
        EXPECT_EQ(HeadlessPushKeyNames(keys), 0) << keys;
        return ViewShow(hlp, ViewTarget{volume, topic});
    }
};

bool Has(const std::string &row, const std::string &text) {
    return row.find(text) != std::string::npos;
}

TEST(ReaderStatus, FitsTheWidthKeepingThePosition) {
    struct Case {
        int16_t width;
        const char *message, *want;
    };
    const Case cases[] = {
        {60, "", " Contents (alpha)  line 2 of 3    F1 keys  q quit  / search "},
        {40, "", " Contents (alpha)  line 2 of 3  F1 keys "},
        {30, "", " Content  line 2 of 3 F1 keys "},
        {50, "\"x\" not found", " Contents (alpha)  line 2 of 3      \"x\" not found "},
        {10, "a long message here", "a long mes"},
    };
    for (const Case &c : cases) {
        std::string s = ReaderStatusText("Contents", "alpha", 2, 3, c.message, c.width);
        EXPECT_EQ(s, c.want) << c.width;
        EXPECT_EQ(s.size(), static_cast<size_t>(c.width));
    }
}

TEST_F(Reader, StatusLineAndQuitFromDepthFive) {
    // The first phrase of Long names Long: five Enters go five deep.
    ASSERT_EQ(Show("long", "Long", "Right,Enter,Enter,Enter,Enter,Enter,q"), QVVIEW_OK);
    ASSERT_EQ(shots.size(), 7u) << "q ends every level at once: no key read after it";
    EXPECT_EQ(shots[0].Last().substr(0, 30), " Long (long)  line 2 of 100   ");
    EXPECT_TRUE(Has(shots[0].Last(), "F1 keys  q quit  / search ")) << shots[0].Last();
    EXPECT_EQ(shots[0].cursorRowAttrs[0], 0x17) << "the window's own rows keep their colours";
    EXPECT_TRUE(Has(shots[6].Last(), " Long (long)  line 2 of 100")) << shots[6].Last();
    EXPECT_TRUE(ReaderQuitAsked());
}

TEST_F(Reader, HomeEndAndTheSearchInATopic) {
    ASSERT_EQ(Show("long", "Long", "End,Home,/,n,e,e,d,l,e,Enter,n,n,N,/,z,z,Enter,Esc"),
              QVVIEW_OK);
    // End: the last line on the window's last row (22), the cursor on it.
    EXPECT_TRUE(Has(shots[1].rows[22], "Line 100")) << shots[1].rows[22];
    EXPECT_EQ(shots[1].curRow, 22);
    EXPECT_TRUE(Has(shots[1].Last(), "line 100 of 100")) << shots[1].Last();
    // Home: the first page, the cursor on the first phrase (line 2, "one").
    EXPECT_TRUE(Has(shots[2].rows[1], "Line 1")) << shots[2].rows[1];
    EXPECT_TRUE(Has(shots[2].Last(), "line 2 of 100")) << shots[2].Last();
    // The search from the cursor: line 60 brought into the window's middle,
    // the cursor on the match and the match marked.
    const Shot &found = shots[10];
    EXPECT_TRUE(Has(found.rows[found.curRow], "Line 60 holds a needle"))
        << found.rows[found.curRow];
    EXPECT_EQ(found.curRow, 12);
    EXPECT_EQ(found.curCol, 1 + 16);
    for (int c = 17; c < 23; c++)
        EXPECT_EQ(found.cursorRowAttrs[static_cast<size_t>(c)], READER_MATCH_ATTR) << c;
    EXPECT_EQ(found.cursorRowAttrs[16], 0x17);
    EXPECT_TRUE(Has(found.Last(), "line 60 of 100")) << found.Last();
    // n: the next match, case ignored; n again goes round to line 60; N back.
    EXPECT_TRUE(Has(shots[11].rows[shots[11].curRow], "another NEEDLE"));
    EXPECT_TRUE(Has(shots[12].rows[shots[12].curRow], "holds a needle"));
    EXPECT_TRUE(Has(shots[12].Last(), "Search went round to the top")) << shots[12].Last();
    EXPECT_TRUE(Has(shots[13].rows[shots[13].curRow], "another NEEDLE"));
    EXPECT_TRUE(Has(shots[17].Last(), "\"zz\" not found")) << shots[17].Last();
    EXPECT_TRUE(Has(shots[17].rows[shots[17].curRow], "another NEEDLE")) << "the cursor stays";
}

TEST_F(Reader, TheWidestLineIsReadWholeInABox) {
    // Down from line 2 goes on phrase by phrase; 2 moves a line at a time.
    std::string keys = "8,8";
    for (int i = 0; i < 29; i++)
        keys += ",2";
    ASSERT_EQ(Show("long", "Long", (keys + ",l,Esc,Esc").c_str()), QVVIEW_OK);
    const Shot &box = shots[shots.size() - 2];
    std::string all;
    for (const std::string &r : box.rows)
        all += r + "\n";
    EXPECT_TRUE(Has(all, " END")) << all;
    EXPECT_TRUE(Has(all, "Wide ----")) << all;
    EXPECT_FALSE(Has(shots[shots.size() - 3].rows[shots[shots.size() - 3].curRow], "END"))
        << "the window itself cuts the line";
}

TEST_F(Reader, BackForwardAndTheTopicsVisited) {
    // Printed, then back with b, forward with f: Printed at the row and
    // column left (its second phrase, selected with Right).
    ASSERT_EQ(Show("alpha", "Contents", "Enter,Right,b,f,Alt-L,Down,Enter,Esc,Esc,Esc"), QVVIEW_OK);
    const Shot &left = shots[2], &again = shots[4];
    EXPECT_TRUE(Has(left.rows[0], "Printed"));
    EXPECT_TRUE(Has(shots[3].rows[0], "Contents"));
    EXPECT_TRUE(Has(again.rows[0], "Printed")) << again.rows[0];
    EXPECT_EQ(again.curRow, left.curRow);
    EXPECT_EQ(again.curCol, left.curCol);
    // The visits, latest first, topic and volume in columns: Printed,
    // then Contents; the second chosen opens Contents one deeper.
    std::string menu;
    for (const std::string &r : shots[5].rows)
        menu += r + "\n";
    EXPECT_TRUE(Has(menu, "Printed  alpha")) << menu;
    EXPECT_TRUE(Has(menu, "Contents alpha")) << menu;
    EXPECT_TRUE(Has(shots[7].rows[0], "Contents")) << shots[7].rows[0];
    EXPECT_TRUE(Has(shots[8].rows[0], "Printed")) << "Esc from the jump: back to Printed";
}

TEST_F(Reader, BackNeverLeavesTheFirstTopic) {
    ASSERT_EQ(Show("alpha", "Contents", "Backspace,f,q"), QVVIEW_OK);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(Has(shots[1].Last(), "This is the first topic")) << shots[1].Last();
    EXPECT_TRUE(Has(shots[2].Last(), "Nothing to go forward to")) << shots[2].Last();
}

// Checks the window's frame over rows x cols with the status line below.
void ExpectLayout(const Shot &s, size_t rows, size_t cols, const char *status) {
    ASSERT_EQ(s.rows.size(), rows);
    const std::string &top = s.rows[0], &bottom = s.rows[rows - 2];
    ASSERT_EQ(top.size(), cols);
    EXPECT_EQ(static_cast<uint8_t>(top[0]), 0xC9) << top;
    EXPECT_EQ(static_cast<uint8_t>(top[cols - 1]), 0xBB) << top;
    EXPECT_EQ(static_cast<uint8_t>(bottom[0]), 0xC8) << bottom;
    EXPECT_EQ(static_cast<uint8_t>(bottom[cols - 1]), 0xBC) << bottom;
    EXPECT_TRUE(Has(s.Last(), status)) << s.Last();
    // The down mark on the right border, somewhere between the corners.
    bool mark = false;
    for (size_t r = 1; r + 2 < rows; r++)
        mark = mark || static_cast<uint8_t>(s.rows[r][cols - 1]) == 0x1F;
    EXPECT_TRUE(mark);
}

TEST_F(Reader, AResizeLaysTheWindowOutAgain) {
    Install();
    // Line 60 at the cursor (row 12), then the terminal grows, shrinks
    // below the grid's narrowest and comes back.
    ASSERT_EQ(HeadlessPushKeyNames("/,n,e,e,d,l,e,Enter"), 0);
    HeadlessPushResize(43, 132);
    HeadlessPushKey('z', 0x2C);
    HeadlessPushResize(20, 60);
    HeadlessPushKey('z', 0x2C);
    HeadlessPushResize(25, 80);
    HeadlessPushKey('z', 0x2C);
    ASSERT_EQ(ViewShow(hlp, ViewTarget{"long", "Long"}), QVVIEW_OK);
    // Each shot is taken as the key after a resize is read: laid out again.
    ASSERT_EQ(shots.size(), 15u);
    ExpectLayout(shots[9], 43, 132, "line 60 of 100");
    ExpectLayout(shots[11], 20, 60, "line 60 of 100");
    ExpectLayout(shots[13], 25, 80, "line 60 of 100");
    // The top line and the cursor's row stay while they fit; in 20 rows
    // the cursor's row (12) still fits the window's 17.
    for (size_t i : {9u, 11u, 13u}) {
        EXPECT_EQ(shots[i].rows[1].substr(0, 9), "\xBALine 49 ") << i;
        EXPECT_EQ(shots[i].curRow, 12) << i;
        EXPECT_TRUE(Has(shots[i].rows[12], "holds a needle")) << i;
    }
}

TEST_F(Reader, AShrinkBelowTheCursorsRowMovesTheTopLine) {
    Install();
    ASSERT_EQ(HeadlessPushKeyNames("End"), 0);
    HeadlessPushResize(20, 80);
    HeadlessPushKey('z', 0x2C);
    ASSERT_EQ(ViewShow(hlp, ViewTarget{"long", "Long"}), QVVIEW_OK);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_TRUE(Has(shots[2].rows[17], "Line 100")) << shots[2].rows[17];
    EXPECT_EQ(shots[2].curRow, 17);
    EXPECT_TRUE(Has(shots[2].Last(), "line 100 of 100"));
}

TEST_F(Reader, TheMouseHitsWhatItPoints) {
    Install(true);
    // The wheel scrolls three lines; a click on the third phrase of line
    // 2 follows it (three: alpha's Contents); a right click goes back.
    mouseEvents = {{0, 0, 1, 0, 0}, {0, 0, -1, 0, 0}, {1, 0, 0, 2, 17}, {0, 1, 0, 0, 0}};
    HeadlessPushIdle(1);
    HeadlessPushKey('z', 0x2C);
    HeadlessPushIdle(1);
    HeadlessPushKey('z', 0x2C);
    HeadlessPushIdle(1);
    HeadlessPushKey('z', 0x2C);
    HeadlessPushIdle(1);
    HeadlessPushKey('z', 0x2C);
    ASSERT_EQ(ViewShow(hlp, ViewTarget{"long", "Long"}), QVVIEW_OK);
    ASSERT_GE(shots.size(), 8u);
    EXPECT_TRUE(Has(shots[1].rows[1], "Line 4")) << shots[1].rows[1];
    EXPECT_TRUE(Has(shots[3].rows[1], "Line 1")) << shots[3].rows[1];
    EXPECT_TRUE(Has(shots[5].rows[1], "Alpha contents")) << shots[5].rows[1];
    EXPECT_TRUE(Has(shots[7].rows[1], "Line 1")) << shots[7].rows[1];
}

TEST_F(Reader, AClickOffAPhraseMovesTheCursorThere) {
    Install(true);
    mouseEvents = {{1, 0, 0, 5, 3}};
    HeadlessPushIdle(1);
    HeadlessPushKey('z', 0x2C);
    ASSERT_EQ(ViewShow(hlp, ViewTarget{"long", "Long"}), QVVIEW_OK);
    ASSERT_GE(shots.size(), 2u);
    EXPECT_EQ(shots[1].curRow, 5);
    EXPECT_EQ(shots[1].curCol, 3);
    EXPECT_TRUE(Has(shots[1].Last(), "line 5 of 100"));
}

TEST_F(Reader, AltWSaysWhatItWrote) {
    ASSERT_EQ(Show("long", "Long", "Alt-W,o,u,t,.,q,v,d,Enter,z,Esc"), QVVIEW_OK);
    EXPECT_TRUE(Has(shots[9].Last(), "Wrote 100 lines to out.qvd")) << shots[9].Last();
    EXPECT_FALSE(Has(shots[9].Last(), "File to write topic to"));
    EXPECT_TRUE(Has(shots[10].Last(), "F1 keys")) << "the message lasts one key";
    EXPECT_TRUE(Exists("OUT.QVD") || Exists("out.qvd"));
}

TEST_F(Reader, SearchMenuInColumnsAndBackToItAfterEsc) {
    Install();
    ASSERT_EQ(HeadlessPushKeyNames("Enter,Esc,Down,Enter,Esc,Esc"), 0);
    std::vector<ViewTarget> targets = {{"alpha", "Printed"}, {"beta", "Far"}};
    ASSERT_EQ(ViewShowChoice(hlp, targets, "Search: x"), QVVIEW_OK);
    ASSERT_EQ(shots.size(), 6u);
    std::string menu;
    for (const std::string &r : shots[0].rows)
        menu += r + "\n";
    EXPECT_TRUE(Has(menu, "Printed alpha")) << menu;
    EXPECT_TRUE(Has(menu, "Far     beta")) << menu;
    EXPECT_TRUE(Has(shots[1].rows[0], "Printed"));
    EXPECT_TRUE(Has(shots[2].rows[0], "Search: x")) << "Esc from the topic: the menu again";
    EXPECT_TRUE(Has(shots[4].rows[0], "Far"));
    EXPECT_TRUE(Has(shots[5].rows[0], "Search: x"));
    // q in a topic opened from the menu ends there, no menu again.
    shots.clear();
    ASSERT_EQ(HeadlessPushKeyNames("Enter,q"), 0);
    ASSERT_EQ(ViewShowChoice(hlp, targets, "Search: x"), QVVIEW_OK);
    EXPECT_EQ(shots.size(), 2u);
}

} // namespace
