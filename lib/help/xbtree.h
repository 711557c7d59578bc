// XBTREE: finding a topic by its symbol and reading it line by line.
// HlpLookupTopic searches the help index for a symbol, lets the user pick
// one volume through the topic chooser when several hold it, opens the topic's
// volume and fills a topic location record.  HlpGetNextLine,
// HlpGetPrevLine and HlpGetCurLine read the records of the handle's
// current volume (layout in hlp.h), one line per call, in either
// direction; HlpAllocTopicInfo reads one topic header.  HlpBtreeDelete
// marks one symbol's entry of a volume deleted.
//
// Volume files are untrusted: a record whose lengths run outside the file,
// a header whose symbol or source name would not fit the line buffers
// below, an unknown marker code or a backward step that would not move
// back ends the reading with -1 (and, for an unknown code, a message);
// nothing is read or written outside a buffer and every loop moves its
// address at least two bytes towards one end of the file.
#pragma once
#include <cstdint>
#include "btree/btree.h"
#include "help/hlp.h"

// Line buffers of the readers: a text line has at most 254 characters; a
// title line (a header delivered as a line) is 0xFF, the symbol and, with
// displayHlpTitleFilename, a blank, the source name and "(line)".
constexpr int HLP_LINE_BUFFER = 256;     // text lines and titles without file names
constexpr int HLP_TITLE_BUFFER = 400;    // titles with file names
constexpr uint8_t HLP_TITLE_MARK = 0xFF; // first byte of a title line

// Reading switches (all 0 at start; kept until changed):
//   hlpIgnoreEndOfTopic      1: end-of-topic records are stepped over
//   displayHlpTopic          1: first headers are delivered as title lines
//                            (except the topic's own header)
//   displayHlpSubTopic       1: alias headers are treated like first
//                            headers; 0: always skipped
//   displayHlpTitleFilename  1: titles carry the source name and line
// topicIndicator is set by HlpGetNextLine: 3 at the start of each call, 1
// when it meets a first header, 2 when it meets an alias header.
// lLastAddr is HlpGetNextLine's running position: the address of the
// record it examined last (the start of the line it delivered).
extern int16_t hlpIgnoreEndOfTopic;
extern int16_t displayHlpTopic;
extern int16_t displayHlpSubTopic;
extern int16_t displayHlpTitleFilename;
extern int16_t topicIndicator;
extern int32_t lLastAddr;

// Looks symbol up (mode as XBtreeSearch; 1 exact).  With a volume symbol
// (not null, not empty) only that volume's entry counts; otherwise every
// volume holding the symbol is offered to the topic chooser, titled with
// the symbol (no choice for a single one).  Results: 0 found, location filled
// and the topic's volume open (or the entry names a text file line, flag
// A, and nothing was opened); 1 not in the given volume, or a volume
// could not be opened ("Unable to open Volume: %d %s"); 2 the choice was
// cancelled or no volume holds the symbol.  The caller makes
// location->volume the current volume before reading.
// One topic a lookup offers: a volume holding the symbol.
struct HlpTopicChoice {
    char *symbol;          // the symbol of the topic's first header
    const char *volSymbol; // the symbol of its volume
    uint32_t pointer;      // the index entry's data pointer
};

// Picks one of count (2 or more) choices, offered under the title: its
// index, or -1 when the user cancels.  A program's start-up installs one
// (the menus' MenuChooseTopic, forms/menu.h, for one that shows them);
// while none is installed every choice is cancelled.
typedef int16_t (*HlpTopicChooser)(const char *title, const HlpTopicChoice *choices, int16_t count);
extern HlpTopicChooser hlpTopicChooser;

int16_t HlpLookupTopic(Hlp *hlp, const char *volSymbol, const char *symbol, int16_t mode,
                       HlpLocation *location);
// Reads the header at offset in the current volume: *symbol and *file
// get allocated texts (the caller frees them), *line the source line.
// 1, or 0 (nothing allocated) when no header stands at the offset.
int16_t HlpAllocTopicInfo(Hlp *hlp, uint32_t offset, char **symbol, char **file, uint32_t *line);

// The readers take the address of a record in the current volume, a line
// buffer (or null to skip) and the topic's position (or null): its offset
// is that of the topic's own first header, which is never delivered.
//   HlpGetNextLine: delivers the line at the address; the address of the
//     next line, or -1 when the topic has no further line (the line has
//     still been delivered) or nothing could be delivered.
//   HlpGetPrevLine: address is the start of a line; delivers the line
//     above it and returns that line's start; -1 at the start of the
//     topic or of the file.
//   HlpGetCurLine: as HlpGetNextLine, then leaves the volume positioned
//     at the address and returns it.
int32_t HlpGetNextLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic);
int32_t HlpGetPrevLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic);
int32_t HlpGetCurLine(Hlp *hlp, int32_t address, char *buf, const HlpLocation *topic);

// Marks the first live entry of symbol whose data pointer names volume
// deleted: 1 when one was (or the symbol is empty), 0 when none.
int16_t HlpBtreeDelete(BTREE *tree, const char *symbol, int16_t length, int16_t volume);
