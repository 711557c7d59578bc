// The terminal device: shows the cell grid of vio.cpp on the controlling
// terminal and reads its keys.  It owns /dev/tty: raw mode, the alternate
// screen, resizes, the signals that must put the terminal back, standard
// output kept while the grid is shown, and the key decoder's input buffer
// and Esc time-out.  What it sends is made by the renderer (termview.h).
//
// Only this module writes to the terminal.  Nothing is written before the
// first TermShow; TermRestore (also at exit and on fatal signals) puts the
// terminal back as it was.
#pragma once
#include <cstdint>

#include "platform/keyseq.h"
#include "platform/termview.h"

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
// Beyond those: the cell (from 0) of the last report, false before the
// first; the wheel's steps since the last call (down positive).
bool TermMousePointer(int16_t *row, int16_t *col);
int16_t TermMouseWheel();

// With following on, a change of the terminal's size is kept for
// TermTakeResize (and TermNextKey returns without a key while one is
// waiting) instead of repainting the grid as it is.
void TermFollowResize(bool on);
// The new size after a resize, once; false when there was none.
bool TermTakeResize(int16_t *rows, int16_t *cols);

// Rings the terminal's bell (while it shows the grid).
void TermBell();

// Puts the terminal back and writes out the standard output and standard
// error kept while the grid was shown.  Nothing when it is not active.
void TermRestore();

// Nanoseconds of the monotonic clock.
int64_t TermNowNs();
