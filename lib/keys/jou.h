// JOU: the keystroke journal.  Recording writes the name of every key read
// from the keyboard into a text file; playing reads such a file back as
// keys for KeyGet, from a record on the playback stack (mac.h).  A journal
// can also show messages, wait, and run editor functions by name.
//
// Journal file: tokens ended by commas; CR and LF are skipped wherever
// they stand (except in a message command); a token holds at most 29
// bytes (a longer run is read as several tokens).  Tokens, tried in order:
//   message...   a message: the rest of its line is "row,column" (0,0
//                without a comma); then up to 25 lines of text, each cut
//                at 80 characters, up to a line beginning with "." (which
//                is consumed) or the end of the file.  Lines past the 25th
//                are skipped up to that end.  "message pause" shows it for
//                a time, "message forever" leaves it until "restore", any
//                other "message..." waits for a key under "Press Enter to
//                continue".
//   pause, N     waits N seconds
//   restore      takes away the message last left by "message forever"
//   delay, N     waits N milliseconds after every key from now on
//   <name>       runs the editor function of that name (any case) through
//                journalCommandHook, when one is installed and a function
//                table is in place
//   anything     else a key name (keyname.h), or the plain name of a key
//                whose name is a picture (Up, Down, Left, Right, Tab,
//                Shift-Tab); a text that names no key is reported with its
//                line and skipped; the empty token is the pair (0, 0)
// Command words are matched without regard to case; numbers are decimal,
// and those out of range are held to it (no negative waits).  The
// recorder writes only key names, each followed by a comma, with CR LF
// once a line has grown past 70 characters: "Alt-F,F1,a,b,Enter,"; the
// keys whose names are pictures by their plain names ("Down,Tab,").
#pragma once
#include <cstdint>

#include "keys/popup.h"

// Recorder state.
extern int16_t journalFlag;   // 0 no journal, 1 recording, -1 open, not recording
extern int16_t journalFile;   // the recording's handle, -1 when none
extern int16_t journalColumn; // characters on the current line; kept across journals

// Playback state.
extern int32_t journalDelay;      // ms waited after every key played (0: none)
extern PopUpEntry *journalPopUps; // messages left on the screen, newest on top

// Runs editor function n for a "<name>" token; installed by the program
// (its menu command, process_command).  Null: such tokens go on as key
// names.
extern void (*journalCommandHook)(int16_t n);

// Recording.  Start creates or truncates the file and records (flag 1);
// Continue opens an existing file (Start when there is none) at its end,
// not recording (flag -1).  Both return journalFlag, unchanged when the
// file cannot be had; the last two arguments are kept and not used.
int16_t KeyJournalStart(const char *name, void *pointer, int16_t value);
int16_t KeyJournalContinue(const char *name, void *pointer, int16_t value);
void KeyJournalStop();
int16_t KeyJournalState();
int16_t GetJournalFlag();
int16_t SetJournalFlag(int16_t value);
void KeyJournalRecord(uint8_t character, uint8_t scan);

// Playback.  1 when the journal was opened and pushed, else 0.  A token
// that names no key is reported on standard error with its line ("unknown
// key name Dwn in line 1 of tour.jnl") and skipped.
int16_t KeyJournalPlay(const char *name, int16_t value);
// Reads the whole journal without playing it and reports every token that
// names no key, as playing would; their number, or -1 when the file
// cannot be opened.  A program checks a journal with it before it shows
// anything.
int16_t KeyJournalCheck(const char *name);
// The next key of the journal on top of the stack; (0, 0) once the
// playback was interrupted, and at its end (the journal is then closed
// and popped).
void KeyJournalKeyGet(uint8_t *character, uint8_t *scan);
