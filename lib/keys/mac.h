// MAC: the playback stack and keyboard macros.  Playback sources (macros
// here, journals in jou.h) lie on one stack, its top in stackHead (key.h);
// key_flag is the kind of the top record, or 0 when the stack is empty or
// a key press interrupted the playback.  A source pushed during another
// playback lies on top of it, and the one below resumes when it ends.
//
// KeySource, one playback source (plain allocator, freed when popped):
//   field  type      meaning
//   kind   16-bit    KEY_SOURCE_MACRO or KEY_SOURCE_JOURNAL
//   keys   pointer   macro: the buffer of recorded key pairs (caller's)
//   file   16-bit    journal: the open file handle
//   value  16-bit    journal: the value given to KeyJournalPlay, kept only
//   pos    16-bit    macro: index of the next byte to play
//   len    16-bit    macro: number of bytes to play (always even)
//   prev   pointer   the record below, null at the bottom
//
// Macro buffer: two bytes a key, the scan code first, then the character.
//
// Invariants kept here:
//  1. A macro record has pos < len: it is popped as its last key goes out.
//  2. macRecording is 1 only while macCount + 2 <= macSize, so every key
//     recorded lies inside the caller's buffer.
#pragma once
#include <cstdint>

#include "keys/key.h"

constexpr int16_t KEY_SOURCE_MACRO = 1;
constexpr int16_t KEY_SOURCE_JOURNAL = 2;

struct KeySource {
    int16_t kind;
    uint8_t *keys;
    int16_t file;
    int16_t value;
    uint16_t pos;
    uint16_t len;
    KeySource *prev;
};

// Macro recorder state.
extern int16_t macRecording; // 1 while recording
extern uint8_t *macPtr;      // next free byte of the buffer
extern int16_t macCount;     // bytes recorded
extern int16_t macSize;      // size of the buffer in bytes

// Recording.  A buffer with no room for another key ends the recording at
// the key that filled it, with macCount 0 and key_error 2.
void MacStartRecord(uint8_t *buffer, int16_t size);
void MacRecord(uint8_t character, uint8_t scan);
int16_t MacStopRecord(); // the macro's length in bytes
void MacUnRecord();      // takes back the last key recorded

// Playback.  Only whole key pairs play: an odd length loses its last byte,
// and a macro shorter than one key plays nothing.  A macro already on the
// stack that is played again ends all playback with key_error 3.
void MacPlay(uint8_t *buffer, int16_t length);
void MacKeyGet(uint8_t *character, uint8_t *scan);

// The stack, shared with the journal.  KeySourcePush returns false (and
// pushes nothing) when no memory is left for the record.  KeySourcePop
// frees the top record; key_flag becomes the kind of the new top, or 0.
bool KeySourcePush(const KeySource &source);
void KeySourcePop();
// Frees every record; journal files on the stack are closed.  key_flag 0.
void KeySourceClear();
