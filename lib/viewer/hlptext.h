// HLPTEXT: the text codes of topic lines.  A topic line is plain text in
// which codes introduced by the format character (cFormatChar, "%") switch
// attributes and mark reference phrases that name other topics.  This
// module interprets them in one pass per line: HlpAnalyzeBuffer draws a line
// into a window row (or only scans it), numbers the line's phrases and, for
// the window's cursor row, records which screen columns belong to which
// phrase and the target of the phrase under the cursor.  Two plain texts
// of a line for printing: HlpShownText, the text the window row shows (a
// reader's print, qvview --print and --search), made by the same pass as
// the drawing; and HlpRemoveCodes, the documentation generator's rule for
// its manual, which keeps a phrase's target.
//
// Codes (F the format character; the letter may be given in either case):
//
//   Code           Drawing (and HlpShownText)           Removed by HlpRemoveCodes
//   -------------  -----------------------------------  -------------------------
//   F A h l        current attribute = 0xhl (colour     all four characters
//                  adapters only); a hex digit is 0-9,
//                  A-F, a-f, anything else counts as 0;
//                  an incomplete code at the line's
//                  end shows nothing
//   F B            bold bit (0x08) inverted             both
//   F K            blink bit (0x80) inverted            both
//   F V            back to the line's base attribute    both
//   F T ... F T    reference phrase, below              the two codes; the text
//                                                       between stays whole
//   F other        F shown, other is ordinary text      the F (other stays)
//                  (F F: the second F starts a code)
//   F at line end  F shown                              the F
//
// Reference phrases (the text between the codes holds no F):
//
//   Form                      Shown   Target topic   Target volume
//   ------------------------  ------  -------------  -------------
//   F T text F T              text    text           none
//   F T topic=text F T        text    topic          none
//   F T volume:topic=text F T text    topic          volume
//
// A colon splits the target only before an equals sign.  An unterminated
// phrase (no second F) and one whose second F is followed by another letter
// are shown as plain text.
//
// Heading lines start with the byte 0xFF (the topic reader makes them from
// headers): drawn as an A code in the window's headAttr followed by the
// rest of the line (HlpShownText puts the same four characters in front,
// so tabs expand and a long heading is cut as in the window);
// HlpRemoveCodes drops the 0xFF.
//
// Work buffers are 256 bytes: a line that would grow past them (a 254-byte
// heading with its attribute code in front, tab expansion) is cut at the
// buffer, never written past it.  Tabs are expanded at the hard tab stops
// (util/tab.h) by both functions; without stops a tab stays 0x09.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "screen/win.h"

constexpr int HLP_WORK_LINE = 256;    // szWorkLine, abRefMap
constexpr int HLP_MAX_ROWS = 100;     // aiRowRefCount: screen rows 0 to 99
constexpr uint8_t HLP_HEADING = 0xFF; // first byte of a heading line

// Globals of the viewer, shared by every viewer on the screen (nested ones
// too); they describe the window row at which curRow stands and stay valid
// until that row is analysed again:
//
//   Name           Meaning
//   -------------  ------------------------------------------------------
//   cFormatChar    the format character (0x25)
//   iTopicCount    complete phrases met so far in the line analysed last
//   pszCurTopic    target topic of the selected phrase (into szWorkLine),
//   iCurTopicLen   or null and 0
//   pszCurSymbol   target volume of the selected phrase, or null and 0
//   iCurSymbolLen
//   szWorkLine     private copy of the line being analysed
//   abRefMap       cursor row, per screen column: 0 no phrase, k the k-th
//                  phrase of the row (from 1); columns from 256 on are not
//                  recorded
//   aiRowRefCount  per screen row: the number of phrases of its line
extern uint8_t cFormatChar;
extern int16_t iTopicCount;
extern char *pszCurTopic;
extern int16_t iCurTopicLen;
extern char *pszCurSymbol;
extern int16_t iCurSymbolLen;
extern char szWorkLine[HLP_WORK_LINE];
extern uint8_t abRefMap[HLP_WORK_LINE];
extern int16_t aiRowRefCount[HLP_MAX_ROWS];

// Interprets the len bytes of text as the line of window row row, starting
// at screen column col (the viewer passes inner left); draw non-zero draws
// it, 0 only scans.  Drawing clears the row from col to the inside's right
// edge first, writes each run of plain text with one call, shows phrases in
// refAttr (selAttr for the one under curCol on curRow) and leaves the
// current attribute as it found it.  Sets iTopicCount; on curRow also
// abRefMap and the targets.
//
// Phrases are placed at their columns in the line whether drawn or scanned,
// so a scan gives the same map as the drawing.  A phrase that reaches past
// the inside's right edge is recorded up to that edge; the first phrase
// lying wholly beyond it takes the edge column when that is free, so the
// cursor can reach it there (nothing of it is drawn outside the window).
void HlpAnalyzeBuffer(Window *win, int16_t row, int16_t col, int16_t len, const char *text,
                      int16_t draw);
// HlpAnalyzeBuffer drawing (Show) or scanning (Scan), then
// aiRowRefCount[row] = iTopicCount; returns the count.
int16_t HlpShowLine(Window *win, int16_t row, int16_t col, int16_t len, const char *text);
int16_t HlpScanLine(Window *win, int16_t row, int16_t col, int16_t len, const char *text);

// The text a window row shows for a topic line, cell for cell as drawn
// (from the row's first column, not cut at any window's edge): tabs
// expanded at the hard tab stops as the drawing expands them, a heading's
// 0xFF and every code that takes effect dropped, a phrase as its shown
// text only, malformed codes ("100% sure", a lone F at the end, an
// unterminated phrase, F T abc F X) as the plain text the window shows;
// a NUL byte, and the rest of the run of text it stands in, as the blank
// cells the drawing leaves there.
// The same pass as HlpAnalyzeBuffer, on a private copy: no viewer global
// changes.  Writes at most outSize - 1 bytes and a NUL to out; returns the
// length written (0, writing nothing, for outSize 0 or less).  A text
// longer than 255 bytes is cut there; len below 0 counts as 0.
int16_t HlpShownText(const char *text, int16_t len, char *out, int16_t outSize);

// The documentation generator's plain text of a topic line, as the table
// above says (not what the window shows): a heading's 0xFF dropped, tabs
// expanded (at the hard tab stops the caller has set), codes removed, the
// text of phrases kept whole with its target ("topic=text" stays as
// written).  Every format character is dropped, also one before a byte
// that starts no code (that byte stays, and a second format character
// starts a code of its own: "100% sure" prints as "100 sure").  Writes at
// most outSize - 1 bytes and a NUL to out; returns the length written.  A
// text longer than 255 bytes is cut there; len below 0 counts as 0.
int16_t HlpRemoveCodes(const char *text, int16_t len, char *out, int16_t outSize);

// A complete reference phrase of a line, as the viewer would follow it:
// the text between its codes as written, and its targets (volume empty
// when the phrase names none).
struct HlpPhrase {
    std::string written; // between the two F T codes
    std::string volume;
    std::string topic;
};

// A phrase as pieces of the line's working copy, valid during the call
// that hands it over.
struct HlpPhraseText {
    const char *written;
    int16_t writtenLen;
    const char *volume; // volumeLen 0: none
    int16_t volumeLen;
    const char *topic;
    int16_t topicLen;
};

// The complete phrases of a line, left to right, read by the same rules as
// HlpAnalyzeBuffer (a heading's 0xFF and tabs treated as it treats them):
// handed to each one by one, or returned as a list.
void HlpEachPhrase(const char *text, int16_t len, void (*each)(void *ctx, const HlpPhraseText &),
                   void *ctx);
std::vector<HlpPhrase> HlpLinePhrases(const char *text, int16_t len);

// A run of cells of a line as the window draws it: the cells (a NUL byte
// and the rest of its run as the blanks the drawing leaves), the column it
// starts at, the attribute it is drawn in on a colour adapter (refAttr
// for a phrase), and for a phrase its number k (from 1) and its pieces;
// phrase 0 and empty pieces for plain text.  Valid during the call.
struct HlpRun {
    const char *text;
    int16_t len;
    int16_t col;
    uint8_t attr;
    int16_t phrase;
    HlpPhraseText target;
};

// The runs of a line, left to right, by the same pass as the drawing of a
// row that is not the cursor row, in a window whose attributes are base
// (the attribute current at the line's start), refAttr and headAttr, on
// a colour adapter.  Their cells joined are HlpShownText's text.
void HlpEachRun(const char *text, int16_t len, uint8_t base, uint8_t refAttr, uint8_t headAttr,
                void (*each)(void *ctx, const HlpRun &), void *ctx);
