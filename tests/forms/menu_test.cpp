// Menus on the headless screen: the model functions, pull-down lists
// (placement, scrolling and marks, separators, page keys, hot characters,
// swap mode, key names, super exits, help), menu bars with their previews,
// action menus with submenus, commands, functions, options and hidden
// entries, and the alert.  Keys are pushed as key pairs; the screen is
// captured at every key read (through the journal recorder hook, which
// KeyGet calls for each key it takes from the keyboard) and compared with
// small pictures.  Every test starts from a patterned screen and checks
// that the menus leave it exactly as they found it.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "forms/menu.h"
#include "forms/menudisp.h"
#include "help/xbtree.h"
#include "keys/key.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/vid.h"
#include "support/menu_tables.h"
#include "util/memapi.h"

namespace {

// ---------------------------------------------------------------- screen capture

// Code page 437 line and mark characters as plain ASCII for the pictures.
char tr(uint8_t c) {
    switch (c) {
    case 0xDA:
    case 0xBF:
    case 0xC0:
    case 0xD9: return '+';
    case 0xC4: return '-';
    case 0xB3: return '|';
    case 0x1E: return '^';
    case 0x1F: return 'v';
    case 0xFB: return '*';
    case 0xCD: return '=';
    case 0x10: return '>';
    default: return c >= 0x20 && c < 0x7F ? (char)c : '?';
    }
}

struct Snap {
    std::vector<std::string> chars; // raw bytes per row
    std::vector<std::string> attrs; // attribute bytes per row
    int16_t row = 0, col = 0;

    std::string pic(int top, int left, int bottom, int right) const {
        std::string out;
        for (int r = top; r <= bottom; r++) {
            if (r > top)
                out += '\n';
            for (int c = left; c <= right; c++)
                out += tr((uint8_t)chars[r][c]);
        }
        return out;
    }
    uint8_t attr(int r, int c) const { return (uint8_t)attrs[r][c]; }
    bool operator==(const Snap &o) const {
        return chars == o.chars && attrs == o.attrs && row == o.row && col == o.col;
    }
};

Snap take() {
    Snap s;
    for (int16_t r = 0; r < 25; r++) {
        std::string ch, at;
        for (int16_t c = 0; c < 80; c++) {
            ch += (char)HeadlessChar(r, c);
            at += (char)HeadlessAttr(r, c);
        }
        s.chars.push_back(ch);
        s.attrs.push_back(at);
    }
    HeadlessCursor(&s.row, &s.col);
    return s;
}

std::vector<Snap> snaps;       // the screen before each key read
std::vector<int16_t> helps;    // help numbers the help key asked for
std::vector<int16_t> commands; // commands run
void (*commandHook)(int16_t) = nullptr;

void onKey(uint8_t, uint8_t) {
    snaps.push_back(take());
}
void onHelp(int16_t n) {
    helps.push_back(n);
}

// ---------------------------------------------------------------- menus built for the tests

MenuEntry E(const char *text, int16_t kind = MENU_KIND_CHOICE, int16_t number = 0,
            const char *text2 = nullptr, uint8_t on = 1, int16_t help = -1) {
    return MenuEntry{text, text2, 0x70, on, kind, number, help};
}
MenuEntry Sep(const char *text = nullptr) {
    return E(text, MENU_KIND_SEPARATOR);
}

struct TestMenu {
    MenuHeader hdr;
    std::vector<MenuEntry> entries;
    Menu menu;
    TestMenu(const char *title, uint8_t f0, uint8_t f1, std::vector<MenuEntry> es)
        : hdr{title, (int16_t)es.size(), 0, {f0, f1}, 0},
          entries(std::move(es)), menu{&hdr, entries.data()} {}
    TestMenu(const TestMenu &) = delete;
    TestMenu &operator=(const TestMenu &) = delete;
};

// Flag bytes: reverse highlight (flag 0) and box (flag 11).
constexpr uint8_t F0_SELREV = 0x80, F0_HOTBOLD = 0x10, F0_TWO = 0x08, F0_KEYSEL = 0x01;
constexpr uint8_t F1_HELP = 0x80, F1_REVERSE = 0x40, F1_BOX = 0x10, F1_LINEAR = 0x08,
                  F1_OPTIONS = 0x04;

std::vector<MenuEntry> items(int n) {
    static std::vector<std::string> names;
    names.clear();
    names.reserve(n);
    std::vector<MenuEntry> es;
    for (int i = 0; i < n; i++) {
        char buf[16];
        snprintf(buf, sizeof buf, "Item %02d", i);
        names.push_back(buf);
    }
    for (int i = 0; i < n; i++)
        es.push_back(E(names[i].c_str(), MENU_KIND_CHOICE, 0, nullptr, 1, (int16_t)(100 + i)));
    return es;
}

void keys(const char *list) {
    ASSERT_EQ(HeadlessPushKeyNames(list), 0) << list;
}

// Fills the screen with letters in changing attributes.
void pattern() {
    for (int16_t r = 0; r < 25; r++) {
        VidSetAttr((uint8_t)(0x10 + (r % 6) * 0x10 + (r % 7)));
        std::string line;
        for (int c = 0; c < 80; c++)
            line += (char)('a' + (r + c) % 26);
        VidXYPutStr(r, 0, line.c_str());
    }
    VidSetAttr(0x07);
    VIOSETCURPOS(0, 0, 0);
}

class MenuTest : public ::testing::Test {
protected:
    MenuGlobals *saved = nullptr;
    KeyMap keepMap{};
    KeyHooks keepHooks{};
    uint8_t keepColor = 0;
    int16_t keepIgnore = 0, keepHelpFn = 0;
    int16_t ext[KEY_EXT_SIZE] = {};
    int16_t asc[KEY_ASCII_SIZE] = {};
    Snap before;

    void SetUp() override {
        HeadlessStart(25, 80, 1);
        saved = PushGlobals();
        keepColor = byMenuColor;
        keepIgnore = ignoreAllowed;
        keepHelpFn = help_function_number;
        KeyXMapGet(&keepMap);
        ext[0x3B] = 126; // F1 is the help key
        KeySetTransMap(ext, asc);
        keepHooks = keyHooks;
        keyHooks.journalRecord = onKey;
        formsHelpHook = onHelp;
        snaps.clear();
        helps.clear();
        commands.clear();
        commandHook = nullptr;
        pattern();
        before = take();
    }
    void TearDown() override {
        PopGlobals(saved);
        MemFree(saved);
        byMenuColor = keepColor;
        ignoreAllowed = keepIgnore;
        help_function_number = keepHelpFn;
        KeyXMapSet(&keepMap);
        keyHooks = keepHooks;
        formsHelpHook = nullptr;
        header_array = nullptr;
        menu_array = nullptr;
        act_array = nullptr;
        HeadlessReset();
    }
    // The screen is as it was at the start of the test.
    void expectRestored() {
        Snap now = take();
        for (int r = 0; r < 25; r++) {
            EXPECT_EQ(now.chars[r], before.chars[r]) << "row " << r;
            EXPECT_EQ(now.attrs[r], before.attrs[r]) << "row " << r;
        }
        EXPECT_EQ(now.row, before.row);
        EXPECT_EQ(now.col, before.col);
    }
};

} // namespace

// The program's menu command hook, for these tests.
void process_command(int16_t n) {
    commands.push_back(n);
    if (commandHook != nullptr)
        commandHook(n);
}

// ---------------------------------------------------------------- the model

TEST_F(MenuTest, FlagBitsFollowTheBitSetOrder) {
    TestMenu m("", 0x80, 0x30, {E("a")});
    std::vector<int> set;
    for (int16_t n = 0; n < 16; n++)
        if (get_flag(&m.menu, n))
            set.push_back(n);
    EXPECT_EQ(set, (std::vector<int>{0, 10, 11}));
    m.hdr.flags[0] = 0x88;
    m.hdr.flags[1] = 0xF0;
    set.clear();
    for (int16_t n = 0; n < 16; n++)
        if (get_flag(&m.menu, n))
            set.push_back(n);
    EXPECT_EQ(set, (std::vector<int>{0, 4, 8, 9, 10, 11}));
    set_flag(&m.menu, MENU_COLOR, 1);
    set_flag(&m.menu, MENU_SEL_REVERSE, 0);
    EXPECT_EQ(m.hdr.flags[0], 0x08);
    EXPECT_EQ(m.hdr.flags[1], 0xF1);
}

TEST_F(MenuTest, ShownLengthSkipsMarkersAndStopsAtReturn) {
    EXPECT_EQ(menu_strlen("~Open"), 4);
    EXPECT_EQ(menu_strlen("Op~en"), 4);
    EXPECT_EQ(menu_strlen("ab\rcd"), 2);
    EXPECT_EQ(menu_strlen(nullptr), 0);
    EXPECT_EQ(menu_strlen(""), 0);
}

TEST_F(MenuTest, HiddenEntriesAreFoundAndCompressed) {
    struct Case {
        std::vector<int16_t> numbers;
        int16_t result, first;
    };
    for (const Case &c : std::vector<Case>{
             {{3, -1, 5}, 1, 1}, {{3, -1, -1}, 2, 1}, {{3, 4}, 0, -9}, {{-1, -1, 4}, 1, 0}}) {
        std::vector<MenuEntry> es;
        for (int16_t n : c.numbers)
            es.push_back(E("x", MENU_KIND_CHOICE, n));
        TestMenu m("", 0, 0, es);
        int16_t first = -9;
        EXPECT_EQ(IsIgnorePresent(&m.menu, &first), c.result);
        EXPECT_EQ(first, c.first);
        ignoreAllowed = 0;
        EXPECT_EQ(IsIgnorePresent(&m.menu, &first), 0);
        ignoreAllowed = 1;
    }
    TestMenu m("", 0, 0, {E("a", -1, -1), E("b", -1, -1), E("c", -1, 4)});
    CompressMenu(&m.menu);
    EXPECT_EQ(m.hdr.count, 1);
    EXPECT_EQ(m.entries[0].number, 4);
    EXPECT_STREQ(m.entries[0].text, "c");
}

TEST_F(MenuTest, CopyMenuOwnsHeaderAndEntriesButSharesTexts) {
    TestMenu m("T", 1, 2, {E("a", -1, 1), E("b", -1, 2)});
    Menu *c = CopyMenu(&m.menu);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->header, &m.hdr);
    EXPECT_NE(c->entries, m.entries.data());
    EXPECT_EQ(c->header->count, 2);
    EXPECT_EQ(c->entries[1].text, m.entries[1].text);
    c->entries[0].number = 9;
    c->header->current = 1;
    EXPECT_EQ(m.entries[0].number, 1);
    EXPECT_EQ(m.hdr.current, 0);
    FreeMenu(c);
}

TEST_F(MenuTest, BuildersFillEntriesFromTablesAndColours) {
    MenuHeader sub = {"Files", 1, 0, {0, 0}, 77};
    support::MenuTables tables({nullptr, &sub});
    MenuHeader top = {"Top", 2, 0, {0, 0x81}, 0}; // flags 8 (help) and 15 (colour)
    MenuAction acts[2] = {{MENU_KIND_FUNCTION, 200}, {MENU_KIND_SUBMENU, 1}};
    MenuEntry es[2] = {};
    Menu m = {nullptr, es};
    byMenuColor = 0x1F;
    make_act_menu(&m, &top, acts);
    EXPECT_EQ(m.header, &top);
    // Function 200 lies beyond the (empty) function table.
    EXPECT_STREQ(es[0].text, "");
    EXPECT_STREQ(es[0].text2, "");
    EXPECT_EQ(es[0].help, 200);
    EXPECT_EQ(es[0].attr, 0x1F);
    EXPECT_EQ(es[0].on, 1);
    EXPECT_STREQ(es[1].text, "Files");
    EXPECT_STREQ(es[1].text2, " \xCD\x10");
    EXPECT_EQ(es[1].help, 77);
    EXPECT_STREQ(lookup_function(-1), "");
    EXPECT_STREQ(lookup_function(5), "");

    TestMenu o("", 0, 0x05, {E("a", -1, 0, nullptr, 1), E("b", -1, 0, nullptr, 0)}); // 13, 15
    make_opt_menu(&o.menu);
    EXPECT_STREQ(o.entries[0].text2, " \xFB");
    EXPECT_STREQ(o.entries[1].text2, "  ");
    EXPECT_EQ(o.entries[1].attr, 0x1F);
    set_flag(&o.menu, MENU_LABEL_SECOND, 1);
    make_opt_menu(&o.menu);
    EXPECT_STREQ(o.entries[0].text, " \xFB");
    EXPECT_EQ(make_menu(&o.menu), 2);
}

TEST_F(MenuTest, GlobalsArePushedAndPopped) {
    MenuGlobals *g = PushGlobals();
    pop_up_flag = 0;
    up_exit_flag = 1;
    extended_exit = 1;
    extended_enter = 1;
    exit_key = 'q';
    exit_sc = 0x10;
    menu_key = 1;
    menu_sc = 2;
    super_exit = 1;
    superkey = "F5";
    letterHotKey = 1;
    menutoprow = 3;
    menubottomrow = 9;
    swap_flag = 1;
    sub_select = 4;
    subaction_flag = 1;
    on_option_str = "+";
    off_option_str = "-";
    PopGlobals(g);
    MemFree(g);
    EXPECT_EQ(pop_up_flag, 1);
    EXPECT_EQ(up_exit_flag, 0);
    EXPECT_EQ(extended_exit, 0);
    EXPECT_EQ(exit_key, 27);
    EXPECT_EQ(superkey, nullptr);
    EXPECT_EQ(menutoprow, -1);
    EXPECT_EQ(menubottomrow, -1);
    EXPECT_EQ(swap_flag, -1);
    EXPECT_EQ(sub_select, -1);
    EXPECT_EQ(subaction_flag, 0);
    EXPECT_STREQ(on_option_str, " \xFB");
    EXPECT_STREQ(off_option_str, "  ");
}

TEST_F(MenuTest, SuperExitKeysAreNamedIgnoringCase) {
    super_exit = 1;
    superkey = "f5,ALT-x";
    EXPECT_EQ(SuperExitCheck(0, 0x3F), 1); // F5
    EXPECT_EQ(SuperExitCheck(0, 0x2D), 1); // Alt-X
    EXPECT_EQ(SuperExitCheck(0, 0x40), 0); // F6
    EXPECT_EQ(SuperExitCheck('x', 0x2D), 0);
    super_exit = 0;
    EXPECT_EQ(SuperExitCheck(0, 0x3F), 0);
    super_exit = 1;
    superkey = nullptr;
    EXPECT_EQ(SuperExitCheck(0, 0x3F), 0);
}

// ---------------------------------------------------------------- placement

TEST_F(MenuTest, PlacementFollowsCursorAndRowLimits) {
    TestMenu m("", 0, F1_BOX, items(10));
    struct Case {
        int16_t crow, ccol, top, bottom, lower;
        int16_t t, l, b, r, rows;
    };
    for (const Case &c : std::vector<Case>{
             {0, 0, -1, -1, 0, 1, 1, 10, 7, 10},    // at the cursor, frame at 0,0
             {20, 5, -1, -1, 0, 13, 6, 22, 12, 10}, // moved up to end above the last row
             {20, 5, 5, -1, 0, 21, 6, 22, 12, 2},   // with a top row: shortened
             {3, 78, -1, 9, 0, 1, 72, 7, 78, 7},    // bottom limit 9 and the right edge
         }) {
        menutoprow = c.top;
        menubottomrow = c.bottom;
        VIOSETCURPOS(c.crow, c.ccol, 0);
        MenuWindow w;
        MenuInit(&m.menu, &w);
        EXPECT_EQ(w.top, c.t) << c.crow << "," << c.ccol;
        EXPECT_EQ(w.left, c.l);
        EXPECT_EQ(w.bottom, c.b);
        EXPECT_EQ(w.right, c.r);
        EXPECT_EQ(w.rows, c.rows);
        EXPECT_EQ(w.width, 7);
        EXPECT_EQ(w.saved, nullptr);
    }
    // A current entry beyond the first rows is centred.
    menutoprow = -1;
    menubottomrow = 9;
    m.hdr.current = 8;
    VIOSETCURPOS(0, 0, 0);
    MenuWindow w;
    MenuInit(&m.menu, &w);
    EXPECT_EQ(w.first, 3);
}

// ---------------------------------------------------------------- pull-down lists

TEST_F(MenuTest, LongListScrollsWithMarksAndPageKeys) {
    TestMenu m("", F0_SELREV, F1_BOX, items(30));
    menubottomrow = 9;
    VidSetAttr(0x70);
    MenuWindow w;
    init_menu(&m.menu, &w);
    ASSERT_EQ(w.rows, 7);

    keys("Down,Down,Down,Down,Down,Down,Down,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 7);
    ASSERT_EQ(snaps.size(), 8u);
    EXPECT_EQ(snaps[0].pic(0, 0, 8, 8), "+-------+\n|Item 00|\n|Item 01|\n|Item 02|\n|Item 03|\n"
                                        "|Item 04|\n|Item 05|\n|Item 06v\n+-------+");
    EXPECT_EQ(snaps[0].attr(1, 1), 0x07); // highlight: reversed
    EXPECT_EQ(snaps[0].attr(2, 1), 0x70);
    EXPECT_EQ(snaps[7].pic(0, 0, 8, 8), "+-------+\n|Item 01^\n|Item 02|\n|Item 03|\n|Item 04|\n"
                                        "|Item 05|\n|Item 06|\n|Item 07v\n+-------+");
    EXPECT_EQ(snaps[7].attr(7, 3), 0x07);
    EXPECT_EQ(snaps[7].attr(6, 3), 0x70);
    EXPECT_EQ(snaps[7].row, 7);
    EXPECT_EQ(snaps[7].col, 1);
    EXPECT_EQ(m.hdr.current, 7);

    snaps.clear();
    keys("Ctrl-PgDn,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 7), 29);
    EXPECT_EQ(w.first, 23);
    EXPECT_EQ(snaps[1].pic(1, 1, 7, 8),
              "Item 23^\nItem 24|\nItem 25|\nItem 26|\nItem 27|\nItem 28|\nItem 29|");
    EXPECT_EQ(snaps[1].attr(7, 1), 0x07);

    // Up on the top row scrolls the list down by one line.
    keys("Ctrl-PgUp,PgDn,Up,Enter");
    snaps.clear();
    EXPECT_EQ(process_menu(&m.menu, &w, 29), 6);
    EXPECT_EQ(w.first, 6);
    EXPECT_EQ(snaps[3].pic(1, 1, 7, 8),
              "Item 06^\nItem 07|\nItem 08|\nItem 09|\nItem 10|\nItem 11|\nItem 12v");

    struct Step {
        const char *keys;
        int16_t from, result, first;
    };
    for (const Step &s : std::vector<Step>{
             {"Ctrl-PgUp,Enter", 6, 0, 0},
             {"PgDn,Enter", 0, 7, 7},
             {"Down,Down,PgDn,Enter", 7, 16, 14},
             {"PgUp,Enter", 16, 9, 7},
             {"End,Enter", 9, 13, 7},
             {"Home,Enter", 13, 7, 7},
             {"Ctrl-PgUp,Down,Down,Down,Down,PgUp,Enter", 7, 2, 0}, // halfway to the top
             {"Ctrl-PgDn,Up,Up,Up,Up,PgDn,Enter", 2, 27, 23},       // halfway to the end
             {"Ctrl-PgUp,Up,Enter", 27, 0, 0},                      // Up on entry 0: nothing
         }) {
        keys(s.keys);
        EXPECT_EQ(process_menu(&m.menu, &w, s.from), s.result) << s.keys;
        EXPECT_EQ(w.first, s.first) << s.keys;
    }
    // Esc: -1, and the highlight's index stays in current.
    keys("Down,Esc");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), -1);
    EXPECT_EQ(m.hdr.current, 1);
    EXPECT_EQ(menu_key, 27);
    // With up_exit_flag, Up on the first entry ends the menu as Esc does.
    up_exit_flag = 1;
    keys("Up");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), -1);
    EXPECT_EQ(menu_key, 27);
    EXPECT_EQ(menu_sc, 0x48);
    delete_menu(&m.menu, &w);
    EXPECT_EQ(w.saved, nullptr);
    VidSetAttr(0x07);
    expectRestored();
}

TEST_F(MenuTest, SeparatorsAreSkippedAndDrawnAsLines) {
    TestMenu m("", F0_SELREV, F1_BOX, {Sep("x"), E("Open"), Sep(), E("Save"), E("Quit"), Sep()});
    VidSetAttr(0x70);
    MenuWindow w;
    init_menu(&m.menu, &w);
    struct Step {
        const char *keys;
        int16_t from, result;
    };
    for (const Step &s : std::vector<Step>{
             {"Down,Enter", 1, 3},
             {"Down,Down,Down,Enter", 1, 4},
             {"Up,Enter", 3, 1},
             {"Up,Enter", 1, 1},
             {"Home,Enter", 4, 1},
             {"End,Enter", 1, 4},
             {"PgUp,Enter", 4, 1},
             {"PgDn,Enter", 1, 3},
             {"Ctrl-PgDn,Enter", 1, 4},
             {"Ctrl-PgUp,Enter", 4, 1},
             {"x,Enter", 4, 1}, // the separator's hot character passes on to Open
         }) {
        keys(s.keys);
        EXPECT_EQ(process_menu(&m.menu, &w, s.from), s.result) << s.keys;
    }
    snaps.clear();
    keys("Enter");
    process_menu(&m.menu, &w, 3);
    EXPECT_EQ(snaps[0].pic(0, 0, 7, 5),
              "+----+\n|----|\n|Open|\n|----|\n|Save|\n|Quit|\n|----|\n+----+");
    EXPECT_EQ(snaps[0].attr(4, 1), 0x07);
    delete_menu(&m.menu, &w);
    VidSetAttr(0x07);
    expectRestored();
}

TEST_F(MenuTest, HotCharactersWrapAndAreDrawnBold) {
    TestMenu m("", F0_SELREV | F0_HOTBOLD, F1_BOX,
               {E("Apple"), E("~Banana"), E("Avocado"), E("Ch~erry"), E("almond")});
    VidSetAttr(0x70);
    MenuWindow w;
    init_menu(&m.menu, &w);
    struct Step {
        const char *keys;
        int16_t from, result;
    };
    for (const Step &s : std::vector<Step>{{"a,Enter", 0, 2},
                                           {"a,a,Enter", 0, 4},
                                           {"a,a,a,Enter", 0, 0},
                                           {"A,Enter", 4, 0},
                                           {"e,Enter", 0, 3},
                                           {"c,Enter", 1, 1},
                                           {"b,Enter", 3, 1}}) {
        keys(s.keys);
        EXPECT_EQ(process_menu(&m.menu, &w, s.from), s.result) << s.keys;
    }
    snaps.clear();
    keys("Enter");
    process_menu(&m.menu, &w, 0);
    EXPECT_EQ(snaps[0].pic(1, 1, 5, 7), "Apple  \nBanana \nAvocado\nCherry \nalmond ");
    EXPECT_EQ(snaps[0].attr(4, 3), 0x78); // the 'e' of Cherry, bold
    EXPECT_EQ(snaps[0].attr(4, 2), 0x70);
    EXPECT_EQ(snaps[0].attr(2, 1), 0x78); // the 'B' of Banana
    EXPECT_EQ(snaps[0].attr(1, 1), 0x0F); // highlighted Apple: reversed, hot bold
    // letterHotKey: the hot character chooses at once.
    letterHotKey = 1;
    keys("e");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 3);
    delete_menu(&m.menu, &w);
    VidSetAttr(0x07);
    expectRestored();
}

TEST_F(MenuTest, SwapModeDragsTheCurrentEntry) {
    TestMenu m("", F0_SELREV, F1_BOX, {E("A"), E("B"), E("C"), E("D")});
    auto order = [&] {
        std::string s;
        for (const MenuEntry &e : m.entries)
            s += e.text;
        return s;
    };
    VidSetAttr(0x70);
    MenuWindow w;
    init_menu(&m.menu, &w);
    // swap_flag -1: Ins and Del do nothing, Down only moves.
    keys("Del,Down,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 1);
    EXPECT_EQ(swap_flag, -1);
    EXPECT_EQ(order(), "ABCD");
    swap_flag = 1;
    keys("Down,Down,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 2);
    EXPECT_EQ(order(), "BCAD");
    keys("Ins,Down,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 2), 3);
    EXPECT_EQ(swap_flag, 0);
    EXPECT_EQ(order(), "BCAD");
    snaps.clear();
    keys("Del,Up,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 3), 2);
    EXPECT_EQ(swap_flag, 1);
    EXPECT_EQ(order(), "BCDA");
    EXPECT_EQ(snaps[2].pic(1, 1, 4, 1), "B\nC\nD\nA");
    EXPECT_EQ(snaps[2].attr(3, 1), 0x07);
    delete_menu(&m.menu, &w);
    VidSetAttr(0x07);
    expectRestored();
}

TEST_F(MenuTest, KeyNamesSuperExitsExitKeysAndHelp) {
    TestMenu m("", F0_SELREV | F0_TWO | F0_KEYSEL, F1_BOX | F1_HELP,
               {E("Find", -1, 0, "F2", 1, 31), E("Next", -1, 0, "F3", 1, 32),
                E("Undo", -1, 0, "u", 1, -1)});
    VidSetAttr(0x70);
    MenuWindow w;
    init_menu(&m.menu, &w);
    EXPECT_EQ(w.width, 7);
    keys("F3");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 1);
    keys("u");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 2);
    // The help key shows the current entry's help; -1 shows nothing.
    keys("F1,Down,F1,Down,F1,Enter");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 2);
    EXPECT_EQ(helps, (std::vector<int16_t>{31, 32}));
    EXPECT_EQ(help_msg_num, -1);
    // A super exit ends the menu on the current entry.
    super_exit = 1;
    superkey = "F9";
    set_flag(&m.menu, MENU_KEY_SELECT, 0);
    keys("Down,F9");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 1);
    EXPECT_EQ(menu_sc, 0x43);
    // An exit key gives -1; extended_exit makes Tab and Right end the menu.
    exit_key = 0;
    exit_sc = 0x44; // F10
    keys("F10");
    EXPECT_EQ(process_menu(&m.menu, &w, 1), -1);
    exit_key = 27;
    exit_sc = 27;
    extended_exit = 1;
    keys("Down,Tab");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 1);
    keys("Right");
    EXPECT_EQ(process_menu(&m.menu, &w, 0), 0);
    EXPECT_EQ(menu_sc, 0x4D);
    delete_menu(&m.menu, &w);
    VidSetAttr(0x07);
    expectRestored();
}

TEST_F(MenuTest, UnframedTwoColumnListKeepsItsMarksInsideTheSavedArea) {
    // Flags 0, 4 and 5: reverse highlight, second column aligned right.
    TestMenu m("", F0_SELREV | F0_TWO | 0x04, 0,
               {E("~Open", -1, 0, "F3"), E("Save as", -1, 0, "Ctrl-S"), E("Quit", -1, 0, "Alt-X"),
                E("One"), E("Two"), E("Three")});
    menubottomrow = 5;
    keys("Down,Down,Down,Esc");
    EXPECT_EQ(pop_up_menu(&m.menu), -1);
    ASSERT_EQ(snaps.size(), 4u);
    EXPECT_EQ(snaps[0].pic(0, 0, 0, 14), "Open        F3|");
    EXPECT_EQ(snaps[0].pic(1, 0, 1, 13), "Save as Ctrl-S");
    EXPECT_EQ(snaps[0].pic(2, 0, 2, 14), "Quit     Alt-Xv");
    EXPECT_EQ(snaps[3].pic(0, 0, 0, 14), "Save as Ctrl-S^");
    EXPECT_EQ(snaps[3].pic(2, 0, 2, 14), "One           v");
    EXPECT_EQ(snaps[3].pic(1, 0, 1, 13), "Quit     Alt-X");
    EXPECT_EQ(snaps[3].attr(2, 0), 0x07);
    expectRestored();
}

TEST_F(MenuTest, LabelInTheSecondColumn) {
    // Flags 0, 3 and 6 with an option menu: the marks go first, the label
    // (with its hot character) second.
    TestMenu m("", F0_SELREV | F0_HOTBOLD | 0x02, F1_BOX | F1_OPTIONS,
               {E(nullptr, -1, 0, "~Wrap", 1), E(nullptr, -1, 0, "In~dent", 0)});
    support::MenuTables tables({&m.hdr}, {&m.menu});
    keys("d,Enter,Esc");
    EXPECT_EQ(do_act_menu(0), -1);
    EXPECT_EQ(m.entries[0].on, 1);
    EXPECT_EQ(m.entries[1].on, 1);
    EXPECT_EQ(snaps[0].pic(0, 0, 3, 10), "+---------+\n| * Wrap  |\n|   Indent|\n+---------+");
    EXPECT_EQ(snaps[0].attr(1, 4), 0x0F); // W of the highlighted entry, bold
    EXPECT_EQ(snaps[0].attr(2, 6), 0x78); // d of Indent, bold
    EXPECT_EQ(snaps[2].pic(1, 1, 2, 9), " * Wrap  \n * Indent");
    expectRestored();
}

TEST_F(MenuTest, FramedBarWithTitle) {
    // Flags 10, 11 and 12.
    TestMenu bar("Main", 0, 0x20 | F1_BOX | F1_LINEAR,
                 {E("File", MENU_KIND_FUNCTION, 5), E("Help", MENU_KIND_FUNCTION, 6)});
    support::MenuTables tables({&bar.hdr}, {&bar.menu});
    keys("Right,Enter");
    EXPECT_EQ(do_act_menu(0), 6);
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].pic(0, 0, 0, 4), "+----");
    EXPECT_EQ(snaps[0].pic(0, 36, 0, 45), "---Main---");
    EXPECT_EQ(snaps[0].pic(1, 0, 1, 15), "|File   Help    ");
    EXPECT_EQ(snaps[0].pic(1, 79, 2, 79), "|\n+");
    EXPECT_EQ(snaps[1].row, 1);
    EXPECT_EQ(snaps[1].col, 8);
    expectRestored();
}

// ---------------------------------------------------------------- action menus

TEST_F(MenuTest, ListSubmenuOpensToTheRightAndEscReturns) {
    TestMenu top("", F0_SELREV, F1_BOX,
                 {E("Alpha"), E("File", MENU_KIND_SUBMENU, 1), E("Quit", MENU_KIND_FUNCTION, 50)});
    TestMenu sub("", F0_SELREV, F1_BOX,
                 {E("New", MENU_KIND_FUNCTION, 60), E("Open", MENU_KIND_FUNCTION, 61)});
    support::MenuTables tables({&top.hdr, &sub.hdr}, {&top.menu, &sub.menu});
    VIOSETCURPOS(3, 5, 0);
    before = take();
    keys("Down,Enter,Esc,Enter,Down,Enter");
    EXPECT_EQ(do_act_menu(0), 61);
    ASSERT_EQ(snaps.size(), 6u);
    // The list: frame at 3,5; File (row 5) opens its submenu at 6,12.
    EXPECT_EQ(snaps[2].pic(3, 5, 9, 17), "+-----+pqrstu\n"
                                         "|Alpha|qrstuv\n"
                                         "|File |rstuvw\n"
                                         "|Quit |+----+\n"
                                         "+-----+|New |\n"
                                         "nopqrst|Open|\n"
                                         "opqrstu+----+");
    EXPECT_EQ(snaps[2].attr(7, 13), 0x07); // New highlighted
    EXPECT_EQ(snaps[2].attr(5, 6), 0x07);  // File stays highlighted in the list
    // After Esc the submenu is gone and File is highlighted again.
    EXPECT_EQ(snaps[3].pic(6, 12, 9, 17), before.pic(6, 12, 9, 17));
    EXPECT_EQ(snaps[3].attr(5, 6), 0x07);
    EXPECT_EQ(top.hdr.current, 1);
    EXPECT_EQ(sub.hdr.current, 1);
    expectRestored();
}

TEST_F(MenuTest, BarSubmenuOpensBelowAndUpClosesIt) {
    TestMenu bar("", 0, F1_REVERSE | F1_LINEAR,
                 {E("File", MENU_KIND_SUBMENU, 1), E("Edit", MENU_KIND_SUBMENU, 2),
                  E("Run", MENU_KIND_FUNCTION, 30)});
    TestMenu file("", F0_SELREV, F1_BOX,
                  {E("New", MENU_KIND_FUNCTION, 10), E("Save", MENU_KIND_FUNCTION, 11)});
    TestMenu edit("", F0_SELREV, F1_BOX,
                  {E("Cut", MENU_KIND_FUNCTION, 20), E("Copy", MENU_KIND_FUNCTION, 21)});
    support::MenuTables tables({&bar.hdr, &file.hdr, &edit.hdr},
                               {&bar.menu, &file.menu, &edit.menu});
    keys("Down,Up,Right,Down,Enter");
    // Had Up not closed File's submenu, Right would do nothing there and
    // Down, Enter would choose Save (11).
    EXPECT_EQ(do_act_menu(0), 20);
    ASSERT_EQ(snaps.size(), 5u);
    const std::string barRow = std::string("File   Edit   Run   ") + std::string(60, ' ');
    EXPECT_EQ(snaps[0].pic(0, 0, 0, 79), barRow);
    EXPECT_EQ(snaps[0].attr(0, 0), 0x70); // the highlight: File in its own attribute
    EXPECT_EQ(snaps[0].attr(0, 8), 0x07); // the rest: reversed
    // File's submenu previewed under it, without a highlight.
    EXPECT_EQ(snaps[0].pic(1, 0, 4, 5), "+----+\n|New |\n|Save|\n+----+");
    EXPECT_EQ(snaps[0].attr(2, 1), 0x70);
    // Down opened it on its first entry.
    EXPECT_EQ(snaps[1].pic(1, 0, 4, 5), "+----+\n|New |\n|Save|\n+----+");
    EXPECT_EQ(snaps[1].attr(2, 1), 0x07);
    // Up closed it; Right moved to Edit, whose submenu is previewed at column 7.
    EXPECT_EQ(snaps[3].pic(1, 7, 4, 12), "+----+\n|Cut |\n|Copy|\n+----+");
    EXPECT_EQ(snaps[3].pic(1, 0, 4, 6), before.pic(1, 0, 4, 6));
    EXPECT_EQ(snaps[3].attr(0, 7), 0x70);
    EXPECT_EQ(snaps[4].attr(2, 8), 0x07); // Cut highlighted in the open submenu
    EXPECT_EQ(bar.hdr.current, 1);
    expectRestored();
}

TEST_F(MenuTest, BarHotCharactersAndSubmenuKeys) {
    TestMenu bar("", 0, F1_REVERSE | F1_LINEAR,
                 {E("File", MENU_KIND_SUBMENU, 1), E("Edit", MENU_KIND_SUBMENU, 2)});
    TestMenu file(
        "", F0_SELREV | F0_TWO, F1_BOX,
        {E("New", MENU_KIND_FUNCTION, 10, "F2"), E("Save", MENU_KIND_FUNCTION, 11, "F3")});
    TestMenu edit("", F0_SELREV, F1_BOX,
                  {E("Cut", MENU_KIND_FUNCTION, 20), E("~Paste", MENU_KIND_FUNCTION, 22)});
    support::MenuTables tables({&bar.hdr, &file.hdr, &edit.hdr},
                               {&bar.menu, &file.menu, &edit.menu});
    // A hot character of the bar moves there; one of the previewed submenu
    // opens it on that entry.
    keys("e,p,Enter");
    EXPECT_EQ(do_act_menu(0), 22);
    EXPECT_EQ(snaps.size(), 3u);
    // A key named in the previewed submenu's second column acts at once.
    snaps.clear();
    keys("Home,F3");
    EXPECT_EQ(do_act_menu(0), 11);
    EXPECT_EQ(snaps.size(), 2u);
    EXPECT_EQ(subaction_flag, 0);
    // Esc leaves the bar.
    keys("Right,Esc");
    EXPECT_EQ(do_act_menu(0), -1);
    expectRestored();
    // With flag 8 the help key shows the bar entry's help.
    bar.hdr.flags[1] |= F1_HELP;
    bar.entries[0].help = 41;
    bar.entries[1].help = 42;
    keys("Home,F1,Right,F1,Esc");
    EXPECT_EQ(do_act_menu(0), -1);
    EXPECT_EQ(helps, (std::vector<int16_t>{41, 42}));
    expectRestored();
}

TEST_F(MenuTest, ActionSubmenuOfABarShowsFunctionsAndBindings) {
    init_zk_kb();
    TestMenu bar("", 0, F1_REVERSE | F1_LINEAR,
                 {E("Move", MENU_KIND_SUBMENU, 1), E("Opts", MENU_KIND_SUBMENU, 2)});
    // Flags 0, 4, 5, 11, 14 and 15: built from the action list when opened,
    // in the menu colour.
    MenuHeader move = {"Move", 3, 0, {0x8C, 0x13}, 0};
    MenuAction moveActs[3] = {
        {MENU_KIND_FUNCTION, 7}, {MENU_KIND_FUNCTION, 12}, {MENU_KIND_COMMAND, 13}};
    TestMenu opts("", F0_SELREV, F1_BOX, {E("A", -1, 1), E("B", -1, -1), E("C", -1, 2)});
    support::MenuTables tables({&bar.hdr, &move, &opts.hdr}, {&bar.menu, nullptr, &opts.menu},
                               {nullptr, moveActs, nullptr});
    keys("Right,Left,Down,Down,Down,Enter,Up,Enter");
    EXPECT_EQ(do_act_menu(0), 12);
    EXPECT_EQ(commands, (std::vector<int16_t>{13}));
    ASSERT_EQ(snaps.size(), 8u);
    const char *movePic = "+-----------------------+\n"
                          "|Page Up            PgUp|\n"
                          "|Page Down          PgDn|\n"
                          "|Start Of File Ctrl-PgUp|\n"
                          "+-----------------------+";
    EXPECT_EQ(snaps[0].pic(1, 0, 5, 24), movePic);
    EXPECT_EQ(snaps[0].attr(2, 1), 0x70);
    // The preview of Opts leaves out its hidden entry, as the menu will.
    EXPECT_EQ(snaps[1].pic(1, 7, 4, 9), "+-+\n|A|\n|C|\n+-+");
    EXPECT_EQ(snaps[1].pic(1, 0, 5, 6), before.pic(1, 0, 5, 6));
    EXPECT_EQ(snaps[3].pic(1, 0, 5, 24), movePic);
    EXPECT_EQ(snaps[3].attr(2, 1), 0x07);
    // After the command the submenu runs again on the same entry.
    EXPECT_EQ(snaps[6].attr(4, 1), 0x07);
    EXPECT_EQ(move.current, 1);
    expectRestored();
    FreeBindings();
    number_functions = 0;
    function_names = nullptr;
    functionBindings = nullptr;
}

TEST_F(MenuTest, CommandRunsBetweenSavedAndRestoredGlobals) {
    TestMenu m("", F0_SELREV, F1_BOX, {E("One"), E("Cmd", MENU_KIND_COMMAND, 5), E("Two")});
    support::MenuTables tables({&m.hdr}, {&m.menu});
    VIOSETCURPOS(2, 2, 0);
    before = take();
    static Snap during;
    commandHook = [](int16_t) {
        during = take();
        // The command may change the globals and use menus of its own.
        letterHotKey = 1;
        swap_flag = 1;
        menutoprow = 5;
        exit_key = 'q';
        pop_up_flag = 1;
        EXPECT_EQ(alert(1, "Go?"), 0);
        // Scribble over the menu: it is drawn again when run again.
        VidXYPutStr(3, 3, "XXX");
    };
    keys("Down,Enter,Down,Enter,Down,Enter");
    EXPECT_EQ(do_act_menu(0), 2);
    EXPECT_EQ(commands, (std::vector<int16_t>{5}));
    // The command ran with the attribute and cursor of the caller.
    EXPECT_EQ(during.row, 2);
    EXPECT_EQ(during.col, 2);
    EXPECT_EQ(letterHotKey, 0);
    EXPECT_EQ(swap_flag, -1);
    EXPECT_EQ(menutoprow, -1);
    EXPECT_EQ(exit_key, 27);
    // Keys: Down, Enter (the command), the alert's Down and Enter, then the
    // menu again with Cmd highlighted and redrawn.
    ASSERT_EQ(snaps.size(), 6u);
    EXPECT_EQ(snaps[4].pic(2, 2, 6, 6), "+---+\n|One|\n|Cmd|\n|Two|\n+---+");
    EXPECT_EQ(snaps[4].attr(4, 3), 0x07);
    expectRestored();
}

TEST_F(MenuTest, FunctionTwoLevelsDeepClosesEveryMenu) {
    TestMenu a("", F0_SELREV, F1_BOX, {E("Deeper", MENU_KIND_SUBMENU, 1), E("x")});
    TestMenu b("", F0_SELREV, F1_BOX, {E("Deepest", MENU_KIND_SUBMENU, 2), E("y")});
    TestMenu c("", F0_SELREV, F1_BOX, {E("Go", MENU_KIND_FUNCTION, 77), E("z")});
    support::MenuTables tables({&a.hdr, &b.hdr, &c.hdr}, {&a.menu, &b.menu, &c.menu});
    keys("Enter,Enter,Enter");
    EXPECT_EQ(do_act_menu(0), 77);
    EXPECT_EQ(snaps.size(), 3u);
    expectRestored();
    // With subaction_flag the current function is taken without drawing.
    snaps.clear();
    c.hdr.current = 0;
    subaction_flag = 1;
    EXPECT_EQ(do_act_menu(2), 77);
    EXPECT_EQ(subaction_flag, 0);
    EXPECT_TRUE(snaps.empty());
    expectRestored();
    // A current command runs, with the menu already closed, and its number
    // is returned.
    c.entries[1] = E("Cmd", MENU_KIND_COMMAND, 9);
    c.hdr.current = 1;
    subaction_flag = 1;
    static Snap during;
    commandHook = [](int16_t) { during = take(); };
    EXPECT_EQ(do_act_menu(2), 9);
    EXPECT_EQ(commands, (std::vector<int16_t>{9}));
    EXPECT_TRUE(during == before);
    EXPECT_TRUE(snaps.empty());
    expectRestored();
}

TEST_F(MenuTest, DisabledEntryKeepsTheMenuOpen) {
    TestMenu m("", F0_SELREV, F1_BOX, {E("On"), E("Off", MENU_KIND_CHOICE, 0, nullptr, 0)});
    keys("Down,Enter,Up,Enter");
    EXPECT_EQ(pop_up_menu(&m.menu), 0);
    EXPECT_EQ(snaps.size(), 4u);
    expectRestored();
}

TEST_F(MenuTest, OptionMenuTogglesMarks) {
    TestMenu m("", F0_SELREV, F1_BOX | F1_OPTIONS,
               {E("Bold", -1, 0, nullptr, 1), E("Wrap", -1, 0, nullptr, 0)});
    support::MenuTables tables({&m.hdr}, {&m.menu});
    keys("Enter,Down,Enter,Esc");
    EXPECT_EQ(do_act_menu(0), -1);
    EXPECT_EQ(m.entries[0].on, 0);
    EXPECT_EQ(m.entries[1].on, 1);
    ASSERT_EQ(snaps.size(), 4u);
    EXPECT_EQ(snaps[0].pic(0, 0, 3, 8), "+-------+\n|Bold  *|\n|Wrap   |\n+-------+");
    EXPECT_EQ(snaps[3].pic(1, 1, 2, 7), "Bold   \nWrap  *");
    expectRestored();
    // Next time the marks show the new states; keypad minus and plus set them.
    snaps.clear();
    keys("Keypad -,Up,Keypad +,Esc"); // opens on Wrap, the entry last current
    EXPECT_EQ(do_act_menu(0), -1);
    EXPECT_EQ(snaps[0].pic(1, 1, 2, 7), "Bold   \nWrap  *");
    EXPECT_EQ(snaps[3].pic(1, 1, 2, 7), "Bold  *\nWrap   ");
    EXPECT_EQ(m.entries[0].on, 1);
    EXPECT_EQ(m.entries[1].on, 0);
    expectRestored();
}

TEST_F(MenuTest, OptionMenuWithHiddenEntryKeepsItsToggles) {
    TestMenu m("", F0_SELREV, F1_BOX | F1_OPTIONS,
               {E("Bold", -1, 3, nullptr, 1), E("Gone", -1, -1, nullptr, 1),
                E("Wrap", -1, 5, nullptr, 0)});
    support::MenuTables tables({&m.hdr}, {&m.menu});
    keys("Down,Enter,Esc");
    EXPECT_EQ(do_act_menu(0), -1);
    EXPECT_EQ(snaps[0].pic(1, 1, 2, 7), "Bold  *\nWrap   ");
    EXPECT_EQ(m.entries[0].on, 1);
    EXPECT_EQ(m.entries[1].on, 1);
    EXPECT_EQ(m.entries[2].on, 1);
    EXPECT_EQ(m.hdr.current, 2);
    EXPECT_EQ(m.hdr.count, 3);
    expectRestored();
}

TEST_F(MenuTest, HiddenEntriesAreNotShown) {
    TestMenu m("", F0_SELREV, F1_BOX, {E("A", -1, 3), E("B", -1, -1), E("C", -1, 5)});
    keys("Down,Enter");
    EXPECT_EQ(pop_up_menu(&m.menu), 1); // C, the second entry shown
    EXPECT_EQ(snaps[0].pic(0, 0, 3, 2), "+-+\n|A|\n|C|\n+-+");
    EXPECT_EQ(m.hdr.count, 3);
    expectRestored();
    // Hidden entries at the end: the menu is cut before them.
    TestMenu t("", F0_SELREV, F1_BOX, {E("A", -1, 3), E("B", -1, -1), E("C", -1, -1)});
    snaps.clear();
    keys("Down,Enter");
    EXPECT_EQ(pop_up_menu(&t.menu), 0);
    EXPECT_EQ(snaps[0].pic(0, 0, 2, 2), "+-+\n|A|\n+-+");
    EXPECT_EQ(t.hdr.count, 3);
    expectRestored();
    // All hidden: nothing shown, no key read.
    TestMenu h("", F0_SELREV, F1_BOX, {E("A", -1, -1), E("B", -1, -1)});
    snaps.clear();
    EXPECT_EQ(pop_up_menu(&h.menu), -1);
    EXPECT_TRUE(snaps.empty());
    // ignoreAllowed 0 shows them all.
    ignoreAllowed = 0;
    keys("Down,Enter");
    EXPECT_EQ(pop_up_menu(&h.menu), 1);
    expectRestored();
}

TEST_F(MenuTest, PopUpMenuCannotFollowSubmenusElsewhere) {
    TestMenu m("", F0_SELREV, F1_BOX, {E("Sub", MENU_KIND_SUBMENU, 3), E("x")});
    keys("Enter,Down,Enter");
    EXPECT_EQ(pop_up_menu(&m.menu), 1);
    EXPECT_EQ(menu_array, nullptr);
    EXPECT_EQ(header_array, nullptr);
    expectRestored();
}

// ---------------------------------------------------------------- the alert

TEST_F(MenuTest, AlertAnswersAndShowsItselfAgainOnEsc) {
    VIOSETCURPOS(5, 10, 0);
    before = take();
    keys("Enter");
    EXPECT_EQ(alert(1, "Sure?"), 1);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].pic(5, 10, 8, 16), "+Sure?+\n|Yes  |\n|No   |\n+-----+");
    EXPECT_EQ(snaps[0].attr(6, 11), 0x07);
    EXPECT_EQ(snaps[0].attr(7, 11), 0x70);
    expectRestored();
    keys("Enter");
    EXPECT_EQ(alert(0, "Sure?"), 0);
    expectRestored();
    snaps.clear();
    keys("Esc,Down,Enter");
    EXPECT_EQ(alert(1, "Sure?"), 0);
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[1].pic(5, 10, 8, 16), "+Sure?+\n|Yes  |\n|No   |\n+-----+");
    expectRestored();
    // A caller's swap mode never moves "Yes" and "No".
    swap_flag = 1;
    keys("Down,Enter");
    EXPECT_EQ(alert(1, "Sure?"), 0);
    EXPECT_STREQ(aentry[0].text, "Yes");
    EXPECT_EQ(swap_flag, 1);
    swap_flag = -1;
    // With the keyboard exhausted the preselected answer is taken.
    EXPECT_EQ(alert(1, "Sure?"), 1);
    EXPECT_EQ(alert(0, "Sure?"), 0);
    expectRestored();
}

// More topic choices than one menu allocation holds: the first ones are
// offered (the last of them is reached at the end of the list), and
// nothing is written past the entries.
TEST_F(MenuTest, TopicChooserTakesAsManyChoicesAsOneAllocationHolds) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; i++)
        names.push_back("Topic " + std::to_string(i));
    std::vector<HlpTopicChoice> choices;
    for (std::string &n : names)
        choices.push_back(HlpTopicChoice{n.data(), "vol", static_cast<uint32_t>(choices.size())});
    keys("Ctrl-PgDn,Enter");
    int16_t last = MenuChooseTopic("many", choices.data(), 5000);
    EXPECT_EQ(last, static_cast<int16_t>(65535u / sizeof(MenuEntry)) - 1);
    EXPECT_LT(last, 5000);
}
