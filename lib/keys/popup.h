// POPUP: small pop-up messages drawn over the screen, for journals to show.
// A message is a null-terminated array of texts, one per row, drawn in the
// current attribute in a block as wide as its longest line; the screen
// under it is saved first.  Messages left on the screen lie on a stack of
// PopUpEntry records (the newest on top) and are taken off in reverse
// order.  Everything drawn stays inside the screen: a message that would
// not fit is moved up and to the left until it does, and what is still
// too big for the screen is cut at its bottom and right edges.
//
// PopUpEntry (exiting allocator, tag "pop_up_msg"):
//   field   meaning
//   screen  the save record of the screen under the message (vid.h), or null
//   above   the message shown after it, null for the top
//   below   the message shown before it, null for the bottom
#pragma once
#include <cstdint>

struct PopUpEntry {
    uint8_t *screen;
    PopUpEntry *above;
    PopUpEntry *below;
};

constexpr int16_t POPUP_TIMED = 0;   // shown for a time that grows with its length
constexpr int16_t POPUP_WAIT = 1;    // "Press Enter to continue" under it, waits for a key
constexpr int16_t POPUP_FOREVER = 2; // stays until PopUpRemove

// The wait of a POPUP_WAIT message: KeyGetPC, the keyboard itself, past
// any playback and recording.  A test puts its own here to look at the
// screen while the message waits.
extern int16_t (*popUpGetKey)(uint8_t *scan);

// Saves the screen from (row, col), one row per line and the width of the
// longest line, and writes each line there padded with blanks to that
// width.  The save record (which the caller frees with MemFree), or null
// when nothing lies on the screen or no memory was had (nothing drawn).
uint8_t *VidDisplayWindow(int16_t row, int16_t col, const char *const *lines);

// Shows a message of the given type on top of the stack whose top is top;
// returns the new top (top itself again for the types that take the
// message away before returning).  Timed messages show for
// (total characters / 30) seconds plus 2.
PopUpEntry *PopUpMessage(PopUpEntry *top, int16_t row, int16_t col, const char *const *lines,
                         int16_t type);

// Puts back the screen under the top message and frees it; returns the new
// top (null when the stack is empty; nothing happens for an empty stack).
PopUpEntry *PopUpRemove(PopUpEntry *top);
