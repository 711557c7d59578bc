// WIN: framed windows with titles and footers in their borders, output
// clipped to the inside of the frame, and scroll marks on the right border.
// Draws only through the Vid functions; the screen under a window is the
// caller's to save and put back.
#include "screen/win.h"

#include <cstring>

#include "platform/api.h"
#include "screen/vid.h"
#include "util/memapi.h"
#include "util/str.h"

namespace {

constexpr int16_t WIN_FRAME_SET = 2; // double line
constexpr uint8_t MARK_LINE = 186;   // double vertical line
constexpr uint8_t MARK_UP = 30;
constexpr uint8_t MARK_DOWN = 31;

// A copy of text, or null for a null text; *ok is false when the copy of a
// text could not be made.
char *copyText(const char *text, bool *ok) {
    *ok = true;
    if (text == nullptr)
        return nullptr;
    char *copy = StringNew(text);
    if (copy == nullptr)
        *ok = false;
    return copy;
}

// A title or footer on a border row: from the larger of left + 1 and
// (right - len) / 2, cut at the inside's right edge.
void borderText(const Window *win, const char *text, int16_t row) {
    if (text == nullptr)
        return;
    int16_t len = StringLength(text);
    int16_t startCol = static_cast<int16_t>((win->outer.right - len) / 2);
    if (startCol < win->outer.left + 1)
        startCol = static_cast<int16_t>(win->outer.left + 1);
    VidXYPutStrN(row, startCol, static_cast<int16_t>(win->inner.right - startCol + 1), text);
}

// True when (row, col) may take text: inside the rows and not left of the
// inside.  n is cut to the inside's right edge.
bool clip(const Window *win, int16_t row, int16_t col, int16_t *n) {
    const WinRect &in = win->inner;
    if (row < in.top || row > in.bottom || col < in.left)
        return false;
    int16_t room = static_cast<int16_t>(in.right - col + 1);
    if (*n > room)
        *n = room;
    return true;
}

} // namespace

Window *WinNew(const WinRect *rect, uint8_t attr, const char *title, const char *footer,
               WinEdgeTest atTop, WinEdgeTest atBottom) {
    Window *win = static_cast<Window *>(MemMalloc(sizeof(Window)));
    if (win == nullptr)
        return nullptr;
    memset(win, 0, sizeof *win);
    bool titleOk, footerOk;
    win->title = copyText(title, &titleOk);
    win->footer = copyText(footer, &footerOk);
    if (!titleOk || !footerOk) {
        WinFree(win);
        return nullptr;
    }
    win->outer = *rect;
    win->inner.top = static_cast<int16_t>(rect->top + 1);
    win->inner.left = static_cast<int16_t>(rect->left + 1);
    win->inner.right = static_cast<int16_t>(rect->right - 1);
    win->inner.bottom = static_cast<int16_t>(rect->bottom - 1);
    win->attr = attr;
    win->fx = WinFX;
    win->atTop = atTop;
    win->atBottom = atBottom;
    return win;
}

void WinFree(Window *win) {
    if (win == nullptr)
        return;
    MemFree(win->title);
    MemFree(win->footer);
    MemFree(win);
}

uint8_t WinDisplay(Window *win) {
    uint8_t saved = VidGetAttr();
    VidSetAttr(win->attr);
    const WinRect &out = win->outer, &in = win->inner;
    VidDrawBox(out.top, out.left, out.bottom, out.right, WIN_FRAME_SET);
    if (in.top <= in.bottom && in.left <= in.right)
        VidClrWindow(in.top, in.left, in.bottom, in.right);
    VidReverseAttr();
    borderText(win, win->title, out.top);
    borderText(win, win->footer, out.bottom);
    return VidSetAttr(saved);
}

int16_t WinFX(Window *win, int16_t flag) {
    if (flag == 0)
        WinDisplay(win);
    return 0;
}

// Replaces a title or footer by a copy of text.  On a failed copy the whole
// window is released: the caller must drop it.
static int16_t replaceText(Window *win, char **field, const char *text) {
    bool ok;
    char *copy = copyText(text, &ok);
    if (!ok) {
        WinFree(win);
        return 1;
    }
    MemFree(*field);
    *field = copy;
    return 0;
}

int16_t WinSetTitle(Window *win, const char *title) {
    return replaceText(win, &win->title, title);
}

int16_t WinSetFooter(Window *win, const char *footer) {
    return replaceText(win, &win->footer, footer);
}

uint8_t *WinAllocSave(const WinRect *rect) {
    return VidAllocSaveWindow(rect->top, rect->left, rect->bottom, rect->right);
}

int16_t WinXYPutStrN(Window *win, int16_t row, int16_t col, int16_t n, const char *str) {
    if (!clip(win, row, col, &n))
        return col;
    return VidXYPutStrN(row, col, n, str);
}

int16_t WinXYPutStr(Window *win, int16_t row, int16_t col, const char *str) {
    return WinXYPutStrN(win, row, col, StringLength(str), str);
}

int16_t WinXYClrNPutStrN(Window *win, int16_t row, int16_t col, int16_t n, const char *str) {
    if (!clip(win, row, col, &n))
        return col;
    int16_t end = VidXYPutStrN(row, col, n, str);
    VidXYPutCharN(row, end, ' ', static_cast<int16_t>(win->inner.right - end + 1));
    return end;
}

int16_t WinXYClrNPutStr(Window *win, int16_t row, int16_t col, const char *str) {
    return WinXYClrNPutStrN(win, row, col, StringLength(str), str);
}

uint16_t WinScrollUp(Window *win, int16_t n) {
    const WinRect &in = win->inner;
    return VidUpWindow(in.top, in.left, in.bottom, in.right, n);
}

uint16_t WinScrollDown(Window *win, int16_t n) {
    const WinRect &in = win->inner;
    return VidDownWindow(in.top, in.left, in.bottom, in.right, n);
}

uint16_t WinClr(Window *win) {
    const WinRect &in = win->inner;
    return VidClrWindow(in.top, in.left, in.bottom, in.right);
}

uint16_t WinSetCurPos(Window *win) {
    return VIOSETCURPOS(static_cast<uint16_t>(win->curRow), static_cast<uint16_t>(win->curCol), 0);
}

// A missing test counts as "nothing there": the border line stays.
void WinDisplayScrollBars(Window *win, void *a, void *b) {
    const WinRect &out = win->outer;
    bool top = win->atTop == nullptr || win->atTop(a, b) != 0;
    VidXYPutChar(static_cast<int16_t>(out.top + 1), out.right, top ? MARK_LINE : MARK_UP);
    bool bottom = win->atBottom == nullptr || win->atBottom(a, b) != 0;
    VidXYPutChar(static_cast<int16_t>(out.bottom - 1), out.right, bottom ? MARK_LINE : MARK_DOWN);
}
