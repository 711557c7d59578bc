// Code page 437 both ways: every glyph's byte found again from its code
// point, what counts as UTF-8 text, and the conversions of help sources
// and of the manual.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
    for (int b = 0x01; b < 0x100; b++) {
        if (b >= 0x20 && b < 0x7F)
            continue;
        EXPECT_EQ(Cp437Byte(cp437Unicode[b]), b) << std::hex << b;
    }
    EXPECT_EQ(Cp437Byte('A'), 'A');
    EXPECT_EQ(Cp437Byte(0x2014), -1); // em dash
    EXPECT_EQ(Cp437Byte(0x20AC), -1); // euro sign
    EXPECT_EQ(Cp437Byte(0x1F600), -1);
}

TEST(Cp437, WhatCountsAsUtf8Text) {
    struct Case {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain ASCII", false},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},    // four bytes
        {"\xC9\xCD\xBB", false},       // code page 437 box
        {"caf\xC3", false},            // cut short
        {"\xC0\xAF", false},           // overlong
        {"\xE0\x80\xAF", false},       // overlong, three bytes
        {"\xED\xA0\x80", false},       // surrogate
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"\xC3\xA9 then \xFF", false}, // valid, then a stray byte
        {std::string("\0\xC3\xA9", 3), true},
        // Long text is looked at in blocks: what stands in or after one
        // still counts.
        {std::string(200, 'a'), false},
        {std::string(100, 'a') + "\xC3\xA9" + std::string(100, 'b'), true},
        {std::string(63, 'a') + "\xC3\xA9" + std::string(64, 'b'), true},
        {std::string(64, 'a') + "\xC3\xA9" + std::string(64, 'b') + "\xFF", false},
        {std::string(128, 'a') + "\xFF", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8Text(c.bytes.data(), c.bytes.size()), c.utf8) << c.bytes;
}

TEST(Cp437, ConversionsBothWays) {
    std::string in = "\xC3\xA9\xE2\x80\x94x\xE2\x86\x92\xE2\x82\xAC\xE2\x98\xBA", out = "pre:";
    size_t first = 0;
    EXPECT_EQ(Utf8ToCp437(in.data(), in.size(), &out, &first), 2u);
    EXPECT_EQ(out, "pre:\x82?x\x1A?\x01");
    EXPECT_EQ(first, 5u);
    std::string none;
    EXPECT_EQ(Utf8ToCp437("ab", 2, &none, &first), 0u);
    EXPECT_EQ(first, 2u);

    std::string back;
    Cp437ToUtf8("\x82\ta\x01\xC9\xFF\x18\x19\x1A\x1B\x10\x11\x7F", 13, &back);
    // Printable ASCII and the tab stay; the pictures become their glyphs.
    EXPECT_EQ(back, "\u00E9\ta\u263A\u2554\u00A0\u2191\u2193\u2192\u2190\u25BA\u25C4\u2302");
}

} // namespace
