// Tests of the editor's function table and default bindings: the tables
// against the documented rows, the binding texts after init_zk_kb, name
// lookup, binding files written and read back, and translation of the
// Alt-L prefix through the headless keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "keys/key.h"
#include "keys/keyname.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "support/scratch.h"
#include "util/file.h"
#include "util/memapi.h"

namespace {

// The documented default bindings of extended keys: (scan code, function).
// clang-format off
const std::vector<std::pair<int, int>> kExtendedRows = {
    {0x0F, 75},  {0x10, 101}, {0x11, 107}, {0x13, 102}, {0x14, 104}, {0x16, 105}, {0x17, 120},
    {0x18, 97},  {0x19, 117}, {0x1E, 88},  {0x1F, 122}, {0x20, 91},  {0x21, 93},  {0x22, 94},
    {0x23, 126}, {0x24, 119}, {0x25, 150}, {0x2C, 109}, {0x2D, 108}, {0x2E, 90},  {0x2F, 106},
    {0x30, 89},  {0x31, 99},  {0x32, 98},  {0x3B, 21},  {0x3C, 31},  {0x3D, 33},  {0x3E, 34},
    {0x3F, 25},  {0x40, 26},  {0x41, 28},  {0x42, 37},  {0x43, 29},  {0x44, 39},  {0x47, 5},
    {0x48, 6},   {0x49, 7},   {0x4A, 144}, {0x4B, 8},   {0x4D, 9},   {0x4F, 10},  {0x50, 11},
    {0x51, 12},  {0x52, 19},  {0x53, 20},  {0x54, 160}, {0x55, 151}, {0x56, 23},  {0x57, 24},
    {0x58, 162}, {0x59, 161}, {0x5E, 41},  {0x5F, 42},  {0x60, 43},  {0x61, 44},  {0x62, 45},
    {0x63, 46},  {0x64, 47},  {0x65, 48},  {0x66, 49},  {0x67, 50},  {0x68, 51},  {0x69, 52},
    {0x6A, 127}, {0x6B, 54},  {0x6C, 128}, {0x6D, 56},  {0x6E, 55},  {0x6F, 57},  {0x70, 59},
    {0x71, 60},  {0x73, 16},  {0x74, 15},  {0x75, 18},  {0x76, 14},  {0x77, 17},  {0x78, 131},
    {0x79, 115}, {0x7A, 110}, {0x7B, 116}, {0x7C, 58},  {0x7D, 145}, {0x7E, 143}, {0x7F, 200},
    {0x80, 135}, {0x81, 134}, {0x82, 136}, {0x83, 132}, {0x84, 13},
};
// clang-format on

// The documented bindings of the control characters 0x01 to 0x1B.
const int kControlRows[] = {61, 62, 63, 64, 65,  66, 67, 68, 69, 70, 71, 72, 73, 74,
                            75, 76, 77, 78, 121, 80, 81, 82, 83, 84, 85, 86, 87};

// Pristine copies of the default tables, taken before any test changes them
// (the tables are constant-initialised, so they are ready at this point).
const std::vector<int16_t> kPristineExtended(zk_pckey_function, zk_pckey_function + KEY_EXT_SIZE);
const std::vector<int16_t> kPristineAscii(zk_asciikey_function,
                                          zk_asciikey_function + KEY_ASCII_SIZE);

void FreeChainBehind(KeyMap *root) {
    KeyMap *m = root->next;
    root->next = nullptr;
    while (m != nullptr) {
        KeyMap *next = m->next;
        KeyMapFree(m);
        m = next;
    }
}

// Back to the state of a program before start-up, freeing what the
// previous installation made, so that the tests also hold in one process.
void ResetEditor() {
    FreeBindings();
    if (functionBindings != nullptr) {
        MemFree(functionBindings[0]);
        functionBindings[0] = nullptr;
    }
    FreeChainBehind(&zkKeyMap);
    zkKeyMap.id = 0;
    zkLngMap = nullptr;
    number_functions = 0;
    function_names = nullptr;
    functionBindings = nullptr;
    KeyMap none = {0, nullptr, nullptr, nullptr};
    KeyXMapSet(&none);
    std::copy(kPristineExtended.begin(), kPristineExtended.end(), zk_pckey_function);
    std::copy(kPristineAscii.begin(), kPristineAscii.end(), zk_asciikey_function);
}

struct Editor : ::testing::Test {
    std::string dir;
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        ResetEditor();
        dir = support::MakeScratchDir("/tmp/qvzkkbXXXXXX");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        ResetEditor();
        support::RemoveScratchDir(dir);
    }
    std::string Path(const char *name) const { return dir + "/" + name; }
    static int16_t Create(const std::string &name) {
        int16_t fd = -1;
        uint16_t action = 0;
        EXPECT_EQ(DOSOPEN(name.c_str(), &fd, &action, 0, 0, 0x12, 0x42, 0), 0) << name;
        return fd;
    }
    static int16_t Open(const std::string &name) {
        int16_t fd = -1;
        uint16_t action = 0;
        EXPECT_EQ(DOSOPEN(name.c_str(), &fd, &action, 0, 0, 0x01, 0x40, 0), 0) << name;
        return fd;
    }
    static std::string Text(int16_t value, int16_t capacity) {
        std::vector<char> buf(static_cast<size_t>(capacity) + 1, '#');
        int16_t len = capacity;
        KeyStrLookupMapBinding(value, &zkKeyMap, buf.data(), &len);
        EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(len));
        return buf.data();
    }
};

// ---------------------------------------------------------------- the tables

TEST(ZkTables, FunctionNames) {
    EXPECT_EQ(zk_number_functions, 166);
    std::vector<int> empty;
    for (int n = 0; n < 166; ++n) {
        ASSERT_NE(zk_function_names[n], nullptr) << n;
        if (zk_function_names[n][0] == '\0')
            empty.push_back(n);
    }
    EXPECT_EQ(empty, (std::vector<int>{27, 38, 130, 160, 161, 162}));
    const std::pair<int, const char *> spot[] = {
        {0, "Null"},
        {7, "Page Up"},
        {33, "Copy & Append"},
        {59, "Color/B&W"},
        {113, "Self Insert"},
        {126, "Help"},
        {131, "Balance ()[]{}"},
        {142, "Insert First Language Symbol"},
        {159, "Help Active Reference Phrase Color"},
        {165, "Toggle Window Link"},
    };
    for (const auto &[n, name] : spot)
        EXPECT_STREQ(zk_function_names[n], name) << n;
}

TEST(ZkTables, DefaultExtendedTable) {
    EXPECT_EQ(kExtendedRows.size(), 89u);
    std::vector<int16_t> want(KEY_EXT_SIZE, 0);
    for (const auto &[scan, fn] : kExtendedRows)
        want[scan] = static_cast<int16_t>(fn);
    EXPECT_EQ(kPristineExtended, want);
}

TEST(ZkTables, DefaultCharacterTable) {
    std::vector<int16_t> want(KEY_ASCII_SIZE, 113);
    want[0] = 0;
    for (int c = 1; c <= 0x1B; ++c)
        want[c] = static_cast<int16_t>(kControlRows[c - 1]);
    want[0x7F] = 146;
    EXPECT_EQ(kPristineAscii, want);
}

TEST(ZkTables, NothingBeforeStartUp) {
    ResetEditor();
    EXPECT_EQ(lookup_func_name("Help"), -1);
    EXPECT_EQ(KeyLookupTrans(0, 0x48), 0);
}

// ---------------------------------------------------------------- after init_zk_kb

TEST_F(Editor, InitInstallsMapsAndPrefix) {
    init_zk_kb();
    EXPECT_EQ(number_functions, 166);
    EXPECT_EQ(function_names, zk_function_names);
    EXPECT_EQ(functionBindings, zkFunctionBindings);
    ASSERT_NE(zkLngMap, nullptr);
    EXPECT_EQ(zkKeyMap.next, zkLngMap);
    EXPECT_EQ(zkLngMap->id, -1);
    EXPECT_EQ(zk_pckey_function[0x26], -1);
    const std::pair<int, int> lng[] = {
        {0x78, 142}, {0x12, 124}, {0x20, 139}, {0x31, 140}, {0x19, 141}};
    int bound = 0;
    for (int i = 0; i < KEY_EXT_SIZE; ++i)
        bound += zkLngMap->extended[i] != 0;
    for (int i = 0; i < KEY_ASCII_SIZE; ++i)
        bound += zkLngMap->ascii[i] != 0;
    EXPECT_EQ(bound, 5);
    for (const auto &[scan, fn] : lng)
        EXPECT_EQ(zkLngMap->extended[scan], fn);
    EXPECT_EQ(KeyLookupTrans(0, 0x48), 6);
    EXPECT_EQ(KeyLookupTrans('-', 0x4A), 144);
    EXPECT_EQ(KeyLookupTrans('-', 0x0C), 113);
    EXPECT_EQ(KeyLookupTrans(0, 0x85), 0);
}

TEST_F(Editor, BindingTexts) {
    init_zk_kb();
    const std::pair<int, const char *> cases[] = {
        {126, "Alt-H"},    {142, "Alt-L Alt-1"}, {124, "Alt-L Alt-E"},    {6, "\x18"},
        {22, ""},          {113, "\x1C"},        {160, "Shift-F1"},       {69, "-\x10\xB3"},
        {75, "\xB3\x11-"}, {144, "Keypad -"},    {146, "Ctrl-Backspace"}, {87, "Esc"},
    };
    for (const auto &[n, text] : cases) {
        EXPECT_EQ(Text(static_cast<int16_t>(n), 255), text) << n;
        ASSERT_NE(functionBindings[n], nullptr) << n;
        EXPECT_STREQ(functionBindings[n], text) << n;
    }
    int16_t len = 255;
    KeyStrLookupMapBinding(142, &zkKeyMap, pbuf, &len);
    EXPECT_EQ(len, 11);
    EXPECT_EQ(Text(6, 255).size(), 1u);
    EXPECT_EQ(Text(200, 255), "Alt-8"); // beyond the table: no entry of its own
    EXPECT_EQ(Text(126, 4), "Al");
    EXPECT_STREQ(functionBindings[0], "");
    for (int n = 0; n < 166; ++n)
        EXPECT_NE(functionBindings[n], nullptr) << n;
}

TEST_F(Editor, FreeAndComputeAgain) {
    init_zk_kb();
    char *zero = functionBindings[0];
    FreeBindings();
    EXPECT_EQ(functionBindings[0], zero);
    for (int n = 1; n < 166; ++n)
        EXPECT_EQ(functionBindings[n], nullptr) << n;
    ComputeBindings();
    EXPECT_EQ(functionBindings[0], zero); // function 0's text is kept
    EXPECT_STREQ(functionBindings[142], "Alt-L Alt-1");
}

TEST_F(Editor, LookupFunctionName) {
    init_zk_kb();
    const std::pair<const char *, int> cases[] = {
        {"page up", 7},
        {"PAGE UP", 7},
        {"Page", -1},
        {"", 27},
        {"Page Up ", -1},
        {"help", 126},
        {"toggle window link", 165},
        {"null", 0},
        {"Balance ()[]{}", 131},
    };
    for (const auto &[name, n] : cases)
        EXPECT_EQ(lookup_func_name(name), n) << name;
    EXPECT_EQ(lookup_func_name(nullptr), -1);
}

TEST_F(Editor, SetByTextOnTheEditorChain) {
    init_zk_kb();
    char text[] = "Alt-K Alt-1  ";
    KeyStrSetMapKeyTrans(text, 77, &zkKeyMap);
    ASSERT_NE(zkLngMap->next, nullptr);
    KeyMap *k = zkLngMap->next;
    EXPECT_EQ(k->id, -2);
    EXPECT_EQ(zk_pckey_function[0x25], -2);
    EXPECT_EQ(k->extended[0x78], 77);
    char again[] = "Alt-K Alt-2";
    KeyStrSetMapKeyTrans(again, 22, &zkKeyMap); // Mark End, unbound before
    EXPECT_EQ(k->next, nullptr);
    EXPECT_EQ(k->extended[0x79], 22);
    EXPECT_EQ(Text(150, 255), ""); // Join Line lost its key
    EXPECT_EQ(Text(22, 255), "Alt-K Alt-2");
    EXPECT_EQ(Text(77, 255), "Ctrl-Q"); // the first key bound to 77
}

// ---------------------------------------------------------------- binding files

std::vector<uint8_t> HostBytes(const std::string &name) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// Also leaves the default binding file as a seed for the binding-file fuzzer.
void SaveSeed(const std::vector<uint8_t> &bytes) {
    const char *bin = std::getenv("QV_BIN");
    if (bin == nullptr)
        return;
    std::string d = std::string(bin) + "/fuzz-seeds";
    mkdir(d.c_str(), 0777);
    d += "/keymap";
    mkdir(d.c_str(), 0777);
    FILE *f = std::fopen((d + "/default.bin").c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST_F(Editor, WriteThenReadGivesTheSameBindings) {
    init_zk_kb();
    std::vector<std::string> texts(functionBindings, functionBindings + 166);
    std::vector<int16_t> ext(zk_pckey_function, zk_pckey_function + KEY_EXT_SIZE);
    std::vector<int16_t> asc(zk_asciikey_function, zk_asciikey_function + KEY_ASCII_SIZE);
    std::vector<int16_t> lng(zkLngMap->extended, zkLngMap->extended + KEY_EXT_SIZE);

    std::string name = Path("ZK.KEY");
    write_out_key_bindings(Create(name));
    EXPECT_EQ(HeadlessRowText(24), std::string("Writing key binding file") + std::string(56, ' '));
    int16_t row, col;
    HeadlessCursor(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 24);
    std::vector<uint8_t> bytes = HostBytes(name);
    ASSERT_EQ(bytes.size(), 1568u);
    EXPECT_EQ(bytes[2 + 2 * 0x26], 0xFF); // Alt-L holds -1 ...
    EXPECT_EQ(bytes[3 + 2 * 0x26], 0xFF);
    EXPECT_EQ(bytes[784], 0xFF); // ... the id of the second record
    EXPECT_EQ(bytes[785], 0xFF);
    SaveSeed(bytes);

    // Start over as a program that loads the file instead of the defaults.
    ResetEditor();
    std::fill(zk_pckey_function, zk_pckey_function + KEY_EXT_SIZE, 0);
    read_in_key_bindings(Open(name));
    EXPECT_EQ(std::vector<int16_t>(zk_pckey_function, zk_pckey_function + KEY_EXT_SIZE), ext);
    EXPECT_EQ(std::vector<int16_t>(zk_asciikey_function, zk_asciikey_function + KEY_ASCII_SIZE),
              asc);
    ASSERT_NE(zkKeyMap.next, nullptr);
    EXPECT_EQ(zkKeyMap.next->id, -1);
    EXPECT_EQ(zkKeyMap.next->next, nullptr);
    EXPECT_EQ(std::vector<int16_t>(zkKeyMap.next->extended, zkKeyMap.next->extended + KEY_EXT_SIZE),
              lng);
    EXPECT_EQ(number_functions, 166);
    for (int n = 0; n < 166; ++n)
        EXPECT_EQ(functionBindings[n], texts[n]) << n;
    EXPECT_EQ(KeyLookupTrans(0, 0x48), 6); // keyXMap shares the loaded tables
}

TEST_F(Editor, LoadedFileChangesTheDefaultMapToo) {
    std::vector<uint8_t> rec(784, 0);
    rec[2 + 2 * 0x3B] = 66; // F1 -> Find
    std::string name = Path("F1.KEY");
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rec.data(), 1, rec.size(), f);
    std::fclose(f);
    read_in_key_bindings(Open(name));
    EXPECT_EQ(KeyLookupTrans(0, 0x3B), 66);
    EXPECT_EQ(KeyLookupMapTrans(0, 0x3B, &zkKeyMap), 66);
    EXPECT_EQ(KeyLookupTrans('a', 0x1E), 0);
    EXPECT_STREQ(functionBindings[66], "F1");
    EXPECT_STREQ(functionBindings[113], "");
}

// A short file keeps the defaults beyond its end; the file is closed.
TEST_F(Editor, ShortFileKeepsTheRestOfTheDefaults) {
    std::vector<uint8_t> part(2 + 2 * 0x10, 0); // id and scan codes 0 to 0x0F
    std::string name = Path("SHORT.KEY");
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(part.data(), 1, part.size(), f);
    std::fclose(f);
    int16_t fd = Open(name);
    read_in_key_bindings(fd);
    EXPECT_EQ(zk_pckey_function[0x0F], 0);
    EXPECT_EQ(zk_pckey_function[0x10], 101);
    EXPECT_EQ(zk_asciikey_function[uint8_t('a')], 113);
    EXPECT_EQ(zkKeyMap.next, nullptr);
    EXPECT_STREQ(functionBindings[75], "Ctrl-O"); // Shift-Tab lost it
    EXPECT_NE(DOSCLOSE(fd), 0);                   // already closed
}

// ---------------------------------------------------------------- translation through the keyboard

TEST_F(Editor, AltLThenAlt1Translates) {
    init_zk_kb();
    HeadlessPushKey(0, 0x26);
    HeadlessPushKey(0, 0x78);
    EXPECT_EQ(KeyGetMapTrans(&zkKeyMap), 142);
    EXPECT_EQ(metaKey, 0);
    EXPECT_EQ(metaSC, 0x26);
    EXPECT_EQ(lastSC, 0x78);
    EXPECT_TRUE(HeadlessKeysExhausted());

    HeadlessPushKey(0, 0x26); // Alt-L, then a key bound in no table
    HeadlessPushKey(0, 0x3B);
    EXPECT_EQ(KeyGetMapTrans(&zkKeyMap), 0);
    EXPECT_TRUE(HeadlessKeysExhausted());

    HeadlessPushKey(0, 0x26); // keyXMap has the tables, not the chain
    HeadlessPushKey(0, 0x78);
    EXPECT_EQ(KeyGetTrans(), 0);
    EXPECT_FALSE(HeadlessKeysExhausted());
}

} // namespace
