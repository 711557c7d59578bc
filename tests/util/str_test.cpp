// Text functions: lengths, comparison, searches, trimming, extensions.
#include "util/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/memapi.h"

TEST(StringNLen, NullShortAndLong) {
    EXPECT_EQ(StringNLen(nullptr, 10), 0);
    EXPECT_EQ(StringNLen("abc", 2), 2);
    EXPECT_EQ(StringNLen("abc", 10), 3);
    EXPECT_EQ(StringNLen("abc", 0), 0);
    EXPECT_EQ(StringNLen("", 5), 0);
}

TEST(StringICmp, PrefixEqualCaseSignificant) {
    EXPECT_EQ(StringICmp("abc", "abcd"), 0);
    EXPECT_EQ(StringICmp("abcd", "abc"), 0);
    EXPECT_LT(StringICmp("abc", "abd"), 0);
    EXPECT_NE(StringICmp("A", "a"), 0);
    EXPECT_EQ(StringICmp("\xE9", "a"), 0xE9 - 'a'); // bytes compare unsigned
}

TEST(StringUpper, LettersOnly) {
    char text[] = "abz AZ 09_\xE4~";
    StringUpper(text);
    EXPECT_STREQ(text, "ABZ AZ 09_\xE4~");
}

TEST(MemNChr, CountBoundsTheSearch) {
    const char bytes[] = {'x', 'a', '\0', 'b'};
    EXPECT_EQ(MemNChr(bytes, 'x', 0), nullptr);
    EXPECT_EQ(MemNChr(bytes, 'b', 4), bytes + 3); // past a NUL: bytes, not text
    EXPECT_EQ(MemNChr(bytes, 'b', 3), nullptr);
    EXPECT_EQ(MemNChr(bytes, '\0', 4), bytes + 2);
}

TEST(StringNChr, StopsAtTerminator) {
    const char text[] = "ab\0c";
    EXPECT_EQ(StringNChr(text, 'b', 5), text + 1);
    EXPECT_EQ(StringNChr(text, 'c', 5), nullptr);
    EXPECT_EQ(StringNChr(text, 'b', 1), nullptr);
    EXPECT_EQ(StringNChr(text, '\0', 3), text + 2);
    EXPECT_EQ(StringNChr(text, '\0', 2), nullptr);
}

TEST(StringNRChr, NotFoundGivesStart) {
    const char *text = "abc";
    EXPECT_EQ(StringNRChr(text, 'x', 2), text);
    EXPECT_EQ(StringNRChr(text, 'a', 2), text);
    EXPECT_EQ(StringNRChr(text, 'b', 2), text + 1);
    EXPECT_EQ(StringNRChr(text, 'c', 1), text); // searches from index n only
    EXPECT_EQ(StringNRChr(text, 'a', -1), nullptr);
}

TEST(StringTrimRight, BlanksOnly) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"ab  ", "ab"}, {"   ", ""}, {"", ""}, {"ab\t", "ab\t"}, {" a ", " a"}};
    for (const Case &c : cases) {
        char buf[16];
        std::strcpy(buf, c.in);
        StringTrimRight(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

TEST(StringNTrimRight, WritesNulsOnlyOverTrailingBlanks) {
    char buf[] = "a b  x";
    StringNTrimRight(buf, 4); // from index 4 back: blanks at 4 and 3
    EXPECT_EQ(std::string(buf, 6), std::string("a b\0\0x", 6));
}

TEST(StringAddExt, LastDotAnywhere) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"HELP", "HELP.QVX"},
                 {"HELP.TXT", "HELP.QVX"},
                 {"C:\\DIR.X\\HELP", "C:\\DIR.QVX"},
                 {"A.B.C", "A.B.QVX"},
                 {"", ".QVX"}};
    for (const Case &c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        StringAddExt(buf, ".QVX");
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(StringNew, CopiesWithNul) {
    char *copy = StringNew("help");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "help");
    MemFree(copy);
}
