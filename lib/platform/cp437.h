// Code page 437: the glyph of every byte a cell may hold, as a Unicode code
// point and as UTF-8.  The terminal renderer draws cells with it, the key
// decoder maps typed characters back through it, and printed help text is
// written with it.  A table and a pure function; no state.
#pragma once
#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph of each code page 437 byte (0x00 as
// a blank, 0x01 to 0x1F and 0x7F as their pictures, 0xFF no-break space).
extern const uint16_t cp437Unicode[256];

// The UTF-8 bytes of a cell byte's glyph; returns their count (1 to 3).
size_t TermGlyph(uint8_t b, char out[4]);
