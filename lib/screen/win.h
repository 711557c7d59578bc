// WIN: framed windows with an optional title and footer in their borders,
// an attribute of their own and output clipped to the frame's inside.  The
// Win functions only draw and clip: saving what lies under a window is the
// caller's business (WinAllocSave, VidRestoreWindow).
#pragma once
#include <cstdint>

// Rectangle, inclusive; note the order, which differs from the Vid calls'
// (top, left, bottom, right).
struct WinRect {
    int16_t top;
    int16_t left;
    int16_t right;
    int16_t bottom;
};

struct Window;
typedef int16_t (*WinFxFunc)(Window *win, int16_t flag);
// a and b are whatever the caller of WinDisplayScrollBars passes on (the help
// viewer: its help handle and topic record).
typedef int16_t (*WinEdgeTest)(void *a, void *b);

// Invariant: inner is outer shrunk by one on each side; title and footer are
// the window's own copies (or null).
struct Window {
    WinRect outer;    // the frame, as the caller gave it
    WinRect inner;    // the inside of the frame
    uint8_t attr;     // frame and inside
    uint8_t refAttr;  // reference phrases (help viewer)
    uint8_t selAttr;  // the selected reference phrase (help viewer)
    uint8_t headAttr; // heading lines (help viewer)
    int16_t curRow;   // cursor kept for the window
    int16_t curCol;
    char *title;
    char *footer;
    WinFxFunc fx;         // display function; WinNew installs WinFX
    WinEdgeTest atTop;    // non-zero: nothing above the visible part
    WinEdgeTest atBottom; // non-zero: nothing below it
};

Window *WinNew(const WinRect *rect, uint8_t attr, const char *title, const char *footer,
               WinEdgeTest atTop, WinEdgeTest atBottom);
void WinFree(Window *win);
uint8_t WinDisplay(Window *win);
int16_t WinFX(Window *win, int16_t flag);
int16_t WinSetTitle(Window *win, const char *title);
int16_t WinSetFooter(Window *win, const char *footer);
uint8_t *WinAllocSave(const WinRect *rect);
inline uint8_t *WinAllocSave(const Window *win) {
    return WinAllocSave(&win->outer);
}
int16_t WinXYPutStrN(Window *win, int16_t row, int16_t col, int16_t n, const char *str);
int16_t WinXYPutStr(Window *win, int16_t row, int16_t col, const char *str);
int16_t WinXYClrNPutStrN(Window *win, int16_t row, int16_t col, int16_t n, const char *str);
int16_t WinXYClrNPutStr(Window *win, int16_t row, int16_t col, const char *str);
uint16_t WinScrollUp(Window *win, int16_t n);
uint16_t WinScrollDown(Window *win, int16_t n);
uint16_t WinClr(Window *win);
uint16_t WinSetCurPos(Window *win);
void WinDisplayScrollBars(Window *win, void *a, void *b);
