// QVVOL: the volume manager program.  Its command line, start-up and end
// (main, ArgParse, PrintHelpMessage, SetColors) and the volume compiler
// (BuildVolume, hlpload, HlpTokenPresent), which turns help text files into
// a volume and enters every topic symbol into the help index.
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
#pragma once
#include <cstdint>
#include "help/hlp.h"
#include "platform/vio.h"

// A directive of the command line: its letter (compared without regard to
// case) and whether it was given.
struct ArgEntry {
    const char *name;
    int16_t flag;
};

constexpr int QVVOL_DIRECTIVES = 4;  // "D", "B", "A", "M", in that order
constexpr int QVVOL_TOKEN_SIZE = 20; // delimiter buffers: at most 19 characters
constexpr int QVVOL_LINE_SIZE = 256; // each read takes at most 255 characters

extern const char *ver;
extern ArgEntry asArgs[QVVOL_DIRECTIVES];
extern char HlpTokenBegin[QVVOL_TOKEN_SIZE];
extern char HlpTokenEnd[QVVOL_TOKEN_SIZE];
extern uint8_t FORM_BACKGROUND_COLOR;
extern uint8_t FORM_XBACKGROUND_COLOR;
extern uint8_t FORM_FIELD_COLOR;
extern uint8_t FORM_XFIELD_COLOR;
extern char szVolume[32];
extern char szVolumeName[HLP_NAME_SIZE];
extern char szFilename[HLP_NAME_SIZE];
extern VIOMODEINFO viomode;

// Sets the flags of the directives found in argv and removes them, moving
// the later arguments down; the count left (program name included), or 0
// when an argument starting with "/" names no directive.
int16_t ArgParse(int argc, char **argv);
// Shows a text on the status line (VidStatusPrintf).  Without a terminal
// nobody sees that line, so the text then also goes to standard error as
// one line.
void StatusLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PrintHelpMessage();
void SetColors();

// Makes the volume volSymbol = volFile (a buffer of HLP_NAME_SIZE bytes)
// current and open for reading and writing (created empty when it does
// not exist), and lists it in the volume table on disk before any index
// entry names it; its number.  Ends the program with status 1 when the
// table cannot take the entry (full, or a line too long), when the volume
// can be neither opened nor created (an entry made for it is taken out
// again) or when the table cannot be written.  /B and /A start with it.
int16_t StartVolume(Hlp *hlp, const char *volSymbol, char *volFile);
// Compiles the text files matching pattern into the volume volSymbol =
// volFile (a buffer of HLP_NAME_SIZE bytes) and indexes their topics; the
// result of HlpVolWrite.
int16_t BuildVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *pattern);
// Compiles one text file into the current volume, which is open for
// writing; the number of topic header lines compiled, or -1 when the file
// cannot be opened.
int16_t hlpload(Hlp *hlp, const char *path);
// -1 when token does not occur in line (compared without regard to case),
// -2 when only blanks follow its first occurrence, else the position of
// the first non-blank after it.
int16_t HlpTokenPresent(const char *line, const char *token);
