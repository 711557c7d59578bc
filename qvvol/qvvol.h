// QVVOL: the volume manager program.  Its command line, start-up and end
// (main, ArgParse, PrintHelpMessage, SetColors), the status line, the
// start of a volume for /B and /A (StartVolume) and the one way a failed
// run ends (FailRun).  The volume compiler is in compile.h, the other
// directives' work in volops.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include "help/hlp.h"
#include "platform/vio.h"

// A directive of the command line: its letter (compared without regard to
// case) and whether it was given.
struct ArgEntry {
    const char *name;
    int16_t flag;
};

constexpr int QVVOL_DIRECTIVES = 4; // "D", "B", "A", "M", in that order

extern const char *ver;
extern ArgEntry asArgs[QVVOL_DIRECTIVES];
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
// The usage text: to standard output for --help, to standard error after
// a usage error.
void PrintHelpMessage(FILE *out);
// Ends a run that failed or was refused, with status 1, once its message
// has been given.  Every such way out of the program leaves through here.
[[noreturn]] void FailRun();
void SetColors();

// Makes the volume volSymbol = volFile (a buffer of HLP_NAME_SIZE bytes)
// current and open for reading and writing (created empty when it does
// not exist), and lists it in the volume table on disk before any index
// entry names it; its number.  Ends the program with status 1 when the
// table cannot take the entry (full, or a line too long), when the volume
// can be neither opened nor created (an entry made for it is taken out
// again) or when the table cannot be written.  /B and /A start with it.
int16_t StartVolume(Hlp *hlp, const char *volSymbol, char *volFile);
// The end of one step of the interactive form, which is a run of its own:
// kept, the run ends as every run ends (the Contents volume made anew,
// everything committed); otherwise it is put back, nothing it wrote kept.
// Either way the next run begins on the database opened again: its
// handle (the one given is freed).  Ends the program with status 1 when
// the Contents volume cannot be written (this step is put back) or the
// database cannot be opened again.
Hlp *EndStep(Hlp *hlp, bool keep);
// StartVolume for the interactive form: -1, after the same messages, where
// StartVolume ends the program.  A volume started so is started already
// when /B's or /A's operation starts it again.
int16_t TryStartVolume(Hlp *hlp, const char *volSymbol, char *volFile);
