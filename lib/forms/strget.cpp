// STRGET: the line editor's operations and key loop.  Each operation keeps
// the invariants listed in strget.h; the screen is changed only as far as
// the operation moves text under the field (a shift of the field's cells
// and one drawn character), or redrawn whole through StringGetDisplay.
#include "forms/strget.h"

#include <cstring>

#include "forms/helphook.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "platform/vio.h"
#include "screen/vid.h"

int16_t insrep_flag = 1;
int16_t StringGetFieldEdit = 0;
int16_t stringGetLen = 79;
uint8_t help_sc = SCAN_ALT_H;
uint8_t help_key = 0;
int16_t help_msg_num = -1;

// last = min(len, maxLen - 1), never below 0: the cursor's farthest index.
static int16_t Last(const StringGetCtl *ctl) {
    int16_t last = ctl->len < ctl->maxLen - 1 ? ctl->len : static_cast<int16_t>(ctl->maxLen - 1);
    return last > 0 ? last : 0;
}

static uint16_t PlaceCursor(const StringGetCtl *ctl) {
    return VIOSETCURPOS(static_cast<uint16_t>(ctl->row), static_cast<uint16_t>(ctl->col), 0);
}

// The character at index i as the field shows it: a blank past the text.
static uint8_t Shown(const StringGetCtl *ctl, int16_t i) {
    return i >= 0 && i < ctl->len ? static_cast<uint8_t>(ctl->text[i]) : ' ';
}

static bool IsBlank(const StringGetCtl *ctl, int16_t i) {
    return ctl->text[i] == ' ';
}

// Shifts the row's cells from..to one place left or right (a freed cell
// becomes a blank of the current attribute).
static void ShiftLeft(const StringGetCtl *ctl, int16_t from, int16_t to) {
    VidLeftWindow(ctl->row, from, ctl->row, to, 1);
}
static void ShiftRight(const StringGetCtl *ctl, int16_t from, int16_t to) {
    VidRightWindow(ctl->row, from, ctl->row, to, 1);
}

void StringGetDisplay(StringGetCtl *ctl) {
    int16_t width = static_cast<int16_t>(ctl->right - ctl->left + 1);
    int16_t first = static_cast<int16_t>(ctl->pos - (ctl->col - ctl->left));
    int16_t n = static_cast<int16_t>(ctl->len - first);
    if (n > width)
        n = width;
    if (n < 0)
        n = 0;
    if (n > 0)
        VidXYPutStrN(ctl->row, ctl->left, n, ctl->text + first);
    VidXYPutCharN(ctl->row, static_cast<int16_t>(ctl->left + n), ' ',
                  static_cast<int16_t>(width - n));
    PlaceCursor(ctl);
}

int16_t StringGetPutChar(StringGetCtl *ctl, uint8_t ch) {
    if (ch == 0 || ctl->pos >= ctl->maxLen)
        return 0;
    char *at = ctl->text + ctl->pos;
    if (insrep_flag == 1) {
        int16_t kept = ctl->len < ctl->maxLen ? ctl->len : static_cast<int16_t>(ctl->maxLen - 1);
        if (kept > ctl->pos) // the characters that stay, one place further on
            std::memmove(at + 1, at, static_cast<size_t>(kept - ctl->pos));
        if (ctl->len < ctl->maxLen)
            ctl->len++;
    } else if (ctl->pos == ctl->len) {
        ctl->len++;
    }
    *at = static_cast<char>(ch);
    ctl->text[ctl->len] = '\0';
    return 1;
}

void StringGetDelete(StringGetCtl *ctl) {
    if (ctl->pos >= ctl->len)
        return;
    char *at = ctl->text + ctl->pos;
    std::memmove(at, at + 1, static_cast<size_t>(ctl->len - ctl->pos)); // with the NUL
    ctl->len--;
    ShiftLeft(ctl, ctl->col, ctl->right);
    int16_t edge = static_cast<int16_t>(ctl->pos + (ctl->right - ctl->col));
    if (edge < ctl->len)
        VidXYPutChar(ctl->row, ctl->right, static_cast<uint8_t>(ctl->text[edge]));
    PlaceCursor(ctl);
}

void StringGetLeft(StringGetCtl *ctl) {
    if (ctl->pos <= 0)
        return;
    ctl->pos--;
    if (ctl->col == ctl->left) {
        ShiftRight(ctl, ctl->left, ctl->right);
        VidXYPutChar(ctl->row, ctl->left, Shown(ctl, ctl->pos));
    } else {
        ctl->col--;
    }
    PlaceCursor(ctl);
}

void StringGetRight(StringGetCtl *ctl) {
    if (ctl->pos >= Last(ctl))
        return;
    ctl->pos++;
    if (ctl->col == ctl->right) {
        ShiftLeft(ctl, ctl->left, ctl->right);
        VidXYPutChar(ctl->row, ctl->right, Shown(ctl, ctl->pos));
    } else {
        ctl->col++;
    }
    PlaceCursor(ctl);
}

void StringGetHome(StringGetCtl *ctl) {
    ctl->pos = 0;
    ctl->col = ctl->left;
    StringGetDisplay(ctl);
}

void StringGetEnd(StringGetCtl *ctl) {
    int16_t last = Last(ctl);
    ctl->pos = last;
    ctl->col = ctl->left + last <= ctl->right ? static_cast<int16_t>(ctl->left + last) : ctl->right;
    StringGetDisplay(ctl);
}

void StringGetWinHome(StringGetCtl *ctl) {
    ctl->pos = static_cast<int16_t>(ctl->pos - (ctl->col - ctl->left));
    ctl->col = ctl->left;
    PlaceCursor(ctl);
}

void StringGetWinEnd(StringGetCtl *ctl) {
    int16_t toText = static_cast<int16_t>(Last(ctl) - ctl->pos);
    int16_t toEdge = static_cast<int16_t>(ctl->right - ctl->col);
    int16_t n = toText < toEdge ? toText : toEdge;
    ctl->pos = static_cast<int16_t>(ctl->pos + n);
    ctl->col = static_cast<int16_t>(ctl->col + n);
    PlaceCursor(ctl);
}

void StringGetClear(StringGetCtl *ctl) {
    ctl->len = 0;
    ctl->pos = 0;
    ctl->col = ctl->left;
    ctl->text[0] = '\0';
    StringGetDisplay(ctl);
}

// Moves the cursor to index pos (col moving with it); when col would leave
// the field it stops at the field's edge and the field is redrawn.
static void MoveTo(StringGetCtl *ctl, int16_t pos) {
    int col = ctl->col + (pos - ctl->pos);
    ctl->pos = pos;
    if (col < ctl->left || col > ctl->right) {
        ctl->col = col < ctl->left ? ctl->left : ctl->right;
        StringGetDisplay(ctl);
        return;
    }
    ctl->col = static_cast<int16_t>(col);
    PlaceCursor(ctl);
}

void StringGetWordLeft(StringGetCtl *ctl) {
    int16_t pos = ctl->pos;
    if (pos == 0)
        return;
    pos--;
    while (pos > 0 && IsBlank(ctl, pos))
        pos--;
    while (pos > 0 && !IsBlank(ctl, pos))
        pos--;
    if (pos > 0)
        pos++;
    MoveTo(ctl, pos);
}

void StringGetWordRight(StringGetCtl *ctl) {
    int16_t pos = ctl->pos;
    int16_t last = Last(ctl);
    while (pos < last && !IsBlank(ctl, pos))
        pos++;
    while (pos < last && IsBlank(ctl, pos))
        pos++;
    MoveTo(ctl, pos);
}

int16_t StringGetFill(StringGetCtl *ctl, const char *text) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    size_t n = strnlen(text, ctl->maxLen > 0 ? static_cast<size_t>(ctl->maxLen) : 0);
    std::memcpy(ctl->text, text, n);
    ctl->text[n] = '\0';
    ctl->len = static_cast<int16_t>(n);
    StringGetEnd(ctl);
    return static_cast<int16_t>(PlaceCursor(ctl));
}

// Types one character: in insert mode the visible tail moves right first
// (only for a character that will be stored: a NUL is refused).
static void Type(StringGetCtl *ctl, uint8_t ch) {
    if (ch == 0)
        return;
    if (insrep_flag == 1 && ctl->pos < ctl->len) {
        int16_t end = static_cast<int16_t>(ctl->col + Last(ctl) - ctl->pos);
        ShiftRight(ctl, ctl->col, end < ctl->right ? end : ctl->right);
    }
    if (StringGetPutChar(ctl, ch) == 0)
        return;
    VidXYPutChar(ctl->row, ctl->col, ch);
    StringGetRight(ctl);
    PlaceCursor(ctl); // also when the cursor stays on the last index
}

// What a key does to the edit.
enum EditOutcome { EDIT_GO_ON, EDIT_END, EDIT_CANCEL };

// An extended key, by its scan code.
static EditOutcome ExtendedKey(StringGetCtl *ctl, uint8_t scan, const char *defaultText) {
    switch (scan) {
    case SCAN_HOME: StringGetHome(ctl); break;
    case SCAN_UP:
    case SCAN_DOWN:
        if (StringGetFieldEdit != 0)
            return EDIT_END;
        StringGetFill(ctl, defaultText);
        break;
    case SCAN_LEFT: StringGetLeft(ctl); break;
    case SCAN_RIGHT: StringGetRight(ctl); break;
    case SCAN_END: StringGetEnd(ctl); break;
    case SCAN_INS: insrep_flag = insrep_flag == 1 ? 0 : 1; break;
    case SCAN_DEL: StringGetDelete(ctl); break;
    case SCAN_CTRL_LEFT: StringGetWordLeft(ctl); break;
    case SCAN_CTRL_RIGHT: StringGetWordRight(ctl); break;
    case SCAN_CTRL_END: StringGetWinEnd(ctl); break;
    case SCAN_CTRL_HOME: StringGetWinHome(ctl); break;
    default: return StringGetFieldEdit != 0 ? EDIT_END : EDIT_GO_ON;
    }
    return EDIT_GO_ON;
}

// A key with a character of its own (scan code not 0).
static EditOutcome CharacterKey(StringGetCtl *ctl, uint8_t ch) {
    switch (ch) {
    case KEY_CTRL_D: StringGetClear(ctl); break;
    case KEY_BACKSPACE:
        if (ctl->pos > 0) {
            StringGetLeft(ctl);
            StringGetDelete(ctl);
        }
        break;
    case KEY_TAB: return StringGetFieldEdit != 0 ? EDIT_END : EDIT_GO_ON;
    case KEY_ENTER: return EDIT_END;
    case KEY_ESC: return EDIT_CANCEL;
    default: Type(ctl, ch); break;
    }
    return EDIT_GO_ON;
}

// The cursor starts in the field, where the record puts it.
int16_t StringGet(StringGetCtl *ctl, const char *defaultText) {
    PlaceCursor(ctl);
    for (;;) {
        uint8_t scan = 0;
        uint8_t ch = static_cast<uint8_t>(KeyGet(&scan));
        EditOutcome outcome = EDIT_GO_ON;
        if (timeoutOn != 0 && timeout == 1) {
            outcome = EDIT_END;
        } else if (scan == help_sc && ch == help_key) {
            FormsHelp(help_msg_num);
            PlaceCursor(ctl);
        } else if (KeyIsExtended(ch, scan)) {
            outcome = ExtendedKey(ctl, scan, defaultText);
        } else if (scan != 0) {
            outcome = CharacterKey(ctl, ch);
        } else {
            Type(ctl, ch); // a character entered by its code, whatever its value
        }
        if (outcome == EDIT_CANCEL) {
            ctl->len = -1;
            return -1;
        }
        if (outcome == EDIT_END) {
            ctl->text[ctl->len] = '\0';
            return ctl->len;
        }
    }
}

int16_t StringPrompt(int16_t fill, char *buffer, const char *defaultText) {
    uint16_t row = 0, col = 0;
    VIOGETCURPOS(&row, &col, 0);
    int16_t rows = 0, cols = 0;
    VidScreenSize(&rows, &cols);
    StringGetCtl ctl{};
    ctl.row = static_cast<int16_t>(row);
    ctl.left = static_cast<int16_t>(col);
    ctl.right = static_cast<int16_t>(cols - 1);
    ctl.col = ctl.left;
    ctl.maxLen = stringGetLen;
    ctl.text = buffer;
    buffer[0] = '\0';
    if (fill != 0 && defaultText != nullptr)
        StringGetFill(&ctl, defaultText);
    return StringGet(&ctl, defaultText);
}
