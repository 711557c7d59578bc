// Text functions on NUL-terminated byte strings, and MemNChr on counted
// bytes.  Counts and indexes are 16-bit; a pointer a search returns points
// into the text it was given, or is null (StringNRChr differs: see below).
// Nothing here keeps state.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

// Index of the first NUL among the first max bytes, max when there is none,
// 0 for a null text.
uint16_t StringNLen(const char *str, uint16_t max);

// The length of a text as the screen calls count it: 0 for a null text,
// at most 0x7FFF (longer texts are cut there).
int16_t StringLength(const char *str);

// Byte-by-byte comparison, case significant, while both texts have
// characters left: the difference of the first unequal pair as unsigned
// bytes (a's minus b's); 0 when one text ends first.
int16_t StringICmp(const char *a, const char *b);

// Letters a to z become A to Z in place; other bytes stay.
void StringUpper(char *str);

// The first byte equal to ch among the first n bytes, or null.
const char *MemNChr(const char *buf, char ch, uint16_t n);
char *MemNChr(char *buf, char ch, uint16_t n);

// The first byte equal to ch among the first n bytes, looking no further
// than the terminating NUL (found when ch is NUL and it lies within n).
const char *StringNChr(const char *str, char ch, uint16_t n);
char *StringNChr(char *str, char ch, uint16_t n);

// Searches backwards from index n to index 0 for ch.  When ch is not found
// the result is str itself (look at the byte there to tell a match at
// index 0 from none); null only when n is negative.
const char *StringNRChr(const char *str, char ch, int16_t n);
char *StringNRChr(char *str, char ch, int16_t n);

// From index n backwards, blanks (0x20 only) become NUL until a non-blank
// or index 0 is reached; a blank at index 0 is cleared too.  Never moves
// characters.
void StringNTrimRight(char *str, int16_t n);

// StringNTrimRight(str, length - 1); an empty text is left unchanged.
void StringTrimRight(char *str);

// Replaces everything from the last dot of the text (directories included)
// by ext, or appends ext when there is no dot.  The caller gives room for
// the result.
void StringAddExt(char *str, const char *ext);

// A copy of the text in a new block from MemMalloc (release with MemFree);
// null when memory is short.
char *StringNew(const char *str);

// The whole text of a format and its arguments, however long (args is
// left for the caller to end).
std::string StringVFormat(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
