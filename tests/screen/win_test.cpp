// Windows on the headless grid: frame, title and footer placement and
// attributes, clipped output, scroll marks, and allocation failures.
#include <gtest/gtest.h>

#include <string>

#include "platform/api.h"
#include "platform/headless.h"
#include "support/grid_picture.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "screen/mem_fail.h"
#include "util/memapi.h"

namespace {

class Win : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        VidSetAttr(0x07);
        memfail::failAt(0);
    }
    void TearDown() override {
        memfail::failAt(0);
        HeadlessReset();
    }
};

WinRect rect(int16_t top, int16_t left, int16_t right, int16_t bottom) {
    return WinRect{top, left, right, bottom};
}

int16_t answerZero(void *, void *) {
    return 0;
}
int16_t answerOne(void *, void *) {
    return 1;
}
void *seenA, *seenB;
int16_t recordArgs(void *a, void *b) {
    seenA = a;
    seenB = b;
    return 0;
}

TEST_F(Win, NewComputesTheInside) {
    WinRect r = rect(2, 10, 69, 20);
    Window *w = WinNew(&r, 0x1F, "T", nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->inner.top, 3);
    EXPECT_EQ(w->inner.left, 11);
    EXPECT_EQ(w->inner.right, 68);
    EXPECT_EQ(w->inner.bottom, 19);
    EXPECT_EQ(w->attr, 0x1F);
    EXPECT_EQ(w->fx, WinFX);
    EXPECT_STREQ(w->title, "T");
    EXPECT_EQ(w->footer, nullptr);
    WinFree(w);
}

std::string rep(const std::string &glyph, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += glyph;
    return out;
}

TEST_F(Win, DisplayDrawsFrameTitleAndFooter) {
    WinRect r = rect(2, 10, 69, 6);
    const std::string title = "Twenty char title!!!";
    ASSERT_EQ(title.size(), 20u);
    Window *w = WinNew(&r, 0x1E, title.c_str(), "foot", nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    grid::fillPattern(25, 80);
    VidSetAttr(0x4A);
    EXPECT_EQ(WinDisplay(w), 0x4A);
    EXPECT_EQ(VidGetAttr(), 0x4A);
    // The title starts at (69 - 20) / 2 = 24, the footer at (69 - 4) / 2 = 32.
    const std::vector<std::string> pic = {
        "╔" + rep("═", 13) + title + rep("═", 25) + "╗",
        "║" + std::string(58, ' ') + "║",
        "║" + std::string(58, ' ') + "║",
        "║" + std::string(58, ' ') + "║",
        "╚" + rep("═", 21) + "foot" + rep("═", 33) + "╝",
    };
    EXPECT_EQ(grid::at(2, 10, pic), grid::picture(pic));
    EXPECT_TRUE(grid::attrs(2, 24, 2, 43, 0x61)) << "title in the reversed window attribute";
    EXPECT_TRUE(grid::attrs(6, 32, 6, 35, 0x61));
    EXPECT_TRUE(grid::attrs(2, 10, 2, 23, 0x1E));
    EXPECT_TRUE(grid::attrs(2, 44, 2, 69, 0x1E));
    EXPECT_TRUE(grid::attrs(3, 11, 5, 68, 0x1E)) << "the inside is cleared in the window attribute";
    EXPECT_EQ(HeadlessChar(2, 9), 'a' + (2 * 7 + 9) % 26) << "nothing outside the frame";
    EXPECT_EQ(HeadlessChar(7, 10), 'a' + (7 * 7 + 10) % 26);
    WinFree(w);
}

TEST_F(Win, TitlePlacement) {
    struct Case {
        int16_t left, right;
        const char *title;
        int16_t start;
        std::string shown;
    };
    const std::string twenty(20, 'T');
    const Case cases[] = {
        {0, 79, twenty.c_str(), 29, twenty},
        {10, 69, twenty.c_str(), 24, twenty},
        {60, 79, twenty.c_str(), 61, std::string(18, 'T')}, // cut at the inside's right edge
        {0, 9, "abcdefghijkl", 1, "abcdefgh"},
    };
    for (const Case &c : cases) {
        HeadlessReset();
        WinRect r = rect(0, c.left, c.right, 3);
        Window *w = WinNew(&r, 0x07, c.title, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        WinDisplay(w);
        EXPECT_EQ(grid::cells(0, c.start, static_cast<int16_t>(c.shown.size())), c.shown) << c.left;
        EXPECT_EQ(HeadlessChar(0, c.right), grid::glyph("╗")) << c.left;
        WinFree(w);
    }
}

TEST_F(Win, NoTitleNoFooterGivesUnbrokenBorders) {
    WinRect r = rect(1, 1, 8, 3);
    Window *w = WinNew(&r, 0x07, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    WinDisplay(w);
    EXPECT_EQ(grid::at(1, 1, {"╔══════╗", "║      ║", "╚══════╝"}),
              grid::picture({"╔══════╗", "║      ║", "╚══════╝"}));
    WinFree(w);
}

TEST_F(Win, ClippedOutput) {
    WinRect r = rect(2, 10, 29, 6); // inside: rows 3-5, columns 11-28
    Window *w = WinNew(&r, 0x07, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    WinDisplay(w);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    EXPECT_EQ(WinXYPutStr(w, 3, 10, "left of the inside"), 10);
    EXPECT_EQ(WinXYPutStr(w, 2, 12, "above"), 12);
    EXPECT_EQ(WinXYPutStr(w, 6, 12, "below"), 12);
    EXPECT_EQ(WinXYPutStrN(w, 3, 29, 3, "abc"), 29);
    EXPECT_EQ(grid::snapshot(25, 80), before);
    EXPECT_EQ(WinXYPutStr(w, 4, 20, "0123456789ABCDEF"), 29) << "cut at the right edge";
    EXPECT_EQ(grid::cells(4, 19, 11), std::string(" 012345678") + grid::cp437("║"));
    EXPECT_EQ(WinXYPutStrN(w, 5, 11, 3, "abcdef"), 14);
    EXPECT_EQ(grid::cells(5, 11, 4), "abc ");
    // Clearing to the inside's right edge, never onto the frame.
    VidXYPutCharN(3, 11, 'x', 18);
    EXPECT_EQ(WinXYClrNPutStr(w, 3, 13, "ab"), 15);
    EXPECT_EQ(grid::cells(3, 10, 20),
              grid::cp437("║") + "xxab" + std::string(14, ' ') + grid::cp437("║"));
    EXPECT_EQ(WinXYClrNPutStrN(w, 3, 5, 2, "ab"), 5);
    WinFree(w);
}

TEST_F(Win, ScrollClearAndCursor) {
    WinRect r = rect(0, 0, 9, 4); // inside rows 1-3, columns 1-8
    Window *w = WinNew(&r, 0x07, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    WinDisplay(w);
    WinXYPutStr(w, 1, 1, "one");
    WinXYPutStr(w, 2, 1, "two");
    WinXYPutStr(w, 3, 1, "three");
    EXPECT_EQ(WinScrollUp(w, 1), 0);
    EXPECT_EQ(grid::cells(1, 0, 10), grid::cp437("║two     ║"));
    EXPECT_EQ(grid::cells(3, 0, 10), grid::cp437("║        ║"));
    EXPECT_EQ(WinScrollDown(w, 2), 0);
    EXPECT_EQ(grid::cells(3, 0, 10), grid::cp437("║two     ║"));
    EXPECT_EQ(WinClr(w), 0);
    EXPECT_EQ(grid::cells(3, 0, 10), grid::cp437("║        ║"));
    w->curRow = 2;
    w->curCol = 5;
    EXPECT_EQ(WinSetCurPos(w), 0);
    int16_t row, col;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 5);
    EXPECT_EQ(WinFX(w, 1), 0);
    WinFree(w);
}

TEST_F(Win, ScrollMarks) {
    WinRect r = rect(3, 0, 20, 10);
    Window *w = WinNew(&r, 0x07, nullptr, nullptr, answerZero, answerOne);
    ASSERT_NE(w, nullptr);
    WinDisplay(w);
    VidSetAttr(0x70);
    WinDisplayScrollBars(w, nullptr, nullptr);
    EXPECT_EQ(HeadlessChar(4, 20), 30) << "up arrow: something above";
    EXPECT_EQ(HeadlessChar(9, 20), 186) << "border line: nothing below";
    EXPECT_EQ(HeadlessAttr(4, 20), 0x70);
    w->atTop = answerOne;
    w->atBottom = recordArgs;
    int a = 0, b = 0;
    WinDisplayScrollBars(w, &a, &b);
    EXPECT_EQ(HeadlessChar(4, 20), 186);
    EXPECT_EQ(HeadlessChar(9, 20), 31);
    EXPECT_EQ(seenA, &a);
    EXPECT_EQ(seenB, &b);
    WinFree(w);
}

TEST_F(Win, AllocSaveCoversTheOuterRectangle) {
    WinRect r = rect(2, 10, 69, 20);
    Window *w = WinNew(&r, 0x07, nullptr, nullptr, nullptr, nullptr);
    uint8_t *save = WinAllocSave(w);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save[4], 2);
    EXPECT_EQ(save[6], 10);
    EXPECT_EQ(save[8], 20);
    EXPECT_EQ(save[10], 69);
    MemFree(save);
    WinFree(w);
}

TEST_F(Win, SetTitleAndFooter) {
    WinRect r = rect(0, 0, 79, 5);
    Window *w = WinNew(&r, 0x07, "old", "old", nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WinSetTitle(w, "new title"), 0);
    EXPECT_EQ(WinSetFooter(w, nullptr), 0);
    EXPECT_STREQ(w->title, "new title");
    EXPECT_EQ(w->footer, nullptr);
    memfail::failAt(1);
    EXPECT_EQ(WinSetFooter(w, "no memory"), 1); // the window is gone now
}

TEST_F(Win, AllocationFailuresLeaveNothingAllocated) {
    WinRect r = rect(0, 0, 10, 5);
    for (uint32_t n = 1; n <= 3; n++) {
        memfail::failAt(n);
        EXPECT_EQ(WinNew(&r, 0x07, "title", "footer", nullptr, nullptr), nullptr) << n;
    }
    memfail::failAt(0);
    WinRect r2 = rect(0, 0, 10, 5);
    Window *w = WinNew(&r2, 0x07, "title", nullptr, nullptr, nullptr);
    memfail::failAt(1);
    EXPECT_EQ(WinSetTitle(w, "x"), 1);
}

} // namespace
