// IOU: the pattern compiler's byte code and messages, the matcher against
// a straightforward reference matcher, the exiting allocator, the small
// text functions, and the prompts, messages and colour picker on the
// headless grid.
#include "forms/iou.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "forms/helphook.h"
#include "forms/strget.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "platform/vio.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "forms/on_wait.h"
#include "util/memapi.h"

namespace {

// The fixture gives each test a fresh headless screen of 25 rows by 80 columns and pins the
// globals that steer the pattern functions. TearDown writes the fixed values 1 and 255 back, so a
// test may change the case flag or the buffer limit freely, even when an assertion leaves it
// early.
class IouTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 3);
        errPauseLen = -1; // messages in a box, written to standard error headless
        errBeepFlag = 0;
        case_search_flag = 1;
        patbufmaxlen = 255;
    }
    void TearDown() override {
        case_search_flag = 1;
        patbufmaxlen = 255;
        memFailHook = nullptr;
    }
    // Compiles pattern; the bytes written (with ENDPAT and NUL), and the
    // messages shown, in *messages.
    static std::vector<uint8_t> Compile(const char *pattern, int16_t *result,
                                        std::string *messages = nullptr) {
        // The array is larger than any limit the tests set, so that bytes beyond patbufmaxlen
        // exist and can be checked. They are filled with 0x55 first, and the loop below finds a
        // write past the limit by a changed filler byte. A limit of 512 or more would leave
        // nothing to check.
        char buf[512];
        std::memset(buf, 0x55, sizeof buf);
        ::testing::internal::CaptureStderr();
        *result = compile(pattern, buf);
        std::string err = ::testing::internal::GetCapturedStderr();
        if (messages != nullptr)
            *messages = err;
        for (size_t i = static_cast<size_t>(patbufmaxlen); i < sizeof buf; i++) {
            EXPECT_EQ(static_cast<uint8_t>(buf[i]), 0x55) << "written past the pattern buffer";
        }
        // A positive result is the number of bytes written, the closing ENDPAT and NUL included,
        // so the vector has exactly that length. A refused pattern gives an empty vector.
        if (*result <= 0)
            return {};
        return std::vector<uint8_t>(buf, buf + *result);
    }
    // Offset after the match of pattern at offset at of line, -1 for none,
    // -2 when the pattern does not compile.
    static int Match(const char *pattern, const std::string &line, size_t at = 0) {
        // This buffer fits the default limit of 255. A test that raises patbufmaxlen above 256
        // must use Compile instead.
        char buf[256];
        if (compile(pattern, buf) < 0)
            return -2;
        const char *start = line.c_str();
        // The line start is passed apart from the position to try, so that ^ can tell the two:
        // "^a" fails at offset 1 of "aa". The result counts from the line start and is not the
        // match length: ":d+" tried at 5 in "page 512" gives 8.
        const char *end = pmatch(start + at, buf, start + line.size(), start);
        return end == nullptr ? -1 : static_cast<int>(end - start);
    }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

// ---------------------------------------------------------------- byte code

TEST_F(IouTest, CompileByteCode) {
    // A repetition is written in front of its item, which a 15 then closes: "pq*r" becomes 1 p, 7,
    // 1 q, 15, 1 r, and the final 15 and 0 end the pattern. In a class the byte after the 5 or 6
    // counts itself and the member bytes, so "[a-c]" has count 4 (itself, 14, a, c) and "[]" has
    // count 1.
    struct Case {
        const char *pattern;
        std::vector<uint8_t> code;
    } cases[] = {
        {"pq*r", Bytes({1, 'p', 7, 1, 'q', 15, 1, 'r', 15, 0})},
        {"a**", Bytes({7, 7, 1, 'a', 15, 15, 15, 0})},
        {"[a-c]", Bytes({5, 4, 14, 'a', 'c', 15, 0})},
        {"[-a]", Bytes({5, 3, '-', 'a', 15, 0})},
        {"[a-]", Bytes({5, 3, 'a', '-', 15, 0})},
        {"[]", Bytes({5, 1, 15, 0})},
        {"[^\\]x]", Bytes({6, 3, ']', 'x', 15, 0})},
        {"[a-c-e]", Bytes({5, 6, 14, 'a', 'c', '-', 'e', 15, 0})},
        {"^.$", Bytes({2, 4, 3, 15, 0})},
        {":a:D:n: ", Bytes({10, 11, 12, 13, 15, 0})},
        {"x+y-", Bytes({8, 1, 'x', 15, 9, 1, 'y', 15, 15, 0})},
        {"\\*\\", Bytes({1, '*', 1, '\\', 15, 0})},
        {"[a-c]*", Bytes({7, 5, 4, 14, 'a', 'c', 15, 15, 0})},
        {"", Bytes({15, 0})},
    };
    for (const Case &c : cases) {
        int16_t result = 0;
        std::vector<uint8_t> code = Compile(c.pattern, &result);
        EXPECT_EQ(result, static_cast<int16_t>(c.code.size())) << c.pattern;
        EXPECT_EQ(code, c.code) << c.pattern;
    }
}

TEST_F(IouTest, SyntaxErrors) {
    // The byte in each message is counted from 1 and names the character where compiling stopped:
    // in "ab$+" it is the + at byte 4. An unfinished pattern names its last character.
    struct Case {
        const char *pattern, *message;
    } cases[] = {
        {"*a", "Illegal occurrance op.: *a; Stop at byte 1,'*'"},
        {"^*", "Illegal occurrance op.: ^*; Stop at byte 2,'*'"},
        {"ab$+", "Illegal occurrance op.: ab$+; Stop at byte 4,'+'"},
        {":x", "Unknown : type: :x; Stop at byte 2,'x'"},
        {"a:", "No : type: a:; Stop at byte 2,':'"},
        {"[ab\\", "Class terminates badly: [ab\\; Stop at byte 4,'\\'"},
        {"[abc", "Unterminated class: [abc; Stop at byte 4,'c'"},
        {"[^]", "Empty class: [^]; Stop at byte 3,']'"},
    };
    for (const Case &c : cases) {
        int16_t result = 0;
        std::string messages;
        Compile(c.pattern, &result, &messages);
        EXPECT_EQ(result, -1) << c.pattern;
        // Comparing the whole text also proves that one error shows one message.
        EXPECT_EQ(messages, std::string(c.message) + "\n") << c.pattern;
    }
}

TEST_F(IouTest, ClassSizeLimits) {
    // The buffer limit has to be raised here: 254 members take 258 bytes, and with the usual 255
    // the pattern would run out of buffer before it reached the limit on the class size.
    patbufmaxlen = 400;
    std::string members(254, 'm');
    int16_t result = 0;
    Compile(("[" + members + "]").c_str(), &result);
    // The sum is the op code, the count byte, 254 members, and ENDPAT with NUL.
    EXPECT_EQ(result, 1 + 1 + 254 + 2); // count 255 is the largest
    std::string messages;
    // With 255 members the count would be 256, which no longer fits its byte.
    Compile(("[" + members + "m]").c_str(), &result, &messages);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(messages.rfind("Class too large: [mmm", 0), 0u) << messages;
    // The bound is one more than the 79 characters because the captured text also ends in a
    // newline.
    EXPECT_LE(messages.size(), 80u); // cut to 79 characters
}

TEST_F(IouTest, PatternTooComplexKeepsWholeItems) {
    std::string pattern(200, 'a');
    int16_t result = 0;
    std::string messages;
    std::vector<uint8_t> code = Compile(pattern.c_str(), &result, &messages);
    EXPECT_EQ(messages, "Pattern too complex\n");
    // Each letter takes two bytes, so 126 of them fill 252 and the two closing bytes make 254. One
    // more letter would need 256, above the limit of 255. The result is still positive: the
    // shortened pattern is usable, and it matches 126 letters of the 200 in the line below.
    ASSERT_EQ(result, 254); // 126 CHAR items, ENDPAT, NUL
    EXPECT_EQ(code[252], 15);
    EXPECT_EQ(code[253], 0);
    std::string line(200, 'a');
    EXPECT_EQ(Match(pattern.c_str(), line), 126);
    // The class takes five bytes and the ending two, which makes 7 of 8. The item x would need two
    // more, so it is dropped whole together with its repetition.
    patbufmaxlen = 8;
    code = Compile("[abc]x*", &result);
    EXPECT_EQ(code, Bytes({5, 4, 'a', 'b', 'c', 15, 0}));
    // One byte cannot hold even ENDPAT and NUL, so this is an error and not a shortened pattern.
    patbufmaxlen = 1;
    Compile("a", &result);
    EXPECT_EQ(result, -1);
}

// ---------------------------------------------------------------- matching

TEST_F(IouTest, DocumentedMatches) {
    EXPECT_EQ(Match("pq*r", "pr"), 2);
    EXPECT_EQ(Match("pq*r", "pqqqr"), 5);
    EXPECT_EQ(Match("pq*r", "pqs"), -1);
    EXPECT_EQ(Match(":d+", "page 512", 5), 8);
    EXPECT_EQ(Match("$", "abc", 3), 3);
    EXPECT_EQ(Match("$", "abc", 1), -1);
    EXPECT_EQ(Match("^a", "aa", 1), -1);
    EXPECT_EQ(Match("^a", "aa", 0), 1);
    // An empty class matches no character. Repeated with * it may still occur zero times, which
    // lets the x of the next pattern match.
    EXPECT_EQ(Match("[]", "a"), -1);
    EXPECT_EQ(Match("[]*x", "x"), 1);
    EXPECT_EQ(Match("a-a", "a"), -1); // no backtracking into the item of -
    EXPECT_EQ(Match("a**b", "aaab"), 4);
    // Both . and a negated class need a character to consume, so they fail at the end of the line.
    EXPECT_EQ(Match(".", ""), -1);
    EXPECT_EQ(Match("[^a]", ""), -1);
}

TEST_F(IouTest, CaseInsensitiveMatching) {
    case_search_flag = 0;
    EXPECT_EQ(Match("abc", "ABC"), 3);
    EXPECT_EQ(Match("ABC", "abc"), 3);
    // With the flag at 0 the line's letter is folded to lower case but the bounds of the class are
    // not. Q is tested as q, which lies outside A to Z, so an upper case range matches no letter
    // at all.
    for (const char *letter : {"a", "A", "q", "Z"})
        EXPECT_EQ(Match("[A-Z]", letter), -1);
    EXPECT_EQ(Match("[a-z]", "Q"), 1);
    EXPECT_EQ(Match(":a:n", "Q7"), 2);
    case_search_flag = 1;
    EXPECT_EQ(Match("abc", "ABC"), -1);
    EXPECT_EQ(Match("[A-Z]", "Q"), 1);
}

TEST_F(IouTest, BadOpCode) {
    // The code is written by hand to place an unknown op code behind a valid item. The a matches
    // first, so the matcher does arrive at 99.
    const char pattern[] = {1, 'a', 99, 15, 0};
    const char *line = "ab";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pmatch(line, pattern, line + 2, line), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Bad op code 99  No possible match\n");
}

// A reference matcher written straight from the pattern rules: the pattern
// text is parsed into items of one character test and a repetition, and
// matched by plain recursion.
struct RefItem {
    char kind; // c char, ^ $ . a d n p (punct), [ class, ] negated class
    uint8_t ch = 0;
    // Both ends are included. A single member is kept as a range from itself to itself, so RefTest
    // needs only one kind of comparison.
    std::vector<std::pair<uint8_t, uint8_t>> ranges;
    // Zero means exactly once; otherwise this is the repetition character itself, *, + or -.
    char rep = 0;
};

// Only A to Z are changed, whatever the locale; bytes above 127 stay as they are.
uint8_t Lower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// On entry *i stands just behind the opening bracket, and on success just behind the closing one.
// False means a syntax error: no closing bracket, a backslash at the very end, or a negated class
// without members. A plain empty class is accepted and matches nothing.
bool RefClass(const std::string &p, size_t *i, RefItem *item) {
    item->kind = '[';
    if (*i < p.size() && p[*i] == '^') {
        item->kind = ']';
        ++*i;
    }
    // True only while the last member is a single character, the one case where a - can turn it
    // into a range. In "a-c-e" the first - makes a-c and clears the flag, so the second - becomes
    // a member of its own, followed by e. A - in first place or just before the ] is a member too.
    bool lastSingle = false;
    for (;;) {
        if (*i >= p.size())
            return false;
        uint8_t c = static_cast<uint8_t>(p[(*i)++]);
        if (c == ']')
            break;
        if (c == '\\') {
            if (*i >= p.size())
                return false;
            c = static_cast<uint8_t>(p[(*i)++]);
        } else if (c == '-' && lastSingle && *i < p.size() && p[*i] != ']') {
            // The upper end is taken as it stands, so a backslash here is the bound and not an
            // escape.
            item->ranges.back().second = static_cast<uint8_t>(p[(*i)++]);
            lastSingle = false;
            continue;
        }
        item->ranges.push_back({c, c});
        lastSingle = true;
    }
    return !(item->kind == ']' && item->ranges.empty());
}

// Splits the pattern into items and returns false on a syntax error. A repetition character makes
// no item of its own; it marks the item before it.
bool RefParse(const std::string &p, std::vector<RefItem> *items) {
    for (size_t i = 0; i < p.size();) {
        char c = p[i++];
        if (c == '*' || c == '+' || c == '-') {
            // A repetition needs an item before it that is not an anchor and is not yet repeated.
            // This is stricter than compile, which accepts "a**"; the random test has to allow for
            // that.
            if (items->empty() || items->back().rep != 0 || items->back().kind == '^' ||
                items->back().kind == '$') {
                return false;
            }
            items->back().rep = c;
            continue;
        }
        RefItem item;
        item.kind = c;
        if (c == ':') {
            if (i >= p.size())
                return false;
            // The type letter is folded, so :D means the same as :d.
            char t = static_cast<char>(Lower(static_cast<uint8_t>(p[i++])));
            if (t != 'a' && t != 'd' && t != 'n' && t != ' ')
                return false;
            item.kind = t == ' ' ? 'p' : t;
        } else if (c == '[') {
            if (!RefClass(p, &i, &item))
                return false;
        } else if (c != '^' && c != '$' && c != '.') {
            item.kind = 'c';
            // A backslash makes the next character literal; as the last character of the pattern
            // it stands for itself.
            item.ch = static_cast<uint8_t>(c == '\\' && i < p.size() ? p[i++] : c);
        }
        items->push_back(item);
    }
    return true;
}

bool RefTest(const RefItem &item, uint8_t ch, bool fold) {
    bool alpha = Lower(ch) >= 'a' && Lower(ch) <= 'z', digit = ch >= '0' && ch <= '9';
    switch (item.kind) {
    case 'c': return fold ? Lower(ch) == Lower(item.ch) : ch == item.ch;
    case '.': return true;
    case 'a': return alpha;
    case 'd': return digit;
    case 'n': return alpha || digit;
    // Control characters count as well as the blank, so a tab matches, but NUL does not.
    case 'p': return ch >= 1 && ch <= 32;
    default: break;
    }
    // Only the line's character is folded, not the bounds, unlike the single character case above,
    // where both sides are. This gives the same result as pmatch for upper case ranges.
    uint8_t c = fold ? Lower(ch) : ch;
    bool in = false;
    for (auto [lo, hi] : item.ranges)
        in = in || (c >= lo && c <= hi);
    return item.kind == '[' ? in : !in;
}

// Matches the items from k on against the line from pos and returns the offset behind the match,
// or -1. Each call settles one item and leaves the rest to the recursion, so a failure further on
// comes back here and a shorter repetition can be tried.
int RefMatch(const std::vector<RefItem> &items, size_t k, const std::string &line, size_t pos,
             bool fold) {
    if (k == items.size())
        return static_cast<int>(pos);
    const RefItem &item = items[k];
    if (item.kind == '^' || item.kind == '$') {
        // Anchors consume nothing and are compared with the ends of the whole line, not with the
        // offset where the match began.
        if (pos != (item.kind == '^' ? 0 : line.size()))
            return -1;
        return RefMatch(items, k + 1, line, pos, fold);
    }
    auto test = [&](size_t at) {
        return at < line.size() && RefTest(item, static_cast<uint8_t>(line[at]), fold);
    };
    if (item.rep == 0)
        return test(pos) ? RefMatch(items, k + 1, line, pos + 1, fold) : -1;
    // The optional item takes a character whenever it can and never tries again without it. That
    // is why "a-a" fails on "a": the first item takes the only letter.
    if (item.rep == '-')
        return RefMatch(items, k + 1, line, test(pos) ? pos + 1 : pos, fold);
    size_t most = 0;
    while (test(pos + most))
        most++;
    size_t least = item.rep == '+' ? 1 : 0;
    // Tries the longest run first, then shorter ones down to least. For "a*ab" on "aaab", three
    // letters leave no a for the next item, two leave "ab", and the match ends at 4. The
    // comparison comes before the decrement, so n does not wrap inside the loop, and a + that
    // found nothing skips it altogether.
    for (size_t n = most + 1; n-- > least;) {
        int end = RefMatch(items, k + 1, line, pos + n, fold);
        if (end >= 0)
            return end;
    }
    return -1;
}

// Uses the same codes as Match, -2 for a refused pattern and -1 for no match, so that the two can
// be compared directly.
int RefRun(const std::string &pattern, const std::string &line, size_t at, bool fold) {
    std::vector<RefItem> items;
    if (!RefParse(pattern, &items))
        return -2;
    return RefMatch(items, 0, line, at, fold);
}

TEST_F(IouTest, TableAgainstReference) {
    struct Case {
        const char *pattern, *line;
    } cases[] = {
        {"a*b", "aaab"},
        {"a*b", "b"},
        {"a*ab", "aaab"},
        {"a+", "baa"},
        {"a+b+", "aabbb"},
        {".*x", "abxcx"},
        {".*", "anything"},
        {"[a-c]+d", "abcabcd"},
        {"[^a-c]*", "xyzab"},
        {":d:d-x", "12x"},
        {":d:d-x", "1x"},
        {":n*", "ab12_"},
        {"^:a+$", "word"},
        {"^:a+$", "two words"},
        {": +x", "  \tx"},
        {"\\.\\*", ".*"},
        {"[\\]\\\\]+", "]\\]a"},
        {"[-x]*", "-x-y"},
        {"[x-]*", "x--y"},
        {"a-b-c-d", "ad"},
        {"x*y*z*", ""},
        {"[a-c-e]*", "ab-ed"},
        {"b", "abc"},
        {"$", ""},
        {"^$", ""},
        {"[0-9]+\\.[0-9]*", "3.14x"},
        {"-", "a"},
        {"\\", "\\"},
        {"[\\-]", "-"},
    };
    for (bool fold : {false, true}) {
        case_search_flag = fold ? 0 : 1;
        for (const Case &c : cases) {
            std::string line = c.line;
            // The offset one behind the last character is included, because $ and empty
            // repetitions can match there.
            for (size_t at = 0; at <= line.size(); at++) {
                EXPECT_EQ(Match(c.pattern, line, at), RefRun(c.pattern, line, at, fold))
                    << '"' << c.pattern << "\" at " << at << " of \"" << line << "\" fold " << fold;
            }
        }
    }
}

TEST_F(IouTest, RandomPatternsAgainstReference) {
    // "[B-b]" spans both cases to test folding: C lies inside the range, but folded to c it falls
    // just behind the upper bound.
    const char *pieces[] = {"a",    "b",    "A",     ".",     "^",   "$", ":a", ":d", ":n", ": ",
                            "[ab]", "[^a]", "[a-c]", "[B-b]", "\\*", "1", "*",  "+",  "-"};
    const char lineChars[] = "aAbBc1 \t-*";
    // The seed is fixed and the numbers are used without a library distribution, so each run tests
    // the same patterns and a failure can be repeated.
    std::mt19937 rng(99);
    ::testing::internal::CaptureStderr(); // the syntax errors' messages
    for (int round = 0; round < 3000; round++) {
        std::string pattern;
        // Counting down to and including 0 gives one to seven pieces.
        for (int n = static_cast<int>(rng() % 7); n >= 0; n--) {
            pattern += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        }
        std::string line(rng() % 9, ' ');
        // The size less one keeps the closing NUL of the array out of the lines.
        for (char &ch : line)
            ch = lineChars[rng() % (sizeof lineChars - 1)];
        bool fold = rng() % 2 == 0;
        case_search_flag = fold ? 0 : 1;
        size_t at = rng() % (line.size() + 1);
        int want = RefRun(pattern, line, at, fold);
        // A repeated repetition (a*+) is legal for compile but outside the
        // reference; leave those out.
        if (want == -2 && Match(pattern.c_str(), line, at) != -2)
            continue;
        // A pattern that both sides refuse is compared too, as -2 on each.
        ASSERT_EQ(Match(pattern.c_str(), line, at), want)
            << '"' << pattern << "\" at " << at << " of \"" << line << "\" fold " << fold;
    }
    ::testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------- memory

bool FailAll(uint32_t) {
    // True makes the allocation fail, whatever its size.
    return true;
}

TEST_F(IouTest, ZkCalloc) {
    auto *p = static_cast<uint8_t *>(zk_calloc(10, 30));
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(p[i], 0);
    // Blocks from zk_calloc and zk_malloc are both given back through MemFree.
    MemFree(p);
    MemFree(zk_malloc(100));
}

TEST_F(IouTest, ZkCallocFailureReportsAndExits) {
    // The statement runs in a child process, so the failing hook is not set for the tests that
    // follow. The expected text is looked for in the child's standard error only, and dup2 sends
    // standard output there too.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            memFailHook = FailAll;
            zk_calloc(10, 300);
        },
        ::testing::ExitedWithCode(2),
        "zk_calloc -- No more room!\n\n Items: 10  Size: 300 = 3000  Core: [0-9]+\n");
    // A product beyond a 16-bit block is refused, not wrapped.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            zk_calloc(300, 300);
        },
        ::testing::ExitedWithCode(2), "Items: 300  Size: 300 = 90000  Core: ");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            memFailHook = FailAll;
            zk_malloc(77);
        },
        ::testing::ExitedWithCode(2), "cannot allocate 77 bytes \\[zk_malloc\\]");
}

// ---------------------------------------------------------------- texts

TEST_F(IouTest, TextFunctions) {
    EXPECT_EQ(contains("abc", 'c'), 2);
    EXPECT_EQ(contains("abc", 'x'), -1);
    // The closing NUL does not count as part of the string, unlike with strchr.
    EXPECT_EQ(contains("abc", '\0'), -1);
    EXPECT_EQ(sequal("abcx", "abcy", 3), 1);
    EXPECT_EQ(sequal("abcx", "abcy", 4), 0);
    EXPECT_EQ(sequal("Abc", "abc", 3), 0);
    // Two equal strings that end before the given length are equal; nothing behind the NUL is
    // compared.
    EXPECT_EQ(sequal("ab", "ab", 10), 1);
    EXPECT_EQ(xstrncmp("abc", "abd", 3), -1);
    EXPECT_EQ(xstrncmp("abd", "abc", 3), 1);
    EXPECT_EQ(xstrncmp("abd", "abc", 2), 0);
    // Here the end of the shorter string ends the comparison as equal, where strncmp would report
    // a difference.
    EXPECT_EQ(xstrncmp("abc", "abcdef", 6), 0);
    EXPECT_EQ(xstrncmp("\xE0", "a", 1), 1); // unsigned bytes
}

// The target is completed in place and its new length returned. An empty name before the dot is
// taken from the source, and so is an empty extension behind it: "X." becomes "X.TXT". If the
// source has no extension either, the dot goes as well. A target with both parts, or an empty one,
// stays as it is.
TEST_F(IouTest, Dodgen) {
    struct Case {
        const char *target, *source, *out;
    } cases[] = {
        {"C:\\OUT\\.DOC", "MANUAL.TXT", "C:\\OUT\\MANUAL.DOC"},
        {"X.", "MANUAL.TXT", "X.TXT"},
        {"X.", "MANUAL", "X"},
        {".", "MANUAL.TXT", "MANUAL.TXT"},
        {"C:\\OUT\\.", "A.B", "C:\\OUT\\A.B"},
        {"NAME.EXT", "MANUAL.TXT", "NAME.EXT"},
        {"", "MANUAL.TXT", ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        std::strcpy(buf, c.target);
        EXPECT_EQ(dodgen(buf, c.source), static_cast<int16_t>(std::strlen(c.out)));
        EXPECT_STREQ(buf, c.out) << c.target;
    }
    // Eight bytes hold seven characters and the NUL, so the completed name is cut behind the dot.
    char small[8] = ".";
    EXPECT_EQ(dodgen(small, "MANUAL.TXT"), 7);
    EXPECT_STREQ(small, "MANUAL.");
}

} // namespace

// ---------------------------------------------------------------- prompts and messages

// Prompts, messages and the colour picker on a colour screen; keys pushed
// as QV_KEYS-style lists.
class IouPromptTest : public IouTest {
protected:
    int16_t seenHelp = -2;
    char buf[128] = {};
    // The base class has to run first, since it starts the screen on which the attribute is set.
    void SetUp() override {
        IouTest::SetUp();
        VidSetAttr(0x07);
        help_msg_num = -1;
        color_mode = 1;
        stringGetLen = 79;
    }
    void TearDown() override {
        help_msg_num = -1;
        color_mode = 1;
        // The hook is a global pointer and would otherwise still be called by later tests.
        formsHelpHook = nullptr;
        IouTest::TearDown();
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    static void Keys(const char *list) { ASSERT_EQ(HeadlessPushKeyNames(list), 0) << list; }
};

// Starts at -2 because -1 is a number the hook can really receive, so -2 shows that it was not
// called.
int16_t helpSeen = -2;
void NoteHelp(int16_t number) {
    helpSeen = number;
}

TEST_F(IouPromptTest, GetStrStartsEmptyAndTakesTheDefaultOnUp) {
    // The prompt edits from the cursor on, so it is set one column behind the nine characters of
    // the label.
    VIOSETCURPOS(3, 10, 0);
    VidXYPutStr(3, 0, "Write to:");
    formsHelpHook = NoteHelp;
    helpSeen = -2;
    Keys("Alt-H,Up,Enter");
    EXPECT_EQ(get_str(buf, "TOPIC.TXT"), 9);
    EXPECT_STREQ(buf, "TOPIC.TXT");
    EXPECT_EQ(helpSeen, GET_STR_HELP); // its own help number during the prompt
    EXPECT_EQ(help_msg_num, -1);       // and none afterwards
    EXPECT_EQ(HeadlessRowText(3).substr(0, 20), "Write to: TOPIC.TXT ");

    // A help number already set stays the prompt's; getstr has no default.
    help_msg_num = 17;
    VIOSETCURPOS(4, 0, 0);
    Keys("a,Alt-H,Up,Esc");
    EXPECT_EQ(get_str(buf, "X"), -1);
    EXPECT_EQ(helpSeen, 17);
    EXPECT_EQ(help_msg_num, 17);
    help_msg_num = -1;
    VIOSETCURPOS(5, 0, 0);
    Keys("Alt-H,Up,b,Enter");
    EXPECT_EQ(getstr(buf), 1);
    EXPECT_STREQ(buf, "b");
    // Unlike get_str, getstr sets no help number of its own, so the hook sees the -1 that was
    // current.
    EXPECT_EQ(helpSeen, -1);
}

TEST_F(IouPromptTest, GetInt) {
    // The value comes from the leading digits and stops at 65535, while the length counts all
    // characters typed: "123abc" gives 123 and 6. After Esc the length is -1, but the value is
    // still read from the text. Ten nines exceed 32 bits as well.
    struct Case {
        const char *keys;
        uint16_t value;
        int16_t length;
    } cases[] = {
        {"1,2,3,a,b,c,Enter", 123, 6},
        {"6,5,5,3,5,Enter", 65535, 5},
        {"6,5,5,3,6,Enter", 65535, 5},
        {"9,9,9,9,9,9,9,9,9,9,Enter", 65535, 10},
        {"0,0,4,2,Enter", 42, 4},
        {"x,1,2,Enter", 0, 3},
        {"Enter", 0, 0},
        {"4,2,Esc", 42, -1}, // the text as it stood
        {"Esc", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        VIOSETCURPOS(2, 0, 0);
        Keys(c.keys);
        // No case expects -9, so a length that was not stored shows up.
        int16_t length = -9;
        EXPECT_EQ(get_int(buf, &length), c.value);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(IouPromptTest, ColorsLineAndMessages) {
    VidSetAttr(0x07);
    color_mode = 0;
    set_color(0x1E);
    reverse_color(0x1E);
    EXPECT_EQ(VidGetAttr(), 0x07);
    color_mode = 1;
    set_color(0x1E);
    EXPECT_EQ(VidGetAttr(), 0x1E);
    reverse_color(0x1E);
    // Foreground 14 without its bold bit is 6 and becomes the background; background 1 becomes the
    // foreground.
    EXPECT_EQ(VidGetAttr(), 0x61); // reversed (VidReverseAttr drops the bold bit)

    VidSetAttr(0x07);
    VidXYPutStr(7, 0, "some text");
    VidXYPutStr(8, 0, "kept");
    // The cursor is put elsewhere first, so the check below proves that erase_line moves it to the
    // start of the erased row.
    VIOSETCURPOS(1, 40, 0);
    erase_line(7);
    EXPECT_EQ(HeadlessRowText(7), std::string(80, ' '));
    EXPECT_EQ(HeadlessRowText(8).substr(0, 4), "kept");
    int16_t row = -1, col = -1;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 0);

    HeadlessSkipSleep(true);
    // The beep is switched on so that the silence of FlashMessage0 means something. The flag must
    // still be 1 afterwards, and error_message0 then beeps once.
    errBeepFlag = 1;
    ::testing::internal::CaptureStderr();
    FlashMessage0("quiet");
    EXPECT_EQ(HeadlessBeeps(), 0u);
    EXPECT_EQ(errBeepFlag, 1);
    error_message0("loud");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_NE(err.find("quiet"), std::string::npos);
    EXPECT_NE(err.find("loud"), std::string::npos);
    errBeepFlag = 0;
}

TEST_F(IouPromptTest, EatKeys) {
    Keys("a,b");
    // Takes one key only; the b is still there for KeyGet.
    eat_key();
    uint8_t scan = 0;
    EXPECT_EQ(KeyGet(&scan), 'b');
    // An ordinary key lets EatKeyExit return. Esc, tried in the child process below, ends the
    // program with status 2.
    HeadlessPushKey('x', 0x2D);
    EatKeyExit();
    EXPECT_TRUE(HeadlessKeysExhausted());
    EXPECT_EXIT(
        {
            HeadlessPushKey(27, 27);
            EatKeyExit();
        },
        ::testing::ExitedWithCode(2), "");
}

// The picker's screen, taken while it waits for a key (a background
// callback of the key wait runs when a "no key" answer is queued).
struct PickerShot {
    bool taken = false;
    std::vector<std::string> text; // rows 20 to 24
    std::vector<std::vector<uint8_t>> attr;
    int16_t cursorRow = -1, cursorCol = -1;
};
PickerShot pickerShot;
// Appends to the global record, which must therefore be emptied before each use. Index 0 of text
// and attr is screen row 20.
void TakeShot() {
    pickerShot.taken = true;
    for (int16_t row = 20; row < 25; row++) {
        pickerShot.text.push_back(HeadlessRowText(row));
        std::vector<uint8_t> attrs;
        for (int16_t col = 0; col < 80; col++)
            attrs.push_back(HeadlessAttr(row, col));
        pickerShot.attr.push_back(attrs);
    }
    HeadlessCursor(&pickerShot.cursorRow, &pickerShot.cursorCol);
}

TEST_F(IouPromptTest, SelectColorChoosesAndPutsTheScreenBack) {
    // The low four bits are the foreground, where the picker starts, and the high four the
    // background. In the first case seven Rights take 7 to 14, Down changes the line and Right
    // takes 0 to 1, which gives 0x1E. Up from the foreground also reaches the background, so 0x34
    // with Up and Left becomes 0x24. Esc returns the attribute passed in.
    struct Case {
        uint8_t attr;
        const char *keys;
        uint8_t result;
    } cases[] = {
        {0x07, "Right,Right,Right,Right,Right,Right,Right,Down,Right,Enter", 0x1E},
        {0x10, "Left,Enter", 0x1F},  // colour 0 - 1 wraps to 15
        {0x1F, "Right,Enter", 0x10}, // 15 + 1 wraps to 0
        {0x34, "Up,Left,Down,Enter", 0x24},
        {0x34, "Right,Down,Right,Esc", 0x34},
        {0x34, "F1,a,Enter", 0x34}, // other keys do nothing
        {0x5A, "", 0x5A},           // no keys: Esc
    };
    // Each row gets its own number, so a row put back in the wrong place is noticed.
    for (int16_t row = 0; row < 25; row++)
        VidXYPrintf(row, 0, "row %d of the screen under the picker", row);
    VidSetAttr(0x4E);
    VIOSETCURPOS(2, 3, 0);
    std::vector<std::string> before;
    for (int16_t row = 0; row < 25; row++)
        before.push_back(HeadlessRowText(row));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Keys(c.keys[0] != '\0' ? c.keys : "Esc");
        EXPECT_EQ(select_color(c.attr), c.result);
        EXPECT_EQ(VidGetAttr(), 0x4E);
        for (int16_t row = 0; row < 25; row++)
            EXPECT_EQ(HeadlessRowText(row), before[static_cast<size_t>(row)]) << row;
        int16_t row = -1, col = -1;
        HeadlessCursor(&row, &col);
        EXPECT_EQ(row, 2);
        EXPECT_EQ(col, 3);
    }
}

TEST_F(IouPromptTest, SelectColorPicture) {
    pickerShot = PickerShot{};
    VidSetAttr(0x17);
    // The order matters: the picture is taken after these two keys have been handled and before
    // the Esc queued below closes the picker.
    Keys("Right,Down");
    OnNextWait(TakeShot);
    Keys("Esc");
    EXPECT_EQ(select_color(0x2C), 0x2C);
    ASSERT_TRUE(pickerShot.taken);
    const auto &t = pickerShot.text;
    const auto &a = pickerShot.attr;
    // Frame and title in the reverse of the attribute current at the call.
    EXPECT_EQ(t[0].substr(0, 13), "Select Color\xC4");
    EXPECT_EQ(static_cast<uint8_t>(t[0][79]), 0xBF);
    EXPECT_EQ(static_cast<uint8_t>(t[3][0]), 0xC0);
    EXPECT_EQ(static_cast<uint8_t>(t[1][0]), 0xB3);
    EXPECT_EQ(a[0][0], 0x71);
    EXPECT_EQ(a[1][70], 0x71);
    // The samples: 16 foregrounds on grey, 16 backgrounds, 3 blocks each.
    for (int i = 0; i < 16; i++) {
        for (int k = 0; k < 3; k++) {
            // The samples adjoin, three columns each, from column 16 to 16 + 45 + 2 = 63.
            size_t col = static_cast<size_t>(16 + 3 * i + k);
            EXPECT_EQ(static_cast<uint8_t>(t[1][col]), 0xDB);
            EXPECT_EQ(a[1][col], 0x70 + i);
            // Foreground and background are the same colour here, so the whole cell shows it.
            EXPECT_EQ(a[2][col], i * 16 + i);
        }
    }
    // Foreground 13 (one Right from 12), background 2 on the active line.
    EXPECT_EQ(t[1].substr(1, 3), "\xDB\xDB\xDB");
    // The background part keeps only the low three bits of the colour: 13 % 8 is 5, which gives
    // 0x5D.
    EXPECT_EQ(a[1][1], (13 % 8) * 16 + 13);
    EXPECT_EQ(a[2][1], 0x22);
    EXPECT_EQ(t[1].substr(5, 10), "Foreground");
    EXPECT_EQ(t[2].substr(5, 10), "Background");
    EXPECT_EQ(a[1][5], 0x42); // reverse of 0x2C: not active
    EXPECT_EQ(a[2][5], 0x4A); // active: also bold
    EXPECT_EQ(t[4], "Enter = save color; Esc = bail out" + std::string(46, ' '));
    // The bottom row is shown in the colours chosen so far, foreground 13 on background 2, across
    // its whole width.
    EXPECT_EQ(a[4][0], 0x2D);
    EXPECT_EQ(a[4][79], 0x2D);
    EXPECT_EQ(pickerShot.cursorRow, 22);
    // The cursor stands on the middle block of the sample for colour 2, on the active background
    // line.
    EXPECT_EQ(pickerShot.cursorCol, 17 + 3 * 2);
}
