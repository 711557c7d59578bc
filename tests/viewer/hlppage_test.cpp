// The viewer's page on the headless grid: which lines each row shows, the
// cursor, the selected phrase and the per-row counts after every move, on
// topics written as volume records (another topic before each, so the
// start of a topic is a real boundary).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "viewer/hlppage.h"
#include "help/xbtree_fixture.h"
#include "platform/term.h"
#include "support/grid_picture.h"
#include "screen/vid.h"
#include "screen/win.h"

namespace {

constexpr uint8_t ATTR = 0x17, REF = 0x1E, SEL = 0x4F, HEAD = 0x3E;

// Line i of a topic: "line i" and, where phrases names a text, that text.
std::vector<std::string> Topic(int n, const std::map<int, std::string> &phrases) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        auto it = phrases.find(i);
        lines.push_back("line " + std::to_string(i) + (it == phrases.end() ? "" : it->second));
    }
    return lines;
}

class Page : public xbt::Database {
protected:
    Window *win = nullptr;
    HlpTopicPos pos{};

    void TearDown() override {
        if (win != nullptr)
            WinFree(win);
        xbt::Database::TearDown();
    }
    // Opens the topic in a window over rows 0 to bottom (the inside rows 1
    // to bottom - 1, columns 1 to 78) and sets the page up.
    void Open(const std::vector<std::string> &lines, int16_t bottom = 21) {
        MakeTopic(lines);
        NewWindow(bottom, 79);
        HlpPageStart(hlp, win, &pos);
    }
    void MakeTopic(const std::vector<std::string> &lines) {
        std::string body;
        for (const std::string &l : lines)
            body += xbt::Txt(l);
        MakeTopicOf(body);
    }
    // The topic's records between its header and its end.
    void MakeTopicOf(const std::string &body) {
        std::string bytes = xbt::Hdr(1, "Before", "B", 1) + xbt::Txt("before") + xbt::End;
        pos.location = HlpLocation{static_cast<uint32_t>(bytes.size()), 0, 0, 0};
        bytes += xbt::Hdr(1, "Topic", "T", 5) + body;
        bytes += xbt::End + xbt::Hdr(1, "After", "A", 9) + xbt::Txt("after") + xbt::End;
        int16_t vol = AddVolume("v", bytes);
        ASSERT_GE(vol, 0);
        ASSERT_NE(HlpOpenVol(hlp, vol, 0), -1);
        hlp->curVol = vol;
        pos.location.volume = vol;
    }
    void NewWindow(int16_t bottom, int16_t right) {
        if (win != nullptr)
            WinFree(win);
        WinRect r{0, 0, right, bottom};
        win = WinNew(&r, ATTR, "Topic", nullptr, HlpAtTopOfTopic, HlpAtEndOfTopic);
        ASSERT_NE(win, nullptr);
        win->refAttr = REF;
        win->selAttr = SEL;
        win->headAttr = HEAD;
        VidSetAttr(ATTR);
        WinDisplay(win);
    }
    // The inside of a row, trimmed of trailing blanks.
    static std::string Row(int16_t row) {
        std::string s = HeadlessRowText(row).substr(1, 78);
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    // One letter per cell of the row's inside up to n: . plain, r phrase, s selected.
    static std::string Looks(int16_t row, int16_t n = 30) {
        std::string out;
        for (int16_t c = 1; c <= n; c++) {
            uint8_t a = HeadlessAttr(row, c);
            out += a == ATTR ? '.' : a == REF ? 'r' : a == SEL ? 's' : '?';
        }
        return out;
    }
    // The cursor as the window keeps it and as the screen shows it.
    void ExpectCursor(int16_t row, int16_t col) {
        EXPECT_EQ(win->curRow, row);
        EXPECT_EQ(win->curCol, col);
        int16_t r, c;
        HeadlessCursor(&r, &c);
        EXPECT_EQ(r, row);
        EXPECT_EQ(c, col);
    }
    // Every row of the inside shows lines first..first+shown-1 of the topic
    // (blank below), and the page's addresses agree.
    void ExpectPage(const std::vector<std::string> &lines, int first) {
        int shown = 0;
        for (int16_t row = win->inner.top; row <= win->inner.bottom; row++) {
            size_t i = size_t(first + row - win->inner.top);
            std::string want = i < lines.size() ? lines[i] : "";
            char text[256];
            HlpShownText(want.data(), int16_t(want.size()), text, sizeof text);
            EXPECT_EQ(Row(row), text) << "row " << row;
            if (i < lines.size())
                shown++;
            else
                EXPECT_EQ(aiRowRefCount[row], -1) << "row " << row;
        }
        EXPECT_EQ(LineAt(pos.topLine), lines[size_t(first)]);
        EXPECT_EQ(LineAt(pos.bottomLine), lines[size_t(first + shown - 1)]);
        EXPECT_EQ(LineAt(pos.curLine), lines[size_t(first + win->curRow - win->inner.top)]);
        EXPECT_STREQ(szCurLine, LineAt(pos.curLine).c_str());
    }
    std::string LineAt(int32_t addr) {
        char buf[HLP_LINE_BUFFER] = "";
        HlpGetNextLine(hlp, addr, buf, &pos.location);
        return buf;
    }
};

TEST_F(Page, TopicShorterThanTheWindow) {
    auto lines = Topic(3, {{1, " see %Tnext%T"}});
    Open(lines);
    ExpectPage(lines, 0);
    EXPECT_EQ(Row(2), "line 1 see next");
    EXPECT_EQ(Looks(2, 16), "...........ssss.");
    ExpectCursor(2, 12);
    EXPECT_EQ(aiRowRefCount[1], 0);
    EXPECT_EQ(aiRowRefCount[2], 1);
    EXPECT_NE(HlpAtTopOfTopic(hlp, &pos), 0);
    EXPECT_NE(HlpAtEndOfTopic(hlp, &pos), 0);
    WinDisplayScrollBars(win, hlp, &pos);
    EXPECT_EQ(HeadlessChar(1, 79), 186); // no arrows
    EXPECT_EQ(HeadlessChar(20, 79), 186);

    HlpLineDown(hlp, win, &pos);
    ExpectCursor(3, 12);
    EXPECT_EQ(Looks(2, 16), "...........rrrr."); // left unselected
    auto before = grid::snapshot(25, 80);
    HlpLineDown(hlp, win, &pos);
    HlpRefRowDown(hlp, win, &pos);
    HlpPageDown(hlp, win, &pos);
    HlpRefPageDown(hlp, win, &pos);
    EXPECT_EQ(grid::snapshot(25, 80), before);
    ExpectPage(lines, 0);
}

TEST_F(Page, EmptyTopicShowsOneBlankRow) {
    Open({});
    EXPECT_EQ(Row(1), "");
    ExpectCursor(1, 1);
    EXPECT_NE(HlpAtTopOfTopic(hlp, &pos), 0);
    EXPECT_NE(HlpAtEndOfTopic(hlp, &pos), 0);
    HlpLineDown(hlp, win, &pos);
    HlpNextRef(hlp, win, &pos);
    HlpPageDown(hlp, win, &pos);
    ExpectCursor(1, 1);
}

TEST_F(Page, DownArrowScrollsUntilAPhraseEnters) {
    auto lines = Topic(40, {{2, " %Tfirst%T"}, {25, " and %Tlater%T"}});
    Open(lines);
    ExpectCursor(3, 8);
    EXPECT_EQ(Looks(3, 14), ".......sssss..");
    // Rows 4 to 20 have no phrase: every Down scrolls one line, the cursor
    // stays on its line (and on the top row once its line has gone).
    int16_t rows[] = {2, 1, 1, 1, 1};
    for (int k = 1; k <= 5; k++) {
        HlpRefRowDown(hlp, win, &pos);
        ExpectPage(lines, k);
        ExpectCursor(rows[k - 1], 8);
        EXPECT_EQ(LineAt(pos.curLine), lines[size_t(k <= 2 ? 2 : k)]);
    }
    EXPECT_EQ(HlpAtTopOfTopic(hlp, &pos), 0);
    HlpRefRowDown(hlp, win, &pos); // line 25 enters on the bottom row
    ExpectPage(lines, 6);
    ExpectCursor(20, 13);
    EXPECT_EQ(Row(20), "line 25 and later");
    EXPECT_EQ(Looks(20, 18), "............sssss.");
    EXPECT_EQ(aiRowRefCount[20], 1);
    for (int16_t r = 1; r < 20; r++)
        EXPECT_EQ(aiRowRefCount[r], 0) << r;

    // Up goes back to the nearest row above with a phrase, scrolling the
    // same way: line 2 comes back on the top row after 4 lines.
    for (int k = 0; k < 3; k++)
        HlpRefRowUp(hlp, win, &pos);
    ExpectPage(lines, 3);
    ExpectCursor(20, 13);
    EXPECT_EQ(LineAt(pos.curLine), lines[22]);
    HlpRefRowUp(hlp, win, &pos);
    ExpectPage(lines, 2);
    ExpectCursor(1, 12);
    EXPECT_EQ(Looks(1, 14), ".......sssss..");
}

TEST_F(Page, CtrlRightToAPhraseThirtyLinesDownLandsOnTheEleventhRow) {
    auto lines = Topic(60, {{0, " %Tstart%T"}, {30, " %Tthirty%T"}, {33, "    %Tnear%T"}});
    Open(lines);
    ExpectCursor(1, 8);
    HlpNextRef(hlp, win, &pos);
    ExpectPage(lines, 20);
    ExpectCursor(11, 9);
    EXPECT_EQ(Row(11), "line 30 thirty");
    EXPECT_EQ(Looks(11, 16), "........ssssss..");
    // A phrase three lines further is on the page: the cursor moves there,
    // to the phrase column nearest to its own.
    HlpNextRef(hlp, win, &pos);
    ExpectPage(lines, 20);
    ExpectCursor(14, 12);
    EXPECT_EQ(Looks(11, 16), "........rrrrrr..");
    HlpNextRef(hlp, win, &pos); // no phrase after it: nothing happens
    ExpectCursor(14, 12);
    EXPECT_EQ(Looks(14, 16), "...........ssss.");
    EXPECT_EQ(aiRowRefCount[14], 1);
    EXPECT_EQ(abRefMap[12], 1);
    // Back to line 0, above the window: as near the middle as the topic's
    // start allows, which is the top row.
    HlpPrevRef(hlp, win, &pos);
    HlpPrevRef(hlp, win, &pos);
    ExpectPage(lines, 0);
    ExpectCursor(1, 12);
}

TEST_F(Page, LeftAndRightWithinARow) {
    auto lines = Topic(2, {{0, " %Taa%T mid %Tbb%T end %Tcc%T"}});
    Open(lines);
    EXPECT_EQ(Row(1), "line 0 aa mid bb end cc");
    ExpectCursor(1, 8);
    EXPECT_EQ(HlpNextRefInLine(hlp, win, &pos), 0);
    ExpectCursor(1, 15);
    EXPECT_EQ(Looks(1, 24), ".......rr.....ss.....rr.");
    EXPECT_EQ(HlpNextRefInLine(hlp, win, &pos), 0);
    ExpectCursor(1, 22);
    auto last = grid::snapshot(25, 80);
    EXPECT_EQ(HlpNextRefInLine(hlp, win, &pos), 1); // the row's last phrase
    EXPECT_EQ(grid::snapshot(25, 80), last);
    EXPECT_EQ(HlpPrevRefInLine(hlp, win, &pos), 0);
    ExpectCursor(1, 16); // the last column of the previous phrase
    EXPECT_EQ(HlpPrevRefInLine(hlp, win, &pos), 0);
    ExpectCursor(1, 9);
    EXPECT_EQ(Looks(1, 24), ".......ss.....rr.....rr.");
    EXPECT_EQ(HlpPrevRefInLine(hlp, win, &pos), 1); // the first phrase

    // Off the phrases (key 6 twice): Left does nothing, Right reaches bb.
    HlpColRight(hlp, win, &pos);
    HlpColRight(hlp, win, &pos);
    ExpectCursor(1, 11);
    EXPECT_EQ(Looks(1, 24), ".......rr.....rr.....rr.");
    EXPECT_EQ(HlpPrevRefInLine(hlp, win, &pos), 1);
    ExpectCursor(1, 11);
    EXPECT_EQ(HlpNextRefInLine(hlp, win, &pos), 0);
    ExpectCursor(1, 15);
}

TEST_F(Page, ColumnMovesStopAtTheInsideEdges) {
    Open(Topic(2, {}));
    ExpectCursor(1, 1);
    HlpColLeft(hlp, win, &pos);
    ExpectCursor(1, 1);
    for (int i = 0; i < 100; i++)
        HlpColRight(hlp, win, &pos);
    ExpectCursor(1, 78);
}

TEST_F(Page, PageKeysAtBothEnds) {
    auto lines = Topic(45, {{3, " %Tp3%T"}, {24, " %Tp24%T"}});
    Open(lines);
    ExpectCursor(4, 8);
    // Key 9 and PgUp on the first page show the same page.
    auto first = grid::snapshot(25, 80);
    HlpPageUp(hlp, win, &pos);
    EXPECT_EQ(grid::snapshot(25, 80), first);
    HlpRefPageUp(hlp, win, &pos);
    EXPECT_EQ(grid::snapshot(25, 80), first);

    HlpRefPageDown(hlp, win, &pos); // lines 20 to 39, cursor to line 24's phrase
    ExpectPage(lines, 20);
    ExpectCursor(5, 9);
    HlpRefPageDown(hlp, win, &pos); // lines 40 to 44, no phrase: the row stays
    ExpectPage(lines, 40);
    ExpectCursor(5, 9);
    EXPECT_NE(HlpAtEndOfTopic(hlp, &pos), 0);
    auto last = grid::snapshot(25, 80);
    HlpRefPageDown(hlp, win, &pos);
    HlpPageDown(hlp, win, &pos);
    EXPECT_EQ(grid::snapshot(25, 80), last);

    // Key 8 on the top row of this short last page scrolls down; the
    // bottom line stays, as nothing fell off the window.
    for (int i = 0; i < 4; i++)
        HlpLineUp(hlp, win, &pos);
    ExpectCursor(1, 9);
    HlpLineUp(hlp, win, &pos);
    ExpectPage(lines, 39);
    EXPECT_EQ(Row(7), "");
    HlpPageUp(hlp, win, &pos);
    ExpectPage(lines, 19);
    ExpectCursor(1, 9);
}

TEST_F(Page, LineKeysScrollAtTheEdges) {
    auto lines = Topic(30, {{21, " %Tdown%T"}});
    Open(lines);
    ExpectCursor(1, 1);
    for (int i = 0; i < 19; i++)
        HlpLineDown(hlp, win, &pos);
    ExpectCursor(20, 1);
    for (int i = 0; i < 8; i++)
        HlpColRight(hlp, win, &pos);
    HlpLineDown(hlp, win, &pos); // scrolls: line 20 on the bottom row
    ExpectPage(lines, 1);
    HlpLineDown(hlp, win, &pos); // line 21, its phrase under the cursor
    ExpectPage(lines, 2);
    ExpectCursor(20, 9);
    EXPECT_EQ(Looks(20, 14), "........ssss..");
    HlpLineUp(hlp, win, &pos);
    EXPECT_EQ(Looks(20, 14), "........rrrr..");
    ExpectCursor(19, 9);
    for (int i = 0; i < 20; i++)
        HlpLineUp(hlp, win, &pos);
    ExpectPage(lines, 0);
    ExpectCursor(1, 9);
    EXPECT_NE(HlpAtTopOfTopic(hlp, &pos), 0);
}

// What each move costs on a terminal (the renderer run into memory, the
// screen's scrolls watched): a plain row to a plain row moves the cursor
// only, a phrase selected or left redraws that phrase's cells, and a
// one-line scroll is one scroll of the inside (the scrolling region) and
// one drawn row.
TEST_F(Page, MovesSendOnlyWhatChanges) {
    auto lines = Topic(60, {{5, " %Tfive%T"}});
    Open(lines);
    ExpectCursor(6, 8);
    TermView view;
    TermViewInit(&view, 25, 80, false, false);
    std::vector<uint8_t> cells;
    auto render = [&]() {
        WinDisplayScrollBars(win, hlp, &pos);
        cells.clear();
        for (int16_t r = 0; r < 25; r++)
            for (int16_t c = 0; c < 80; c++) {
                cells.push_back(HeadlessChar(r, c));
                cells.push_back(HeadlessAttr(r, c));
            }
        TermGrid g{25, 80, cells.data(), win->curRow, win->curCol, true, false};
        std::string out;
        TermViewUpdate(&view, &g, &out);
        return out;
    };
    render();
    TermWatchScrolls(&view);
    HlpLineDown(hlp, win, &pos); // leaves the phrase: its 4 cells again
    std::string left = render();
    EXPECT_LT(left.size(), 30u) << left;
    EXPECT_NE(left.find("five"), std::string::npos);
    HlpLineDown(hlp, win, &pos); // plain to plain: the cursor alone
    std::string moved = render();
    EXPECT_LE(moved.size(), 8u) << moved; // "\n" or a cursor position
    HlpLineUp(hlp, win, &pos);
    HlpLineUp(hlp, win, &pos); // back on the phrase
    std::string onto = render();
    EXPECT_LT(onto.size(), 30u) << onto;
    for (int i = 0; i < 14; i++)
        HlpLineDown(hlp, win, &pos);
    render();
    HlpLineDown(hlp, win, &pos); // on the bottom row: one scroll
    std::string scroll = render();
    TermWatchScrolls(nullptr);
    EXPECT_NE(scroll.find("\x1b[2;21r"), std::string::npos);
    EXPECT_LT(scroll.size(), 200u);
    ExpectPage(lines, 1);
}

// With headers read as title lines, with their file names, a title of the
// longest symbol and source name is shown as a heading cut at the window.
TEST_F(Page, LongestTitleLineIsCutAtTheBuffers) {
    std::string symbol(127, 's'), source(255, 'f');
    MakeTopicOf(xbt::Txt("a") + xbt::Hdr(1, symbol, source, 7) + xbt::Txt("b"));
    displayHlpTopic = displayHlpTitleFilename = 1;
    NewWindow(21, 79);
    HlpPageStart(hlp, win, &pos);
    EXPECT_EQ(Row(2), symbol.substr(0, 78));
    EXPECT_EQ(Looks(2, 78), std::string(78, '?')); // the heading attribute
    EXPECT_EQ(Row(3), "b");
    HlpLineDown(hlp, win, &pos);
    EXPECT_EQ(std::strlen(szCurLine), size_t(1 + 127 + 1 + 255 + 3));
    EXPECT_EQ(Row(2), symbol.substr(0, 78));
}

// Alias headers after the topic's own header are passed over both ways.
TEST_F(Page, AliasHeadersAreNotLines) {
    MakeTopicOf(xbt::Hdr(2, "Alias", "T", 5) + xbt::Txt("first %Tx%T") + xbt::Txt("second"));
    NewWindow(21, 79);
    HlpPageStart(hlp, win, &pos);
    EXPECT_EQ(Row(1), "first x");
    EXPECT_EQ(Row(2), "second");
    EXPECT_EQ(Row(3), "");
    ExpectCursor(1, 7);
    EXPECT_NE(HlpAtTopOfTopic(hlp, &pos), 0);
    HlpLineUp(hlp, win, &pos);
    HlpRefRowUp(hlp, win, &pos);
    HlpPrevRef(hlp, win, &pos);
    EXPECT_EQ(Row(1), "first x");
    ExpectCursor(1, 7);
}

// Random key sessions: after every key the screen, the per-row counts and
// the phrase map are what drawing the whole page anew gives, and the page's
// addresses agree with the rows (every invariant of the page).
TEST_F(Page, RandomSessionsKeepThePageAsAFullRedrawShowsIt) {
    using Op = void (*)(Hlp *, Window *, HlpTopicPos *);
    static const Op ops[] = {
        HlpLineUp,
        HlpLineDown,
        HlpColLeft,
        HlpColRight,
        HlpPageUp,
        HlpPageDown,
        HlpRefRowUp,
        HlpRefRowDown,
        HlpRefPageUp,
        HlpRefPageDown,
        HlpPrevRef,
        HlpNextRef,
        [](Hlp *h, Window *w, HlpTopicPos *p) { HlpPrevRefInLine(h, w, p); },
        [](Hlp *h, Window *w, HlpTopicPos *p) { HlpNextRefInLine(h, w, p); },
        [](Hlp *h, Window *w, HlpTopicPos *p) { HlpFirstRefRow(h, w, p); },
    };
    std::vector<std::string> lines;
    std::mt19937 rnd(5);
    for (int i = 0; i < 90; i++) {
        std::string l = i % 17 == 0 ? "\xFFHeading " + std::to_string(i) : "l" + std::to_string(i);
        for (int k = int(rnd() % 4); k > 0 && rnd() % 3 == 0; k--)
            l += std::string(rnd() % 12, ' ') + "%Tt" + std::to_string(k) + "=ph" +
                 std::to_string(i) + "%T";
        if (i % 23 == 7)
            l += std::string(60, '.') + "%Tfar%T %Tfarther%T";
        lines.push_back(l);
    }
    MakeTopic(lines);
    struct Shape {
        int16_t bottom, right;
    } shapes[] = {{21, 79}, {2, 79}, {4, 30}, {24, 79}};
    for (const Shape &shape : shapes) {
        NewWindow(shape.bottom, shape.right);
        HlpPageStart(hlp, win, &pos);
        for (int key = 0; key < 400; key++) {
            int op = int(rnd() % (sizeof ops / sizeof ops[0]));
            ops[op](hlp, win, &pos);
            auto screen = grid::snapshot(25, 80);
            // Rows of the inside only: scrolls move the whole array.
            auto inside = [&]() {
                return std::vector<int16_t>(aiRowRefCount + win->inner.top,
                                            aiRowRefCount + win->inner.bottom + 1);
            };
            std::vector<int16_t> counts = inside();
            std::vector<uint8_t> map(abRefMap, abRefMap + HLP_WORK_LINE);
            HlpTopicPos kept = pos;
            int16_t row = win->curRow, col = win->curCol;
            HlpShowPage(hlp, win, &pos);
            ASSERT_EQ(grid::snapshot(25, 80), screen) << "key " << key << " op " << op;
            ASSERT_EQ(inside(), counts) << "key " << key << " op " << op;
            ASSERT_EQ(std::vector<uint8_t>(abRefMap, abRefMap + HLP_WORK_LINE), map)
                << "key " << key << " op " << op;
            ASSERT_EQ(win->curRow, row);
            ASSERT_EQ(win->curCol, col);
            ASSERT_TRUE(col >= win->inner.left && col <= win->inner.right);
            ASSERT_EQ(pos.topLine, kept.topLine);
            ASSERT_EQ(pos.bottomLine, kept.bottomLine) << "key " << key << " op " << op;
            ASSERT_EQ(pos.curLine, kept.curLine) << "key " << key << " op " << op;
            ASSERT_STREQ(szCurLine, LineAt(pos.curLine).c_str());
        }
    }
}

} // namespace
