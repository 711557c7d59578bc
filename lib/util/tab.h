// Expansion of tab characters to blanks at a table of hard tab stops.
// hardTabStops is a set of 256 bits in 32 bytes: bit n stands for text
// column n and lies in byte n / 8 under the mask 0x80 >> (n mod 8).  Only
// columns 0 to 254 count as stops.  The set is empty at program start.
#pragma once
#include <cstdint>

extern uint8_t hardTabStops[32];

// Makes the stops every width-th column from width to 248 (and no other),
// so that a tab expands to the next multiple of width; width 0 or below:
// no stops (a tab is then shown as the character itself).
void TabSetEvery(int16_t width);

// The smallest column c with col <= c <= 254 whose bit is set, or -1.
int16_t NextHardTabStop(int16_t col);

// Expands the tabs among the first *len characters of buf in place and
// updates *len.  The text never grows past 252 characters: a tab whose
// expansion would pass that stays a tab, and so do all tabs after it.
// No NUL is moved or written; the caller works from the new count.
void TabExpand(char *buf, int16_t *len);
