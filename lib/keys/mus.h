// MUS: the mouse, turned into keys.  Motion gives cursor keys, one for
// every mickey_row (or mickey_col) units moved; a click of the left button
// gives Enter, of the right button Esc.  Once init_mouse has found a
// mouse, KeyGet asks this module before the keyboard (keyHooks).
//
// Keys made, as (character, scan code): Down (0, 0x50), Up (0, 0x48),
// Right (0, 0x4D), Left (0, 0x4B), Enter (0x0D, 0x0D), Esc (0x1B, 0x1B).
// Pending keys go out in that order.
//
// The driver is asked through four request and reply words, m1 (the
// function) to m4, by mouse():
//   function  in       out
//   0 reset            m1 0xFFFF when a mouse is there (else 0), m2 buttons
//   6 button  m2 0/1   m2 releases of the left (0) or right (1) button since
//                      the last such request
//   11 motion          m3 horizontal, m4 vertical motion since the last
//                      such request (right and down positive)
// Here the driver's three services come from the terminal's mouse reports
// (vio.h), 8 units to a cell; mouseDriver lets a test stand in for them.
#pragma once
#include <cstdint>

extern int16_t mouse_flag; // 1 when a mouse is there and switched on
extern int16_t mickey_row; // motion that makes one row (8)
extern int16_t mickey_col; // motion that makes one column (8)
extern uint16_t m1, m2, m3, m4;
extern int16_t rowMickeys, colMickeys; // motion not yet made into keys
extern int16_t mouseDown, mouseUp, mouseRight, mouseLeft, mouseEnter, mouseEsc;

struct MouseDriver {
    bool (*present)();                            // switches the mouse on; false: none
    uint16_t (*releases)(uint16_t button);        // 0 left, 1 right
    void (*motion)(int16_t *rows, int16_t *cols); // since the last call
};
extern MouseDriver mouseDriver; // the terminal's services by default

// Looks for the mouse and switches it on; clears the pending keys.
int16_t init_mouse();
void mouse();
// Polls the driver: clicks add to mouseEnter and mouseEsc, motion sets the
// cursor-key counters (a scaling below 1 counts as 1).
void get_mus_key();
int16_t check_mouse_key();
// The next pending key (its character; the scan code through the pointer),
// or (0, 0) after polling when none is pending.
int16_t get_mouse_key(uint8_t *scan);
void CloseMouse();
