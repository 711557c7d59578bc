// Bit sets: bit n in byte n / 8 under 0x80 >> (n mod 8).
#include "util/bitset.h"

#include <gtest/gtest.h>

TEST(BitSet, HighBitFirst) {
    uint8_t one[1] = {0x80};
    EXPECT_EQ(getbit(one, 0), 1);
    EXPECT_EQ(getbit(one, 1), 0);
    uint8_t set[4] = {};
    EXPECT_EQ(setbit(set, 9, 1), 0x40);
    EXPECT_EQ(set[0], 0);
    EXPECT_EQ(set[1], 0x40);
    EXPECT_EQ(setbit(set, 15, 7), 0x41); // any non-zero value sets
    EXPECT_EQ(setbit(set, 9, 0), 0x01);
    EXPECT_EQ(getbit(set, 15), 1);
}

TEST(BitSet, MenuFlagBytes) {
    uint8_t flags[2] = {0x88, 0xF0};
    int expected[] = {0, 4, 8, 9, 10, 11};
    int k = 0;
    for (uint16_t n = 0; n < 16; n++) {
        if (getbit(flags, n)) {
            ASSERT_LT(k, 6);
            EXPECT_EQ(n, expected[k++]);
        }
    }
    EXPECT_EQ(k, 6);
}

TEST(BitSet, FirstBit) {
    uint8_t set[32] = {};
    EXPECT_EQ(firstbit(set, 256), -1);
    setbit(set, 200, 1);
    EXPECT_EQ(firstbit(set, 256), 200);
    EXPECT_EQ(firstbit(set, 200), -1); // only bits below count
    EXPECT_EQ(firstbit(set, 201), 200);
    setbit(set, 7, 1);
    EXPECT_EQ(firstbit(set, 256), 7);
    EXPECT_EQ(firstbit(set, 0), -1);
}
