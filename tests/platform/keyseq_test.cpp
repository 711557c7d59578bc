// The key decoder against real terminal sequences (xterm and its kin, and
// the Linux console), and the key names of scripted keys.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/keyseq.h"
#include "platform/vio.h"

namespace {

// Feeds byte strings to the key decoder and compares the character, scan code and shift state that
// come back. The tables go row by row through expectCase, which hands over a complete, timed-out
// buffer. The tests that need a chosen length or time-out state call decode instead and also check
// how many bytes were used, since a caller moves on by that count. The last tests cover the
// mapping from Unicode, the key names in both directions and the shift state worked out from a
// character and scan pair.
constexpr uint16_t SH = KBD_LEFT_SHIFT, CT = KBD_CTRL, AL = KBD_ALT;

// A ch of 0 means the key gives no character and scan alone tells which key it is, as for F1. A
// scan of 0 is the reverse, a character without a key of its own, such as e acute with 0x82 and 0.
// The shift must match exactly: Alt-Z expects AL | SH, because the capital letter implies Shift.
struct Case {
    const char *what;
    const char *bytes;
    uint8_t ch, scan;
    uint16_t shift;
};

// What xterm (and VTE, konsole, tmux with extended keys) sends.
// clang-format off
const Case xtermCases[] = {
    {"F1", "\x1bOP", 0, 0x3B, 0},            {"F4", "\x1bOS", 0, 0x3E, 0},
    {"F5", "\x1b[15~", 0, 0x3F, 0},          {"F10", "\x1b[21~", 0, 0x44, 0},
    {"F1 vt220", "\x1b[11~", 0, 0x3B, 0},
    {"Shift-F1", "\x1b[1;2P", 0, 0x54, SH},  {"Shift-F4", "\x1b[1;2S", 0, 0x57, SH},
    {"Shift-F5", "\x1b[15;2~", 0, 0x58, SH}, {"Shift-F10", "\x1b[21;2~", 0, 0x5D, SH},
    {"Ctrl-F1", "\x1b[1;5P", 0, 0x5E, CT},   {"Ctrl-F2", "\x1b[1;5Q", 0, 0x5F, CT},
    {"Ctrl-F6", "\x1b[17;5~", 0, 0x63, CT},  {"Ctrl-F10", "\x1b[21;5~", 0, 0x67, CT},
    {"Alt-F1", "\x1b[1;3P", 0, 0x68, AL},    {"Alt-F3", "\x1b[1;3R", 0, 0x6A, AL},
    {"Alt-F7", "\x1b[18;3~", 0, 0x6E, AL},   {"Alt-F10", "\x1b[21;3~", 0, 0x71, AL},
    {"Alt-F2 by Esc", "\x1b\x1bOQ", 0, 0x69, AL},
    {"Shift-F3 as F13", "\x1b[25~", 0, 0x56, SH},
    {"Up", "\x1b[A", 0, 0x48, 0},            {"Up app", "\x1bOA", 0, 0x48, 0},
    {"Down", "\x1b[B", 0, 0x50, 0},          {"Right", "\x1b[C", 0, 0x4D, 0},
    {"Left app", "\x1bOD", 0, 0x4B, 0},      {"Home", "\x1b[H", 0, 0x47, 0},
    {"Home app", "\x1bOH", 0, 0x47, 0},      {"End", "\x1b[F", 0, 0x4F, 0},
    {"Home vt220", "\x1b[1~", 0, 0x47, 0},   {"End vt220", "\x1b[4~", 0, 0x4F, 0},
    {"Home rxvt", "\x1b[7~", 0, 0x47, 0},    {"Ins", "\x1b[2~", 0, 0x52, 0},
    {"Del", "\x1b[3~", 0, 0x53, 0},          {"PgUp", "\x1b[5~", 0, 0x49, 0},
    {"PgDn", "\x1b[6~", 0, 0x51, 0},
    {"Ctrl-Left", "\x1b[1;5D", 0, 0x73, CT}, {"Ctrl-Right", "\x1b[1;5C", 0, 0x74, CT},
    {"Ctrl-Home", "\x1b[1;5H", 0, 0x77, CT}, {"Ctrl-End", "\x1b[1;5F", 0, 0x75, CT},
    {"Ctrl-PgUp", "\x1b[5;5~", 0, 0x84, CT}, {"Ctrl-PgDn", "\x1b[6;5~", 0, 0x76, CT},
    {"Ctrl-Left rxvt", "\x1bOd", 0, 0x73, CT}, {"Ctrl-Home rxvt", "\x1b[7^", 0, 0x77, CT},
    {"Ctrl-Up (no PC code)", "\x1b[1;5A", 0, 0x48, CT},
    {"Shift-Del", "\x1b[3;2~", 0, 0x53, SH},
    {"Alt-Up by Esc", "\x1b\x1b[A", 0, 0x48, AL},
    {"Ctrl-Shift-F1", "\x1b[1;6P", 0, 0x5E, CT | SH},
    {"Shift-Tab", "\x1b[Z", 0, 0x0F, SH},
    {"keypad -", "\x1bOm", '-', 0x4A, 0},    {"keypad +", "\x1bOk", '+', 0x4E, 0},
    {"keypad + (PuTTY)", "\x1bOl", '+', 0x4E, 0},
    {"keypad Enter", "\x1bOM", 0x0D, 0x1C, 0}, {"keypad 7", "\x1bOw", '7', 0x47, 0},
    {"Alt-a", "\x1b" "a", 0, 0x1E, AL},      {"Alt-q", "\x1bq", 0, 0x10, AL},
    {"Alt-Z", "\x1bZ", 0, 0x2C, AL | SH},        {"Alt-m", "\x1bm", 0, 0x32, AL},
    {"Alt-O", "\x1bO", 0, 0x18, AL | SH},        {"Alt-[", "\x1b[", 0, 0x1A, AL},
    {"Alt-1", "\x1b" "1", 0, 0x78, AL},      {"Alt-9", "\x1b" "9", 0, 0x80, AL},
    {"Alt-0", "\x1b" "0", 0, 0x81, AL},      {"Alt--", "\x1b-", 0, 0x82, AL},
    {"Alt-=", "\x1b=", 0, 0x83, AL},         {"Alt-!", "\x1b!", 0, 0x78, AL | SH},
    {"Alt-Enter", "\x1b\r", 0, 0x1C, AL},    {"Alt-Backspace", "\x1b\x7f", 0, 0x0E, AL},
    {"Ctrl-A", "\x01", 0x01, 0x1E, CT},      {"Ctrl-C", "\x03", 0x03, 0x2E, CT},
    {"Ctrl-H", "\x08", 0x08, 0x23, CT},      {"Ctrl-Q", "\x11", 0x11, 0x10, CT},
    {"Ctrl-Z", "\x1a", 0x1A, 0x2C, CT},      {"Ctrl-J", "\n", 0x0A, 0x24, CT},
    {"Ctrl-]", "\x1d", 0x1D, 0x1B, CT},      {"Ctrl-Space", "", 0, 0x03, CT},
    {"Backspace", "\x7f", 0x08, 0x0E, 0},    {"Enter", "\r", 0x0D, 0x1C, 0},
    {"Tab", "\t", 0x09, 0x0F, 0},            {"Space", " ", 0x20, 0x39, 0},
    {"a", "a", 0x61, 0x1E, 0},               {"A", "A", 0x41, 0x1E, SH},
    {"1", "1", '1', 0x02, 0},                {"!", "!", '!', 0x02, SH},
    {"-", "-", '-', 0x0C, 0},                {"=", "=", '=', 0x0D, 0},
    {",", ",", ',', 0x33, 0},                {"~", "~", '~', 0x29, SH},
    {"e acute", "\xc3\xa9", 0x82, 0, 0},     {"box corner", "\xe2\x95\x94", 0xC9, 0, 0},
    {"beta as sharp s", "\xce\xb2", 0xE1, 0, 0},
    {"Alt-e acute", "\x1b\xc3\xa9", 0x82, 0, AL},
    {"Ctrl-Backspace (CSI u)", "\x1b[127;5u", 0x7F, 0x0E, CT},
    {"Ctrl-Enter (CSI u)", "\x1b[13;5u", 0x0A, 0x1C, CT},
    {"Alt-x (CSI u)", "\x1b[120;3u", 0, 0x2D, AL},
    {"Ctrl-a (modifyOtherKeys)", "\x1b[27;5;97~", 0x01, 0x1E, CT},
};
// clang-format on

// What the Linux console sends.
// clang-format off
const Case linuxCases[] = {
    {"F1", "\x1b[[A", 0, 0x3B, 0},          {"F5", "\x1b[[E", 0, 0x3F, 0},
    {"F6", "\x1b[17~", 0, 0x40, 0},         {"F10", "\x1b[21~", 0, 0x44, 0},
    {"Shift-F1", "\x1b[23~", 0, 0x54, SH},  {"Shift-F2", "\x1b[24~", 0, 0x55, SH},
    {"Shift-F3", "\x1b[25~", 0, 0x56, SH},  {"Shift-F8", "\x1b[32~", 0, 0x5B, SH},
    {"Shift-F10", "\x1b[34~", 0, 0x5D, SH},
    {"Home", "\x1b[1~", 0, 0x47, 0},        {"End", "\x1b[4~", 0, 0x4F, 0},
    {"Ins", "\x1b[2~", 0, 0x52, 0},         {"Del", "\x1b[3~", 0, 0x53, 0},
    {"PgUp", "\x1b[5~", 0, 0x49, 0},        {"Up", "\x1b[A", 0, 0x48, 0},
    {"keypad -", "\x1bOS", '-', 0x4A, 0},   {"keypad +", "\x1bOl", '+', 0x4E, 0},
    {"keypad *", "\x1bOR", '*', 0x37, 0},
    {"Alt-x", "\x1bx", 0, 0x2D, AL},        {"Alt-2", "\x1b" "2", 0, 0x79, AL},
    {"Shift-Tab", "\x1b[Z", 0, 0x0F, SH},    {"Backspace", "\x7f", 0x08, 0x0E, 0},
};
// clang-format on

void expectCase(const Case &c, const KeySeqOptions &opt) {
    size_t len = c.bytes[0] ? strlen(c.bytes) : 1; // "" stands for one NUL byte
    KeySeqKey k{};
    size_t used = 0;
    // The time-out is set because some rows are also the start of longer sequences. "\x1b[" is
    // Alt-[ here, but without the time-out the decoder would answer KEYSEQ_PARTIAL and wait for
    // more.
    KeySeqResult r =
        KeySeqDecode(reinterpret_cast<const uint8_t *>(c.bytes), len, true, &opt, &k, &used);
    EXPECT_EQ(r, KEYSEQ_KEY) << c.what;
    // Shows that the sequence was taken as one key. For "\x1b\x1bOQ" the count must be 4; a
    // decoder that took the first Esc alone would report 1.
    EXPECT_EQ(used, len) << c.what;
    EXPECT_EQ(k.ch, c.ch) << c.what;
    EXPECT_EQ(k.scan, c.scan) << c.what;
    EXPECT_EQ(k.shift, c.shift) << c.what;
}

TEST(KeySeq, XtermSequences) {
    // The second value is the terminal's erase character. With 0x7F there, byte 0x7F is Backspace
    // and byte 0x08 stays Ctrl-H, scan 0x23.
    KeySeqOptions opt{false, 0x7F};
    for (const Case &c : xtermCases)
        expectCase(c, opt);
}

TEST(KeySeq, LinuxConsoleSequences) {
    // The flag decides between equal bytes: "\x1bOS" is F4 (scan 0x3E) for xterm but the keypad
    // minus ('-', 0x4A) on the Linux console.
    KeySeqOptions opt{true, 0x7F};
    for (const Case &c : linuxCases)
        expectCase(c, opt);
}

// Takes the length from the caller, so a test can pass the rest of a longer buffer, and leaves the
// time-out to the caller too. The erase character is fixed at 0x7F.
KeySeqResult decode(const char *bytes, size_t len, bool timedOut, KeySeqKey *k, size_t *used,
                    bool linuxConsole = false) {
    KeySeqOptions opt{linuxConsole, 0x7F};
    return KeySeqDecode(reinterpret_cast<const uint8_t *>(bytes), len, timedOut, &opt, k, used);
}

TEST(KeySeq, EscAloneWaitsForTheTimeOut) {
    KeySeqKey k{};
    // Starts at a value the decoder would not return for one byte, so the check for 0 proves that
    // a partial result writes the count.
    size_t used = 9;
    EXPECT_EQ(decode("\x1b", 1, false, &k, &used), KEYSEQ_PARTIAL);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(decode("\x1b", 1, true, &k, &used), KEYSEQ_KEY);
    EXPECT_EQ(k.ch, 0x1B);
    EXPECT_EQ(k.scan, 0x01);
    // Esc Esc is two Esc keys; Esc before a sequence is Alt with its key.
    EXPECT_EQ(decode("\x1b\x1b", 2, false, &k, &used), KEYSEQ_PARTIAL);
    EXPECT_EQ(decode("\x1b\x1b", 2, true, &k, &used), KEYSEQ_KEY);
    // Only the first Esc is used up; the second stays in the buffer for the next call, which may
    // find that it begins a sequence.
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(k.ch, 0x1B);
}

// Each prefix is decoded twice. While more bytes may come, nothing may be used, so that the caller
// can append and try again; after the time-out the decoder has to decide.
TEST(KeySeq, PartialSequencesAndUtf8WaitForTheirEnd) {
    const char *partial[] = {"\x1b[",    "\x1b[1;5",  "\x1bO",    "\x1b[[",    "\xc3",
                             "\xe2\x95", "\x1b\x1b[", "\x1b\xc3", "\x1b[<0;10"};
    for (const char *p : partial) {
        KeySeqKey k{};
        size_t used = 9;
        // Printing from p + 1 leaves the first byte out of the message, for "\x1b[1;5" the Esc
        // that a terminal would act on.
        EXPECT_EQ(decode(p, strlen(p), false, &k, &used), KEYSEQ_PARTIAL) << p + 1;
        EXPECT_EQ(used, 0u);
        KeySeqResult r = decode(p, strlen(p), true, &k, &used);
        EXPECT_NE(r, KEYSEQ_PARTIAL) << p + 1;
        // At least one byte must go after a time-out, or a caller looping over its buffer would
        // never get past the broken sequence.
        EXPECT_GE(used, 1u);
    }
}

TEST(KeySeq, WhatIsNoKeyIsDroppedWhole) {
    struct {
        const char *bytes;
        size_t used;
    } cases[] = {
        {"\x1b[<0;10;5M", 10}, // mouse report
        {"\x1b[23~", 5},       // F11: no such PC key
        {"\x1b[1;5E", 6},      // keypad centre
        {"\x1b[?1;2c", 7},     // a reply
        {"\x1b[200~", 6},      // paste bracket
        {"\xe2\x82\xac", 3},   // euro sign: not in code page 437
        {"\x80", 1},           // a stray continuation byte
        {"\x9b", 1},           // C1 CSI is no UTF-8
        {"\xc0\xaf", 1},       // overlong
        {"\x1b[9999999999~", 13},
    };
    // decode runs these without the Linux console flag, which matters for "\x1b[23~": with the
    // flag it is Shift-F1, as in linuxCases.
    for (const auto &c : cases) {
        KeySeqKey k{};
        size_t used = 0;
        EXPECT_EQ(decode(c.bytes, strlen(c.bytes), true, &k, &used), KEYSEQ_NOTKEY) << c.bytes + 1;
        // The count is listed by hand because it is not always the whole string. Of the overlong
        // pair "\xc0\xaf" one byte goes, and the next call starts at 0xAF. The ten-digit number
        // does not fit 32 bits, yet all 13 bytes must be dropped together.
        EXPECT_EQ(used, c.used) << c.bytes + 1;
    }
}

TEST(KeySeq, MouseReports) {
    KeySeqMouse m{};
    // In the first number 32 marks motion and the low two bits hold the button, so 35 is motion
    // with button 3. Column comes before row, and a final 'm' instead of 'M' means release.
    const char move[] = "\x1b[<35;10;5M", up[] = "\x1b[<2;80;25m";
    ASSERT_TRUE(KeySeqMouseReport(reinterpret_cast<const uint8_t *>(move), sizeof move - 1, &m));
    EXPECT_TRUE(m.motion);
    EXPECT_EQ(m.button, 3);
    EXPECT_EQ(m.col, 10);
    EXPECT_EQ(m.row, 5);
    // The same m is used again, so the motion check below also shows that the flag left by the
    // first report is cleared.
    ASSERT_TRUE(KeySeqMouseReport(reinterpret_cast<const uint8_t *>(up), sizeof up - 1, &m));
    EXPECT_TRUE(m.release);
    EXPECT_EQ(m.button, 2);
    EXPECT_FALSE(m.motion);
    // Each string breaks one rule: a number is missing, the '<' is missing, the final byte is
    // wrong, or a byte follows the report.
    for (const char *no : {"\x1b[<0;10M", "\x1b[0;10;5M", "\x1b[<0;10;5~", "\x1b[<0;10;5Mx"})
        EXPECT_FALSE(KeySeqMouseReport(reinterpret_cast<const uint8_t *>(no), strlen(no), &m))
            << no + 1;
}

// Decodes without a time-out, so each key must be recognised from its bytes alone, even with
// others behind it. The seven keys take 1, 1, 3, 2, 2, 7 and 1 bytes, 17 in all.
TEST(KeySeq, OneBufferManyKeys) {
    const char in[] = "ab\x1b[A\x1bx\xc3\xa9\x1b[21;5~\r";
    const uint8_t want[][2] = {{'a', 0x1E}, {'b', 0x30}, {0, 0x48},   {0, 0x2D},
                               {0x82, 0},   {0, 0x67},   {0x0D, 0x1C}};
    size_t pos = 0, n = sizeof in - 1;
    for (const auto &w : want) {
        KeySeqKey k{};
        size_t used = 0;
        // Fatal, because the next key starts where this one ended; after a miss, pos would be
        // wrong for the rest.
        ASSERT_EQ(decode(in + pos, n - pos, false, &k, &used), KEYSEQ_KEY);
        EXPECT_EQ(k.ch, w[0]);
        EXPECT_EQ(k.scan, w[1]);
        pos += used;
    }
    EXPECT_EQ(pos, n);
}

// With 0x08 as the erase character the byte that xtermCases expects as Ctrl-H becomes plain
// Backspace: scan 0x0E and no Ctrl.
TEST(KeySeq, EraseCharacterIsBackspace) {
    KeySeqOptions opt{false, 0x08};
    KeySeqKey k{};
    size_t used = 0;
    const uint8_t bs = 0x08;
    EXPECT_EQ(KeySeqDecode(&bs, 1, false, &opt, &k, &used), KEYSEQ_KEY);
    EXPECT_EQ(k.ch, 0x08);
    EXPECT_EQ(k.scan, 0x0E);
    EXPECT_EQ(k.shift, 0);
}

TEST(KeySeq, Unicode) {
    EXPECT_EQ(KeySeqFromUnicode(0xE9), 0x82);
    EXPECT_EQ(KeySeqFromUnicode(0x2554), 0xC9);
    EXPECT_EQ(KeySeqFromUnicode(0x263A), 0x01);
    // 0xFF is a valid result, so the answer must be kept wider than a byte to stay apart from the
    // -1 for characters outside the code page.
    EXPECT_EQ(KeySeqFromUnicode(0xA0), 0xFF);
    EXPECT_EQ(KeySeqFromUnicode('A'), 'A');
    EXPECT_EQ(KeySeqFromUnicode(0x20AC), -1);
    EXPECT_EQ(KeySeqFromUnicode(0x110000), -1);
}

struct Named {
    const char *name;
    uint8_t ch, scan;
};

TEST(KeySeq, NamesGiveTheTypedPair) {
    // Names of several letters ignore case ("enter", "alt-q"), but for one letter the case picks
    // the character: "a" and "A" share scan 0x1E and differ in ch. Keys can also be named by their
    // code page 437 drawing, as "\x18" for the up arrow.
    const Named names[] = {
        {"F1", 0, 0x3B},         {"Alt-Q", 0, 0x10},        {"Ctrl-PgUp", 0, 0x84},
        {"Shift-F10", 0, 0x5D},  {"Alt-0", 0, 0x81},        {"Alt--", 0, 0x82},
        {"Home", 0, 0x47},       {"Del", 0, 0x53},          {"Ctrl-PrtSc", 0, 0x72},
        {"Keypad -", '-', 0x4A}, {"Keypad +", '+', 0x4E},   {"Enter", 0x0D, 0x1C},
        {"Esc", 0x1B, 0x01},     {"Backspace", 0x08, 0x0E}, {"Ctrl-Backspace", 0x7F, 0x0E},
        {"Space", 0x20, 0x39},   {"Comma", ',', 0x33},      {"Ctrl-A", 0x01, 0x1E},
        {"Ctrl-J", 0x0A, 0x24},  {"Ctrl-Z", 0x1A, 0x2C},    {"a", 'a', 0x1E},
        {"A", 'A', 0x1E},        {"+", '+', 0x0D},          {"\x82", 0x82, 0},
        {"Up", 0, 0x48},         {"Down", 0, 0x50},         {"Left", 0, 0x4B},
        {"Right", 0, 0x4D},      {"Tab", 0x09, 0x0F},       {"Shift-Tab", 0, 0x0F},
        {"\x18", 0, 0x48},       {"\x11-", 0, 0x4B},        {"-\x10\xb3", 0x09, 0x0F},
        {"enter", 0x0D, 0x1C},   {"alt-q", 0, 0x10},        {"f1", 0, 0x3B},
    };
    for (const Named &n : names) {
        // Both start at 1, so an expected 0 has to be written by the call, on failure as well as
        // on success.
        uint8_t ch = 1, scan = 1;
        EXPECT_TRUE(KeySeqByName(n.name, strlen(n.name), &ch, &scan)) << n.name;
        EXPECT_EQ(ch, n.ch) << n.name;
        EXPECT_EQ(scan, n.scan) << n.name;
    }
    for (const char *bad : {"", "Bogus", "Ctrl-H", "F11", "Keypad-", "ab"}) {
        uint8_t ch = 1, scan = 1;
        EXPECT_FALSE(KeySeqByName(bad, strlen(bad), &ch, &scan)) << bad;
        EXPECT_EQ(ch, 0);
        EXPECT_EQ(scan, 0);
    }
}

TEST(KeySeq, EveryTableNameGivesItsKey) {
    // 132 is 0x84, Ctrl-PgUp, the highest scan code among the expected values. Codes without a
    // name are skipped.
    for (int s = 0; s < 133; s++) {
        const char *n = KeySeqExtendedName(uint8_t(s));
        if (!*n)
            continue;
        uint8_t ch = 0, scan = 0;
        ASSERT_TRUE(KeySeqByName(n, strlen(n), &ch, &scan)) << s;
        EXPECT_EQ(scan, s) << n;
    }
    // Starts at 1 because a character of 0 marks a key without one. No byte may lack a name here.
    // As "\x18" already names the up arrow with ch 0, character 0x18 needs a different name to
    // come back as itself.
    for (int c = 1; c < 256; c++) {
        const char *n = KeySeqCharName(uint8_t(c));
        uint8_t ch = 0, scan = 0;
        ASSERT_TRUE(KeySeqByName(n, strlen(n), &ch, &scan)) << c;
        EXPECT_EQ(ch, c) << n;
    }
    EXPECT_STREQ(KeySeqExtendedName(0x0F), "\xb3\x11-");
    EXPECT_STREQ(KeySeqExtendedName(0x4A), "Keypad -");
    EXPECT_STREQ(KeySeqExtendedName(0x84), "Ctrl-PgUp");
    EXPECT_STREQ(KeySeqCharName(0x09), "-\x10\xb3");
    EXPECT_STREQ(KeySeqCharName(0x1C), "\x1c");
    EXPECT_STREQ(KeySeqCharName(','), "Comma");
}

// The pair alone must tell the shift state. With scan 0x1E, 0x01 means Ctrl, 'A' Shift and 'a'
// none. Enter is a control character too, but 0x0D with its own scan 0x1C counts as unshifted.
TEST(KeySeq, ShiftStateOfPairs) {
    EXPECT_EQ(KeySeqShiftOf(0, 0x10), AL);
    EXPECT_EQ(KeySeqShiftOf(0, 0x5E), CT);
    EXPECT_EQ(KeySeqShiftOf(0, 0x54), SH);
    EXPECT_EQ(KeySeqShiftOf(0x01, 0x1E), CT);
    EXPECT_EQ(KeySeqShiftOf('A', 0x1E), SH);
    EXPECT_EQ(KeySeqShiftOf('a', 0x1E), 0);
    EXPECT_EQ(KeySeqShiftOf(0x0D, 0x1C), 0);
    EXPECT_EQ(KeySeqShiftOf(0, 0x48), 0);
}

} // namespace
