// FORM: forms, framed windows holding a list of items (labelled text and
// number fields, fixed texts, embedded menus).  Each item carries its own
// handler, which draws it (mode 0) or lets the user work in it (mode 1);
// the form draws all items, hands the focus from item to item by the key
// that ended the previous one, and ends on F10, Esc or a handler's word.
// Field editing goes through the line editor in field-edit mode
// (forms/strget.h); menu items run a pop-up menu inside the item.
//
//   Form       win      Window *    the form's window; its attr is the
//                                   form's base colour, its fx the frame
//              count    int16       number of items
//              items    Item **     count pointers to the items
//              current  int16       the item that has the focus
//
//   Item       rect     WinRect     top, left, right, bottom of the item
//              attr     uint8       colour of the value or menu
//              active   int16       non-zero: the item can take the focus
//              handler  ItemFunc    draws (mode 0) or runs (mode 1) it
//              data     void *      a FieldDesc, a text or a Menu
//
//   FieldDesc  type     int16       'C' text field, 'N' number field
//              width    int16       screen columns of the value
//              maxLen   int16       characters of the value (text fields:
//                                   the buffer without its terminator)
//              label    char *      written before the value
//              value    void *      text fields: the text buffer; number
//                                   fields: an int16
//              help     int16       help number while the field is edited
//
// Text values are kept in one of two forms: fixed fields (DisplayField,
// ProcessField) hold exactly maxLen characters padded with blanks and no
// terminator; terminated fields (DisplayFieldZ, ProcessFieldZ) hold a
// NUL-terminated text without trailing blanks in maxLen + 1 bytes.  The
// value sits one column after the column behind the label.
//
// A handler's mode-1 result: -1 the form ends cancelled (-1); 1 the same
// item runs again at once; 2 the form ends done (1); anything else moves
// by the key that ended the item (KeyGetLast).  Handlers return 0 for a
// mode other than 0 and 1.
#pragma once
#include <cstdint>

#include "screen/win.h"

struct Item;
typedef int16_t (*ItemFunc)(Item *item, int16_t mode, void *data);

struct Item {
    WinRect rect;
    uint8_t attr;
    int16_t active;
    ItemFunc handler;
    void *data;
};

struct Form {
    Window *win;
    int16_t count;
    Item **items;
    int16_t current;
};

struct FieldDesc {
    int16_t type;
    int16_t width;
    int16_t maxLen;
    const char *label;
    void *value;
    int16_t help;
};

constexpr int16_t FIELD_TEXT = 'C';
constexpr int16_t FIELD_NUMBER = 'N';

// Handler results (mode 1).
constexpr int16_t ITEM_CANCEL = -1;
constexpr int16_t ITEM_MOVE = 0;
constexpr int16_t ITEM_AGAIN = 1;
constexpr int16_t ITEM_DONE = 2;

// Records.  ItemNew and FormNew end the program through the exiting
// allocator when memory is short (tags "ItemNew", "FormNew"); the item
// array grows with the tag "FormAddItem".
Item *ItemNew(const WinRect *rect, uint8_t attr, int16_t active, ItemFunc handler, void *data);
void ItemFree(Item *item);
Form *FormNew(Window *win, int16_t current);
int16_t FormAddItem(Form *form, Item *item);
// Frees every item, the array, the window and the form.
void FormFree(Form *form);

// Draws the frame and every item (mode 0); 0.
int16_t FormDisplay(Form *form);
// The next (previous) active item after (before) current; stays when there
// is none.  Neither wraps.
void FormNextItem(Form *form);
void FormPrevItem(Form *form);
// The focus loop: 1 done, -1 cancelled.  A form without an active item
// ends at once with -1.
int16_t FormProcess(Form *form);
// Saves the screen under the window, draws and runs the form, puts the
// screen back; FormProcess's result.
int16_t FormFx(Form *form);

// Handlers for items.
int16_t ProcessFieldItem(Item *item, int16_t mode, void *data);  // FieldDesc, fixed
int16_t ProcessFieldZItem(Item *item, int16_t mode, void *data); // FieldDesc, terminated
int16_t ProcessTextItem(Item *item, int16_t mode, void *data);   // a text
int16_t ProcessMenuItem(Item *item, int16_t mode, void *data);   // a Menu

// Fields: drawn and edited at the item's top left, the value in attr, the
// label in the current attribute.  The Process forms return -1 after Esc,
// else 0 (the key that ended the edit is KeyGetLast's).
void DisplayField(FieldDesc *field, Item *item, uint8_t attr);
int16_t ProcessField(FieldDesc *field, Item *item, uint8_t attr);
void DisplayFieldZ(FieldDesc *field, Item *item, uint8_t attr);
int16_t ProcessFieldZ(FieldDesc *field, Item *item, uint8_t attr);

// Length of the first n characters of text without trailing blanks.
int16_t TrimLen(const char *text, int16_t n);
