// Tests of the key-name tables, names and lookups, binding texts, binding
// by text, and the binding file (layout byte by byte, round trip, damaged
// files).  Chains here are built by hand, independent of the editor tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "keys/key.h"
#include "keys/keyname.h"
#include "platform/api.h"
#include "platform/seam.h"
#include "support/scratch.h"
#include "util/memapi.h"

namespace {

// Makes the nth allocation from now fail, for the lifetime of the object.
uint32_t allocCountdown = 0;
// Fails exactly one allocation. With a count of 2 the first call leaves 1 and passes, the second
// reaches 0 and fails; after that the test for 0 stops the count from wrapping round.
bool CountdownHook(uint32_t) {
    return allocCountdown != 0 && --allocCountdown == 0;
}
// The hook and its counter are global, so only one of these objects may exist at a time. The
// destructor also disarms a count that was not reached.
struct FailNthAllocation {
    explicit FailNthAllocation(uint32_t n) {
        allocCountdown = n;
        memFailHook = CountdownHook;
    }
    ~FailNthAllocation() {
        memFailHook = nullptr;
        allocCountdown = 0;
    }
};

// ---------------------------------------------------------------- expected name tables

struct NameRun {
    // An empty string inside a run stands for a code without a name, such as 0x4C in the run that
    // starts at 0x47.
    int first;
    std::vector<std::string> names; // names of first, first + 1, ...
};

// Extended keys by scan code; every code not covered has an empty name.
// clang-format off
const std::vector<NameRun> kExtendedRuns = {
    {0x0F, {"\xB3\x11-"}},
    {0x10, {"Alt-Q", "Alt-W", "Alt-E", "Alt-R", "Alt-T", "Alt-Y", "Alt-U", "Alt-I", "Alt-O", "Alt-P"}},
    {0x1E, {"Alt-A", "Alt-S", "Alt-D", "Alt-F", "Alt-G", "Alt-H", "Alt-J", "Alt-K", "Alt-L"}},
    {0x2C, {"Alt-Z", "Alt-X", "Alt-C", "Alt-V", "Alt-B", "Alt-N", "Alt-M"}},
    {0x3B, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}},
    {0x47, {"Home", "\x18", "PgUp", "Keypad -", "\x11-", "", "-\x10", "Keypad +", "End", "\x19",
            "PgDn", "Ins", "Del"}},
    {0x54, {"Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7",
            "Shift-F8", "Shift-F9", "Shift-F10"}},
    {0x5E, {"Ctrl-F1", "Ctrl-F2", "Ctrl-F3", "Ctrl-F4", "Ctrl-F5", "Ctrl-F6", "Ctrl-F7", "Ctrl-F8",
            "Ctrl-F9", "Ctrl-F10"}},
    {0x68, {"Alt-F1", "Alt-F2", "Alt-F3", "Alt-F4", "Alt-F5", "Alt-F6", "Alt-F7", "Alt-F8",
            "Alt-F9", "Alt-F10"}},
    {0x72, {"Ctrl-PrtSc", "Ctrl-Left", "Ctrl-Right", "Ctrl-End", "Ctrl-PgDn", "Ctrl-Home"}},
    {0x78, {"Alt-1", "Alt-2", "Alt-3", "Alt-4", "Alt-5", "Alt-6", "Alt-7", "Alt-8", "Alt-9",
            "Alt-0", "Alt--", "Alt-=", "Ctrl-PgUp"}},
};
// clang-format on

std::vector<std::string> ExpectedExtendedNames() {
    std::vector<std::string> t(KEY_EXT_SIZE);
    for (const NameRun &run : kExtendedRuns)
        for (size_t i = 0; i < run.names.size(); ++i)
            t[run.first + i] = run.names[i];
    return t;
}

std::vector<std::string> ExpectedAsciiNames() {
    std::vector<std::string> t(KEY_ASCII_SIZE);
    // The letter is counted from A, so 0x01 gives Ctrl-A and 0x1A gives Ctrl-Z. The special names
    // below must be set after this loop, because Backspace, Tab and Enter lie in its range.
    for (int c = 0x01; c <= 0x1A; ++c)
        t[c] = std::string("Ctrl-") + static_cast<char>('A' + c - 1);
    t[0x08] = "Backspace";
    t[0x09] = "-\x10\xB3";
    t[0x0D] = "Enter";
    t[0x1B] = "Esc";
    // The rest are named by their own byte. The three names set afterwards replace ones made here;
    // the comma needs a word because a comma ends a name in a journal.
    for (int c = 0x1C; c <= 0xFF; ++c)
        t[c] = std::string(1, static_cast<char>(c));
    t[0x20] = "Space";
    t[0x2C] = "Comma";
    t[0x7F] = "Ctrl-Backspace";
    return t;
}

TEST(KeyNameTables, ExtendedNamesByteForByte) {
    std::vector<std::string> want = ExpectedExtendedNames();
    for (int sc = 0; sc < KEY_EXT_SIZE; ++sc) {
        // Has to stop the test, since making a std::string from a null pointer is undefined.
        ASSERT_NE(keyExtendedNames[sc], nullptr) << "scan " << sc;
        EXPECT_EQ(std::string(keyExtendedNames[sc]), want[sc]) << "scan 0x" << std::hex << sc;
    }
}

TEST(KeyNameTables, AsciiNamesByteForByte) {
    std::vector<std::string> want = ExpectedAsciiNames();
    for (int ch = 0; ch < KEY_ASCII_SIZE; ++ch) {
        ASSERT_NE(keyAsciiNames[ch], nullptr) << "character " << ch;
        EXPECT_EQ(std::string(keyAsciiNames[ch]), want[ch]) << "character 0x" << std::hex << ch;
    }
}

// ---------------------------------------------------------------- KeyName and KeyNameLookup

TEST(KeyName, DocumentedCases) {
    // The pairs cover the choice between the tables: '+' is the keypad key only with scan code
    // 0x4E, and 0xE0 is an extended key only with a scan code other than 0.
    struct Case {
        uint8_t ch, sc;
        const char *name;
    };
    const Case cases[] = {
        {0, 0x3B, "F1"},         {0xE0, 0x47, "Home"},  {'+', 0x4E, "Keypad +"},
        {'-', 0x4A, "Keypad -"}, {0, 0x4A, "Keypad -"}, {'+', 0x0D, "+"},
        {',', 0x33, "Comma"},    {' ', 0x39, "Space"},  {0, 0x48, "\x18"},
        {0x0D, 0x1C, "Enter"},   {0xE0, 0, "\xE0"},     {0, 0, ""},
        {'-', 0x0C, "-"},        {0x1B, 0x01, "Esc"},
    };
    for (const Case &c : cases) {
        const char *got = KeyName(c.ch, c.sc);
        ASSERT_NE(got, nullptr) << int(c.ch) << "," << int(c.sc);
        EXPECT_STREQ(got, c.name) << int(c.ch) << "," << int(c.sc);
    }
    // Beyond the extended table the result is null, while a key inside it that has no name gives
    // an empty string. Callers have to tell the two apart.
    EXPECT_EQ(KeyName(0, 0x85), nullptr);
    EXPECT_EQ(KeyName(0xE0, 0xFF), nullptr);
}

TEST(KeyNameLookup, DocumentedCases) {
    struct Case {
        const char *name;
        uint8_t ch, sc;
    };
    // A name must match to the letter: "enter" and "Alt-X " with its trailing blank are not found.
    // A name from the character table gives the character in both values, so Enter is (0x0D, 0x0D)
    // and not the keyboard's 0x1C.
    const Case cases[] = {
        {"Alt-Q", 0, 0x10},      {"Enter", 0x0D, 0x0D}, {"Keypad -", '-', 0x4A},
        {"Keypad +", '+', 0x4E}, {"enter", 0, 0},       {"", 0, 0},
        {"\x18", 0, 0x48},       {"Comma", ',', ','},   {"-", '-', '-'},
        {"Ctrl-PgUp", 0, 0x84},  {"Alt-X ", 0, 0},      {"\xFF", 0xFF, 0xFF},
    };
    for (const Case &c : cases) {
        // A value that no case expects, so a lookup that fails without setting the scan code to 0
        // is noticed.
        uint8_t sc = 0xAA;
        int16_t ch = KeyNameLookup(c.name, &sc);
        EXPECT_EQ(ch, c.ch) << c.name;
        EXPECT_EQ(sc, c.sc) << c.name;
    }
}

// Every named key is found again under its own name.
TEST(KeyNameLookup, EveryNameFindsItsKey) {
    for (int sc = 1; sc < KEY_EXT_SIZE; ++sc) {
        if (keyExtendedNames[sc][0] == '\0')
            continue;
        uint8_t got = 0;
        int16_t ch = KeyNameLookup(keyExtendedNames[sc], &got);
        EXPECT_EQ(got, sc);
        // The two keypad keys are the extended keys that come back with a character, as the
        // keyboard delivers them that way.
        EXPECT_EQ(ch, sc == 0x4A ? '-' : sc == 0x4E ? '+' : 0);
    }
    // Holds only while no character shares its name with an extended key. The picture "\x18" for
    // Up is free, for instance, because character 0x18 is named Ctrl-X.
    for (int c = 1; c < KEY_ASCII_SIZE; ++c) {
        uint8_t got = 0;
        int16_t ch = KeyNameLookup(keyAsciiNames[c], &got);
        EXPECT_EQ(ch, c);
        EXPECT_EQ(got, c);
    }
}

// ---------------------------------------------------------------- maps built by hand

// A chain of maps from KeyMapAlloc, freed at the end of the test.
struct Chain {
    // Holds the maps made by Add, in order. Maps that the tested code hangs on the chain are not
    // in this list.
    std::vector<KeyMap *> maps;
    KeyMap *Add(int16_t id) {
        KeyMap *m = KeyMapAlloc();
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that
        // return nothing.
        EXPECT_NE(m, nullptr);
        m->id = id;
        if (!maps.empty())
            maps.back()->next = m;
        maps.push_back(m);
        return m;
    }
    KeyMap *root() { return maps.empty() ? nullptr : maps[0]; }
    // Follows the next pointers and not the vector, so that maps added by the tested code are
    // freed too. A test that cuts the chain must join it again before it ends.
    ~Chain() { FreeFrom(root()); }
    static void FreeFrom(KeyMap *m) {
        while (m != nullptr) {
            // Read before the map is freed, as the map may not be touched afterwards.
            KeyMap *next = m->next;
            KeyMapFree(m);
            m = next;
        }
    }
};

size_t ChainLength(const KeyMap *m) {
    size_t n = 0;
    for (; m != nullptr; m = m->next)
        ++n;
    return n;
}

TEST(KeyMapAlloc, ZeroedAndFailsCleanly) {
    KeyMap *m = KeyMapAlloc();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, 0);
    EXPECT_EQ(m->next, nullptr);
    for (int i = 0; i < KEY_EXT_SIZE; ++i)
        EXPECT_EQ(m->extended[i], 0);
    for (int i = 0; i < KEY_ASCII_SIZE; ++i)
        EXPECT_EQ(m->ascii[i], 0);
    KeyMapFree(m);
    // The map and its two tables are allocated one by one. Whichever of them fails, the result
    // must be null and not a map with a table lacking.
    for (uint32_t n = 1; n <= 3; ++n) { // each of the three allocations failing
        FailNthAllocation fail(n);
        EXPECT_EQ(KeyMapAlloc(), nullptr) << n;
    }
}

// Root: F1 = 5, 'a' = 7, Alt-L -> map -1; map -1: Alt-1 = 9, Alt-K -> map -2;
// map -2: Keypad minus slot = 11.
struct ThreeLevels : ::testing::Test {
    Chain chain;
    KeyMap *root, *one, *two;
    // Builds the chain anew for each test. The negative values are the links: each one equals the
    // identifier of the map that its key leads to.
    void SetUp() override {
        root = chain.Add(0);
        one = chain.Add(-1);
        two = chain.Add(-2);
        root->extended[0x3B] = 5;
        root->ascii[uint8_t('a')] = 7;
        root->extended[0x26] = -1;
        one->extended[0x78] = 9;
        one->extended[0x25] = -2;
        two->extended[0x4A] = 11;
    }
    // Asks for the binding text with a given capacity and checks two rules each time: nothing is
    // written beyond the capacity, and the length handed back is that of the text.
    std::string Text(int16_t value, int16_t capacity, int16_t *length = nullptr) {
        // Eight extra bytes filled with '#' stand behind the capacity and show any write past it.
        std::vector<char> buf(static_cast<size_t>(capacity) + 8, '#');
        // The length goes both ways: on entry it is the size of the buffer with the NUL, on return
        // the length of the text without it.
        int16_t len = capacity;
        KeyStrLookupMapBinding(value, root, buf.data(), &len);
        for (size_t i = static_cast<size_t>(capacity); i < buf.size(); ++i)
            EXPECT_EQ(buf[i], '#') << "written beyond the capacity " << capacity;
        if (length != nullptr)
            *length = len;
        EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(len));
        return std::string(buf.data());
    }
};

TEST_F(ThreeLevels, LookupBindingReportsMapAndPair) {
    // Starts with values other than 0, so that the zeros expected for an unbound value must have
    // been written by the call.
    uint8_t ch = 1, sc = 1;
    EXPECT_EQ(KeyLookupMapBinding(5, &ch, &sc, root), root);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(sc, 0x3B);
    EXPECT_EQ(KeyLookupMapBinding(7, &ch, &sc, root), root);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(sc, 'a');
    // The whole chain is searched, and the map that holds the value is returned. Slot 0x4A is
    // reported as '-' with its scan code, the pair by which that key is delivered.
    EXPECT_EQ(KeyLookupMapBinding(11, &ch, &sc, root), two);
    EXPECT_EQ(ch, '-');
    EXPECT_EQ(sc, 0x4A);
    EXPECT_EQ(KeyLookupMapBinding(12, &ch, &sc, root), nullptr);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(KeyFindMap(-2, root), two);
    EXPECT_EQ(KeyFindMap(-3, root), nullptr);
}

TEST_F(ThreeLevels, BindingTexts) {
    int16_t len = -1;
    EXPECT_EQ(Text(5, 255, &len), "F1");
    EXPECT_EQ(len, 2);
    EXPECT_EQ(Text(9, 255, &len), "Alt-L Alt-1");
    EXPECT_EQ(len, 11);
    // The value sits in map -2, Alt-K in map -1 leads there, and Alt-L in the root leads to map
    // -1. The text is found from the last key backwards but reads in the order of typing.
    EXPECT_EQ(Text(11, 255), "Alt-L Alt-K Keypad -");
    EXPECT_EQ(Text(12, 255, &len), "");
    EXPECT_EQ(len, 0);
}

// The ascii slot of 0xE0 is delivered as (0xE0, 0xE0), an "extended" pair
// beyond the name table: its text is the character itself.
TEST_F(ThreeLevels, CharacterE0IsNamedByItself) {
    root->ascii[0xE0] = 60;
    one->ascii[0xE0] = 61;
    // The old binding of Alt-1 and the old way through Alt-L are removed, so the character 0xE0 is
    // the only key left that leads to map -1.
    one->extended[0x78] = 0;
    root->extended[0x26] = 0;
    root->ascii[0xE0] = -1; // 0xE0 leads to map -1 now
    EXPECT_EQ(Text(61, 255), "\xE0 \xE0");
    root->ascii[0xE0] = 60;
    EXPECT_EQ(Text(60, 255), "\xE0");
}

// Names are cut to the room left (capacity - length so far - 2); the text
// and its NUL always fit the capacity.
TEST_F(ThreeLevels, SmallCapacities) {
    // Room for a name is 4 - 0 - 2 = 2 characters here, just enough for F1. With a capacity of 3
    // only the F fits.
    EXPECT_EQ(Text(5, 4), "F1");
    EXPECT_EQ(Text(5, 3), "F");
    EXPECT_EQ(Text(5, 2), "");
    EXPECT_EQ(Text(5, 1), "");
    EXPECT_EQ(Text(9, 7), " Alt-1"); // the blank fits, the prefix's name does not
    // The last key is placed first, then the blank, then the prefix. Alt-1 and the blank take 6 of
    // the 9 bytes, which leaves 9 - 6 - 2 = 1 character of Alt-L.
    EXPECT_EQ(Text(9, 9), "A Alt-1");
    // The whole text has 20 characters, so the capacities up to 24 cover cut texts as well as the
    // complete one.
    for (int16_t cap = 1; cap <= 24; ++cap) {
        int16_t len = 0;
        std::string t = Text(11, cap, &len);
        EXPECT_LT(len, cap);
    }
    // With a capacity of 0 there is no room even for a NUL, so the buffer must stay as it is.
    char untouched[2] = {'x', 'y'};
    int16_t len = 0;
    KeyStrLookupMapBinding(5, root, untouched, &len);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(untouched[0], 'x');
}

// A prefix map that no key leads to gives no text; identifiers that lead in
// a circle stop instead of looping or overrunning the buffer.
TEST_F(ThreeLevels, UnreachableAndCircularPrefixes) {
    root->extended[0x26] = 0; // nothing leads to map -1 now
    // The value 9 is still in map -1, but a text of "Alt-1" alone would name a key that does
    // something else, so the result is empty.
    EXPECT_EQ(Text(9, 255), "");
    one->ascii[uint8_t('x')] = -2; // map -1 holds -2 ...
    two->ascii[uint8_t('y')] = -1; // ... and map -2 holds -1
    // Going back from map -1 leads to map -2 and from there to map -1 again, without reaching the
    // root. The search has to give up and leave an empty text.
    EXPECT_EQ(Text(9, 255), "");
    EXPECT_EQ(Text(11, 40), "");
    one->ascii[uint8_t('z')] = -1; // a map leading to itself
    EXPECT_EQ(Text(9, 255), "");
}

// ---------------------------------------------------------------- binding by text

TEST_F(ThreeLevels, SetByTextMakesAndReusesPrefixMaps) {
    // An array and not a literal, since the call writes into the text when it cuts off the blanks
    // at its end.
    char text[] = "Alt-K Alt-1  ";
    KeyStrSetMapKeyTrans(text, 77, root);
    EXPECT_STREQ(text, "Alt-K Alt-1"); // the caller's text is trimmed
    ASSERT_EQ(ChainLength(root), 4u);
    KeyMap *added = two->next;
    // The smallest value in the chain is -2, so the new map gets -3. The Alt-K already bound in
    // map -1 is a different key sequence and is not reused.
    EXPECT_EQ(added->id, -3); // one below the chain's smallest value
    EXPECT_EQ(root->extended[0x25], -3);
    EXPECT_EQ(added->extended[0x78], 77);
    // Several blanks between two names count as one, and the prefix made above is found again, so
    // the chain does not grow.
    char again[] = "Alt-K   Alt-2";
    KeyStrSetMapKeyTrans(again, 78, root);
    EXPECT_EQ(ChainLength(root), 4u);
    EXPECT_EQ(added->extended[0x79], 78);
    EXPECT_EQ(Text(78, 255), "Alt-K Alt-2");
    char deep[] = "Alt-L Alt-K Enter"; // through existing prefix keys
    KeyStrSetMapKeyTrans(deep, 30, root);
    EXPECT_EQ(ChainLength(root), 4u);
    // Alt-L leads to map -1 and Alt-K to map -2, where Enter has its slot in the character table.
    EXPECT_EQ(two->ascii[0x0D], 30);
    char plain[] = "F1"; // a plain key replaces its binding
    KeyStrSetMapKeyTrans(plain, 31, root);
    EXPECT_EQ(root->extended[0x3B], 31);
}

TEST_F(ThreeLevels, SetByTextEdgeCases) {
    char unknown[] = "Alt-Q Nokey"; // an unknown last name binds nothing
    KeyStrSetMapKeyTrans(unknown, 40, root);
    EXPECT_EQ(ChainLength(root), 4u); // Alt-Q still became a prefix key
    // The prefix keys are set up while the text is read, before the last name turns out to be
    // unknown, so the new map stays although it holds no binding.
    EXPECT_LT(root->extended[0x10], 0);
    char blanks[] = "   ";
    KeyStrSetMapKeyTrans(blanks, 41, root);
    char empty[] = "";
    KeyStrSetMapKeyTrans(empty, 41, root);
    EXPECT_EQ(ChainLength(root), 4u);
    uint8_t ch, sc;
    EXPECT_EQ(KeyLookupMapBinding(41, &ch, &sc, root), nullptr);
    // 36 characters without a blank are a single name that is in no table. It must neither bind a
    // key nor run over a buffer.
    char tooLong[] = "Ctrl-PgUpCtrl-PgUpCtrl-PgUpCtrl-PgUp";
    KeyStrSetMapKeyTrans(tooLong, 42, root);
    EXPECT_EQ(KeyLookupMapBinding(42, &ch, &sc, root), nullptr);
}

TEST_F(ThreeLevels, SetByTextWithoutMemoryMakesNoBinding) {
    // Each round makes another of the three allocations for the new prefix map fail. The chain
    // must come out unchanged each time, as the next round counts on it.
    for (uint32_t n = 1; n <= 3; ++n) {
        char text[] = "Alt-Q Alt-W";
        {
            // The inner block ends the failure before the checks, so that they run with allocation
            // working normally.
            FailNthAllocation fail(n);
            KeyStrSetMapKeyTrans(text, 50, root);
        }
        EXPECT_EQ(ChainLength(root), 3u);
        // The slot of Alt-Q must stay 0; a negative value there would be a prefix key that leads
        // to no map.
        EXPECT_EQ(root->extended[0x10], 0);
        uint8_t ch, sc;
        EXPECT_EQ(KeyLookupMapBinding(50, &ch, &sc, root), nullptr);
    }
}

TEST_F(ThreeLevels, SetByTextWhenNoIdentifierIsLeft) {
    // A new identifier would have to be one below -32768, which a 16-bit value cannot hold, so no
    // map may be added.
    root->ascii[uint8_t('q')] = INT16_MIN;
    char text[] = "Alt-Q Alt-W";
    KeyStrSetMapKeyTrans(text, 50, root);
    EXPECT_EQ(ChainLength(root), 3u);
    uint8_t ch, sc;
    EXPECT_EQ(KeyLookupMapBinding(50, &ch, &sc, root), nullptr);
}

// ---------------------------------------------------------------- binding file

struct TempDir : support::ScratchDir {
    TempDir() : support::ScratchDir("/tmp/qvkeynameXXXXXX") {}
};

// Returns -1 when the open fails; the failure is noted first, with the name of the file.
int16_t Create(const std::string &name) {
    int16_t fd = -1;
    uint16_t action = 0;
    EXPECT_EQ(DOSOPEN(name.c_str(), &fd, &action, 0, 0, 0x12, 0x42, 0), 0) << name;
    return fd;
}

int16_t Open(const std::string &name) {
    int16_t fd = -1;
    uint16_t action = 0;
    EXPECT_EQ(DOSOPEN(name.c_str(), &fd, &action, 0, 0, 0x01, 0x40, 0), 0) << name;
    return fd;
}

// Reads through the C library and not through the calls under test, so an error in those cannot
// hide itself.
std::vector<uint8_t> ReadHostFile(const std::string &name) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(name.c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr)
        return bytes;
    // An int and not a char, so that a byte of 0xFF is not taken for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

void WriteHostFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    // An empty vector may have no data pointer, so the write is left out; opening the file has
    // already made it with length 0.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

int Get2(const std::vector<uint8_t> &b, size_t off) {
    // The low byte comes first, and the cast brings the sign back: the bytes 0x00, 0x80 give
    // -32768.
    return static_cast<int16_t>(b[off] | (b[off + 1] << 8));
}

uint32_t Get4(const std::vector<uint8_t> &b, size_t off) {
    // The highest byte is made unsigned before the shift, because 24 places would push its top bit
    // into the sign of an int.
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
           (static_cast<uint32_t>(b[off + 3]) << 24);
}

void Put2(std::vector<uint8_t> &b, size_t off, int v) {
    // Keeps the low 16 bits with the low byte first, so -1 becomes 0xFF, 0xFF.
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

void Put4(std::vector<uint8_t> &b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Adds a scratch directory to the three-map chain, so that each test has its own binding file to
// write, damage and read back.
struct BindingFile : ThreeLevels {
    TempDir dir;
    std::string name;
    void SetUp() override {
        // The base version must be called, as it builds the chain that is written to the file.
        ThreeLevels::SetUp();
        name = dir.file("KEYS.BIN");
    }
    void WriteChain(const KeyMap *from) {
        int16_t fd = Create(name);
        KeyWriteMap(fd, from);
        DOSCLOSE(fd);
    }
    // Reads the file into a fresh map with empty tables; the caller frees
    // the chain.
    KeyMap *ReadChain() {
        KeyMap *m = KeyMapAlloc();
        int16_t fd = Open(name);
        KeyReadMap(fd, m);
        DOSCLOSE(fd);
        return m;
    }
};

// Compares the identifier and both tables but not next, so a chain has to be compared map by map.
// Both maps must have their tables.
void ExpectSameMap(const KeyMap *a, const KeyMap *b) {
    EXPECT_EQ(a->id, b->id);
    for (int i = 0; i < KEY_EXT_SIZE; ++i)
        EXPECT_EQ(a->extended[i], b->extended[i]) << "scan " << i;
    for (int i = 0; i < KEY_ASCII_SIZE; ++i)
        EXPECT_EQ(a->ascii[i], b->ascii[i]) << "char " << i;
}

TEST_F(BindingFile, RecordLayoutByteForByte) {
    root->ascii[0xFF] = -32768;
    two->ascii[0] = 0x1234;
    WriteChain(root);
    std::vector<uint8_t> b = ReadHostFile(name);
    // A record has 2 bytes for the identifier, 133 * 2 = 266 for the extended table, 256 * 2 = 512
    // for the characters and 4 for the continuation: 784 in all. The tables start at offsets 2 and
    // 268, the continuation at 780.
    ASSERT_EQ(b.size(), 3u * 784);
    for (size_t r = 0; r < 3; ++r) {
        const KeyMap *m = chain.maps[r];
        size_t base = r * 784;
        EXPECT_EQ(Get2(b, base), m->id);
        for (int i = 0; i < KEY_EXT_SIZE; ++i)
            EXPECT_EQ(Get2(b, base + 2 + 2 * i), m->extended[i]);
        for (int i = 0; i < KEY_ASCII_SIZE; ++i)
            EXPECT_EQ(Get2(b, base + 268 + 2 * i), m->ascii[i]);
        // The continuation only tells whether another record follows. Its value is not fixed, so
        // the test asks for non-zero and, in the last record, for zero.
        if (r < 2)
            EXPECT_NE(Get4(b, base + 780), 0u);
        else
            EXPECT_EQ(Get4(b, base + 780), 0u);
    }
    // Checked as single bytes as well, because Get2 would hide an error in the byte order if it
    // made the same one.
    EXPECT_EQ(b[268 + 2 * 0xFF], 0x00);
    EXPECT_EQ(b[268 + 2 * 0xFF + 1], 0x80);
    EXPECT_EQ(b[2 * 784 + 268], 0x34);
    EXPECT_EQ(b[2 * 784 + 269], 0x12);
}

TEST_F(BindingFile, TwoMapsRoundTripIn1568Bytes) {
    KeyMap *rest = two; // write a two-map chain
    // Cuts the third map off for the writing. The link has to be put back afterwards, or the chain
    // would not free that map at the end.
    one->next = nullptr;
    WriteChain(root);
    one->next = rest;
    EXPECT_EQ(ReadHostFile(name).size(), 1568u);
    KeyMap *back = ReadChain();
    ASSERT_EQ(ChainLength(back), 2u);
    ExpectSameMap(back, root);
    ExpectSameMap(back->next, one);
    Chain::FreeFrom(back);
}

// A file shorter than a record changes only the values it holds; a record
// cut short or a failed read ends the chain; the old chain behind the map
// is dropped.
TEST_F(BindingFile, DamagedFiles) {
    WriteChain(root);
    std::vector<uint8_t> full = ReadHostFile(name);
    struct Case {
        size_t size;
        size_t maps;
    };
    // 301 bytes end in the middle of character slot 16, whose low byte is at 300. With 784 bytes
    // the first record is whole and announces another, so a second, empty map is added. At 1567
    // the second record lacks one byte, so its continuation is not followed.
    const Case cases[] = {{0, 1},   {1, 1},   {2, 1},   {301, 1},
                          {783, 1}, {784, 2}, {900, 2}, {1567, 2}};
    for (const Case &c : cases) {
        WriteHostFile(name, std::vector<uint8_t>(full.begin(), full.begin() + c.size));
        KeyMap *m = KeyMapAlloc();
        // The 99 and the 1000s do not occur in the file, so each value that was not read can be
        // recognised.
        m->id = 99;
        for (int i = 0; i < KEY_EXT_SIZE; ++i)
            m->extended[i] = 1000;
        for (int i = 0; i < KEY_ASCII_SIZE; ++i)
            m->ascii[i] = 1000;
        m->next = KeyMapAlloc(); // an old chain, dropped by the read
        // The read unlinks the old chain but does not free it, so the pointer is kept here and the
        // map freed at the end of the round.
        KeyMap *old = m->next;
        int16_t fd = Open(name);
        KeyReadMap(fd, m);
        DOSCLOSE(fd);
        EXPECT_EQ(ChainLength(m), c.maps) << c.size;
        EXPECT_EQ(m->id, c.size >= 2 ? 0 : 99) << c.size;
        for (int i = 0; i < KEY_EXT_SIZE; ++i) {
            // A slot changes only when both of its bytes are in the file; slot i lies at 2 + 2 * i
            // and the byte after it.
            int want = c.size >= size_t(2 + 2 * i + 2) ? root->extended[i] : 1000;
            EXPECT_EQ(m->extended[i], want) << c.size << " scan " << i;
        }
        for (int i = 0; i < KEY_ASCII_SIZE; ++i) {
            int want = c.size >= size_t(268 + 2 * i + 2) ? root->ascii[i] : 1000;
            EXPECT_EQ(m->ascii[i], want) << c.size << " char " << i;
        }
        if (c.maps == 2) {
            // The old map is still allocated here, so a new one cannot have been given the same
            // address.
            EXPECT_NE(m->next, old);
        }
        Chain::FreeFrom(m);
        KeyMapFree(old);
    }
}

TEST_F(BindingFile, ContinuationOfAShortRecordIsNotTrusted) {
    // One whole record and 500 bytes of the next, all zero except for the continuation and the
    // second identifier set below.
    std::vector<uint8_t> b(784 + 500, 0);
    Put4(b, 780, 7); // another record follows ...
    Put2(b, 784, -1);
    WriteHostFile(name, b); // ... but it is cut short
    KeyMap *m = ReadChain();
    ASSERT_EQ(ChainLength(m), 2u);
    // The values held by the short record are taken, so the identifier is there. Only its
    // continuation is ignored, and no third map is made.
    EXPECT_EQ(m->next->id, -1);
    Chain::FreeFrom(m);
    // The fifth record still announces another, but the file ends there. The reading has to stop
    // at the sixth map, which stays empty.
    std::vector<uint8_t> endless(784 * 5, 0xFF); // every continuation non-zero
    WriteHostFile(name, endless);
    m = ReadChain();
    EXPECT_EQ(ChainLength(m), 6u); // five full records and an empty map
    EXPECT_EQ(m->extended[0], -1);
    Chain::FreeFrom(m);
}

TEST_F(BindingFile, FailingReadsLeaveTheTables) {
    WriteChain(root);
    KeyMap *m = KeyMapAlloc();
    m->ascii[uint8_t('z')] = 3;
    int16_t fd = Open(name);
    SeamReset();
    // Set after the file is open, so that the failure hits the reading of the record.
    SeamFailAt(SEAM_READ, 1, true);
    KeyReadMap(fd, m);
    SeamReset();
    DOSCLOSE(fd);
    EXPECT_EQ(ChainLength(m), 1u);
    EXPECT_EQ(m->ascii[uint8_t('z')], 3);
    // The file holds 5 for F1. The 0 shows that nothing was taken from it, and the 3 above that
    // the old values were not cleared.
    EXPECT_EQ(m->extended[0x3B], 0);
    KeyMapFree(m);
}

TEST_F(BindingFile, MapsWithoutTables) {
    // Tables that are null are written as zeros, so the record keeps its full 784 bytes and the
    // layout stays the same for a reader.
    KeyMap bare = {-5, nullptr, nullptr, nullptr};
    WriteChain(&bare);
    std::vector<uint8_t> b = ReadHostFile(name);
    ASSERT_EQ(b.size(), 784u);
    EXPECT_EQ(Get2(b, 0), -5);
    for (size_t i = 2; i < 784; ++i)
        EXPECT_EQ(b[i], 0) << i;
    WriteChain(root);
    KeyMap empty = {0, nullptr, nullptr, nullptr};
    int16_t fd = Open(name);
    KeyReadMap(fd, &empty); // only the id can be taken
    DOSCLOSE(fd);
    EXPECT_EQ(empty.id, 0);
    // The first record is passed over in full although its tables have nowhere to go, so the
    // continuation is still seen and the next map is made.
    ASSERT_NE(empty.next, nullptr);
    // The first map is a local variable and must not be freed; only those behind it were allocated
    // by the read.
    Chain::FreeFrom(empty.next);
}

} // namespace
