// MENU: the menu model and the action menus.  Owns the menu-wide globals,
// the application's menu tables (header_array, act_array, menu_array), the
// builders that fill entries from headers and action lists, copying and
// filtering of menus, the save and restore of the globals around a nested
// command, and do_act_menu / pop_up_menu / alert, which open a menu by its
// number, run it (menudisp.cpp draws it and runs its keys) and act on the
// chosen entry.  Menus never touch the screen except through Vid calls.
#include "forms/menu.h"

#include <cstring>

#include "forms/iou.h"
#include "forms/menudisp.h"
#include "help/xbtree.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "keys/keyname.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/vid.h"
#include "util/memapi.h"
#include "util/str.h"

MenuHeader **header_array = nullptr;
MenuAction **act_array = nullptr;
Menu **menu_array = nullptr;

int16_t pop_up_flag = 1;
int16_t up_exit_flag = 0;
const char *on_option_str = " \xFB";
const char *off_option_str = "  ";
int16_t extended_exit = 0;
int16_t extended_enter = 0;
uint8_t exit_key = KEY_ESC;
uint8_t exit_sc = 27;
uint8_t menu_key = 0;
uint8_t menu_sc = 0;
int16_t super_exit = 0;
const char *superkey = nullptr;
int16_t letterHotKey = 0;
int16_t menutoprow = -1;
int16_t menubottomrow = -1;
int16_t swap_flag = -1;
Menu *sub_mptr = nullptr;
int16_t sub_select = -1;
int16_t subaction_flag = 0;
uint8_t byMenuColor = 0x70;
char cMenuHotChar = '~';
const char *superkeySep = ",";
int16_t help_function_number = 126;
int16_t ignoreAllowed = 1;

// Number of entries of the menu tables while pop_up_menu has replaced them
// by its one-element tables; -1 while the application's tables are in use
// (their length is the application's business).
int16_t menuTableLimit = -1;

// The default menu command hook: does nothing.  A program's own
// process_command replaces it.
__attribute__((weak)) void process_command(int16_t) {}

// The alert's menu: reverse highlight, title on the frame, box.
MenuHeader alert_hdr = {nullptr, 2, 0, {0x80, 0x30}, 0};
// clang-format off
MenuEntry aentry[2] = {
    {"Yes", "", 7, 1, MENU_KIND_CHOICE, 0, 201},
    {"No", "", 7, 1, MENU_KIND_CHOICE, 0, 201},
};
// clang-format on
Menu alert_menu = {&alert_hdr, aentry};

static const char kSubmenuMark[] = " \xCD\x10"; // blank, double line, triangle
static const char kCopyTag[] = "Copy Menu";

// ---------------------------------------------------------------- flags and texts

int16_t get_flag(const Menu *menu, int16_t n) {
    return getbit(menu->header->flags, static_cast<uint16_t>(n));
}

void set_flag(Menu *menu, int16_t n, int16_t value) {
    setbit(menu->header->flags, static_cast<uint16_t>(n), value);
}

int16_t menu_strlen(const char *text) {
    if (text == nullptr)
        return 0;
    int16_t n = 0;
    for (const char *p = text; *p != '\0' && *p != '\r'; p++)
        if (*p != cMenuHotChar)
            n++;
    return n;
}

const char *lookup_function(int16_t n) {
    if (functionBindings == nullptr || n < 0 || n >= number_functions ||
        functionBindings[n] == nullptr)
        return "";
    return functionBindings[n];
}

int16_t lookup_binding(uint8_t character, uint8_t scanCode) {
    return KeyLookupTrans(character, scanCode);
}

// ---------------------------------------------------------------- builders

// The name of editor function n, or an empty text beyond the table.
static const char *function_name(int16_t n) {
    if (function_names == nullptr || n < 0 || n >= number_functions || function_names[n] == nullptr)
        return "";
    return function_names[n];
}

// Header number n of the application's tables, or null when there is none.
MenuHeader *menu_header(int16_t n) {
    if (header_array == nullptr || n < 0 || (menuTableLimit >= 0 && n >= menuTableLimit))
        return nullptr;
    return header_array[n];
}

void make_act_menu(Menu *menu, MenuHeader *header, const MenuAction *actions) {
    menu->header = header;
    bool color = get_flag(menu, MENU_COLOR);
    bool help = get_flag(menu, MENU_HELP);
    for (int16_t i = 0; i < header->count; i++) {
        MenuEntry *e = &menu->entries[i];
        e->on = 1;
        if (color)
            e->attr = byMenuColor;
        e->kind = actions[i].kind;
        e->number = actions[i].number;
        MenuHeader *sub = nullptr;
        if (e->kind == MENU_KIND_FUNCTION || e->kind == MENU_KIND_COMMAND) {
            e->text = function_name(e->number);
            e->text2 = lookup_function(e->number);
        } else {
            sub = menu_header(e->number);
            e->text = sub != nullptr && sub->title != nullptr ? sub->title : "";
            e->text2 = kSubmenuMark;
        }
        if (help) {
            if (e->kind == MENU_KIND_FUNCTION || e->kind == MENU_KIND_COMMAND)
                e->help = e->number;
            else
                e->help = sub != nullptr ? sub->help : -1;
        }
    }
}

void make_opt_menu(Menu *menu) {
    bool color = get_flag(menu, MENU_COLOR);
    bool options = get_flag(menu, MENU_OPTIONS);
    bool second = get_flag(menu, MENU_LABEL_SECOND);
    for (int16_t i = 0; i < menu->header->count; i++) {
        MenuEntry *e = &menu->entries[i];
        if (color)
            e->attr = byMenuColor;
        if (options) {
            const char *mark = e->on == 1 ? on_option_str : off_option_str;
            if (second)
                e->text = mark;
            else
                e->text2 = mark;
        }
    }
}

int16_t make_menu(Menu *menu) {
    for (int16_t i = 0; i < menu->header->count; i++)
        menu->entries[i].attr = byMenuColor;
    return menu->header->count;
}

// ---------------------------------------------------------------- copies and hidden entries

Menu *CopyMenu(const Menu *menu) {
    int16_t count = menu->header->count > 0 ? menu->header->count : 0;
    Menu *copy = static_cast<Menu *>(MemMallocExit(sizeof(Menu), kCopyTag));
    copy->header = static_cast<MenuHeader *>(MemMallocExit(sizeof(MenuHeader), kCopyTag));
    *copy->header = *menu->header;
    // At least one record, so that an empty menu still owns a block.
    uint16_t bytes = static_cast<uint16_t>((count > 0 ? count : 1) * sizeof(MenuEntry));
    copy->entries = static_cast<MenuEntry *>(MemMallocExit(bytes, kCopyTag));
    if (count > 0)
        memcpy(copy->entries, menu->entries, static_cast<size_t>(count) * sizeof(MenuEntry));
    return copy;
}

void FreeMenu(Menu *menu) {
    if (menu == nullptr)
        return;
    MemFree(menu->entries);
    MemFree(menu->header);
    MemFree(menu);
}

int16_t IsIgnorePresent(const Menu *menu, int16_t *firstHidden) {
    if (!ignoreAllowed)
        return 0;
    int16_t count = menu->header->count;
    int16_t i = 0;
    while (i < count && menu->entries[i].number >= 0)
        i++;
    if (i >= count)
        return 0;
    *firstHidden = i;
    for (int16_t j = i + 1; j < count; j++)
        if (menu->entries[j].number >= 0)
            return 1;
    return 2;
}

void CompressMenu(Menu *menu) {
    int16_t kept = 0;
    for (int16_t i = 0; i < menu->header->count; i++)
        if (menu->entries[i].number >= 0)
            menu->entries[kept++] = menu->entries[i];
    menu->header->count = kept;
}

// ---------------------------------------------------------------- globals

MenuGlobals *PushGlobals() {
    // A command must not run with globals that cannot be put back: the
    // exiting allocator ends the program when memory is gone.
    MenuGlobals *g = static_cast<MenuGlobals *>(MemMallocExit(sizeof(MenuGlobals), "PushGlobals"));
    g->pop_up_flag = pop_up_flag;
    g->up_exit_flag = up_exit_flag;
    g->on_option_str = on_option_str;
    g->off_option_str = off_option_str;
    g->extended_exit = extended_exit;
    g->extended_enter = extended_enter;
    g->exit_key = exit_key;
    g->exit_sc = exit_sc;
    g->menu_key = menu_key;
    g->menu_sc = menu_sc;
    g->super_exit = super_exit;
    g->superkey = superkey;
    g->letterHotKey = letterHotKey;
    g->menutoprow = menutoprow;
    g->menubottomrow = menubottomrow;
    g->swap_flag = swap_flag;
    g->sub_mptr = sub_mptr;
    g->sub_select = sub_select;
    g->subaction_flag = subaction_flag;
    return g;
}

void PopGlobals(const MenuGlobals *g) {
    if (g == nullptr)
        return;
    pop_up_flag = g->pop_up_flag;
    up_exit_flag = g->up_exit_flag;
    on_option_str = g->on_option_str;
    off_option_str = g->off_option_str;
    extended_exit = g->extended_exit;
    extended_enter = g->extended_enter;
    exit_key = g->exit_key;
    exit_sc = g->exit_sc;
    menu_key = g->menu_key;
    menu_sc = g->menu_sc;
    super_exit = g->super_exit;
    superkey = g->superkey;
    letterHotKey = g->letterHotKey;
    menutoprow = g->menutoprow;
    menubottomrow = g->menubottomrow;
    swap_flag = g->swap_flag;
    sub_mptr = g->sub_mptr;
    sub_select = g->sub_select;
    subaction_flag = g->subaction_flag;
}

// ---------------------------------------------------------------- super exits

static bool same_name_nocase(const char *a, const char *b, size_t n) {
    return strlen(b) == n && AsciiSameBytes(a, b, n);
}

int16_t SuperExitCheck(uint8_t character, uint8_t scanCode) {
    if (!super_exit || superkey == nullptr)
        return 0;
    const char *name = KeyName(character, scanCode);
    if (name == nullptr || *name == '\0')
        return 0;
    char *work = StringNew(superkey);
    if (work == nullptr)
        return 0;
    const char *sep = superkeySep != nullptr ? superkeySep : "";
    int16_t found = 0;
    for (char *p = work; *p != '\0' && !found;) {
        size_t skip = strspn(p, sep);
        p += skip;
        size_t len = strcspn(p, sep);
        if (len > 0 && same_name_nocase(p, name, len))
            found = 1;
        p += len;
    }
    MemFree(work);
    return found;
}

// ---------------------------------------------------------------- action menus

// ---------------------------------------------------------------- picking a menu of the tables

// Picks menu m of the tables (step 2 of do_act_menu); false when there is
// none.  A negative m takes menu -m as it stands, without option or action
// set-up.
static bool pick_from_tables(int16_t m, MenuPicked *p) {
    int16_t n = m < 0 ? static_cast<int16_t>(-m) : m;
    MenuHeader *hdr = menu_header(n);
    if (hdr == nullptr)
        return false;
    const uint8_t *flags = hdr->flags;
    // While pop_up_menu's one-element tables are in use, act_array still
    // belongs to the application and says nothing about this menu.
    bool actions = m >= 0 && getbit(flags, MENU_OPTIONS) == 0 && getbit(flags, MENU_ACTIONS) != 0 &&
                   menuTableLimit < 0;
    if (actions) {
        if (act_array == nullptr || act_array[n] == nullptr)
            return false;
        uint16_t count = hdr->count > 0 ? static_cast<uint16_t>(hdr->count) : 1;
        p->built = static_cast<MenuEntry *>(zk_calloc(count, sizeof(MenuEntry)));
        p->local.entries = p->built;
        make_act_menu(&p->local, hdr, act_array[n]);
        p->menu = &p->local;
        return true;
    }
    Menu *tabled = menu_array != nullptr ? menu_array[n] : nullptr;
    if (tabled == nullptr || tabled->header == nullptr || tabled->entries == nullptr)
        return false;
    p->menu = tabled;
    if (m >= 0 && getbit(flags, MENU_OPTIONS))
        make_opt_menu(tabled);
    else if (getbit(flags, MENU_COLOR))
        make_menu(tabled);
    return true;
}

// Replaces the menu by a copy without its hidden entries (step 3).
static void pick_hide(MenuPicked *p) {
    int16_t firstHidden = 0;
    p->original = p->menu;
    int16_t r = IsIgnorePresent(p->menu, &firstHidden);
    if (r == 1) {
        p->copy = CopyMenu(p->menu);
        CompressMenu(p->copy);
        p->menu = p->copy;
    } else if (r == 2) {
        Menu *s = static_cast<Menu *>(MemMallocExit(sizeof(Menu), kCopyTag));
        s->header = static_cast<MenuHeader *>(MemMallocExit(sizeof(MenuHeader), kCopyTag));
        *s->header = *p->menu->header;
        s->header->count = firstHidden;
        s->entries = p->menu->entries;
        p->shortened = s;
        p->menu = s;
    }
}

bool MenuPick(int16_t m, MenuPicked *p) {
    *p = MenuPicked{};
    if (!pick_from_tables(m, p))
        return false;
    pick_hide(p);
    // An option menu shows its marks in the second column: set before
    // placing, so that the width makes room for them.
    if (get_flag(p->menu, MENU_OPTIONS) && !get_flag(p->menu, MENU_LINEAR))
        set_flag(p->menu, MENU_TWO_COLUMNS, 1);
    return true;
}

// The states toggled in a copy without hidden entries, and its current
// entry, go back to the entries they came from.
static void pick_write_back(const Menu *copy, Menu *menu) {
    int16_t j = 0;
    for (int16_t i = 0; i < menu->header->count && j < copy->header->count; i++) {
        if (menu->entries[i].number < 0)
            continue;
        menu->entries[i].on = copy->entries[j].on;
        if (j == copy->header->current)
            menu->header->current = i;
        j++;
    }
}

void MenuPickRelease(MenuPicked *p) {
    if (p->copy != nullptr)
        pick_write_back(p->copy, p->original);
    MemFree(p->built);
    FreeMenu(p->copy);
    if (p->shortened != nullptr) {
        MemFree(p->shortened->header);
        MemFree(p->shortened);
    }
    *p = MenuPicked{};
}

// ---------------------------------------------------------------- action menus

// One opened level of do_act_menu: the menu shown and what it owns.
struct ActLevel {
    MenuPicked pick; // the menu (pick.menu) and its allocations
    Menu *menu;      // = pick.menu
    MenuWindow win;
    int16_t curRow, curCol; // cursor at entry
    uint8_t attr;           // attribute at entry
};

// Puts back what this level changed and frees what it owns (step 10).
static void act_close(ActLevel *lv, bool shown) {
    if (shown)
        delete_menu(lv->menu, &lv->win);
    MenuPickRelease(&lv->pick);
    lv->menu = nullptr;
    VidSetAttr(lv->attr);
    VIOSETCURPOS(lv->curRow, lv->curCol, 0);
}

// Runs command n between saved and restored menu globals.
static void run_command(int16_t n) {
    MenuGlobals *saved = PushGlobals();
    process_command(n);
    PopGlobals(saved);
    MemFree(saved);
}

// A kind-2 entry while the menu stays open: the command runs with the
// caller's attribute and cursor, the menu's attribute comes back after it.
static void act_command(ActLevel *lv, int16_t number) {
    VidSetAttr(lv->attr);
    VIOSETCURPOS(lv->curRow, lv->curCol, 0);
    run_command(number);
    VidSetAttr(byMenuColor);
}

// True when a list ended with Left or Right while those keys end menus.
static bool left_right_exit() {
    return extended_exit && menu_key == 0 && (menu_sc == SCAN_LEFT || menu_sc == SCAN_RIGHT);
}

// Step 8: runs the shown menu until a usable choice or -1.
static int16_t act_run(ActLevel *lv, int16_t sel) {
    Menu *menu = lv->menu;
    MenuEntry *e = menu->entries;
    if (get_flag(menu, MENU_LINEAR)) {
        do {
            sub_select = -1;
            sel = process_linear_menu(menu, &lv->win, sel);
        } while (sel != -1 && !e[sel].on);
        return sel;
    }
    bool options = get_flag(menu, MENU_OPTIONS);
    if (options)
        set_flag(menu, MENU_TWO_COLUMNS, 1);
    for (;;) {
        sel = process_menu(menu, &lv->win, sel);
        if (left_right_exit() && sel >= 0) {
            menu->header->current = sel;
            sel = -1;
        }
        if (sel < 0)
            return sel;
        if (options)
            e[sel].on = e[sel].on == 0 ? 1 : 0;
        else if (e[sel].on)
            return sel;
    }
}

// Opens the submenu of entry sel (kind 0); its result, -1 to go on.
static int16_t act_submenu(ActLevel *lv, int16_t sel) {
    Menu *menu = lv->menu;
    int16_t number = menu->entries[sel].number;
    int16_t row = 0, col = 0;
    MenuGetCursor(&row, &col);
    int16_t keepTop = menutoprow, keepUp = up_exit_flag, keepPop = pop_up_flag;
    if (get_flag(menu, MENU_LINEAR)) {
        up_exit_flag = 1;
        VIOSETCURPOS(row + 1, col, 0);
        MenuHeader *sub = menu_header(number);
        if (sub_select != -1 && sub != nullptr)
            sub->current = sub_select;
    } else {
        up_exit_flag = 0;
        row = lv->win.top + sel - lv->win.first;
        VIOSETCURPOS(row + 1, lv->win.left + lv->win.width + 1, 0);
    }
    pop_up_flag = 1;
    int16_t r = do_act_menu(number);
    menutoprow = keepTop;
    up_exit_flag = keepUp;
    pop_up_flag = keepPop;
    return r;
}

// Steps 1 to 6: picks the menu, drops hidden entries and places it; false
// (with everything put back) when there is nothing to show.
static bool act_open(int16_t m, ActLevel *lv) {
    MenuGetCursor(&lv->curRow, &lv->curCol);
    lv->attr = VidGetAttr();
    VidSetAttr(byMenuColor);
    if (!MenuPick(m, &lv->pick)) {
        act_close(lv, false);
        return false;
    }
    lv->menu = lv->pick.menu;
    MenuHeader *hdr = lv->menu->header;
    if (hdr->count <= 0) {
        act_close(lv, false);
        return false;
    }
    if (hdr->current < 0)
        hdr->current = 0;
    if (hdr->current >= hdr->count)
        hdr->current = static_cast<int16_t>(hdr->count - 1);
    if (pop_up_flag)
        init_menu(lv->menu, &lv->win);
    else
        MenuInit(lv->menu, &lv->win);
    return true;
}

// Step 7: with subaction_flag, a current function or command is taken at
// once, without showing the menu.  True when it was (result in *result).
static bool act_subaction(ActLevel *lv, int16_t *result) {
    if (!subaction_flag)
        return false;
    subaction_flag = 0;
    const MenuEntry *e = &lv->menu->entries[lv->menu->header->current];
    int16_t kind = e->kind, number = e->number;
    if (kind != MENU_KIND_FUNCTION && kind != MENU_KIND_COMMAND)
        return false;
    act_close(lv, true);
    if (kind == MENU_KIND_COMMAND)
        run_command(number);
    *result = number;
    return true;
}

int16_t do_act_menu(int16_t m) {
    ActLevel lv = {};
    if (!act_open(m, &lv))
        return -1;
    int16_t sel = lv.menu->header->current;
    int16_t result = -1;
    if (act_subaction(&lv, &result))
        return result;
    for (;;) {
        sel = act_run(&lv, sel);
        if (sel < 0)
            break;
        lv.menu->header->current = sel;
        const MenuEntry *e = &lv.menu->entries[sel];
        if (e->kind == MENU_KIND_COMMAND) {
            act_command(&lv, e->number);
            continue;
        }
        if (e->kind == MENU_KIND_SUBMENU) {
            int16_t r = act_submenu(&lv, sel);
            if (r == -1)
                continue; // run this menu again from the same entry
            sel = r;
            break;
        }
        if (e->kind == MENU_KIND_FUNCTION)
            sel = e->number;
        break;
    }
    act_close(&lv, true);
    return sel;
}

// ---------------------------------------------------------------- pop-up menus and the alert

int16_t pop_up_menu(Menu *menu) {
    Menu **keepMenus = menu_array;
    MenuHeader **keepHeaders = header_array;
    int16_t keepLimit = menuTableLimit;
    menu_array = static_cast<Menu **>(zk_calloc(1, sizeof(Menu *)));
    header_array = static_cast<MenuHeader **>(zk_calloc(1, sizeof(MenuHeader *)));
    menu_array[0] = menu;
    header_array[0] = menu->header;
    menuTableLimit = 1;
    int16_t r = do_act_menu(0);
    MemFree(menu_array);
    MemFree(header_array);
    menu_array = keepMenus;
    header_array = keepHeaders;
    menuTableLimit = keepLimit;
    return r;
}

int16_t alert(int16_t defaultYes, const char *title) {
    alert_hdr.title = title;
    alert_hdr.current = defaultYes ? 0 : 1;
    make_menu(&alert_menu);
    uint8_t attr = VidGetAttr();
    VidSetAttr(byMenuColor);
    // "Yes" and "No" must stay where they are, whatever a caller's swap mode.
    int16_t keepSwap = swap_flag;
    swap_flag = -1;
    int16_t r;
    for (;;) {
        r = pop_up_menu(&alert_menu);
        if (r != -1)
            break;
        // Esc does not leave an alert; with no keys left to read (headless,
        // script used up) the preselected answer is taken.
        if (VioKeysExhausted()) {
            r = defaultYes ? 0 : 1;
            break;
        }
    }
    swap_flag = keepSwap;
    VidSetAttr(attr);
    return r == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- the topic chooser

// Reverse highlight, two columns, help key, title, frame, menu colour.
static MenuHeader topicHeader = {nullptr, 0, 0, {0x88, 0xB1}, 0};

// The most choices one menu allocation holds; the first ones are offered.
static constexpr int16_t kMaxTopicChoices = static_cast<int16_t>(65535u / sizeof(MenuEntry));

int16_t MenuChooseTopic(const char *title, const HlpTopicChoice *choices, int16_t count) {
    if (count < 1)
        return -1;
    if (count > kMaxTopicChoices)
        count = kMaxTopicChoices;
    Menu menu = {&topicHeader, static_cast<MenuEntry *>(
                                   MemMalloc(static_cast<uint16_t>(count * sizeof(MenuEntry))))};
    if (menu.entries == nullptr)
        return -1;
    for (int16_t i = 0; i < count; i++) {
        uint32_t pointer = choices[i].pointer;
        menu.entries[i] = MenuEntry{choices[i].symbol,
                                    choices[i].volSymbol,
                                    byMenuColor,
                                    1,
                                    MENU_KIND_CHOICE,
                                    static_cast<int16_t>(pointer & 0xFFFF),
                                    static_cast<int16_t>(pointer >> 16)};
    }
    topicHeader.title = title;
    topicHeader.count = count;
    topicHeader.current = 0;
    int16_t keepIgnore = ignoreAllowed;
    ignoreAllowed = 0; // the pointers' low halves may look like hidden entries
    int16_t choice = pop_up_menu(&menu);
    ignoreAllowed = keepIgnore;
    MemFree(menu.entries);
    topicHeader.count = 0;
    return choice >= 0 && choice < count ? choice : -1;
}
