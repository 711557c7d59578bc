// KEYNAME: the names of keys and the binding file.  Two constant tables name
// every key pair (code page 437; a few names are small pictures of line and
// arrow characters); functions turn a pair into its name and back, find the
// first key bound to a value in a chain of translation maps and spell it out
// as a binding text ("Alt-L Alt-1": prefix keys first, single blanks between
// names), bind a value to a key sequence given as text, and write a chain of
// maps to a binding file and read it back.  Maps and chains are those of
// key.h; this module allocates maps but never frees a chain.
//
// Binding file: one record per map of the chain, in chain order, from
// offset 0; nothing else (no header, no count).  Record n lies at offset
// 784 * n.  All values little-endian:
//
//   offset  size  field
//   0       2     id of the map (signed: 0 root, negative prefix map)
//   2       266   extended table: 133 signed 16-bit values, by scan code
//   268     512   ascii table: 256 signed 16-bit values, by character
//   780     4     continuation: 0 in the last record, non-zero when another
//                 record follows (written as 1)
//
// A root map with one prefix map makes a file of 1,568 bytes.  The reader
// trusts none of it: a record cut short by the end of the file updates only
// the values it holds and ends the chain; ids and values are taken as they
// stand, and everything that follows chains or prefix identifiers stops at
// the end of the chain.
#pragma once
#include <cstdint>
#include "keys/key.h"

constexpr int KEYMAP_RECORD_SIZE = 784; // bytes of one binding-file record
constexpr int KEYMAP_OFF_ID = 0;
constexpr int KEYMAP_OFF_EXTENDED = 2;
constexpr int KEYMAP_OFF_ASCII = 268;
constexpr int KEYMAP_OFF_NEXT = 780;

// The key-name tables: NUL-terminated names, empty for a key without one.
extern const char *const keyExtendedNames[KEY_EXT_SIZE]; // by scan code 0..132
extern const char *const keyAsciiNames[KEY_ASCII_SIZE];  // by character 0..255

// A map with zeroed tables, id 0 and no next (plain allocator); null when
// memory is short (nothing is left allocated then).
KeyMap *KeyMapAlloc();
// Frees the map's tables and the record; the rest of its chain stays.
void KeyMapFree(KeyMap *map);

// The key's name, or null for an extended key whose scan code is 133 or
// more.  (0, 0x4A) and ('-', 0x4A) are "Keypad -", likewise for plus.
const char *KeyName(uint8_t character, uint8_t scan);
// The key pair named by the text (exact bytes, with case): extended names
// first (character 0, or '-'/'+' for the keypad keys), then character
// names (the character as both character and scan code); (0, 0) for an
// unknown name and for the empty text.  Returns the character, delivers
// the scan code.
int16_t KeyNameLookup(const char *name, uint8_t *scan);

// The keys whose table names are pictures (the arrows, Tab, Shift-Tab) or
// control bytes (0x1C to 0x1F) also have plain names, as the scripted keys
// take them: Up, Down, Left, Right, Tab, Shift-Tab, Ctrl-\, Ctrl-], Ctrl-^,
// Ctrl-_.  KeyPlainName gives the plain name of a picture
// name (null for any other name); KeyPictureName the picture name of a
// plain name, or the name itself when it is none.
const char *KeyPlainName(const char *name);
const char *KeyPictureName(const char *name);

// The first map, from map along the chain, whose id is the identifier.
KeyMap *KeyFindMap(int16_t id, KeyMap *map);
// The first key bound to the value in the chain from map (each map's
// extended table by scan code, then its ascii table), through the two
// pointers; the map in which it lies, or null with (0, 0).
KeyMap *KeyLookupMapBinding(int16_t value, uint8_t *character, uint8_t *scan, KeyMap *map);
KeyMap *KeyLookupBinding(int16_t value, uint8_t *character, uint8_t *scan); // keyXMap

// The binding text of the value in the chain from root.  *length is the
// capacity of text in bytes (NUL included) on input and the length of the
// text on output; names are cut to fit, the empty text when nothing is
// bound.  A capacity below 1 writes nothing and gives length 0.
void KeyStrLookupMapBinding(int16_t value, KeyMap *root, char *text, int16_t *length);
void KeyStrLookupBinding(int16_t value, char *text, int16_t *length); // keyXMap

// Binds the value to the key sequence named in the text (names apart at
// runs of blanks; trailing blanks are removed from the caller's text).
// Every name but the last becomes a prefix key, getting a new map when it
// is not one yet.  A last name that is unknown binds nothing; when a new
// map cannot be had the binding is not made.
void KeyStrSetMapKeyTrans(char *text, int16_t value, KeyMap *root);

// Writes the chain from map to the open file as a binding file (results of
// the file calls are ignored; the caller opens and closes the file).
void KeyWriteMap(int16_t fd, const KeyMap *map);
void KeyWrite(int16_t fd); // keyXMap
// Reads a binding file into the chain from map: the first record into map
// itself, further records into new maps appended behind it.  Whatever chain
// hung behind map before is dropped, not freed.
void KeyReadMap(int16_t fd, KeyMap *map);
void KeyRead(int16_t fd); // keyXMap
