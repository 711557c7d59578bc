// KEY: every key the library reads comes through KeyGet: from the keyboard
// (and the mouse), or from a macro or journal being played back; keys from
// the keyboard are passed to the journal and macro recorders.  While it
// waits for the keyboard, KeyGet runs background callbacks and, after
// wdCount idle seconds, watchdog callbacks.  Translation maps turn a key, or
// prefix keys followed by a key, into a 16-bit value: 0 unbound, positive an
// editor function number, negative the identifier of a prefix map.
//
// A key pair is a character and a scan code; the reading functions return
// the character (low byte meaningful) and deliver the scan code through the
// pointer.  An extended key has character 0, or 0xE0 with a non-zero scan
// code; its scan code tells the key.
#pragma once
#include <cstdint>

constexpr int KEY_EXT_SIZE = 133;   // extended table: scan codes 0 to 132
constexpr int KEY_ASCII_SIZE = 256; // ascii table: characters 0 to 255

// A translation map.  A chain starts at a root map (id 0); prefix maps are
// appended at its end in the order they are made, so a prefix map always
// lies behind the map holding its prefix key.  A map without tables
// translates every key to 0 and takes no bindings.
struct KeyMap {
    int16_t id;        // 0 root; negative: the prefix map's identifier
    int16_t *extended; // KEY_EXT_SIZE values by scan code (and keypad - and +)
    int16_t *ascii;    // KEY_ASCII_SIZE values by character
    KeyMap *next;      // next map of the chain, null at its end
};

extern KeyMap keyXMap; // the default map; starts without tables

// Input source: 0 keyboard and mouse, 1 macro playback, 2 journal playback.
extern int16_t key_flag;
struct KeySource;            // a playback source (mac.h)
extern KeySource *stackHead; // top of the playback stack, null when empty

extern uint8_t lastKey, lastSC; // the last key KeyGet delivered
extern uint8_t metaKey, metaSC; // the last prefix key; 0 when none
extern int32_t keySleep;        // ms slept after every poll of the keyboard
extern int16_t wdBackOn;        // 1: background callbacks run
extern int16_t wdCount;         // idle seconds before the watchdogs run
extern int16_t timeoutOn;       // non-zero: timeout = 1 ends the wait
extern int16_t timeout;
extern int16_t keyEchoFlag; // non-zero: KeyGetMetaKey shows key names
extern int16_t key_error;   // error indicator of the macro functions

// Where the playback sources, the recorders and the mouse plug in.  A
// program's start-up sets them all (KeyInstallHooks); null means the source
// is absent: nothing is recorded, there is no mouse key, and a playback
// source without its function ends playback (key_flag 0).
struct KeyHooks {
    void (*journalRecord)(uint8_t character, uint8_t scan);   // KeyJournalRecord
    void (*macRecord)(uint8_t character, uint8_t scan);       // MacRecord
    void (*macKeyGet)(uint8_t *character, uint8_t *scan);     // MacKeyGet
    void (*journalKeyGet)(uint8_t *character, uint8_t *scan); // KeyJournalKeyGet
    int16_t (*checkMouseKey)();                               // check_mouse_key
    int16_t (*getMouseKey)(uint8_t *scan);                    // get_mouse_key
};
extern KeyHooks keyHooks;
// Plugs the journal, macro and mouse modules into keyHooks.
void KeyInstallHooks();

typedef void (*KeyCallback)();

// Reading keys.
int16_t KeyChkPC();
int16_t KeyChkPCMouse();
int16_t KeyGetPC(uint8_t *scan);
int16_t KeyGetPCMouse(uint8_t *scan);
int16_t KeyChk();
int16_t KeyGet(uint8_t *scan);
void KeyEat();
// The wait of the message box (errWaitHook, screen/err.h): reads one key
// unless the screen is headless.  A program's start-up installs it.
void KeyErrWait();
int16_t KeyGetLast(uint8_t *scan);
int16_t KeyGetLastMetaKey(uint8_t *scan);

// Idle handling.  Callbacks run inside the wait and must not read keys.
KeyCallback KeyWDSet(KeyCallback callback);
void KeyWD();
KeyCallback KeySetWDBack(KeyCallback callback);
void KeyWDBack();
void KeyWDBackOff();
void KeyWDBackOn();
int16_t KeySetWDCounter(int16_t n);

// Translation maps.
int16_t KeyIsExtended(uint8_t character, uint8_t scan);
int16_t KeyLookupMapTrans(uint8_t character, uint8_t scan, const KeyMap *map);
int16_t KeyLookupTrans(uint8_t character, uint8_t scan);
void KeySetMapKeyTrans(uint8_t character, uint8_t scan, int16_t value, KeyMap *map);
void KeySetKeyTrans(uint8_t character, uint8_t scan, int16_t value);
void KeySetTransMap(int16_t *extendedTable, int16_t *asciiTable);
void KeyXMapGet(KeyMap *dst);
void KeyXMapSet(const KeyMap *src);
void KeyAddMap(uint8_t character, uint8_t scan, KeyMap *root, KeyMap *parent, KeyMap *newMap);
int16_t KeyProcessMapTrans(uint8_t character, uint8_t scan, KeyMap *map);
int16_t KeyGetMapTrans(KeyMap *map);
int16_t KeyGetTrans();
KeyMap *KeyGetMetaKey(uint8_t *character, uint8_t *scan, KeyMap *map);
