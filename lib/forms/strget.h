// STRGET: the one-line editor.  It edits a caller's text buffer inside a
// horizontal field of one screen row; a text longer than the field scrolls
// sideways under it.  Keys come from KeyGet, drawing goes straight to the
// screen in the current attribute (never changed here), and the help key
// reaches help only through formsHelpHook (forms/helphook.h).
//
// Forms put the editor into field-edit mode, where Up, Down, Tab and the
// extended keys it has no use for end the edit so that the form can move
// on; prompts edit from the cursor to the right edge of the screen
// (StringPrompt).
//
// StringGetCtl, the control record of one edit (the caller's):
//   field    type     meaning
//   row      int16    screen row of the field
//   left     int16    leftmost screen column of the field
//   right    int16    rightmost screen column of the field (inclusive)
//   col      int16    screen column of the cursor
//   maxLen   int16    most characters the text may hold (buffer: maxLen + 1)
//   text     char *   the caller's buffer, NUL-terminated
//   pos      int16    index of the cursor in the text
//   len      int16    length of the text; -1 once the edit is cancelled
//
// Invariants, kept by every operation (last = min(len, maxLen - 1)):
//   1. left <= col <= right; the field is right - left + 1 columns wide.
//   2. The first visible character is index pos - (col - left); text index
//      i is on screen column left + i - (that index).
//   3. 0 <= pos <= last: the cursor may stand just behind the text, never
//      on index maxLen.
//   4. len <= maxLen and text[len] is NUL after every change of the text.
#pragma once
#include <cstdint>

struct StringGetCtl {
    int16_t row;
    int16_t left;
    int16_t right;
    int16_t col;
    int16_t maxLen;
    char *text;
    int16_t pos;
    int16_t len;
};

extern int16_t insrep_flag;        // 1 insert, 0 overstrike; kept across edits
extern int16_t StringGetFieldEdit; // non-zero: field-edit mode (forms)
extern int16_t stringGetLen;       // maximum length of StringPrompt's edits (79)
extern uint8_t help_sc;            // scan code of the help key (0x23)
extern uint8_t help_key;           // character of the help key (0: Alt+H)
extern int16_t help_msg_num;       // help number the help key hands on (-1)

// Edits ctl's text (already on the screen, or empty) until Enter, Esc, the
// keyboard's time-out or, in field-edit mode, a leaving key.  Outside
// field-edit mode Up and Down bring defaultText (may be null) back.
// Returns the final length, or -1 after Esc (the buffer then holds the text
// as it stood).  KeyGetLast tells the key that ended the edit.
int16_t StringGet(StringGetCtl *ctl, const char *defaultText);

// Edits buffer (stringGetLen + 1 bytes) in a field from the cursor to the
// screen's last column, starting from an empty text, or from defaultText
// when fill is non-zero.  Returns what StringGet returns.
int16_t StringPrompt(int16_t fill, char *buffer, const char *defaultText);

// Redraws the field from the record and places the cursor.
void StringGetDisplay(StringGetCtl *ctl);

// Puts text (its first maxLen characters) into the field with the cursor
// at its end, as End leaves it.  A null or empty text changes nothing and
// gives 0; otherwise the result of placing the cursor (0 success).
int16_t StringGetFill(StringGetCtl *ctl, const char *text);

// The editing operations of the key loop.  Those that move the cursor end
// by placing the hardware cursor at (row, col).
int16_t StringGetPutChar(StringGetCtl *ctl, uint8_t ch); // 1 stored, 0 refused
void StringGetDelete(StringGetCtl *ctl);
void StringGetLeft(StringGetCtl *ctl);
void StringGetRight(StringGetCtl *ctl);
void StringGetHome(StringGetCtl *ctl);
void StringGetEnd(StringGetCtl *ctl);
void StringGetWinHome(StringGetCtl *ctl);
void StringGetWinEnd(StringGetCtl *ctl);
void StringGetClear(StringGetCtl *ctl);
void StringGetWordLeft(StringGetCtl *ctl);
void StringGetWordRight(StringGetCtl *ctl);
