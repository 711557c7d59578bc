// The screen, keyboard and wait calls on the headless grid: cell runs,
// scrolling, the state, cursor and mode records, key sources and sleeps.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless.h"
#include "platform/vio.h"

namespace {

class Vio : public ::testing::Test {
protected:
    void SetUp() override { HeadlessReset(); }
    static void put(int row, int col, const char *s, uint8_t attr = 0x07) {
        VIOWRTCHARSTRATT(s, uint16_t(strlen(s)), uint16_t(row), uint16_t(col), &attr, 0);
    }
};

TEST_F(Vio, StartsBlankWithTheCursorHome) {
    int16_t r = 9, c = 9;
    HeadlessCursor(&r, &c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(HeadlessRowText(24), std::string(80, ' '));
    EXPECT_EQ(HeadlessAttr(24, 79), 0x07);
    EXPECT_EQ(HeadlessChar(25, 0), 0); // outside
    EXPECT_TRUE(VioIsHeadless());
}

TEST_F(Vio, RunsWrapIntoTheNextRow) {
    uint8_t attr = 0x1E;
    VIOWRTCHARSTRATT("ABCDEFGHIJ", 10, 3, 75, &attr, 0);
    EXPECT_EQ(HeadlessRowText(3).substr(75), "ABCDE");
    EXPECT_EQ(HeadlessRowText(4).substr(0, 6), "FGHIJ ");
    EXPECT_EQ(HeadlessAttr(4, 4), 0x1E);
    EXPECT_EQ(HeadlessAttr(4, 5), 0x07);
    EXPECT_EQ(HeadlessChar(3, 74), ' ');
}

TEST_F(Vio, CellsAttributesAndReadsBack) {
    const uint8_t cell[2] = {'*', 0x4F};
    VIOWRTNCELL(cell, 3, 1, 78, 0);
    EXPECT_EQ(HeadlessChar(2, 0), '*');
    EXPECT_EQ(HeadlessAttr(2, 0), 0x4F);
    uint8_t a = 0x70;
    VIOWRTNATTR(&a, 2, 1, 79, 0);
    EXPECT_EQ(HeadlessChar(1, 79), '*');
    EXPECT_EQ(HeadlessAttr(1, 79), 0x70);
    EXPECT_EQ(HeadlessAttr(2, 0), 0x70);
    EXPECT_EQ(HeadlessAttr(2, 1), 0x07);
    const uint8_t cells[] = {'x', 0x12, 'y', 0x34};
    VIOWRTCELLSTR(cells, 4, 5, 10, 0);
    uint8_t buf[6] = {};
    uint16_t n = 6;
    VIOREADCELLSTR(buf, &n, 5, 9, 0);
    const uint8_t want[] = {' ', 0x07, 'x', 0x12, 'y', 0x34};
    EXPECT_EQ(memcmp(buf, want, 6), 0);
    EXPECT_EQ(n, 6); // the count is not updated
    char chars[3] = {};
    uint16_t count = 3;
    VIOREADCHARSTR(chars, &count, 5, 10, 0);
    EXPECT_EQ(std::string(chars, 3), "xy ");
}

TEST_F(Vio, WritesPastTheGridAreDropped) {
    uint8_t attr = 0x07;
    std::string big(5000, 'Z');
    VIOWRTCHARSTRATT(big.c_str(), uint16_t(big.size()), 24, 70, &attr, 0);
    VIOWRTCHARSTRATT("q", 1, 300, 0, &attr, 0);
    VIOWRTCHARSTRATT("q", 1, 0, 65535, &attr, 0);
    const uint8_t cell[2] = {'#', 0x07};
    VIOWRTNCELL(cell, 65535, 0, 0, 0);
    uint8_t buf[8];
    uint16_t n = 8;
    VIOREADCELLSTR(buf, &n, 24, 79, 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(buf[2], 0);                    // past the end: zeros
    VIOSCROLLUP(0, 0, 900, 900, 1, cell, 0); // clipped to the grid
    EXPECT_EQ(HeadlessChar(24, 0), ' ');
}

TEST_F(Vio, ScrollUpAndDown) {
    for (int r = 0; r < 25; r++)
        put(r, 0, std::string(80, char('A' + r % 26)).c_str());
    const uint8_t cell[2] = {'X', 0x1F}; // only the attribute counts
    VIOSCROLLUP(0, 0, 24, 79, 0, cell, 0);
    EXPECT_EQ(HeadlessChar(0, 0), 'A');
    VIOSCROLLUP(2, 10, 5, 19, 1, cell, 0);
    EXPECT_EQ(HeadlessRowText(2).substr(8, 14), "CCDDDDDDDDDDCC");
    EXPECT_EQ(HeadlessRowText(4).substr(9, 12), "EFFFFFFFFFFE");
    EXPECT_EQ(HeadlessRowText(5).substr(9, 12), "F          F");
    EXPECT_EQ(HeadlessAttr(5, 10), 0x1F);
    VIOSCROLLDN(2, 10, 5, 19, 2, cell, 0);
    EXPECT_EQ(HeadlessRowText(2).substr(10, 10), std::string(10, ' '));
    EXPECT_EQ(HeadlessRowText(3).substr(10, 10), std::string(10, ' '));
    EXPECT_EQ(HeadlessRowText(4).substr(10, 10), std::string(10, 'D'));
    EXPECT_EQ(HeadlessRowText(5).substr(10, 10), std::string(10, 'E'));
    VIOSCROLLUP(0, 0, 24, 79, -1, cell, 0);
    for (int r = 0; r < 25; r++)
        ASSERT_EQ(HeadlessRowText(int16_t(r)), std::string(80, ' '));
    EXPECT_EQ(HeadlessAttr(12, 40), 0x1F);
}

TEST_F(Vio, ScrollLeftAndRight) {
    const uint8_t cell[2] = {0, 0x07};
    put(5, 10, "ABCDEFGHIJ");
    VIOSCROLLLF(5, 10, 5, 19, 2, cell, 0);
    EXPECT_EQ(HeadlessRowText(5).substr(10, 10), "CDEFGHIJ  ");
    put(5, 10, "ABCDEFGHIJ");
    VIOSCROLLRT(5, 10, 5, 19, 2, cell, 0);
    EXPECT_EQ(HeadlessRowText(5).substr(10, 10), "  ABCDEFGH");
    EXPECT_EQ(HeadlessChar(5, 9), ' ');
    EXPECT_EQ(HeadlessChar(5, 20), ' ');
    VIOSCROLLLF(5, 10, 5, 19, -1, cell, 0);
    EXPECT_EQ(HeadlessRowText(5).substr(10, 10), std::string(10, ' '));
}

TEST_F(Vio, ScreenStateRecord) {
    VIOSTATE st{6, 1, 99};
    EXPECT_EQ(VIOGETSTATE(&st, 0), 0);
    EXPECT_EQ(st.length, 6);
    EXPECT_EQ(st.type, 1);
    EXPECT_EQ(st.value, 0);
    VIOSTATE other{6, 0, 0};
    EXPECT_EQ(VIOGETSTATE(&other, 0), VIO_ERR_STATE_TYPE);
    VIOSTATE blue{6, 1, 0x17};
    EXPECT_EQ(VIOSETSTATE(&blue, 0), 0);
    EXPECT_EQ(VIOGETSTATE(&st, 0), 0);
    EXPECT_EQ(st.value, 0x17);
}

TEST_F(Vio, CursorPositionAndShape) {
    EXPECT_EQ(VIOSETCURPOS(7, 33, 0), 0);
    uint16_t r = 0, c = 0;
    VIOGETCURPOS(&r, &c, 0);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 33);
    VIOCURSORINFO hide{6, 7, 1, -1};
    VIOSETCURTYPE(&hide, 0);
    VIOCURSORINFO got{0, 0, 55, 55};
    VIOGETCURTYPE(&got, 0);
    EXPECT_EQ(got.start, 0x20);
    EXPECT_EQ(got.width, 55); // not filled
    EXPECT_EQ(got.attr, 55);
    VIOCURSORINFO under{6, 7, 1, 0};
    VIOSETCURTYPE(&under, 0);
    VIOGETCURTYPE(&got, 0);
    EXPECT_EQ(got.start, 6);
    EXPECT_EQ(got.end, 7);
}

TEST_F(Vio, ConfigurationAndMode) {
    VIOCONFIGINFO cfg{10, 9, 9, 0};
    VIOGETCONFIG(0, &cfg, 0);
    EXPECT_EQ(cfg.length, 10);
    EXPECT_EQ(cfg.adapter, 1);
    EXPECT_EQ(cfg.display, 1);
    uint32_t memory = cfg.memory; // a 32-bit field at offset 6: read it by value
    EXPECT_EQ(memory, 16384u);
    VIOMODEINFO m{14, 0, 0, 0, 0, 1, 2, 3, 4};
    VIOGETMODE(&m, 0);
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.cols, 80);
    EXPECT_EQ(m.rows, 25);
    EXPECT_EQ(m.hres, 1); // left as it was
    EXPECT_EQ(VidRows(), 25);
    HeadlessStart(25, 80, 0);
    VIOGETCONFIG(0, &cfg, 0);
    EXPECT_EQ(cfg.adapter, 0);
    VIOGETMODE(&m, 0);
    EXPECT_EQ(m.type, 7);
}

TEST_F(Vio, SetMode) {
    VIOMODEINFO m{14, 3, 1, 80, 25, 0, 0, 0, 0};
    put(0, 0, "kept");
    EXPECT_EQ(VIOSETMODE(&m, 0), 0); // the current size: nothing changes
    EXPECT_EQ(HeadlessChar(0, 0), 'k');
    m.cols = 132;
    EXPECT_EQ(VIOSETMODE(&m, 0), VIO_ERR_MODE);
    m.cols = 80;
    m.rows = 43;
    EXPECT_EQ(VIOSETMODE(&m, 0), VIO_ERR_MODE); // a 25-row terminal
    HeadlessStart(50, 80, 1);
    EXPECT_EQ(VidRows(), 50);
    for (uint16_t rows : {25, 43, 50, 25}) {
        m.rows = rows;
        EXPECT_EQ(VIOSETMODE(&m, 0), 0) << rows;
        EXPECT_EQ(VidRows(), rows);
    }
    m.rows = 30;
    EXPECT_EQ(VIOSETMODE(&m, 0), VIO_ERR_MODE);
    HeadlessStart(50, 80, 0); // monochrome: only the current size
    m.rows = 25;
    EXPECT_EQ(VIOSETMODE(&m, 0), VIO_ERR_MODE);
}

TEST_F(Vio, KeysFromTheQueueThenEsc) {
    KBDKEYINFO k{};
    EXPECT_EQ(KBDCHARIN(&k, 1, 0), KBD_ERR_NOWAIT);
    HeadlessPushKey(0, 0x3B);
    EXPECT_FALSE(HeadlessKeysExhausted());
    EXPECT_EQ(KBDPEEK(&k, 0), 0);
    EXPECT_EQ(k.status, KBD_STATUS_WAITING);
    EXPECT_EQ(k.ch, 0);
    EXPECT_EQ(k.scan, 0x3B);
    KBDKEYINFO k2{};
    EXPECT_EQ(KBDCHARIN(&k2, 0, 0), 0);
    EXPECT_EQ(k2.scan, 0x3B);
    EXPECT_TRUE(HeadlessKeysExhausted());
    EXPECT_TRUE(VioKeysExhausted());
    for (int i = 0; i < 3; i++) {
        KBDCHARIN(&k2, 0, 0);
        EXPECT_EQ(k2.ch, 0x1B);
        EXPECT_EQ(k2.scan, 0x01);
    }
    KBDPEEK(&k, 0);
    EXPECT_EQ(k.status, KBD_STATUS_WAITING);
    EXPECT_EQ(k.ch, 0x1B);
    EXPECT_EQ(KBDFLUSHBUFFER(0), 0); // returns although Esc is always there
}

TEST_F(Vio, IdleAnswersLetAPollingLoopRun) {
    HeadlessPushIdle(3);
    HeadlessPushKey(0, 0x3B);
    KBDKEYINFO k{};
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(HeadlessKeysExhausted());
        KBDPEEK(&k, 0);
        EXPECT_EQ(k.status, 0) << i;
    }
    KBDPEEK(&k, 0);
    EXPECT_EQ(k.status, KBD_STATUS_WAITING);
    EXPECT_EQ(k.scan, 0x3B);
    KBDCHARIN(&k, 0, 0);
    EXPECT_EQ(k.scan, 0x3B);
    // A read passes over the answers meant for peeks.
    HeadlessPushIdle(5);
    HeadlessPushKey('q', 0x10);
    KBDCHARIN(&k, 0, 0);
    EXPECT_EQ(k.ch, 'q');
    HeadlessPushIdle(0);
    EXPECT_TRUE(HeadlessKeysExhausted());
}

TEST_F(Vio, KeyNamesInTheQueue) {
    EXPECT_EQ(HeadlessPushKeyNames("Alt-Q, a ,Enter,Comma,Keypad -,,Shift-F1"), 0);
    const uint8_t want[][3] = {{0, 0x10, KBD_ALT}, {'a', 0x1E, 0}, {0x0D, 0x1C, 0},
                               {',', 0x33, 0},     {'-', 0x4A, 0}, {0, 0x54, KBD_LEFT_SHIFT}};
    for (const auto &w : want) {
        KBDKEYINFO k{};
        KBDCHARIN(&k, 0, 0);
        EXPECT_EQ(k.ch, w[0]);
        EXPECT_EQ(k.scan, w[1]);
        EXPECT_EQ(k.shift, w[2]);
    }
    EXPECT_EQ(HeadlessPushKeyNames("F2,Nonsense,F3"), -1);
    KBDKEYINFO k{};
    KBDCHARIN(&k, 0, 0);
    EXPECT_EQ(k.scan, 0x3C);
    KBDCHARIN(&k, 0, 0);
    EXPECT_EQ(k.ch, 0x1B); // nothing after the bad name was queued
    HeadlessPushKey('x', 0x2D);
    HeadlessReset();
    EXPECT_TRUE(HeadlessKeysExhausted());
}

TEST_F(Vio, SleepsCountWholeTicks) {
    HeadlessSkipSleep(true);
    DOSSLEEP(0);
    DOSSLEEP(-5);
    EXPECT_EQ(HeadlessSleepTicks(), 0u);
    DOSSLEEP(1);
    EXPECT_EQ(HeadlessSleepTicks(), 1u);
    DOSSLEEP(110);
    EXPECT_EQ(HeadlessSleepTicks(), 3u);
    DOSSLEEP(111);
    EXPECT_EQ(HeadlessSleepTicks(), 6u);
    DOSBEEP(1000, 100);
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_EQ(HeadlessSleepTicks(), 6u) << "headless, a beep does not wait";
    EXPECT_EQ(VioBeepDivisor(1000), 1193);
    EXPECT_EQ(VioBeepDivisor(25), 47727);
    HeadlessReset();
    EXPECT_EQ(HeadlessSleepTicks(), 0u);
    EXPECT_EQ(HeadlessBeeps(), 0u);
}

TEST_F(Vio, RealSleepReturns) {
    DOSSLEEP(1); // waits for the next tick: bounded, not timed here
    DOSBEEP(250, 2);
    EXPECT_EQ(HeadlessBeeps(), 1u);
}

// A resize reaches the grid only where the program follows the size: then
// the grid takes it within the bounds of a terminal's grid, keeping the
// cells that fit, and the visible part is what the terminal holds of it.
TEST_F(Vio, ResizesReachTheGridOnlyWhenFollowed) {
    struct Case {
        bool follow;
        int16_t rows, cols;         // the terminal's new size
        int16_t gridRows, gridCols; // the grid's after it
        int16_t visibleRows, visibleCols;
    };
    const Case cases[] = {
        {false, 43, 132, 25, 80, 25, 80},  {true, 43, 132, 43, 132, 43, 132},
        {true, 20, 60, 20, 80, 20, 60},    {true, 10, 300, 20, 255, 10, 255},
        {true, 120, 80, 100, 80, 100, 80},
    };
    for (const Case &c : cases) {
        HeadlessReset();
        VioFollowResize(c.follow);
        put(0, 0, "old text");
        VIOSETCURPOS(24, 79, 0);
        HeadlessPushResize(c.rows, c.cols);
        HeadlessPushKey('a', 0x1E);
        KBDKEYINFO k{};
        KBDCHARIN(&k, 0, 0);
        EXPECT_EQ(k.ch, 0);
        EXPECT_EQ(k.scan, VIO_SCAN_RESIZED);
        VIOMODEINFO m{};
        m.length = sizeof m;
        VIOGETMODE(&m, 0);
        EXPECT_EQ(m.rows, c.gridRows) << c.rows << "x" << c.cols;
        EXPECT_EQ(m.cols, c.gridCols) << c.rows << "x" << c.cols;
        int16_t vr = 0, vc = 0;
        VioVisibleSize(&vr, &vc);
        EXPECT_EQ(vr, c.visibleRows) << c.rows << "x" << c.cols;
        EXPECT_EQ(vc, c.visibleCols) << c.rows << "x" << c.cols;
        EXPECT_EQ(HeadlessRowText(0).substr(0, 8), "old text");
        EXPECT_EQ(HeadlessRowText(0).size(), static_cast<size_t>(c.gridCols));
        int16_t r = 0, col = 0;
        HeadlessCursor(&r, &col);
        EXPECT_LT(r, c.gridRows);
        EXPECT_LT(col, c.gridCols);
        KBDCHARIN(&k, 0, 0);
        EXPECT_EQ(k.ch, 'a') << "the keys after it come in order";
    }
    VioFollowResize(false);
}

TEST_F(Vio, OtherSizes) {
    HeadlessStart(10, 40, 1);
    VIOMODEINFO m{14, 0, 0, 0, 0, 0, 0, 0, 0};
    VIOGETMODE(&m, 0);
    EXPECT_EQ(m.rows, 10);
    EXPECT_EQ(m.cols, 40);
    uint8_t attr = 0x07;
    VIOWRTCHARSTRATT("0123456789", 10, 0, 35, &attr, 0);
    EXPECT_EQ(HeadlessRowText(1).substr(0, 5), "56789");
    EXPECT_EQ(HeadlessRowText(0).size(), 40u);
}

} // namespace
