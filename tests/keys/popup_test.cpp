// Pop-up messages: the block VidDisplayWindow draws and saves, cut at the
// screen's edges; the prompt's attribute, the cursor and its shape around
// a message; messages left on the screen taken off in reverse order.
#include <gtest/gtest.h>

#include <string>

#include "keys/key.h"
#include "keys/popup.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/vid.h"
#include "util/memapi.h"

namespace {

class PopUp : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        popUpGetKey = KeyGetPC;
    }
    void TearDown() override {
        popUpGetKey = KeyGetPC;
        HeadlessReset();
    }
};

const std::string BLANK(80, ' ');

TEST_F(PopUp, DisplayWindowPadsToTheLongestLineAndSavesUnderIt) {
    VidXYPutStr(3, 0, "0123456789abcdef");
    const char *lines[] = {"long line", "ab", nullptr};
    uint8_t *save = VidDisplayWindow(3, 4, lines);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(HeadlessRowText(3).substr(0, 16), "0123long linedef");
    EXPECT_EQ(HeadlessRowText(4).substr(0, 16), "    ab          ");
    EXPECT_EQ(VidComputeVidScrSize(3, 4, 4, 12), 12 + 2 * 2 * 9);
    VidRestoreWindow(save);
    MemFree(save);
    EXPECT_EQ(HeadlessRowText(3).substr(0, 16), "0123456789abcdef");
    EXPECT_EQ(HeadlessRowText(4), BLANK);
}

TEST_F(PopUp, DisplayWindowIsCutAtTheScreensEdges) {
    const char *lines[] = {"abcdefghij", "second", "third", nullptr};
    uint8_t *save = VidDisplayWindow(23, 75, lines);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(HeadlessRowText(23).substr(70), "     abcde");
    EXPECT_EQ(HeadlessRowText(24).substr(70), "     secon");
    EXPECT_EQ(HeadlessRowText(0), BLANK) << "nothing wrapped round";
    VidRestoreWindow(save);
    MemFree(save);
    EXPECT_EQ(HeadlessRowText(23), BLANK);

    const char *none[] = {nullptr};
    const char *empty[] = {"", nullptr};
    EXPECT_EQ(VidDisplayWindow(25, 0, lines), nullptr);
    EXPECT_EQ(VidDisplayWindow(0, 80, lines), nullptr);
    EXPECT_EQ(VidDisplayWindow(-1, 0, lines), nullptr);
    EXPECT_EQ(VidDisplayWindow(0, 0, none), nullptr);
    EXPECT_EQ(VidDisplayWindow(0, 0, empty), nullptr);
}

uint8_t promptAttr, currentAttr;
int16_t LookAtThePrompt(uint8_t *scan) {
    promptAttr = HeadlessAttr(3, 2);
    currentAttr = VidGetAttr();
    *scan = 0x1C;
    return 0x0D;
}

TEST_F(PopUp, WaitingMessageLeavesAttributeCursorAndShapeAsTheyWere) {
    popUpGetKey = LookAtThePrompt;
    VidSetAttr(0x1F);
    VIOSETCURPOS(10, 20, 0);
    VidSetCurType(2, 5);
    VIOCURSORINFO before{};
    VIOGETCURTYPE(&before, 0);
    const char *lines[] = {"Hello", nullptr};
    EXPECT_EQ(PopUpMessage(nullptr, 2, 2, lines, POPUP_WAIT), nullptr);
    EXPECT_EQ(promptAttr, 0x07);
    EXPECT_EQ(currentAttr, 0x1F);
    EXPECT_EQ(VidGetAttr(), 0x1F);
    int16_t row, col;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(col, 20);
    VIOCURSORINFO after{};
    VIOGETCURTYPE(&after, 0);
    EXPECT_EQ(after.start, before.start);
    EXPECT_EQ(after.end, before.end);
    EXPECT_EQ(HeadlessRowText(2), BLANK);
    EXPECT_EQ(HeadlessRowText(3), BLANK);
}

TEST_F(PopUp, StayingMessagesComeOffInReverseOrder) {
    const char *first[] = {"1111", nullptr};
    const char *second[] = {"22", nullptr};
    VIOSETCURPOS(1, 1, 0);
    PopUpEntry *top = PopUpMessage(nullptr, 0, 0, first, POPUP_FOREVER);
    VIOSETCURPOS(7, 7, 0);
    top = PopUpMessage(top, 0, 1, second, POPUP_FOREVER);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->below, nullptr);
    EXPECT_EQ(top->below->above, top);
    EXPECT_EQ(HeadlessRowText(0).substr(0, 5), "1221 ");
    // A timed one on top goes by itself and leaves the cursor where the
    // top message found it.
    VIOSETCURPOS(20, 20, 0);
    EXPECT_EQ(PopUpMessage(top, 9, 9, first, POPUP_TIMED), top);
    int16_t row, col;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 7);
    top = PopUpRemove(top);
    EXPECT_EQ(HeadlessRowText(0).substr(0, 5), "1111 ");
    EXPECT_EQ(top->above, nullptr);
    top = PopUpRemove(top);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(HeadlessRowText(0), BLANK);
    EXPECT_EQ(PopUpRemove(nullptr), nullptr);
}

} // namespace
