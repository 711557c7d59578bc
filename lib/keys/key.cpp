// KEY: the one road by which keys reach the library (KeyGet), the wait for
// the keyboard with its background and watchdog callbacks, and translation
// maps with prefix keys.  The playback sources, the recorders and the mouse
// are reached through keyHooks, which KeyInstallHooks fills in.  Only this
// module calls the keyboard calls of the platform.
#include "keys/key.h"

#include "keys/jou.h"
#include "keys/keycodes.h"
#include "keys/keyname.h"
#include "keys/mac.h"
#include "keys/mus.h"
#include "platform/api.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/memapi.h"

KeyMap keyXMap = {0, nullptr, nullptr, nullptr};
int16_t key_flag = 0;
KeySource *stackHead = nullptr;
uint8_t lastKey = 0, lastSC = 0;
uint8_t metaKey = 0, metaSC = 0;
int32_t keySleep = 0;
int16_t wdBackOn = 1;
int16_t wdCount = 30;
int16_t timeoutOn = 0;
int16_t timeout = 0;
int16_t keyEchoFlag = 0;
int16_t key_error = 0;
KeyHooks keyHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Each source answers for itself when it is idle: no journal or macro being
// recorded or played, no mouse found by init_mouse.
void KeyInstallHooks() {
    keyHooks.journalRecord = KeyJournalRecord;
    keyHooks.macRecord = MacRecord;
    keyHooks.macKeyGet = MacKeyGet;
    keyHooks.journalKeyGet = KeyJournalKeyGet;
    keyHooks.checkMouseKey = check_mouse_key;
    keyHooks.getMouseKey = get_mouse_key;
}

// Every keyboard call goes through this key record.
KBDKEYINFO kbdin;

namespace {

// Callback lists: nodes are appended at the tail and never freed.
struct CallbackNode {
    KeyCallback callback;
    CallbackNode *next;
};
struct CallbackList {
    CallbackNode *head;
    CallbackNode *tail;
};
CallbackList watchdogs = {nullptr, nullptr};
CallbackList background = {nullptr, nullptr};

KeyCallback append(CallbackList *list, KeyCallback callback) {
    CallbackNode *node =
        static_cast<CallbackNode *>(MemMallocExit(sizeof(CallbackNode), "KeyWDSet"));
    node->callback = callback;
    node->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    return callback;
}

void runAll(const CallbackList *list) {
    for (const CallbackNode *n = list->head; n != nullptr; n = n->next)
        if (n->callback != nullptr)
            n->callback();
}

// The slot of a key in a map: extended keys (and the keypad minus and plus)
// in the extended table, all others in the ascii table.  Null when the map
// has no tables or the scan code lies beyond the table.
int16_t *keySlot(uint8_t character, uint8_t scan, const KeyMap *map) {
    if (map == nullptr || map->extended == nullptr || map->ascii == nullptr)
        return nullptr;
    if (KeyIsExtended(character, scan))
        return scan < KEY_EXT_SIZE ? &map->extended[scan] : nullptr;
    if (character == '-' && scan == 0x4A)
        return &map->extended[0x4A];
    if (character == '+' && scan == 0x4E)
        return &map->extended[0x4E];
    return &map->ascii[character];
}

// The smallest value in the tables of a map (0 when all are 0 or above).
int16_t smallestValue(const KeyMap *map, int16_t smallest) {
    if (map->extended == nullptr || map->ascii == nullptr)
        return smallest;
    for (int i = 0; i < KEY_EXT_SIZE; i++)
        if (map->extended[i] < smallest)
            smallest = map->extended[i];
    for (int i = 0; i < KEY_ASCII_SIZE; i++)
        if (map->ascii[i] < smallest)
            smallest = map->ascii[i];
    return smallest;
}

// The map behind map in its chain whose id is id, or null.
KeyMap *findBehind(const KeyMap *map, int16_t id) {
    for (KeyMap *m = map->next; m != nullptr; m = m->next)
        if (m->id == id)
            return m;
    return nullptr;
}

// The source of the next key; a playback source whose module is absent
// ends playback.
int16_t currentSource() {
    if (key_flag == 1 && keyHooks.macKeyGet == nullptr)
        key_flag = 0;
    if (key_flag == 2 && keyHooks.journalKeyGet == nullptr)
        key_flag = 0;
    return key_flag == 1 || key_flag == 2 ? key_flag : 0;
}

void record(uint8_t character, uint8_t scan, bool journal) {
    if (journal && keyHooks.journalRecord != nullptr)
        keyHooks.journalRecord(character, scan);
    if (keyHooks.macRecord != nullptr)
        keyHooks.macRecord(character, scan);
}

} // namespace

// ---------------------------------------------------------------- reading keys

int16_t KeyChkPC() {
    KBDPEEK(&kbdin, 0);
    int16_t waiting = (kbdin.status & KBD_STATUS_WAITING) != 0 ? 1 : 0;
    DOSSLEEP(keySleep);
    return waiting;
}

int16_t KeyChkPCMouse() {
    if (KeyChkPC())
        return 1;
    return keyHooks.checkMouseKey != nullptr && keyHooks.checkMouseKey() != 0 ? 1 : 0;
}

int16_t KeyGetPC(uint8_t *scan) {
    KBDCHARIN(&kbdin, 0, 0);
    *scan = kbdin.scan;
    return kbdin.ch;
}

// The watchdogs run once per wait, at the wdCount-th change of the clock's
// seconds (the first poll counts as a change unless the seconds read 0).
int16_t KeyGetPCMouse(uint8_t *scan) {
    timeout = 0;
    uint8_t second = 0;
    int16_t idle = 0;
    while (!KeyChkPCMouse()) {
        KeyWDBack();
        DATETIME now{};
        DOSGETDATETIME(&now);
        if (now.b[DT_SECONDS] != second) {
            second = now.b[DT_SECONDS];
            idle = static_cast<int16_t>(idle + 1);
            if (idle == wdCount)
                KeyWD();
        }
        if (timeoutOn != 0 && timeout == 1) {
            *scan = 0;
            return 0;
        }
    }
    if (keyHooks.getMouseKey != nullptr) {
        uint8_t mouseScan = 0;
        int16_t ch = keyHooks.getMouseKey(&mouseScan);
        if ((ch & 0xFF) != 0 || mouseScan != 0) {
            *scan = mouseScan;
            return static_cast<int16_t>(ch & 0xFF);
        }
    }
    return KeyGetPC(scan);
}

int16_t KeyChk() {
    if (currentSource() >= 1)
        return 1;
    return KeyChkPCMouse();
}

// A key pressed during journal playback interrupts it: the journal source
// then delivers (0, 0) and the pressed key stays for the next call.  The
// Esc that a used-up headless keyboard gives forever is no key press.
int16_t KeyGet(uint8_t *scan) {
    uint8_t ch = 0, sc = 0;
    switch (currentSource()) {
    case 1: keyHooks.macKeyGet(&ch, &sc); break;
    case 2:
        if (KeyChkPC() && !VioKeysExhausted())
            key_flag = 0;
        keyHooks.journalKeyGet(&ch, &sc);
        record(ch, sc, false);
        break;
    default:
        ch = static_cast<uint8_t>(KeyGetPCMouse(&sc));
        record(ch, sc, true);
        break;
    }
    lastKey = ch;
    lastSC = sc;
    *scan = sc;
    return ch;
}

void KeyEat() {
    uint8_t scan;
    KeyGet(&scan);
}

void KeyErrWait() {
    if (!VioIsHeadless())
        KeyEat();
}

int16_t KeyGetLast(uint8_t *scan) {
    *scan = lastSC;
    return lastKey;
}

int16_t KeyGetLastMetaKey(uint8_t *scan) {
    *scan = metaSC;
    return metaKey;
}

// ---------------------------------------------------------------- idle handling

KeyCallback KeyWDSet(KeyCallback callback) {
    return append(&watchdogs, callback);
}

void KeyWD() {
    runAll(&watchdogs);
}

KeyCallback KeySetWDBack(KeyCallback callback) {
    return append(&background, callback);
}

void KeyWDBack() {
    if (wdBackOn != 0)
        runAll(&background);
}

void KeyWDBackOff() {
    wdBackOn = 0;
}

void KeyWDBackOn() {
    wdBackOn = 1;
}

int16_t KeySetWDCounter(int16_t n) {
    wdCount = n;
    return n;
}

// ---------------------------------------------------------------- translation maps

int16_t KeyIsExtended(uint8_t character, uint8_t scan) {
    return character == 0 || (character == 0xE0 && scan != 0) ? 1 : 0;
}

int16_t KeyLookupMapTrans(uint8_t character, uint8_t scan, const KeyMap *map) {
    const int16_t *slot = keySlot(character, scan, map);
    return slot != nullptr ? *slot : 0;
}

int16_t KeyLookupTrans(uint8_t character, uint8_t scan) {
    return KeyLookupMapTrans(character, scan, &keyXMap);
}

void KeySetMapKeyTrans(uint8_t character, uint8_t scan, int16_t value, KeyMap *map) {
    int16_t *slot = keySlot(character, scan, map);
    if (slot != nullptr)
        *slot = value;
}

void KeySetKeyTrans(uint8_t character, uint8_t scan, int16_t value) {
    KeySetMapKeyTrans(character, scan, value, &keyXMap);
}

void KeySetTransMap(int16_t *extendedTable, int16_t *asciiTable) {
    keyXMap.extended = extendedTable;
    keyXMap.ascii = asciiTable;
}

void KeyXMapGet(KeyMap *dst) {
    *dst = keyXMap;
}

void KeyXMapSet(const KeyMap *src) {
    keyXMap = *src;
}

// The new map's identifier is one below the smallest value held anywhere in
// the chain, so it can never collide with a function number or an existing
// prefix map.  A map already in the chain is not appended twice, and no map
// is added once the identifiers are used up.
void KeyAddMap(uint8_t character, uint8_t scan, KeyMap *root, KeyMap *parent, KeyMap *newMap) {
    if (root == nullptr || parent == nullptr || newMap == nullptr)
        return;
    int16_t smallest = 0;
    KeyMap *last = root;
    bool present = false;
    for (KeyMap *m = root; m != nullptr; m = m->next) {
        smallest = smallestValue(m, smallest);
        if (m == newMap)
            present = true;
        last = m;
    }
    if (smallest == INT16_MIN)
        return;
    int16_t id = static_cast<int16_t>(smallest - 1);
    if (!present)
        last->next = newMap;
    newMap->id = id;
    KeySetMapKeyTrans(character, scan, id, parent);
}

// Prefix maps are searched only behind the current map, so each prefix key
// moves strictly forward along the chain.
int16_t KeyProcessMapTrans(uint8_t character, uint8_t scan, KeyMap *map) {
    metaKey = 0;
    metaSC = 0;
    KeyMap *current = map;
    for (;;) {
        int16_t value = KeyLookupMapTrans(character, scan, current);
        if (value >= 0)
            return value;
        KeyMap *found = findBehind(current, value);
        if (found == nullptr)
            return 0;
        metaKey = character;
        metaSC = scan;
        character = static_cast<uint8_t>(KeyGet(&scan));
        current = found;
    }
}

int16_t KeyGetMapTrans(KeyMap *map) {
    uint8_t scan;
    uint8_t character = static_cast<uint8_t>(KeyGet(&scan));
    return KeyProcessMapTrans(character, scan, map);
}

int16_t KeyGetTrans() {
    return KeyGetMapTrans(&keyXMap);
}

KeyMap *KeyGetMetaKey(uint8_t *character, uint8_t *scan, KeyMap *map) {
    metaKey = 0;
    metaSC = 0;
    KeyMap *current = map;
    for (;;) {
        *character = static_cast<uint8_t>(KeyGet(scan));
        if (keyEchoFlag != 0) {
            const char *name = KeyName(*character, *scan);
            if (name != nullptr)
                VidPutStrSetCur(name);
        }
        int16_t value = KeyLookupMapTrans(*character, *scan, current);
        if (*character == KEY_ESC || value >= 0)
            return current;
        metaKey = *character;
        metaSC = *scan;
        if (keyEchoFlag != 0)
            VidPutStrSetCur("(Meta-key) ");
        current = KeyFindMap(value, current);
        if (current == nullptr)
            return nullptr;
    }
}
