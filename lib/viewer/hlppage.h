// HLPPAGE: the help viewer's page.  Which lines of a topic a window shows,
// where the cursor stands, and the operations behind the viewer's movement
// keys, from line and column moves to jumps from one reference phrase to
// the next.  No line is held in memory beyond the cursor line (szCurLine):
// the page keeps the addresses of its top, bottom and cursor lines and reads
// any other line from the volume when it is drawn or scanned.  Lines are
// read from the help handle's current volume (the caller makes the topic's
// volume current); screen output goes through the Win calls and the line
// drawing of hlptext.h.
//
// Topic position (HlpTopicPos), the topic argument of the line readers:
//
//   Field       Width   Meaning
//   ----------  ------  --------------------------------------------------
//   location    record  topic location record (xbtree.h): offset of the
//                       topic's first header, volume, flag B, flag A
//   topLine     32-bit  address where the line on the inside's top row starts
//   bottomLine  32-bit  address of the last line shown (the inside's bottom
//                       row, or a higher row when the topic ends earlier)
//   curLine     32-bit  address of the line on curRow
//
// A later line of a topic always has a greater address.
//
// Page invariants, kept by every operation below (all but HlpWinScrollUp and
// HlpWinScrollDown, which are steps inside them):
//  1. The lines from topLine to bottomLine stand one per row from the
//     inside's top row down; the page ends above the inside's bottom row
//     only where the topic ends, and the rows below are blank.
//  2. curRow lies between the inside's top row and the row of bottomLine;
//     curLine is the line on that row and szCurLine holds its text.
//  3. curCol lies between the inside's left and right columns.
//  4. aiRowRefCount holds the phrase count of the line on each row of the
//     inside, and -1 for a row below the topic's end.
//  5. abRefMap describes the cursor row as drawn with curCol (hlptext.h).
//     The targets there are good only right after the cursor row has been
//     analysed: any other line analysed reuses szWorkLine, so a caller that
//     follows a phrase scans the cursor row first.
//  6. A phrase shows in selAttr only on curRow and only where curCol lies.
//  7. The screen cursor stands at (curRow, curCol).
//
// A move redraws only the rows whose content or selection changes; a
// one-line scroll is one scroll of the inside and one drawn row.
#pragma once
#include <cstdint>
#include "help/hlp.h"
#include "viewer/hlptext.h"
#include "help/xbtree.h"
#include "screen/win.h"

struct HlpTopicPos {
    HlpLocation location; // first: the readers take its address
    int32_t topLine;
    int32_t bottomLine;
    int32_t curLine;
};

// Line buffers, with room for a title line with its file name (what the
// readers deliver whatever their switches); lines are analysed up to 255
// bytes.
extern char szCurLine[HLP_TITLE_BUFFER]; // text of the cursor line, as last read
extern char szScratch[HLP_TITLE_BUFFER]; // any other line being drawn or scanned

// Address of the topic's first line (for an empty topic, of its end).
int32_t HlpTopicFirstLine(Hlp *hlp, HlpTopicPos *pos);
// Sets up the page of a newly opened topic: cursor at the inside's top
// left, top and cursor line the topic's first line, the page drawn, then
// the cursor on the first phrase of the first row that has one.
void HlpPageStart(Hlp *hlp, Window *win, HlpTopicPos *pos);
// Reads the cursor line into szCurLine and scans it (the page is drawn).
void HlpLoadCurLine(Hlp *hlp, Window *win, HlpTopicPos *pos);

// Draws the whole inside from topLine (invariant 1); a cursor below the
// topic's end moves up to its last line.
void HlpShowPage(Hlp *hlp, Window *win, HlpTopicPos *pos);

// Keys 8, 2, 4, 6, 9, 3: line up and down (scrolling at the edges), column
// left and right, a window height back and on.
void HlpLineUp(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpLineDown(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpColLeft(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpColRight(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpPageUp(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpPageDown(Hlp *hlp, Window *win, HlpTopicPos *pos);

// Up and Down arrows: the nearest row above or below with a phrase,
// scrolling one line when the window has none there.
void HlpRefRowUp(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpRefRowDown(Hlp *hlp, Window *win, HlpTopicPos *pos);
// PgUp and PgDn: HlpPageUp / HlpPageDown, then HlpFirstRefRow.
void HlpRefPageUp(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpRefPageDown(Hlp *hlp, Window *win, HlpTopicPos *pos);
// Left and Right arrows: the previous or next phrase of the cursor row; 0
// when the cursor moved, 1 when there is none (nothing changes).
int16_t HlpPrevRefInLine(Hlp *hlp, Window *win, HlpTopicPos *pos);
int16_t HlpNextRefInLine(Hlp *hlp, Window *win, HlpTopicPos *pos);
// Ctrl+Left and Ctrl+Right: the previous or next phrase of the topic; a
// line found outside the window is shown in its middle (or as near as the
// topic's start allows).
void HlpPrevRef(Hlp *hlp, Window *win, HlpTopicPos *pos);
void HlpNextRef(Hlp *hlp, Window *win, HlpTopicPos *pos);

// The cursor to the first row of the inside that has a phrase; 0, or 1
// (nothing changed) when no row has one.
int16_t HlpFirstRefRow(Hlp *hlp, Window *win, HlpTopicPos *pos);
// Reads and scans the cursor line and puts curCol on the column of a phrase
// nearest to it (ties to the left); curCol stays when the row has none.
// Draws nothing.
void HlpSnapToRef(Hlp *hlp, Window *win, HlpTopicPos *pos);
// The first row from first up to last (direction >= 0) or from last down
// to first (direction < 0) whose aiRowRefCount is above 0; -1 when none.
int16_t HlpFindRefRow(int16_t first, int16_t last, int16_t direction);

// Scrolls the inside up (or down) n rows and moves the entries of
// aiRowRefCount n places towards index 0 (or the end) with it; the entries
// at the far end keep their values.
void HlpWinScrollUp(Window *win, int16_t n);
void HlpWinScrollDown(Window *win, int16_t n);

// The window's scroll-mark tests (a: the help handle, b: the topic
// position): non-zero when no line lies before topLine, or when bottomLine
// is the topic's last line.
int16_t HlpAtTopOfTopic(void *hlp, void *position);
// Invariants 2 to 4 as far as they can be seen without reading the topic:
// the cursor inside, and no row with a line below a row past the topic's
// end (the check after every key).
bool HlpPageSound(const Window *win);
int16_t HlpAtEndOfTopic(void *hlp, void *position);
