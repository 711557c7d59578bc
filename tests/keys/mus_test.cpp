// Mouse keys from the driver's counts: motion scaled into cursor keys with
// remainders, clicks into Enter and Esc, the order of pending keys, and
// KeyGet taking mouse keys first.  A stand-in driver gives the counts.
#include <gtest/gtest.h>

#include "keys/key.h"
#include "keys/mus.h"
#include "platform/headless.h"

namespace {

struct FakeDriver {
    bool present = true;
    uint16_t releases[2] = {0, 0};
    int16_t rows = 0, cols = 0;
    int calls = 0;
} fake;

bool FakePresent() {
    fake.calls++;
    return fake.present;
}
uint16_t FakeReleases(uint16_t button) {
    fake.calls++;
    uint16_t n = fake.releases[button];
    fake.releases[button] = 0;
    return n;
}
void FakeMotion(int16_t *rows, int16_t *cols) {
    fake.calls++;
    *rows = fake.rows;
    *cols = fake.cols;
    fake.rows = fake.cols = 0;
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        fake = FakeDriver{};
        saved = mouseDriver;
        mouseDriver = MouseDriver{FakePresent, FakeReleases, FakeMotion};
        KeyInstallHooks();
        mouse_flag = 0;
        mickey_row = mickey_col = 8;
        rowMickeys = colMickeys = 0;
    }
    void TearDown() override {
        mouseDriver = saved;
        keyHooks = KeyHooks{};
        mouse_flag = 0;
        HeadlessReset();
    }
    // The keys pending now, in the order they go out.
    static std::vector<std::pair<uint8_t, uint8_t>> Drain() {
        std::vector<std::pair<uint8_t, uint8_t>> keys;
        while (check_mouse_key() && keys.size() < 100) {
            uint8_t scan;
            uint8_t ch = static_cast<uint8_t>(get_mouse_key(&scan));
            keys.push_back({ch, scan});
        }
        return keys;
    }
    MouseDriver saved;
};

using Keys = std::vector<std::pair<uint8_t, uint8_t>>;
const std::pair<uint8_t, uint8_t> DOWN{0, 0x50}, RIGHT{0, 0x4D}, LEFT{0, 0x4B}, UP{0, 0x48},
    ENTER{0x0D, 0x0D}, ESC{0x1B, 0x1B};

TEST_F(Mouse, OffAsksTheDriverNothing) {
    fake.rows = 16;
    EXPECT_EQ(check_mouse_key(), 0);
    uint8_t scan = 0xAA;
    EXPECT_EQ(get_mouse_key(&scan), 0);
    EXPECT_EQ(scan, 0);
    EXPECT_EQ(fake.calls, 0);
    fake.present = false;
    EXPECT_EQ(init_mouse(), 0);
    HeadlessPushKey('x', 0x2D);
    EXPECT_EQ(KeyGet(&scan), 'x') << "without a mouse the keyboard answers";
    EXPECT_EQ(fake.calls, 1) << "only the reset asked the driver";
}

TEST_F(Mouse, MotionIsScaledAndTheRestKept) {
    ASSERT_EQ(init_mouse(), 1);
    fake.rows = 20;
    EXPECT_EQ(Drain(), (Keys{DOWN, DOWN}));
    EXPECT_EQ(rowMickeys, 4);
    fake.rows = 4;
    EXPECT_EQ(Drain(), (Keys{DOWN}));
    EXPECT_EQ(rowMickeys, 0);
    fake.rows = -7;
    EXPECT_EQ(Drain(), Keys{});
    EXPECT_EQ(rowMickeys, -7);
    fake.rows = -1;
    fake.cols = -17;
    EXPECT_EQ(Drain(), (Keys{UP, LEFT, LEFT}));
    EXPECT_EQ(colMickeys, -1);
}

TEST_F(Mouse, ClicksAfterMotionAndEveryClickAKey) {
    ASSERT_EQ(init_mouse(), 1);
    fake.releases[0] = 1;
    fake.cols = 8;
    EXPECT_EQ(Drain(), (Keys{RIGHT, ENTER}));
    fake.releases[1] = 3;
    EXPECT_EQ(Drain(), (Keys{ESC, ESC, ESC}));
}

TEST_F(Mouse, NewMotionReplacesKeysNotYetTaken) {
    ASSERT_EQ(init_mouse(), 1);
    fake.rows = 24;
    get_mus_key();
    EXPECT_EQ(mouseDown, 3);
    fake.rows = 8;
    get_mus_key();
    EXPECT_EQ(mouseDown, 1);
    mickey_row = 0; // no scaling: one unit a key, no division by zero
    fake.rows = 2;
    get_mus_key();
    EXPECT_EQ(mouseDown, 2);
}

TEST_F(Mouse, KeyGetTakesMouseKeysBeforeTheKeyboard) {
    ASSERT_EQ(init_mouse(), 1);
    HeadlessPushKey('a', 0x1E);
    HeadlessPushKey('b', 0x30);
    fake.rows = 8;
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'a') << "a key waiting: the mouse is polled once";
    EXPECT_EQ(KeyGet(&scan), 0) << "what that poll found";
    EXPECT_EQ(scan, 0x50);
    EXPECT_EQ(KeyGet(&scan), 'b');
    CloseMouse();
}

} // namespace
