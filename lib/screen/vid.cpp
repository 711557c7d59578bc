// VID: characters, strings, boxes and saved rectangles on the screen grid,
// all through the platform's VIO calls, with one current attribute.  Also
// keeps the start-up state (mode, whole screen with cursor, border) from
// VidInit to VidFinish.  The number of rows and columns is asked for on
// every call.
#include "screen/vid.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "util/memapi.h"
#include "util/str.h"

// clang-format off
const uint8_t lineChar[VID_LINE_SETS][11] = {
    {43, 43, 43, 43, 43, 43, 43, 43, 43, 124, 45},
    {218, 194, 191, 195, 197, 180, 192, 193, 217, 179, 196},
    {201, 203, 187, 204, 206, 185, 200, 202, 188, 186, 205},
    {176, 176, 176, 176, 176, 176, 176, 176, 176, 176, 176},
    {177, 177, 177, 177, 177, 177, 177, 177, 177, 177, 177},
    {178, 178, 178, 178, 178, 178, 178, 178, 178, 178, 178},
    {219, 219, 219, 219, 219, 219, 219, 219, 219, 219, 219},
};
// clang-format on

namespace {

// The blank cell: a space and the current attribute.  Clearing and
// scrolling fill with it; VidGetAttrPtr hands out the address of its
// attribute half.
uint8_t blankCell[2] = {0x20, 0x07};
// A reference into blankCell, so the attribute is stored once: a change made by VidSetAttr, or
// through the pointer from VidGetAttrPtr, also changes what the next clear or scroll fills with.
uint8_t &curAttr = blankCell[1];

// A saved rectangle starts with six 16-bit values at offsets 0 to 10: cursor row, cursor column,
// top, left, bottom, right. The cells follow row by row from offset 12, two bytes each.
// VidSaveWindow, VidRestoreWindow and VidComputeVidScrSize must agree on this layout.
constexpr int SAVE_HEADER = 12;
// Includes the closing NUL, so formatted screen output is cut to 239 characters.
constexpr int PRINTF_BUF = 240;

// Start-up state, kept from VidInit to VidFinish.
struct StartState {
    // Guards the record: VidInit fills it only while this is false, and VidFinish restores only
    // while it is true.
    bool inited;
    VIOCONFIGINFO config;
    VIOMODEINFO mode;
    // Owned here, in the VidSaveWindow layout; null when memory was short at VidInit and again
    // after VidFinish.
    uint8_t *screen;
    VIOSTATE state;
};
StartState startup;

// The count of characters an N member writes: at most n, never past the
// text's NUL; 0 for a count that is not positive.
int16_t textCount(const char *str, int16_t n) {
    if (n <= 0 || str == nullptr)
        return 0;
    // strnlen looks at no more than n bytes, so str needs no NUL when it holds at least n
    // characters. For "Hello", n = 3 gives 3 and n = 10 gives 5.
    return static_cast<int16_t>(strnlen(str, static_cast<size_t>(n)));
}

// Reads the platform's cursor, the only place its position is kept; this module holds no copy.
// Both values start at 0 in case the call stores nothing.
void cursor(int16_t *row, int16_t *col) {
    uint16_t r = 0, c = 0;
    VIOGETCURPOS(&r, &c, 0);
    *row = static_cast<int16_t>(r);
    *col = static_cast<int16_t>(c);
}

void setCursor(int16_t row, int16_t col) {
    VIOSETCURPOS(static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
}

// Writes n equal cells in the current attribute and returns the column after them. The column is
// not wrapped at the row's end: 5 cells from column 78 give 83, even on an 80-column screen where
// the run passes into the next row. The cursor stays put.
int16_t putCharN(int16_t row, int16_t col, uint8_t ch, int16_t n) {
    if (n <= 0)
        return col;
    uint8_t cell[2] = {ch, curAttr};
    VIOWRTNCELL(cell, static_cast<uint16_t>(n), static_cast<uint16_t>(row),
                static_cast<uint16_t>(col), 0);
    return static_cast<int16_t>(col + n);
}

// All string output ends here. The count is taken as given, so callers must first hold it to the
// text's length, by textCount or StringLength. Like putCharN, it returns an unwrapped column and
// leaves the cursor alone.
int16_t putStr(int16_t row, int16_t col, int16_t count, const char *str) {
    if (count <= 0)
        return col;
    VIOWRTCHARSTRATT(str, static_cast<uint16_t>(count), static_cast<uint16_t>(row),
                     static_cast<uint16_t>(col), &curAttr, 0);
    return static_cast<int16_t>(col + count);
}

// Clears row from col to its last column (nothing when col lies beyond it).
void clearToEnd(int16_t row, int16_t col) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    if (col < 0)
        col = 0;
    // A text that filled or overran the row returns a column beyond the last one; the test keeps
    // such a column from forming an inverted rectangle.
    if (col <= cols - 1)
        VidClrWindow(row, col, row, static_cast<int16_t>(cols - 1));
}

// Formats into a new buffer of PRINTF_BUF bytes; null when memory is short.
char *vformat(const char *format, va_list args) {
    // The caller frees the buffer with MemFree. The argument list is used up by the call, so a
    // caller that formats twice needs a va_copy made beforehand, as in VidStatusPrintf.
    char *buf = static_cast<char *>(MemMalloc(PRINTF_BUF));
    if (buf != nullptr)
        vsnprintf(buf, PRINTF_BUF, format, args);
    return buf;
}

} // namespace

// ---------------------------------------------------------------- set-up and queries

void VidScreenSize(int16_t *rows, int16_t *cols) {
    // Zeroed first, so a query that stores nothing yields 0 by 0 rather than stray values.
    VIOMODEINFO mode{};
    VidGetMode(&mode);
    *rows = static_cast<int16_t>(mode.rows);
    *cols = static_cast<int16_t>(mode.cols);
}

// Records the screen as the program found it. A repeated call before VidFinish returns at once;
// otherwise it would replace the original screen with the program's own.
void VidInit() {
    if (startup.inited)
        return;
    startup.inited = true;
    VidGetConfig(&startup.config);
    VidGetMode(&startup.mode);
    startup.screen = VidAllocSaveScreen();
    // The length and type must be set before the call: the type tells VIOGETSTATE which state is
    // wanted, here 1 for the border colour.
    startup.state.length = sizeof startup.state;
    startup.state.type = 1;
    VIOGETSTATE(&startup.state, 0);
}

// Undoes VidInit and may be called twice; the second call does nothing. Once it has run, VidInit
// can record a new start-up state.
void VidFinish() {
    if (!startup.inited)
        return;
    // The mode goes first because the saved rectangle has the start-up screen's size. Writing back
    // the cells also puts the cursor back, and a null record is skipped by VidRestoreWindow.
    VIOSETMODE(&startup.mode, 0);
    VidRestoreWindow(startup.screen);
    VIOSETSTATE(&startup.state, 0);
    VioRestoreTerminal();
    MemFree(startup.screen);
    startup.screen = nullptr;
    startup.inited = false;
}

uint16_t VidGetConfig(VIOCONFIGINFO *cfg) {
    cfg->length = sizeof *cfg;
    return VIOGETCONFIG(0, cfg, 0);
}

uint16_t VidGetMode(VIOMODEINFO *mode) {
    mode->length = sizeof *mode;
    return VIOGETMODE(mode, 0);
}

// Gives all zeros before the first VidInit. VidFinish does not clear the mode, so the last
// recorded one can still be read after it.
void VidGetOriginalMode(VIOMODEINFO *dst) {
    memcpy(dst, &startup.mode, sizeof startup.mode);
}

// Returns a copy that the caller must free with MemFree, complete with its header, so it can be
// passed to VidRestoreWindow. Null before VidInit, after VidFinish or when memory is short.
uint8_t *VidGetOriginalVidScr() {
    if (!startup.inited || startup.screen == nullptr)
        return nullptr;
    // The size comes from the recorded mode, not the present one, because the record was made at
    // that size and the screen may have changed since.
    int16_t rows = static_cast<int16_t>(startup.mode.rows);
    int16_t cols = static_cast<int16_t>(startup.mode.cols);
    uint16_t size =
        VidComputeVidScrSize(0, 0, static_cast<int16_t>(rows - 1), static_cast<int16_t>(cols - 1));
    uint8_t *copy = size == 0 ? nullptr : static_cast<uint8_t *>(MemMalloc(size));
    if (copy != nullptr)
        memcpy(copy, startup.screen, size);
    return copy;
}

// An inverted rectangle counts as holding no cells.  A record that would
// not fit 16 bits (more than 32,761 cells) has no size: 0.
uint16_t VidComputeVidScrSize(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    int32_t height = bottom - top + 1, width = right - left + 1;
    if (height < 0)
        height = 0;
    if (width < 0)
        width = 0;
    // A screen of 25 rows by 80 columns takes 12 + 2 * 25 * 80 = 4012 bytes. An empty rectangle
    // still takes the 12 header bytes, so 0 can only mean too large.
    int32_t size = SAVE_HEADER + 2 * height * width;
    return static_cast<uint16_t>(size > 0xFFFF ? 0 : size);
}

uint16_t VidSetCurType(int16_t start, int16_t end) {
    VIOCURSORINFO info;
    info.start = static_cast<uint16_t>(start);
    info.end = static_cast<uint16_t>(end);
    info.width = 1;
    // A start of -1 hides the cursor, which the cursor record expresses as attr -1; any other
    // start shows it.
    info.attr = static_cast<int16_t>(start == -1 ? -1 : 0);
    return VIOSETCURTYPE(&info, 0);
}

uint8_t VidGetChar(int16_t row, int16_t col) {
    // Stays 0, and is returned as such, if the call stores no character.
    char ch = 0;
    uint16_t count = 1;
    VIOREADCHARSTR(&ch, &count, static_cast<uint16_t>(row), static_cast<uint16_t>(col), 0);
    return static_cast<uint8_t>(ch);
}

uint16_t VidSetBorder(uint8_t attr) {
    VIOSTATE state;
    state.length = sizeof state;
    state.type = 1;
    state.value = attr;
    return VIOSETSTATE(&state, 0);
}

// ---------------------------------------------------------------- saving and restoring

void VidSaveWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t *save) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    if (top < 0)
        ErrAbend("VidSaveWindow %s%d %d", "ulr=", top, 0);
    if (left < 0)
        ErrAbend("VidSaveWindow %s%d %d", "ulc=", left, 0);
    // Compared as unsigned so that one test catches both ends: a bottom of -1 becomes 65535 and
    // fails just as a row below the screen does.
    if (static_cast<uint16_t>(bottom) > static_cast<uint16_t>(rows - 1))
        ErrAbend("VidSaveWindow %s%d %d", "lrr=", bottom, rows - 1);
    if (static_cast<uint16_t>(right) > static_cast<uint16_t>(cols - 1))
        ErrAbend("VidSaveWindow %s%d %d", "lrc=", right, cols - 1);
    if (save == nullptr)
        return;
    int16_t curRow, curCol;
    // The cursor is stored with the cells, so restoring a window also moves the cursor back to
    // where it was at the save.
    cursor(&curRow, &curCol);
    put2(save + 0, curRow);
    put2(save + 2, curCol);
    put2(save + 4, top);
    put2(save + 6, left);
    put2(save + 8, bottom);
    put2(save + 10, right);
    int32_t rowBytes = 2 * (right - left + 1);
    // With right left of left there are no cells to read; the record is then only its header,
    // matching the size VidComputeVidScrSize gives.
    if (rowBytes <= 0)
        return;
    uint8_t *p = save + SAVE_HEADER;
    for (int16_t r = top; r <= bottom; r++, p += rowBytes) {
        // VIOREADCELLSTR takes its count by pointer and in bytes, two per cell, not in cells.
        uint16_t count = static_cast<uint16_t>(rowBytes);
        VIOREADCELLSTR(p, &count, static_cast<uint16_t>(r), static_cast<uint16_t>(left), 0);
    }
}

uint8_t *VidAllocSaveWindow(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    // Runs only the bounds check, before memory is asked for. A bad rectangle therefore ends the
    // program, while null from here means too large or short of memory.
    VidSaveWindow(top, left, bottom, right, nullptr);
    // A rectangle too large for a record is refused as memory would be.
    uint16_t size = VidComputeVidScrSize(top, left, bottom, right);
    uint8_t *save = size == 0 ? nullptr : static_cast<uint8_t *>(MemMalloc(size));
    if (save != nullptr)
        VidSaveWindow(top, left, bottom, right, save);
    return save;
}

uint8_t *VidAllocSaveScreen() {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    return VidAllocSaveWindow(0, 0, static_cast<int16_t>(rows - 1), static_cast<int16_t>(cols - 1));
}

// Saves one whole row; at 80 columns the record is 12 + 160 = 172 bytes. The caller restores it
// with VidRestoreWindow and frees it with MemFree.
uint8_t *VidAllocSaveLine(int16_t row) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    return VidAllocSaveWindow(row, 0, row, static_cast<int16_t>(cols - 1));
}

// Writes the cells back to the place stored in the record, then the cursor. The record is not
// freed and may be restored again. Null is accepted, so callers need not test whether the save got
// its memory.
void VidRestoreWindow(const uint8_t *save) {
    if (save == nullptr)
        return;
    // Read as signed, so that an inverted rectangle gives the same rowBytes as at the save and its
    // missing cells are not read.
    int16_t top = get2s(save + 4), left = get2s(save + 6);
    int16_t bottom = get2s(save + 8), right = get2s(save + 10);
    int32_t rowBytes = 2 * (right - left + 1);
    if (rowBytes > 0) {
        const uint8_t *p = save + SAVE_HEADER;
        for (int16_t r = top; r <= bottom; r++, p += rowBytes)
            VIOWRTCELLSTR(p, static_cast<uint16_t>(rowBytes), static_cast<uint16_t>(r),
                          static_cast<uint16_t>(left), 0);
    }
    setCursor(get2s(save + 0), get2s(save + 2));
}

// ---------------------------------------------------------------- clearing, scrolling and drawing

uint16_t VidClrWindow(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    // A negative line count makes the scroll call blank the whole rectangle, in the current
    // attribute.
    return VidUpWindow(top, left, bottom, right, -1);
}

void VidClrScreen() {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidClrWindow(0, 0, static_cast<int16_t>(rows - 1), static_cast<int16_t>(cols - 1));
    // The border takes its colour from the high four bits of the attribute, the background half,
    // so it matches the cleared cells.
    VidSetBorder(curAttr);
    setCursor(0, 0);
}

void VidClrLine(int16_t row) {
    clearToEnd(row, 0);
    setCursor(0, 0);
}

// The four scroll members differ only in direction; n counts rows here and in VidDownWindow,
// columns in VidLeftWindow and VidRightWindow. Freed cells take the current attribute from
// blankCell.
uint16_t VidUpWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n) {
    return VIOSCROLLUP(static_cast<uint16_t>(top), static_cast<uint16_t>(left),
                       static_cast<uint16_t>(bottom), static_cast<uint16_t>(right), n, blankCell,
                       0);
}

uint16_t VidDownWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n) {
    return VIOSCROLLDN(static_cast<uint16_t>(top), static_cast<uint16_t>(left),
                       static_cast<uint16_t>(bottom), static_cast<uint16_t>(right), n, blankCell,
                       0);
}

uint16_t VidLeftWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n) {
    return VIOSCROLLLF(static_cast<uint16_t>(top), static_cast<uint16_t>(left),
                       static_cast<uint16_t>(bottom), static_cast<uint16_t>(right), n, blankCell,
                       0);
}

uint16_t VidRightWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n) {
    return VIOSCROLLRT(static_cast<uint16_t>(top), static_cast<uint16_t>(left),
                       static_cast<uint16_t>(bottom), static_cast<uint16_t>(right), n, blankCell,
                       0);
}

// Draws only the frame; the cells inside keep their contents, so a caller wanting an empty box
// clears it first, as ErrBoxMessage does. A rectangle off the screen or an unknown set draws
// nothing.
void VidDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t set) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    if (top < 0 || left < 0 || static_cast<uint16_t>(bottom) > static_cast<uint16_t>(rows - 1) ||
        static_cast<uint16_t>(right) > static_cast<uint16_t>(cols - 1))
        return;
    if (set < 0 || set >= VID_LINE_SETS)
        return;
    // Of the 11 entries a box uses 0, 2, 6 and 8 for the corners, 9 for the sides and 10 for the
    // top and bottom edges.
    const uint8_t *c = lineChar[set];
    // Columns between the corners: left 0 and right 24 give 23, columns 1 to 23. In a box one or
    // two columns wide this is not positive and putCharN writes no edge.
    int16_t inside = static_cast<int16_t>(right - left - 1);
    putCharN(top, left, c[0], 1);
    putCharN(top, static_cast<int16_t>(left + 1), c[10], inside);
    putCharN(top, right, c[2], 1);
    for (int16_t r = static_cast<int16_t>(top + 1); r < bottom; r++) {
        putCharN(r, left, c[9], 1);
        putCharN(r, right, c[9], 1);
    }
    putCharN(bottom, left, c[6], 1);
    putCharN(bottom, static_cast<int16_t>(left + 1), c[10], inside);
    putCharN(bottom, right, c[8], 1);
}

void VidDrawVertLine(int16_t col, int16_t top, int16_t bottom, int16_t set) {
    if (set < 0 || set >= VID_LINE_SETS)
        return;
    for (int16_t r = top; r <= bottom; r++)
        putCharN(r, col, lineChar[set][9], 1);
}

void VidDrawHorizLine(int16_t row, int16_t left, int16_t right, int16_t set) {
    if (set < 0 || set >= VID_LINE_SETS)
        return;
    // Both ends are included, hence the plus 1; with right left of left the count is not positive
    // and nothing is drawn.
    putCharN(row, left, lineChar[set][10], static_cast<int16_t>(right - left + 1));
}

// ---------------------------------------------------------------- characters

int16_t VidXYPutCharN(int16_t row, int16_t col, uint8_t ch, int16_t n) {
    return putCharN(row, col, ch, n);
}

int16_t VidXYPutChar(int16_t row, int16_t col, uint8_t ch) {
    return putCharN(row, col, ch, 1);
}

int16_t VidXYPutCharNSetCur(int16_t row, int16_t col, uint8_t ch, int16_t n) {
    int16_t end = putCharN(row, col, ch, n);
    setCursor(row, end);
    return end;
}

// Writes at the cursor without moving it, so a second call overwrites the first one's cells. Use
// VidPutCharNSetCur for output that continues.
int16_t VidPutCharN(uint8_t ch, int16_t n) {
    int16_t row, col;
    cursor(&row, &col);
    return putCharN(row, col, ch, n);
}

int16_t VidPutCharNSetCur(uint8_t ch, int16_t n) {
    int16_t row, col;
    cursor(&row, &col);
    return VidXYPutCharNSetCur(row, col, ch, n);
}

int16_t VidPutChar(uint8_t ch) {
    return VidPutCharN(ch, 1);
}

int16_t VidPutCharSetCur(uint8_t ch) {
    return VidPutCharNSetCur(ch, 1);
}

// ---------------------------------------------------------------- strings

int16_t VidXYPutStrN(int16_t row, int16_t col, int16_t n, const char *str) {
    // textCount cuts n at the text's end, so a generous n, such as the screen width, is fine for a
    // NUL-terminated text.
    return putStr(row, col, textCount(str, n), str);
}

int16_t VidXYPutStr(int16_t row, int16_t col, const char *str) {
    return putStr(row, col, StringLength(str), str);
}

int16_t VidXYPutStrNSetCur(int16_t row, int16_t col, int16_t n, const char *str) {
    int16_t end = VidXYPutStrN(row, col, n, str);
    setCursor(row, end);
    return end;
}

int16_t VidXYPutStrSetCur(int16_t row, int16_t col, const char *str) {
    return VidXYPutStrNSetCur(row, col, StringLength(str), str);
}

int16_t VidPutStrN(int16_t n, const char *str) {
    int16_t row, col;
    cursor(&row, &col);
    return VidXYPutStrN(row, col, n, str);
}

int16_t VidPutStrNSetCur(int16_t n, const char *str) {
    int16_t row, col;
    cursor(&row, &col);
    return VidXYPutStrNSetCur(row, col, n, str);
}

int16_t VidPutStrSetCur(const char *str) {
    return VidPutStrNSetCur(StringLength(str), str);
}

int16_t VidPutStr(const char *str) {
    return VidPutStrN(StringLength(str), str);
}

int16_t VidXYClrLnPutStrN(int16_t row, int16_t col, int16_t n, const char *str) {
    // Clears from col only, leaving what stands to its left. Clearing must come before the text,
    // which it would otherwise erase.
    clearToEnd(row, col);
    return VidXYPutStrN(row, col, n, str);
}

int16_t VidXYClrLnPutStr(int16_t row, int16_t col, const char *str) {
    return VidXYClrLnPutStrN(row, col, StringLength(str), str);
}

int16_t VidXYClrLnPutStrNSetCur(int16_t row, int16_t col, int16_t n, const char *str) {
    int16_t end = VidXYPutStrN(row, col, n, str);
    // Here the text is written first and only the rest of the row is cleared, starting at the
    // column after the text. When n is not positive that column is col, so the row is cleared from
    // there.
    clearToEnd(row, end);
    setCursor(row, end);
    return end;
}

int16_t VidXYClrLnPutStrSetCur(int16_t row, int16_t col, const char *str) {
    return VidXYClrLnPutStrNSetCur(row, col, StringLength(str), str);
}

// The n characters (all of them, also beyond width), then blanks up to
// width cells; nothing at all when width is not positive.
int16_t VidXYClrNPutStrN(int16_t row, int16_t col, int16_t width, int16_t n, const char *str) {
    if (width <= 0)
        return col;
    int16_t count = textCount(str, n);
    int16_t end = putStr(row, col, count, str);
    // With width 10 and a text of 3 characters, 7 blanks follow. The returned column is the end of
    // the text, not of the field, so the SetCur forms leave the cursor right after the text.
    if (count < width)
        putCharN(row, end, ' ', static_cast<int16_t>(width - count));
    return end;
}

int16_t VidXYClrNPutStrNSetCur(int16_t row, int16_t col, int16_t width, int16_t n,
                               const char *str) {
    int16_t end = VidXYClrNPutStrN(row, col, width, n, str);
    setCursor(row, end);
    return end;
}

int16_t VidXYClrNPutStrSetCur(int16_t row, int16_t col, int16_t width, const char *str) {
    return VidXYClrNPutStrNSetCur(row, col, width, StringLength(str), str);
}

int16_t VidXYClrNPutStr(int16_t row, int16_t col, int16_t width, const char *str) {
    return VidXYClrNPutStrN(row, col, width, StringLength(str), str);
}

int16_t VidXYAttrPutStrN(int16_t row, int16_t col, uint8_t attr, int16_t n, const char *str) {
    uint8_t saved = curAttr;
    // The output members take the attribute from curAttr alone, so it is swapped for the one call
    // and put back afterwards; the caller's attribute is unchanged on return.
    curAttr = attr;
    int16_t end = VidXYPutStrN(row, col, n, str);
    curAttr = saved;
    return end;
}

int16_t VidXYAttrPutStr(int16_t row, int16_t col, uint8_t attr, const char *str) {
    return VidXYAttrPutStrN(row, col, attr, StringLength(str), str);
}

int16_t VidXYAttrClrLnPutStrN(int16_t row, int16_t col, uint8_t attr, int16_t n, const char *str) {
    uint8_t saved = curAttr;
    curAttr = attr;
    // The swap covers the clearing too: the rest of the row is blanked in attr, not only the
    // text's cells.
    int16_t end = VidXYClrLnPutStrN(row, col, n, str);
    curAttr = saved;
    return end;
}

int16_t VidXYAttrClrLnPutStr(int16_t row, int16_t col, uint8_t attr, const char *str) {
    return VidXYAttrClrLnPutStrN(row, col, attr, StringLength(str), str);
}

// ---------------------------------------------------------------- formatted output

int16_t VidXYVsprintf(int16_t row, int16_t col, const char *format, va_list args) {
    char *buf = vformat(format, args);
    // When memory is short nothing is written and col comes back, as for an empty text. The caller
    // that started the argument list still has to end it.
    if (buf == nullptr)
        return col;
    int16_t end = VidXYPutStr(row, col, buf);
    MemFree(buf);
    return end;
}

int16_t VidXYPrintf(int16_t row, int16_t col, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int16_t end = VidXYVsprintf(row, col, format, args);
    va_end(args);
    return end;
}

int16_t VidXYClrLnPrintf(int16_t row, int16_t col, const char *format, ...) {
    // Clears the whole row, also left of col, unlike VidXYClrLnPutStr, which starts at col. This
    // happens before formatting, so the row is blank even when no buffer could be had.
    clearToEnd(row, 0);
    va_list args;
    va_start(args, format);
    int16_t end = VidXYVsprintf(row, col, format, args);
    va_end(args);
    return end;
}

int16_t VidXYClrLnPrintfSetCur(int16_t row, int16_t col, const char *format, ...) {
    clearToEnd(row, 0);
    va_list args;
    va_start(args, format);
    int16_t end = VidXYVsprintf(row, col, format, args);
    va_end(args);
    setCursor(row, end);
    return end;
}

int16_t VidXYAttrPrintf(int16_t row, int16_t col, uint8_t attr, const char *format, ...) {
    uint8_t saved = curAttr;
    curAttr = attr;
    va_list args;
    va_start(args, format);
    int16_t end = VidXYVsprintf(row, col, format, args);
    va_end(args);
    curAttr = saved;
    return end;
}

int16_t VidClrLnPrintf(const char *format, ...) {
    int16_t row, col;
    cursor(&row, &col);
    va_list args;
    va_start(args, format);
    char *buf = vformat(format, args);
    va_end(args);
    if (buf == nullptr)
        return col;
    // Clears from the cursor's column to the row's end and leaves the cursor where it was.
    // Formatting has succeeded by now, so a shortage of memory leaves the row untouched.
    int16_t end = VidXYClrLnPutStr(row, col, buf);
    MemFree(buf);
    return end;
}

// Puts a line on the last row and on standard error. Returns the length of the text as cut for the
// screen, not a column, and leaves the cursor alone; 0 when memory is short, and then neither
// place gets the line.
int16_t VidStatusPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list whole;
    // The text is formatted twice, and vformat uses up args. The copy must be taken before that,
    // and each way out has to end it. A text of 300 characters is cut to 239 for the screen, while
    // standard error gets all 300.
    va_copy(whole, args);
    char *buf = vformat(format, args);
    va_end(args);
    if (buf == nullptr) {
        va_end(whole);
        return 0;
    }
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidXYClrLnPutStr(static_cast<int16_t>(rows - 1), 0, buf);
    // Every status line also reaches standard error, whole, so that the
    // run's story stays in the scrollback; while the terminal shows the
    // grid it holds the line and writes it out, in order, once it is put
    // back.
    std::string line = StringVFormat(format, whole);
    va_end(whole);
    ErrLine(line.c_str());
    int16_t len = StringLength(buf);
    MemFree(buf);
    return len;
}

// Writes at the cursor without moving it. Returns the column after the text, but 0, not the
// cursor's column, when memory is short.
int16_t VidPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *buf = vformat(format, args);
    va_end(args);
    if (buf == nullptr)
        return 0;
    int16_t end = VidPutStr(buf);
    MemFree(buf);
    return end;
}

// ---------------------------------------------------------------- the current attribute

uint8_t VidSetAttr(uint8_t attr) {
    curAttr = attr;
    return curAttr;
}

uint8_t VidGetAttr() {
    return curAttr;
}

// The address is that of a static byte and stays the same for the whole run. A write through it
// acts like VidSetAttr.
uint8_t *VidGetAttrPtr() {
    return &curAttr;
}

// Foreground and background exchanged: the old high nibble (blink included)
// becomes the low one, the old bits 0 to 2 become bits 4 to 6, no blink.
uint8_t VidReverseAttr() {
    // 0x47 becomes 0x74. The bold bit 0x08 is dropped: 0x4F also gives 0x74, and reversing again
    // gives 0x47, so two calls do not always return the first attribute.
    curAttr = static_cast<uint8_t>(((curAttr >> 4) & 0x0F) | ((curAttr & 0x07) << 4));
    return curAttr;
}

uint8_t VidBoldAttr() {
    // Sets bit 3, so 0x07 becomes 0x0F; calling it again changes nothing. VidBoldFlipAttr toggles
    // the same bit and so can also clear it.
    curAttr = static_cast<uint8_t>(curAttr | 0x08);
    return curAttr;
}

uint8_t VidBlinkAttr() {
    // Sets bit 7 and keeps the rest: 0x47 becomes 0xC7. VidReverseAttr would then move this bit
    // into the low half as bit 3.
    curAttr = static_cast<uint8_t>(curAttr | 0x80);
    return curAttr;
}

uint8_t VidBoldFlipAttr() {
    curAttr = static_cast<uint8_t>(curAttr ^ 0x08);
    return curAttr;
}

uint8_t VidBlinkFlipAttr() {
    // Two calls in a row give back the attribute as it was: 0x47, 0xC7, 0x47.
    curAttr = static_cast<uint8_t>(curAttr ^ 0x80);
    return curAttr;
}
