// MENUDISP: the internal operations behind the pull-down lists and menu
// bars declared in menu.h: measuring, drawing single entries, scrolling,
// the selectable-entry walks, swapping, the hot-character and key-name
// searches and the ending-key test, plus the state of a menu bar's preview.
// Only the menu modules and their tests use these.
#pragma once
#include <cstdint>

#include "forms/menu.h"
#include "forms/strget.h" // help_msg_num

// Widest entry (text, or text + 1 + text2 with two columns), at least the
// title's length.
int16_t MenuWidth(const Menu *menu);
void MenuDrawFrame(Menu *menu, MenuWindow *win);
void MenuDrawLine(Menu *menu, MenuWindow *win, int16_t i);
void MenuDrawItem(Menu *menu, MenuWindow *win, int16_t i);
void MenuShowCurrent(Menu *menu, MenuWindow *win, int16_t i);
void MenuScrollTo(Menu *menu, MenuWindow *win, int16_t i);
int16_t MenuNextSelectable(const Menu *menu, int16_t i);
int16_t MenuPrevSelectable(const Menu *menu, int16_t i);
void MenuSwapEntries(Menu *menu, int16_t a, int16_t b);
int16_t MenuFindHot(const Menu *menu, int16_t *sel, uint8_t ch);
int16_t MenuFindKeyName(const Menu *menu, int16_t *sel, const char *name);
bool MenuExitKey(uint8_t ch, uint8_t sc);

// The hot character of a text: the one after the first marker, else the
// first character; 0 for a null or empty text.
uint8_t MenuHotChar(const char *text);

// The cursor position as signed row and column.
void MenuGetCursor(int16_t *row, int16_t *col);

// Header number n of the menu tables, or null when the tables have none.
MenuHeader *menu_header(int16_t n);

// Entries of the menu tables while pop_up_menu's one-element tables are in
// use; -1 while the application's own tables are.
extern int16_t menuTableLimit;

// A menu picked from the tables and made ready to show, with what it owns.
struct MenuPicked {
    Menu local;       // record of an action menu built from act_array
    MenuEntry *built; // its entries (allocated), or null
    Menu *original;   // the menu as picked
    Menu *copy;       // CopyMenu copy without hidden entries, or null
    Menu *shortened;  // copy cut before trailing hidden entries, or null
    Menu *menu;       // the menu to show: one of the above
};

// Picks menu m of the tables as do_act_menu opens it: an option menu
// prepared with make_opt_menu (marks in the second column), an action menu
// built into `local`, or the menu_array entry (coloured with flag 15); a
// negative m takes menu -m as it stands.  Hidden entries are left out of a
// copy.  False, with nothing allocated, when the tables have no such menu.
bool MenuPick(int16_t m, MenuPicked *picked);
// Frees what MenuPick allocated; the toggles and the current entry of a
// copy go back to the menu it was made from.
void MenuPickRelease(MenuPicked *picked);

// A menu bar's preview of the highlighted entry's submenu.  The entries
// and record of a previewed action submenu are previewPick.built and
// previewPick.local.
extern Menu *previewMenu;      // shown preview, or null
extern MenuPicked previewPick; // the previewed submenu and its allocations
extern MenuWindow previewWin;  // where the preview is shown
