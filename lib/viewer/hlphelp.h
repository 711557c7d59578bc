// HLPHELP: asking for help.  Finds and opens the application's help
// database on the first request (the file name and two environment
// variables the application names), checks its version, and shows a topic
// in a help window above or below the cursor with the screen saved and put
// back around the viewer.  HlpHelp and HlpHlp show any topic in any
// rectangle.  The menus and the line editor reach zk_help through the
// forms layer's help hook, which a program's start-up installs
// (viewer/start.h); nothing below the viewer includes this header.
//
// The help database is opened once and stays open (hlpHandle); a request
// that fails to open it leaves hlpHandle null, so the next one tries again.
#pragma once
#include <cstdint>

#include "help/hlp.h"

extern Hlp *hlpHandle;          // the open help database, or null
extern const char *hlpFilename; // the help file looked for; null: no help
extern const char *ZKHLP;       // variable holding the help file's full name
extern const char *ZKDIR;       // variable holding the help file's directory

constexpr int HLP_HBUF_SIZE = 256;
extern char hbuf[HLP_HBUF_SIZE]; // the help file's name, then the help number

// The version the index's header data must begin with (case ignored).
constexpr const char *HLP_VERSION = "Version 3.0";
constexpr int HLP_VERSION_LEN = 11;

// Attributes of the help window, by adapter (colour and monochrome).
struct HlpAttrs {
    uint8_t attr, refAttr, selAttr, headAttr;
};
extern const HlpAttrs hlpColourAttrs; // 0x17 0x13 0x31 0x1E
extern const HlpAttrs hlpMonoAttrs;   // 0x07 0x70 0xF0 0x70
// The attributes for the screen's adapter (VidGetConfig).
const HlpAttrs &HlpAdapterAttrs();

// 1 when the header data of hlp's index begins with HLP_VERSION; the
// header data is read into hbuf.
int16_t HlpVersionOk(Hlp *hlp);

void HelpFileOpen();
void zk_help(int16_t number);
uint8_t HlpHelp(Hlp *hlp, const char *volumeSymbol, const char *topicSymbol, int16_t top,
                int16_t left, int16_t bottom, int16_t right, uint8_t attr, uint8_t refAttr,
                uint8_t selAttr, uint8_t headAttr);
// HlpHlp returns the viewer's result (hlpview.h); HlpHelp keeps it here.
int16_t HlpHlp(Hlp *hlp, const char *volumeSymbol, const char *topicSymbol, int16_t top,
               int16_t left, int16_t bottom, int16_t right, uint8_t attr, uint8_t refAttr,
               uint8_t selAttr, uint8_t headAttr);
extern int16_t hlpHelpResult;
