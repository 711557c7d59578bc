// Forms on the headless screen: the focus loop (inactive items, the ends
// of the item list, Esc, F10, a handler asking to run again), fixed,
// terminated and number fields (their pictures, what an edit stores), the
// text and menu items, and the screen put back by FormFx.  The screen is
// captured at every key read through the journal recorder hook.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/menu.h"
#include "forms/strget.h"
#include "keys/key.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/vid.h"
#include "support/grid_picture.h"
#include "util/memapi.h"

namespace {

struct Snap {
    std::vector<std::string> rows;
    int16_t row = 0, col = 0;
};

Snap take() {
    Snap s;
    for (int16_t r = 0; r < 25; r++)
        s.rows.push_back(HeadlessRowText(r));
    HeadlessCursor(&s.row, &s.col);
    return s;
}

std::vector<Snap> snaps; // the screen before each key read

void onKey(uint8_t, uint8_t) {
    snaps.push_back(take());
}

// The cells of a row from col, n of them.
std::string cells(int16_t row, int16_t col, int16_t n) {
    return HeadlessRowText(row).substr(static_cast<size_t>(col), static_cast<size_t>(n));
}

class FormTest : public ::testing::Test {
protected:
    KeyHooks keepHooks{};
    int16_t keepInsert = 0;
    Form *form = nullptr;

    void SetUp() override {
        HeadlessStart(25, 80, 1);
        keepHooks = keyHooks;
        keyHooks.journalRecord = onKey;
        keepInsert = insrep_flag;
        insrep_flag = 1;
        snaps.clear();
    }
    void TearDown() override {
        FormFree(form);
        keyHooks = keepHooks;
        insrep_flag = keepInsert;
        HeadlessReset();
    }
    void keys(const char *list) { ASSERT_EQ(HeadlessPushKeyNames(list), 0) << list; }

    // A form framed from row 2 to row 10, columns 5 to 60, titled "Test".
    void makeForm(int16_t current = 0) {
        WinRect rect{2, 5, 60, 10};
        form = FormNew(WinNew(&rect, 0x71, "Test", "F10 = Done", nullptr, nullptr), current);
    }
    // A one-row item on row `row` from column 6.
    Item *add(int16_t row, ItemFunc handler, void *data, int16_t active = 1, uint8_t attr = 0x30) {
        WinRect rect{row, 6, 59, row};
        Item *item = ItemNew(&rect, attr, active, handler, data);
        EXPECT_EQ(FormAddItem(form, item), 0);
        return item;
    }
};

// Text fields of width 8 and length 10, terminated.
struct ZField {
    char value[11];
    FieldDesc desc;
    explicit ZField(const char *label, const char *text = "")
        : value{}, desc{FIELD_TEXT, 8, 10, label, value, 111} {
        std::snprintf(value, sizeof value, "%s", text);
    }
};

TEST_F(FormTest, FocusStartsOnTheFirstActiveItemAndStopsAtTheEnds) {
    makeForm(0);
    ZField a("A "), b("B ");
    add(3, ProcessTextItem, const_cast<char *>("Heading"), 0);
    add(4, ProcessFieldZItem, &a.desc);
    add(5, ProcessFieldZItem, &b.desc);
    // On A: Shift+Tab stays; Tab to B; Tab on the last stays; Esc.
    keys("Shift-Tab,Tab,Tab,Esc");
    EXPECT_EQ(FormFx(form), -1);
    ASSERT_EQ(snaps.size(), 4u);
    // The editor's cursor: one column behind the column after the label.
    const int16_t expected[][2] = {{4, 9}, {4, 9}, {5, 9}, {5, 9}};
    for (size_t i = 0; i < snaps.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(snaps[i].row, expected[i][0]);
        EXPECT_EQ(snaps[i].col, expected[i][1]);
    }
    // The first picture: frame, title, footer, the text item and the fields.
    const Snap &s = snaps[0];
    EXPECT_EQ(s.rows[2].substr(27, 6), "\xCDTest\xCD");
    EXPECT_EQ(s.rows[10].substr(25, 10), "F10 = Done");
    EXPECT_EQ(s.rows[3].substr(6, 7), "Heading");
    EXPECT_EQ(s.rows[4].substr(6, 12), "A           ");
    EXPECT_EQ(form->current, 2);
}

TEST_F(FormTest, EscInAFieldCancelsAndKeepsTheValue) {
    makeForm();
    ZField a("Name ", "old");
    add(4, ProcessFieldZItem, &a.desc);
    keys("x,y,Esc");
    EXPECT_EQ(FormFx(form), -1);
    EXPECT_STREQ(a.value, "old");
}

TEST_F(FormTest, F10InAFieldEndsTheFormKeepingWhatWasTyped) {
    makeForm();
    ZField a("Name ", "old"), b("Other ");
    add(4, ProcessFieldZItem, &a.desc);
    add(5, ProcessFieldZItem, &b.desc);
    keys("End,x,F10");
    EXPECT_EQ(FormFx(form), 1);
    EXPECT_STREQ(a.value, "oldx");
    EXPECT_EQ(form->current, 0);
}

TEST_F(FormTest, EnterAndDownMoveOnAndUpMovesBack) {
    makeForm();
    ZField a("A "), b("B "), c("C ");
    add(4, ProcessFieldZItem, &a.desc);
    add(5, ProcessFieldZItem, &b.desc);
    add(6, ProcessFieldZItem, &c.desc);
    keys("1,Enter,2,Down,3,Up,Up,F10");
    EXPECT_EQ(FormFx(form), 1);
    EXPECT_STREQ(a.value, "1");
    EXPECT_STREQ(b.value, "2");
    EXPECT_STREQ(c.value, "3");
    EXPECT_EQ(form->current, 0);
}

TEST_F(FormTest, TerminatedFieldLosesTrailingBlanks) {
    makeForm();
    ZField a("Name ", "abc");
    add(4, ProcessFieldZItem, &a.desc);
    keys("End,Space,Space,Home,Space,F10");
    EXPECT_EQ(FormFx(form), 1);
    EXPECT_STREQ(a.value, " abc");
    EXPECT_EQ(std::string(a.value, sizeof a.value), std::string(" abc\0\0\0\0\0\0\0", 11));
}

TEST_F(FormTest, TerminatedValueLongerThanTheWidthIsDrawnWhole) {
    makeForm();
    ZField a("N ", "0123456789"), b("M ", "ab");
    add(4, ProcessFieldZItem, &a.desc, 1, 0x30);
    add(5, ProcessFieldZItem, &b.desc, 1, 0x30);
    FormDisplay(form);
    EXPECT_EQ(cells(4, 6, 14), "N  0123456789 ");
    EXPECT_EQ(cells(5, 6, 14), "M  ab         ");
    EXPECT_EQ(HeadlessAttr(4, 7), 0x71); // label and gap in the form's colour
    EXPECT_EQ(HeadlessAttr(4, 8), 0x71);
    EXPECT_EQ(HeadlessAttr(4, 9), 0x30);  // the value in the item's
    EXPECT_EQ(HeadlessAttr(5, 16), 0x30); // blanks up to the width
    EXPECT_EQ(HeadlessAttr(5, 17), 0x71);
    EXPECT_EQ(HeadlessAttr(2, 28), 0x17); // the title reversed on the frame
}

TEST_F(FormTest, FixedFieldKeepsExactlyItsLength) {
    makeForm();
    char value[6] = {'a', 'b', ' ', ' ', ' ', '#'}; // five characters, no terminator
    FieldDesc desc{FIELD_TEXT, 5, 5, "F ", value, 0};
    add(4, ProcessFieldItem, &desc);
    FormDisplay(form);
    EXPECT_EQ(cells(4, 6, 8), "F  ab   ");
    keys("End,c,F10");
    EXPECT_EQ(FormProcess(form), 1);
    EXPECT_EQ(std::string(value, 6), "abc  #");
}

TEST_F(FormTest, NumberField) {
    makeForm();
    int16_t number = 42;
    FieldDesc desc{FIELD_NUMBER, 5, 5, "Count", &number, 7};
    add(4, ProcessFieldItem, &desc);
    FormDisplay(form);
    EXPECT_EQ(cells(4, 6, 11), "Count    42");
    EXPECT_EQ(HeadlessAttr(4, 12), 0x30);
    // What an edit stores, by the text left in the field (Ctrl-D empties it).
    struct Case {
        const char *keys;
        int16_t stored;
        const char *shown;
        int16_t result;
    } cases[] = {
        {"Ctrl-D,a,b,c,Enter", 0, "    0", 0},      {"Ctrl-D,7,x,Enter", 7, "    7", 0},
        {"Ctrl-D,-,5,Enter", -5, "   -5", 0},       {"Ctrl-D,7,0,0,0,0,Enter", 4464, " 4464", 0},
        {"Ctrl-D,Space,1,2,Enter", 12, "   12", 0}, {"Ctrl-D,9,Esc", 12, "   12", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        keys(c.keys);
        EXPECT_EQ(ProcessFieldItem(form->items[0], 1, &desc), c.result);
        EXPECT_EQ(number, c.stored);
        EXPECT_EQ(cells(4, 12, 5), c.shown);
    }
}

// Counts its mode-1 runs: 1 (run again) twice, then 2 (done).
int16_t againRuns = 0;
int16_t AgainHandler(Item *, int16_t mode, void *) {
    if (mode != 1)
        return 0;
    return ++againRuns < 3 ? ITEM_AGAIN : ITEM_DONE;
}

TEST_F(FormTest, HandlerReturningOneRunsAgainWithoutAKey) {
    makeForm();
    add(4, AgainHandler, nullptr);
    againRuns = 0;
    keys("Esc");
    EXPECT_EQ(FormProcess(form), 1);
    EXPECT_EQ(againRuns, 3);
    EXPECT_TRUE(snaps.empty());
    EXPECT_FALSE(HeadlessKeysExhausted());
}

TEST_F(FormTest, FormWithoutActiveItemEndsAtOnce) {
    makeForm(1);
    add(4, ProcessTextItem, const_cast<char *>("only text"), 0);
    keys("Enter");
    EXPECT_EQ(FormProcess(form), -1);
    EXPECT_TRUE(snaps.empty());
}

TEST_F(FormTest, FormFxPutsTheScreenBack) {
    grid::fillPattern(25, 80);
    std::vector<uint8_t> before = grid::snapshot(25, 80);
    makeForm();
    ZField a("A ");
    add(4, ProcessFieldZItem, &a.desc);
    keys("q,F10");
    EXPECT_EQ(FormFx(form), 1);
    EXPECT_EQ(grid::snapshot(25, 80), before);
    EXPECT_STREQ(a.value, "q");
}

// A menu item and a field: Down moves in the menu, Tab leaves it for the
// field, Shift+Tab comes back, F10 ends the form.
TEST_F(FormTest, MenuItemRunsInsideTheForm) {
    MenuEntry entries[] = {{"One", nullptr, 0x30, 1, MENU_KIND_CHOICE, 0, -1},
                           {"Two", nullptr, 0x30, 1, MENU_KIND_CHOICE, 1, -1}};
    MenuHeader header{"", 2, 0, {0x80, 0x00}, 0};
    Menu menu{&header, entries};
    makeForm();
    ZField a("A ");
    WinRect rect{4, 6, 20, 8};
    FormAddItem(form, ItemNew(&rect, 0x30, 1, ProcessMenuItem, &menu));
    add(9, ProcessFieldZItem, &a.desc);
    FormDisplay(form);
    EXPECT_EQ(cells(4, 6, 3), "One");
    EXPECT_EQ(cells(5, 6, 3), "Two");
    keys("Down,Tab,z,Shift-Tab,F10");
    EXPECT_EQ(FormProcess(form), 1);
    EXPECT_EQ(header.current, 1);
    EXPECT_STREQ(a.value, "z");
    EXPECT_EQ(form->current, 0);
    EXPECT_EQ(extended_exit, 0);
    EXPECT_EQ(exit_sc, 27);
}

TEST(TrimLen, CountsWithoutTrailingBlanks) {
    EXPECT_EQ(TrimLen("ab  ", 4), 2);
    EXPECT_EQ(TrimLen("ab  ", 1), 1);
    EXPECT_EQ(TrimLen("    ", 4), 0);
    EXPECT_EQ(TrimLen(" a b", 4), 4);
    EXPECT_EQ(TrimLen("", 0), 0);
}

} // namespace

// Records that cannot be had end the program with the allocator's message.
TEST(FormRecords, AllocationFailuresEndWithStatusTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WinRect rect{0, 0, 10, 1};
    struct Way {
        const char *tag;
        void (*make)(const WinRect *);
    } ways[] = {
        {"ItemNew", [](const WinRect *r) { ItemNew(r, 0, 1, ProcessTextItem, nullptr); }},
        {"FormNew", [](const WinRect *) { FormNew(nullptr, 0); }},
        {"FormAddItem",
         [](const WinRect *r) {
             Form *f = FormNew(nullptr, 0);
             Item *i = ItemNew(r, 0, 1, ProcessTextItem, nullptr);
             memFailHook = [](uint32_t) { return true; };
             FormAddItem(f, i);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.tag);
        std::string message =
            std::string("cannot (re)?allocate [0-9]+ bytes \\[") + way.tag + "\\]";
        EXPECT_EXIT(
            {
                dup2(2, 1);
                if (std::strcmp(way.tag, "FormAddItem") != 0)
                    memFailHook = [](uint32_t) { return true; };
                way.make(&rect);
                std::exit(0);
            },
            ::testing::ExitedWithCode(2), message);
    }
}
