// Menus: the records every menu of the system is made of (header, entries,
// the menu joining them, action lists and the on-screen placement), the
// menu-wide globals, the builders, copying and filtering of menus, and the
// public entry points of the pull-down lists, menu bars, action menus,
// pop-up menus and the Yes/No alert.
//
// The model and the action menus (do_act_menu, pop_up_menu, alert) live
// in menu.cpp; placing, drawing and the key loops of lists and bars live in
// menudisp.cpp (its header lists the internal operations).  Applications
// define headers, entries and menus as initialised static data, so the
// records keep their field order and widths:
//
//   MenuHeader   title    pointer   title text (frame title; text of a
//                                   submenu entry built from the header)
//                count    int16     number of entries
//                current  int16     current entry, kept between showings
//                flags    2 bytes   flag bits 0..15 (flag n: byte n/8,
//                                   mask 0x80 >> n%8)
//                help     int16     help number of the whole menu
//
//   MenuEntry    text     pointer   first column (label, or option mark
//                                   with MENU_LABEL_SECOND)
//                text2    pointer   second column (key name, submenu arrow,
//                                   option mark, or the label)
//                attr     uint8     attribute the entry is drawn in
//                on       uint8     1 enabled / switched on, 0 not
//                kind     int16     0 submenu, 1 function, 2 command,
//                                   -2 separator, other: plain choice
//                number   int16     function or submenu number; negative
//                                   marks a hidden entry
//                help     int16     help number, -1 none
//
//   Menu         header   pointer to MenuHeader
//                entries  pointer to the first of count MenuEntry records
//
//   MenuAction   kind     int16     (one per entry, in entry order)
//                number   uint8
//
//   MenuWindow   top, left, bottom, right   int16  the entries' text area
//                width, rows, first         int16  text width, rows shown,
//                                                  entry shown on row top
//                saved    pointer  screen saved under the menu, or null
//     Invariants: bottom = top + rows - 1, right = left + width - 1 (never
//     less than top or left); entry i is on row top + i - first.  With
//     MENU_BOX the frame lies one cell outside this rectangle.
#pragma once
#include <cstdint>

#include "forms/helphook.h"

struct HlpTopicChoice; // help/xbtree.h

struct MenuHeader {
    const char *title;
    int16_t count;
    int16_t current;
    uint8_t flags[2];
    int16_t help;
};

struct MenuEntry {
    const char *text;
    const char *text2;
    uint8_t attr;
    uint8_t on;
    int16_t kind;
    int16_t number;
    int16_t help;
};

struct Menu {
    MenuHeader *header;
    MenuEntry *entries;
};

struct MenuAction {
    int16_t kind;
    uint8_t number;
};

struct MenuWindow {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
    int16_t width;
    int16_t rows;
    int16_t first;
    uint8_t *saved;
};

// Entry kinds.
constexpr int16_t MENU_KIND_SUBMENU = 0;
constexpr int16_t MENU_KIND_FUNCTION = 1;
constexpr int16_t MENU_KIND_COMMAND = 2;
constexpr int16_t MENU_KIND_SEPARATOR = -2;
constexpr int16_t MENU_KIND_CHOICE = -1;

// Header flag numbers (for get_flag / set_flag).
constexpr int16_t MENU_SEL_REVERSE = 0;  // current entry in reverse video
constexpr int16_t MENU_SEL_BOLD = 1;     // current entry bold
constexpr int16_t MENU_SEL_BLINK = 2;    // current entry blinks
constexpr int16_t MENU_HOT_BOLD = 3;     // hot characters bold
constexpr int16_t MENU_TWO_COLUMNS = 4;  // second text column shown
constexpr int16_t MENU_RIGHT_ALIGN = 5;  // second column right-aligned
constexpr int16_t MENU_LABEL_SECOND = 6; // the label is the second text
constexpr int16_t MENU_KEY_SELECT = 7;   // a key named like text2 chooses
constexpr int16_t MENU_HELP = 8;         // the help key shows entry help
constexpr int16_t MENU_REVERSE = 9;      // whole menu in reverse video
constexpr int16_t MENU_TITLE = 10;       // title centred on the top border
constexpr int16_t MENU_BOX = 11;         // frame around the text area
constexpr int16_t MENU_LINEAR = 12;      // one-line menu bar
constexpr int16_t MENU_OPTIONS = 13;     // option menu with on/off marks
constexpr int16_t MENU_ACTIONS = 14;     // entries built from act_array
constexpr int16_t MENU_COLOR = 15;       // entries get byMenuColor

// The application's menu family, indexed by menu number (all null at start).
extern MenuHeader **header_array;
extern MenuAction **act_array;
extern Menu **menu_array;

// Menu-wide globals.
extern int16_t pop_up_flag;        // 1: save the screen and draw
extern int16_t up_exit_flag;       // 0: Up on entry 0 does nothing
extern const char *on_option_str;  // " \xFB"
extern const char *off_option_str; // "  "
extern int16_t extended_exit;      // 0: Tab, Shift+Tab, Left, Right end
extern int16_t extended_enter;     // 0: Ctrl+Enter ends
extern uint8_t exit_key;           // 27
extern uint8_t exit_sc;            // 27
extern uint8_t menu_key;           // key that ended the last menu
extern uint8_t menu_sc;
extern int16_t super_exit;           // 0
extern const char *superkey;         // null: key names, superkeySep apart
extern int16_t letterHotKey;         // 0: a hot character only moves
extern int16_t menutoprow;           // -1 = row 0
extern int16_t menubottomrow;        // -1 = last screen row
extern int16_t swap_flag;            // -1 off for good, 1 drag, 0 paused
extern Menu *sub_mptr;               // submenu previewed under a bar
extern int16_t sub_select;           // -1
extern int16_t subaction_flag;       // 0
extern uint8_t byMenuColor;          // 0x70
extern char cMenuHotChar;            // '~'
extern const char *superkeySep;      // ","
extern int16_t help_function_number; // 126
extern int16_t ignoreAllowed;        // 1

// The saved menu globals (PushGlobals / PopGlobals), in this order.
struct MenuGlobals {
    int16_t pop_up_flag;
    int16_t up_exit_flag;
    const char *on_option_str;
    const char *off_option_str;
    int16_t extended_exit;
    int16_t extended_enter;
    uint8_t exit_key;
    uint8_t exit_sc;
    uint8_t menu_key;
    uint8_t menu_sc;
    int16_t super_exit;
    const char *superkey;
    int16_t letterHotKey;
    int16_t menutoprow;
    int16_t menubottomrow;
    int16_t swap_flag;
    Menu *sub_mptr;
    int16_t sub_select;
    int16_t subaction_flag;
};

// ---------------------------------------------------------------- the model
int16_t get_flag(const Menu *menu, int16_t n);
void set_flag(Menu *menu, int16_t n, int16_t value);
int16_t menu_strlen(const char *text);
void make_act_menu(Menu *menu, MenuHeader *header, const MenuAction *actions);
void make_opt_menu(Menu *menu);
int16_t make_menu(Menu *menu);
Menu *CopyMenu(const Menu *menu);
void FreeMenu(Menu *menu);
int16_t IsIgnorePresent(const Menu *menu, int16_t *firstHidden);
void CompressMenu(Menu *menu);
MenuGlobals *PushGlobals();
void PopGlobals(const MenuGlobals *saved);
int16_t SuperExitCheck(uint8_t character, uint8_t scanCode);
const char *lookup_function(int16_t n);
int16_t lookup_binding(uint8_t character, uint8_t scanCode);

// Supplied by the application: runs menu command n (kind-2 entries).  The
// library carries a default that does nothing, for programs without menus
// of their own; a program's own definition takes its place at link time.
void process_command(int16_t n);

// ---------------------------------------------------------------- pull-down lists
void MenuInit(Menu *menu, MenuWindow *win);
uint8_t *MenuSave(Menu *menu, MenuWindow *win);
void init_menu(Menu *menu, MenuWindow *win);
void delete_menu(Menu *menu, MenuWindow *win);
void disp_menu(Menu *menu, MenuWindow *win);
void print_menu(Menu *menu, MenuWindow *win);
void MenuPrint(Menu *menu);
int16_t MenuXYPutStrN(int16_t row, int16_t col, int16_t n, const char *text);
void MenuHighlightItem(Menu *menu, int16_t row, int16_t col, const char *text);
void MenuPutScrollBars(Menu *menu, MenuWindow *win);
int16_t process_menu(Menu *menu, MenuWindow *win, int16_t sel);

// ---------------------------------------------------------------- bars, action, pop-ups, alert
int16_t do_act_menu(int16_t m);
int16_t pop_up_menu(Menu *menu);
int16_t alert(int16_t defaultYes, const char *title);
int16_t process_linear_menu(Menu *menu, MenuWindow *win, int16_t sel);
void disp_linear_menu(Menu *menu, MenuWindow *win, int16_t sel);
void print_linear_menu(Menu *menu, MenuWindow *win);
void disp_linear_entry(Menu *menu, int16_t i, int16_t *row, int16_t *col, int16_t sel,
                       int16_t *selRow, int16_t *selCol);

// ---------------------------------------------------------------- the topic chooser
// Offers the choices in a pop-up menu titled title (reverse highlight, two
// columns: the topic's symbol and its volume's): the index of the one
// chosen, or -1 for Esc (or without memory for the menu).  Only as many
// choices as one allocation of menu entries holds (2,730) are offered.
int16_t MenuChooseTopic(const char *title, const HlpTopicChoice *choices, int16_t count);

// The alert's built-in menu.
extern MenuHeader alert_hdr;
extern MenuEntry aentry[2];
extern Menu alert_menu;
