// Messages: the flashed and boxed forms, their geometry and attributes, the
// headless line on standard error, the file layer's routing, and the boxes
// of multi-line texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/key.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "support/grid_picture.h"
#include "screen/vid.h"
#include "screen/vidbox.h"
#include "util/file.h"
#include "screen/mem_fail.h"
#include "util/memapi.h"

namespace {

// What the screen showed while the message box waited.
std::vector<std::string> boxRows;
// Holds rows 22 to 24 one after the other, 80 attributes each, so column c of row r is at (r - 22)
// * 80 + c: index 160 + 1 is column 1 of row 24.
std::vector<uint8_t> boxAttrs;
int16_t boxCursorRow, boxCursorCol;
// SetUp zeroes this count but leaves the captured rows and attributes alone, so a count of 1 shows
// that they come from the present test and not from an earlier one.
int waits;

// Installed as errWaitHook, this runs while the box is still on the screen. The box is gone again
// once the message call returns, so a test can only look at it through this copy.
void captureBox() {
    waits++;
    boxRows.clear();
    boxAttrs.clear();
    for (int16_t r = 0; r < 25; r++)
        boxRows.push_back(HeadlessRowText(r));
    for (int16_t c = 0; c < 80; c++)
        boxAttrs.push_back(HeadlessAttr(22, c));
    for (int16_t c = 0; c < 80; c++)
        boxAttrs.push_back(HeadlessAttr(23, c));
    for (int16_t c = 0; c < 80; c++)
        boxAttrs.push_back(HeadlessAttr(24, c));
    HeadlessCursor(&boxCursorRow, &boxCursorCol);
}

class Err : public ::testing::Test {
protected:
    // The message settings are globals, so each test starts from fixed values. A pause length of
    // -1 selects the box that waits; tests of the flashed form set a length of their own.
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        VidSetAttr(0x07);
        byErrColor = 0x47;
        errPauseLen = -1;
        errBeepFlag = 0;
        errWaitHook = nullptr;
        waits = 0;
        memfail::failAt(0);
    }
    // The hook is cleared so that no later message calls captureBox, and the pause length and the
    // beep flag, which SetUp changed, are set to 400 and 1.
    void TearDown() override {
        errWaitHook = nullptr;
        errPauseLen = 400;
        errBeepFlag = 1;
        memfail::failAt(0);
        HeadlessReset();
    }
};

// Takes a string and not a char because a line-drawing glyph is several bytes long in UTF-8, which
// the fill constructor of std::string cannot repeat.
std::string rep(const std::string &glyph, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += glyph;
    return out;
}

TEST_F(Err, BoxOfAFiftyCharacterMessage) {
    // With a pattern on every cell, a cell that is not put back shows up in the final comparison;
    // on a blank screen it could pass unnoticed.
    grid::fillPattern(25, 80);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    errWaitHook = captureBox;
    const std::string text(50, 'M');
    VidSetAttr(0x1E);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrMessage(text.c_str()), 0x1E);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(waits, 1);
    const std::string prompt = "Press a key to continue";
    const std::vector<std::string> pic = {
        "┌" + rep("─", 50) + "┐",
        "│" + text + "│",
        "└" + prompt + rep("─", 27) + "┘",
    };
    // The box is 52 columns wide, 50 of text and 2 of frame. The prompt sits in the bottom border
    // and takes 23 of its 50 inner columns, which leaves 27 line glyphs.
    std::vector<std::string> shown;
    for (int r = 22; r <= 24; r++)
        shown.push_back(boxRows[r].substr(0, 52));
    EXPECT_EQ(shown, grid::picture(pic));
    EXPECT_EQ(boxRows[21], HeadlessRowText(21)) << "nothing above the box";
    EXPECT_EQ(boxRows[23].substr(52), HeadlessRowText(23).substr(52)) << "nor right of it";
    // The first 52 entries are the top border. Through ErrMessage the frame too has the error
    // colour, although 0x1E was current; ErrBoxMessage called directly draws it in the caller's
    // attribute.
    for (uint8_t a : std::vector<uint8_t>(boxAttrs.begin(), boxAttrs.begin() + 52))
        EXPECT_EQ(a, 0x47);
    EXPECT_EQ(boxCursorRow, 23);
    EXPECT_EQ(boxCursorCol, 1);
    EXPECT_EQ(grid::snapshot(25, 80), before) << "the screen is put back";
    EXPECT_EQ(VidGetAttr(), 0x1E);
}

// The text has 5 characters and the prompt 23, so the inside is 23 wide and the text is followed
// by 18 blanks. Comparing 26 columns takes in the blank after the 25-column box, which proves that
// it ends there.
TEST_F(Err, ShortMessageGivesABoxOfThePromptsWidth) {
    errWaitHook = captureBox;
    ErrBoxMessage("short", 2);
    ASSERT_EQ(waits, 1);
    EXPECT_EQ(boxRows[22].substr(0, 26), grid::cp437("╔" + rep("═", 23) + "╗ "));
    EXPECT_EQ(boxRows[23].substr(0, 26), grid::cp437("║short" + std::string(18, ' ') + "║ "));
    EXPECT_EQ(boxRows[24].substr(0, 26), grid::cp437("╚Press a key to continue╝ "));
}

TEST_F(Err, BoxAttributesAreTheCallersThenTheErrorColour) {
    errWaitHook = captureBox;
    VidSetAttr(0x30);
    ErrBoxMessage("abc", 1);
    EXPECT_EQ(boxAttrs[0], 0x30) << "frame in the attribute current at entry";
    // The text fills columns 1 to 3 of row 23, so column 4 is the first inside cell without text.
    EXPECT_EQ(boxAttrs[80 + 4], 0x30) << "the cleared inside too";
    EXPECT_EQ(boxAttrs[80 + 1], 0x47) << "the text in byErrColor";
    EXPECT_EQ(boxAttrs[160 + 1], 0x30) << "the key prompt";
    EXPECT_EQ(VidGetAttr(), 0x30);
}

TEST_F(Err, MessageLongerThanTheScreenStaysOnIt) {
    errWaitHook = captureBox;
    const std::string text(120, 'W');
    ErrBoxMessage(text.c_str(), 1);
    ASSERT_EQ(waits, 1);
    // The two frame columns leave 78 of the 80 for text, so 42 of the 120 characters are cut.
    EXPECT_EQ(boxRows[23], grid::cp437("│" + std::string(78, 'W') + "│"));
    EXPECT_EQ(HeadlessRowText(23), std::string(80, ' '));
}

// Without a wait hook the headless box draws nothing and waits for nothing; the text goes out as
// one line, with an inner line end turned into a blank.
TEST_F(Err, HeadlessBoxGoesToStandardErrorWithoutReadingAKey) {
    HeadlessPushKey('q', 0x10);
    errBeepFlag = 1;
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    testing::internal::CaptureStderr();
    ErrMessagePrintf("Unable to open Volume: %d %s", 3, "C:\\X.QVD");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to open Volume: 3 C:\\X.QVD\n");
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_EQ(HeadlessSleepTicks(), 0u) << "nobody hears the beep: it does not wait";
    EXPECT_EQ(grid::snapshot(25, 80), before);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'q') << "the queued key is still there";
    testing::internal::CaptureStderr();
    ErrMessage("two\nlines");
    ErrMessagePrintf("Invalid code encountered %x\n", 0x1f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "two lines\nInvalid code encountered 1f\n")
        << "a line end at the end gives no blank";
}

TEST_F(Err, FlashOnTheLastRowForThePauseLength) {
    errPauseLen = 400;
    grid::fillPattern(25, 80);
    VIOSETCURPOS(5, 6, 0);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    HeadlessPushKey('k', 0x25);
    testing::internal::CaptureStderr();
    VidSetAttr(0x17);
    EXPECT_EQ(ErrMessage("flash"), 0x17);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flash\n");
    // Seven ticks are only 385 ms, so the pause is rounded up to eight.
    EXPECT_EQ(HeadlessSleepTicks(), 8u) << "400 ms in 55 ms ticks";
    EXPECT_EQ(grid::snapshot(25, 80), before) << "the row is as before";
    EXPECT_EQ(VidGetAttr(), 0x17);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'k') << "no key is consumed";
}

// The beep count adds up over the test: it must still be 1 after both quiet messages, the second
// of which has no pause either.
TEST_F(Err, BeepFlag) {
    errPauseLen = 100;
    errBeepFlag = 1;
    ErrMessage("loud");
    EXPECT_EQ(HeadlessBeeps(), 1u);
    errBeepFlag = 0;
    ErrMessage("quiet");
    errPauseLen = 0;
    testing::internal::CaptureStderr();
    ErrMessage("quiet");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(HeadlessBeeps(), 1u);
}

TEST_F(Err, InitChoosesTheColourAndStartsShowingFileMessages) {
    fileMessageHook = ErrFileMessage;
    // Only the last argument differs between the two starts, and ErrInit picks the colour by it.
    HeadlessStart(25, 80, 0);
    ErrInit();
    EXPECT_EQ(byErrColor, 0x70);
    HeadlessStart(25, 80, 1);
    ErrInit();
    EXPECT_EQ(byErrColor, 0x47);
    errWaitHook = captureBox;
    testing::internal::CaptureStderr();
    fileMessageHook("could not open [X]");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not open [X]\n");
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(boxRows[23].substr(1, 18), "could not open [X]");
}

// A message that names a file deep down keeps the name whole on standard
// error; the box is cut at the screen's edge.
TEST_F(Err, PrintfKeepsTheWholeText) {
    errWaitHook = captureBox;
    // 300 characters are far more than a row holds, so a text cut for the box before it was
    // written to standard error would fail here.
    std::string text(300, 'p');
    testing::internal::CaptureStderr();
    ErrMessagePrintf("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
}

TEST_F(Err, ErrorTexts) {
    EXPECT_STREQ(TovErrList(0), "Success");
    EXPECT_STREQ(TovErrList(1), "Error reading file");
    EXPECT_STREQ(TovErrList(2), "Error writing file");
    EXPECT_STREQ(TovErrList(3), "Error code out of bounds");
    EXPECT_STREQ(TovErrList(-1), "Error code out of bounds");
}

// A line end closes its line and does not open another, so a trailing one adds nothing and "\n"
// alone is one line of width 0. Only the empty text has no lines. The outputs start at -1 so that
// a value left unset is noticed.
TEST_F(Err, SizeOfAMessage) {
    struct Case {
        const char *text;
        int16_t lines, width;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abcde\nabcdefghijkl\nabcdefg", 3, 12},
        {"abcde\nabcdefghijkl\nabcdefg\n", 3, 12},
        {"a\n\nb", 3, 1},
        {"\n", 1, 0},
        {"one line", 1, 8},
    };
    for (const Case &c : cases) {
        int16_t lines = -1, width = -1;
        VidSizeMessage(c.text, &lines, &width);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
    }
}

TEST_F(Err, CentredBoxMessage) {
    grid::fillPattern(25, 80);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    const std::string text = "twenty characters!!!";
    VidSetAttr(0x5F);
    uint8_t *save = VidBoxMessage(text.c_str(), 1);
    ASSERT_NE(save, nullptr);
    const std::vector<std::string> pic = {"┌" + rep("─", 20) + "┐", "│" + text + "│",
                                          "└" + rep("─", 20) + "┘"};
    EXPECT_EQ(grid::at(11, 30, pic), grid::picture(pic));
    EXPECT_TRUE(grid::attrs(11, 30, 13, 51, 0x5F));
    // A snapshot has two bytes per cell, the character first, hence the factor 2. The cells
    // checked lie just above the box and just right of it.
    EXPECT_EQ(HeadlessChar(10, 30), before[(10 * 80 + 30) * 2]);
    EXPECT_EQ(HeadlessChar(12, 52), before[(12 * 80 + 52) * 2]);
    int16_t row, col;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 31);
    // The caller owns the returned buffer. It holds what was under the box, so it must be restored
    // before it is freed.
    VidRestoreWindow(save);
    MemFree(save);
    EXPECT_EQ(grid::snapshot(25, 80), before);
}

TEST_F(Err, PlacedBoxMessage) {
    // Multi-line with an empty line; the box's first text line at row 5.
    uint8_t *save = VidXYBoxMessage(5, 10, "first\n\nthird line", 2);
    const std::vector<std::string> pic = {"╔══════════╗", "║first     ║", "║          ║",
                                          "║third line║", "╚══════════╝"};
    EXPECT_EQ(grid::at(4, 10, pic), grid::picture(pic));
    MemFree(save);
    // Too far right: the box ends on the last column; too low: on the last row.
    HeadlessReset();
    // The box is 8 columns by 4 rows, so it moves left to column 72 (80 - 8) and up to row 21 (25
    // - 4).
    save = VidXYBoxMessage(24, 75, "abcdef\nxyz\n", 0);
    EXPECT_EQ(grid::at(21, 72, {"+------+", "|abcdef|", "|xyz   |", "+------+"}),
              grid::picture({"+------+", "|abcdef|", "|xyz   |", "+------+"}));
    MemFree(save);
    // Row 0 puts the box as low as it can go.
    HeadlessReset();
    save = VidXYBoxMessage(0, 0, "low", 0);
    EXPECT_EQ(grid::at(22, 0, {"+---+", "|low|", "+---+"}),
              grid::picture({"+---+", "|low|", "+---+"}));
    MemFree(save);
}

// The frame leaves room for 23 of the 30 lines and 78 of the 100 columns. The cut takes the end of
// the text: row 1 still shows the first line.
TEST_F(Err, BoxMessageLargerThanTheScreenIsCut) {
    std::string text;
    for (int i = 0; i < 30; i++)
        text += std::string(100, static_cast<char>('A' + i % 26)) + "\n";
    uint8_t *save = VidBoxMessage(text.c_str(), 1);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(HeadlessRowText(0), grid::cp437("┌" + rep("─", 78) + "┐"));
    EXPECT_EQ(HeadlessRowText(1), grid::cp437("│" + std::string(78, 'A') + "│"));
    EXPECT_EQ(HeadlessRowText(24), grid::cp437("└" + rep("─", 78) + "┘"));
    MemFree(save);
}

} // namespace
