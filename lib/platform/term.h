// The terminal backend: shows the cell grid of vio.cpp on the controlling
// terminal and reads its keys.
//
// Two layers.  The renderer (TermView*) keeps what the terminal shows (the
// cells last sent, the pen, the cursor) and turns a grid into the fewest
// bytes it finds that make the terminal show it: only changed cells, the
// cheapest cursor moves, attribute changes as deltas, the scrolling region
// for full-width scrolls when that is shorter.  It writes into a string, so
// tests and benchmarks can render into memory.  The device layer (Term*)
// owns /dev/tty: raw mode, the alternate screen, resizes, the signals that
// must put the terminal back, standard output kept while the grid is shown,
// and the key decoder's input buffer and Esc time-out.
//
// Only this module writes to the terminal.  Nothing is written before the
// first TermShow; TermRestore (also at exit and on fatal signals) puts the
// terminal back as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyseq.h"

// The Unicode code point of the glyph of each code page 437 byte (0x00 as
// a blank, 0x01 to 0x1F and 0x7F as their pictures, 0xFF no-break space).
extern const uint16_t cp437Unicode[256];

// The UTF-8 bytes of a cell byte's glyph; returns their count (1 to 3).
size_t TermGlyph(uint8_t b, char out[4]);

// ---- The renderer ----

// A grid as the renderer reads it.
struct TermGrid {
    int16_t rows, cols;
    const uint8_t *cells;   // rows * cols cells of (character, attribute)
    int16_t curRow, curCol; // the cursor's cell
    bool curVisible;
    bool curBlock; // block cursor; else underline
};

// A full-width scroll of grid rows top..bottom by lines (up or down) that
// the terminal may do with its scrolling region.
struct TermScroll {
    int16_t top, bottom, lines;
    bool up;
};

constexpr uint32_t TERM_UNKNOWN = 0xFFFFFFFFu; // a cell whose look is not known
constexpr int TERM_MAX_SCROLLS = 8;

// What the terminal shows.  Invariants kept by every TermView call:
//  1. shown[r * cols + c] is the grid cell (character | attribute << 8)
//     that the terminal shows at row r, column c, or TERM_UNKNOWN, for all
//     cells inside the visible part (min(rows, termRows) x min(cols,
//     termCols)); cells outside it are never sent.
//  2. curRow/curCol is where the terminal's cursor is (-1: not known);
//     pen is the look it draws with (PEN_UNKNOWN, PEN_DEFAULT or a look).
//  3. scrolls are the full-width scrolls done on the grid since the last
//     update, in order; scrollsLost when there were more than fit.
struct TermView {
    int16_t termRows, termCols;
    bool mono, linuxConsole;
    bool needClear;     // the next update starts by clearing the terminal
    int16_t rows, cols; // grid size that shown describes
    std::vector<uint32_t> shown;
    int16_t curRow, curCol;
    int32_t pen;
    int32_t firstPen;   // the pen of the first cell the update being made writes
    int8_t cursorShown; // -1 unknown, 0 hidden, 1 shown
    int8_t cursorShape; // -1 unknown, 1 underline, 2 block
    TermScroll scrolls[TERM_MAX_SCROLLS];
    int16_t nScrolls;
    bool scrollsLost;
};

constexpr int32_t PEN_UNKNOWN = -1;
constexpr int32_t PEN_DEFAULT = -2;

// A view of a terminal of termRows x termCols whose contents are unknown.
void TermViewInit(TermView *v, int16_t termRows, int16_t termCols, bool mono, bool linuxConsole);

// The terminal has a new size, or its contents were lost: clear and redraw.
void TermViewResize(TermView *v, int16_t termRows, int16_t termCols);

// Records a full-width scroll of the grid (grid rows top..bottom).
void TermViewNoteScroll(TermView *v, int16_t top, int16_t bottom, int16_t lines, bool up);

// Appends to *out the bytes that make the terminal show the grid.
void TermViewUpdate(TermView *v, const TermGrid *g, std::string *out);

// The pen that draws an attribute: the attribute itself in colour, a
// monochrome look (0x100 | MONO_* bits) on a monochrome display.
int32_t TermLook(uint8_t attr, bool mono);
constexpr int32_t MONO_REVERSE = 1, MONO_BOLD = 2, MONO_UNDERLINE = 4, MONO_BLINK = 8,
                  MONO_HIDDEN = 16;

// ---- The controlling terminal ----

// Opens /dev/tty (writes nothing).  False when there is no terminal, or it
// cannot show the grid (TERM=dumb).
bool TermOpen();

// The terminal's size; false when it cannot be had.
bool TermSize(int16_t *rows, int16_t *cols);

// True when TERM names a terminal without colours.
bool TermWithoutColour();

// Shows the grid: the first call takes the terminal over (raw mode,
// alternate screen); every call sends what changed.  mono selects the
// monochrome looks.
void TermShow(const TermGrid *g, bool mono);

// True while the terminal shows the grid.
bool TermActive();

// Records a scroll of grid rows top..bottom (see TermViewNoteScroll) while
// active, and in the watched view (below) if there is one.  The screen calls
// note every vertical scroll, also one narrower than the screen: the
// renderer does it with the scrolling region only when that, with the
// cells beside the scrolled rectangle sent again, is shorter than redrawing.
void TermNoteScroll(int16_t top, int16_t bottom, int16_t lines, bool up);

// Tests and benchmarks that render the grid into a view of their own: v
// also gets every scroll noted, headless or not (null: none).
void TermWatchScrolls(TermView *v);

// The next key from the terminal into *key (removed when remove is set).
// waitMs: -1 waits for a key, 0 returns at once, n waits up to n ms.
// False when no key came.  A terminal that has gone away gives Esc.
// While waiting, a resize repaints g.
bool TermNextKey(const TermGrid *g, KeySeqKey *key, bool remove, int waitMs);

// Drops the keys typed so far.
void TermFlushKeys();

// Waits until the monotonic clock reaches deadlineNs, repainting g on resize.
void TermSleepUntil(const TermGrid *g, int64_t deadlineNs);

// The mouse, from the terminal's mouse reports (SGR mode).  TermMouseOn
// switches reporting on, now when the grid is shown and whenever it is
// shown again.  The reports arrive with the keys; TermMouseReleases and
// TermMouseMotion first read what the terminal has sent, then hand out and
// clear the releases of a button (0 left, 1 right) and the motion (8 units
// a cell, down and right positive) since the last call.
void TermMouseOn();
uint16_t TermMouseReleases(int button);
void TermMouseMotion(int16_t *rows, int16_t *cols);

// Rings the terminal's bell (while it shows the grid).
void TermBell();

// Puts the terminal back and writes out the standard output and standard
// error kept while the grid was shown.  Nothing when it is not active.
void TermRestore();

// Nanoseconds of the monotonic clock.
int64_t TermNowNs();
