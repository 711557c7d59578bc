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
#include <string>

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
// result of HlpVolWrite, or QVVOL_REFUSED (refusalsReturn, below).  A
// pattern that matches no file ("No file matches [%s]") and a file that
// cannot be opened count in compileFailures; the caller decides what
// becomes of the run.
int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern);
// Compiles one text file into the current volume, which is open for
// writing; the number of topic header lines compiled, or -1 when the file
// cannot be opened.  A symbol the index refuses is recorded (below).
int16_t hlpload(Hlp *hlp, const char *path);
// Reads the text files matching pattern as BuildVolume would compile
// them, writing nothing, and records every alias that the index would
// refuse because an earlier symbol of its topic differs from it only in
// case; the number recorded.  The interactive form asks before a build.
int16_t BuildVolumeCheck(const char *pattern);

// ---------------------------------------------------------------- refused symbols
// The index refuses a symbol when an equal key (compared without regard
// to case) with the same data pointer is there: in practice an alias that
// differs from an earlier symbol of its topic only in case, or a volume
// added twice.  A refusal does not end the run at once: /B and /A go on to
// their end, recording every refusal with its place and the place of the
// symbol it clashes with, and then report them all and end the program
// with "Unable to insert %.*s" for the first (status 8), which puts the
// run back.  With skipClashes (--skip-clashes) a refused alias is left out
// of the index after a warning line naming both places, and the run goes
// on; a refused first symbol of a topic still fails the run.
extern int16_t skipClashes;

// Where a symbol stands: its source file (normalised) and line, or for a
// symbol read back from a volume the offset of its header record there.
struct SymbolPlace {
    std::string symbol;
    std::string source;
    uint32_t line;
    uint32_t header;
};

// The symbols of the topic being indexed: a first header starts the list.
void TopicSymbolNote(const SymbolPlace &place, bool first);
// For an alias, the symbol of its topic so far that it equals (as the
// index compares keys), or null; null for a topic's first symbol, which
// starts a topic of its own.
const SymbolPlace *TopicSymbolClash(const char *symbol, int16_t len, bool alias);
// Records a refused symbol; other is the symbol it clashes with, when
// known.  True when it is to be left out (an alias under skipClashes: the
// warning line is written now, when warn); false when the run must fail
// at its end.
bool RefusalRecord(const SymbolPlace &at, const SymbolPlace *other, bool alias, bool warn);
// The end of /B's or /A's work: with refusals recorded, each is reported
// on standard error as "FILE:LINE: symbol ...", then the program ends
// through ErrAbend with "Unable to insert %.*s" for the first.  adding:
// the note for /A, where a volume added twice is the other cause.  With
// refusalsReturn, RefusalsShown instead.
bool RefusalsEnd(bool adding);
// For the interactive form: true when refusals were recorded or the work
// was stopped (RefusalStop); the refusals are then shown as messages (the
// first one's line, with the count of the others, and "Unable to insert
// %.*s") and forgotten.
bool RefusalsShown();
// Set by the interactive form, where each step is a run of its own: what
// ends the program above (refused symbols, a volume full or too large)
// is shown in messages instead, the work stops there, and BuildVolume and
// AddVolume give QVVOL_REFUSED; the caller puts the step back.
extern int16_t refusalsReturn;
constexpr int16_t QVVOL_REFUSED = -2;
// A refusal that stops /B's or /A's work, given as ErrAbend takes it: the
// program ends with it (status 8), or, with refusalsReturn, it is shown
// in a message and RefusalStopped is true until RefusalsEnd or
// RefusalsShown takes it.
void RefusalStop(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool RefusalStopped();
// -1 when token does not occur in line (compared without regard to case),
// -2 when only blanks follow its first occurrence, else the position of
// the first non-blank after it.
int16_t HlpTokenPresent(const char *line, const char *token);
