// ERR: messages to the user and fatal errors.  A message either flashes on
// the last screen row for errPauseLen milliseconds or is shown in a framed
// box at the bottom of the screen until a key is pressed; a fatal error ends
// the program with its text on standard error and exit status 8.
//
// Every message is also written to standard error as one line (ErrLine),
// so that a command-line run tells its user what happened even when the
// grid is never shown: a flashed message at once; a boxed one after its
// wait, which the terminal keeps until it is put back, so that the message
// stays in the scrollback.  Headless no key is read for a box.
#pragma once
#include <cstdint>

extern uint8_t byErrColor;       // attribute of messages: 0x47, or 0x70 on a monochrome adapter
extern int32_t errPauseLen;      // > 0: flash for this many ms; <= 0: box, wait for a key
extern int16_t errBeepFlag;      // non-zero: a 100 Hz beep of 200 ms with every message
extern const char *errKeyPrompt; // written into the bottom border of the message box

// The wait of the message box, in every mode; the box is on the screen
// while it runs.  A program's start-up installs KeyErrWait (keys/key.h):
// a key is read unless the screen is headless.  Null: no wait.
extern void (*errWaitHook)();

// Non-zero: a message is only its line on standard error; no box is drawn
// and nothing waits (a run that must never stop for a key: the volume
// manager's batch directives).  0 at start.
extern int16_t errLineOnly;

// Chooses the message colour for the adapter and starts showing the file
// layer's messages (ErrFileMessage).
void ErrInit();
// The file layer's message hook (fileMessageHook, util/file.h) a program's
// start-up installs: shown as ErrMessage once ErrInit has run, before that
// written to standard error as the file layer's default does.
void ErrFileMessage(const char *text);
// Writes text to standard error as one line: line ends inside it become
// blanks, line ends at its end are dropped.
void ErrLine(const char *text);
// ErrLine of a formatted text (of any length): the diagnostics a program
// prints itself, outside the screen's messages.
void ErrLinePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
uint8_t ErrMessage(const char *text);
uint8_t ErrMessagePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ErrBoxMessage(const char *text, int16_t set);
[[noreturn]] void ErrAbend(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *TovErrList(int16_t code);
