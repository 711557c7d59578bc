// Contacts: a small application on the Quorvane library.  A menu bar (Add,
// List, Quit) on the top row, the contacts below it, a status line at the
// bottom, and a form of three fields for a new contact.  F1 shows the help
// of the menu entry or the field the cursor is on, by help number, from the
// program's own help database (CONTACTS.QVX, built by qvvol from
// help/contacts.txt); in a field Alt+H does the same through the forms'
// help hook.
//
// The help database is looked for as CONTACTS.QVX in the current
// directory, then as named by CONTACTSHLP, then in the directory named by
// CONTACTSDIR.
#include <quorvane/forms/form.h>
#include <quorvane/forms/menu.h>
#include <quorvane/keys/key.h>
#include <quorvane/keys/keycodes.h>
#include <quorvane/screen/vid.h>
#include <quorvane/screen/win.h>
#include <quorvane/viewer/hlphelp.h>
#include <quorvane/viewer/start.h>

#include <cstdio>
#include <cstring>

namespace {

// Help numbers: each is a topic symbol of help/contacts.txt.
constexpr int16_t HELP_ADD = 110, HELP_LIST = 111, HELP_QUIT = 112;
constexpr int16_t HELP_NAME = 200, HELP_PHONE = 201, HELP_EMAIL = 202;

constexpr uint8_t SCREEN_ATTR = 0x07, BAR_ATTR = 0x07, STATUS_ATTR = 0x70;
constexpr uint8_t FORM_ATTR = 0x1F, FIELD_ATTR = 0x70;

// The menu bar: one row, entries reversed but the current one, the help
// key shows the current entry's help.  Flag n is bit 0x80 >> n % 8 of byte
// n / 8 (MENU_REVERSE 9, MENU_HELP 8, MENU_LINEAR 12).
enum BarEntry : int16_t { BAR_ADD, BAR_LIST, BAR_QUIT };
MenuHeader barHeader = {nullptr, 3, 0, {0x00, 0xC8}, -1};
MenuEntry barEntries[3] = {
    {"Add", "", BAR_ATTR, 1, MENU_KIND_CHOICE, BAR_ADD, HELP_ADD},
    {"List", "", BAR_ATTR, 1, MENU_KIND_CHOICE, BAR_LIST, HELP_LIST},
    {"Quit", "", BAR_ATTR, 1, MENU_KIND_CHOICE, BAR_QUIT, HELP_QUIT},
};
Menu bar = {&barHeader, barEntries};

struct Contact {
    char name[25], phone[17], email[31];
};
constexpr int MAX_CONTACTS = 18;
Contact contacts[MAX_CONTACTS];
int contactCount = 0;

void Status(const char *text) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidXYAttrClrLnPutStr(static_cast<int16_t>(rows - 1), 0, STATUS_ATTR, text);
}

void DrawList() {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidSetAttr(SCREEN_ATTR);
    VidClrWindow(1, 0, static_cast<int16_t>(rows - 2), static_cast<int16_t>(cols - 1));
    VidXYPrintf(2, 2, "%-25s %-17s %s", "Name", "Phone", "Email");
    for (int i = 0; i < contactCount; i++)
        VidXYPrintf(static_cast<int16_t>(3 + i), 2, "%-25s %-17s %s", contacts[i].name,
                    contacts[i].phone, contacts[i].email);
    if (contactCount == 0)
        VidXYPutStr(3, 2, "(no contacts yet: choose Add)");
}

// A field of the form: as the library's terminated field, and F1 (which
// ends a field's edit) shows the field's help and goes back into it.
int16_t FieldItem(Item *item, int16_t mode, void *data) {
    int16_t result = ProcessFieldZItem(item, mode, data);
    uint8_t scan = 0;
    int16_t ch = KeyGetLast(&scan);
    if (mode == 1 && ch == 0 && scan == SCAN_F1) {
        zk_help(static_cast<FieldDesc *>(data)->help);
        return ITEM_AGAIN;
    }
    return result;
}

// The form of three fields; the new contact when it ends with F10 and has
// a name.
void AddContact() {
    if (contactCount == MAX_CONTACTS) {
        Status("The list is full");
        return;
    }
    Contact c{};
    FieldDesc fields[3] = {
        {FIELD_TEXT, 24, 24, "Name ", c.name, HELP_NAME},
        {FIELD_TEXT, 16, 16, "Phone", c.phone, HELP_PHONE},
        {FIELD_TEXT, 30, 30, "Email", c.email, HELP_EMAIL},
    };
    WinRect rect = {6, 16, 63, 12};
    Form *form = FormNew(
        WinNew(&rect, FORM_ATTR, "New contact", "F10 Keep  Esc Drop  F1 Help", nullptr, nullptr),
        0);
    for (int16_t i = 0; i < 3; i++) {
        WinRect row = {static_cast<int16_t>(rect.top + 2 + i), static_cast<int16_t>(rect.left + 2),
                       static_cast<int16_t>(rect.right - 2),
                       static_cast<int16_t>(rect.top + 2 + i)};
        FormAddItem(form, ItemNew(&row, FIELD_ATTR, 1, FieldItem, &fields[i]));
    }
    Status("Type the contact; F1 or Alt+H: help for the field");
    int16_t result = FormFx(form);
    FormFree(form);
    if (result == 1 && c.name[0] != '\0') {
        contacts[contactCount++] = c;
        DrawList();
        char text[64];
        std::snprintf(text, sizeof text, "Added %s", c.name);
        Status(text);
    } else {
        Status("Nothing added");
    }
}

} // namespace

int main() {
    QvStart("CONTACTS.QVX", "CONTACTSHLP", "CONTACTSDIR");
    KeySetKeyTrans(0, SCAN_F1, help_function_number); // F1 is the help key, as Alt+H
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    MenuWindow barWin = {0, 0, 0, static_cast<int16_t>(cols - 1), cols, 1, 0, nullptr};
    VidSetAttr(SCREEN_ATTR);
    VidClrScreen();
    DrawList();
    Status("F1 Help  Enter Choose  Esc Quit");
    int16_t sel = 0;
    for (;;) {
        sel = process_linear_menu(&bar, &barWin, sel);
        if (sel < 0 || sel == BAR_QUIT)
            break;
        if (sel == BAR_ADD)
            AddContact();
        else
            Status(contactCount == 1 ? "1 contact" : "The contacts are listed above");
    }
    QvEnd();
    return 0;
}
