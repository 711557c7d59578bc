// VOLTABLE: the volume table of a help database (".QVV"): the entries of
// the Hlp handle, reading them from the table file, writing the file once
// per run, and taking up a new table that a write which did not finish
// left beside it.  The handle itself is hlp.h's.
//
// Invariants:
//  1. A volume's number is its position in the table, from 0; free slots
//     (symbol and file name both empty) keep their place, so the numbers
//     stored in data pointers stay valid.  At most HLP_MAX_VOLUMES entries.
//  2. Every table entry fits one line of the table file (HLP_TABLE_LINE_MAX
//     characters, no CR or LF), so the file reads back as the same table.
//  3. The table file on disk is always a whole table: a new one is written
//     beside it (HLPVOLNEW) and replaces it only once written and handed to
//     the system; a failed write leaves the old one (and the changed flag)
//     as they were.
//  4. A recorded run writes the table once, at its end (VolTableWriteAtEnd):
//     the journal makes the run one unit, so no order of writes within it
//     matters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Hlp;
struct HlpVol;

// Volume table file, one line per entry in table order (line k describes
// volume k), each line ended by CR LF:
//
//   Entry                      Line
//   -------------------------  -----------------------------------------
//   symbol and file name       symbol "=" file name
//   empty symbol               the file name alone
//   free slot (deleted)        an empty line
//
// Read back, a line is split at its first "="; a line without "=" gives
// an entry whose symbol and file name are both the whole line.  Lines are
// read with a 256-byte buffer, so a line holds at most 255 characters.
constexpr int HLP_TABLE_LINE_MAX = 255;
constexpr int HLP_MAX_VOLUMES = 1024; // volume numbers 0 to 1023

// Reads the table for a run (the handle's name becomes the table's),
// taking up a new table left in its place first; false when it cannot be
// read whole, which would lose volumes when written.
bool VolTableRead(Hlp *hlp);
// Opens the table for reading only: the table, or, when it cannot be
// opened, the new one a run left under its own name when it ended after
// removing the old one (read where it stands: nothing is moved).  -1 when
// neither can be opened.  The handle's name is the table's.
int16_t VolTableOpenToRead(const Hlp *hlp);
// Loads the table from the open file fd (-1: none) and closes the file;
// false when it could not be read whole (a message when it is damaged).
bool VolTableLoad(Hlp *hlp, int16_t fd);
void HlpVolLoad(Hlp *hlp, int16_t fd);
// Writes a changed table (invariant 3); 0, or -1 when it could not.  In a
// recorded run it waits for the run's end (invariant 4).
int16_t HlpVolWrite(Hlp *hlp);
// The write at the end of a recorded run.
int16_t VolTableWriteAtEnd(Hlp *hlp);
// True when the file holds exactly these bytes (fewer than 65,535).
bool HlpFileHolds(const char *name, const std::string &bytes);
void HlpVolFree(Hlp *hlp);

// The volume files a table's text names, as HlpOpenVol finds them: from
// the current directory, and for a name without drive, from dir; added to
// names (normalised).
void HlpTableFileNames(const std::string &text, const std::string &dir,
                       std::vector<std::string> *names);

// True for a free slot: symbol and file name both empty.
bool HlpIsFreeSlot(const HlpVol *v);

// The table operations take the file name in a buffer of size bytes, to
// which HLPDATA is appended when the name has no dot.  Symbols and file
// names compare without regard to case.
//   HlpAddVol: the number of the entry with the same symbol or file name,
//     else of a new entry (the last free slot, or appended).  -1 when the
//     entry cannot be made: a full table (HLP_MAX_VOLUMES entries and no
//     free slot), an entry that would not fit a table line, or a file name
//     that has no room for the extension.
//   HlpDeleteVol: makes the first matching entry a free slot; its number
//     or -1.
//   HlpLookupVol: the first matching entry that is not a free slot, or -1.
int16_t HlpAddVol(Hlp *hlp, const char *symbol, char *file, size_t size);
int16_t HlpDeleteVol(Hlp *hlp, const char *symbol, char *file, size_t size);
int16_t HlpLookupVol(Hlp *hlp, const char *symbol, char *file, size_t size);
template <size_t N> int16_t HlpAddVol(Hlp *hlp, const char *symbol, char (&file)[N]) {
    return HlpAddVol(hlp, symbol, file, N);
}
template <size_t N> int16_t HlpDeleteVol(Hlp *hlp, const char *symbol, char (&file)[N]) {
    return HlpDeleteVol(hlp, symbol, file, N);
}
template <size_t N> int16_t HlpLookupVol(Hlp *hlp, const char *symbol, char (&file)[N]) {
    return HlpLookupVol(hlp, symbol, file, N);
}
