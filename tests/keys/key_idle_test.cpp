// The wait for a key: background callbacks at every idle poll, watchdogs
// once per wait at the wdCount-th change of the clock's seconds, the
// timeout switch and the sleep after each poll, on a headless keyboard that
// reports a number of idle polls before its next key.
#include <gtest/gtest.h>

#include "keys/key.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/seam.h"

namespace {

int backgroundRuns, watchdogRuns, stopAfter;

void background() {
    backgroundRuns++;
    if (backgroundRuns == stopAfter)
        timeout = 1;
}

void watchdog() {
    watchdogRuns++;
}

class KeyIdle : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback lists only grow: register once for the whole run.
        static bool registered = false;
        if (!registered) {
            EXPECT_EQ(KeySetWDBack(background), background);
            EXPECT_EQ(KeyWDSet(watchdog), watchdog);
            registered = true;
        }
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        backgroundRuns = watchdogRuns = 0;
        stopAfter = -1;
        timeoutOn = 0;
        keySleep = 0;
        KeyWDBackOn();
        KeySetWDCounter(30);
        SeamSetClock(2026, 1, 2, 3, 4, 10, 0, 100); // one second later at every read
    }
    void TearDown() override {
        timeoutOn = 0;
        keySleep = 0;
        KeyWDBackOn();
        KeySetWDCounter(30);
        SeamReset();
        HeadlessReset();
    }
};

TEST_F(KeyIdle, BackgroundRunsAtEveryIdlePoll) {
    HeadlessPushIdle(4);
    HeadlessPushKey('a', 0x1E);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'a');
    EXPECT_EQ(scan, 0x1E);
    EXPECT_EQ(backgroundRuns, 4);
    EXPECT_EQ(watchdogRuns, 0);
}

TEST_F(KeyIdle, BackgroundSwitchedOff) {
    KeyWDBackOff();
    EXPECT_EQ(wdBackOn, 0);
    HeadlessPushIdle(3);
    HeadlessPushKey('a', 0x1E);
    KeyEat();
    EXPECT_EQ(backgroundRuns, 0);
    KeyWDBackOn();
    EXPECT_EQ(wdBackOn, 1);
}

TEST_F(KeyIdle, WatchdogsRunOnceAtTheCountedSecond) {
    EXPECT_EQ(KeySetWDCounter(3), 3);
    HeadlessPushIdle(6);
    HeadlessPushKey('a', 0x1E);
    KeyEat();
    EXPECT_EQ(backgroundRuns, 6);
    EXPECT_EQ(watchdogRuns, 1) << "once per wait, at the third change of the seconds";
    // Too few seconds for the count: no watchdog.
    HeadlessPushIdle(2);
    HeadlessPushKey('b', 0x30);
    KeyEat();
    EXPECT_EQ(watchdogRuns, 1);
}

TEST_F(KeyIdle, SecondsReadingZeroAtFirstDoNotCount) {
    KeySetWDCounter(1);
    SeamSetClock(2026, 1, 2, 3, 4, 0, 0, 0); // stands still at second 0
    HeadlessPushIdle(3);
    HeadlessPushKey('a', 0x1E);
    KeyEat();
    EXPECT_EQ(watchdogRuns, 0);
    SeamSetClock(2026, 1, 2, 3, 4, 7, 0, 0); // stands still at second 7
    HeadlessPushIdle(3);
    HeadlessPushKey('a', 0x1E);
    KeyEat();
    EXPECT_EQ(watchdogRuns, 1) << "the first poll counts as a change";
}

TEST_F(KeyIdle, TimeoutEndsTheWait) {
    timeoutOn = 1;
    stopAfter = 3;
    HeadlessPushIdle(10);
    HeadlessPushKey('a', 0x1E);
    uint8_t scan = 0xFF;
    EXPECT_EQ(KeyGet(&scan), 0);
    EXPECT_EQ(scan, 0);
    EXPECT_EQ(timeout, 1);
    EXPECT_EQ(backgroundRuns, 3);
    uint8_t last;
    EXPECT_EQ(KeyGetLast(&last), 0);
    EXPECT_EQ(last, 0);
}

TEST_F(KeyIdle, TimeoutIgnoredWhenSwitchedOff) {
    stopAfter = 1;
    HeadlessPushIdle(3);
    HeadlessPushKey('a', 0x1E);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'a');
    EXPECT_EQ(backgroundRuns, 3);
}

TEST_F(KeyIdle, EveryPollSleeps) {
    keySleep = 55;
    HeadlessPushIdle(2);
    HeadlessPushKey('a', 0x1E);
    KeyEat();
    EXPECT_EQ(HeadlessSleepTicks(), 3u) << "two idle polls and the one that found the key";
}

} // namespace
