// Macros: recording into a caller's buffer (and what happens when it is
// full), playing through KeyGet, nesting, and a macro played from within
// itself.
#include <gtest/gtest.h>

#include <cstring>

#include "playback_fixture.h"

namespace {

class Macro : public Playback {};

TEST_F(Macro, RecordingStopsAtTheKeyThatFillsTheBuffer) {
    uint8_t buffer[6];
    std::memset(buffer, 0xEE, sizeof buffer);
    MacStartRecord(buffer, 4);
    HeadlessPushKey('a', 0x1E);
    HeadlessPushKey('b', 0x30);
    HeadlessPushKey('c', 0x2E);
    Get();
    EXPECT_EQ(macRecording, 1);
    EXPECT_EQ(key_error, 0);
    Get();
    EXPECT_EQ(macRecording, 0) << "stopped at the second key";
    EXPECT_EQ(key_error, 2);
    Get();
    EXPECT_EQ(MacStopRecord(), 0);
    EXPECT_EQ(buffer[4], 0xEE);

    key_error = 0;
    MacStartRecord(buffer, 5); // odd: never a byte past the fifth
    for (int i = 0; i < 3; i++)
        MacRecord('x', 0x2D);
    EXPECT_EQ(key_error, 2);
    EXPECT_EQ(buffer[4], 0xEE);
    MacStartRecord(buffer, 1);
    MacRecord('x', 0x2D);
    EXPECT_EQ(macRecording, 0);
    EXPECT_EQ(buffer[0], 0x2D) << "nothing stored";
}

TEST_F(Macro, RecordedKeysScanCodeFirstAndTakenBack) {
    uint8_t buffer[8] = {};
    MacStartRecord(buffer, sizeof buffer);
    MacUnRecord(); // nothing to take back
    MacRecord('a', 0x1E);
    MacRecord(0, 0x3B);
    MacRecord('z', 0x2C);
    MacUnRecord();
    EXPECT_EQ(macCount, 4);
    MacRecord('q', 0x10);
    EXPECT_EQ(MacStopRecord(), 6);
    const uint8_t expected[] = {0x1E, 'a', 0x3B, 0, 0x10, 'q'};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    MacRecord('n', 0x31);
    EXPECT_EQ(macCount, 6) << "stopped: nothing more";
}

TEST_F(Macro, PlaysWholeKeyPairsThenTheKeyboard) {
    uint8_t buffer[] = {0x1E, 'a', 0x3B, 0, 0x30};
    struct Case {
        int16_t length;
        KeyPairs keys;
    } cases[] = {
        {4, {{'a', 0x1E}, {0, 0x3B}}},
        {5, {{'a', 0x1E}, {0, 0x3B}}}, // the odd byte is not played
        {1, {}},
        {0, {}},
        {-2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        MacPlay(buffer, c.length);
        KeyPairs keys;
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(KeyChk(), 1) << "a key is ready while it plays";
            keys.push_back(Get());
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(key_flag, 0);
        EXPECT_EQ(stackHead, nullptr);
        HeadlessPushKey('k', 0x25);
        EXPECT_EQ(Get(), KeyPair('k', 0x25));
    }
}

TEST_F(Macro, AMacroPlayedInsideAnotherGivesItBack) {
    uint8_t outer[] = {0x1E, 'a', 0x30, 'b'};
    uint8_t inner[] = {0x2D, 'x'};
    MacPlay(outer, 4);
    EXPECT_EQ(Get(), KeyPair('a', 0x1E));
    MacPlay(inner, 2);
    EXPECT_EQ(Get(), KeyPair('x', 0x2D));
    EXPECT_EQ(key_flag, KEY_SOURCE_MACRO);
    EXPECT_EQ(Get(), KeyPair('b', 0x30));
    EXPECT_EQ(stackHead, nullptr);
}

TEST_F(Macro, AMacroStartedFromWithinItselfEndsAllPlayback) {
    uint8_t macro[] = {0x1E, 'a', 0x30, 'b'};
    uint8_t other[] = {0x2D, 'x', 0x2D, 'x'};
    ASSERT_EQ(KeyJournalPlay(Write("J.JOU", "j,").c_str(), 0), 1);
    MacPlay(macro, 4);
    MacPlay(other, 4);
    EXPECT_EQ(Get(), KeyPair('x', 0x2D));
    MacPlay(macro, 4); // below, still playing
    EXPECT_EQ(key_error, 3);
    EXPECT_EQ(stackHead, nullptr);
    EXPECT_EQ(key_flag, 0);
    HeadlessPushKey('k', 0x25);
    EXPECT_EQ(Get(), KeyPair('k', 0x25));
    MacPlay(macro, 4); // once ended it may play again
    EXPECT_EQ(Get(), KeyPair('a', 0x1E));
}

} // namespace
