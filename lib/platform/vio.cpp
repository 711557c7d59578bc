// The screen, keyboard, speaker and wait calls on the in-memory cell grid.
//
// Invariants:
//  1. vio.cells holds vio.rows * vio.cols cells of two bytes (character,
//     attribute); every write is clipped to it, so no call touches memory
//     outside the grid whatever its arguments.
//  2. The terminal (term.cpp) is shown the grid only at the waits: key
//     reads, peeks in a polling loop, DOSSLEEP and DOSBEEP (and VioFlush).
//  3. Headless, every key read is answered at once: queued and scripted
//     keys first (headless.cpp), then Esc.
#include "platform/vio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/headless.h"
#include "platform/keyseq.h"
#include "platform/qvassert.h"
#include "platform/term.h"

// Emulates a character-cell display with its key, beep and sleep calls on one shared object, vio.
// Nearly every entry point first calls init(), which chooses headless or terminal operation once
// and sizes the grid. Writes and scrolls change only memory; the waits call show(), which hands
// the grid to the terminal layer. Keys come through nextKey(), which also turns a terminal resize
// into a resized grid followed by a special key. So a key read can reallocate the cells, and no
// pointer into them may be kept across one.
static_assert(sizeof(VIOMODEINFO) == 14 && offsetof(VIOMODEINFO, cols) == 4 &&
              offsetof(VIOMODEINFO, rows) == 6 && offsetof(VIOMODEINFO, formatId) == 12);
// Like the assertion above, these pin sizes and field offsets, so padding or a changed field type
// stops the build instead of silently shifting what callers read and write.
static_assert(sizeof(VIOCONFIGINFO) == 10 && offsetof(VIOCONFIGINFO, memory) == 6);
static_assert(sizeof(VIOSTATE) == 6 && offsetof(VIOSTATE, value) == 4);
static_assert(sizeof(VIOCURSORINFO) == 8 && offsetof(VIOCURSORINFO, attr) == 6);
static_assert(sizeof(KBDKEYINFO) == 10 && offsetof(KBDKEYINFO, shift) == 4 &&
              offsetof(KBDKEYINFO, time) == 6);

namespace {

constexpr int64_t tickNs = 55000000; // one clock tick, 55 ms
constexpr uint8_t blankAttr = 0x07;
// The sizes a grid may take from the terminal.
constexpr int16_t gridMinRows = 20, gridMaxRows = 100;
// The grid can be larger than the terminal: a terminal 70 columns wide gets a grid of 80, and
// VioVisibleSize then reports the 70 that can be seen.
constexpr int16_t gridMinCols = 80, gridMaxCols = 255;

// State shared by all calls here. rows, cols and cells must change together, as blankGrid() does
// after its caller has set the size. termRows and termCols hold the terminal's size before
// clamping, so they may differ from rows and cols.
struct VioState {
    bool inited = false;
    bool headless = true;
    uint16_t adapter = 1; // 0 monochrome, 1 colour
    bool monoFlag = true; // as VIOGETCONFIG last found it
    int16_t rows = 25, cols = 80;
    int16_t maxRows = 25; // the most rows VIOSETMODE may set
    std::vector<uint8_t> cells;
    uint16_t curRow = 0, curCol = 0;
    VIOCURSORINFO cursor{6, 7, 1, 0};
    VIOMODEINFO mode{14, 0, 1, 80, 25, 0, 0, 0, 0};
    VIOSTATE state{6, 1, 0};
    uint8_t border = 0;
    bool cursorEmulation = true;
    bool skipSleep = false;
    uint32_t sleepTicks = 0, beeps = 0;
    int emptyPeeks = 0; // KBDPEEKs in a row that found no key
    bool followResize = false;
    bool resizeKey = false;             // the resize key waits to be read
    int16_t termRows = 0, termCols = 0; // the terminal's size, 0: the grid's
};

// constinit rules out run-time initialisation, so a call made from another static constructor
// already finds valid defaults.
constinit VioState vio;

// Sizes the cells from rows and cols, so both must be set first. resize() keeps old bytes, hence
// the loop overwrites every cell. The cursor goes home as well; a caller that wants to keep
// contents or cursor must save them beforehand, as resizeGrid() does.
void blankGrid() {
    vio.cells.resize(static_cast<size_t>(vio.rows) * static_cast<size_t>(vio.cols) * 2);
    for (size_t i = 0; i < vio.cells.size(); i += 2) {
        vio.cells[i] = 0x20;
        vio.cells[i + 1] = blankAttr;
    }
    vio.curRow = 0;
    vio.curCol = 0;
}

// Puts the display back to its defaults at the given size. The headless flag, the sleep and beep
// counters, maxRows and the resize fields are left alone; VioHeadlessStart() sets those itself.
void resetState(int16_t rows, int16_t cols, uint16_t adapter) {
    vio.rows = rows;
    vio.cols = cols;
    vio.adapter = adapter;
    vio.monoFlag = true;
    vio.cursor = VIOCURSORINFO{6, 7, 1, 0};
    vio.mode =
        VIOMODEINFO{14, 0, 1, static_cast<uint16_t>(cols), static_cast<uint16_t>(rows), 0, 0, 0, 0};
    vio.state = VIOSTATE{6, 1, 0};
    vio.border = 0;
    vio.cursorEmulation = true;
    vio.emptyPeeks = 0;
    blankGrid();
}

void atExit() {
    VioRestoreTerminal();
}

int16_t clampSize(int16_t v, int16_t lo, int16_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void init() {
    if (vio.inited)
        return;
    // Set before the work is done, so a call that comes back into init() during set-up returns at
    // once instead of recursing.
    vio.inited = true;
    // When headless is asked for, the terminal is never opened; when opening it fails, the program
    // carries on headless.
    vio.headless = VioHeadlessAsked() || !TermOpen();
    const char *noColour = getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set. The variable also applies headless, while the terminal
    // is asked about colour only once it is open.
    bool mono = (noColour && *noColour) || (!vio.headless && TermWithoutColour());
    // On a terminal the grid takes its size, so that boxes meant for the
    // bottom rows sit on its real bottom rows.
    int16_t rows = 25, cols = 80;
    if (!vio.headless && TermSize(&rows, &cols)) {
        rows = clampSize(rows, gridMinRows, gridMaxRows);
        cols = clampSize(cols, gridMinCols, gridMaxCols);
    }
    resetState(rows, cols, mono ? 0 : 1);
    std::atexit(atExit); // registered first, so it runs after the other exit handlers
}

size_t cellCount() {
    QV_ASSERT(vio.cells.size() ==
              static_cast<size_t>(vio.rows) * static_cast<size_t>(vio.cols) * 2); // invariant 1
    return vio.cells.size() / 2;
}

// The column is not checked against the width, so a position past the right edge runs on into
// later rows: with 80 columns, row 2 column 85 is cell 245, the same as row 3 column 5. Callers
// compare the result with the grid's total before using it.
size_t cellNumber(uint16_t row, uint16_t col) {
    return static_cast<size_t>(row) * static_cast<size_t>(vio.cols) + col;
}

// Describes the grid for the terminal layer. The result points into vio.cells, so it is good only
// until the next resize or mode change; build a new one for each use.
TermGrid grid() {
    const VIOCURSORINFO &c = vio.cursor;
    int start = c.start & 0x1F, end = c.end & 0x1F;
    bool underline = end >= start && end - start <= 2 && start >= 3;
    return TermGrid{vio.rows,
                    vio.cols,
                    vio.cells.data(),
                    static_cast<int16_t>(vio.curRow),
                    static_cast<int16_t>(vio.curCol),
                    c.attr != -1 && !(c.start & 0x20),
                    !underline};
}

void show() {
    TermGrid g = grid();
    TermShow(&g, vio.adapter == 0);
}

// Fills the rectangle (clipped to the grid) with blanks of the attribute.
void fillRect(int top, int left, int bottom, int right, uint8_t attr) {
    // No bounds check is made here: callers clip first, or derive the rectangle from one already
    // clipped. An empty range writes nothing.
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++) {
            size_t n = cellNumber(static_cast<uint16_t>(r), static_cast<uint16_t>(c)) * 2;
            vio.cells[n] = 0x20;
            vio.cells[n + 1] = attr;
        }
}

// Clips a rectangle to the grid; false when nothing of it is left.
bool clipRect(uint16_t top, uint16_t left, uint16_t *bottom, uint16_t *right) {
    if (*bottom >= static_cast<uint16_t>(vio.rows))
        *bottom = static_cast<uint16_t>(vio.rows - 1);
    if (*right >= static_cast<uint16_t>(vio.cols))
        *right = static_cast<uint16_t>(vio.cols - 1);
    // Only bottom and right are pulled in, so 0xFFFF there means "to the edge". A top or left
    // outside the grid fails this test: with 25 rows, 25..30 becomes 25..24 and nothing is left.
    return top <= *bottom && left <= *right;
}

// Moves rows of the rectangle vertically by n (> 0 up, < 0 down).
void moveRows(int top, int left, int bottom, int right, int n) {
    size_t bytes = static_cast<size_t>(right - left + 1) * 2;
    // The copy order keeps each source row intact until it has been read: moving up works from the
    // top, moving down from the bottom. Up by 2 in rows 0..4 copies 2, 3, 4 to 0, 1, 2 and leaves
    // rows 3 and 4 for the caller to blank.
    if (n > 0)
        for (int r = top; r + n <= bottom; r++)
            memmove(
                &vio.cells[cellNumber(static_cast<uint16_t>(r), static_cast<uint16_t>(left)) * 2],
                &vio.cells[cellNumber(static_cast<uint16_t>(r + n), static_cast<uint16_t>(left)) *
                           2],
                bytes);
    else
        for (int r = bottom; r + n >= top; r--)
            memmove(
                &vio.cells[cellNumber(static_cast<uint16_t>(r), static_cast<uint16_t>(left)) * 2],
                &vio.cells[cellNumber(static_cast<uint16_t>(r + n), static_cast<uint16_t>(left)) *
                           2],
                bytes);
}

uint16_t scrollVertical(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t lines,
                        const uint8_t *cell, bool up) {
    init();
    if (lines == 0 || !cell || !clipRect(top, left, &bottom, &right))
        return VIO_OK;
    int height = bottom - top + 1;
    // A negative count or one that covers the whole height clears the rectangle. This must come
    // before the move, since the fill ranges below rely on 0 < lines < height. Only the attribute
    // of cell is used; the blanks are always spaces.
    if (lines < 0 || lines >= height) {
        fillRect(top, left, bottom, right, cell[1]);
        return VIO_OK;
    }
    moveRows(top, left, bottom, right, up ? lines : -lines);
    // The rows vacated by the move are blanked. For rows 5..9 scrolled up by 2, old rows 7..9 now
    // sit at 5..7 and rows 8..9 are filled.
    if (up)
        fillRect(bottom - lines + 1, left, bottom, right, cell[1]);
    else
        fillRect(top, left, top + lines - 1, right, cell[1]);
    TermNoteScroll(static_cast<int16_t>(top), static_cast<int16_t>(bottom), lines, up);
    return VIO_OK;
}

uint16_t scrollHorizontal(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                          int16_t columns, const uint8_t *cell, bool toLeft) {
    init();
    if (columns == 0 || !cell || !clipRect(top, left, &bottom, &right))
        return VIO_OK;
    int width = right - left + 1;
    if (columns < 0 || columns >= width) {
        fillRect(top, left, bottom, right, cell[1]);
        return VIO_OK;
    }
    // The bytes that survive in each row. With width 10 and 3 columns, 7 cells or 14 bytes move by
    // 6 bytes. Source and target overlap, which is why memmove is needed rather than memcpy.
    size_t bytes = static_cast<size_t>(width - columns) * 2;
    for (int r = top; r <= bottom; r++) {
        uint8_t *row = &vio.cells[cellNumber(static_cast<uint16_t>(r), left) * 2];
        if (toLeft)
            memmove(row, row + columns * 2, bytes);
        else
            memmove(row + columns * 2, row, bytes);
    }
    if (toLeft)
        fillRect(top, right - columns + 1, bottom, right, cell[1]);
    else
        fillRect(top, left, bottom, left + columns - 1, cell[1]);
    return VIO_OK;
}

// The rows VIOSETMODE can give the screen.
int16_t availableRows() {
    // Headless the limit is the row count given to VioHeadlessStart(), or 25 without one; on a
    // terminal it is the current size, or 25 when that cannot be found.
    int16_t rows = 25, cols = 80;
    if (vio.headless)
        return vio.maxRows;
    return TermSize(&rows, &cols) ? rows : 25;
}

// The grid at a new size (held to the bounds): the cells that fit kept,
// the new ones blank, the cursor kept inside it.
void resizeGrid(int16_t rows, int16_t cols) {
    // The cursor is saved and the old cells are swapped out because blankGrid() below resets both.
    uint16_t row = vio.curRow, col = vio.curCol;
    std::vector<uint8_t> old;
    old.swap(vio.cells);
    int16_t oldRows = vio.rows, oldCols = vio.cols;
    vio.termRows = rows;
    vio.termCols = cols;
    vio.rows = clampSize(rows, gridMinRows, gridMaxRows);
    vio.cols = clampSize(cols, gridMinCols, gridMaxCols);
    vio.mode.rows = static_cast<uint16_t>(vio.rows);
    vio.mode.cols = static_cast<uint16_t>(vio.cols);
    blankGrid();
    // Old and new rows differ in length, so they are copied one by one, each side with its own
    // stride. From 80 to 100 columns, each row keeps its 160 bytes and gains 20 blank cells; when
    // shrinking, the right and bottom parts are lost.
    size_t keep = static_cast<size_t>(oldCols < vio.cols ? oldCols : vio.cols) * 2;
    for (int16_t r = 0; r < oldRows && r < vio.rows; r++)
        std::memcpy(&vio.cells[cellNumber(static_cast<uint16_t>(r), 0) * 2],
                    &old[static_cast<size_t>(r) * static_cast<size_t>(oldCols) * 2], keep);
    vio.curRow = row < vio.rows ? row : static_cast<uint16_t>(vio.rows - 1);
    vio.curCol = col < vio.cols ? col : static_cast<uint16_t>(vio.cols - 1);
}

// The next key: the test queue and the script, then the resize key and
// the terminal (or Esc when headless).  waitMs as for TermNextKey; false
// when no key came.
bool nextKey(KeySeqKey *key, bool remove, int waitMs) {
    HeadlessNext from = HeadlessNextKey(&key->ch, &key->scan, &key->shift, remove);
    // Anything but HEADLESS_NONE is final: a "no key" answer from the queue or script returns
    // false here without trying the terminal or giving Esc.
    if (from != HEADLESS_NONE)
        return from == HEADLESS_KEY;
    // At most one extra pass follows each resize: it finds resizeKey set and returns that key
    // without waiting again. The grid description is rebuilt in the loop because resizeGrid()
    // replaces the cells.
    for (;;) {
        if (vio.resizeKey) {
            *key = KeySeqKey{0, VIO_SCAN_RESIZED, 0};
            // A peek leaves the key waiting; only a removing read clears it.
            vio.resizeKey = !remove;
            return true;
        }
        if (vio.headless) {
            *key = KeySeqKey{0x1B, 0x01, 0};
            return true;
        }
        TermGrid g = grid();
        bool got = TermNextKey(&g, key, remove, waitMs);
        int16_t rows = 0, cols = 0;
        // A real key takes precedence. The resize is picked up only on a call that brought no key,
        // so the grid does not change size under a caller that is being handed ordinary input.
        if (got || !TermTakeResize(&rows, &cols))
            return got;
        resizeGrid(rows, cols);
        vio.resizeKey = true;
    }
}

} // namespace

// ---------------------------------------------------------------- Screen set-up and queries

uint16_t VIOGETCONFIG(uint16_t, VIOCONFIGINFO *config, uint16_t) {
    init();
    vio.monoFlag = vio.adapter == 0;
    config->length = 10;
    config->adapter = vio.adapter;
    config->display = vio.adapter;
    config->memory = 16384;
    return VIO_OK;
}

// Fills only type, cols and rows, from the live grid; the caller's other fields stay as they were.
// Type 7 marks a monochrome display, which VIOSETMODE() uses to refuse a change of size.
uint16_t VIOGETMODE(VIOMODEINFO *mode, uint16_t) {
    init();
    mode->type = vio.adapter == 0 ? 7 : 3;
    mode->cols = static_cast<uint16_t>(vio.cols);
    mode->rows = static_cast<uint16_t>(vio.rows);
    return VIO_OK;
}

int16_t VidRows() {
    init();
    return vio.rows;
}

uint16_t VIOSETMODE(const VIOMODEINFO *mode, uint16_t) {
    VIOMODEINFO cur{};
    VIOGETMODE(&cur, 0);
    // Asking for the current size always succeeds, even in monochrome or at a size taken from the
    // terminal, and keeps the cells and the cursor.
    if (mode->rows == cur.rows && mode->cols == cur.cols) {
        vio.mode = *mode;
        return VIO_OK;
    }
    // Past this point the size would change. Monochrome refuses that, and the width may only stay
    // as it is or become 80.
    if (cur.type == 7 || (mode->cols != 80 && mode->cols != cur.cols))
        return VIO_ERR_MODE;
    if (mode->rows != 25 && mode->rows != 43 && mode->rows != 50)
        return VIO_ERR_MODE;
    // 25 rows are granted whatever the terminal's height; 43 and 50 must fit. With 45 rows
    // available, 43 is accepted and 50 refused.
    if (mode->rows != 25 && mode->rows > availableRows())
        return VIO_ERR_MODE;
    // Entering 43 rows switches cursor emulation off, which also resets the cursor shape; leaving
    // switches it on again. Going from 43 to 50 keeps the shape, while going back to 25 resets it
    // further down.
    bool from43 = cur.rows == 43;
    if (mode->rows == 43)
        VidCursorEmul(0);
    else if (from43)
        VidCursorEmul(1);
    vio.rows = static_cast<int16_t>(mode->rows);
    vio.cols = static_cast<int16_t>(mode->cols);
    // A real change of size loses the contents: the grid is blanked and the cursor goes home. rows
    // and cols must already hold the new values.
    blankGrid();
    if (mode->rows == 25 && from43)
        vio.cursor = VIOCURSORINFO{6, 7, 1, 0};
    vio.mode = *mode;
    return VIO_OK;
}

void VidCursorEmul(int16_t flag) {
    init();
    vio.cursorEmulation = flag != 0;
    if (flag == 0)
        vio.cursor = VIOCURSORINFO{6, 7, 1, 0};
}

uint16_t VIOGETSTATE(VIOSTATE *state, uint16_t) {
    init();
    // The caller fills in type before the call. It must match the type last stored by
    // VIOSETSTATE(), otherwise the structure is left unchanged and an error returned.
    if (state->type != vio.state.type)
        return VIO_ERR_STATE_TYPE;
    *state = vio.state;
    return VIO_OK;
}

uint16_t VIOSETSTATE(const VIOSTATE *state, uint16_t) {
    init();
    vio.border = static_cast<uint8_t>((state->value >> 4) & 0x0F);
    vio.state = *state;
    return VIO_OK;
}

// ---------------------------------------------------------------- Cursor

uint16_t VIOSETCURPOS(uint16_t row, uint16_t col, uint16_t) {
    init();
    vio.curRow = row;
    vio.curCol = col;
    return VIO_OK;
}

uint16_t VIOGETCURPOS(uint16_t *row, uint16_t *col, uint16_t) {
    init();
    *row = vio.curRow;
    *col = vio.curCol;
    return VIO_OK;
}

uint16_t VIOSETCURTYPE(const VIOCURSORINFO *cursor, uint16_t) {
    init();
    // An attribute of -1 hides the cursor. It is stored together with start bit 0x20, and grid()
    // treats either one as hidden. The high bytes of start and end are dropped.
    if (cursor->attr == -1)
        vio.cursor = VIOCURSORINFO{0x20, static_cast<uint16_t>(cursor->end & 0xFF), 1, -1};
    else
        vio.cursor = VIOCURSORINFO{static_cast<uint16_t>(cursor->start & 0xFF),
                                   static_cast<uint16_t>(cursor->end & 0xFF), 1, cursor->attr};
    return VIO_OK;
}

// Returns start and end only; attr is left as the caller had it. A cursor hidden through attribute
// -1 is still recognisable by start 0x20.
uint16_t VIOGETCURTYPE(VIOCURSORINFO *cursor, uint16_t) {
    init();
    cursor->start = vio.cursor.start;
    cursor->end = vio.cursor.end;
    return VIO_OK;
}

// ---------------------------------------------------------------- Writing and reading cells

uint16_t VIOWRTCHARSTRATT(const char *text, uint16_t count, uint16_t row, uint16_t col,
                          const uint8_t *attr, uint16_t) {
    init();
    if (!text || !attr)
        return VIO_OK;
    size_t n = cellNumber(row, col), total = cellCount();
    for (size_t i = 0; i < count && n + i < total; i++) {
        vio.cells[(n + i) * 2] = static_cast<uint8_t>(text[i]);
        vio.cells[(n + i) * 2 + 1] = *attr;
    }
    return VIO_OK;
}

uint16_t VIOWRTNCELL(const uint8_t *cell, uint16_t count, uint16_t row, uint16_t col, uint16_t) {
    init();
    if (!cell)
        return VIO_OK;
    size_t n = cellNumber(row, col), total = cellCount();
    for (size_t i = 0; i < count && n + i < total; i++) {
        vio.cells[(n + i) * 2] = cell[0];
        vio.cells[(n + i) * 2 + 1] = cell[1];
    }
    return VIO_OK;
}

// Recolours a run of cells and keeps their characters, with the same wrapping and the same stop at
// the end of the grid as the other writers.
uint16_t VIOWRTNATTR(const uint8_t *attr, uint16_t count, uint16_t row, uint16_t col, uint16_t) {
    init();
    if (!attr)
        return VIO_OK;
    size_t n = cellNumber(row, col), total = cellCount();
    for (size_t i = 0; i < count && n + i < total; i++)
        vio.cells[(n + i) * 2 + 1] = *attr;
    return VIO_OK;
}

// The count is in bytes, not cells. Two bytes make a cell, so an odd count changes the last
// character but keeps its old attribute.
uint16_t VIOWRTCELLSTR(const uint8_t *cells, uint16_t byteCount, uint16_t row, uint16_t col,
                       uint16_t) {
    init();
    if (!cells)
        return VIO_OK;
    size_t start = cellNumber(row, col) * 2, total = vio.cells.size();
    for (size_t i = 0; i < byteCount && start + i < total; i++)
        vio.cells[start + i] = cells[i];
    return VIO_OK;
}

// Always fills all *byteCount bytes of the buffer, with zeros for whatever lies beyond the grid,
// and does not report a shorter length. The buffer must be that large.
uint16_t VIOREADCELLSTR(uint8_t *buffer, const uint16_t *byteCount, uint16_t row, uint16_t col,
                        uint16_t) {
    init();
    if (!buffer || !byteCount)
        return VIO_OK;
    size_t start = cellNumber(row, col) * 2, total = vio.cells.size();
    for (size_t i = 0; i < *byteCount; i++)
        buffer[i] = start + i < total ? vio.cells[start + i] : 0;
    return VIO_OK;
}

// Here the count is in characters and attributes are skipped. No terminating zero is added; zeros
// appear only for positions past the end of the grid.
uint16_t VIOREADCHARSTR(char *buffer, const uint16_t *count, uint16_t row, uint16_t col, uint16_t) {
    init();
    if (!buffer || !count)
        return VIO_OK;
    size_t n = cellNumber(row, col), total = cellCount();
    for (size_t i = 0; i < *count; i++)
        buffer[i] = n + i < total ? static_cast<char>(vio.cells[(n + i) * 2]) : 0;
    return VIO_OK;
}

// ---------------------------------------------------------------- Scrolling

uint16_t VIOSCROLLUP(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t lines,
                     const uint8_t *cell, uint16_t) {
    return scrollVertical(top, left, bottom, right, lines, cell, true);
}

uint16_t VIOSCROLLDN(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t lines,
                     const uint8_t *cell, uint16_t) {
    return scrollVertical(top, left, bottom, right, lines, cell, false);
}

uint16_t VIOSCROLLLF(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t columns,
                     const uint8_t *cell, uint16_t) {
    return scrollHorizontal(top, left, bottom, right, columns, cell, true);
}

uint16_t VIOSCROLLRT(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t columns,
                     const uint8_t *cell, uint16_t) {
    return scrollHorizontal(top, left, bottom, right, columns, cell, false);
}

// ---------------------------------------------------------------- Keyboard

uint16_t KBDCHARIN(KBDKEYINFO *key, uint16_t noWait, uint16_t) {
    // A read without waiting is refused before anything is set up, and *key is left untouched.
    // Callers that must not wait use KBDPEEK().
    if (noWait)
        return KBD_ERR_NOWAIT;
    init();
    vio.emptyPeeks = 0;
    if (!vio.headless)
        show();
    // Zeroed first because the result of nextKey() is not checked: a read that sets nothing hands
    // back character, scan code and shift of 0.
    KeySeqKey k{};
    nextKey(&k, true, -1);
    key->ch = k.ch;
    key->scan = k.scan;
    key->shift = k.shift;
    return VIO_OK;
}

uint16_t KBDPEEK(KBDKEYINFO *key, uint16_t) {
    init();
    KeySeqKey k{};
    bool got;
    // Only the first of several empty peeks takes this path, and only while the terminal is not
    // yet active and no queued keys remain. A second peek in a row counts as polling and shows the
    // grid.
    if (!vio.headless && !TermActive() && vio.emptyPeeks == 0 && HeadlessKeysExhausted()) {
        got = false; // one look for typeahead is no wait: the terminal stays as it is
    } else {
        if (!vio.headless)
            show();
        got = nextKey(&k, false, vio.emptyPeeks >= 2 ? 10 : 0); // a polling loop sleeps a little
    }
    // The count stops at 2 and a found key resets it. In a polling loop the first two peeks thus
    // return at once and later ones wait up to 10 ms, which keeps the loop from using a whole
    // processor.
    vio.emptyPeeks = got ? 0 : vio.emptyPeeks < 2 ? vio.emptyPeeks + 1 : 2;
    key->status = got ? KBD_STATUS_WAITING : 0;
    key->ch = got ? k.ch : 0;
    key->scan = got ? k.scan : 0;
    key->shift = got ? k.shift : 0;
    return VIO_OK;
}

// Discards typed terminal keys, and only once the terminal is active. A waiting resize key stays,
// so the caller still learns of the new size.
uint16_t KBDFLUSHBUFFER(uint16_t) {
    init();
    if (!vio.headless && TermActive())
        TermFlushKeys();
    return VIO_OK;
}

// ---------------------------------------------------------------- Sound and waiting

uint16_t VioBeepDivisor(uint16_t frequency) {
    return frequency ? static_cast<uint16_t>(1193180u / frequency) : 0;
}

// Headless nobody hears the beep: it is counted and does not wait.
uint16_t DOSBEEP(uint16_t, uint16_t duration) {
    init();
    vio.beeps++;
    // Returning here means a headless beep adds nothing to the sleep ticks, whereas on a terminal
    // its duration is counted by DOSSLEEP().
    if (vio.headless)
        return VIO_OK;
    show();
    TermBell();
    return DOSSLEEP(duration);
}

uint16_t DOSSLEEP(int32_t ms) {
    init();
    if (ms <= 0)
        return VIO_OK;
    // Rounds up to whole ticks: 1 to 55 ms give 1 tick, 56 ms give 2. The ticks are counted even
    // when sleeping is skipped, so a test can check the requested time. The 64-bit sum keeps a
    // large ms from overflowing.
    int64_t ticks = (static_cast<int64_t>(ms) + 54) / 55;
    vio.sleepTicks += static_cast<uint32_t>(ticks);
    if (vio.skipSleep)
        return VIO_OK;
    // The wait ends at the ticks-th tick of a 55 ms clock.
    int64_t deadline = (TermNowNs() / tickNs + ticks) * tickNs;
    if (!vio.headless) {
        show();
        TermGrid g = grid();
        TermSleepUntil(&g, deadline);
        return VIO_OK;
    }
    // nanosleep() can end early on a signal, so the time left is worked out afresh until the
    // deadline has passed.
    for (int64_t left; (left = deadline - TermNowNs()) > 0;) {
        struct timespec ts = {static_cast<time_t>(left / 1000000000), (left % 1000000000)};
        nanosleep(&ts, nullptr);
    }
    return VIO_OK;
}

// Waits up to ms, or until a key is there. The key is only peeked at, so it remains for the next
// KBDCHARIN().
uint16_t DosWaitOrKey(int32_t ms) {
    init();
    if (ms <= 0)
        return VIO_OK;
    // Headless this never sleeps, even when DOSSLEEP() would, and it does not look for keys; the
    // ticks are only counted.
    if (vio.headless || vio.skipSleep) {
        vio.sleepTicks += static_cast<uint32_t>((static_cast<int64_t>(ms) + 54) / 55);
        return VIO_OK;
    }
    int64_t deadline = TermNowNs() + static_cast<int64_t>(ms) * 1000000;
    for (int64_t left; (left = deadline - TermNowNs()) > 0;) {
        KBDKEYINFO key{};
        if (KBDPEEK(&key, 0) == VIO_OK && (key.status & KBD_STATUS_WAITING))
            return VIO_OK;
        // Each slice is at most 55 ms, one tick for DOSSLEEP(), so keys are checked about once per
        // tick. The added 1 keeps a remainder under a millisecond from becoming 0, which would
        // return at once and spin. Because slices end on a tick, the wait can run slightly past
        // the deadline.
        DOSSLEEP(static_cast<int32_t>(std::min<int64_t>(left / 1000000 + 1, 55)));
    }
    return VIO_OK;
}

// ---------------------------------------------------------------- Host queries and control

bool VioIsHeadless() {
    init();
    return vio.headless;
}

bool VioGridShown() {
    init();
    return !vio.headless && TermActive();
}

// Reads only the environment and skips init(), which itself calls this; it can be asked without
// opening the terminal.
bool VioHeadlessAsked() {
    const char *screen = getenv("QV_SCREEN");
    return screen != nullptr && strcmp(screen, "headless") == 0;
}

// Always false on a terminal. Headless, true means that reads now yield Esc, after any waiting
// resize key.
bool VioKeysExhausted() {
    init();
    return vio.headless && HeadlessKeysExhausted();
}

// Does not call init(), so the exit handler or an early caller never opens a terminal merely to
// restore it.
void VioRestoreTerminal() {
    TermRestore();
}

// Refreshes a terminal that already shows the grid; it does not bring the grid up when the
// terminal is not active.
void VioFlush() {
    init();
    if (!vio.headless && TermActive())
        show();
}

bool VioMouseOn() {
    init();
    if (vio.headless)
        return false;
    TermMouseOn();
    return true;
}

uint16_t VioMouseReleases(uint16_t button) {
    init();
    return vio.headless ? 0 : TermMouseReleases(button);
}

void VioMouseMotion(int16_t *rows, int16_t *cols) {
    init();
    *rows = 0;
    *cols = 0;
    if (!vio.headless)
        TermMouseMotion(rows, cols);
}

bool VioMousePointer(int16_t *row, int16_t *col) {
    init();
    return !vio.headless && TermMousePointer(row, col);
}

int16_t VioMouseWheel() {
    init();
    return vio.headless ? 0 : TermMouseWheel();
}

void VioVisibleSize(int16_t *rows, int16_t *cols) {
    init();
    int16_t r = 0, c = 0;
    // When the size cannot be read, the last known one is used. A stored 0, or a terminal larger
    // than the grid, reports the grid's own size; an 18-row terminal with a 20-row grid reports
    // 18.
    if (!vio.headless && TermSize(&r, &c)) {
        vio.termRows = r;
        vio.termCols = c;
    }
    *rows = vio.termRows > 0 && vio.termRows < vio.rows ? vio.termRows : vio.rows;
    *cols = vio.termCols > 0 && vio.termCols < vio.cols ? vio.termCols : vio.cols;
}

void VioFollowResize(bool on) {
    init();
    vio.followResize = on;
    TermFollowResize(on);
}

// ---------------------------------------------------------------- The headless grid (headless.h)

void VioHeadlessResize(int16_t rows, int16_t cols) {
    init();
    if (vio.followResize)
        resizeGrid(rows, cols);
}

void VioHeadlessStart(int16_t rows, int16_t cols, int16_t adapterType) {
    // Must run before headless is set: it marks the set-up as done, so a later init() cannot
    // switch back. TermRestore() then gives back a terminal that init() may have opened.
    init();
    TermRestore();
    vio.headless = true;
    rows = rows < 1 ? 1 : rows > 255 ? 255 : rows;
    cols = cols < 1 ? 1 : cols > 255 ? 255 : cols;
    // The starting height becomes the limit for VIOSETMODE(): a start at 50 rows can go to 25 or
    // 43 and back, a start at 25 cannot grow.
    vio.maxRows = rows;
    vio.skipSleep = false;
    vio.sleepTicks = 0;
    vio.beeps = 0;
    vio.followResize = false;
    vio.resizeKey = false;
    vio.termRows = vio.termCols = 0;
    resetState(rows, cols, adapterType == 0 ? 0 : 1);
}

// Outside the grid the answer is 0, which a cell inside it can hold too, so 0 alone does not prove
// a bad position.
uint8_t HeadlessChar(int16_t row, int16_t col) {
    init();
    if (row < 0 || col < 0 || row >= vio.rows || col >= vio.cols)
        return 0;
    return vio.cells[cellNumber(static_cast<uint16_t>(row), static_cast<uint16_t>(col)) * 2];
}

uint8_t HeadlessAttr(int16_t row, int16_t col) {
    init();
    if (row < 0 || col < 0 || row >= vio.rows || col >= vio.cols)
        return 0;
    return vio.cells[cellNumber(static_cast<uint16_t>(row), static_cast<uint16_t>(col)) * 2 + 1];
}

void HeadlessCursor(int16_t *row, int16_t *col) {
    init();
    *row = static_cast<int16_t>(vio.curRow);
    *col = static_cast<int16_t>(vio.curCol);
}

// A row outside the grid gives an empty string. Otherwise the string has exactly cols raw bytes,
// with trailing blanks kept and zero bytes possible.
std::string HeadlessRowText(int16_t row) {
    init();
    std::string s;
    for (int16_t c = 0; row >= 0 && row < vio.rows && c < vio.cols; c++)
        s.push_back(static_cast<char>(
            vio.cells[cellNumber(static_cast<uint16_t>(row), static_cast<uint16_t>(c)) * 2]));
    return s;
}

void HeadlessSkipSleep(bool skip) {
    init();
    vio.skipSleep = skip;
}

// Includes ticks whose sleep was skipped. It does not trigger set-up, so before any call the
// answer is simply 0.
uint32_t HeadlessSleepTicks() {
    return vio.sleepTicks;
}

uint32_t HeadlessBeeps() {
    return vio.beeps;
}
