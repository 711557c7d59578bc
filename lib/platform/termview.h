// The terminal renderer: keeps what the terminal shows (the cells last
// sent, the pen, the cursor) and turns a grid into the fewest bytes it
// finds that make the terminal show it: only changed cells, the cheapest
// cursor moves, attribute changes as deltas, the scrolling region for
// full-width scrolls when that is shorter.  It writes into a string and
// calls nothing outside this process, so tests and benchmarks render into
// memory; term.h sends what it writes to the terminal.  Cells are drawn as
// their code page 437 glyphs (cp437.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"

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
