// HLPPAGE: the viewer's page over one topic and its movement operations.
// Works in screen coordinates of the window's inside; reads lines through
// the topic readers of xbtree.h and draws them with hlptext.h.  The page's
// invariants are numbered in hlppage.h; the helpers below say which of
// them they keep.
#include "viewer/hlppage.h"

#include <cstring>

char szCurLine[HLP_TITLE_BUFFER];
char szScratch[HLP_TITLE_BUFFER];

namespace {

constexpr int16_t NO_LINE = -1; // aiRowRefCount of a row below the topic's end

// ---------------------------------------------------------------- lines

// Reads the line at addr into buf (empty when nothing could be read);
// the address of the next line, or -1 when it is the last.
int32_t ReadLine(Hlp *hlp, HlpTopicPos *pos, int32_t addr, char *buf) {
    buf[0] = '\0';
    return HlpGetNextLine(hlp, addr, buf, &pos->location);
}

int32_t NextAddr(Hlp *hlp, HlpTopicPos *pos, int32_t addr) {
    return HlpGetNextLine(hlp, addr, nullptr, &pos->location);
}

int32_t PrevAddr(Hlp *hlp, HlpTopicPos *pos, int32_t addr, char *buf = nullptr) {
    if (buf != nullptr)
        buf[0] = '\0';
    return HlpGetPrevLine(hlp, addr, buf, &pos->location);
}

// The address n lines after (n > 0) or before (n < 0) addr; stops early at
// the topic's ends.
int32_t StepLines(Hlp *hlp, HlpTopicPos *pos, int32_t addr, int n) {
    for (; n > 0; n--) {
        int32_t next = NextAddr(hlp, pos, addr);
        if (next == -1)
            break;
        addr = next;
    }
    for (; n < 0; n++) {
        int32_t prev = PrevAddr(hlp, pos, addr);
        if (prev == -1)
            break;
        addr = prev;
    }
    return addr;
}

int16_t Len(const char *text) {
    return static_cast<int16_t>(strnlen(text, HLP_LINE_BUFFER - 1));
}

// ---------------------------------------------------------------- rows

void DrawRow(Window *win, int16_t row, const char *text) {
    HlpShowLine(win, row, win->inner.left, Len(text), text);
}

void DrawCursorRow(Window *win) {
    DrawRow(win, win->curRow, szCurLine);
}

// Phrases of a line, scanned off the cursor row (nothing but iTopicCount
// changes).
int16_t CountPhrases(Window *win, const char *text) {
    HlpAnalyzeBuffer(win, -1, win->inner.left, Len(text), text, 0);
    return iTopicCount;
}

uint8_t RefAt(int16_t col) {
    return col >= 0 && col < HLP_WORK_LINE ? abRefMap[col] : 0;
}

// Invariant 6 before the cursor leaves its row: a selection there is drawn
// away (the row drawn as if the cursor stood elsewhere).
void Unselect(Window *win) {
    if (RefAt(win->curCol) == 0)
        return;
    int16_t row = win->curRow;
    win->curRow = -1;
    DrawRow(win, row, szCurLine);
    win->curRow = row;
}

// Invariants 5 and 6 once the cursor has arrived on a row whose line is in
// szCurLine: scanned, and drawn again only to show a selection.
void Arrive(Window *win) {
    HlpScanLine(win, win->curRow, win->inner.left, Len(szCurLine), szCurLine);
    if (RefAt(win->curCol) != 0)
        DrawCursorRow(win);
}

// The cursor onto row, whose line starts at addr: the row left unselected,
// the line read, the column on the nearest phrase, the row drawn.
void MoveToRow(Hlp *hlp, Window *win, HlpTopicPos *pos, int16_t row, int32_t addr) {
    Unselect(win);
    win->curRow = row;
    pos->curLine = addr;
    HlpSnapToRef(hlp, win, pos);
    DrawCursorRow(win);
    WinSetCurPos(win);
}

int16_t Height(const Window *win) {
    return static_cast<int16_t>(win->inner.bottom - win->inner.top + 1);
}

// A line found outside the window: it becomes the cursor line, with the
// top line stepped back half a window height from it (or to the topic's
// start), and the page is drawn around it.
void CentreOn(Hlp *hlp, Window *win, HlpTopicPos *pos, int32_t addr) {
    pos->curLine = pos->topLine = addr;
    win->curRow = win->inner.top;
    for (int16_t i = 0; i < Height(win) / 2; i++) {
        int32_t prev = PrevAddr(hlp, pos, pos->topLine);
        if (prev == -1)
            break;
        pos->topLine = prev;
        win->curRow++;
    }
    HlpSnapToRef(hlp, win, pos);
    HlpShowPage(hlp, win, pos);
}

} // namespace

// ---------------------------------------------------------------- set-up

int32_t HlpTopicFirstLine(Hlp *hlp, HlpTopicPos *pos) {
    lLastAddr = static_cast<int32_t>(pos->location.offset);
    HlpGetNextLine(hlp, static_cast<int32_t>(pos->location.offset), nullptr, &pos->location);
    return lLastAddr;
}

void HlpPageStart(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    win->curRow = win->inner.top;
    win->curCol = win->inner.left;
    pos->topLine = pos->curLine = pos->bottomLine = HlpTopicFirstLine(hlp, pos);
    HlpShowPage(hlp, win, pos);
    HlpFirstRefRow(hlp, win, pos);
}

void HlpLoadCurLine(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    ReadLine(hlp, pos, pos->curLine, szCurLine);
    HlpScanLine(win, win->curRow, win->inner.left, Len(szCurLine), szCurLine);
}

void HlpShowPage(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    WinClr(win);
    std::memset(aiRowRefCount, 0, sizeof aiRowRefCount);
    if (win->inner.top > win->inner.bottom)
        return;
    int16_t row = win->inner.top, last = row;
    for (int32_t addr = pos->topLine; row <= win->inner.bottom; row++) {
        pos->bottomLine = addr;
        last = row;
        char *buf = row == win->curRow ? szCurLine : szScratch;
        if (row == win->curRow)
            pos->curLine = addr;
        int32_t next = ReadLine(hlp, pos, addr, buf);
        DrawRow(win, row, buf);
        if (next == -1)
            break;
        addr = next;
    }
    for (int16_t r = static_cast<int16_t>(last + 1); r <= win->inner.bottom; r++)
        if (r >= 0 && r < HLP_MAX_ROWS)
            aiRowRefCount[r] = NO_LINE;
    if (last < win->curRow) {
        win->curRow = last;
        pos->curLine = pos->bottomLine;
        ReadLine(hlp, pos, pos->curLine, szCurLine);
        DrawCursorRow(win);
    }
    WinSetCurPos(win);
}

// ---------------------------------------------------------------- line and column

void HlpLineUp(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    if (win->curRow > win->inner.top) {
        int32_t prev = PrevAddr(hlp, pos, pos->curLine, szScratch);
        if (prev == -1)
            return;
        Unselect(win);
        win->curRow--;
        pos->curLine = prev;
        std::memcpy(szCurLine, szScratch, sizeof szCurLine);
        Arrive(win);
        WinSetCurPos(win);
        return;
    }
    int32_t prev = PrevAddr(hlp, pos, pos->topLine, szScratch);
    if (prev == -1)
        return;
    Unselect(win);
    bool full = aiRowRefCount[win->inner.bottom] != NO_LINE;
    HlpWinScrollDown(win, 1);
    if (full)
        pos->bottomLine = PrevAddr(hlp, pos, pos->bottomLine);
    pos->topLine = pos->curLine = prev;
    std::memcpy(szCurLine, szScratch, sizeof szCurLine);
    DrawCursorRow(win);
    WinSetCurPos(win);
}

void HlpLineDown(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    if (win->curRow < win->inner.bottom) {
        int32_t next = NextAddr(hlp, pos, pos->curLine);
        if (next == -1)
            return;
        Unselect(win);
        win->curRow++;
        pos->curLine = next;
        ReadLine(hlp, pos, next, szCurLine);
        Arrive(win);
        WinSetCurPos(win);
        return;
    }
    int32_t next = NextAddr(hlp, pos, pos->bottomLine);
    if (next == -1)
        return;
    Unselect(win);
    HlpWinScrollUp(win, 1);
    pos->bottomLine = pos->curLine = next;
    pos->topLine = NextAddr(hlp, pos, pos->topLine);
    ReadLine(hlp, pos, next, szCurLine);
    DrawCursorRow(win);
    WinSetCurPos(win);
}

static void MoveColumn(Window *win, int16_t col) {
    if (col < win->inner.left || col > win->inner.right)
        return;
    uint8_t before = RefAt(win->curCol);
    win->curCol = col;
    if (RefAt(col) != before)
        DrawCursorRow(win);
    WinSetCurPos(win);
}

void HlpColLeft(Hlp *, Window *win, HlpTopicPos *) {
    MoveColumn(win, static_cast<int16_t>(win->curCol - 1));
}

void HlpColRight(Hlp *, Window *win, HlpTopicPos *) {
    MoveColumn(win, static_cast<int16_t>(win->curCol + 1));
}

// ---------------------------------------------------------------- pages

void HlpPageUp(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    pos->topLine = StepLines(hlp, pos, pos->topLine, -Height(win));
    HlpShowPage(hlp, win, pos);
}

void HlpPageDown(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    int32_t next = NextAddr(hlp, pos, pos->bottomLine);
    if (next == -1)
        return;
    pos->topLine = next;
    HlpShowPage(hlp, win, pos);
}

void HlpRefPageUp(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    HlpPageUp(hlp, win, pos);
    HlpFirstRefRow(hlp, win, pos);
}

void HlpRefPageDown(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    int32_t next = NextAddr(hlp, pos, pos->bottomLine);
    if (next == -1)
        return;
    HlpPageDown(hlp, win, pos);
    HlpFirstRefRow(hlp, win, pos);
}

// ---------------------------------------------------------------- reference rows

int16_t HlpFindRefRow(int16_t first, int16_t last, int16_t direction) {
    if (first < 0)
        first = 0;
    if (last >= HLP_MAX_ROWS)
        last = HLP_MAX_ROWS - 1;
    for (int16_t i = 0; i <= last - first; i++) {
        int16_t row = static_cast<int16_t>(direction >= 0 ? first + i : last - i);
        if (aiRowRefCount[row] > 0)
            return row;
    }
    return -1;
}

int16_t HlpFirstRefRow(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    int16_t row = HlpFindRefRow(win->inner.top, win->inner.bottom, 1);
    if (row < 0)
        return 1;
    MoveToRow(hlp, win, pos, row, StepLines(hlp, pos, pos->curLine, row - win->curRow));
    return 0;
}

void HlpSnapToRef(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    HlpLoadCurLine(hlp, win, pos);
    if (iTopicCount == 0)
        return;
    const WinRect &in = win->inner;
    for (int16_t d = 0; win->curCol - d >= in.left || win->curCol + d <= in.right; d++) {
        int16_t left = static_cast<int16_t>(win->curCol - d);
        int16_t right = static_cast<int16_t>(win->curCol + d);
        if (left >= in.left && RefAt(left) != 0) {
            win->curCol = left;
            return;
        }
        if (right <= in.right && RefAt(right) != 0) {
            win->curCol = right;
            return;
        }
    }
}

void HlpRefRowDown(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    const WinRect &in = win->inner;
    int16_t row = HlpFindRefRow(static_cast<int16_t>(win->curRow + 1), in.bottom, 1);
    if (row >= 0) {
        MoveToRow(hlp, win, pos, row, StepLines(hlp, pos, pos->curLine, row - win->curRow));
        return;
    }
    int32_t next = NextAddr(hlp, pos, pos->bottomLine);
    if (next == -1)
        return;
    HlpWinScrollUp(win, 1);
    pos->bottomLine = next;
    if (win->curRow == in.top) { // its line scrolled out: the next one comes under it
        pos->curLine = NextAddr(hlp, pos, pos->curLine);
        HlpLoadCurLine(hlp, win, pos);
    } else {
        win->curRow--;
    }
    pos->topLine = NextAddr(hlp, pos, pos->topLine);
    ReadLine(hlp, pos, next, szScratch);
    DrawRow(win, in.bottom, szScratch);
    if (aiRowRefCount[in.bottom] > 0)
        MoveToRow(hlp, win, pos, in.bottom, next);
    else
        WinSetCurPos(win);
}

void HlpRefRowUp(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    const WinRect &in = win->inner;
    int16_t row = HlpFindRefRow(in.top, static_cast<int16_t>(win->curRow - 1), -1);
    if (row >= 0) {
        MoveToRow(hlp, win, pos, row, StepLines(hlp, pos, pos->curLine, row - win->curRow));
        return;
    }
    int32_t prev = PrevAddr(hlp, pos, pos->topLine, szScratch);
    if (prev == -1)
        return;
    bool full = aiRowRefCount[in.bottom] != NO_LINE;
    HlpWinScrollDown(win, 1);
    if (full)
        pos->bottomLine = PrevAddr(hlp, pos, pos->bottomLine);
    if (win->curRow == in.bottom) { // its line scrolled out: the one above comes under it
        pos->curLine = PrevAddr(hlp, pos, pos->curLine);
        HlpLoadCurLine(hlp, win, pos);
    } else {
        win->curRow++;
    }
    pos->topLine = prev;
    DrawRow(win, in.top, szScratch);
    if (aiRowRefCount[in.top] > 0)
        MoveToRow(hlp, win, pos, in.top, prev);
    else
        WinSetCurPos(win);
}

// ---------------------------------------------------------------- phrases in a row

// Moves curCol step by step (+1 or -1) to the first column of a phrase
// other than the one under it; 0, or 1 when the inside's edge comes first.
static int16_t StepToPhrase(Window *win, int16_t step) {
    uint8_t k = RefAt(win->curCol);
    for (int16_t c = static_cast<int16_t>(win->curCol + step);
         c >= win->inner.left && c <= win->inner.right; c = static_cast<int16_t>(c + step))
        if (RefAt(c) != 0 && RefAt(c) != k) {
            win->curCol = c;
            DrawCursorRow(win);
            WinSetCurPos(win);
            return 0;
        }
    return 1;
}

int16_t HlpNextRefInLine(Hlp *, Window *win, HlpTopicPos *) {
    if (RefAt(win->curCol) >= aiRowRefCount[win->curRow])
        return 1;
    return StepToPhrase(win, 1);
}

int16_t HlpPrevRefInLine(Hlp *, Window *win, HlpTopicPos *) {
    if (RefAt(win->curCol) <= 1)
        return 1;
    return StepToPhrase(win, -1);
}

// ---------------------------------------------------------------- phrases across lines

void HlpNextRef(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    if (HlpNextRefInLine(hlp, win, pos) == 0)
        return;
    int16_t below = 0;
    for (int32_t addr = NextAddr(hlp, pos, pos->curLine); addr != -1;) {
        int32_t next = ReadLine(hlp, pos, addr, szScratch);
        below++;
        if (CountPhrases(win, szScratch) > 0) {
            if (addr <= pos->bottomLine)
                MoveToRow(hlp, win, pos, static_cast<int16_t>(win->curRow + below), addr);
            else
                CentreOn(hlp, win, pos, addr);
            return;
        }
        addr = next;
    }
}

void HlpPrevRef(Hlp *hlp, Window *win, HlpTopicPos *pos) {
    if (HlpPrevRefInLine(hlp, win, pos) == 0)
        return;
    int16_t above = 0;
    for (int32_t addr = PrevAddr(hlp, pos, pos->curLine, szScratch); addr != -1;
         addr = PrevAddr(hlp, pos, addr, szScratch)) {
        above++;
        if (CountPhrases(win, szScratch) > 0) {
            if (addr >= pos->topLine)
                MoveToRow(hlp, win, pos, static_cast<int16_t>(win->curRow - above), addr);
            else
                CentreOn(hlp, win, pos, addr);
            return;
        }
    }
}

// ---------------------------------------------------------------- scrolling and edges

void HlpWinScrollUp(Window *win, int16_t n) {
    WinScrollUp(win, n);
    if (n > 0 && n < HLP_MAX_ROWS)
        std::memmove(aiRowRefCount, aiRowRefCount + n,
                     sizeof(int16_t) * static_cast<size_t>(HLP_MAX_ROWS - n));
}

void HlpWinScrollDown(Window *win, int16_t n) {
    WinScrollDown(win, n);
    if (n > 0 && n < HLP_MAX_ROWS)
        std::memmove(aiRowRefCount + n, aiRowRefCount,
                     sizeof(int16_t) * static_cast<size_t>(HLP_MAX_ROWS - n));
}

int16_t HlpAtTopOfTopic(void *hlp, void *position) {
    HlpTopicPos *pos = static_cast<HlpTopicPos *>(position);
    return PrevAddr(static_cast<Hlp *>(hlp), pos, pos->topLine) == -1;
}

int16_t HlpAtEndOfTopic(void *hlp, void *position) {
    HlpTopicPos *pos = static_cast<HlpTopicPos *>(position);
    return NextAddr(static_cast<Hlp *>(hlp), pos, pos->bottomLine) == -1;
}

bool HlpPageSound(const Window *win) {
    const WinRect &in = win->inner;
    if (win->curRow < in.top || win->curRow > in.bottom || win->curCol < in.left ||
        win->curCol > in.right)
        return false;
    bool ended = false;
    for (int16_t r = in.top; r <= in.bottom && r < HLP_MAX_ROWS; r++) {
        if (ended && aiRowRefCount[r] != NO_LINE)
            return false;
        ended = ended || aiRowRefCount[r] == NO_LINE;
    }
    return true;
}
