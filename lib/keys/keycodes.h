// KEYCODES: the key pairs the menus, the line editor and the viewer test
// for, by name.  A key pair is a character and a scan code (see key.h): an
// ordinary key is known by its character (KEY_*), an extended key, whose
// character is 0 or KEY_EXTENDED, by its scan code (SCAN_*).  Keypad minus
// and plus are ordinary keys ('-', '+') told apart by their scan codes.
#pragma once
#include <cstdint>

// Characters.
constexpr uint8_t KEY_CTRL_D = 4;
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_LINEFEED = 10; // Ctrl-Enter
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_EXTENDED = 0xE0; // character of the grey keys; 0 for the others

// Scan codes of extended keys.
constexpr uint8_t SCAN_SHIFT_TAB = 0x0F;
constexpr uint8_t SCAN_ALT_W = 0x11;
constexpr uint8_t SCAN_ALT_H = 0x23;
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F2 = 0x3C;
constexpr uint8_t SCAN_F3 = 0x3D;
constexpr uint8_t SCAN_F4 = 0x3E;
constexpr uint8_t SCAN_F5 = 0x3F;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_F7 = 0x41;
constexpr uint8_t SCAN_F8 = 0x42;
constexpr uint8_t SCAN_F9 = 0x43;
constexpr uint8_t SCAN_F10 = 0x44;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_INS = 0x52;
constexpr uint8_t SCAN_DEL = 0x53;
constexpr uint8_t SCAN_CTRL_LEFT = 0x73;
constexpr uint8_t SCAN_CTRL_RIGHT = 0x74;
constexpr uint8_t SCAN_CTRL_END = 0x75;
constexpr uint8_t SCAN_CTRL_PGDN = 0x76;
constexpr uint8_t SCAN_CTRL_HOME = 0x77;
constexpr uint8_t SCAN_CTRL_PGUP = 0x84;

// Scan codes of the keypad's minus and plus (characters '-' and '+').
constexpr uint8_t SCAN_PAD_MINUS = 0x4A;
constexpr uint8_t SCAN_PAD_PLUS = 0x4E;
