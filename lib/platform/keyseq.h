// Terminal input to PC key pairs.
//
// This module owns the tables that turn the bytes a terminal sends (xterm
// and its kin, tmux and screen, rxvt, the Linux console) into the
// (character, scan code) pairs and shift state of a PC keyboard, and the
// table of key names that scripted keys are written in.  It is pure data
// and pure functions: no terminal, no time; the caller reads the bytes and
// says when the Esc time-out has passed.
//
// KeySeqDecode looks at the front of an input buffer and answers like a
// terminal key table does:
//   KEYSEQ_KEY      a complete key: *key filled, *used bytes consumed;
//   KEYSEQ_PARTIAL  the bytes are the start of a longer sequence: wait for
//                   more, or call again with timedOut set once the Esc
//                   time-out has passed without more input;
//   KEYSEQ_NOTKEY   *used bytes that are no key (an unknown sequence, a key
//                   a PC keyboard does not have, invalid UTF-8, a character
//                   outside code page 437, a mouse report): drop them.
// With timedOut set the answer is never KEYSEQ_PARTIAL: a lone Esc is the
// Esc key, Esc and a character is Alt with that character.
#pragma once
#include <cstddef>
#include <cstdint>

enum KeySeqResult : int16_t { KEYSEQ_KEY = 0, KEYSEQ_PARTIAL = 1, KEYSEQ_NOTKEY = 2 };

struct KeySeqKey {
    uint8_t ch;     // character, 0 for an extended key
    uint8_t scan;   // scan code, or the extended code
    uint16_t shift; // KBD_* shift-state bits of vio.h
};

struct KeySeqOptions {
    bool linuxConsole; // TERM=linux: its function and keypad keys
    uint8_t erase;     // the terminal's erase character (Backspace), 0x7F or 0x08
};

KeySeqResult KeySeqDecode(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                          KeySeqKey *key, size_t *used);

// A mouse report in SGR form (ESC [ < button ; column ; row M or m), as
// KeySeqDecode drops it (KEYSEQ_NOTKEY): true and *m filled when the bytes
// are one.  Columns and rows count from 1.
struct KeySeqMouse {
    uint16_t button; // 0 left, 1 middle, 2 right, 64/65 wheel; +4 Shift, +8 Alt, +16 Ctrl
    uint16_t col, row;
    bool motion;  // moved (button held, or none with 35)
    bool release; // final m: the button was let go
};
bool KeySeqMouseReport(const uint8_t *buf, size_t len, KeySeqMouse *m);

// Code page 437 byte for a Unicode code point, or -1 when it has none.
// Every byte 0x01 to 0xFF has its glyph's code point; a few look-alike code
// points (U+03B2 for 0xE1, U+2126 for 0xEA...) are accepted as well.
int16_t KeySeqFromUnicode(uint32_t cp);

// The scan code of a US PC keyboard for a key that gives this character
// (0x1E for 'a', 0x1C for CR, 0x0E for Backspace 0x08 and Ctrl-Backspace
// 0x7F, 0x01 for Esc); 0 for characters above 0x7F and for 0x00.
uint8_t KeySeqUsScan(uint8_t ch);

// The shift state a PC keyboard reports with this key pair: Shift for
// shifted characters and the Shift- keys, Ctrl for control codes and the
// Ctrl- keys, Alt for the Alt- keys.
uint16_t KeySeqShiftOf(uint8_t ch, uint8_t scan);

// The name of a key in the key-name table: extended names by scan code
// (0 to 132), the others by character (0 to 255); "" when it has none.
const char *KeySeqExtendedName(uint8_t scan);
const char *KeySeqCharName(uint8_t ch);

// A key name of the key-name table, or one of Up, Down, Left, Right, Tab,
// Shift-Tab and Comma, to the pair a US PC keyboard gives for that key.
// Exact names are tried first, then names of more than one character
// without regard to case.  False (and (0, 0)) when it names no key.
bool KeySeqByName(const char *name, size_t len, uint8_t *ch, uint8_t *scan);
