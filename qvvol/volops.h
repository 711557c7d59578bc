// Volume operations of the volume manager: entering an existing volume
// file into a help database, deleting a volume with its file and index
// entries, and moving a volume file to a new name.  Each runs on an open
// database, leaves it open and writes the volume table when it changed
// something.  Every way out keeps the index and the volume table
// consistent: the table lists a volume before any index entry names it,
// and a volume's slot is freed only after its entries are marked deleted
// and written.
#pragma once
#include <cstdint>
#include "help/hlp.h"

// Checks the whole help index (the B-tree checker; only its damage mark
// when it is marked) and, when it is damaged, ends the program with a
// message (status 1) and the run is put back: /D never acts on a damaged
// index; /B and /A, which read only the blocks they need (each checked as
// it is read), stop on the first damaged one and change nothing.
void RefuseDamagedIndex(Hlp *hlp);
// The same walk for the interactive form, on an index whose changed
// blocks are written back: true, after the message, when it is damaged.
bool IndexDamaged(Hlp *hlp);

// Enters every topic header of the volume volSymbol = volFile (a buffer of
// HLP_NAME_SIZE bytes) into the index; an alias header gets its topic's
// pointer.  The volume is created empty when it does not exist.  Symbols
// that cannot be inserted are recorded and, at the end, reported and the
// program ended ("Unable to insert %.*s", status 8; compile.h); a topic
// past the last offset a data pointer holds ends it at once.  The result of
// HlpVolWrite, or QVVOL_REFUSED in the interactive form (refusalsReturn).
// Leaves the reading switches set for a whole-volume walk.
int16_t AddVolume(Hlp *hlp, const char *volSymbol, char *volFile);
// What AddVolume would be refused, found before anything is changed (for
// the interactive form): the headers of the volume, when the table lists
// it, against the index and against the other symbols of their topics.
// 1 when a symbol would be refused (the messages are shown), else 0.
int16_t AddVolumeCheck(Hlp *hlp, const char *volSymbol, char *volFile);
// Marks every index entry of the volume deleted, deletes its file and
// makes its table entry a free slot.  1 done, 0 the volume could not be
// opened ("Unable to open %s=%s") or an entry of it is still found in the
// index after the marking (the volume then stays, file and table entry).
int16_t DeleteVolume(Hlp *hlp, const char *volSymbol, char *volFile);
// Moves the volume's file to newFile (normalised; the volume extension is
// added to a name without one) and records the new name in the table.
// 1 moved, 0 not, -1 when the volume's file is not there (refused, with a
// message naming it, before anything is asked).
int16_t MoveVolume(Hlp *hlp, const char *volSymbol, char *volFile, const char *newFile);
