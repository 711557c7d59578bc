// VOLFORM: the volume manager's interactive maintenance.  One full-screen
// form, "Volume Maintenance": a display line with the help index's name
// and the list of the database's volumes, in which Enter edits a volume's
// symbol and file name, ^D deletes a volume, ^A adds one and ^B builds one
// from text files (each through the same operations as the directives);
// F10 or Esc ends the form.  The small "Volume ID" and "Volume Build
// Information" forms ask for the names.
//
// The list is the menu volMenu (header volHdr), rebuilt from the volume
// table every time its item is drawn or run, so it always mirrors the
// table, free slots included (as empty entries).  Its entries:
//   text    32-byte buffer    "symbol=", or empty for an empty symbol
//   text2   144-byte buffer   the volume's file name
//   attr    FORM_FIELD_COLOR, on 1, kind -1 (the index is returned),
//   number  the entry's index, help -1
//
// Item data:  the list: VolListData (form, database, menu);
//             the display line: VolLineData (form, field descriptor).
#pragma once
#include <cstdint>

#include "forms/form.h"
#include "forms/menu.h"
#include "help/hlp.h"

struct VolListData {
    Form *form;
    Hlp *hlp;
    Menu *menu;
};

struct VolLineData {
    Form *form;
    FieldDesc *field;
};

constexpr int16_t VOL_TEXT_SIZE = 32; // a list entry's symbol buffer

extern MenuHeader volHdr;
extern Menu volMenu;
// The names of F10, ^A, ^B and ^D, joined by ",": the list's exit keys.
extern char exitstr[64];

// The form on rect (the whole screen but its last row) for the database.
Form *CreateVolIDForm(const WinRect *rect, Hlp *hlp);
// The display line's handler: draws the index name; 0.
int16_t ProcessVol(Item *item, int16_t mode, void *data);
// The list's handler.  Mode 0: draws the list; 0.  Mode 1: runs it; -1
// Esc, 2 F10, 1 after Enter, ^D, ^A, ^B or another character (the list
// runs again and shows the table as the operation left it), 0 after
// another extended key.
int16_t ProcessVolIDItem(Item *item, int16_t mode, void *data);
// Rebuilds the list's entries from the volume table.
void BuildVolIDMenu(Hlp *hlp);
// Frees the list's entries.
void FreeVolIDForm();
// The "Volume ID" form over a symbol (32 bytes) and a file name (144
// bytes); 1 after F10, -1 after Esc.
int16_t VolIDEdit(const WinRect *rect, char *symbol, char *file);
// The "Volume Build Information" form over the symbol, volume file, text
// file and the two delimiters; as VolIDEdit.
int16_t VolIDBuildEdit(const WinRect *rect, char *symbol, char *file, char *text, char *begin,
                       char *end);
// 1: installed as both scroll tests of the program's windows, so that no
// scroll marks are drawn.
int16_t BogusFunction(void *a, void *b);

// Runs the maintenance form on the screen but its last row, and frees it.
// Each step that changes the database ends its run and begins the next
// (EndStep): the handle of the run under way at the end (the one given
// is freed once a step was made).
Hlp *RunVolumeMaintenance(Hlp *hlp);
