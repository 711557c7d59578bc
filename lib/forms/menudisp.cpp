// MENUDISP: menus on the screen.  Places a menu (MenuInit), saves and puts
// back what lies under it, draws pull-down lists (entries with hot
// characters, two columns, option marks, frame, title and scroll marks) and
// runs their key loop (process_menu); draws menu bars with the preview of
// the highlighted entry's submenu and runs their key loop
// (process_linear_menu).  What a chosen entry does is menu.cpp's business.
//
// Invariants of a shown list (see MenuWindow in menu.h): the highlight
// `sel` always lies on a shown row (first <= sel < first + rows), and no
// entry is ever drawn outside top..bottom.  Every public function leaves
// the current attribute as it found it.
#include "forms/menudisp.h"

#include <cstring>
#include <string>

#include "forms/iou.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "keys/keyname.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/vid.h"
#include "util/memapi.h"

// Turns a Menu and a MenuWindow into screen output and turns keys into an entry index. MenuInit
// computes the window from the cursor and the screen size, MenuSave then copies what lies under
// it, and the drawing code maps entry i to a row through win->first. Both key loops keep their
// state in a small struct that the key handlers change: a list handler moves `sel` between
// move_begin and move_end, a bar handler sets `sel` and calls bar_redraw. The preview variables
// below are shared by all bars, so one preview exists at a time and has to be removed before the
// next is shown.
Menu *previewMenu = nullptr;
// Holds what MenuPick handed out for the preview. It is meaningful while previewMenu is not null,
// and preview_remove gives it back.
MenuPicked previewPick = {};
MenuWindow previewWin = {0, 0, 0, 0, 0, 0, 0, nullptr};

static const uint8_t kUpMark = 0x1E, kDownMark = 0x1F, kBarMark = 0xB3;

// ---------------------------------------------------------------- small helpers

static void screen_size(int16_t *rows, int16_t *cols) {
    VIOMODEINFO mode;
    memset(&mode, 0, sizeof mode);
    // The call reads the length field to learn how much of the structure it may fill, so it must
    // be set first.
    mode.length = sizeof mode;
    VIOGETMODE(&mode, 0);
    *rows = static_cast<int16_t>(mode.rows);
    *cols = static_cast<int16_t>(mode.cols);
}

void MenuGetCursor(int16_t *row, int16_t *col) {
    // Starting from zero gives position 0,0 if the call stores nothing.
    uint16_t r = 0, c = 0;
    VIOGETCURPOS(&r, &c, 0);
    *row = static_cast<int16_t>(r);
    *col = static_cast<int16_t>(c);
}

static bool flag(const Menu *menu, int16_t n) {
    return get_flag(menu, n) != 0;
}

static int16_t count_of(const Menu *menu) {
    return menu->header->count;
}

// The first marker of a text, or null.
static const char *hot_marker(const char *text) {
    // With a NUL as marker, strchr would find the end of the text, and callers that look at m[1]
    // would read past it.
    if (text == nullptr || cMenuHotChar == '\0')
        return nullptr;
    return strchr(text, cMenuHotChar);
}

// With '~' as the marker, "E~xit" gives 'x' and "Exit" gives 'E'. An empty text, or one that ends
// in its marker, gives 0, which MenuFindHot treats as no hot character.
uint8_t MenuHotChar(const char *text) {
    if (text == nullptr)
        return 0;
    const char *m = hot_marker(text);
    return static_cast<uint8_t>(m != nullptr ? m[1] : text[0]);
}

// Writes a menu text without its first marker, at most `limit` characters
// and no further than a NUL or carriage return.  Returns the column after.
static int16_t put_clipped(int16_t row, int16_t col, int16_t limit, const char *text) {
    if (text == nullptr || limit <= 0)
        return col;
    std::string shown;
    bool skipped = false;
    for (const char *p = text; *p != '\0' && *p != '\r'; p++) {
        // Just the first marker is dropped; a later one is written like any other character.
        if (*p == cMenuHotChar && !skipped) {
            skipped = true;
            continue;
        }
        shown += *p;
    }
    // The length is compared as size_t before it is narrowed, so a very long text is cut to
    // `limit` instead of wrapping to a wrong int16_t.
    int16_t n =
        shown.size() < static_cast<size_t>(limit) ? static_cast<int16_t>(shown.size()) : limit;
    return VidXYPutStrN(row, col, n, shown.c_str());
}

static bool shown_row(const MenuWindow *win, int16_t i) {
    return i >= win->first && i < win->first + win->rows;
}

// Stores the option mark of entry i into its mark column (flag 13).
static void refresh_mark(Menu *menu, int16_t i) {
    if (!flag(menu, MENU_OPTIONS))
        return;
    // The mark replaces a text pointer of the entry itself, in whichever column does not hold the
    // label. The former pointer is overwritten without being freed, so nothing else may rely on
    // that column of an options menu.
    MenuEntry *e = &menu->entries[i];
    const char *mark = e->on == 1 ? on_option_str : off_option_str;
    if (flag(menu, MENU_LABEL_SECOND))
        e->text = mark;
    else
        e->text2 = mark;
}

// ---------------------------------------------------------------- measuring and placing

int16_t MenuWidth(const Menu *menu) {
    // The title sets the least width, whether or not MENU_TITLE is on. In a two-column menu an
    // entry counts both texts plus one blank between them: lengths 8 and 5 need 14.
    int16_t w = menu_strlen(menu->header->title);
    bool two = flag(menu, MENU_TWO_COLUMNS);
    for (int16_t i = 0; i < count_of(menu); i++) {
        const MenuEntry *e = &menu->entries[i];
        int16_t len = menu_strlen(e->text);
        if (two)
            len = static_cast<int16_t>(len + menu_strlen(e->text2) + 1);
        if (len > w)
            w = len;
    }
    return w;
}

// Moves the rectangle (with its frame of b cells) back onto the screen.
static void fit_on_screen(MenuWindow *win, int16_t b, int16_t srows, int16_t cols) {
    // Too low: the whole rectangle moves up by the overhang. With 25 rows, a frame and bottom =
    // 25, the frame would lie on row 26, so top and bottom both drop by 2 and the frame ends on
    // row 24.
    if (win->bottom + b > srows - 1) {
        int16_t shift = static_cast<int16_t>(win->bottom + b - (srows - 1));
        win->top = static_cast<int16_t>(win->top - shift);
        win->bottom = static_cast<int16_t>(win->bottom - shift);
    }
    // Moving up may push the top off the screen. Then the top is pinned below the frame, and if
    // the bottom still hangs over, rows are given up, with win->rows kept equal to bottom - top +
    // 1.
    if (win->top - b < 0) {
        win->top = b;
        win->bottom = static_cast<int16_t>(win->top + win->rows - 1);
        if (win->bottom + b > srows - 1) {
            win->bottom = static_cast<int16_t>(srows - 1 - b);
            win->rows = static_cast<int16_t>(win->bottom - win->top + 1);
        }
    }
    if (win->right + b > cols - 1) {
        int16_t shift = static_cast<int16_t>(win->right + b - (cols - 1));
        win->left = static_cast<int16_t>(win->left - shift);
        win->right = static_cast<int16_t>(win->right - shift);
    }
    // No columns are given up here, unlike the rows above: init_list has already limited the width
    // to cols - 2, which leaves room for both frame columns.
    if (win->left - b < 0) {
        win->left = b;
        win->right = static_cast<int16_t>(win->left + win->width - 1);
    }
}

static void init_bar(Menu *menu, MenuWindow *win, int16_t crow, int16_t cols) {
    int16_t count = count_of(menu);
    win->rows = 1;
    win->first = 0;
    win->width = static_cast<int16_t>(cols - (count > 0 ? 1 / count : 0));
    // A framed bar ignores the cursor row: its frame takes row 0 and the outermost columns, so the
    // entries go on row 1. Without a frame the bar lies on the cursor's row across the full width.
    if (flag(menu, MENU_BOX)) {
        win->top = 1;
        win->left = 1;
        win->right = static_cast<int16_t>(cols - 2);
    } else {
        win->top = crow;
        win->left = 0;
        win->right = static_cast<int16_t>(cols - 1);
    }
    win->bottom = win->top;
}

static void init_list(Menu *menu, MenuWindow *win, int16_t crow, int16_t ccol, int16_t srows,
                      int16_t cols) {
    // Negative limits mean the edges of the screen. The limits apply to the list together with its
    // frame.
    int16_t upper = menutoprow < 0 ? 0 : menutoprow;
    int16_t lower = menubottomrow < 0 ? static_cast<int16_t>(srows - 1) : menubottomrow;
    int16_t count = count_of(menu);
    int16_t b = flag(menu, MENU_BOX) ? 1 : 0;
    win->width = MenuWidth(menu);
    if (win->width + 2 > cols)
        win->width = static_cast<int16_t>(cols - 2);
    // Two rows are kept back for a frame even when there is none. On 25 rows without limits, lower
    // - upper - 2 is 22, so a list of 40 entries shows 22.
    win->rows = count < lower - upper - 2 ? count : static_cast<int16_t>(lower - upper - 2);
    // The list opens at the cursor but not above the upper limit; b moves the entries inside the
    // frame.
    win->top = static_cast<int16_t>((upper > crow ? upper : crow) + b);
    win->left = static_cast<int16_t>(ccol + b);
    // When the list runs too low, it slides up if no top row is set, and otherwise loses rows so
    // that its top stays. With lower = 24, top = 11 and 15 rows, it either moves to top = 8 or
    // stays at 11 with 12 rows. preview_show relies on the second case to keep the bar uncovered.
    if (win->top + win->rows > lower - 1) {
        if (menutoprow == -1)
            win->top = static_cast<int16_t>(lower - 1 - win->rows);
        else
            win->rows = static_cast<int16_t>(lower - 1 - win->top);
    }
    if (win->left + win->width > cols - 1)
        win->left = static_cast<int16_t>(cols - 1 - win->width);
    // A menu always shows at least one row and one column, on the screen.
    if (win->rows < 1)
        win->rows = 1;
    if (win->width < 1)
        win->width = 1;
    win->bottom = static_cast<int16_t>(win->top + win->rows - 1);
    win->right = static_cast<int16_t>(win->left + win->width - 1);
    fit_on_screen(win, b, srows, cols);
    win->first = 0;
    // If the current entry is not on the first page, the page is placed with that entry near its
    // middle, but not past the end. With 20 entries and 10 rows, entry 12 gives first = 7, while
    // entry 18 would give 13 and is held to 10.
    int16_t cur = menu->header->current;
    if (cur >= win->rows) {
        int16_t f = static_cast<int16_t>(cur - win->rows / 2);
        if (f > count - win->rows)
            f = static_cast<int16_t>(count - win->rows);
        win->first = f > 0 ? f : 0;
    }
}

// The cursor position is an input for lists and unframed bars, so a caller must set it beforehand.
// The saved pointer is cleared without freeing, so a window that still holds a saved area has to
// go through delete_menu first.
void MenuInit(Menu *menu, MenuWindow *win) {
    int16_t srows = 25, cols = 80, crow = 0, ccol = 0;
    screen_size(&srows, &cols);
    MenuGetCursor(&crow, &ccol);
    if (flag(menu, MENU_LINEAR))
        init_bar(menu, win, crow, cols);
    else
        init_list(menu, win, crow, ccol, srows, cols);
    win->saved = nullptr;
}

uint8_t *MenuSave(Menu *menu, MenuWindow *win) {
    // The saved area must cover everything that drawing touches, so it includes the frame. In a
    // framed list the scroll marks lie on the frame's right column and need no extra one.
    int16_t b = flag(menu, MENU_BOX) ? 1 : 0;
    int16_t right = static_cast<int16_t>(win->right + b);
    if (!b && !flag(menu, MENU_LINEAR)) {
        // The scroll marks go one column right of an unframed list.
        int16_t srows = 25, cols = 80;
        screen_size(&srows, &cols);
        if (right + 1 <= cols - 1)
            right++;
    }
    // The window owns this block from here on; delete_menu puts it back on the screen and frees
    // it.
    win->saved =
        VidAllocSaveWindow(static_cast<int16_t>(win->top - b), static_cast<int16_t>(win->left - b),
                           static_cast<int16_t>(win->bottom + b), right);
    return win->saved;
}

void init_menu(Menu *menu, MenuWindow *win) {
    MenuInit(menu, win);
    MenuSave(menu, win);
}

void delete_menu(Menu *, MenuWindow *win) {
    // Null means that nothing was saved or that it was already put back, so a repeated call does
    // nothing.
    if (win->saved == nullptr)
        return;
    VidRestoreWindow(win->saved);
    MemFree(win->saved);
    win->saved = nullptr;
}

// ---------------------------------------------------------------- drawing

int16_t MenuXYPutStrN(int16_t row, int16_t col, int16_t n, const char *text) {
    if (text == nullptr)
        return col;
    const char *m = hot_marker(text);
    if (m == nullptr)
        return VidXYPutStrN(row, col, n, text);
    // The text is written in two pieces around the marker, the second starting at the column where
    // the first ended.
    col = VidXYPutStrN(row, col, static_cast<int16_t>(m - text), text);
    return VidXYPutStr(row, col, m + 1);
}

void MenuHighlightItem(Menu *, int16_t row, int16_t col, const char *text) {
    if (text == nullptr || text[0] == '\0')
        return;
    const char *m = hot_marker(text);
    // A marker at the very end has no character after it to bold.
    if (m != nullptr && m[1] == '\0')
        return;
    uint8_t attr = VidGetAttr();
    VidBoldAttr();
    if (m != nullptr)
        VidXYPutChar(row, static_cast<int16_t>(col + (m - text)), static_cast<uint8_t>(m[1]));
    else
        VidXYPutChar(row, col, static_cast<uint8_t>(text[0]));
    VidSetAttr(attr);
}

// Bolds the hot character of a text written at col, if it lies left of
// column `right` + 1.
static void hot_bold(Menu *menu, int16_t row, int16_t col, int16_t right, const char *text) {
    if (text == nullptr)
        return;
    const char *m = hot_marker(text);
    // This is the same column that MenuHighlightItem will compute. The test is needed because
    // put_clipped may have cut the text before its hot character, and bolding it would then write
    // outside the list.
    int16_t at = m != nullptr ? static_cast<int16_t>(col + (m - text)) : col;
    if (at <= right)
        MenuHighlightItem(menu, row, col, text);
}

void MenuDrawFrame(Menu *menu, MenuWindow *win) {
    VidDrawBox(static_cast<int16_t>(win->top - 1), static_cast<int16_t>(win->left - 1),
               static_cast<int16_t>(win->bottom + 1), static_cast<int16_t>(win->right + 1), 1);
    VidClrWindow(win->top, win->left, win->bottom, win->right);
    const char *title = menu->header->title;
    if (!flag(menu, MENU_TITLE) || title == nullptr)
        return;
    // The title is centred over the inner width: with width 20 and length 6 it starts 7 columns
    // in. A title wider than the list gives a negative offset, so it is moved to the left edge and
    // cut at the right one.
    int16_t col = static_cast<int16_t>(win->left + (win->width - menu_strlen(title)) / 2);
    if (col < win->left)
        col = win->left;
    put_clipped(static_cast<int16_t>(win->top - 1), col, static_cast<int16_t>(win->right - col + 1),
                title);
}

void MenuDrawLine(Menu *menu, MenuWindow *win, int16_t i) {
    // Entries off the page are skipped without a word, which lets move_begin redraw the old
    // highlight without first checking where it lies.
    if (i < 0 || i >= count_of(menu) || !shown_row(win, i))
        return;
    // With top = 3 and first = 5, entry 7 goes on row 5.
    int16_t row = static_cast<int16_t>(win->top + i - win->first);
    VidClrWindow(row, win->left, row, win->right);
    MenuEntry *e = &menu->entries[i];
    if (e->kind == MENU_KIND_SEPARATOR) {
        VidDrawHorizLine(row, win->left, win->right, 1);
        return;
    }
    bool second = flag(menu, MENU_LABEL_SECOND);
    // In an options menu `on` holds the state of the option, so it does not decide about bolding.
    // In other menus an entry with `on` at zero gets no bold hot character, and MenuShowCurrent
    // leaves out its selection look by the same test.
    bool hot = flag(menu, MENU_HOT_BOLD) && (flag(menu, MENU_OPTIONS) || e->on);
    put_clipped(row, win->left, win->width, e->text);
    if (!second && hot)
        hot_bold(menu, row, win->left, win->right, e->text);
    if (!flag(menu, MENU_TWO_COLUMNS))
        return;
    int16_t col;
    // With right = 30 and a second text of 5, right alignment starts at column 26 and ends on 30.
    // Otherwise the second text follows the first after one blank.
    if (flag(menu, MENU_RIGHT_ALIGN))
        col = static_cast<int16_t>(win->right - menu_strlen(e->text2) + 1);
    else
        col = static_cast<int16_t>(win->left + menu_strlen(e->text) + 1);
    // A second text wider than the list would start left of it; it then starts at the left edge
    // and is cut on the right.
    if (col < win->left)
        col = win->left;
    if (col > win->right)
        return;
    put_clipped(row, col, static_cast<int16_t>(win->right - col + 1), e->text2);
    if (second && hot)
        hot_bold(menu, row, col, win->right, e->text2);
}

// The entry's attribute is still the current one afterwards, so callers such as disp_menu and
// process_menu set their own again. The mark is refreshed before the line is drawn, because
// MenuDrawLine reads it from the entry's text.
void MenuDrawItem(Menu *menu, MenuWindow *win, int16_t i) {
    if (i < 0 || i >= count_of(menu))
        return;
    VidSetAttr(menu->entries[i].attr);
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    refresh_mark(menu, i);
    MenuDrawLine(menu, win, i);
}

void MenuShowCurrent(Menu *menu, MenuWindow *win, int16_t i) {
    if (i < 0 || i >= count_of(menu))
        return;
    MenuEntry *e = &menu->entries[i];
    VidSetAttr(e->attr);
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    // The three selection flags may be combined. An entry that is off in a menu without options
    // gets none of them, so just the cursor shows that it is current.
    if (flag(menu, MENU_OPTIONS) || e->on) {
        if (flag(menu, MENU_SEL_REVERSE))
            VidReverseAttr();
        if (flag(menu, MENU_SEL_BOLD))
            VidBoldAttr();
        if (flag(menu, MENU_SEL_BLINK))
            VidBlinkAttr();
    }
    refresh_mark(menu, i);
    MenuDrawLine(menu, win, i);
    // The cursor is parked on the highlighted row, and stays where it was if that entry is off the
    // page.
    if (shown_row(win, i))
        VIOSETCURPOS(static_cast<int16_t>(win->top + i - win->first), win->left, 0);
}

// Redraws every shown row in its normal look.
static void redraw_rows(Menu *menu, MenuWindow *win) {
    for (int16_t r = 0; r < win->rows; r++)
        MenuDrawItem(menu, win, static_cast<int16_t>(win->first + r));
}

void MenuScrollTo(Menu *menu, MenuWindow *win, int16_t i) {
    // A visible entry causes no scrolling and no redraw, which is why move_end can call this after
    // every move.
    if (shown_row(win, i))
        return;
    // Places the page as init_list does, with the entry near the middle. With 30 entries and 10
    // rows, entry 29 would give 24 and is held to 20, the last full page.
    int16_t f = static_cast<int16_t>(i - win->rows / 2);
    if (f > count_of(menu) - win->rows)
        f = static_cast<int16_t>(count_of(menu) - win->rows);
    win->first = f > 0 ? f : 0;
    redraw_rows(menu, win);
}

// An arrow mark means more entries lie in that direction, a bar mark means the end is reached.
// With a single shown row both marks fall on one cell and the lower one stays.
void MenuPutScrollBars(Menu *menu, MenuWindow *win) {
    if (count_of(menu) < 2)
        return;
    uint8_t attr = VidGetAttr();
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    int16_t col = static_cast<int16_t>(win->right + 1);
    VidXYPutChar(win->top, col, win->first > 0 ? kUpMark : kBarMark);
    VidXYPutChar(win->bottom, col, win->first + win->rows < count_of(menu) ? kDownMark : kBarMark);
    VidSetAttr(attr);
}

void disp_menu(Menu *menu, MenuWindow *win) {
    uint8_t attr = VidGetAttr();
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    if (flag(menu, MENU_BOX))
        MenuDrawFrame(menu, win);
    redraw_rows(menu, win);
    // redraw_rows leaves the last entry's attribute behind; without this the scroll marks would
    // take it over.
    VidSetAttr(attr);
    MenuPutScrollBars(menu, win);
    VidSetAttr(attr);
}

void print_menu(Menu *menu, MenuWindow *win) {
    uint8_t attr = VidGetAttr();
    disp_menu(menu, win);
    int16_t cur = menu->header->current;
    // The stored index may be out of range, and then the list is shown without a highlight.
    if (count_of(menu) > 0 && cur >= 0 && cur < count_of(menu))
        MenuShowCurrent(menu, win, cur);
    VidSetAttr(attr);
}

// The window is local and nothing is saved under the menu, so this picture cannot be taken away
// again through delete_menu.
void MenuPrint(Menu *menu) {
    MenuWindow win;
    MenuInit(menu, &win);
    print_menu(menu, &win);
}

// ---------------------------------------------------------------- walking and searching

int16_t MenuNextSelectable(const Menu *menu, int16_t i) {
    // Entry i itself counts, so a caller that wants to leave the current entry passes i + 1. A
    // result of -1 means that just separators, or nothing, follow.
    for (int16_t j = i < 0 ? 0 : i; j < count_of(menu); j++)
        if (menu->entries[j].kind != MENU_KIND_SEPARATOR)
            return j;
    return -1;
}

int16_t MenuPrevSelectable(const Menu *menu, int16_t i) {
    // An index past the end starts at the last entry; a negative one skips the loop and gives -1.
    int16_t j = i < count_of(menu) ? i : static_cast<int16_t>(count_of(menu) - 1);
    for (; j >= 0; j--)
        if (menu->entries[j].kind != MENU_KIND_SEPARATOR)
            return j;
    return -1;
}

void MenuSwapEntries(Menu *menu, int16_t a, int16_t b) {
    int16_t n = count_of(menu);
    // With swap_flag at 1 a move carries the entry along. For A, B, C with the highlight on A, a
    // move down gives B, A, C with the highlight still on A. A longer move exchanges the two end
    // entries and leaves those between them in place.
    if (swap_flag != 1 || a < 0 || b < 0 || a >= n || b >= n || a == b)
        return;
    MenuEntry t = menu->entries[a];
    menu->entries[a] = menu->entries[b];
    menu->entries[b] = t;
}

// The two-pass search order: the entries after *sel, then 0 up to *sel.
template <typename Match> static int16_t search_from(const Menu *menu, int16_t *sel, Match match) {
    int16_t n = count_of(menu);
    // An index out of range becomes -1, so the search starts at entry 0.
    int16_t start = *sel >= 0 && *sel < n ? *sel : -1;
    // The starting entry comes last: with 5 entries and *sel = 3 the order is 4, 0, 1, 2, 3.
    // Pressing the same letter again therefore steps through all entries that share it. An empty
    // menu never reaches the division by n, and *sel changes on a match alone.
    for (int16_t k = 1; k <= n; k++) {
        int16_t j = static_cast<int16_t>((start + k) % n);
        if (match(menu->entries[j])) {
            *sel = j;
            return j;
        }
    }
    return -1;
}

int16_t MenuFindHot(const Menu *menu, int16_t *sel, uint8_t ch) {
    uint8_t want = AsciiUpper(ch);
    bool second = flag(menu, MENU_LABEL_SECOND);
    // Keys without a character arrive as 0 and must not match entries that have no hot character.
    if (want == 0)
        return -1;
    return search_from(menu, sel, [&](const MenuEntry &e) {
        uint8_t hot = MenuHotChar(second ? e.text2 : e.text);
        return hot != 0 && AsciiUpper(hot) == want;
    });
}

// Compares the whole second text with the key's name, case included, so in such a menu the second
// column doubles as the list of shortcut keys.
int16_t MenuFindKeyName(const Menu *menu, int16_t *sel, const char *name) {
    if (name == nullptr || name[0] == '\0')
        return -1;
    size_t len = strlen(name);
    return search_from(menu, sel, [&](const MenuEntry &e) {
        return e.text2 != nullptr && strlen(e.text2) == len && memcmp(e.text2, name, len) == 0;
    });
}

bool MenuExitKey(uint8_t ch, uint8_t sc) {
    // For a key with a character the character alone decides. Extended keys share the same
    // character value, so below the scan code has to match too.
    if (ch != 0 && ch != KEY_EXTENDED)
        return ch == exit_key || ch == KEY_ENTER || ch == KEY_ESC ||
               (ch == KEY_LINEFEED && extended_enter) || (ch == KEY_TAB && extended_exit);
    if (ch == exit_key && sc == exit_sc)
        return true;
    return extended_exit && (sc == SCAN_SHIFT_TAB || sc == SCAN_LEFT || sc == SCAN_RIGHT);
}

// ---------------------------------------------------------------- the key loop of a list

// State of one process_menu call.
struct ListLoop {
    Menu *menu;
    MenuWindow *win;
    // Index of the highlight; between move_begin and move_end it may briefly lie off the shown
    // page.
    int16_t sel;
    int16_t chosen; // entry chosen, or -1
    bool superExit;
    uint8_t ch, sc; // the key being handled
};

// First half of a move of the highlight to t: false when t is -1.
static bool move_begin(ListLoop *l, int16_t t) {
    if (t < 0)
        return false;
    // The swap must come before the redraw: the row being left then shows the entry that was
    // exchanged into it.
    MenuSwapEntries(l->menu, l->sel, t);
    MenuDrawItem(l->menu, l->win, l->sel);
    l->sel = t;
    return true;
}

// Second half: the highlight is brought onto a shown row and drawn.
static void move_end(ListLoop *l) {
    // Scrolling comes first because MenuShowCurrent draws nothing for an entry off the page. If
    // the handler has already scrolled, this step does nothing.
    MenuScrollTo(l->menu, l->win, l->sel);
    MenuShowCurrent(l->menu, l->win, l->sel);
}

static void key_up(ListLoop *l) {
    MenuWindow *w = l->win;
    int16_t t = l->sel > 0 ? MenuPrevSelectable(l->menu, static_cast<int16_t>(l->sel - 1)) : -1;
    if (t < 0) {
        // Nothing selectable above: with up_exit_flag the menu ends as with Esc.
        if (up_exit_flag)
            l->ch = KEY_ESC;
        return;
    }
    move_begin(l, t);
    // Skipping separators can take the highlight several rows up, so the page scrolls row by row
    // and fills each freed top row. With first = 5, a separator at 4 and the target at 3, row 4 is
    // drawn here, and entry 3 is left to move_end, which draws it highlighted.
    while (w->first > l->sel) {
        VidDownWindow(w->top, w->left, w->bottom, w->right, 1);
        w->first--;
        if (w->first > l->sel)
            MenuDrawItem(l->menu, w, w->first);
    }
    move_end(l);
}

static void key_down(ListLoop *l) {
    MenuWindow *w = l->win;
    if (!move_begin(l, MenuNextSelectable(l->menu, static_cast<int16_t>(l->sel + 1))))
        return;
    // Mirror of the loop in key_up: each step frees the bottom row, and the target's own row is
    // left to move_end.
    while (w->first + w->rows - 1 < l->sel) {
        VidUpWindow(w->top, w->left, w->bottom, w->right, 1);
        w->first++;
        int16_t last = static_cast<int16_t>(w->first + w->rows - 1);
        if (last < l->sel)
            MenuDrawItem(l->menu, w, last);
    }
    move_end(l);
}

// Moves to t with the page starting at newFirst; redraws when it changed.
static void move_page(ListLoop *l, int16_t t, int16_t newFirst) {
    if (!move_begin(l, t))
        return;
    // An unchanged page needs just the old and the new row drawn. If skipping separators took t
    // off the new page, the MenuScrollTo in move_end still brings it into view.
    if (newFirst != l->win->first) {
        l->win->first = newFirst;
        redraw_rows(l->menu, l->win);
    }
    move_end(l);
}

static void key_page_up(ListLoop *l) {
    MenuWindow *w = l->win;
    // On the first page the key halves the distance to the top: from entry 8 to 4, 2, 1 and 0.
    if (w->first == 0) {
        move_page(l, MenuPrevSelectable(l->menu, static_cast<int16_t>(l->sel / 2)), 0);
        return;
    }
    // Otherwise the highlight keeps its place within the page. With first = 12, 10 rows and sel =
    // 15, the page goes to 2 and the highlight to 5.
    int16_t nf = w->first - w->rows > 0 ? static_cast<int16_t>(w->first - w->rows) : 0;
    move_page(l, MenuPrevSelectable(l->menu, static_cast<int16_t>(nf + (l->sel - w->first))), nf);
}

static void key_page_down(ListLoop *l) {
    MenuWindow *w = l->win;
    int16_t count = count_of(l->menu);
    // On the last page the key halves the distance to the end: with 20 entries, from 12 to 16, 18
    // and 19.
    if (w->first + w->rows == count) {
        move_page(l, MenuNextSelectable(l->menu, static_cast<int16_t>((count + l->sel) / 2)),
                  w->first);
        return;
    }
    int16_t nf = static_cast<int16_t>(w->first + w->rows);
    // The last page is kept full. With 15 entries, 10 rows and first = 0, the page goes to 5
    // rather than 10, and a highlight on 3 goes to 8.
    if (nf > count - w->rows)
        nf = static_cast<int16_t>(count - w->rows);
    move_page(l, MenuNextSelectable(l->menu, static_cast<int16_t>(nf + (l->sel - w->first))), nf);
}

static void move_far(ListLoop *l, int16_t t) {
    if (move_begin(l, t))
        move_end(l);
}

static void key_extended(ListLoop *l) {
    Menu *menu = l->menu;
    MenuWindow *w = l->win;
    int16_t count = count_of(menu);
    switch (l->sc) {
    case SCAN_UP: key_up(l); break;
    case SCAN_DOWN: key_down(l); break;
    // Home and End stay within the shown page; with Ctrl, PgUp and PgDn go to the ends of the
    // whole list.
    case SCAN_HOME: move_far(l, MenuNextSelectable(menu, w->first)); break;
    case SCAN_END: {
        int16_t last = static_cast<int16_t>(w->first + w->rows - 1);
        move_far(l, MenuPrevSelectable(menu, last > 0 ? last : 0));
        break;
    }
    case SCAN_PGUP: key_page_up(l); break;
    case SCAN_PGDN: key_page_down(l); break;
    case SCAN_CTRL_PGUP: move_far(l, MenuNextSelectable(menu, 0)); break;
    case SCAN_CTRL_PGDN:
        move_far(l, MenuPrevSelectable(menu, count > 1 ? static_cast<int16_t>(count - 1) : 0));
        break;
    case SCAN_INS:
        // A swap_flag of -1 locks swapping for good in this loop: neither Ins nor Del can change
        // it. Otherwise Del turns swapping on and Ins turns it off.
        if (swap_flag != -1)
            swap_flag = 0;
        break;
    case SCAN_DEL:
        if (swap_flag != -1)
            swap_flag = 1;
        break;
    default:
        if (flag(menu, MENU_TWO_COLUMNS) && flag(menu, MENU_KEY_SELECT)) {
            // The search works on a copy, so the highlight stays put and header->current keeps
            // naming it, while the matching entry is returned through `chosen`.
            int16_t s = l->sel;
            if (MenuFindKeyName(menu, &s, KeyName(l->ch, l->sc)) >= 0)
                l->chosen = s;
        } else if (super_exit) {
            l->superExit = SuperExitCheck(l->ch, l->sc) != 0;
        }
        break;
    }
}

static void key_ordinary(ListLoop *l) {
    Menu *menu = l->menu;
    MenuEntry *e = &menu->entries[l->sel];
    bool grey = false;
    // The scan code tells the keypad's plus and minus from the ordinary ones, which remain free as
    // hot characters.
    if (flag(menu, MENU_OPTIONS) &&
        ((l->ch == '-' && l->sc == SCAN_PAD_MINUS) || (l->ch == '+' && l->sc == SCAN_PAD_PLUS))) {
        e->on = l->ch == '+' ? 1 : 0;
        MenuShowCurrent(menu, l->win, l->sel);
        grey = true;
    }
    // A keypad key that has just set an option is not looked up as a shortcut name as well.
    if (!grey && flag(menu, MENU_TWO_COLUMNS)) {
        int16_t s = l->sel;
        if (flag(menu, MENU_KEY_SELECT) && MenuFindKeyName(menu, &s, KeyName(l->ch, l->sc)) >= 0)
            l->chosen = s;
        else if (super_exit)
            l->superExit = SuperExitCheck(l->ch, l->sc) != 0;
    }
    if (l->superExit || l->chosen >= 0)
        return;
    int16_t s = l->sel;
    if (MenuFindHot(menu, &s, l->ch) < 0) {
        if (super_exit)
            l->superExit = SuperExitCheck(l->ch, l->sc) != 0;
        return;
    }
    // If the match is a separator, the next entry that can be selected is taken; if there is none,
    // nothing moves.
    if (!move_begin(l, MenuNextSelectable(menu, s)))
        return;
    move_end(l);
    // Without letterHotKey the letter just moves the highlight, and Enter is still needed to
    // choose.
    if (letterHotKey)
        l->chosen = l->sel;
}

// The help key of a list: shows the current entry's help.
static void list_help(ListLoop *l) {
    // The number is held in the global while the help is up and set back to -1 after it; an entry
    // whose help is -1 shows nothing.
    help_msg_num = l->menu->entries[l->sel].help;
    if (help_msg_num != -1) {
        FormsHelp(help_msg_num);
        help_msg_num = -1;
    }
}

// The window must already be set up by MenuInit, and drawn by the caller if pop_up_flag is off.
// Returns the chosen or highlighted entry, or -1 if the menu was left; menu_key and menu_sc tell
// the caller which key ended it.
int16_t process_menu(Menu *menu, MenuWindow *win, int16_t sel) {
    int16_t count = count_of(menu);
    if (count <= 0) {
        // An empty menu reports an Esc, so callers that look at menu_key see it as left rather
        // than chosen.
        menu_key = KEY_ESC;
        menu_sc = 1;
        return -1;
    }
    uint8_t attr = VidGetAttr();
    ListLoop l = {menu, win, sel, -1, false, 0, 0};
    if (l.sel < 0)
        l.sel = 0;
    if (l.sel >= count)
        l.sel = static_cast<int16_t>(count - 1);
    if (pop_up_flag)
        disp_menu(menu, win);
    // MenuInit placed the page for header->current, and `sel` may be a different entry.
    MenuScrollTo(menu, win, l.sel);
    MenuShowCurrent(menu, win, l.sel);
    l.ch = static_cast<uint8_t>(KeyGet(&l.sc));
    while (!l.superExit && !MenuExitKey(l.ch, l.sc) && l.chosen < 0) {
        if (flag(menu, MENU_HELP) && lookup_binding(l.ch, l.sc) == help_function_number) {
            list_help(&l);
        } else {
            VidSetAttr(attr);
            if (KeyIsExtended(l.ch, l.sc))
                key_extended(&l);
            else
                key_ordinary(&l);
        }
        VidSetAttr(attr);
        MenuPutScrollBars(menu, win);
        // Once the loop is about to end no further key may be read: it would be swallowed, and it
        // would replace the key that menu_key has to report.
        if (l.chosen < 0 && !l.superExit && !MenuExitKey(l.ch, l.sc))
            l.ch = static_cast<uint8_t>(KeyGet(&l.sc));
    }
    // The highlight is remembered even when the menu is left with Esc, so the next print_menu
    // shows it again.
    menu->header->current = l.sel;
    int16_t result = l.chosen >= 0 ? l.chosen : l.sel;
    VidSetAttr(attr);
    menu_key = l.ch;
    menu_sc = l.sc;
    if ((l.ch == exit_key && l.sc == exit_sc) || l.ch == KEY_ESC)
        result = -1;
    return result;
}

// ---------------------------------------------------------------- menu bars

void disp_linear_entry(Menu *menu, int16_t i, int16_t *row, int16_t *col, int16_t sel,
                       int16_t *selRow, int16_t *selCol) {
    // The position is taken before *col moves on; bar_draw and the preview need it.
    if (i == sel) {
        *selRow = *row;
        *selCol = *col;
    }
    // With a valid `sel` the whole bar takes the attribute of the selected entry; otherwise each
    // entry uses its own.
    int16_t look = sel >= 0 && sel < count_of(menu) ? sel : i;
    VidSetAttr(menu->entries[look].attr);
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    const MenuEntry *e = &menu->entries[i];
    int16_t n = menu_strlen(e->text);
    put_clipped(*row, *col, n, e->text);
    VidXYPutCharN(*row, static_cast<int16_t>(*col + n), ' ', 3);
    if (!flag(menu, MENU_LABEL_SECOND) && flag(menu, MENU_HOT_BOLD) &&
        (flag(menu, MENU_OPTIONS) || e->on))
        MenuHighlightItem(menu, *row, *col, e->text);
    *col = static_cast<int16_t>(*col + n + 3);
}

// The last entry of a bar that fits on its row.
static int16_t bar_last_shown(const Menu *menu, const MenuWindow *win) {
    int16_t col = win->left, last = win->first;
    for (int16_t i = win->first; i < count_of(menu); i++) {
        int16_t n = menu_strlen(menu->entries[i].text);
        // Must stay the same test as in bar_draw, or the highlight could land on an entry that is
        // not drawn. With left = 0, right = 79 and texts of 10, each entry takes 13 columns and
        // entry 5 is the last to fit. If not even the first fits, its index is still returned.
        if (n + col + 3 >= win->right)
            break;
        last = i;
        col = static_cast<int16_t>(col + n + 3);
    }
    return last;
}

// Draws a bar with entry sel highlighted; its position through the pointers.
static void bar_draw(Menu *menu, MenuWindow *win, int16_t sel, int16_t *selRow, int16_t *selCol) {
    int16_t count = count_of(menu);
    // This attribute fills the frame and the empty part of the bar. During the key loop it stays
    // that of header->current, since that index is updated when the loop ends.
    int16_t cur = menu->header->current;
    if (cur < 0 || cur >= count)
        cur = sel;
    VidSetAttr(menu->entries[cur].attr);
    if (flag(menu, MENU_REVERSE))
        VidReverseAttr();
    if (flag(menu, MENU_BOX))
        MenuDrawFrame(menu, win);
    VIOSETCURPOS(win->top, win->left, 0);
    VidClrWindow(win->top, win->left, win->bottom, win->right);
    int16_t row = win->top, col = win->left;
    *selRow = win->top;
    *selCol = win->left;
    bool drawn = false;
    for (int16_t i = win->first; i < count; i++) {
        if (menu_strlen(menu->entries[i].text) + col + 3 >= win->right)
            break;
        drawn = drawn || i == sel;
        disp_linear_entry(menu, i, &row, &col, sel, selRow, selCol);
    }
    // The selected entry did not fit on the row; the position then stays at the start of the bar.
    if (!drawn)
        return;
    const MenuEntry *e = &menu->entries[sel];
    int16_t n = menu_strlen(e->text);
    // The selected entry is written again in its own attribute without the reversal, which sets it
    // apart on a reversed bar.
    VidSetAttr(e->attr);
    put_clipped(*selRow, *selCol, n, e->text);
    VidXYPutCharN(*selRow, static_cast<int16_t>(*selCol + n), ' ', 3);
}

static void preview_remove() {
    if (previewMenu == nullptr)
        return;
    // The screen is put back before the picked menu is released, and sub_mptr is cleared because
    // it points to that same menu.
    delete_menu(previewMenu, &previewWin);
    MenuPickRelease(&previewPick);
    previewMenu = nullptr;
    sub_mptr = nullptr;
}

// Shows the submenu of bar entry sel below it, as it will open, without a
// highlight, in the menu attribute `attr`.
static void preview_show(Menu *menu, int16_t sel, int16_t selRow, int16_t selCol, uint8_t attr) {
    if (!MenuPick(menu->entries[sel].number, &previewPick))
        return;
    Menu *m = previewPick.menu;
    // previewMenu is not set yet, so preview_remove would not release this pick; it has to be done
    // here.
    if (m->header->count <= 0) {
        MenuPickRelease(&previewPick);
        return;
    }
    previewMenu = m;
    sub_mptr = m;
    uint8_t barAttr = VidGetAttr();
    VidSetAttr(attr);
    // MenuInit opens a list at the cursor, so the cursor goes under the bar entry first.
    VIOSETCURPOS(static_cast<int16_t>(selRow + 1), selCol, 0);
    int16_t keepTop = menutoprow;
    // A set top row makes init_list shorten a long submenu instead of sliding it up over the bar.
    // The caller's value is put back right after placing.
    menutoprow = static_cast<int16_t>(selRow + 1);
    init_menu(m, &previewWin);
    menutoprow = keepTop;
    disp_menu(m, &previewWin);
    VidSetAttr(barAttr);
}

void disp_linear_menu(Menu *menu, MenuWindow *win, int16_t sel) {
    uint8_t attr = VidGetAttr();
    // The old preview goes first, so that what it covered is back before the bar and a new preview
    // are drawn. An index out of range ends here, which is how process_linear_menu takes the last
    // preview away with -1.
    preview_remove();
    if (sel < 0 || sel >= count_of(menu)) {
        VidSetAttr(attr);
        return;
    }
    int16_t selRow = win->top, selCol = win->left;
    VidSetAttr(attr);
    bar_draw(menu, win, sel, &selRow, &selCol);
    const MenuEntry *e = &menu->entries[sel];
    if (e->kind == MENU_KIND_SUBMENU && e->on)
        preview_show(menu, sel, selRow, selCol, attr);
    // Showing the preview moved the cursor below the bar; it goes back onto the highlighted entry.
    VIOSETCURPOS(selRow, selCol, 0);
    VidSetAttr(attr);
}

void print_linear_menu(Menu *menu, MenuWindow *win) {
    int16_t row = 0, col = 0;
    // Drawing the bar moves the cursor, so its position is kept and set again at the end.
    MenuGetCursor(&row, &col);
    if (pop_up_flag)
        init_menu(menu, win);
    else
        MenuInit(menu, win);
    if (menu->header->current < 0)
        menu->header->current = 0;
    uint8_t attr = VidGetAttr();
    int16_t selRow = 0, selCol = 0;
    if (menu->header->current < count_of(menu))
        bar_draw(menu, win, menu->header->current, &selRow, &selCol);
    VidSetAttr(attr);
    VIOSETCURPOS(row, col, 0);
}

// State of one process_linear_menu call.
struct BarLoop {
    Menu *menu;
    MenuWindow *win;
    int16_t sel;
    int16_t chosen;
    uint8_t ch, sc;
};

static void bar_redraw(BarLoop *b) {
    // A bar does not scroll, so a highlight past the last entry that fits is pulled back to it.
    // The handlers can therefore ask for count - 1 without checking the width.
    int16_t last = bar_last_shown(b->menu, b->win);
    if (b->sel > last)
        b->sel = last;
    if (b->sel < 0)
        b->sel = 0;
    disp_linear_menu(b->menu, b->win, b->sel);
}

// The part of the key-name rule that looks into the previewed submenu.
static void preview_key_name(BarLoop *b, const char *name) {
    if (previewMenu == nullptr || !get_flag(previewMenu, MENU_TWO_COLUMNS))
        return;
    int16_t s = previewMenu->header->current;
    if (MenuFindKeyName(previewMenu, &s, name) < 0)
        return;
    // The bar reports its own entry as chosen and leaves the submenu's entry in sub_select.
    // subaction_flag is 1 for a match by key name and 0 for one by hot character.
    b->chosen = b->sel;
    sub_select = s;
    subaction_flag = 1;
}

// A key-name match on the bar itself chooses that entry.
static bool bar_key_name(BarLoop *b, const char *name) {
    if (!flag(b->menu, MENU_TWO_COLUMNS))
        return false;
    int16_t s = b->sel;
    if (MenuFindKeyName(b->menu, &s, name) < 0)
        return false;
    b->sel = s;
    b->chosen = s;
    bar_redraw(b);
    // bar_redraw may have lowered `sel` to the last entry that fits, and `chosen` follows it.
    b->chosen = b->sel;
    return true;
}

static void bar_extended(BarLoop *b) {
    int16_t count = count_of(b->menu);
    switch (b->sc) {
    case SCAN_LEFT:
        if (b->sel > 0)
            b->sel--;
        bar_redraw(b);
        break;
    case SCAN_RIGHT:
        if (b->sel < count - 1)
            b->sel++;
        bar_redraw(b);
        break;
    case SCAN_HOME:
        b->sel = b->win->first;
        bar_redraw(b);
        break;
    case SCAN_END:
        b->sel = static_cast<int16_t>(count - 1);
        bar_redraw(b);
        break;
    case SCAN_PGUP:
        // PgUp and PgDn halve the distance to either end: with 8 entries, PgDn goes from 2 to 5, 6
        // and 7.
        b->sel = static_cast<int16_t>(b->sel / 2);
        bar_redraw(b);
        break;
    case SCAN_PGDN:
        b->sel = static_cast<int16_t>((count + b->sel) / 2);
        bar_redraw(b);
        break;
    case SCAN_CTRL_PGUP:
        b->sel = 0;
        bar_redraw(b);
        break;
    case SCAN_CTRL_PGDN:
        b->sel = static_cast<int16_t>(count - 1);
        bar_redraw(b);
        break;
    case SCAN_DOWN:
        // Down chooses the entry and asks for the first line of its submenu through sub_select.
        b->chosen = b->sel;
        sub_select = 0;
        break;
    case SCAN_UP: break;
    default: {
        const char *name = KeyName(b->ch, b->sc);
        if (!bar_key_name(b, name))
            preview_key_name(b, name);
        break;
    }
    }
}

static void bar_ordinary(BarLoop *b) {
    const char *name = KeyName(b->ch, b->sc);
    // The order sets who wins: key names on the bar, key names in the preview, hot characters on
    // the bar, then hot characters in the preview. A hot character on the bar just moves the
    // highlight, while one in the preview chooses at once.
    if (bar_key_name(b, name))
        return;
    preview_key_name(b, name);
    if (b->chosen >= 0)
        return;
    int16_t s = b->sel;
    if (MenuFindHot(b->menu, &s, b->ch) >= 0) {
        b->sel = s;
        bar_redraw(b);
        return;
    }
    if (previewMenu != nullptr) {
        int16_t p = previewMenu->header->current;
        if (MenuFindHot(previewMenu, &p, b->ch) >= 0) {
            b->chosen = b->sel;
            sub_select = p;
            subaction_flag = 0;
            return;
        }
    }
    bar_redraw(b);
}

int16_t process_linear_menu(Menu *menu, MenuWindow *win, int16_t sel) {
    int16_t count = count_of(menu);
    if (count <= 0)
        return -1;
    uint8_t attr = VidGetAttr();
    BarLoop b = {menu, win, sel, -1, 0, 0};
    bar_redraw(&b);
    b.ch = static_cast<uint8_t>(KeyGet(&b.sc));
    while (b.ch != KEY_ENTER && b.ch != KEY_ESC && b.chosen < 0) {
        // The help key is used up here even when the bar has no MENU_HELP or the entry has no
        // help, so it never reaches the handlers.
        if (lookup_binding(b.ch, b.sc) == help_function_number) {
            int16_t help = menu->entries[b.sel].help;
            if (flag(menu, MENU_HELP) && help != -1)
                FormsHelp(help);
            help_msg_num = -1;
        } else {
            VidSetAttr(attr);
            if (KeyIsExtended(b.ch, b.sc))
                bar_extended(&b);
            else
                bar_ordinary(&b);
        }
        // As in process_menu, no key is read after a choice, so the next one is left for whoever
        // runs afterwards.
        if (b.chosen < 0)
            b.ch = static_cast<uint8_t>(KeyGet(&b.sc));
    }
    int16_t row = 0, col = 0;
    // Read before the preview is removed and set again after, so the cursor stays on the
    // highlighted entry.
    MenuGetCursor(&row, &col);
    disp_linear_menu(menu, win, -1);
    VIOSETCURPOS(row, col, 0);
    menu->header->current = b.sel;
    if (b.chosen >= 0)
        b.sel = b.chosen;
    VidSetAttr(attr);
    // Enter leaves `chosen` at -1, and the highlighted entry is returned; Esc gives -1. The
    // preview has been released by now, so sub_mptr is null for the caller.
    return b.ch == KEY_ESC ? -1 : b.sel;
}
