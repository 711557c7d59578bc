// The headless screen and the scripted keys.
//
// Headless, the grid of vio.cpp lives in memory only.  This module owns the
// key sources that stand in for a terminal: a queue of key pairs pushed by
// tests, and the scripted keys of QV_KEYS (a comma list of key names) or
// QV_KEYFILE (a file holding such a list).  Keys are delivered in that
// order (queue, then script) before any terminal key; headless, once both
// are used up every key read gives Esc (0x1B, 0x01) at once, so a headless
// program never waits for input.
//
// Key names are those of the key-name table (F1, Alt-Q, Ctrl-PgUp, Enter,
// Space, a, ...) plus Up, Down, Left, Right, Tab, Shift-Tab and Comma for
// the keys whose names are pictures or the separator.  A name stands for
// the key pair a US PC keyboard gives: "a" is (0x61, 0x1E), "Enter" is
// (0x0D, 0x1C), "F1" is (0, 0x3B), "Keypad -" is ('-', 0x4A).
//
// The test interface below starts a headless screen of any size and adapter
// type, feeds keys, and reads back cells, attributes and the cursor.
#pragma once
#include <cstdint>
#include <string>

// A fresh headless grid of rows x cols blank cells (0x20, attribute 0x07),
// cursor at 0,0 and visible as an underline, all screen state as at start;
// adapter type 0 is monochrome, any other colour.  The key queue and the
// script are emptied (QV_KEYS is not read again).  Forces headless mode.
void HeadlessStart(int16_t rows, int16_t cols, int16_t adapterType);

// HeadlessStart(25, 80, 1): back to the start state, empty key queue.
void HeadlessReset();

// Queues one key pair, delivered before scripted and terminal keys.
void HeadlessPushKey(uint8_t ch, uint8_t scan);

// Queues n "no key" answers, in order with the queued keys: the next n
// KBDPEEKs that reach them report no key waiting (so a polling loop runs n
// times); a key read (KBDCHARIN) passes over them.
void HeadlessPushIdle(int16_t n);

// Queues the keys of a QV_KEYS-style comma list.  Returns 0, or -1 when a
// name is not a key name (the keys before it are queued, none after it).
int16_t HeadlessPushKeyNames(const char *list);

// The grid's cells and cursor.  Outside the grid: character 0, attribute 0.
uint8_t HeadlessChar(int16_t row, int16_t col);
uint8_t HeadlessAttr(int16_t row, int16_t col);
void HeadlessCursor(int16_t *row, int16_t *col);
std::string HeadlessRowText(int16_t row); // the row's character bytes, all columns

// Queues a resize of the terminal, in order with the queued keys: when it
// is reached, the grid takes the size as VioFollowResize gives it (held
// to the terminal bounds of vio.h, the cells that fit kept; unchanged when
// following is off) and the key read is (0, VIO_SCAN_RESIZED).
void HeadlessPushResize(int16_t rows, int16_t cols);

// True once the queue and the script are used up.
bool HeadlessKeysExhausted();

// Waiting and sound, for tests: with skipping on, DOSSLEEP and DOSBEEP
// return at once instead of waiting; either way the clock ticks that
// DOSSLEEP waited for and the beeps are counted.  HeadlessStart and
// HeadlessReset turn skipping off and clear the counts.
void HeadlessSkipSleep(bool skip);
uint32_t HeadlessSleepTicks();
uint32_t HeadlessBeeps();

// ---------------------------------------------------------------- The key sources, used by vio.cpp

// Takes (remove) or looks at (peek) the next key of the queue or the
// script.  Returns HEADLESS_KEY with the key, HEADLESS_NONE when both are
// used up, or, for a peek that reaches a "no key" answer of
// HeadlessPushIdle, HEADLESS_IDLE (that answer is then used up).
enum HeadlessNext : int16_t { HEADLESS_NONE = 0, HEADLESS_KEY = 1, HEADLESS_IDLE = 2 };
HeadlessNext HeadlessNextKey(uint8_t *ch, uint8_t *scan, uint16_t *shift, bool remove);

// Parses one key name into the pair a US PC keyboard gives for that key;
// false when the text is not a key name.
bool HeadlessKeyByName(const char *name, uint8_t *ch, uint8_t *scan);

// The grid side of HeadlessPushResize (vio.cpp).
void VioHeadlessResize(int16_t rows, int16_t cols);
// The grid side of HeadlessStart (vio.cpp): a fresh headless grid.
void VioHeadlessStart(int16_t rows, int16_t cols, int16_t adapterType);
