// STRGET: the line editor driven by scripted keys on the headless grid:
// the text, the record and the field's cells after each edit.
#include "forms/strget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "forms/helphook.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "platform/vio.h"
#include "screen/vid.h"
#include "forms/on_wait.h"

namespace {

std::vector<int16_t> helpCalls;
void RecordHelp(int16_t number) {
    helpCalls.push_back(number);
    VidXYPutStr(0, 0, "HELP"); // help draws elsewhere on the screen
}

void Timeout() {
    timeout = 1;
}

class StrGetTest : public ::testing::Test {
protected:
    static constexpr int16_t ROW = 5;
    char buf[64] = {};
    StringGetCtl ctl{};

    void SetUp() override {
        HeadlessStart(25, 80, 1);
        VidSetAttr(0x1E);
        insrep_flag = 1;
        StringGetFieldEdit = 0;
        help_msg_num = -1;
        helpCalls.clear();
        formsHelpHook = RecordHelp;
    }
    void TearDown() override {
        formsHelpHook = nullptr;
        insrep_flag = 1;
        StringGetFieldEdit = 0;
        help_msg_num = -1;
        stringGetLen = 79;
        timeoutOn = 0;
        HeadlessReset();
    }
    // An empty field of row ROW, columns left..right, for maxLen characters.
    void Field(int16_t left, int16_t right, int16_t maxLen) {
        ctl = StringGetCtl{ROW, left, right, left, maxLen, buf, 0, 0};
        buf[0] = '\0';
    }
    // Queues the keys that type text (each character with its key's scan
    // code), then the comma list of key names after.
    static void Keys(const std::string &text, const char *after = nullptr) {
        for (char c : text) {
            std::string name = c == ' ' ? "Space" : c == ',' ? "Comma" : std::string(1, c);
            ASSERT_EQ(HeadlessPushKeyNames(name.c_str()), 0) << name;
        }
        if (after != nullptr) {
            ASSERT_EQ(HeadlessPushKeyNames(after), 0) << after;
        }
    }
    // Types text, presses the keys of the list, then Enter.
    int16_t Edit(const std::string &text, const char *keys = nullptr,
                 const char *defaultText = nullptr) {
        Keys(text, keys);
        Keys("", "Enter");
        return StringGet(&ctl, defaultText);
    }
    // The field's cells as text, and the cursor's column on ROW.
    std::string Shown() const {
        return HeadlessRowText(ROW).substr(static_cast<size_t>(ctl.left),
                                           static_cast<size_t>(ctl.right - ctl.left + 1));
    }
    static int16_t CursorCol() {
        int16_t row = 0, col = 0;
        HeadlessCursor(&row, &col);
        EXPECT_EQ(row, ROW);
        return col;
    }
    // The invariants of the record, and the field as a full redraw shows it.
    void ExpectConsistent() const {
        int16_t last = std::min<int16_t>(ctl.len, static_cast<int16_t>(ctl.maxLen - 1));
        ASSERT_GE(ctl.len, 0);
        ASSERT_LE(ctl.len, ctl.maxLen);
        ASSERT_EQ(std::strlen(buf), static_cast<size_t>(ctl.len));
        ASSERT_GE(ctl.pos, 0);
        ASSERT_LE(ctl.pos, last);
        ASSERT_GE(ctl.col, ctl.left);
        ASSERT_LE(ctl.col, ctl.right);
        int first = ctl.pos - (ctl.col - ctl.left);
        ASSERT_GE(first, 0);
        std::string want;
        for (int i = first; i < first + ctl.right - ctl.left + 1; i++)
            want += i < ctl.len ? buf[i] : ' ';
        EXPECT_EQ(Shown(), want);
        EXPECT_EQ(CursorCol(), ctl.col);
    }
    // Record, text, field and cursor as one picture.
    void ExpectState(int16_t pos, int16_t col, const std::string &text, const std::string &shown) {
        EXPECT_EQ(ctl.pos, pos);
        EXPECT_EQ(ctl.col, col);
        EXPECT_EQ(ctl.len, static_cast<int16_t>(text.size()));
        EXPECT_EQ(std::string(buf), text);
        EXPECT_EQ(Shown(), shown);
        EXPECT_EQ(CursorCol(), col);
    }
};

TEST_F(StrGetTest, TypingEnterAndEsc) {
    Field(10, 29, 40);
    EXPECT_EQ(Edit("hello"), 5);
    ExpectState(5, 15, "hello", "hello               ");
    EXPECT_EQ(HeadlessAttr(ROW, 10), 0x1E); // the current attribute
    EXPECT_EQ(VidGetAttr(), 0x1E);

    Field(10, 29, 40);
    EXPECT_EQ(Edit(""), 0);
    EXPECT_EQ(buf[0], '\0');

    Field(10, 29, 40);
    Keys("ab", "Esc");
    EXPECT_EQ(StringGet(&ctl, nullptr), -1);
    EXPECT_EQ(ctl.len, -1);
    EXPECT_STREQ(buf, "ab"); // as it stood when Esc was pressed
}

// Keys that have nothing to act on change neither the text nor the screen.
TEST_F(StrGetTest, KeysAtTheEndsChangeNothing) {
    struct Case {
        const char *keys;
        int16_t pos;
    } cases[] = {
        {"Home,Backspace", 0}, {"Home,Left", 0},      {"Del", 3},
        {"Right", 3},          {"Home,Ctrl-Left", 0}, {"Ctrl-Right", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Field(10, 19, 20);
        EXPECT_EQ(Edit("abc", c.keys), 3);
        ExpectState(c.pos, static_cast<int16_t>(10 + c.pos), "abc", "abc       ");
    }
}

TEST_F(StrGetTest, EditingInsideTheText) {
    struct Case {
        const char *keys; // after typing "abcdef"
        int16_t insert;
        const char *text;
        int16_t pos;
    } cases[] = {
        {"Home,X", 1, "Xabcdef", 1},
        {"Home,X", 0, "Xbcdef", 1},
        {"Left,Left,Backspace", 1, "abcef", 3},
        {"Home,Del,Del", 1, "cdef", 0},
        {"Left,Ctrl-D,z", 1, "z", 1},
        {"Home,Right,Right,Ins,Y,Z", 1, "abYZef", 4},
        {"Home,Ins,Y", 0, "Yabcdef", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        insrep_flag = c.insert;
        Field(10, 29, 20);
        int16_t len = Edit("abcdef", c.keys);
        EXPECT_EQ(len, static_cast<int16_t>(std::string(c.text).size()));
        std::string shown = std::string(c.text) + std::string(20 - len, ' ');
        ExpectState(c.pos, static_cast<int16_t>(10 + c.pos), c.text, shown);
    }
}

// With maxLen characters the cursor stays on the last one: overstrike
// replaces it again and again, insert pushes the last character out.
TEST_F(StrGetTest, FullTextInBothModes) {
    insrep_flag = 0;
    Field(10, 19, 5);
    EXPECT_EQ(Edit("abcdexyz", "End,Right,q"), 5);
    ExpectState(4, 14, "abcdq", "abcdq     ");

    insrep_flag = 1;
    Field(10, 19, 5);
    EXPECT_EQ(Edit("abcdexyz"), 5);
    ExpectState(4, 14, "abcdz", "abcdz     ");
    Field(10, 19, 5);
    EXPECT_EQ(Edit("abcde", "Home,Right,X,Y"), 5);
    ExpectState(3, 13, "aXYbc", "aXYbc     ");
}

TEST_F(StrGetTest, FieldNarrowerThanTheTextScrolls) {
    Field(10, 14, 20);
    EXPECT_EQ(Edit("abcdefghij"), 10);
    ExpectState(10, 14, "abcdefghij", "ghij ");

    struct Step {
        const char *keys;
        int16_t pos, col;
        const char *shown;
    } steps[] = {
        {"Home", 0, 10, "abcde"},
        {"Ctrl-End", 4, 14, "abcde"}, // within the visible columns only
        {"Right", 5, 14, "bcdef"},    // at the right edge: one character on
        {"Ctrl-Home", 1, 10, "bcdef"},
        {"Left", 0, 10, "abcde"}, // at the left edge: one character back
        {"End", 10, 14, "ghij "},
        {"Ctrl-Home", 6, 10, "ghij "},
        {"Ctrl-End", 10, 14, "ghij "},
        {"Left,Left,Left,Left,Left", 5, 10, "fghij"},
        {"Del", 5, 10, "ghij "},
        {"x", 6, 11, "xghij"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        Edit("", s.keys);
        EXPECT_EQ(ctl.pos, s.pos);
        EXPECT_EQ(ctl.col, s.col);
        EXPECT_EQ(Shown(), s.shown);
        EXPECT_EQ(CursorCol(), s.col);
    }
    EXPECT_STREQ(buf, "abcdexghij");
}

TEST_F(StrGetTest, WordMoves) {
    // "one two  three": words at 0, 4 and 9.
    struct Step {
        const char *keys;
        int16_t pos;
    } steps[] = {
        {"Ctrl-Left", 9}, {"Ctrl-Left", 4},  {"Right", 5},      {"Ctrl-Left", 4},
        {"Ctrl-Left", 0}, {"Ctrl-Right", 4}, {"Ctrl-Right", 9}, {"Ctrl-Right", 14},
    };
    Field(10, 39, 30);
    Keys("one two  three", nullptr);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        EXPECT_EQ(Edit("", s.keys), 14);
        EXPECT_EQ(ctl.pos, s.pos);
        EXPECT_EQ(ctl.col, 10 + s.pos);
        EXPECT_EQ(CursorCol(), 10 + s.pos);
    }
}

// A word start outside the field becomes its first (or the cursor's last)
// visible column, with the field redrawn.
TEST_F(StrGetTest, WordMovesScrollTheField) {
    Field(10, 15, 30);
    EXPECT_EQ(Edit("alpha beta gamma", "Ctrl-Left,Ctrl-Left"), 16);
    EXPECT_EQ(ctl.pos, 6);
    ExpectState(6, 10, "alpha beta gamma", "beta g");
    EXPECT_EQ(Edit("", "Home,Ctrl-Right"), 16);
    ExpectState(6, 15, "alpha beta gamma", "lpha b");
    EXPECT_EQ(Edit("", "Ctrl-Right"), 16);
    ExpectState(11, 15, "alpha beta gamma", "beta g");
}

TEST_F(StrGetTest, UpAndDownBringTheDefaultText) {
    Field(10, 29, 20);
    EXPECT_EQ(Edit("ab", "Up", nullptr), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(Edit("", "Down", ""), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(Edit("", "Up", "default"), 7);
    ExpectState(7, 17, "default", "default             ");
    // Tab and unbound extended keys do nothing outside field-edit mode.
    EXPECT_EQ(Edit("", "Tab,F1,Shift-Tab,PgUp"), 7);
    ExpectState(7, 17, "default", "default             ");
}

TEST_F(StrGetTest, FieldEditModeLeavesOnItsKeys) {
    StringGetFieldEdit = 1;
    for (const char *key : {"Up", "Down", "Tab", "F1", "PgDn", "Shift-Tab"}) {
        SCOPED_TRACE(key);
        Field(10, 29, 20);
        Keys("abc", key);
        EXPECT_EQ(StringGet(&ctl, "default"), 3);
        EXPECT_STREQ(buf, "abc");
        uint8_t scan = 0, ch = 0, wantCh = 0, wantScan = 0;
        ch = static_cast<uint8_t>(KeyGetLast(&scan));
        ASSERT_TRUE(HeadlessKeyByName(key, &wantCh, &wantScan));
        EXPECT_EQ(ch, wantCh);
        EXPECT_EQ(scan, wantScan);
    }
}

// Characters without a key of their own (scan code 0) are text, even 13
// and 27; only the keys Enter and Esc end the edit.
TEST_F(StrGetTest, ScanCodeZeroIsAlwaysText) {
    Field(10, 29, 20);
    HeadlessPushKey(13, 0);
    HeadlessPushKey(27, 0);
    HeadlessPushKey(0x82, 0);
    HeadlessPushKey(0, 0); // no key at all: nothing to type
    EXPECT_EQ(Edit(""), 3);
    EXPECT_STREQ(buf, "\r\x1B\x82");
    EXPECT_EQ(HeadlessChar(ROW, 10), 13);
    EXPECT_EQ(HeadlessChar(ROW, 11), 27);
    EXPECT_EQ(HeadlessChar(ROW, 12), 0x82);
    EXPECT_EQ(HeadlessChar(ROW, 13), ' ');
}

TEST_F(StrGetTest, HelpKeyCallsTheHookWithTheHelpNumber) {
    Field(10, 29, 20);
    help_msg_num = 42;
    EXPECT_EQ(Edit("ab", "Alt-H,c"), 3);
    EXPECT_EQ(helpCalls, std::vector<int16_t>{42});
    ExpectState(3, 13, "abc", "abc                 ");
    EXPECT_EQ(HeadlessRowText(0).substr(0, 4), "HELP");

    formsHelpHook = nullptr; // no help installed: the key does nothing
    Field(10, 29, 20);
    EXPECT_EQ(Edit("x", "Alt-H"), 1);
    EXPECT_STREQ(buf, "x");

    // Another help key: 'h' with its scan code is then help, Alt+H nothing.
    formsHelpHook = RecordHelp;
    help_key = 'h';
    Field(10, 29, 20);
    EXPECT_EQ(Edit("h", "Alt-H"), 0);
    help_key = 0;
    EXPECT_EQ(helpCalls, (std::vector<int16_t>{42, 42}));
}

TEST_F(StrGetTest, InsertModeLastsAcrossEdits) {
    Field(10, 29, 20);
    EXPECT_EQ(Edit("abc", "Ins"), 3);
    EXPECT_EQ(insrep_flag, 0);
    Field(10, 29, 20);
    EXPECT_EQ(StringGetFill(&ctl, "abc"), 0);
    EXPECT_EQ(Edit("", "Home,X"), 3);
    EXPECT_STREQ(buf, "Xbc");
}

TEST_F(StrGetTest, TimeoutEndsTheEditAsEnter) {
    Field(10, 29, 20);
    Keys("ab", nullptr);
    OnNextWait(Timeout);
    timeoutOn = 1;
    EXPECT_EQ(StringGet(&ctl, nullptr), 2);
    EXPECT_STREQ(buf, "ab");
}

TEST_F(StrGetTest, FillAndDisplay) {
    Field(10, 14, 8);
    EXPECT_EQ(StringGetFill(&ctl, nullptr), 0);
    EXPECT_EQ(StringGetFill(&ctl, ""), 0);
    EXPECT_EQ(ctl.len, 0);
    EXPECT_EQ(StringGetFill(&ctl, "abcdefghijk"), 0); // cut to maxLen
    ExpectState(7, 14, "abcdefgh", "defgh");
    ctl.pos = 2;
    ctl.col = 11;
    StringGetDisplay(&ctl);
    EXPECT_EQ(Shown(), "bcdef");
    EXPECT_EQ(CursorCol(), 11);
}

TEST_F(StrGetTest, PromptRunsFromTheCursorToTheRightEdge) {
    VIOSETCURPOS(ROW, 75, 0);
    EXPECT_EQ(StringPrompt(0, buf, "dflt"), -1); // the keys are used up: Esc
    EXPECT_EQ(buf[0], '\0');

    stringGetLen = 8;
    VIOSETCURPOS(ROW, 75, 0);
    Keys("abcdefghij", "Enter");
    EXPECT_EQ(StringPrompt(0, buf, nullptr), 8);
    EXPECT_STREQ(buf, "abcdefgj"); // full: each further character pushes the last out
    EXPECT_EQ(HeadlessRowText(ROW).substr(75), "defgj");
    EXPECT_EQ(CursorCol(), 79);

    VIOSETCURPOS(ROW, 70, 0);
    Keys("", "Backspace,x,Enter");
    EXPECT_EQ(StringPrompt(1, buf, "dflt"), 4);
    EXPECT_STREQ(buf, "dflx");
    EXPECT_EQ(HeadlessRowText(ROW).substr(70, 6), "dflx  ");
}

// After every key of random sessions the record keeps its invariants and
// the field's cells are what a full redraw would show: the shifts and
// single characters drawn by each operation never leave the screen behind
// the text.
TEST_F(StrGetTest, RandomKeysKeepTheFieldAndTheTextInStep) {
    const char *names[] = {"a",         "b",         "Space",  "Space",     "Home",
                           "End",       "Left",      "Left",   "Right",     "Right",
                           "Del",       "Backspace", "Ins",    "Ctrl-Left", "Ctrl-Right",
                           "Ctrl-Home", "Ctrl-End",  "Ctrl-D", "Up",        "Tab",
                           "F1",        "PgUp",      "Alt-H",  "x",         "y"};
    std::mt19937 rng(11);
    for (int session = 0; session < 60; session++) {
        int16_t left = static_cast<int16_t>(rng() % 30);
        int16_t width = static_cast<int16_t>(1 + rng() % 12);
        int16_t maxLen = static_cast<int16_t>(1 + rng() % 25);
        insrep_flag = static_cast<int16_t>(rng() % 2);
        StringGetFieldEdit = static_cast<int16_t>(session % 2);
        Field(left, static_cast<int16_t>(left + width - 1), maxLen);
        VidClrLine(ROW); // an empty text on the screen
        for (int step = 0; step < 150; step++) {
            const char *name = names[rng() % (sizeof names / sizeof names[0])];
            SCOPED_TRACE(::testing::Message()
                         << "session " << session << " step " << step << " key " << name);
            Keys("", name);
            Keys("", "Enter");
            ASSERT_EQ(StringGet(&ctl, "default text"), ctl.len);
            ExpectConsistent();
            if (HasFailure())
                return;
        }
    }
}

} // namespace
