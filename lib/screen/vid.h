// VID: the library's only way to put text on the screen.  Characters and
// strings at a row and column with one current attribute, clearing and
// scrolling of rectangles, boxes from a table of line-drawing sets, save
// records of any rectangle, and the screen as it was at start-up, put back
// at the end.  Everything goes through the platform's VIO calls; the number
// of rows and columns is asked for on every call, never cached.
//
// Rectangles are top, left, bottom, right, all inclusive, rows and columns
// from 0 at the top left.
//
// Save record (VidSaveWindow), little-endian 16-bit values:
//   offset  size  field
//   0       2     cursor row at the time of saving
//   2       2     cursor column
//   4       2     top
//   6       2     left
//   8       2     bottom
//   10      2     right
//   12      2*w   row top: w = right - left + 1 cells of (character, attribute)
//   ...           the following rows, down to bottom
// Size: 12 + 2 * (bottom - top + 1) * (right - left + 1) (VidComputeVidScrSize),
// at most 65,535 bytes: a rectangle of more than 32,761 cells has no record
// (its size is 0, and the Alloc calls give null as for a failed allocation).
// The record belongs to whoever asked for it and is freed with MemFree.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "platform/vio.h"

// Line-drawing sets: 0 top-left, 1 top tee, 2 top-right, 3 left tee,
// 4 cross, 5 right tee, 6 bottom-left, 7 bottom tee, 8 bottom-right,
// 9 vertical line, 10 horizontal line.
constexpr int VID_LINE_SETS = 7;
extern const uint8_t lineChar[VID_LINE_SETS][11];

// Set-up and queries.
void VidInit();
void VidFinish();
// The screen's rows and columns, from the mode query.
void VidScreenSize(int16_t *rows, int16_t *cols);
uint16_t VidGetConfig(VIOCONFIGINFO *cfg);
uint16_t VidGetMode(VIOMODEINFO *mode);
void VidGetOriginalMode(VIOMODEINFO *dst);
uint8_t *VidGetOriginalVidScr();
uint16_t VidComputeVidScrSize(int16_t top, int16_t left, int16_t bottom, int16_t right);
uint16_t VidSetCurType(int16_t start, int16_t end);
uint8_t VidGetChar(int16_t row, int16_t col);
uint16_t VidSetBorder(uint8_t attr);

// Saving and restoring.
void VidSaveWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t *save);
uint8_t *VidAllocSaveWindow(int16_t top, int16_t left, int16_t bottom, int16_t right);
uint8_t *VidAllocSaveScreen();
uint8_t *VidAllocSaveLine(int16_t row);
void VidRestoreWindow(const uint8_t *save);

// Clearing, scrolling and drawing; freed cells become blanks of the
// current attribute.
uint16_t VidClrWindow(int16_t top, int16_t left, int16_t bottom, int16_t right);
void VidClrScreen();
void VidClrLine(int16_t row);
uint16_t VidUpWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n);
uint16_t VidDownWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n);
uint16_t VidLeftWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n);
uint16_t VidRightWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n);
void VidDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t set);
void VidDrawVertLine(int16_t col, int16_t top, int16_t bottom, int16_t set);
void VidDrawHorizLine(int16_t row, int16_t left, int16_t right, int16_t set);

// Characters and strings.  Each returns the column just after the last
// character written; a text that runs past the end of a row continues on the
// next one.  SetCur members put the cursor on that column; the others leave
// it.  A count that is not positive writes nothing.  The N members write at
// most n characters and never read past the text's NUL.
int16_t VidXYPutCharN(int16_t row, int16_t col, uint8_t ch, int16_t n);
int16_t VidXYPutChar(int16_t row, int16_t col, uint8_t ch);
int16_t VidXYPutCharNSetCur(int16_t row, int16_t col, uint8_t ch, int16_t n);
int16_t VidPutCharN(uint8_t ch, int16_t n);
int16_t VidPutCharNSetCur(uint8_t ch, int16_t n);
int16_t VidPutChar(uint8_t ch);
int16_t VidPutCharSetCur(uint8_t ch);
int16_t VidXYPutStrN(int16_t row, int16_t col, int16_t n, const char *str);
int16_t VidXYPutStr(int16_t row, int16_t col, const char *str);
int16_t VidXYPutStrNSetCur(int16_t row, int16_t col, int16_t n, const char *str);
int16_t VidXYPutStrSetCur(int16_t row, int16_t col, const char *str);
int16_t VidPutStrN(int16_t n, const char *str);
int16_t VidPutStrNSetCur(int16_t n, const char *str);
int16_t VidPutStrSetCur(const char *str);
int16_t VidPutStr(const char *str);
int16_t VidXYClrLnPutStrN(int16_t row, int16_t col, int16_t n, const char *str);
int16_t VidXYClrLnPutStr(int16_t row, int16_t col, const char *str);
int16_t VidXYClrLnPutStrNSetCur(int16_t row, int16_t col, int16_t n, const char *str);
int16_t VidXYClrLnPutStrSetCur(int16_t row, int16_t col, const char *str);
int16_t VidXYClrNPutStrN(int16_t row, int16_t col, int16_t width, int16_t n, const char *str);
int16_t VidXYClrNPutStrNSetCur(int16_t row, int16_t col, int16_t width, int16_t n, const char *str);
int16_t VidXYClrNPutStrSetCur(int16_t row, int16_t col, int16_t width, const char *str);
int16_t VidXYClrNPutStr(int16_t row, int16_t col, int16_t width, const char *str);
int16_t VidXYAttrPutStrN(int16_t row, int16_t col, uint8_t attr, int16_t n, const char *str);
int16_t VidXYAttrPutStr(int16_t row, int16_t col, uint8_t attr, const char *str);
int16_t VidXYAttrClrLnPutStrN(int16_t row, int16_t col, uint8_t attr, int16_t n, const char *str);
int16_t VidXYAttrClrLnPutStr(int16_t row, int16_t col, uint8_t attr, const char *str);

// Formatted output through a buffer of 240 bytes (longer texts are cut).
// When the buffer cannot be had nothing is written (see each result).
// VidStatusPrintf writes on the last row and the whole text to standard
// error as one line.
#define QV_PRINTF(f, a) __attribute__((format(printf, f, a)))
int16_t VidXYPrintf(int16_t row, int16_t col, const char *format, ...) QV_PRINTF(3, 4);
int16_t VidXYVsprintf(int16_t row, int16_t col, const char *format, va_list args) QV_PRINTF(3, 0);
int16_t VidXYClrLnPrintf(int16_t row, int16_t col, const char *format, ...) QV_PRINTF(3, 4);
int16_t VidXYClrLnPrintfSetCur(int16_t row, int16_t col, const char *format, ...) QV_PRINTF(3, 4);
int16_t VidXYAttrPrintf(int16_t row, int16_t col, uint8_t attr, const char *format, ...)
    QV_PRINTF(4, 5);
int16_t VidClrLnPrintf(const char *format, ...) QV_PRINTF(1, 2);
int16_t VidStatusPrintf(const char *format, ...) QV_PRINTF(1, 2);
int16_t VidPrintf(const char *format, ...) QV_PRINTF(1, 2);
#undef QV_PRINTF

// The current attribute.
uint8_t VidSetAttr(uint8_t attr);
uint8_t VidGetAttr();
uint8_t *VidGetAttrPtr();
uint8_t VidReverseAttr();
uint8_t VidBoldAttr();
uint8_t VidBlinkAttr();
uint8_t VidBoldFlipAttr();
uint8_t VidBlinkFlipAttr();
