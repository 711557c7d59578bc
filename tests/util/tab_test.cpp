// Tab expansion at the hard tab stops.
#include "util/tab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/bitset.h"

namespace {

class TabTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(hardTabStops, 0, sizeof hardTabStops); }
    void TearDown() override { std::memset(hardTabStops, 0, sizeof hardTabStops); }
    static void EveryEighth() {
        for (uint16_t c = 8; c <= 248; c += 8)
            setbit(hardTabStops, c, 1);
    }
    // Expands text in a 256-byte buffer; the characters in use afterwards.
    static std::string Expand(const std::string &text) {
        char buf[256];
        std::memset(buf, '#', sizeof buf);
        std::memcpy(buf, text.data(), text.size());
        int16_t len = static_cast<int16_t>(text.size());
        TabExpand(buf, &len);
        EXPECT_LE(len, 252 > static_cast<int>(text.size()) ? 252 : static_cast<int>(text.size()));
        return std::string(buf, static_cast<size_t>(len));
    }
};

TEST_F(TabTest, NextHardTabStop) {
    EXPECT_EQ(NextHardTabStop(0), -1);
    setbit(hardTabStops, 255, 1);
    EXPECT_EQ(NextHardTabStop(255), -1); // column 255 is never a stop
    EXPECT_EQ(NextHardTabStop(0), -1);
    setbit(hardTabStops, 254, 1);
    EXPECT_EQ(NextHardTabStop(0), 254);
    EXPECT_EQ(NextHardTabStop(254), 254);
    setbit(hardTabStops, 0, 1);
    EXPECT_EQ(NextHardTabStop(0), 0);
    EXPECT_EQ(NextHardTabStop(1), 254);
}

TEST_F(TabTest, EmptyStopsChangeNothing) {
    EXPECT_EQ(Expand("ab\tcd\t"), "ab\tcd\t");
}

TEST_F(TabTest, EveryEighthColumn) {
    EveryEighth();
    EXPECT_EQ(Expand("ab\tcd"), "ab      cd");
    EXPECT_EQ(Expand("abcdefgh\tx"), "abcdefgh        x"); // a tab at column 8 itself
    EXPECT_EQ(Expand("\t\tx"), std::string(16, ' ') + "x");
    EXPECT_EQ(Expand("abcdefg\tx"), "abcdefg x"); // width 1
    EXPECT_EQ(Expand("\t"), std::string(8, ' '));
}

// TabSetEvery replaces the whole set: every width-th column up to 248.
TEST_F(TabTest, SetEveryReplacesTheStops) {
    setbit(hardTabStops, 3, 1);
    TabSetEvery(8);
    EXPECT_EQ(NextHardTabStop(0), 8);
    EXPECT_EQ(NextHardTabStop(241), 248);
    EXPECT_EQ(NextHardTabStop(249), -1);
    EXPECT_EQ(Expand("ab\tcd"), "ab      cd");
    TabSetEvery(0);
    EXPECT_EQ(NextHardTabStop(0), -1);
}

TEST_F(TabTest, NoStopAfterTheTabKeepsIt) {
    setbit(hardTabStops, 4, 1);
    EXPECT_EQ(Expand("a\tb\tc"), "a   b\tc");
}

TEST_F(TabTest, GrowthStopsAt252) {
    EveryEighth();
    // In a line of 250 characters the tab at column 5 (width 3) makes it 252;
    // the next tab (width 6) would pass 252 and stays, and so does the last.
    std::string rest = std::string(100, 'y') + "\t" + std::string(132, 'z');
    std::string line = "abcde\t" + std::string(10, 'x') + "\t" + rest;
    ASSERT_EQ(line.size(), 250u);
    EXPECT_EQ(Expand(line), "abcde   " + std::string(10, 'x') + "\t" + rest);
    // A tab whose expansion just fits is expanded: 250 characters, the tab at
    // column 246 reaches 248 (width 2): 251 characters.
    std::string fits = std::string(246, 'x') + "\t" + "yyy";
    EXPECT_EQ(Expand(fits), std::string(246, 'x') + "  yyy");
    // Exactly 252 afterwards is allowed: 250 + width 3 - 1.
    std::string edge = std::string(245, 'x') + "\t" + "yyyy";
    EXPECT_EQ(Expand(edge).size(), 252u);
    std::string over = std::string(244, 'x') + "\t" + "yyyyyy"; // 251 + 4 > 253
    EXPECT_EQ(Expand(over), over);
}

} // namespace
