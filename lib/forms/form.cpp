// FORM: the form records, the focus loop and the item handlers for fields,
// fixed texts and menus.  Fields are drawn and edited on the screen in the
// item's colour through the Vid calls and the line editor; the form never
// reads a key itself: it asks KeyGetLast for the key that ended an item.
#include "forms/form.h"

#include <cstdio>
#include <cstring>

#include "forms/menu.h"
#include "forms/strget.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "platform/api.h"
#include "screen/vid.h"
#include "util/memapi.h"
#include "util/str.h"

// The item array is one block of at most 65,535 bytes.
constexpr int16_t FORM_MAX_ITEMS = static_cast<int16_t>(0xFFFF / sizeof(Item *));

// ---------------------------------------------------------------- records

Item *ItemNew(const WinRect *rect, uint8_t attr, int16_t active, ItemFunc handler, void *data) {
    Item *item = static_cast<Item *>(MemMallocExit(sizeof(Item), "ItemNew"));
    *item = Item{*rect, attr, active, handler, data};
    return item;
}

void ItemFree(Item *item) {
    MemFree(item);
}

Form *FormNew(Window *win, int16_t current) {
    Form *form = static_cast<Form *>(MemMallocExit(sizeof(Form), "FormNew"));
    *form = Form{win, 0, nullptr, current};
    return form;
}

int16_t FormAddItem(Form *form, Item *item) {
    if (form->count >= FORM_MAX_ITEMS)
        return -1;
    uint16_t size = static_cast<uint16_t>((form->count + 1) * sizeof(Item *));
    form->items = static_cast<Item **>(MemReallocExit(form->items, size, "FormAddItem"));
    form->items[form->count++] = item;
    return 0;
}

void FormFree(Form *form) {
    if (form == nullptr)
        return;
    for (int16_t i = 0; i < form->count; i++)
        ItemFree(form->items[i]);
    MemFree(form->items);
    WinFree(form->win);
    MemFree(form);
}

// ---------------------------------------------------------------- the form

int16_t FormDisplay(Form *form) {
    uint8_t keep = VidGetAttr();
    VidSetAttr(form->win->attr);
    form->win->fx(form->win, 0);
    for (int16_t i = 0; i < form->count; i++)
        form->items[i]->handler(form->items[i], 0, form->items[i]->data);
    VidSetAttr(keep);
    return 0;
}

void FormNextItem(Form *form) {
    for (int16_t i = static_cast<int16_t>(form->current + 1); i < form->count; i++) {
        if (form->items[i]->active) {
            form->current = i;
            return;
        }
    }
}

void FormPrevItem(Form *form) {
    for (int16_t i = static_cast<int16_t>(form->current - 1); i >= 0; i--) {
        if (form->items[i]->active) {
            form->current = i;
            return;
        }
    }
}

static bool AnyActive(const Form *form) {
    for (int16_t i = 0; i < form->count; i++)
        if (form->items[i]->active)
            return true;
    return false;
}

// What the key that ended an item does: -1 cancel, 1 done, 0 go on (the
// focus moved or stays).
static int16_t FollowLastKey(Form *form) {
    uint8_t scan = 0;
    uint8_t ch = static_cast<uint8_t>(KeyGetLast(&scan));
    if (KeyIsExtended(ch, scan)) {
        switch (scan) {
        case SCAN_SHIFT_TAB:
        case SCAN_UP:
        case SCAN_LEFT: FormPrevItem(form); break;
        case SCAN_RIGHT:
        case SCAN_DOWN: FormNextItem(form); break;
        case SCAN_F10: return 1;
        default: break;
        }
        return 0;
    }
    switch (ch) {
    case KEY_TAB:
    case KEY_ENTER: FormNextItem(form); break;
    case KEY_ESC: return -1;
    default: break;
    }
    return 0;
}

// Invariant of the loop: current names an active item.  Without one the
// loop could only spin on the last key, so such a form ends at once.
int16_t FormProcess(Form *form) {
    uint8_t keep = VidGetAttr();
    VidSetAttr(form->win->attr);
    int16_t result = -1;
    if (AnyActive(form)) {
        if (form->current < 0 || form->current >= form->count ||
            !form->items[form->current]->active) {
            form->current = 0;
            if (!form->items[0]->active)
                FormNextItem(form);
        }
        for (result = 0; result == 0;) {
            Item *item = form->items[form->current];
            int16_t r = item->handler(item, 1, item->data);
            if (r == ITEM_CANCEL)
                result = -1;
            else if (r == ITEM_DONE)
                result = 1;
            else if (r != ITEM_AGAIN)
                result = FollowLastKey(form);
        }
    }
    VidSetAttr(keep);
    return result;
}

int16_t FormFx(Form *form) {
    uint8_t *save = WinAllocSave(form->win);
    FormDisplay(form);
    int16_t result = FormProcess(form);
    if (save != nullptr)
        VidRestoreWindow(save);
    MemFree(save);
    return result;
}

// ---------------------------------------------------------------- fields

int16_t TrimLen(const char *text, int16_t n) {
    while (n > 0 && text[n - 1] == ' ')
        n--;
    return n > 0 ? n : 0;
}

// The working text of a field (maxLen + 1 bytes): a fixed text value
// whole, a terminated one up to its terminator, a number right-aligned in
// maxLen columns.
static void FillWork(const FieldDesc *field, char *work, bool terminated) {
    size_t n = static_cast<size_t>(field->maxLen);
    std::memset(work, ' ', n);
    work[n] = '\0';
    if (field->type == FIELD_NUMBER) {
        std::snprintf(work, n + 1, "%*d", field->maxLen,
                      *static_cast<const int16_t *>(field->value));
        return;
    }
    const char *value = static_cast<const char *>(field->value);
    size_t len = terminated ? strnlen(value, n) : n;
    std::memcpy(work, value, len);
    work[len] = '\0';
}

// The label in the current attribute and the value's first width
// characters in attr (a terminated value whole, then blanks to width);
// the column after the label.
static int16_t DrawField(const FieldDesc *field, const Item *item, uint8_t attr, const char *work,
                         bool terminated) {
    uint8_t keep = VidGetAttr();
    int16_t c = VidXYPutStr(item->rect.top, item->rect.left, field->label);
    VidSetAttr(attr);
    int16_t n = terminated ? static_cast<int16_t>(std::strlen(work)) : field->width;
    VidXYClrNPutStrN(item->rect.top, static_cast<int16_t>(c + 1), field->width, n, work);
    VidSetAttr(keep);
    return c;
}

static void ShowField(FieldDesc *field, Item *item, uint8_t attr, bool terminated) {
    char *work = static_cast<char *>(
        MemMallocExit(static_cast<uint16_t>(field->maxLen + 1), "Display Form"));
    FillWork(field, work, terminated);
    DrawField(field, item, attr, work, terminated);
    MemFree(work);
}

void DisplayField(FieldDesc *field, Item *item, uint8_t attr) {
    ShowField(field, item, attr, false);
}

void DisplayFieldZ(FieldDesc *field, Item *item, uint8_t attr) {
    ShowField(field, item, attr, true);
}

// The low 16 bits of the decimal number at the start of text (blanks, a
// sign, digits: as atol reads it, without its overflow); 0 without digits.
static int16_t LeadingNumber(const char *text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (negative)
        value = 0 - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// Stores an edited working text (terminated by the editor) into the value.
static void StoreField(FieldDesc *field, const char *work) {
    if (field->type == FIELD_NUMBER) {
        *static_cast<int16_t *>(field->value) = LeadingNumber(work);
        return;
    }
    char *value = static_cast<char *>(field->value);
    size_t n = static_cast<size_t>(field->maxLen);
    std::memset(value, ' ', n);
    std::memcpy(value, work, strnlen(work, n));
}

// One edit of the working text in the field behind the label (column c).
static int16_t EditWork(FieldDesc *field, Item *item, int16_t c, char *work) {
    StringGetCtl *ctl =
        static_cast<StringGetCtl *>(MemMallocExit(sizeof(StringGetCtl), "Process Form"));
    *ctl = StringGetCtl{item->rect.top,
                        static_cast<int16_t>(c + 1),
                        static_cast<int16_t>(c + field->width),
                        static_cast<int16_t>(c + 1),
                        field->maxLen,
                        work,
                        0,
                        TrimLen(work, field->maxLen)};
    VIOSETCURPOS(static_cast<uint16_t>(item->rect.top), static_cast<uint16_t>(c + 1), 0);
    const char *text = field->type == FIELD_NUMBER ? nullptr : static_cast<char *>(field->value);
    int16_t r = StringGet(ctl, text);
    MemFree(ctl);
    return r;
}

// The value changes only after an edit that was not cancelled and changed
// the text (the editor's terminator behind a padded text counts as a
// change, so a confirmed edit is in practice always stored).
int16_t ProcessField(FieldDesc *field, Item *item, uint8_t attr) {
    int16_t keepHelp = help_msg_num, keepMode = StringGetFieldEdit;
    uint8_t keepAttr = VidGetAttr();
    StringGetFieldEdit = 1;
    help_msg_num = field->help;
    uint16_t size = static_cast<uint16_t>(field->maxLen + 1);
    char *work = static_cast<char *>(MemMallocExit(size, "Process Form"));
    char *copy = static_cast<char *>(MemMallocExit(size, "Process Form"));
    FillWork(field, work, false);
    std::memcpy(copy, work, size);
    int16_t c = DrawField(field, item, attr, work, false);
    VidSetAttr(attr); // the editor draws in the current attribute
    int16_t r = EditWork(field, item, c, work);
    if (r >= 0 && std::memcmp(work, copy, static_cast<size_t>(field->maxLen)) != 0)
        StoreField(field, work);
    FillWork(field, work, false);
    VidSetAttr(keepAttr);
    DrawField(field, item, attr, work, false);
    MemFree(copy);
    MemFree(work);
    StringGetFieldEdit = keepMode;
    help_msg_num = keepHelp;
    return r < 0 ? r : 0;
}

// The value is padded to a fixed one for the edit and terminated again
// without its trailing blanks.
int16_t ProcessFieldZ(FieldDesc *field, Item *item, uint8_t attr) {
    if (field->type != FIELD_TEXT)
        return ProcessField(field, item, attr);
    char *value = static_cast<char *>(field->value);
    size_t n = static_cast<size_t>(field->maxLen);
    size_t len = strnlen(value, n);
    std::memset(value + len, ' ', n - len);
    int16_t r = ProcessField(field, item, attr);
    value[n] = '\0';
    if (n > 0)
        StringNTrimRight(value, static_cast<int16_t>(n - 1));
    return r;
}

// ---------------------------------------------------------------- handlers

int16_t ProcessFieldItem(Item *item, int16_t mode, void *data) {
    FieldDesc *field = static_cast<FieldDesc *>(data);
    if (mode == 0)
        DisplayField(field, item, item->attr);
    else if (mode == 1)
        return ProcessField(field, item, item->attr);
    return 0;
}

int16_t ProcessFieldZItem(Item *item, int16_t mode, void *data) {
    FieldDesc *field = static_cast<FieldDesc *>(data);
    if (mode == 0)
        DisplayFieldZ(field, item, item->attr);
    else if (mode == 1)
        return ProcessFieldZ(field, item, item->attr);
    return 0;
}

int16_t ProcessTextItem(Item *item, int16_t mode, void *data) {
    if (mode != 0 && mode != 1)
        return 0;
    VidXYAttrPutStr(item->rect.top, item->rect.left, item->attr, static_cast<const char *>(data));
    VIOSETCURPOS(static_cast<uint16_t>(item->rect.top), static_cast<uint16_t>(item->rect.left), 0);
    return 0;
}

// The menu is drawn (mode 0) or run (mode 1) between the item's rows from
// its top left corner; F10, Tab, Shift+Tab, Left and Right end it, so the
// form moves on by that key.
int16_t ProcessMenuItem(Item *item, int16_t mode, void *data) {
    if (mode != 0 && mode != 1)
        return 0;
    Menu *menu = static_cast<Menu *>(data);
    int16_t keepTop = menutoprow, keepBottom = menubottomrow, keepPopUp = pop_up_flag;
    uint8_t keepKey = exit_key, keepSc = exit_sc, keepAttr = VidGetAttr(), keepColor = byMenuColor;
    char keepHot = cMenuHotChar;
    VidSetAttr(item->attr);
    byMenuColor = item->attr;
    extended_exit = 1;
    menutoprow = item->rect.top;
    menubottomrow = item->rect.bottom;
    VIOSETCURPOS(static_cast<uint16_t>(item->rect.top), static_cast<uint16_t>(item->rect.left), 0);
    if (mode == 0) {
        MenuPrint(menu);
    } else {
        pop_up_flag = 0; // already drawn
        exit_key = 0;
        exit_sc = SCAN_F10;
        pop_up_menu(menu);
    }
    extended_exit = 0;
    menutoprow = keepTop;
    menubottomrow = keepBottom;
    pop_up_flag = keepPopUp;
    exit_key = keepKey;
    exit_sc = keepSc;
    VidSetAttr(keepAttr);
    byMenuColor = keepColor;
    cMenuHotChar = keepHot;
    return 0;
}
