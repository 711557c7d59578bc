// The platform's screen, keyboard, speaker and wait calls.
//
// The screen is a grid of cells held in memory (vio.cpp): a code page 437
// character byte and an attribute byte per cell, numbered row by row
// (cell r * columns + c).  Every screen call reads or writes that grid and
// nothing else; the grid is the one source of truth for callers and tests.
// On a terminal the grid starts with the terminal's size, held to 80-255
// columns and 20-100 rows; headless it is 80 columns by 25 rows.  A resize
// repaints what fits and leaves the grid as it is.
// The terminal backend (term.cpp) shows the grid on the controlling terminal
// and is brought up to date only at the waits: a key read, a key peek in a
// polling loop, a timed pause and a beep.  Headless (no terminal, or
// QV_SCREEN=headless) the grid lives in memory only and keys come from the
// scripted keys (QV_KEYS / QV_KEYFILE, headless.h), then Esc forever.
//
// Calls keep the names, argument orders and records of the 16-bit OS/2
// Family API: a 16-bit result code (0 success), results through pointers,
// and a last device handle that callers pass as 0 and the calls ignore.
// Runs of cells pass the end of a row into the next row.  Callers keep
// coordinates and counts inside the screen; the calls clip whatever falls
// outside the grid and never touch memory outside it.
#pragma once
#include <cstddef>
#include <cstdint>

// Result codes.
constexpr uint16_t VIO_OK = 0;
constexpr uint16_t VIO_ERR_MODE = 1;        // VIOSETMODE: size cannot be set
constexpr uint16_t VIO_ERR_STATE_TYPE = 13; // VIOGETSTATE: type not stored
constexpr uint16_t KBD_ERR_NOWAIT = 441;    // KBDCHARIN: no-wait read refused

// Key record status bit: a key is waiting (KBDPEEK).
constexpr uint8_t KBD_STATUS_WAITING = 0x40;

// Keyboard shift-state bits (the PC keyboard BIOS shift byte).
constexpr uint16_t KBD_RIGHT_SHIFT = 0x01;
constexpr uint16_t KBD_LEFT_SHIFT = 0x02;
constexpr uint16_t KBD_CTRL = 0x04;
constexpr uint16_t KBD_ALT = 0x08;
constexpr uint16_t KBD_SCROLL_LOCK = 0x10;
constexpr uint16_t KBD_NUM_LOCK = 0x20;
constexpr uint16_t KBD_CAPS_LOCK = 0x40;
constexpr uint16_t KBD_INSERT = 0x80;

// Records.  All fields are little-endian host integers; the byte offsets
// below are part of the interface (checked by static_assert in vio.cpp).
// The 32-bit fields at offset 6 are not 4-byte aligned: read them by value
// (uint32_t m = cfg.memory), never bind a reference or pointer to them.
#pragma pack(push, 2)

// Mode record, 14 bytes.
//   OFF SIZE FIELD
//    0   2   length      (14)
//    2   1   type        video mode number: 7 monochrome text, 3 colour text
//    3   1   color       colour flag
//    4   2   cols        columns
//    6   2   rows        rows
//    8   2   hres        horizontal resolution
//   10   2   vres        vertical resolution
//   12   1   formatId    format identifier
//   13   1   attribId    attribute identifier
struct VIOMODEINFO {
    uint16_t length;
    uint8_t type;
    uint8_t color;
    uint16_t cols;
    uint16_t rows;
    uint16_t hres;
    uint16_t vres;
    uint8_t formatId;
    uint8_t attribId;
};

// Configuration record, 10 bytes.
//   OFF SIZE FIELD
//    0   2   length      (10)
//    2   2   adapter     0 monochrome, 1 colour
//    4   2   display     0 monochrome, 1 colour
//    6   4   memory      screen memory size (16384)
struct VIOCONFIGINFO {
    uint16_t length;
    uint16_t adapter;
    uint16_t display;
    uint32_t memory;
};

// Screen state record, 6 bytes.
//   OFF SIZE FIELD
//    0   2   length      (6)
//    2   2   type        1: the border colour
//    4   2   value       attribute whose high four bits are the border colour
struct VIOSTATE {
    uint16_t length;
    uint16_t type;
    uint16_t value;
};

// Cursor record, 8 bytes.
//   OFF SIZE FIELD
//    0   2   start       start scan line (0x20 in the low byte: hidden)
//    2   2   end         end scan line
//    4   2   width       ignored
//    6   2   attr        -1: hidden cursor
struct VIOCURSORINFO {
    uint16_t start;
    uint16_t end;
    uint16_t width;
    int16_t attr;
};

// Key record, 10 bytes.
//   OFF SIZE FIELD
//    0   1   ch          character (0 or 0xE0 with a scan code: extended key)
//    1   1   scan        scan code, or the extended code
//    2   1   status      KBD_STATUS_WAITING after a KBDPEEK that found a key
//    3   1   nlsShift    national shift (not filled)
//    4   2   shift       shift state (KBD_* bits above)
//    6   4   time        (not filled)
struct KBDKEYINFO {
    uint8_t ch;
    uint8_t scan;
    uint8_t status;
    uint8_t nlsShift;
    uint16_t shift;
    uint32_t time;
};

#pragma pack(pop)

// Screen set-up and queries.
uint16_t VIOGETCONFIG(uint16_t configId, VIOCONFIGINFO *config, uint16_t handle);
uint16_t VIOGETMODE(VIOMODEINFO *mode, uint16_t handle);
int16_t VidRows();
uint16_t VIOSETMODE(const VIOMODEINFO *mode, uint16_t handle);
void VidCursorEmul(int16_t flag);
uint16_t VIOGETSTATE(VIOSTATE *state, uint16_t handle);
uint16_t VIOSETSTATE(const VIOSTATE *state, uint16_t handle);

// Cursor.
uint16_t VIOSETCURPOS(uint16_t row, uint16_t col, uint16_t handle);
uint16_t VIOGETCURPOS(uint16_t *row, uint16_t *col, uint16_t handle);
uint16_t VIOSETCURTYPE(const VIOCURSORINFO *cursor, uint16_t handle);
uint16_t VIOGETCURTYPE(VIOCURSORINFO *cursor, uint16_t handle);

// Writing and reading cells.  Cell strings are bytes character, attribute,
// character, attribute, ...
uint16_t VIOWRTCHARSTRATT(const char *text, uint16_t count, uint16_t row, uint16_t col,
                          const uint8_t *attr, uint16_t handle);
uint16_t VIOWRTNCELL(const uint8_t *cell, uint16_t count, uint16_t row, uint16_t col,
                     uint16_t handle);
uint16_t VIOWRTNATTR(const uint8_t *attr, uint16_t count, uint16_t row, uint16_t col,
                     uint16_t handle);
uint16_t VIOWRTCELLSTR(const uint8_t *cells, uint16_t byteCount, uint16_t row, uint16_t col,
                       uint16_t handle);
uint16_t VIOREADCELLSTR(uint8_t *buffer, const uint16_t *byteCount, uint16_t row, uint16_t col,
                        uint16_t handle);
uint16_t VIOREADCHARSTR(char *buffer, const uint16_t *count, uint16_t row, uint16_t col,
                        uint16_t handle);

// Scrolling.  lines/columns: 0 nothing, negative (or at least the height or
// width) the whole rectangle blank; freed cells are blanks (0x20) with the
// attribute byte of *cell (cell[1]).
uint16_t VIOSCROLLUP(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t lines,
                     const uint8_t *cell, uint16_t handle);
uint16_t VIOSCROLLDN(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t lines,
                     const uint8_t *cell, uint16_t handle);
uint16_t VIOSCROLLLF(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t columns,
                     const uint8_t *cell, uint16_t handle);
uint16_t VIOSCROLLRT(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, int16_t columns,
                     const uint8_t *cell, uint16_t handle);

// Keyboard.  Keys come from the test queue (headless.h), then the scripted
// keys, then the terminal; headless with nothing left every read gives Esc
// (0x1B, 0x01) at once.
uint16_t KBDCHARIN(KBDKEYINFO *key, uint16_t noWait, uint16_t handle);
uint16_t KBDPEEK(KBDKEYINFO *key, uint16_t handle);
uint16_t KBDFLUSHBUFFER(uint16_t handle);

// Sound and waiting.  DOSSLEEP waits in whole 55 ms clock ticks.  DOSBEEP
// rings the terminal's bell and waits for its duration; headless it neither
// rings nor waits.
uint16_t DOSBEEP(uint16_t frequency, uint16_t duration);
uint16_t DOSSLEEP(int32_t ms);
// Waits as DOSSLEEP, but no longer than until a key is waiting (looked at
// every 55 ms tick at most), for waits that a user may cut short.  Headless
// (and with the sleep skipped) the wait is counted as DOSSLEEP counts it
// and returns at once: a scripted run has no one to wait for.
uint16_t DosWaitOrKey(int32_t ms);

// Host queries and control (not part of the PC interface).

// True when no terminal shows the grid: QV_SCREEN=headless, no terminal
// could be opened, or a test started the headless screen.  A message that
// would wait for a key in a box is then written to standard error instead.
bool VioIsHeadless();

// True while the terminal shows the grid: from the first wait until the
// terminal is put back.  Before that, after it and headless, nobody sees
// what the grid holds.
bool VioGridShown();

// True when the environment asks for the headless screen (QV_SCREEN=
// headless), as opposed to having no terminal to show on.
bool VioHeadlessAsked();

// True when headless and the queued and scripted keys are used up: every
// further key read gives Esc at once.
bool VioKeysExhausted();

// Puts the terminal back as it was before the grid was shown (normal
// screen, cooked mode, cursor shown, colours reset) and writes out the
// standard output kept while the grid was shown.  Called by the screen's
// finish; also runs at exit and on fatal signals.  A later wait shows the
// grid again.
void VioRestoreTerminal();

// Brings the terminal up to date with the grid now (when it shows the
// grid); the waits do this by themselves.
void VioFlush();

// The mouse driver's services, from the terminal's mouse reports.
// VioMouseOn switches reporting on while the terminal shows the grid and
// answers whether there is a mouse (false headless).  VioMouseReleases
// gives the releases of button 0 (left) or 1 (right) since its last call;
// VioMouseMotion the motion since its last call, 8 units a cell, down and
// right positive.
bool VioMouseOn();
uint16_t VioMouseReleases(uint16_t button);
void VioMouseMotion(int16_t *rows, int16_t *cols);
// Beyond the driver's three: the grid cell the pointer was last reported
// on (false before the first report, and headless), and the wheel's steps
// since the last call (down positive; 0 headless).
bool VioMousePointer(int16_t *row, int16_t *col);
int16_t VioMouseWheel();

// Following the terminal's size, for a program that lays its screen out
// again (off at start: the grid keeps its size, a resize repaints).  Once
// on, a resize gives the grid the terminal's new size, held to the bounds
// above (the cells that fit kept, the others blank), and the next key read
// gives the key pair (0, VIO_SCAN_RESIZED), a scan code no keyboard gives.
constexpr uint8_t VIO_SCAN_RESIZED = 0xFE;
void VioFollowResize(bool on);
// The part of the grid the terminal shows: the grid's size, less where the
// terminal is smaller (narrower than 80 columns, say); the grid's size
// headless or when the terminal's is not known.
void VioVisibleSize(int16_t *rows, int16_t *cols);

// The divisor DOSBEEP programs into the timer for a frequency (1193180 /
// frequency; 0 for frequency 0).
uint16_t VioBeepDivisor(uint16_t frequency);
