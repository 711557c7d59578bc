// VOLFORM: the "Volume Maintenance" form, its volume list and the small
// edit forms.  The list's keys reach the volume table and the index only
// through the operations of the directives (AddVolume, BuildVolume,
// MoveVolume, DeleteVolume), each of which writes the table itself, and
// through the symbol edit, which changes the table alone (data pointers
// name volumes by number).  Each key that changes the database is a step
// of its own run (EndStep): a step done is committed before the next
// begins, so that a step that ends the program puts back only itself.
// Refused input says so in a message before anything changes; an
// operation that is refused or fails on the way says so and its step is
// put back.  The list, rebuilt from the table on its next run, then shows
// the table as it really is.
#include "volform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compile.h"
#include "help/contents.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "keys/keyname.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "qvvol.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"
#include "volops.h"

// Reverse highlight, two columns, help key, whole menu reversed, title on
// the frame, frame.
MenuHeader volHdr = {"Symbol= Location", 0, 0, {0x88, 0xF0}, 0};
Menu volMenu = {&volHdr, nullptr};
char exitstr[64];

constexpr int16_t VOL_HELP = 111;
constexpr uint8_t KEY_CTRL_A = 1, KEY_CTRL_B = 2;

static FieldDesc volIDFields[2] = {
    {FIELD_TEXT, 20, 31, "Volume Name    ", nullptr, VOL_HELP},
    {FIELD_TEXT, 50, HLP_NAME_SIZE - 1, "Volume Filename", nullptr, VOL_HELP},
};
static FieldDesc volBuildFields[5] = {
    {FIELD_TEXT, 20, 31, "Volume Name       ", nullptr, VOL_HELP},
    {FIELD_TEXT, 50, HLP_NAME_SIZE - 1, "Volume Filename   ", nullptr, VOL_HELP},
    {FIELD_TEXT, 50, HLP_NAME_SIZE - 1, "Text Filename     ", nullptr, VOL_HELP},
    {FIELD_TEXT, 10, 19, "Topic Begin Symbol", nullptr, VOL_HELP},
    {FIELD_TEXT, 10, 19, "Topic End Symbol  ", nullptr, VOL_HELP},
};
static FieldDesc volNameField = {FIELD_TEXT,    50,      HLP_NAME_SIZE - 1,
                                 "Volume Name", nullptr, VOL_HELP};
// The index's full name, as the display line shows it: the handle's name
// buffer ends with the table's extension once the table was read.
static char indexName[HLP_NAME_SIZE];

static VolLineData lineData;
static VolListData listData;
static MenuWindow volWin; // the list's placement and the screen under it

static const char KEY_HELP[] =
    "Enter = Edit; ^D = Delete; ^A = Add; ^B = Build; F10 = Done; Esc = Quit";
static const char EDIT_FOOTER[] = "F10 = Done; Esc = Cancel";

int16_t BogusFunction(void *, void *) {
    return 1;
}

// The program's menu command hook: this program's menus run no commands.
void process_command(int16_t) {}

// The attribute reversed as the screen reverses it.
static uint8_t Reverse(uint8_t attr) {
    uint8_t keep = VidGetAttr();
    VidSetAttr(attr);
    uint8_t reversed = VidReverseAttr();
    VidSetAttr(keep);
    return reversed;
}

// WinNew fails only when memory is short: the program then ends as the
// exiting allocator ends it.
static Window *NewWindow(const WinRect *rect, const char *title, const char *footer) {
    Window *win = WinNew(rect, FORM_BACKGROUND_COLOR, title, footer, BogusFunction, BogusFunction);
    if (win == nullptr) {
        std::printf("cannot allocate %u bytes [WinNew]\n", static_cast<unsigned>(sizeof(Window)));
        std::exit(2);
    }
    return win;
}

// ---------------------------------------------------------------- the list entries

void FreeVolIDForm() {
    for (int16_t i = 0; volMenu.entries != nullptr && i < volHdr.count; i++) {
        MemFree(const_cast<char *>(volMenu.entries[i].text));
        MemFree(const_cast<char *>(volMenu.entries[i].text2));
    }
    MemFree(volMenu.entries);
    volMenu.entries = nullptr;
    volHdr.count = 0;
}

// An empty table still shows one (empty) entry, so that the list can run
// and ^A and ^B can fill the table again.
void BuildVolIDMenu(Hlp *hlp) {
    FreeVolIDForm();
    uint16_t count = hlp->volCount > 0 ? hlp->volCount : 1;
    volMenu.entries =
        static_cast<MenuEntry *>(MemCallocExit(count, sizeof(MenuEntry), "BuildVolIDMenu"));
    for (uint16_t i = 0; i < count; i++) {
        char *text = static_cast<char *>(MemMallocExit(VOL_TEXT_SIZE, "BuildVolIDMenu"));
        char *file = static_cast<char *>(MemMallocExit(HLP_NAME_SIZE, "BuildVolIDMenu"));
        const HlpVol *v = i < hlp->volCount ? &hlp->volumes[i] : nullptr;
        const char *symbol = v != nullptr ? v->symbol : "";
        std::snprintf(text, VOL_TEXT_SIZE, symbol[0] != '\0' ? "%s=" : "%s", symbol);
        std::snprintf(file, HLP_NAME_SIZE, "%s", v != nullptr ? v->file : "");
        volMenu.entries[i] = MenuEntry{
            text, file, FORM_FIELD_COLOR, 1, MENU_KIND_CHOICE, static_cast<int16_t>(i), -1};
    }
    volHdr.count = static_cast<int16_t>(count);
    if (volHdr.current >= volHdr.count)
        volHdr.current = static_cast<int16_t>(volHdr.count - 1);
}

// ---------------------------------------------------------------- the edit forms

// A form of one terminated field per row below the rectangle's top row,
// from one column right of its left edge; its result.
static int16_t RunEditForm(const WinRect *rect, const char *title, FieldDesc *fields, int16_t n) {
    Form *form = FormNew(NewWindow(rect, title, EDIT_FOOTER), 0);
    WinRect row = *rect;
    row.left++;
    for (int16_t i = 0; i < n; i++) {
        row.top++;
        row.bottom = row.top;
        FormAddItem(form, ItemNew(&row, FORM_XFIELD_COLOR, 1, ProcessFieldZItem, &fields[i]));
    }
    int16_t result = FormFx(form);
    FormFree(form);
    return result;
}

int16_t VolIDEdit(const WinRect *rect, char *symbol, char *file) {
    volIDFields[0].value = symbol;
    volIDFields[1].value = file;
    return RunEditForm(rect, "Volume ID", volIDFields, 2);
}

int16_t VolIDBuildEdit(const WinRect *rect, char *symbol, char *file, char *text, char *begin,
                       char *end) {
    char *values[5] = {symbol, file, text, begin, end};
    for (int i = 0; i < 5; i++)
        volBuildFields[i].value = values[i];
    return RunEditForm(rect, "Volume Build Information", volBuildFields, 5);
}

// ---------------------------------------------------------------- the form

int16_t ProcessVol(Item *item, int16_t mode, void *data) {
    if (mode == 0)
        DisplayFieldZ(static_cast<VolLineData *>(data)->field, item, item->attr);
    return 0;
}

static void BuildExitStr() {
    const uint8_t keys[4][2] = {
        {0, SCAN_F10}, {KEY_CTRL_A, 0x1E}, {KEY_CTRL_B, 0x30}, {KEY_CTRL_D, 0x20}};
    exitstr[0] = '\0';
    for (int i = 0; i < 4; i++) {
        size_t used = std::strlen(exitstr);
        std::snprintf(exitstr + used, sizeof exitstr - used, "%s%s", i > 0 ? "," : "",
                      KeyName(keys[i][0], keys[i][1]));
    }
}

Form *CreateVolIDForm(const WinRect *rect, Hlp *hlp) {
    Window *win = NewWindow(rect, "Volume Maintenance", "");
    Form *form = FormNew(win, 0);
    std::snprintf(indexName, sizeof indexName, "%s", hlp->name);
    FileSetExtension(indexName, sizeof indexName, HLPINDEX);
    volNameField.value = indexName;
    volNameField.maxLen = HLP_NAME_SIZE - 1;
    lineData = VolLineData{form, &volNameField};
    WinRect line{win->inner.top, static_cast<int16_t>(rect->left + 1), win->inner.right,
                 win->inner.top};
    Item *item = ItemNew(&line, FORM_XFIELD_COLOR, 1, ProcessVol, &lineData);
    FormAddItem(form, item);
    item->active = 0; // never takes the focus
    int16_t top = static_cast<int16_t>(line.top + 1);
    WinRect list{top, line.left, line.right, static_cast<int16_t>(win->inner.bottom + top - 1)};
    listData = VolListData{form, hlp, &volMenu};
    FormAddItem(form, ItemNew(&list, FORM_FIELD_COLOR, 1, ProcessVolIDItem, &listData));
    BuildExitStr();
    volHdr.current = 0;
    return form;
}

Hlp *RunVolumeMaintenance(Hlp *hlp) {
    WinRect rect{0, 0, static_cast<int16_t>(viomode.cols - 1),
                 static_cast<int16_t>(viomode.rows - 2)};
    Form *form = CreateVolIDForm(&rect, hlp);
    refusalsReturn = 1;
    FormFx(form);
    refusalsReturn = 0;
    delete_menu(&volMenu, &volWin);
    FreeVolIDForm();
    FormFree(form);
    return listData.hlp; // the steps' runs opened it anew
}

// ---------------------------------------------------------------- the list item

// The menu state the list changes, as its caller had it.
struct ListKeep {
    int16_t top, bottom;
    const char *superkey;
    int16_t superExit, popUp;
    uint8_t attr, color;
    char hot;
};

static ListKeep ListEnter(const Item *item) {
    ListKeep k{menutoprow,  menubottomrow, superkey,    super_exit,
               pop_up_flag, VidGetAttr(),  byMenuColor, cMenuHotChar};
    VidSetAttr(item->attr);
    byMenuColor = item->attr;
    extended_exit = 1;
    return k;
}

static void ListLeave(const ListKeep &k) {
    extended_exit = 0;
    menutoprow = k.top;
    menubottomrow = k.bottom;
    superkey = k.superkey;
    super_exit = k.superExit;
    pop_up_flag = k.popUp;
    VidSetAttr(k.attr);
    byMenuColor = k.color;
    cMenuHotChar = k.hot;
}

// The list between the item's rows, placed from its top left corner.
static void PlaceList(const Item *item) {
    menutoprow = item->rect.top;
    menubottomrow = item->rect.bottom;
    VIOSETCURPOS(static_cast<uint16_t>(item->rect.top), static_cast<uint16_t>(item->rect.left), 0);
}

static void DrawList(const Item *item) {
    PlaceList(item);
    delete_menu(&volMenu, &volWin);
    init_menu(&volMenu, &volWin);
    print_menu(&volMenu, &volWin);
}

// The key help on the form's bottom frame row, in the window's colour
// reversed.
static void KeyHelpLine(const Window *win) {
    uint8_t keep = VidGetAttr();
    VidSetAttr(Reverse(win->attr));
    int16_t width = static_cast<int16_t>(win->inner.right - win->inner.left + 1);
    VidXYClrNPutStrN(win->outer.bottom, static_cast<int16_t>(win->outer.left + 1), width, width,
                     KEY_HELP);
    VidSetAttr(keep);
}

static void CursorAt(int16_t *row, int16_t *col) {
    uint16_t r = 0, c = 0;
    VIOGETCURPOS(&r, &c, 0);
    *row = static_cast<int16_t>(r);
    *col = static_cast<int16_t>(c);
}

// A Yes/No question ("Yes" preselected) two rows below the cursor, within
// the caller's menu rows, in the item's colour reversed; the list's state
// is put back afterwards.
static bool Ask(const char *question, const Item *item, const ListKeep &caller) {
    int16_t row, col;
    CursorAt(&row, &col);
    VIOSETCURPOS(static_cast<uint16_t>(row + 2), static_cast<uint16_t>(col), 0);
    menutoprow = caller.top;
    menubottomrow = caller.bottom;
    byMenuColor = Reverse(item->attr);
    bool yes = alert(1, question) == 1;
    VidSetAttr(item->attr);
    pop_up_flag = 1;
    menutoprow = item->rect.top;
    menubottomrow = item->rect.bottom;
    byMenuColor = item->attr;
    return yes;
}

// The edit forms' rectangle: the item's, one column narrower, from two
// rows below the cursor (the chosen entry) over rows + 1 rows, moved up to
// end on the form's bottom row when it would reach past it.
static WinRect EditRect(const Item *item, const Form *form, int16_t rows) {
    int16_t row, col;
    CursorAt(&row, &col);
    WinRect r = item->rect;
    r.right--;
    r.top = static_cast<int16_t>(row + 2);
    r.bottom = static_cast<int16_t>(r.top + rows);
    int16_t last = form->win->outer.bottom;
    if (r.bottom >= last) {
        r.top = static_cast<int16_t>(r.top - (r.bottom - last));
        r.bottom = last;
    }
    return r;
}

// ---------------------------------------------------------------- checks

// What a key of the list did to the database: nothing (cancelled, or
// refused before anything changed), a step to keep, or a step to put back
// (refused or failed on the way).
enum StepEnd : uint8_t { STEP_NONE, STEP_KEEP, STEP_UNDO };

static StepEnd Kept(bool done) {
    return done ? STEP_KEEP : STEP_UNDO;
}

static bool WriteTable(Hlp *hlp) {
    if (HlpVolWrite(hlp) == 0)
        return true;
    ErrMessagePrintf("Could not write the volume table [%s]", FileShownName(hlp->name).c_str());
    return false;
}

static bool FreeSlot(const Hlp *hlp, int16_t vol) {
    return vol < 0 || vol >= static_cast<int16_t>(hlp->volCount) ||
           (hlp->volumes[vol].symbol[0] == '\0' && hlp->volumes[vol].file[0] == '\0');
}

// True when symbol may name volume vol (-1: a volume to be added or
// built, which may be one of the table already); false after a message.
static bool SymbolAccepted(const Hlp *hlp, const char *symbol, const char *file, int16_t vol) {
    if (symbol[0] == '\0' || file[0] == '\0') {
        ErrMessagePrintf("A volume needs a symbol and a file name");
        return false;
    }
    if (HlpIsContentsSymbol(symbol) &&
        (vol < 0 || !HlpIsContentsSymbol(hlp->volumes[vol].symbol))) {
        ErrMessagePrintf("The volume symbol %.60s is kept for the Contents volume: choose another",
                         symbol);
        return false;
    }
    if (std::strchr(symbol, '=') != nullptr) {
        ErrMessagePrintf("A volume symbol cannot hold \"=\": %.60s", symbol);
        return false;
    }
    if (std::strlen(symbol) + 1 + std::strlen(file) > HLP_TABLE_LINE_MAX) {
        ErrMessagePrintf("Volume [%.60s] does not fit a volume table line", symbol);
        return false;
    }
    for (int16_t k = 0; vol >= 0 && k < static_cast<int16_t>(hlp->volCount); k++) {
        if (k != vol && AsciiSameText(hlp->volumes[k].symbol, symbol)) {
            ErrMessagePrintf("The volume symbol %.60s is in use", symbol);
            return false;
        }
    }
    return true;
}

// An index that the operations may change: checked in the file once the
// earlier operations' blocks are written back.
static bool IndexSound(Hlp *hlp) {
    HlpFlush(hlp);
    return !IndexDamaged(hlp);
}

// True, after a message, when volume vol is the Contents volume: every
// run makes it anew from the others, so the form leaves it alone.
static bool ContentsRefused(const Hlp *hlp, int16_t vol) {
    if (vol < 0 || vol >= static_cast<int16_t>(hlp->volCount) ||
        !HlpIsContentsSymbol(hlp->volumes[vol].symbol))
        return false;
    ErrMessagePrintf("The Contents volume is made anew by every run: it cannot be renamed, "
                     "edited or deleted");
    return true;
}

// The names typed for ^A and ^B, the file name normalised, and an index
// that the operations may change.  A file name of the Contents volume is
// refused as its symbol is.
static bool NewVolumeAccepted(Hlp *hlp) {
    if (szVolumeName[0] != '\0')
        FileParse(szVolumeName);
    if (!SymbolAccepted(hlp, szVolume, szVolumeName, -1))
        return false;
    char known[HLP_NAME_SIZE];
    std::snprintf(known, sizeof known, "%s", szVolumeName);
    return !ContentsRefused(hlp, HlpLookupVol(hlp, szVolume, known)) && IndexSound(hlp);
}

// The volume listed and open before the operation runs: one that cannot be
// made is refused here (with its message) instead of ending the program.
static bool VolumeStarted(Hlp *hlp) {
    return TryStartVolume(hlp, szVolume, szVolumeName) != -1;
}

static bool PatternMatches(const char *pattern) {
    char name[FFB_NAMEMAX];
    bool found = pattern[0] != '\0' && FileFindFirst(pattern, name) != 0;
    FileFindClose();
    return found;
}

// ---------------------------------------------------------------- the keys' work

// The table alone changes: the index names volumes by number.
static StepEnd RenameVolume(Hlp *hlp, int16_t vol, const char *symbol) {
    HlpVol *v = &hlp->volumes[vol];
    if (!SymbolAccepted(hlp, symbol, v->file, vol))
        return STEP_NONE;
    char *copy = static_cast<char *>(
        MemMallocExit(static_cast<uint16_t>(std::strlen(symbol) + 1), "VolIDEdit"));
    std::strcpy(copy, symbol);
    MemFree(v->symbol);
    v->symbol = copy;
    hlp->changed = 1;
    return Kept(WriteTable(hlp));
}

// The entry's file name (edited) becomes the volume's after "Move file?";
// a move that fails puts the table's name back into the entry.
static StepEnd MoveEntry(Hlp *hlp, int16_t vol, char *entryFile, const Item *item,
                         const ListKeep &caller) {
    hlp->changed = 1;
    if (!Ask("Move file?", item, caller))
        return Kept(WriteTable(hlp));
    char dst[HLP_NAME_SIZE], symbol[HLP_TABLE_LINE_MAX + 1], file[HLP_NAME_SIZE];
    std::snprintf(dst, sizeof dst, "%s", entryFile);
    FileParse(dst);
    std::snprintf(symbol, sizeof symbol, "%s", hlp->volumes[vol].symbol);
    std::snprintf(file, sizeof file, "%s", hlp->volumes[vol].file);
    if (MoveVolume(hlp, symbol, file, dst) == 1)
        return STEP_KEEP;
    ErrMessagePrintf("Unable to move file");
    std::snprintf(entryFile, HLP_NAME_SIZE, "%s", hlp->volumes[vol].file);
    return STEP_UNDO;
}

// Of two parts of one step, the end of the step.
static StepEnd BothParts(StepEnd first, StepEnd second) {
    return first == STEP_UNDO || second == STEP_UNDO   ? STEP_UNDO
           : first == STEP_KEEP || second == STEP_KEEP ? STEP_KEEP
                                                       : STEP_NONE;
}

// Enter: the symbol and file name of a volume (a free slot has neither).
static StepEnd EditEntry(const Item *item, const VolListData *d, int16_t i,
                         const ListKeep &caller) {
    Hlp *hlp = d->hlp;
    if (FreeSlot(hlp, i) || ContentsRefused(hlp, i))
        return STEP_NONE;
    char *text = const_cast<char *>(volMenu.entries[i].text);
    char *file = const_cast<char *>(volMenu.entries[i].text2);
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '=')
        text[n - 1] = '\0';
    // Compared with what was shown, so that a name longer than its field
    // changes only when it was edited.
    char shownSymbol[VOL_TEXT_SIZE], shownFile[HLP_NAME_SIZE];
    std::strcpy(shownSymbol, text);
    std::strcpy(shownFile, file);
    WinRect rect = EditRect(item, d->form, 3);
    StepEnd end = STEP_NONE;
    if (VolIDEdit(&rect, text, file) == 1) {
        if (!AsciiSameText(text, shownSymbol))
            end = RenameVolume(hlp, i, text);
        if (end != STEP_UNDO && !AsciiSameText(file, shownFile))
            end = BothParts(end, MoveEntry(hlp, i, file, item, caller));
    }
    n = std::strlen(text);
    if (n > 0 && n + 1 < VOL_TEXT_SIZE)
        std::strcpy(text + n, "=");
    return end;
}

// ^D: the volume with its file and index entries, after "Delete file?".
static StepEnd DeleteEntry(const Item *item, const VolListData *d, int16_t i,
                           const ListKeep &caller) {
    Hlp *hlp = d->hlp;
    if (FreeSlot(hlp, i) || ContentsRefused(hlp, i) || !Ask("Delete file?", item, caller) ||
        !IndexSound(hlp))
        return STEP_NONE;
    char symbol[HLP_TABLE_LINE_MAX + 1], file[HLP_NAME_SIZE];
    std::snprintf(symbol, sizeof symbol, "%s", hlp->volumes[i].symbol);
    std::snprintf(file, sizeof file, "%s", hlp->volumes[i].file);
    if (DeleteVolume(hlp, symbol, file) != 1)
        return STEP_UNDO; // entries marked on the way are not kept
    const_cast<char *>(volMenu.entries[i].text)[0] = '\0';
    const_cast<char *>(volMenu.entries[i].text2)[0] = '\0';
    return STEP_KEEP;
}

// ^A: an existing volume file entered into the index.  A volume whose
// symbols the index would refuse is refused before anything changes; one
// the index refuses on the way is put back.
static StepEnd AddEntry(const Item *item, const VolListData *d) {
    WinRect rect = EditRect(item, d->form, 3);
    if (VolIDEdit(&rect, szVolume, szVolumeName) != 1 || !NewVolumeAccepted(d->hlp) ||
        AddVolumeCheck(d->hlp, szVolume, szVolumeName) != 0)
        return STEP_NONE;
    return Kept(VolumeStarted(d->hlp) && AddVolume(d->hlp, szVolume, szVolumeName) == 0);
}

// ^B: text files compiled into a volume with the delimiters as edited
// (they hold for the rest of the run).  Sources with aliases that the
// index would refuse are refused before anything changes; a build that
// the index refuses on the way, that fills the volume or that could not
// read one of its files is put back.
static StepEnd BuildEntry(const Item *item, const VolListData *d) {
    WinRect rect = EditRect(item, d->form, 6);
    if (VolIDBuildEdit(&rect, szVolume, szVolumeName, szFilename, HlpTokenBegin, HlpTokenEnd) !=
            1 ||
        !NewVolumeAccepted(d->hlp))
        return STEP_NONE;
    if (!PatternMatches(szFilename)) {
        ErrMessagePrintf("could not open [%s]", FileShownName(szFilename).c_str());
        return STEP_NONE;
    }
    // Aliases the index would refuse are found before anything changes.
    BuildVolumeCheck(szFilename);
    if (RefusalsShown())
        return STEP_NONE;
    int16_t failures = compileFailures;
    if (!VolumeStarted(d->hlp) || BuildVolume(d->hlp, szVolume, szVolumeName, szFilename) != 0)
        return STEP_UNDO;
    if (compileFailures == failures)
        return STEP_KEEP;
    ErrMessagePrintf("Nothing was changed: the build is put back");
    return STEP_UNDO;
}

// Mode 1: the list runs until a key ends it; what the key asks for, as a
// step of its own.
static int16_t RunList(const Item *item, VolListData *d, const ListKeep &caller) {
    KeyHelpLine(d->form->win);
    PlaceList(item);
    pop_up_flag = 1;
    super_exit = 1;
    superkey = exitstr;
    delete_menu(&volMenu, &volWin);
    int16_t r = pop_up_menu(&volMenu);
    DrawList(item);
    // The questions and edit forms below answer only to their own keys.
    super_exit = 0;
    extended_exit = 0;
    bool extended = KeyIsExtended(menu_key, menu_sc) != 0;
    if (r < 0 && !extended) {
        delete_menu(&volMenu, &volWin);
        return ITEM_CANCEL;
    }
    if (extended) {
        if (menu_sc != SCAN_F10)
            return ITEM_MOVE;
        delete_menu(&volMenu, &volWin);
        return ITEM_DONE;
    }
    StepEnd end = STEP_NONE;
    switch (menu_key) {
    case KEY_ENTER: end = EditEntry(item, d, r, caller); break;
    case KEY_CTRL_D: end = DeleteEntry(item, d, r, caller); break;
    case KEY_CTRL_A: end = AddEntry(item, d); break;
    case KEY_CTRL_B: end = BuildEntry(item, d); break;
    default: break;
    }
    if (end != STEP_NONE)
        d->hlp = EndStep(d->hlp, end == STEP_KEEP);
    return ITEM_AGAIN;
}

int16_t ProcessVolIDItem(Item *item, int16_t mode, void *data) {
    if (mode != 0 && mode != 1)
        return 0;
    VolListData *d = static_cast<VolListData *>(data);
    BuildVolIDMenu(d->hlp);
    ListKeep caller = ListEnter(item);
    int16_t result = 0;
    if (mode == 0)
        DrawList(item);
    else
        result = RunList(item, d, caller);
    ListLeave(caller);
    return result;
}
