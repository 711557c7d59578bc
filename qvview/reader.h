// READER: what qvview adds to the help viewer to make it a reader, through
// the viewer's hook (viewer/hlpview.h): a status line on the screen's last
// row (topic, volume, line of lines, a key hint, messages), quitting from
// any depth, the key help, Home and End, a search in the topic and across
// the database, the history (back, forward, the list of visits), the
// whole cursor line in a box, a new layout when the terminal changes size,
// and a mouse that hits what it points at.  The viewer's own keys keep
// their meaning; these are the keys it leaves free:
//
//   Key                 Action
//   ------------------  ---------------------------------------------------
//   q, Ctrl-C           leave qvview from any depth
//   F1, ?               the keys, in a window (Esc back)
//   Home, End           the topic's first and last page
//   /                   search the topic (from the cursor on, case ignored)
//   n, N                the next and the previous match
//   Alt-S               search every topic; the hits in a menu
//   Backspace, b        back (as Esc, but never out of the first topic)
//   f                   forward again, into the topic left, at its line
//   Alt-L               the topics visited, in a menu, to jump to one
//   l                   the cursor line whole, wrapped, in a box
//
// With the mouse (ReaderInstall's mouse): a left click on a phrase follows
// it, elsewhere on a line puts the cursor there; the wheel scrolls three
// lines; a right click is Esc (back, or out of the first topic).
#pragma once
#include <cstdint>
#include <string>

#include "history.h"
#include "viewer/hlpview.h"

// Keys made by qvview itself (the mouse) and by the screen (a resize):
// extended keys whose scan codes no keyboard gives.
constexpr uint8_t READER_SCAN_CLICK = 0xF0;
constexpr uint8_t READER_SCAN_WHEEL_UP = 0xF1;
constexpr uint8_t READER_SCAN_WHEEL_DOWN = 0xF2;

// The status line's colours, and the mark of a search match.
constexpr uint8_t READER_STATUS_ATTR = 0x70;
constexpr uint8_t READER_MATCH_ATTR = 0x4E;

// The mouse's services, the screen's by default; tests stand in for them.
struct ReaderMouse {
    bool (*present)();
    uint16_t (*releases)(uint16_t button); // 0 left, 1 right
    int16_t (*wheel)();                    // steps since the last call, down positive
    bool (*pointer)(int16_t *row, int16_t *col);
};
extern ReaderMouse readerMouse;

// Installs the hook (and with mouse set the mouse); the screen follows the
// terminal's size from now on.
void ReaderInstall(bool mouse);

// The screen qvview lays out on: the part of the grid the terminal shows,
// or the whole grid where that part is too small for a window (fewer than
// 6 rows or 20 columns).
void ReaderScreen(int16_t *rows, int16_t *cols);

// Whether the reader asked to leave (q): the caller of the viewer ends
// instead of going back to a menu.
bool ReaderQuitAsked();
void ReaderClearQuit();

// The history of this run (for tests).
History &ReaderHistory();

// The status line's text for a width: left part (topic, volume, position)
// and, right-aligned, the key hint or the message.
std::string ReaderStatusText(const std::string &topic, const std::string &volume, int32_t line,
                             int32_t lines, const std::string &message, int16_t width);
