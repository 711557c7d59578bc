// The documentation generator's menus, in process: the 18 menus built from
// the tables (titles, help numbers, flags and actions in order, checked
// against a list written out here), their entries as make_act_menu fills
// them, and the menu search that gives the "Menu:" line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "forms/menu.h"
#include "keys/zkkb.h"
#include "screen/mem_fail.h"
#include "../../qvman/manual.h"

namespace {

struct Expected {
    const char *title;
    int16_t help;
    const char *actions; // function numbers; "S" and a number for a submenu
};

// clang-format off
const Expected kMenus[MAN_MENUS] = {
    {"Main menu", 0, "S11 S16 S5 S12 S7 S13"},
    {"Cursor Movement", 212, "6 11 8 9 16 15 17 18 70 65 5 10 7 12 13 14 67 123"},
    {"Find & Replace", 213, "66 121 78 93 122 102 131"},
    {"Cut & Paste", 214, "21 31 29 23 24 25 26 28 129 33 34 35 36 37 39 30"},
    {"Color", 254, "59 60 155 103 156 157 163 158 159"},
    {"Windows", 216, "56 55 57 128 151 58 164 165"},
    {"Insert & Change", 217, "19 72 73 71 119 69 75 80 104 40 120 110 152 153 101"},
    {"Options", 220, "61 88 154 79 S4 125 111 114 115 1 2"},
    {"Undo", 256, "81 85 105"},
    {"Macros", 218, "82 84 106 108 98 133 116 3 4 148 149"},
    {"Word Processing", 219, "90 76 100 117 62 89 95 63 77"},
    {"File", 221, "74 97 53 94 99 107 86 109"},
    {"Run", 252, "145 134 135 132 136 S14"},
    {"Help", 126, "126 143 160 161 162"},
    {"Operating System Services", 237, "127 52 51"},
    {"Language", 253, "142 124 139 140 141 118"},
    {"Edit", 255, "S1 S6 S17 S2 S3 S8 S9 S10 S15"},
    {"Delete", 257, "68 146 20 147 112 144 83 64 91 150 96"},
};
// clang-format on

class Menus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_zk_kb();
        ManInitMenus();
    }
};

TEST_F(Menus, TablesAndBuiltMenus) {
    EXPECT_EQ(header_array, manHeaders);
    EXPECT_EQ(menu_array, manMenus);
    EXPECT_EQ(manHeaders[MAN_MENUS], nullptr);
    EXPECT_EQ(manActions[MAN_MENUS], nullptr);
    for (int16_t m = 0; m < MAN_MENUS; m++) {
        SCOPED_TRACE(kMenus[m].title);
        const Menu *menu = manMenus[m];
        ASSERT_NE(menu, nullptr);
        const MenuHeader *h = menu->header;
        ASSERT_EQ(h, manHeaders[m]);
        EXPECT_STREQ(h->title, kMenus[m].title);
        EXPECT_EQ(h->help, kMenus[m].help);
        EXPECT_EQ(h->current, 0);
        EXPECT_EQ(h->flags[0], 0x8D);
        EXPECT_EQ(h->flags[1], 0xB3);
        std::istringstream words(kMenus[m].actions);
        std::vector<std::string> actions;
        for (std::string w; words >> w;)
            actions.push_back(w);
        ASSERT_EQ(h->count, static_cast<int16_t>(actions.size()));
        for (int16_t i = 0; i < h->count; i++) {
            const MenuEntry &e = menu->entries[i];
            bool sub = actions[i][0] == 'S';
            int16_t n = static_cast<int16_t>(std::stoi(actions[i].substr(sub ? 1 : 0)));
            EXPECT_EQ(manActions[m][i].kind, sub ? MENU_KIND_SUBMENU : MENU_KIND_FUNCTION);
            EXPECT_EQ(manActions[m][i].number, n);
            EXPECT_EQ(e.kind, manActions[m][i].kind);
            EXPECT_EQ(e.number, n);
            EXPECT_EQ(e.on, 1);
            EXPECT_EQ(e.attr, byMenuColor);
            if (sub) {
                EXPECT_STREQ(e.text, kMenus[n].title);
                EXPECT_STREQ(e.text2, " \xCD\x10");
                EXPECT_EQ(e.help, kMenus[n].help);
            } else {
                EXPECT_STREQ(e.text, zk_function_names[n]);
                EXPECT_STREQ(e.text2, functionBindings[n]);
                EXPECT_EQ(e.help, n);
            }
        }
    }
}

TEST_F(Menus, FirstMenuOfAFunction) {
    EXPECT_STREQ(ManFunctionMenu(7), "Cursor Movement");
    EXPECT_STREQ(ManFunctionMenu(66), "Find & Replace");
    EXPECT_STREQ(ManFunctionMenu(142), "Language");
    EXPECT_STREQ(ManFunctionMenu(126), "Help");
    EXPECT_EQ(ManFunctionMenu(113), nullptr); // Self Insert is in no menu
    EXPECT_EQ(ManFunctionMenu(27), nullptr);
    // Submenu numbers never match, so the two menus of submenus are never
    // the answer; every function listed has the first menu listing it.
    for (int16_t n = 0; n < 256; n++) {
        const char *first = nullptr;
        for (int16_t m = 0; m < MAN_MENUS && first == nullptr; m++) {
            std::istringstream words(kMenus[m].actions);
            for (std::string w; words >> w;) {
                if (w == std::to_string(n))
                    first = kMenus[m].title;
            }
        }
        const char *got = ManFunctionMenu(n);
        EXPECT_EQ(got == nullptr, first == nullptr) << n;
        if (got != nullptr && first != nullptr) {
            EXPECT_STREQ(got, first) << n;
        }
    }
}

// Building a menu without memory ends the program with status 2 and the
// tag of what could not be had: the record, then its entries.
TEST(MenusDeath, AllocationFailuresEndWithTheirTags) {
    auto tag = [](size_t bytes, const char *name) {
        return "cannot allocate " + std::to_string(bytes) + " bytes \\[" + name + "\\]";
    };
    struct Case {
        uint32_t failing;
        std::string message;
    } cases[] = {
        {1, tag(sizeof(Menu), "InitMenu")},
        {2, tag(6 * sizeof(MenuEntry), "InitManual")},  // menu 0's six entries
        {4, tag(18 * sizeof(MenuEntry), "InitManual")}, // menu 1's eighteen
    };
    for (const Case &c : cases) {
        EXPECT_EXIT(
            {
                dup2(2, 1); // the message goes to standard output
                memfail::failAt(c.failing);
                ManInitMenus();
            },
            testing::ExitedWithCode(2), c.message);
    }
}

} // namespace
