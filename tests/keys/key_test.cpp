// Key input and translation maps: the extended-key test, slots of the two
// tables, prefix maps and their identifiers, translating key sequences read
// from the headless keyboard, the playback and recording hooks, and the
// idle loop with its callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "keys/key.h"
#include "keys/keyname.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/seam.h"
#include "screen/err.h"
#include "screen/vid.h"

namespace {

// A map with tables of its own.
struct OwnMap {
    // The tables are zeroed, and 0 means that a key is not bound.
    std::vector<int16_t> ext = std::vector<int16_t>(KEY_EXT_SIZE, 0);
    std::vector<int16_t> ascii = std::vector<int16_t>(KEY_ASCII_SIZE, 0);
    // Points into the two vectors above, which must therefore be declared first. A copied OwnMap
    // would still point at the tables of the original, so the tests use each one in place.
    KeyMap map{0, ext.data(), ascii.data(), nullptr};
};

// Puts the global key state into a known condition before each test and back afterwards, as the
// hooks, the flags and the default map are shared by the whole program.
class Key : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessStart(25, 80, 1);
        HeadlessSkipSleep(true);
        keyHooks = KeyHooks{};
        key_flag = 0;
        metaKey = metaSC = 0;
        keyEchoFlag = 0;
        keySleep = 0;
        timeoutOn = 0;
        // Kept because several tests replace the default map.
        saved = keyXMap;
    }
    void TearDown() override {
        keyHooks = KeyHooks{};
        key_flag = 0;
        keyEchoFlag = 0;
        keySleep = 0;
        timeoutOn = 0;
        // Needed because a test may have pointed the default map at the tables of a local OwnMap,
        // which are gone when the test ends.
        keyXMap = saved;
        SeamReset();
        HeadlessReset();
    }
    KeyMap saved;
};

constexpr uint8_t ALT_L = 0x26, ALT_1 = 0x78, ALT_2 = 0x79, UP = 0x48, F1 = 0x3B;

// The message box waits through the hook a program's start-up installs;
// headless it reads no key (the text went to standard error).
TEST_F(Key, MessageBoxWaitReadsNoKeyHeadless) {
    // The key is pushed before the message is shown, so a wait that did read the keyboard would
    // use it up and the KeyGet below would not find q.
    errWaitHook = KeyErrWait;
    errPauseLen = -1;
    errBeepFlag = 0;
    HeadlessPushKey('q', 0x10);
    testing::internal::CaptureStderr();
    ErrMessage("boxed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boxed\n");
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'q');
    // TearDown does not touch these error settings, so the test sets them back itself for those
    // that follow.
    errPauseLen = 400;
    errBeepFlag = 1;
    errWaitHook = nullptr;
}

// A character of 0 marks an extended key even with scan code 0. 0xE0 does so only with a scan
// code, since (0xE0, 0) is the character itself. The keypad minus counts as a plain character
// here, although the maps keep it in the extended table.
TEST_F(Key, ExtendedKeys) {
    EXPECT_EQ(KeyIsExtended(0, 0x3B), 1);
    EXPECT_EQ(KeyIsExtended(0xE0, 0x48), 1);
    EXPECT_EQ(KeyIsExtended(0, 0), 1);
    EXPECT_EQ(KeyIsExtended(0xE0, 0), 0);
    EXPECT_EQ(KeyIsExtended('-', 0x4A), 0);
    EXPECT_EQ(KeyIsExtended('a', 0x1E), 0);
}

TEST_F(Key, SlotsOfTheTwoTables) {
    OwnMap m;
    // Extended keys are stored by scan code and the others by character. The keypad's minus and
    // plus are the exception: their scan codes 0x4A and 0x4E send them to the extended table, so
    // they can be bound apart from the main keys.
    KeySetMapKeyTrans(0, UP, 6, &m.map);
    KeySetMapKeyTrans('-', 0x4A, 144, &m.map); // keypad minus: the extended slot 0x4A
    KeySetMapKeyTrans('-', 0x0C, 113, &m.map); // main minus: the ascii slot
    KeySetMapKeyTrans('+', 0x4E, 55, &m.map);
    // The extended table ends at 0x84, so 0x85 is the first scan code with no slot.
    KeySetMapKeyTrans(0, 0x85, 99, &m.map); // beyond the table: nothing stored
    KeySetMapKeyTrans(0xE0, 0x85, 99, &m.map);
    EXPECT_EQ(m.ext[UP], 6);
    EXPECT_EQ(m.ext[0x4A], 144);
    EXPECT_EQ(m.ascii['-'], 113);
    EXPECT_EQ(m.ext[0x4E], 55);
    EXPECT_EQ(KeyLookupMapTrans(0, UP, &m.map), 6);
    // 0xE0 with a scan code reaches the same slot as 0 with that scan code.
    EXPECT_EQ(KeyLookupMapTrans(0xE0, UP, &m.map), 6) << "grey cursor key";
    EXPECT_EQ(KeyLookupMapTrans(0, 0x4A, &m.map), 144) << "shares the keypad minus slot";
    EXPECT_EQ(KeyLookupMapTrans('-', 0x4A, &m.map), 144);
    EXPECT_EQ(KeyLookupMapTrans('-', 0x0C, &m.map), 113);
    // Only the scan code 0x4A selects the keypad slot; with 0x0C or 0 the minus is looked up by
    // character.
    EXPECT_EQ(KeyLookupMapTrans('-', 0, &m.map), 113);
    EXPECT_EQ(KeyLookupMapTrans('+', 0x4E, &m.map), 55);
    EXPECT_EQ(KeyLookupMapTrans(0, 0x85, &m.map), 0);
    EXPECT_EQ(KeyLookupMapTrans(0, 0xFF, &m.map), 0);
    EXPECT_EQ(KeyLookupMapTrans(0xE0, 0, &m.map), 0) << "0xE0 without a scan code is a character";
    int stored = 0;
    for (int16_t v : m.ext)
        stored += v != 0;
    for (int16_t v : m.ascii)
        stored += v != 0;
    // The slots for Up, keypad minus, main minus and keypad plus. A fifth value would mean that
    // one of the calls beyond the table had written somewhere.
    EXPECT_EQ(stored, 4);
}

// Either table pointer may be null. Storing then has no effect and does not make a table, and
// looking up gives 0 for each character and scan code.
TEST_F(Key, MapWithoutTablesTranslatesNothing) {
    KeyMap empty = {0, nullptr, nullptr, nullptr};
    KeySetMapKeyTrans(0, UP, 6, &empty);
    KeySetMapKeyTrans('a', 0x1E, 6, &empty);
    EXPECT_EQ(empty.extended, nullptr);
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(KeyLookupMapTrans(static_cast<uint8_t>(c), 0x1E, &empty), 0);
    for (int s = 0; s < 256; s++)
        EXPECT_EQ(KeyLookupMapTrans(0, static_cast<uint8_t>(s), &empty), 0);
    KeyMap half = {0, nullptr, OwnMap().ascii.data(), nullptr};
    EXPECT_EQ(KeyLookupMapTrans('a', 0x1E, &half), 0);
}

TEST_F(Key, DefaultMapFunctions) {
    OwnMap m;
    KeyMap none = {0, nullptr, nullptr, nullptr};
    // Starts from a default map without tables, so the 12 found later can only come from the
    // tables set below.
    KeyXMapSet(&none);
    EXPECT_EQ(KeyLookupTrans(0, UP), 0);
    KeySetTransMap(m.ext.data(), m.ascii.data());
    KeySetKeyTrans(0, F1, 12);
    EXPECT_EQ(m.ext[F1], 12);
    EXPECT_EQ(KeyLookupTrans(0, F1), 12);
    // KeyXMapGet fills in the caller's own structure, but its table pointers are those of the
    // default map, so both share the same slots.
    KeyMap copy;
    KeyXMapGet(&copy);
    EXPECT_EQ(copy.extended, m.ext.data());
    EXPECT_EQ(copy.ascii, m.ascii.data());
}

// KeyAddMap takes the prefix key, the head of the chain, the map that gets the key and the new
// map. It stores the new identifier in the key's slot and hangs the map at the end of the chain.
TEST_F(Key, AddMapGivesIdentifiersBelowTheSmallestValue) {
    OwnMap root, first, second, third;
    root.ext[F1] = 5;
    // The smallest value is looked for from 0 downwards, so the positive 5 on F1 does not matter
    // and the first identifier is -1.
    KeyAddMap(0, ALT_L, &root.map, &root.map, &first.map);
    EXPECT_EQ(first.map.id, -1);
    EXPECT_EQ(root.map.next, &first.map);
    EXPECT_EQ(root.ext[ALT_L], -1);
    // The key is bound in the first prefix map, while the chain is still given by its head,
    // because the identifier must be free in the whole chain.
    KeyAddMap(0, 0x25, &root.map, &first.map, &second.map); // Alt-K in the prefix map
    EXPECT_EQ(second.map.id, -2);
    EXPECT_EQ(first.map.next, &second.map);
    EXPECT_EQ(first.ext[0x25], -2);
    // A value below all identifiers, held anywhere in the chain, counts too.
    second.ascii['x'] = -7;
    KeyAddMap('q', 0x10, &root.map, &root.map, &third.map);
    // One below the -7 just stored. Had only the identifiers of the maps been looked at, the
    // result would have been -3.
    EXPECT_EQ(third.map.id, -8);
    // The key is bound in the root map, yet the new map goes behind the last one in the chain.
    EXPECT_EQ(second.map.next, &third.map);
    EXPECT_EQ(root.ascii['q'], -8);
}

TEST_F(Key, TranslatingAKeySequenceThroughAPrefixMap) {
    OwnMap root, lng;
    root.ext[UP] = 6;
    KeyAddMap(0, ALT_L, &root.map, &root.map, &lng.map);
    lng.ext[ALT_1] = 142;
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_1);
    // Alt-L is bound to -1; a negative value names a map, so the map with that identifier is found
    // in the chain, a second key is read, and its slot gives 142.
    EXPECT_EQ(KeyGetMapTrans(&root.map), 142);
    EXPECT_EQ(metaKey, 0);
    // The prefix key stays in metaKey and metaSC after the sequence has ended, while KeyGetLast
    // gives the final key.
    EXPECT_EQ(metaSC, ALT_L);
    uint8_t scan;
    EXPECT_EQ(KeyGetLast(&scan), 0);
    EXPECT_EQ(scan, ALT_1);
    EXPECT_EQ(KeyGetLastMetaKey(&scan), 0);
    EXPECT_EQ(scan, ALT_L);
    // A key bound in no table after the prefix.
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_2);
    // Alt-2 is read and used up, but its slot in the prefix map is 0.
    EXPECT_EQ(KeyGetMapTrans(&root.map), 0);
    // A plain key clears the prefix key.
    HeadlessPushKey(0, UP);
    EXPECT_EQ(KeyGetMapTrans(&root.map), 6);
    EXPECT_EQ(metaSC, 0);
    // The same tables without the chain: the prefix value finds no map, and
    // translation ends after the first key.
    KeySetTransMap(root.ext.data(), root.ascii.data());
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_1);
    EXPECT_EQ(KeyGetTrans(), 0);
    // Besides proving that only one key was read, this empties the queue.
    EXPECT_EQ(KeyGet(&scan), 0);
    EXPECT_EQ(scan, ALT_1) << "the second key is still waiting";
}

// The first key of the sequence is passed as arguments, and only the later ones are read from the
// keyboard. Alt-L leads to map a, Alt-K from there to map b, and z gives 77.
TEST_F(Key, ProcessMapTransFollowsTwoPrefixLevels) {
    OwnMap root, a, b;
    KeyAddMap(0, ALT_L, &root.map, &root.map, &a.map);
    KeyAddMap(0, 0x25, &root.map, &a.map, &b.map);
    b.ascii['z'] = 77;
    HeadlessPushKey(0, 0x25);
    HeadlessPushKey('z', 0x2C);
    EXPECT_EQ(KeyProcessMapTrans(0, ALT_L, &root.map), 77);
    EXPECT_EQ(metaSC, 0x25) << "the last prefix key";
}

// init_zk_kb sets up both the default map and the chain that starts at zkKeyMap.
TEST_F(Key, EditorDefaultTables) {
    init_zk_kb();
    EXPECT_EQ(KeyLookupTrans(0, UP), 6);
    EXPECT_EQ(KeyLookupTrans('-', 0x4A), 144);
    EXPECT_EQ(KeyLookupTrans('-', 0x0C), 113);
    EXPECT_EQ(KeyLookupTrans(0, 0x85), 0);
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_1);
    // Through zkKeyMap the prefix can be followed. KeyGetTrans further down uses the default map,
    // in which the same prefix finds no map and gives 0.
    EXPECT_EQ(KeyGetMapTrans(&zkKeyMap), 142);
    EXPECT_EQ(metaKey, 0);
    EXPECT_EQ(metaSC, ALT_L);
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, F1);
    EXPECT_EQ(KeyGetMapTrans(&zkKeyMap), 0);
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_1);
    EXPECT_EQ(KeyGetTrans(), 0);
    uint8_t scan;
    // Takes the key that the failed translation left waiting; its scan code shows that it was not
    // read before.
    KeyGet(&scan);
    EXPECT_EQ(scan, ALT_1);
}

// KeyGetMetaKey follows prefix keys as a translation does, but returns the map in which the last
// key has its slot, so that a caller can bind the key there.
TEST_F(Key, MetaKeySequenceForBinding) {
    OwnMap root, lng;
    KeyAddMap(0, ALT_L, &root.map, &root.map, &lng.map);
    uint8_t ch, scan;
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_2);
    // Alt-2 is not bound, and that does not matter: the result is the place for a binding, not its
    // value.
    EXPECT_EQ(KeyGetMetaKey(&ch, &scan, &root.map), &lng.map);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(scan, ALT_2);
    EXPECT_EQ(metaSC, ALT_L);
    // Esc ends at once, even when it is a prefix key.
    KeySetMapKeyTrans(0x1B, 0x01, -1, &root.map);
    HeadlessPushKey(0x1B, 0x01);
    EXPECT_EQ(KeyGetMetaKey(&ch, &scan, &root.map), &root.map);
    EXPECT_EQ(ch, 0x1B);
    EXPECT_EQ(metaSC, 0);
    // A prefix value without its map.
    KeySetMapKeyTrans(0, F1, -9, &root.map);
    HeadlessPushKey(0, F1);
    EXPECT_EQ(KeyGetMetaKey(&ch, &scan, &root.map), nullptr);
}

TEST_F(Key, MetaKeyEchoShowsTheNames) {
    OwnMap root, lng;
    KeyAddMap(0, ALT_L, &root.map, &root.map, &lng.map);
    keyEchoFlag = 1;
    // The echo is written from the cursor on, so the cursor is put at the start of row 3, the row
    // read below.
    VIOSETCURPOS(3, 0, 0);
    uint8_t ch, scan;
    HeadlessPushKey(0, ALT_L);
    HeadlessPushKey(0, ALT_1);
    KeyGetMetaKey(&ch, &scan, &root.map);
    // Each key is shown by its name, with a mark behind the prefix key: 5 + 10 + 1 + 5 characters
    // and then two blank cells.
    EXPECT_EQ(HeadlessRowText(3).substr(0, 23), "Alt-L(Meta-key) Alt-1  ");
}

// Playback and recording through the hooks.
std::vector<std::pair<uint8_t, uint8_t>> journalRecorded, macroRecorded;
int macroPlays, journalPlays, mousePolls;
// The two recorders keep separate lists, so that a test can see which keys reach which recorder.
void journalRecord(uint8_t c, uint8_t s) {
    journalRecorded.push_back({c, s});
}
void macroRecord(uint8_t c, uint8_t s) {
    macroRecorded.push_back({c, s});
}
// The macro source never runs out: key_flag stays at 1 until a test changes it.
void macroKey(uint8_t *c, uint8_t *s) {
    macroPlays++;
    *c = 'm';
    *s = 0x32;
}
// Like the journal: (0, 0) once the playback has been interrupted.
void journalKey(uint8_t *c, uint8_t *s) {
    journalPlays++;
    // Looks at key_flag again because a pressed key may have ended the playback before the hook is
    // asked for a key.
    if (key_flag != 2) {
        *c = 0;
        *s = 0;
        return;
    }
    *c = 'j';
    *s = 0x24;
}

TEST_F(Key, KeyboardKeysAreRecordedMacroKeysAreNot) {
    journalRecorded.clear();
    macroRecorded.clear();
    keyHooks.journalRecord = journalRecord;
    keyHooks.macRecord = macroRecord;
    keyHooks.macKeyGet = macroKey;
    HeadlessPushKey('a', 0x1E);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'a');
    // From here on the keys come from the macro hook. They reach the caller and KeyGetLast, but
    // neither recorder, so both lists still hold only the a.
    key_flag = 1;
    EXPECT_EQ(KeyGet(&scan), 'm');
    EXPECT_EQ(scan, 0x32);
    uint8_t last;
    EXPECT_EQ(KeyGetLast(&last), 'm');
    EXPECT_EQ(journalRecorded, (std::vector<std::pair<uint8_t, uint8_t>>{{'a', 0x1E}}));
    EXPECT_EQ(macroRecorded, (std::vector<std::pair<uint8_t, uint8_t>>{{'a', 0x1E}}));
}

TEST_F(Key, KeyPressInterruptsJournalPlayback) {
    journalRecorded.clear();
    macroRecorded.clear();
    journalPlays = 0;
    keyHooks.journalRecord = journalRecord;
    keyHooks.macRecord = macroRecord;
    keyHooks.journalKeyGet = journalKey;
    // The value 2 makes the journal the source and 1 a macro.
    key_flag = 2;
    HeadlessPushKey('x', 0x2D); // pressed during playback
    uint8_t scan;
    // A key pressed during playback ends it, and this call delivers (0, 0) and not the x. The x is
    // left for the next call, which reads the keyboard again.
    EXPECT_EQ(KeyGet(&scan), 0);
    EXPECT_EQ(scan, 0);
    EXPECT_EQ(key_flag, 0);
    EXPECT_EQ(KeyGet(&scan), 'x');
    EXPECT_EQ(scan, 0x2D);
    // Journal keys go to the macro recorder only.
    EXPECT_EQ(journalRecorded, (std::vector<std::pair<uint8_t, uint8_t>>{{'x', 0x2D}}));
    // The (0, 0) of the interruption goes to the macro recorder as well, since the macro recorder
    // also takes keys that come from a journal.
    EXPECT_EQ(macroRecorded, (std::vector<std::pair<uint8_t, uint8_t>>{{0, 0}, {'x', 0x2D}}));
}

TEST_F(Key, PlaybackWithoutItsModuleFallsBackToTheKeyboard) {
    HeadlessPushKey('k', 0x25);
    // Says that a macro is playing although no hook is set. KeyGet then clears the flag and reads
    // the keyboard within the same call.
    key_flag = 1;
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 'k');
    EXPECT_EQ(key_flag, 0);
}

TEST_F(Key, ChkDuringAMacroDoesNotLookAtTheKeyboard) {
    keyHooks.macKeyGet = macroKey;
    keySleep = 55; // every keyboard poll sleeps one tick
    key_flag = 1;
    EXPECT_EQ(KeyChk(), 1);
    // A playing macro has a key ready, so KeyChk answers 1 without a poll; a poll would have cost
    // a tick of sleep.
    EXPECT_EQ(HeadlessSleepTicks(), 0u);
    key_flag = 0;
    HeadlessPushKey('a', 0x1E);
    EXPECT_EQ(KeyChk(), 1);
    EXPECT_EQ(HeadlessSleepTicks(), 1u);
    uint8_t scan;
    // Takes the a, which KeyChk only reported. With nothing left, the headless keyboard gives Esc,
    // so a wait for a key comes to an end.
    KeyEat();
    EXPECT_EQ(KeyGet(&scan), 0x1B) << "used up: Esc";
}

// Reports a mouse key at each call, so only the state of getMouseKey decides whether one is
// delivered.
int16_t mouseCheck() {
    mousePolls++;
    return 1;
}
int16_t mouseKey(uint8_t *scan) {
    *scan = 0x50;
    return 0;
}

// Both sources have a key ready. The mouse key wins, and the a stays in the queue.
TEST_F(Key, MouseKeyGoesBeforeTheKeyboardKey) {
    mousePolls = 0;
    keyHooks.checkMouseKey = mouseCheck;
    keyHooks.getMouseKey = mouseKey;
    HeadlessPushKey('a', 0x1E);
    uint8_t scan;
    EXPECT_EQ(KeyGet(&scan), 0);
    EXPECT_EQ(scan, 0x50);
    // checkMouseKey still reports a key, but without the second hook there is no way to fetch it,
    // so the keyboard is read.
    keyHooks.getMouseKey = nullptr;
    EXPECT_EQ(KeyGet(&scan), 'a');
}

} // namespace
