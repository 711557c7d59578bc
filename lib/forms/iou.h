// Miscellaneous functions of the forms layer: a small regular-expression
// engine (compile turns a pattern text into byte code, pmatch is an
// anchored backtracking matcher), the bit sets (util/bitset.h), a zero-
// filling allocator that ends the program when memory is short, a few text
// functions, and the small prompting and message functions.
//
// Compiled pattern: items, each an op code byte with operands, ended by
// ENDPAT and a NUL:
//
//   op  name    operands                 matches
//    1  CHAR    the character            that character
//    2  BOL     -                        empty string at the line start
//    3  EOL     -                        empty string at the line end
//    4  ANY     -                        any character but the line end
//    5  CLASS   count, members           one character that is a member
//    6  NCLASS  count, members           one character that is not
//    7  STAR    item, ENDPAT             the item zero or more times
//    8  PLUS    item, ENDPAT             the item one or more times
//    9  MINUS   item, ENDPAT             the item zero times or once
//   10  ALPHA   -                        a letter, either case
//   11  DIGIT   -                        a digit
//   12  NALPHA  -                        a letter or a digit
//   13  PUNCT   -                        a code from 1 to 32
//   14  RANGE   low, high (in a class)   a character from low to high
//   15  ENDPAT  -                        ends the pattern or an item
//
// A class's count byte counts the bytes from itself to the class's end (an
// empty class has count 1); a member is a character or RANGE low high.
#pragma once
#include <cstddef>
#include <cstdint>

#include "util/bitset.h"

enum PatOp : uint8_t {
    PAT_CHAR = 1,
    PAT_BOL = 2,
    PAT_EOL = 3,
    PAT_ANY = 4,
    PAT_CLASS = 5,
    PAT_NCLASS = 6,
    PAT_STAR = 7,
    PAT_PLUS = 8,
    PAT_MINUS = 9,
    PAT_ALPHA = 10,
    PAT_DIGIT = 11,
    PAT_NALPHA = 12,
    PAT_PUNCT = 13,
    PAT_RANGE = 14,
    PAT_ENDPAT = 15,
};

extern int16_t patbufmaxlen;     // size of a compiled-pattern buffer (255)
extern int16_t case_search_flag; // 1 exact comparison, 0 letters without case

// Compiles source into patbuf (patbufmaxlen bytes).  Result: bytes written,
// ENDPAT and NUL included, or -1 on a syntax error (reported).
int16_t compile(const char *source, char *patbuf);
// Anchored match of pattern at line; lineEnd is the line's NUL, lineStart
// its first character.  Result: the position after the match, or null.
const char *pmatch(const char *line, const char *pattern, const char *lineEnd,
                   const char *lineStart);

// A zero-filled block of count * size bytes (taken as 16-bit); never null:
// reports and ends the program with status 2 when memory is short.
void *zk_calloc(uint16_t count, uint16_t size);
// MemMallocExit(size, "zk_malloc").
void *zk_malloc(uint16_t size);

// 1 when the first n bytes of a and b are equal, else 0.
int16_t sequal(const char *a, const char *b, int16_t n);
// Compares at most n characters as unsigned bytes: -1 or 1 at the first
// difference, 0 when none is found before n or before either text ends.
int16_t xstrncmp(const char *a, const char *b, int16_t n);
// Index of the first ch in text, or -1 (also for ch NUL).
int16_t contains(const char *text, char ch);
// Completes the file name target (a buffer of size bytes) from source: an
// empty base name takes source's base name (up to its first dot), a
// trailing dot takes source's extension (from its first dot).  The result
// is cut to size - 1 characters.  Returns target's new length.
int16_t dodgen(char *target, size_t size, const char *source);
template <size_t N> int16_t dodgen(char (&target)[N], const char *source) {
    return dodgen(target, N, source);
}

// ---------------------------------------------------------------- prompts and messages

extern int16_t color_mode; // non-zero: set_color and reverse_color act (1)

// Help number that get_str makes current while it prompts with a default
// text and no other help number is set.
constexpr int16_t GET_STR_HELP = 225;

// get_str(buffer, null).
int16_t getstr(char *buffer);
// Prompts at the cursor for a text of up to stringGetLen characters into
// buffer (stringGetLen + 1 bytes), starting empty; Up and Down bring
// defaultText (may be null) in.  The length typed, or -1 after Esc.
int16_t get_str(char *buffer, const char *defaultText);
// Prompts with getstr and stores its result in *lengthOut; returns the
// value of the decimal digits the text starts with: 0 when it starts with
// none, 65535 for anything above.
uint16_t get_int(char *buffer, int16_t *lengthOut);

// With color_mode set: attr becomes the current attribute (reverse_color:
// then reversed).  Otherwise nothing changes.
void set_color(uint8_t attr);
void reverse_color(uint8_t attr);
// Clears screen row row over the whole width; the cursor goes to its
// column 0.
void erase_line(int16_t row);

// Shows a message (the error reporter's ErrMessage) without its beep.
uint8_t FlashMessage0(const char *text);
// Shows a message (the error reporter's ErrMessage); the attribute current
// before the call.
uint8_t error_message0(const char *text);
// Reads one key and forgets it.
void eat_key();
// Reads one key; the pair (27, 27) ends the program with status 2.
void EatKeyExit();

// The colour picker on the screen's last five rows: foreground and
// background chosen with the arrow keys; Enter gives the chosen attribute,
// Esc (or a screen area that cannot be saved) gives attr back.  The screen
// and the current attribute are put back.
uint8_t select_color(uint8_t attr);
