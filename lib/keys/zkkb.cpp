// ZKKB: the editor's function table (names by number), its default key
// bindings (the extended and character tables and the prefix map behind
// Alt-L), installing them or those of a binding file, writing them back,
// and the binding text of every function.  The tables are data to be read
// row by row: one row per function and one row per bound key.
#include "keys/zkkb.h"

#include <cstring>

#include "keys/keyname.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"

const int16_t zk_number_functions = ZK_NUMBER_FUNCTIONS;

// Function names by number; six numbers have an empty name.
// clang-format off
constexpr const char *zk_function_names[ZK_NUMBER_FUNCTIONS] = {
    /*   0 */ "Null",
    /*   1 */ "Write Config",
    /*   2 */ "Read Config",
    /*   3 */ "Write Macros",
    /*   4 */ "Read Macros",
    /*   5 */ "Home",
    /*   6 */ "Row Up",
    /*   7 */ "Page Up",
    /*   8 */ "Column Left",
    /*   9 */ "Column Right",
    /*  10 */ "End Of Screen",
    /*  11 */ "Row Down",
    /*  12 */ "Page Down",
    /*  13 */ "Start Of File",
    /*  14 */ "End Of File",
    /*  15 */ "Word Right",
    /*  16 */ "Word Left",
    /*  17 */ "Left Of Screen",
    /*  18 */ "Right Of Screen",
    /*  19 */ "Insert/Overstrike",
    /*  20 */ "Delete Character",
    /*  21 */ "Mark Region",
    /*  22 */ "Mark End",
    /*  23 */ "Copy",
    /*  24 */ "Cut",
    /*  25 */ "Shift Left",
    /*  26 */ "Shift Right",
    /*  27 */ "",
    /*  28 */ "Paste",
    /*  29 */ "Unmark",
    /*  30 */ "Paste Window",
    /*  31 */ "Mark Column",
    /*  32 */ "Undo Single Step",
    /*  33 */ "Copy & Append",
    /*  34 */ "Cut & Append",
    /*  35 */ "Remove Column",
    /*  36 */ "Replace Column",
    /*  37 */ "Paste & Clear",
    /*  38 */ "",
    /*  39 */ "Clear Paste",
    /*  40 */ "Change Case Region",
    /*  41 */ "Window 1",
    /*  42 */ "Window 2",
    /*  43 */ "Window 3",
    /*  44 */ "Window 4",
    /*  45 */ "Window 5",
    /*  46 */ "Window 6",
    /*  47 */ "Window 7",
    /*  48 */ "Window 8",
    /*  49 */ "Window 9",
    /*  50 */ "Window 10",
    /*  51 */ "DOS Window",
    /*  52 */ "Shell To DOS",
    /*  53 */ "Backup File",
    /*  54 */ "Kill Window",
    /*  55 */ "Expand",
    /*  56 */ "Select",
    /*  57 */ "Frame/Move",
    /*  58 */ "Edit Screen",
    /*  59 */ "Color/B&W",
    /*  60 */ "Window Color",
    /*  61 */ "Options",
    /*  62 */ "Bullet",
    /*  63 */ "ASCII Chart",
    /*  64 */ "Delete Line",
    /*  65 */ "End Of Line",
    /*  66 */ "Find",
    /*  67 */ "Goto",
    /*  68 */ "Backspace",
    /*  69 */ "Tab",
    /*  70 */ "Return",
    /*  71 */ "Break Line",
    /*  72 */ "Insert Line",
    /*  73 */ "Return And Insert Line",
    /*  74 */ "New File",
    /*  75 */ "Tab Left",
    /*  76 */ "Reformat Paragraph",
    /*  77 */ "Insert Special Character",
    /*  78 */ "Find And Replace",
    /*  79 */ "Status",
    /*  80 */ "Transpose",
    /*  81 */ "Undelete Line",
    /*  82 */ "Define Macro",
    /*  83 */ "Delete To End Of Line",
    /*  84 */ "Execute Macro",
    /*  85 */ "Yank Line",
    /*  86 */ "Exit",
    /*  87 */ "Menus",
    /*  88 */ "Settings",
    /*  89 */ "Bullet Off",
    /*  90 */ "Center Line",
    /*  91 */ "Delete Block",
    /*  92 */ "Repeat Menu Command",
    /*  93 */ "Repeat Find",
    /*  94 */ "Switch To File",
    /*  95 */ "Ruler",
    /*  96 */ "Join And Compress Line",
    /*  97 */ "View File",
    /*  98 */ "Delete Macro",
    /*  99 */ "Reread File",
    /* 100 */ "Reformat Block",
    /* 101 */ "Line Drawing",
    /* 102 */ "Repeat Replace",
    /* 103 */ "Status Color",
    /* 104 */ "Change Case",
    /* 105 */ "Undo",
    /* 106 */ "Name Macro",
    /* 107 */ "Write File",
    /* 108 */ "Execute Named Macro",
    /* 109 */ "Abort",
    /* 110 */ "Insert Number",
    /* 111 */ "Write Bindings",
    /* 112 */ "Delete Word",
    /* 113 */ "Self Insert",
    /* 114 */ "Read Bindings",
    /* 115 */ "Change Bindings",
    /* 116 */ "Repeat Key",
    /* 117 */ "Reformat Special Paragraph",
    /* 118 */ "Language Window",
    /* 119 */ "Break And Next Line",
    /* 120 */ "Insert File",
    /* 121 */ "Find Reverse",
    /* 122 */ "Repeat Find Reverse",
    /* 123 */ "Goto Start Marker",
    /* 124 */ "Expand Language",
    /* 125 */ "Set Delimiters",
    /* 126 */ "Help",
    /* 127 */ "Do Command",
    /* 128 */ "Switch To Window",
    /* 129 */ "Print",
    /* 130 */ "",
    /* 131 */ "Balance ()[]{}",
    /* 132 */ "Execute Window",
    /* 133 */ "Bind Macro To Key",
    /* 134 */ "Next Error",
    /* 135 */ "Previous Error",
    /* 136 */ "Review Window",
    /* 137 */ "Window Statistics",
    /* 138 */ "Make Window",
    /* 139 */ "Delete Language Symbol",
    /* 140 */ "Next Language Symbol",
    /* 141 */ "Previous Language Symbol",
    /* 142 */ "Insert First Language Symbol",
    /* 143 */ "Hyper Help",
    /* 144 */ "Delete To Next Delimiter",
    /* 145 */ "Execute Settings",
    /* 146 */ "Backspace And Wrap",
    /* 147 */ "Delete Character And Wrap",
    /* 148 */ "Execute Journal File",
    /* 149 */ "Write Macro To Journal File",
    /* 150 */ "Join Line",
    /* 151 */ "Close Window",
    /* 152 */ "Insert Date",
    /* 153 */ "Insert Time",
    /* 154 */ "File Options",
    /* 155 */ "Menu Color",
    /* 156 */ "Error Color",
    /* 157 */ "Help Color",
    /* 158 */ "Help Reference Phrase Color",
    /* 159 */ "Help Active Reference Phrase Color",
    /* 160 */ "",
    /* 161 */ "",
    /* 162 */ "",
    /* 163 */ "Help Topic Header Color",
    /* 164 */ "Define Linked Windows",
    /* 165 */ "Toggle Window Link",
};
// clang-format on
static_assert(zk_function_names[ZK_NUMBER_FUNCTIONS - 1] != nullptr, "every function has a name");

// Default bindings of extended keys, by scan code.  Alt-8 is bound to 200,
// beyond the function table: it has no name and no binding text.
// clang-format off
int16_t zk_pckey_function[KEY_EXT_SIZE] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00-0x0E unbound
    75,   // 0x0F Shift-Tab (picture)   Tab Left
    101,  // 0x10 Alt-Q                 Line Drawing
    107,  // 0x11 Alt-W                 Write File
    0,    // 0x12 unbound
    102,  // 0x13 Alt-R                 Repeat Replace
    104,  // 0x14 Alt-T                 Change Case
    0,    // 0x15 unbound
    105,  // 0x16 Alt-U                 Undo
    120,  // 0x17 Alt-I                 Insert File
    97,   // 0x18 Alt-O                 View File
    117,  // 0x19 Alt-P                 Reformat Special Paragraph
    0, 0, 0, 0,  // 0x1A-0x1D unbound
    88,   // 0x1E Alt-A                 Settings
    122,  // 0x1F Alt-S                 Repeat Find Reverse
    91,   // 0x20 Alt-D                 Delete Block
    93,   // 0x21 Alt-F                 Repeat Find
    94,   // 0x22 Alt-G                 Switch To File
    126,  // 0x23 Alt-H                 Help
    119,  // 0x24 Alt-J                 Break And Next Line
    150,  // 0x25 Alt-K                 Join Line
    0, 0, 0, 0, 0, 0,  // 0x26-0x2B unbound
    109,  // 0x2C Alt-Z                 Abort
    108,  // 0x2D Alt-X                 Execute Named Macro
    90,   // 0x2E Alt-C                 Center Line
    106,  // 0x2F Alt-V                 Name Macro
    89,   // 0x30 Alt-B                 Bullet Off
    99,   // 0x31 Alt-N                 Reread File
    98,   // 0x32 Alt-M                 Delete Macro
    0, 0, 0, 0, 0, 0, 0, 0,  // 0x33-0x3A unbound
    21,   // 0x3B F1                    Mark Region
    31,   // 0x3C F2                    Mark Column
    33,   // 0x3D F3                    Copy & Append
    34,   // 0x3E F4                    Cut & Append
    25,   // 0x3F F5                    Shift Left
    26,   // 0x40 F6                    Shift Right
    28,   // 0x41 F7                    Paste
    37,   // 0x42 F8                    Paste & Clear
    29,   // 0x43 F9                    Unmark
    39,   // 0x44 F10                   Clear Paste
    0, 0,  // 0x45-0x46 unbound
    5,    // 0x47 Home                  Home
    6,    // 0x48 Up (arrow byte 0x18)  Row Up
    7,    // 0x49 PgUp                  Page Up
    144,  // 0x4A Keypad -              Delete To Next Delimiter
    8,    // 0x4B Left (picture)        Column Left
    0,    // 0x4C unbound
    9,    // 0x4D Right (picture)       Column Right
    0,    // 0x4E unbound
    10,   // 0x4F End                   End Of Screen
    11,   // 0x50 Down (arrow byte 0x19) Row Down
    12,   // 0x51 PgDn                  Page Down
    19,   // 0x52 Ins                   Insert/Overstrike
    20,   // 0x53 Del                   Delete Character
    160,  // 0x54 Shift-F1              (empty name)
    151,  // 0x55 Shift-F2              Close Window
    23,   // 0x56 Shift-F3              Copy
    24,   // 0x57 Shift-F4              Cut
    162,  // 0x58 Shift-F5              (empty name)
    161,  // 0x59 Shift-F6              (empty name)
    0, 0, 0, 0,  // 0x5A-0x5D unbound
    41,   // 0x5E Ctrl-F1               Window 1
    42,   // 0x5F Ctrl-F2               Window 2
    43,   // 0x60 Ctrl-F3               Window 3
    44,   // 0x61 Ctrl-F4               Window 4
    45,   // 0x62 Ctrl-F5               Window 5
    46,   // 0x63 Ctrl-F6               Window 6
    47,   // 0x64 Ctrl-F7               Window 7
    48,   // 0x65 Ctrl-F8               Window 8
    49,   // 0x66 Ctrl-F9               Window 9
    50,   // 0x67 Ctrl-F10              Window 10
    51,   // 0x68 Alt-F1                DOS Window
    52,   // 0x69 Alt-F2                Shell To DOS
    127,  // 0x6A Alt-F3                Do Command
    54,   // 0x6B Alt-F4                Kill Window
    128,  // 0x6C Alt-F5                Switch To Window
    56,   // 0x6D Alt-F6                Select
    55,   // 0x6E Alt-F7                Expand
    57,   // 0x6F Alt-F8                Frame/Move
    59,   // 0x70 Alt-F9                Color/B&W
    60,   // 0x71 Alt-F10               Window Color
    0,    // 0x72 unbound
    16,   // 0x73 Ctrl-Left             Word Left
    15,   // 0x74 Ctrl-Right            Word Right
    18,   // 0x75 Ctrl-End              Right Of Screen
    14,   // 0x76 Ctrl-PgDn             End Of File
    17,   // 0x77 Ctrl-Home             Left Of Screen
    131,  // 0x78 Alt-1                 Balance ()[]{}
    115,  // 0x79 Alt-2                 Change Bindings
    110,  // 0x7A Alt-3                 Insert Number
    116,  // 0x7B Alt-4                 Repeat Key
    58,   // 0x7C Alt-5                 Edit Screen
    145,  // 0x7D Alt-6                 Execute Settings
    143,  // 0x7E Alt-7                 Hyper Help
    200,  // 0x7F Alt-8                 (beyond the table)
    135,  // 0x80 Alt-9                 Previous Error
    134,  // 0x81 Alt-0                 Next Error
    136,  // 0x82 Alt--                 Review Window
    132,  // 0x83 Alt-=                 Execute Window
    13,   // 0x84 Ctrl-PgUp             Start Of File
};
// clang-format on

// Default bindings of character keys, by character: the control
// characters one by one, then every other character inserts itself except
// Ctrl-Backspace.
constexpr int16_t SI = 113; // Self Insert
// clang-format off
int16_t zk_asciikey_function[KEY_ASCII_SIZE] = {
    0,    // 0x00 unbound
    61,   // 0x01 Ctrl-A                Options
    62,   // 0x02 Ctrl-B                Bullet
    63,   // 0x03 Ctrl-C                ASCII Chart
    64,   // 0x04 Ctrl-D                Delete Line
    65,   // 0x05 Ctrl-E                End Of Line
    66,   // 0x06 Ctrl-F                Find
    67,   // 0x07 Ctrl-G                Goto
    68,   // 0x08 Backspace             Backspace
    69,   // 0x09 Tab (picture)         Tab
    70,   // 0x0A Ctrl-J                Return
    71,   // 0x0B Ctrl-K                Break Line
    72,   // 0x0C Ctrl-L                Insert Line
    73,   // 0x0D Enter                 Return And Insert Line
    74,   // 0x0E Ctrl-N                New File
    75,   // 0x0F Ctrl-O                Tab Left
    76,   // 0x10 Ctrl-P                Reformat Paragraph
    77,   // 0x11 Ctrl-Q                Insert Special Character
    78,   // 0x12 Ctrl-R                Find And Replace
    121,  // 0x13 Ctrl-S                Find Reverse
    80,   // 0x14 Ctrl-T                Transpose
    81,   // 0x15 Ctrl-U                Undelete Line
    82,   // 0x16 Ctrl-V                Define Macro
    83,   // 0x17 Ctrl-W                Delete To End Of Line
    84,   // 0x18 Ctrl-X                Execute Macro
    85,   // 0x19 Ctrl-Y                Yank Line
    86,   // 0x1A Ctrl-Z                Exit
    87,   // 0x1B Esc                   Menus
    SI, SI, SI, SI,                                  // 0x1C-0x1F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x20-0x2F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x30-0x3F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x40-0x4F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x50-0x5F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x60-0x6F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,      // 0x70-0x7E
    146,                                             // 0x7F Ctrl-Backspace  Backspace And Wrap
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x80-0x8F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0x90-0x9F
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xA0-0xAF
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xB0-0xBF
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xC0-0xCF
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xD0-0xDF
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xE0-0xEF
    SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI, SI,  // 0xF0-0xFF
};
// clang-format on

// The keys behind Alt-L, bound in this order by init_zk_kb.
struct PrefixBinding {
    uint8_t scan; // an extended key (character 0)
    int16_t function;
};
// clang-format off
static const PrefixBinding zkLngBindings[] = {
    {0x78, 142},  // Alt-1  Insert First Language Symbol
    {0x12, 124},  // Alt-E  Expand Language
    {0x20, 139},  // Alt-D  Delete Language Symbol
    {0x31, 140},  // Alt-N  Next Language Symbol
    {0x19, 141},  // Alt-P  Previous Language Symbol
};
// clang-format on
constexpr uint8_t ZK_LNG_PREFIX_SCAN = 0x26; // Alt-L

KeyMap zkKeyMap = {0, zk_pckey_function, zk_asciikey_function, nullptr};
KeyMap *zkLngMap = nullptr;
char *zkFunctionBindings[ZK_NUMBER_FUNCTIONS];

int16_t number_functions = 0;
const char *const *function_names = nullptr;
char **functionBindings = nullptr;
char pbuf[256];
int16_t plen;

// The function table and the default tables in keyXMap.
static void InstallTables() {
    number_functions = zk_number_functions;
    function_names = zk_function_names;
    KeySetTransMap(zk_pckey_function, zk_asciikey_function);
}

// The prefix map behind Alt-L with its five keys.  Null when no map can be
// had (or no identifier is left below the chain's values): Alt-L then stays
// as the tables have it and the keys behind it are unbound.
static KeyMap *MakeLngMap() {
    KeyMap *map = KeyMapAlloc();
    if (map == nullptr)
        return nullptr;
    KeyAddMap(0, ZK_LNG_PREFIX_SCAN, &zkKeyMap, &zkKeyMap, map);
    if (map->id >= 0) { // not linked into the chain
        KeyMapFree(map);
        return nullptr;
    }
    for (const PrefixBinding &b : zkLngBindings)
        KeySetMapKeyTrans(0, b.scan, b.function, map);
    return map;
}

void init_zk_kb() {
    InstallTables();
    zkLngMap = MakeLngMap();
    functionBindings = zkFunctionBindings;
    ComputeBindings();
}

void read_in_key_bindings(int16_t fd) {
    InstallTables();
    KeyReadMap(fd, &zkKeyMap);
    FileClose(fd);
    functionBindings = zkFunctionBindings;
    ComputeBindings();
}

void write_out_key_bindings(int16_t fd) {
    VIOMODEINFO mode;
    mode.length = sizeof(mode);
    VIOGETMODE(&mode, 0);
    VidXYClrLnPutStrSetCur(static_cast<int16_t>(mode.rows - 1), 0, "Writing key binding file");
    KeyWriteMap(fd, &zkKeyMap);
    FileClose(fd);
}

// A copy of the len bytes of text and a NUL; the program ends (status 2)
// when memory is out, as the binding texts are needed for the whole run.
static char *CopyText(const char *text, int16_t len) {
    char *copy =
        static_cast<char *>(MemMallocExit(static_cast<uint16_t>(len + 1), "ComputeBindings"));
    std::memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = '\0';
    return copy;
}

// Function 0's text is always empty: one made earlier is kept.
void ComputeBindings() {
    if (functionBindings == nullptr)
        return;
    if (functionBindings[0] == nullptr)
        functionBindings[0] = CopyText("", 0);
    for (int16_t n = 1; n < number_functions; ++n) {
        plen = sizeof(pbuf) - 1;
        KeyStrLookupMapBinding(n, &zkKeyMap, pbuf, &plen);
        MemFree(functionBindings[n]); // the text of an earlier computation
        functionBindings[n] = CopyText(pbuf, plen);
    }
}

void FreeBindings() {
    if (functionBindings == nullptr)
        return;
    for (int16_t n = 1; n < number_functions; ++n) {
        MemFree(functionBindings[n]);
        functionBindings[n] = nullptr;
    }
}

int16_t lookup_func_name(const char *name) {
    if (name == nullptr || function_names == nullptr)
        return -1;
    size_t len = std::strlen(name);
    for (int16_t n = 0; n < number_functions; ++n) {
        const char *fn = function_names[n];
        if (fn != nullptr && std::strlen(fn) == len && AsciiSameBytes(fn, name, len))
            return n;
    }
    return -1;
}
