// KEYNAME: the key-name tables, the conversions between key pairs and
// names, binding lookups and binding texts over chains of translation maps,
// binding a value to a key sequence given as text, and the binding file.
// Maps come from KeyMapAlloc; this module links them into chains but never
// frees a chain.  File access goes through the platform's file calls; the
// caller opens and closes binding files.
#include "keys/keyname.h"

#include <cstring>

#include "platform/api.h"
#include "platform/bytes.h"
#include "util/memapi.h"
#include "util/str.h"

// Names of extended keys, by scan code.  Pictures (code page 437):
// 0x0F Shift-Tab bar, left triangle, hyphen; 0x48 up arrow; 0x4B left
// triangle, hyphen; 0x4D hyphen, right triangle; 0x50 down arrow.
// clang-format off
constexpr const char *keyExtendedNames[KEY_EXT_SIZE] = {
    "", "", "", "", "", "", "", "",                                   // 0x00-0x07
    "", "", "", "", "", "", "", "\xB3\x11-",                          // 0x08-0x0F
    "Alt-Q", "Alt-W", "Alt-E", "Alt-R", "Alt-T", "Alt-Y", "Alt-U", "Alt-I",  // 0x10-0x17
    "Alt-O", "Alt-P", "", "", "", "", "Alt-A", "Alt-S",               // 0x18-0x1F
    "Alt-D", "Alt-F", "Alt-G", "Alt-H", "Alt-J", "Alt-K", "Alt-L", "",  // 0x20-0x27
    "", "", "", "", "Alt-Z", "Alt-X", "Alt-C", "Alt-V",               // 0x28-0x2F
    "Alt-B", "Alt-N", "Alt-M", "", "", "", "", "",                    // 0x30-0x37
    "", "", "", "F1", "F2", "F3", "F4", "F5",                         // 0x38-0x3F
    "F6", "F7", "F8", "F9", "F10", "", "", "Home",                    // 0x40-0x47
    "\x18", "PgUp", "Keypad -", "\x11-", "", "-\x10", "Keypad +", "End",  // 0x48-0x4F
    "\x19", "PgDn", "Ins", "Del", "Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4",  // 0x50-0x57
    "Shift-F5", "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9", "Shift-F10",
    "Ctrl-F1", "Ctrl-F2",                                             // 0x58-0x5F
    "Ctrl-F3", "Ctrl-F4", "Ctrl-F5", "Ctrl-F6", "Ctrl-F7", "Ctrl-F8", "Ctrl-F9",
    "Ctrl-F10",                                                       // 0x60-0x67
    "Alt-F1", "Alt-F2", "Alt-F3", "Alt-F4", "Alt-F5", "Alt-F6", "Alt-F7", "Alt-F8",  // 0x68-0x6F
    "Alt-F9", "Alt-F10", "Ctrl-PrtSc", "Ctrl-Left", "Ctrl-Right", "Ctrl-End",
    "Ctrl-PgDn", "Ctrl-Home",                                         // 0x70-0x77
    "Alt-1", "Alt-2", "Alt-3", "Alt-4", "Alt-5", "Alt-6", "Alt-7", "Alt-8",  // 0x78-0x7F
    "Alt-9", "Alt-0", "Alt--", "Alt-=", "Ctrl-PgUp",                  // 0x80-0x84
};
// clang-format on

// Names of other keys, by character.  0x09 Tab is a picture: hyphen, right
// triangle, bar.  From 0x1C on a key is named by its own character, except
// Space, Comma and Ctrl-Backspace.
// clang-format off
constexpr const char *keyAsciiNames[KEY_ASCII_SIZE] = {
    "", "Ctrl-A", "Ctrl-B", "Ctrl-C", "Ctrl-D", "Ctrl-E", "Ctrl-F", "Ctrl-G",  // 0x00-0x07
    "Backspace", "-\x10\xB3", "Ctrl-J", "Ctrl-K", "Ctrl-L", "Enter", "Ctrl-N",
    "Ctrl-O",                                                          // 0x08-0x0F
    "Ctrl-P", "Ctrl-Q", "Ctrl-R", "Ctrl-S", "Ctrl-T", "Ctrl-U", "Ctrl-V", "Ctrl-W",  // 0x10-0x17
    "Ctrl-X", "Ctrl-Y", "Ctrl-Z", "Esc", "\x1C", "\x1D", "\x1E", "\x1F",  // 0x18-0x1F
    "Space", "!", "\"", "#", "$", "%", "&", "'",  // 0x20-0x27
    "(", ")", "*", "+", "Comma", "-", ".", "/",   // 0x28-0x2F
    "0", "1", "2", "3", "4", "5", "6", "7",       // 0x30-0x37
    "8", "9", ":", ";", "<", "=", ">", "?",       // 0x38-0x3F
    "@", "A", "B", "C", "D", "E", "F", "G",       // 0x40-0x47
    "H", "I", "J", "K", "L", "M", "N", "O",       // 0x48-0x4F
    "P", "Q", "R", "S", "T", "U", "V", "W",       // 0x50-0x57
    "X", "Y", "Z", "[", "\\", "]", "^", "_",      // 0x58-0x5F
    "`", "a", "b", "c", "d", "e", "f", "g",       // 0x60-0x67
    "h", "i", "j", "k", "l", "m", "n", "o",       // 0x68-0x6F
    "p", "q", "r", "s", "t", "u", "v", "w",       // 0x70-0x77
    "x", "y", "z", "{", "|", "}", "~", "Ctrl-Backspace",  // 0x78-0x7F
    "\x80", "\x81", "\x82", "\x83", "\x84", "\x85", "\x86", "\x87",  // 0x80-0x87
    "\x88", "\x89", "\x8A", "\x8B", "\x8C", "\x8D", "\x8E", "\x8F",  // 0x88-0x8F
    "\x90", "\x91", "\x92", "\x93", "\x94", "\x95", "\x96", "\x97",  // 0x90-0x97
    "\x98", "\x99", "\x9A", "\x9B", "\x9C", "\x9D", "\x9E", "\x9F",  // 0x98-0x9F
    "\xA0", "\xA1", "\xA2", "\xA3", "\xA4", "\xA5", "\xA6", "\xA7",  // 0xA0-0xA7
    "\xA8", "\xA9", "\xAA", "\xAB", "\xAC", "\xAD", "\xAE", "\xAF",  // 0xA8-0xAF
    "\xB0", "\xB1", "\xB2", "\xB3", "\xB4", "\xB5", "\xB6", "\xB7",  // 0xB0-0xB7
    "\xB8", "\xB9", "\xBA", "\xBB", "\xBC", "\xBD", "\xBE", "\xBF",  // 0xB8-0xBF
    "\xC0", "\xC1", "\xC2", "\xC3", "\xC4", "\xC5", "\xC6", "\xC7",  // 0xC0-0xC7
    "\xC8", "\xC9", "\xCA", "\xCB", "\xCC", "\xCD", "\xCE", "\xCF",  // 0xC8-0xCF
    "\xD0", "\xD1", "\xD2", "\xD3", "\xD4", "\xD5", "\xD6", "\xD7",  // 0xD0-0xD7
    "\xD8", "\xD9", "\xDA", "\xDB", "\xDC", "\xDD", "\xDE", "\xDF",  // 0xD8-0xDF
    "\xE0", "\xE1", "\xE2", "\xE3", "\xE4", "\xE5", "\xE6", "\xE7",  // 0xE0-0xE7
    "\xE8", "\xE9", "\xEA", "\xEB", "\xEC", "\xED", "\xEE", "\xEF",  // 0xE8-0xEF
    "\xF0", "\xF1", "\xF2", "\xF3", "\xF4", "\xF5", "\xF6", "\xF7",  // 0xF0-0xF7
    "\xF8", "\xF9", "\xFA", "\xFB", "\xFC", "\xFD", "\xFE", "\xFF",  // 0xF8-0xFF
};
// clang-format on
static_assert(keyExtendedNames[KEY_EXT_SIZE - 1] != nullptr, "every scan code has a name");
static_assert(keyAsciiNames[KEY_ASCII_SIZE - 1] != nullptr, "every character has a name");

// ---------------------------------------------------------------- maps

KeyMap *KeyMapAlloc() {
    KeyMap *map = static_cast<KeyMap *>(MemCalloc(1, sizeof(KeyMap)));
    int16_t *extended = static_cast<int16_t *>(MemCalloc(KEY_EXT_SIZE, sizeof(int16_t)));
    int16_t *ascii = static_cast<int16_t *>(MemCalloc(KEY_ASCII_SIZE, sizeof(int16_t)));
    if (map == nullptr || extended == nullptr || ascii == nullptr) {
        if (map != nullptr)
            MemFree(map);
        if (extended != nullptr)
            MemFree(extended);
        if (ascii != nullptr)
            MemFree(ascii);
        return nullptr;
    }
    map->id = 0;
    map->extended = extended;
    map->ascii = ascii;
    map->next = nullptr;
    return map;
}

void KeyMapFree(KeyMap *map) {
    if (map == nullptr)
        return;
    if (map->extended != nullptr)
        MemFree(map->extended);
    if (map->ascii != nullptr)
        MemFree(map->ascii);
    MemFree(map);
}

KeyMap *KeyFindMap(int16_t id, KeyMap *map) {
    while (map != nullptr && map->id != id)
        map = map->next;
    return map;
}

// Maps in the chain from map.
static uint32_t ChainLength(const KeyMap *map) {
    uint32_t n = 0;
    for (; map != nullptr; map = map->next)
        ++n;
    return n;
}

// ---------------------------------------------------------------- names

const char *KeyName(uint8_t character, uint8_t scan) {
    if (KeyIsExtended(character, scan)) {
        return scan < KEY_EXT_SIZE ? keyExtendedNames[scan] : nullptr;
    }
    if (character == '-' && scan == 0x4A)
        return keyExtendedNames[0x4A];
    if (character == '+' && scan == 0x4E)
        return keyExtendedNames[0x4E];
    return keyAsciiNames[character];
}

// The character an extended slot stands for: the keypad minus and plus
// share their slots with the pairs (0, 0x4A) and (0, 0x4E).
static uint8_t ExtendedCharacter(int scan) {
    if (scan == 0x4A)
        return '-';
    if (scan == 0x4E)
        return '+';
    return 0;
}

int16_t KeyNameLookup(const char *name, uint8_t *scan) {
    *scan = 0;
    if (name == nullptr)
        return 0;
    for (int sc = 0; sc < KEY_EXT_SIZE; ++sc) {
        if (std::strcmp(name, keyExtendedNames[sc]) == 0) {
            *scan = static_cast<uint8_t>(sc);
            return ExtendedCharacter(sc);
        }
    }
    for (int ch = 0; ch < KEY_ASCII_SIZE; ++ch) {
        if (std::strcmp(name, keyAsciiNames[ch]) == 0) {
            *scan = static_cast<uint8_t>(ch);
            return static_cast<int16_t>(ch);
        }
    }
    return 0;
}

// The plain names of the picture names.
struct PlainName {
    const char *plain, *picture;
};
// The control characters from 0x1C on are named by their own bytes; their
// plain names are the Ctrl keys that type them.
constexpr PlainName plainNames[] = {
    {"Up", "\x18"},       {"Down", "\x19"},           {"Left", "\x11-"},   {"Right", "-\x10"},
    {"Tab", "-\x10\xB3"}, {"Shift-Tab", "\xB3\x11-"}, {"Ctrl-\\", "\x1C"}, {"Ctrl-]", "\x1D"},
    {"Ctrl-^", "\x1E"},   {"Ctrl-_", "\x1F"},
};

const char *KeyPlainName(const char *name) {
    for (const PlainName &p : plainNames)
        if (name != nullptr && std::strcmp(name, p.picture) == 0)
            return p.plain;
    return nullptr;
}

const char *KeyPictureName(const char *name) {
    for (const PlainName &p : plainNames)
        if (name != nullptr && std::strcmp(name, p.plain) == 0)
            return p.picture;
    return name;
}

// ---------------------------------------------------------------- bindings

KeyMap *KeyLookupMapBinding(int16_t value, uint8_t *character, uint8_t *scan, KeyMap *map) {
    for (; map != nullptr; map = map->next) {
        if (map->extended == nullptr || map->ascii == nullptr)
            continue;
        for (int sc = 0; sc < KEY_EXT_SIZE; ++sc) {
            if (map->extended[sc] == value) {
                *character = ExtendedCharacter(sc);
                *scan = static_cast<uint8_t>(sc);
                return map;
            }
        }
        for (int ch = 0; ch < KEY_ASCII_SIZE; ++ch) {
            if (map->ascii[ch] == value) {
                *character = static_cast<uint8_t>(ch);
                *scan = static_cast<uint8_t>(ch);
                return map;
            }
        }
    }
    *character = 0;
    *scan = 0;
    return nullptr;
}

KeyMap *KeyLookupBinding(int16_t value, uint8_t *character, uint8_t *scan) {
    return KeyLookupMapBinding(value, character, scan, &keyXMap);
}

// The name of a key that KeyLookupMapBinding delivered.  The ascii slot of
// 0xE0 comes as the pair (0xE0, 0xE0), which reads as an extended key
// beyond the extended table and has no name of its own: it is named by its
// character.
static const char *BoundKeyName(uint8_t character, uint8_t scan) {
    const char *name = KeyName(character, scan);
    return name != nullptr ? name : keyAsciiNames[character];
}

// Puts at most room bytes of name in front of the len bytes of text;
// returns the new length.
static int16_t Prepend(char *text, int16_t len, const char *name, int16_t room) {
    if (room <= 0 || name == nullptr)
        return len;
    size_t n = std::strlen(name);
    if (n > static_cast<size_t>(room))
        n = static_cast<size_t>(room);
    std::memmove(text + n, text, static_cast<size_t>(len));
    std::memcpy(text, name, n);
    return static_cast<int16_t>(len + n);
}

// The text is built from its end: the key bound to the value, then the
// prefix key leading to the map that holds it, and so on up to a key of the
// root map.  Invariant: len <= capacity - 1, so the NUL always fits.  Each
// step moves to the map holding the previous map's prefix key; a sound
// chain reaches the root within as many steps as it has maps, so a chain
// whose prefix identifiers lead in a circle stops there, as unbound.
void KeyStrLookupMapBinding(int16_t value, KeyMap *root, char *text, int16_t *length) {
    int16_t capacity = *length;
    *length = 0;
    if (capacity < 1 || text == nullptr)
        return;
    int16_t len = 0;
    uint32_t steps = ChainLength(root);
    for (uint32_t step = 0; step < steps; ++step) {
        uint8_t character, scan;
        KeyMap *found = KeyLookupMapBinding(value, &character, &scan, root);
        if (found == nullptr)
            break;
        len = Prepend(text, len, BoundKeyName(character, scan),
                      static_cast<int16_t>(capacity - len - 2));
        if (found == root) {
            text[len] = '\0';
            *length = len;
            return;
        }
        if (len < capacity - 1)
            len = Prepend(text, len, " ", 1);
        value = found->id;
    }
    text[0] = '\0';
}

void KeyStrLookupBinding(int16_t value, char *text, int16_t *length) {
    KeyStrLookupMapBinding(value, &keyXMap, text, length);
}

// Longest text that can be a key name ("Ctrl-Backspace" and the like).
constexpr size_t KEY_NAME_MAX = 31;

// The next name of text from *pos (names are apart at runs of blanks), as
// a key pair: (0, 0) for a name that is not in the tables.  False when no
// name is left.
static bool NextKey(const char *text, size_t *pos, uint8_t *character, uint8_t *scan) {
    size_t i = *pos;
    while (text[i] == ' ')
        ++i;
    if (text[i] == '\0')
        return false;
    size_t start = i;
    while (text[i] != ' ' && text[i] != '\0')
        ++i;
    *pos = i;
    *character = 0;
    *scan = 0;
    size_t n = i - start;
    if (n > KEY_NAME_MAX)
        return true; // too long for any name
    char name[KEY_NAME_MAX + 1];
    std::memcpy(name, text + start, n);
    name[n] = '\0';
    *character = static_cast<uint8_t>(KeyNameLookup(name, scan));
    return true;
}

// Makes the key a prefix key of current, or follows it when it is one
// already; the map behind it, or null when no map can be had.
static KeyMap *EnterPrefix(uint8_t character, uint8_t scan, KeyMap *current, KeyMap *root) {
    int16_t value = KeyLookupMapTrans(character, scan, current);
    if (value < 0)
        return KeyFindMap(value, root);
    KeyMap *map = KeyMapAlloc();
    if (map == nullptr)
        return nullptr;
    KeyAddMap(character, scan, root, current, map);
    if (map->id >= 0) { // no identifier was left below the chain's values: not linked
        KeyMapFree(map);
        return nullptr;
    }
    return map;
}

void KeyStrSetMapKeyTrans(char *text, int16_t value, KeyMap *root) {
    if (text == nullptr || root == nullptr)
        return;
    StringTrimRight(text);
    KeyMap *current = root;
    size_t pos = 0;
    uint8_t character, scan;
    if (!NextKey(text, &pos, &character, &scan))
        return; // no name at all
    for (;;) {
        uint8_t nextCharacter, nextScan;
        if (!NextKey(text, &pos, &nextCharacter, &nextScan))
            break; // (character, scan) is the last
        current = EnterPrefix(character, scan, current, root);
        if (current == nullptr)
            return; // the binding cannot be made
        character = nextCharacter;
        scan = nextScan;
    }
    if (character != 0 || scan != 0)
        KeySetMapKeyTrans(character, scan, value, current);
}

// ---------------------------------------------------------------- binding file

// The record of one map, laid out as in the header.
static void EncodeRecord(const KeyMap *map, uint8_t *rec) {
    std::memset(rec, 0, KEYMAP_RECORD_SIZE);
    put2(rec + KEYMAP_OFF_ID, map->id);
    for (int i = 0; i < KEY_EXT_SIZE && map->extended != nullptr; ++i) {
        put2(rec + KEYMAP_OFF_EXTENDED + 2 * i, map->extended[i]);
    }
    for (int i = 0; i < KEY_ASCII_SIZE && map->ascii != nullptr; ++i) {
        put2(rec + KEYMAP_OFF_ASCII + 2 * i, map->ascii[i]);
    }
    put4(rec + KEYMAP_OFF_NEXT, map->next != nullptr ? 1 : 0);
}

void KeyWriteMap(int16_t fd, const KeyMap *map) {
    uint8_t rec[KEYMAP_RECORD_SIZE];
    int32_t offset = 0;
    for (; map != nullptr; map = map->next) {
        EncodeRecord(map, rec);
        uint32_t position;
        uint16_t written;
        DOSCHGFILEPTR(fd, offset, FILE_BEGIN, &position);
        DOSWRITE(fd, rec, KEYMAP_RECORD_SIZE, &written);
        if (offset > INT32_MAX - KEYMAP_RECORD_SIZE)
            break; // beyond any file offset
        offset += KEYMAP_RECORD_SIZE;
    }
}

void KeyWrite(int16_t fd) {
    KeyWriteMap(fd, &keyXMap);
}

// Reads up to one record at offset into rec; the number of bytes had
// (0 when the seek or the first read fails).
static uint16_t ReadRecord(int16_t fd, int32_t offset, uint8_t *rec) {
    uint32_t position;
    if (DOSCHGFILEPTR(fd, offset, FILE_BEGIN, &position) != 0)
        return 0;
    uint16_t have = 0;
    while (have < KEYMAP_RECORD_SIZE) {
        uint16_t got = 0;
        uint16_t rc =
            DOSREAD(fd, rec + have, static_cast<uint16_t>(KEYMAP_RECORD_SIZE - have), &got);
        if (rc != 0 || got == 0 || got > KEYMAP_RECORD_SIZE - have)
            break;
        have = static_cast<uint16_t>(have + got);
    }
    return have;
}

// Stores the values that the first have bytes of the record hold; values
// the bytes do not reach stay as they were.
static void DecodeRecord(const uint8_t *rec, uint16_t have, KeyMap *map) {
    if (have >= KEYMAP_OFF_ID + 2)
        map->id = get2s(rec + KEYMAP_OFF_ID);
    for (int i = 0; i < KEY_EXT_SIZE && map->extended != nullptr; ++i) {
        if (have < KEYMAP_OFF_EXTENDED + 2 * i + 2)
            return;
        map->extended[i] = get2s(rec + KEYMAP_OFF_EXTENDED + 2 * i);
    }
    for (int i = 0; i < KEY_ASCII_SIZE && map->ascii != nullptr; ++i) {
        if (have < KEYMAP_OFF_ASCII + 2 * i + 2)
            return;
        map->ascii[i] = get2s(rec + KEYMAP_OFF_ASCII + 2 * i);
    }
}

// Invariant: the maps read so far form the chain from map, and the current
// map's next is set only once a complete record has said that another
// follows and its map exists.  A record cut short ends the chain.
void KeyReadMap(int16_t fd, KeyMap *map) {
    if (map == nullptr)
        return;
    uint8_t rec[KEYMAP_RECORD_SIZE];
    KeyMap *current = map;
    int32_t offset = 0;
    for (;;) {
        uint16_t have = ReadRecord(fd, offset, rec);
        DecodeRecord(rec, have, current);
        current->next = nullptr;
        bool more = have == KEYMAP_RECORD_SIZE && get4(rec + KEYMAP_OFF_NEXT) != 0 &&
                    offset <= INT32_MAX - 2 * KEYMAP_RECORD_SIZE;
        if (!more)
            return;
        KeyMap *next = KeyMapAlloc();
        if (next == nullptr)
            return;
        current->next = next;
        current = next;
        offset += KEYMAP_RECORD_SIZE;
    }
}

void KeyRead(int16_t fd) {
    KeyReadMap(fd, &keyXMap);
}
