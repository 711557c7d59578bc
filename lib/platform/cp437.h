// Code page 437: the glyph of every byte a cell may hold, as a Unicode code
// point and as UTF-8.  The terminal renderer draws cells with it, the key
// decoder maps typed characters back through it, and printed help text is
// written with it.  A table and a pure function; no state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode code point of the glyph of each code page 437 byte (0x00 as
// a blank, 0x01 to 0x1F and 0x7F as their pictures, 0xFF no-break space).
extern const uint16_t cp437Unicode[256];

// The UTF-8 bytes of a cell byte's glyph; returns their count (1 to 3).
size_t TermGlyph(uint8_t b, char out[4]);

// The code page 437 byte whose glyph is the code point: an ASCII code
// point is its own byte; any other one is looked up among the glyphs of
// 0x01 to 0x1F and 0x7F to 0xFF.  -1 when the code page lacks it.
int16_t Cp437Byte(uint32_t codePoint);

// True when the n bytes are valid UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF) and hold at least one character outside
// ASCII: a text to be read as UTF-8.
bool Utf8Text(const char *text, size_t n);

// Converts valid UTF-8 text to code page 437 bytes: ASCII as it stands,
// each other character as its byte, '?' for a character the code page
// lacks.  Returns the count of such characters; *firstMissing gets the
// offset in out of the first one (out->size() when none).
size_t Utf8ToCp437(const char *text, size_t n, std::string *out, size_t *firstMissing);

// The bytes as the UTF-8 of their glyphs: the printable ASCII bytes and
// the tab stay as they are, every other byte (above 0x7F, the pictures
// below 0x20, 0x7F) becomes its glyph, so that no control byte but the tab
// is left.  Appended to out.
void Cp437ToUtf8(const char *bytes, size_t n, std::string *out);

// True when the locale's character set is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names the codeset UTF-8
// (or utf8, in any case).
bool LocaleIsUtf8();
