// Screen output on the headless grid: boxes, strings and their results,
// clearing, attributes, save records byte for byte and the start-up screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/headless.h"
#include "support/grid_picture.h"
#include "screen/vid.h"
#include "screen/mem_fail.h"
#include "util/memapi.h"

namespace {

class Vid : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        VidSetAttr(0x07);
        memfail::failAt(0);
    }
    void TearDown() override {
        memfail::failAt(0);
        VidSetAttr(0x07);
        HeadlessReset();
    }
    static int16_t cursorRow() {
        int16_t r, c;
        HeadlessCursor(&r, &c);
        return r;
    }
    static int16_t cursorCol() {
        int16_t r, c;
        HeadlessCursor(&r, &c);
        return c;
    }
};

// Joins two bytes of a save record, low byte first: 0x34, 0x12 gives 0x1234.
uint16_t get2(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Bounds are inclusive: columns 0 to 9 and rows 0 to 2 give ten by three. The pictures are a cell
// wider to show that column 10 stays blank.
TEST_F(Vid, DrawBoxSingleLineTenByThree) {
    VidSetAttr(0x1E);
    VidDrawBox(0, 0, 2, 9, 1);
    EXPECT_EQ(grid::at(0, 0, {"┌────────┐ ", "│        │ ", "└────────┘ "}),
              grid::picture({"┌────────┐ ", "│        │ ", "└────────┘ "}));
    EXPECT_TRUE(grid::attrs(0, 0, 0, 9, 0x1E));
    EXPECT_EQ(HeadlessAttr(1, 1), 0x07) << "the inside is not touched";
    EXPECT_EQ(HeadlessAttr(0, 10), 0x07);
}

// Column 80 and row 25 lie one past the last of this screen. A box with one bound outside is
// dropped whole, not clipped.
TEST_F(Vid, DrawBoxOutsideTheScreenDrawsNothing) {
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    VidDrawBox(0, 0, 2, 80, 1);
    VidDrawBox(0, 0, 25, 9, 1);
    VidDrawBox(-1, 0, 2, 9, 1);
    VidDrawBox(0, -1, 2, 9, 1);
    EXPECT_EQ(grid::snapshot(25, 80), before);
}

TEST_F(Vid, EveryLineDrawingSet) {
    const std::vector<std::vector<std::string>> expected = {
        {"+--+", "|  |", "+--+"}, {"┌──┐", "│  │", "└──┘"}, {"╔══╗", "║  ║", "╚══╝"},
        {"░░░░", "░  ░", "░░░░"}, {"▒▒▒▒", "▒  ▒", "▒▒▒▒"}, {"▓▓▓▓", "▓  ▓", "▓▓▓▓"},
        {"████", "█  █", "████"},
    };
    for (int16_t set = 0; set < 7; set++) {
        HeadlessReset();
        VidDrawBox(5, 10, 7, 13, set);
        EXPECT_EQ(grid::at(5, 10, expected[set]), grid::picture(expected[set])) << "set " << set;
    }
    // The tees and the cross, through the line functions and the table.
    EXPECT_EQ(lineChar[1][1], 194);
    // The first index is the line set, the second the glyph: 206 is the double cross of code page
    // 437, 194 above the single tee.
    EXPECT_EQ(lineChar[2][4], 206);
    HeadlessReset();
    // The horizontal line takes its row first, then columns 2 to 6; the vertical one takes its
    // column first, then rows 1 to 3. Swapping them compiles without complaint.
    VidDrawHorizLine(3, 2, 6, 2);
    VidDrawVertLine(8, 1, 3, 1);
    EXPECT_EQ(grid::cells(3, 2, 7), grid::cp437("═════ │"));
    EXPECT_EQ(grid::cells(1, 8, 1), grid::cp437("│"));
    EXPECT_EQ(grid::cells(4, 8, 1), " ");
}

TEST_F(Vid, TextPastColumn79WrapsIntoTheNextRow) {
    VidSetAttr(0x4F);
    // The result is the start column plus the length, 75 + 10 = 85, and is not wrapped to the 5
    // where the text really ends on row 4.
    EXPECT_EQ(VidXYPutStr(3, 75, "ABCDEFGHIJ"), 85);
    EXPECT_EQ(grid::cells(3, 70, 10), "     ABCDE");
    EXPECT_EQ(grid::cells(4, 0, 6), "FGHIJ ");
    EXPECT_TRUE(grid::attrs(3, 75, 3, 79, 0x4F));
    EXPECT_TRUE(grid::attrs(4, 0, 4, 4, 0x4F));
    EXPECT_EQ(HeadlessAttr(4, 5), 0x07);
}

// A writing function returns the column after its last character. The plain forms leave the cursor
// where it was and the SetCur forms move it to that column, so a following call at the cursor
// overwrites the one and continues behind the other.
TEST_F(Vid, ResultsAndCursorOfTheWritingMembers) {
    VIOSETCURPOS(9, 9, 0);
    EXPECT_EQ(VidXYPutStr(2, 10, "abc"), 13);
    EXPECT_EQ(cursorRow(), 9);
    EXPECT_EQ(cursorCol(), 9);
    EXPECT_EQ(VidXYPutStrSetCur(2, 20, "abcd"), 24);
    EXPECT_EQ(cursorRow(), 2);
    EXPECT_EQ(cursorCol(), 24);
    EXPECT_EQ(VidPutStr("xy"), 26) << "at the cursor, which stays";
    EXPECT_EQ(cursorCol(), 24);
    EXPECT_EQ(VidPutStrSetCur("xyz"), 27);
    EXPECT_EQ(cursorCol(), 27);
    // Written from column 27 without moving the cursor, so the two '#' replace its first two
    // cells, and '!' and then '?' replace the third.
    EXPECT_EQ(VidPutCharN('=', 3), 30);
    EXPECT_EQ(VidPutCharNSetCur('#', 2), 29);
    EXPECT_EQ(cursorCol(), 29);
    EXPECT_EQ(VidPutChar('!'), 30);
    EXPECT_EQ(VidPutCharSetCur('?'), 30);
    EXPECT_EQ(cursorCol(), 30);
    EXPECT_EQ(VidXYPutCharNSetCur(4, 1, '*', 5), 6);
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorCol(), 6);
    EXPECT_EQ(VidXYPutChar(4, 0, '<'), 1);
    EXPECT_EQ(grid::cells(2, 10, 20), "abc       abcdxyz##?");
    EXPECT_EQ(grid::cells(4, 0, 7), "<***** ");
}

// Zero and negative counts return the start column unchanged. For the clearing form a width of 0
// stops the text too, although its count is 3.
TEST_F(Vid, CountsThatAreNotPositiveWriteNothing) {
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    EXPECT_EQ(VidXYPutCharN(1, 5, 'x', 0), 5);
    EXPECT_EQ(VidXYPutCharN(1, 5, 'x', -3), 5);
    EXPECT_EQ(VidXYPutStrN(1, 5, 0, "abc"), 5);
    EXPECT_EQ(VidXYPutStrN(1, 5, -1, "abc"), 5);
    EXPECT_EQ(VidXYClrNPutStrN(1, 5, 0, 3, "abc"), 5);
    EXPECT_EQ(grid::snapshot(25, 80), before);
}

// The count is an upper limit: 10 of "abc" gives 3 characters, and 2 gives "ab", ending at 10 + 2
// = 12.
TEST_F(Vid, NMembersStopAtTheNul) {
    EXPECT_EQ(VidXYPutStrN(1, 0, 10, "abc"), 3);
    EXPECT_EQ(VidXYPutStrN(1, 10, 2, "abc"), 12);
    EXPECT_EQ(grid::cells(1, 0, 13), "abc       ab ");
}

TEST_F(Vid, ClearedFieldOfWidth) {
    VidXYPutCharN(6, 0, 'x', 80);
    // The field covers columns 10 to 29, but the result follows the text: 10 + 5 = 15. The 22
    // cells compared take in one untouched 'x' on each side.
    EXPECT_EQ(VidXYClrNPutStrN(6, 10, 20, 5, "HELLO world"), 15);
    EXPECT_EQ(grid::cells(6, 9, 22), "xHELLO" + std::string(15, ' ') + "x");
    // More characters than the width: all of them are written.
    EXPECT_EQ(VidXYClrNPutStr(7, 0, 3, "abcdef"), 6);
    EXPECT_EQ(grid::cells(7, 0, 7), "abcdef ");
    EXPECT_EQ(VidXYClrNPutStrSetCur(8, 2, 6, "ab"), 4);
    EXPECT_EQ(cursorCol(), 4);
    EXPECT_EQ(VidXYClrNPutStrNSetCur(8, 40, 4, 1, "zz"), 41);
    EXPECT_EQ(cursorRow(), 8);
    EXPECT_EQ(cursorCol(), 41);
}

TEST_F(Vid, ClearToEndOfLineLeavesTheNextRowAlone) {
    grid::fillPattern(25, 80);
    // Text past column 79 runs on into the next row, so a blank count even one too large would
    // show here.
    std::string next = HeadlessRowText(11);
    VidSetAttr(0x30);
    EXPECT_EQ(VidXYClrLnPutStr(10, 0, "text"), 4);
    EXPECT_EQ(HeadlessRowText(10), "text" + std::string(76, ' '));
    EXPECT_TRUE(grid::attrs(10, 0, 10, 79, 0x30));
    EXPECT_EQ(HeadlessRowText(11), next);
    // From a column: what lies left of it stays.
    std::string row12 = HeadlessRowText(12);
    EXPECT_EQ(VidXYClrLnPutStrSetCur(12, 30, "abc"), 33);
    EXPECT_EQ(HeadlessRowText(12), row12.substr(0, 30) + "abc" + std::string(47, ' '));
    EXPECT_EQ(cursorRow(), 12);
    EXPECT_EQ(cursorCol(), 33);
    EXPECT_EQ(VidXYClrLnPutStrN(13, 70, 2, "abc"), 72);
    EXPECT_EQ(grid::cells(13, 70, 10), "ab        ");
    EXPECT_EQ(VidXYClrLnPutStrNSetCur(14, 0, 1, "abc"), 1);
    EXPECT_EQ(HeadlessRowText(14), "a" + std::string(79, ' '));
}

// The attribute given counts for one call; the current one, 0x17, has to be back afterwards.
TEST_F(Vid, AttrMembersLeaveTheCurrentAttribute) {
    VidSetAttr(0x17);
    EXPECT_EQ(VidXYAttrPutStr(0, 0, 0x70, "ab"), 2);
    EXPECT_EQ(VidXYAttrPutStrN(0, 2, 0x4E, 1, "cd"), 3);
    EXPECT_EQ(VidGetAttr(), 0x17);
    EXPECT_EQ(HeadlessAttr(0, 0), 0x70);
    EXPECT_EQ(HeadlessAttr(0, 2), 0x4E);
    EXPECT_EQ(HeadlessChar(0, 3), ' ');
    grid::fillPattern(25, 80);
    EXPECT_EQ(VidXYAttrClrLnPutStr(3, 5, 0x2A, "xyz"), 8);
    EXPECT_TRUE(grid::attrs(3, 5, 3, 79, 0x2A)) << "cleared with the given attribute";
    EXPECT_EQ(grid::cells(3, 5, 4), "xyz ");
    EXPECT_EQ(VidXYAttrClrLnPutStrN(4, 0, 0x2B, 1, "xyz"), 1);
    EXPECT_TRUE(grid::attrs(4, 0, 4, 79, 0x2B));
    EXPECT_EQ(VidGetAttr(), 0x17);
}

TEST_F(Vid, AttributeFunctions) {
    struct Case {
        uint8_t (*fn)();
        uint8_t from, to;
    };
    // Reversing moves the high nibble down whole and the low nibble up without its top bit: 0x1E
    // gives 1 below and 0xE & 7 = 6 above, so 0x61. Bold sets 0x08, which changes nothing in 0x0F,
    // and blink sets 0x80; the flip forms toggle the same bits.
    const Case cases[] = {
        {VidReverseAttr, 0x1E, 0x61},   {VidReverseAttr, 0x87, 0x78},
        {VidReverseAttr, 0x70, 0x07},   {VidBoldAttr, 0x07, 0x0F},
        {VidBoldAttr, 0x0F, 0x0F},      {VidBlinkAttr, 0x07, 0x87},
        {VidBoldFlipAttr, 0x0F, 0x07},  {VidBlinkFlipAttr, 0x87, 0x07},
        {VidBlinkFlipAttr, 0x07, 0x87},
    };
    for (const Case &c : cases) {
        VidSetAttr(c.from);
        EXPECT_EQ(c.fn(), c.to);
        EXPECT_EQ(VidGetAttr(), c.to);
    }
    VidSetAttr(0x5C);
    VidBoldFlipAttr();
    EXPECT_EQ(VidBoldFlipAttr(), 0x5C);
    // The attribute pointer is the attribute that clearing uses.
    *VidGetAttrPtr() = 0x3B;
    EXPECT_EQ(VidGetAttr(), 0x3B);
    VidClrWindow(0, 0, 0, 3);
    EXPECT_TRUE(grid::attrs(0, 0, 0, 3, 0x3B));
}

TEST_F(Vid, ClearAndScrollFillWithTheBlankCell) {
    grid::fillPattern(25, 80);
    VidSetAttr(0x1F);
    std::string row2 = grid::cells(2, 0, 4);
    // The arguments are top, left, bottom, right and distance. Moving rows 0 to 2 up by one brings
    // row 2 to row 1 and blanks row 2 in the current attribute.
    VidUpWindow(0, 0, 2, 3, 1);
    EXPECT_EQ(grid::cells(1, 0, 4), row2);
    EXPECT_EQ(grid::cells(2, 0, 4), "    ");
    EXPECT_TRUE(grid::attrs(2, 0, 2, 3, 0x1F));
    VidDownWindow(0, 0, 2, 3, 2);
    EXPECT_EQ(grid::cells(0, 0, 4), "    ");
    EXPECT_EQ(grid::cells(1, 0, 4), "    ");
    VidXYPutStr(5, 10, "ABCDEFGHIJ");
    // "AB" falls out on the left and two blanks enter on the right; the move right by 3 then loses
    // those blanks and the "J".
    VidLeftWindow(5, 10, 5, 19, 2);
    EXPECT_EQ(grid::cells(5, 10, 10), "CDEFGHIJ  ");
    VidRightWindow(5, 10, 5, 19, 3);
    EXPECT_EQ(grid::cells(5, 10, 10), "   CDEFGHI");
}

TEST_F(Vid, ClearScreenAndLineMoveTheCursorHome) {
    grid::fillPattern(25, 80);
    VIOSETCURPOS(7, 7, 0);
    VidSetAttr(0x1F);
    // Clearing one line sends the cursor to 0,0, not to the start of row 3, so a caller has to
    // place it again before writing there.
    VidClrLine(3);
    EXPECT_EQ(HeadlessRowText(3), std::string(80, ' '));
    EXPECT_NE(HeadlessRowText(4), std::string(80, ' '));
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
    VIOSETCURPOS(7, 7, 0);
    VidSetAttr(0x4E);
    VidClrScreen();
    for (int16_t r = 0; r < 25; r++)
        EXPECT_EQ(HeadlessRowText(r), std::string(80, ' '));
    EXPECT_TRUE(grid::attrs(0, 0, 24, 79, 0x4E));
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
    VIOSTATE state = {6, 1, 0};
    ASSERT_EQ(VIOGETSTATE(&state, 0), 0);
    EXPECT_EQ(state.value, 0x4E) << "the border takes the attribute";
}

// The header is six 16-bit numbers, low byte first: cursor row and column, then top, left, bottom
// and right. The cells follow row by row, character before attribute. The size is 12 plus two
// bytes per cell, here 12 + 2 * 2 * 3 = 24.
TEST_F(Vid, SaveRecordByteForByte) {
    VidSetAttr(0x1E);
    VidXYPutStr(3, 4, "abc");
    VidSetAttr(0x2F);
    VidXYPutStr(4, 4, "DEF");
    VIOSETCURPOS(9, 33, 0);
    EXPECT_EQ(VidComputeVidScrSize(3, 4, 4, 6), 12 + 2 * 2 * 3);
    std::vector<uint8_t> save(VidComputeVidScrSize(3, 4, 4, 6), 0xEE);
    VidSaveWindow(3, 4, 4, 6, save.data());
    const std::vector<uint8_t> expected = {
        9,   0,    33,  0,    3,   0,    4,   0,    4,   0,    6,   0,
        'a', 0x1E, 'b', 0x1E, 'c', 0x1E, 'D', 0x2F, 'E', 0x2F, 'F', 0x2F,
    };
    EXPECT_EQ(save, expected);
}

TEST_F(Vid, SaveRecordSizes) {
    EXPECT_EQ(VidComputeVidScrSize(24, 0, 24, 79), 12 + 160);
    EXPECT_EQ(VidComputeVidScrSize(0, 0, 24, 79), 12 + 4000);
    EXPECT_EQ(VidComputeVidScrSize(0, 0, 49, 79), 12 + 8000);
    EXPECT_EQ(VidComputeVidScrSize(5, 5, 5, 5), 14);
    uint8_t *line = VidAllocSaveLine(24);
    ASSERT_NE(line, nullptr);
    // Offsets 4, 6, 8 and 10 are the top, left, bottom and right of the header; a line is saved as
    // a rectangle over the full width.
    EXPECT_EQ(get2(line + 4), 24);
    EXPECT_EQ(get2(line + 6), 0);
    EXPECT_EQ(get2(line + 8), 24);
    EXPECT_EQ(get2(line + 10), 79);
    MemFree(line);
    uint8_t *screen = VidAllocSaveScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(get2(screen + 8), 24);
    EXPECT_EQ(get2(screen + 10), 79);
    MemFree(screen);
}

TEST_F(Vid, RestorePutsCellsAndCursorBack) {
    grid::fillPattern(25, 80);
    VIOSETCURPOS(12, 40, 0);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    uint8_t *save = VidAllocSaveWindow(2, 5, 20, 70);
    ASSERT_NE(save, nullptr);
    VidClrScreen();
    VidXYPutStrSetCur(10, 10, "scribble");
    VidRestoreWindow(save);
    std::vector<uint8_t> after = grid::snapshot(25, 80);
    // Inside the rectangle and the cursor: as before; outside: cleared.
    EXPECT_EQ(after[after.size() - 2], 12);
    EXPECT_EQ(after[after.size() - 1], 40);
    for (int16_t r = 2; r <= 20; r++)
        for (int16_t c = 5; c <= 70; c++) {
            size_t i = static_cast<size_t>((r * 80 + c) * 2);
            ASSERT_EQ(HeadlessChar(r, c), before[i]) << r << "," << c;
            ASSERT_EQ(HeadlessAttr(r, c), before[i + 1]) << r << "," << c;
        }
    EXPECT_EQ(HeadlessChar(1, 5), ' ');
    EXPECT_EQ(HeadlessChar(21, 70), ' ');
    VidRestoreWindow(nullptr); // does nothing
    MemFree(save);
}

TEST_F(Vid, AllocSaveFailsQuietlyWhenMemoryIsShort) {
    memfail::failAt(1);
    EXPECT_EQ(VidAllocSaveWindow(0, 0, 1, 1), nullptr);
    // A failure is used up by the one allocation it hits, so it has to be armed again for each
    // call.
    memfail::failAt(1);
    EXPECT_EQ(VidAllocSaveScreen(), nullptr);
}

// A record holds at most 65,535 bytes: 32,761 cells.  A larger rectangle
// is refused as a failed allocation would be, never cut to 16 bits.
TEST_F(Vid, SaveRecordsOverSixteenBitsAreRefused) {
    HeadlessStart(255, 255, 1);
    // 181 * 181 is 32,761 cells, and 12 + 65,522 = 65,534 bytes still fit in 16 bits. One more
    // column makes 65,896, and the size comes back as 0.
    EXPECT_EQ(VidComputeVidScrSize(0, 0, 180, 180), 12 + 2 * 32761);
    EXPECT_EQ(VidComputeVidScrSize(0, 0, 180, 181), 0) << "32,942 cells";
    EXPECT_EQ(VidComputeVidScrSize(0, 0, 254, 254), 0);
    EXPECT_EQ(VidAllocSaveScreen(), nullptr);
    // 129 rows by 254 columns are 32,766 cells or 65,544 bytes. Cut to 16 bits that would be 8, a
    // tiny record that the cells would run past.
    EXPECT_EQ(VidAllocSaveWindow(0, 0, 128, 253), nullptr);
    grid::fillPattern(255, 255);
    std::vector<uint8_t> before = grid::snapshot(255, 255);
    uint8_t *largest = VidAllocSaveWindow(0, 0, 180, 180);
    ASSERT_NE(largest, nullptr);
    VidClrScreen();
    VidRestoreWindow(largest);
    MemFree(largest);
    std::vector<uint8_t> after = grid::snapshot(255, 255);
    for (size_t row = 0; row <= 180; row++) {
        size_t at = row * 255 * 2;
        ASSERT_TRUE(
            std::equal(after.begin() + at, after.begin() + at + 2 * 181, before.begin() + at))
            << "row " << row;
    }
    EXPECT_EQ(HeadlessChar(0, 181), ' ') << "outside the record stays cleared";
    // The start-up screen of such a grid has no record: finishing is safe.
    VidInit();
    // The full grid needs more than a record can hold, so VidInit keeps no copy and VidFinish has
    // to cope with that.
    EXPECT_EQ(VidGetOriginalVidScr(), nullptr);
    VidFinish();
}

TEST_F(Vid, InitTwiceSavesOnceAndFinishBringsTheStartBack) {
    grid::fillPattern(25, 80);
    VIOSETCURPOS(7, 3, 0);
    VidSetBorder(0x30);
    std::vector<uint8_t> startGrid = grid::snapshot(25, 80);
    VidInit();
    VidClrScreen();
    VidXYPutStr(0, 0, "drawn after the first VidInit");
    VidInit(); // does nothing: the screen of the first call is kept
    VIOMODEINFO mode;
    VidGetOriginalMode(&mode);
    EXPECT_EQ(mode.rows, 25);
    EXPECT_EQ(mode.cols, 80);
    // This is a copy which the caller frees; VidFinish below still has its own record to restore
    // from.
    uint8_t *copy = VidGetOriginalVidScr();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(get2(copy + 0), 7);
    EXPECT_EQ(get2(copy + 2), 3);
    EXPECT_EQ(copy[12], startGrid[0]);
    MemFree(copy);
    VidSetBorder(0x70);
    VidSetAttr(0x4F);
    VidDrawBox(3, 3, 10, 40, 2);
    VIOSETCURPOS(20, 20, 0);
    VidFinish();
    EXPECT_EQ(grid::snapshot(25, 80), startGrid);
    VIOSTATE state = {6, 1, 0};
    VIOGETSTATE(&state, 0);
    EXPECT_EQ(state.value, 0x30);
    VIOMODEINFO now = {};
    VidGetMode(&now);
    EXPECT_EQ(now.rows, 25);
    EXPECT_EQ(now.cols, 80);
}

TEST_F(Vid, QueriesAndCursorShape) {
    VIOCONFIGINFO cfg = {};
    EXPECT_EQ(VidGetConfig(&cfg), 0);
    EXPECT_NE(cfg.adapter, 0);
    HeadlessStart(50, 80, 0);
    VidGetConfig(&cfg);
    EXPECT_EQ(cfg.adapter, 0);
    VIOMODEINFO mode = {};
    EXPECT_EQ(VidGetMode(&mode), 0);
    EXPECT_EQ(mode.length, 14);
    EXPECT_EQ(mode.rows, 50);
    VidXYPutChar(49, 79, 'Q');
    EXPECT_EQ(VidGetChar(49, 79), 'Q');
    // A start of -1 hides the cursor, which reads back as 0x20 in the low byte of start.
    EXPECT_EQ(VidSetCurType(-1, 0), 0);
    VIOCURSORINFO cur = {};
    VIOGETCURTYPE(&cur, 0);
    EXPECT_EQ(cur.start & 0xFF, 0x20) << "hidden";
    VidSetCurType(6, 7);
    VIOGETCURTYPE(&cur, 0);
    EXPECT_EQ(cur.start, 6);
    EXPECT_EQ(cur.end, 7);
}

TEST_F(Vid, StatusPrintfOnAFiftyRowScreen) {
    HeadlessStart(50, 80, 1);
    VidXYPutCharN(49, 0, 'x', 80);
    testing::internal::CaptureStderr();
    // The status line goes to the last row of the current screen, 49 here, not to a fixed row 24.
    // The row of 'x' shows that the rest of it is cleared.
    EXPECT_EQ(VidStatusPrintf("%d files, %s", 12, "ok"), 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "12 files, ok\n")
        << "nobody sees the grid: the line goes to standard error as well";
    EXPECT_EQ(HeadlessRowText(49), "12 files, ok" + std::string(68, ' '));
    EXPECT_EQ(HeadlessRowText(24), std::string(80, ' '));
}

TEST_F(Vid, PrintfMembers) {
    VIOSETCURPOS(3, 5, 0);
    EXPECT_EQ(VidPrintf("<%03d>", 7), 10);
    EXPECT_EQ(grid::cells(3, 5, 5), "<007>");
    EXPECT_EQ(VidXYPrintf(4, 1, "%s-%c", "ab", 'z'), 5);
    EXPECT_EQ(grid::cells(4, 1, 4), "ab-z");
    VidXYPutCharN(6, 0, 'x', 80);
    // This clears the whole row, columns 0 to 9 too, whereas VidXYClrLnPutStr keeps what lies left
    // of its column. VidClrLnPrintf below also keeps it.
    EXPECT_EQ(VidXYClrLnPrintf(6, 10, "v%d", 2), 12);
    EXPECT_EQ(HeadlessRowText(6), std::string(10, ' ') + "v2" + std::string(68, ' '));
    EXPECT_EQ(VidXYClrLnPrintfSetCur(7, 3, "%s", "abc"), 6);
    int16_t r, c;
    HeadlessCursor(&r, &c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 6);
    VidSetAttr(0x17);
    EXPECT_EQ(VidXYAttrPrintf(8, 0, 0x71, "%x", 255), 2);
    EXPECT_EQ(HeadlessAttr(8, 0), 0x71);
    EXPECT_EQ(VidGetAttr(), 0x17);
    VidXYPutCharN(9, 0, 'x', 80);
    VIOSETCURPOS(9, 4, 0);
    EXPECT_EQ(VidClrLnPrintf("%d", 42), 6);
    EXPECT_EQ(grid::cells(9, 0, 8), "xxxx42  ");
    HeadlessCursor(&r, &c);
    EXPECT_EQ(c, 4) << "the cursor does not move";
    // A text longer than the buffer is cut, never written past it.
    std::string longText(300, 'L');
    // At most 239 of the 300 characters are written, so from column 0 the result is 239.
    EXPECT_EQ(VidXYPrintf(10, 0, "%s", longText.c_str()), 239);
}

// These functions need an allocation to format the text. When it fails they write no text and
// return the start column, except that VidPrintf returns 0 even with the cursor in column 9.
TEST_F(Vid, PrintfWhenMemoryIsShort) {
    VidXYPutCharN(6, 0, 'x', 80);
    VIOSETCURPOS(2, 9, 0);
    memfail::failAt(1);
    EXPECT_EQ(VidXYPrintf(1, 4, "abc"), 4);
    memfail::failAt(1);
    EXPECT_EQ(VidXYClrLnPrintf(6, 4, "abc"), 4);
    EXPECT_EQ(HeadlessRowText(6), std::string(80, ' ')) << "the row is cleared all the same";
    memfail::failAt(1);
    EXPECT_EQ(VidClrLnPrintf("abc"), 9);
    memfail::failAt(1);
    EXPECT_EQ(VidStatusPrintf("abc"), 0);
    memfail::failAt(1);
    EXPECT_EQ(VidPrintf("abc"), 0);
    memfail::failAt(1);
    VidSetAttr(0x17);
    EXPECT_EQ(VidXYAttrPrintf(1, 7, 0x70, "abc"), 7);
    EXPECT_EQ(VidGetAttr(), 0x17);
    EXPECT_EQ(HeadlessRowText(1), std::string(80, ' '));
}

} // namespace
