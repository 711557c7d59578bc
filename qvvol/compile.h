// The volume compiler of QVVOL (BuildVolume, hlpload, HlpTokenPresent):
// turns help text files into a volume and enters every topic symbol into
// the help index.
//
// Help source text: a topic begins at a line holding the topic-begin
// delimiter (HlpTokenBegin, default "+++") followed by its symbol, and ends
// at a line holding the topic-end delimiter (HlpTokenEnd, default "---")
// with nothing but blanks after it.  A header line right after another
// header line is an alias of the same topic.  Every other line is stored
// as a text line, also outside topics.  Lines are read at most 255
// characters at a time: the last character of each read (the line end) is
// dropped, so a longer line comes in pieces of 254 characters (the 255th
// is lost) and a last line without line end loses its last character.
//
// A source that is valid UTF-8 holding characters outside ASCII is read as
// UTF-8: each character is stored as its code page 437 byte, one the code
// page lacks as '?' (reported once per file, with the first line where it
// happens), and lines are cut by characters, not bytes.  Any other source
// is stored byte for byte.
#pragma once
#include <cstdint>

#include "help/hlp.h"

constexpr int QVVOL_TOKEN_SIZE = 20; // delimiter buffers: at most 19 characters
constexpr int QVVOL_LINE_SIZE = 256; // each read takes at most 255 characters

extern char HlpTokenBegin[QVVOL_TOKEN_SIZE];
extern char HlpTokenEnd[QVVOL_TOKEN_SIZE];
// Patterns that matched no file and text files that could not be opened,
// so far in this run: a batch run with any is put back whole and ends with
// status 1.
extern int16_t compileFailures;

// Compiles the text files matching pattern into the volume volSymbol =
// volFile (a buffer of HLP_NAME_SIZE bytes) and indexes their topics; the
// result of HlpVolWrite.  A pattern that matches no file ("No file matches
// [%s]") and a file that cannot be opened count in compileFailures; the
// caller decides what becomes of the run.
int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern);
// Compiles one text file into the current volume, which is open for
// writing; the number of topic header lines compiled, or -1 when the file
// cannot be opened.  A symbol the index refuses ends the program with
// "Unable to insert %.*s" (status 8), its line and file on standard error.
int16_t hlpload(Hlp *hlp, const char *path);
// Ends the program for a topic symbol the index refused (an equal entry
// with the same data pointer is there): where the header stands (its line,
// when known, and source file) and a hint go to standard error, then
// "Unable to insert %.*s" through ErrAbend (status 8).  adding: the hint
// for /A, where a volume added twice is the other cause.
[[noreturn]] void InsertRefused(const char *symbol, int16_t len, uint32_t line, const char *source,
                                bool adding);
// -1 when token does not occur in line (compared without regard to case),
// -2 when only blanks follow its first occurrence, else the position of
// the first non-blank after it.
int16_t HlpTokenPresent(const char *line, const char *token);
