// VIEW: the work of qvview.  Opens a help database named like the volume
// manager's index argument, finds the topic the command line names, and
// either shows it in the help viewer over the whole screen but its last row
// or prints it to standard output as plain UTF-8 text: the window's title
// first, then each line as the window's row shows it (a reference phrase
// as its shown text, without its target; the codes gone, malformed ones
// as the text the window shows), every byte as the code page 437 glyph
// the screen shows for it, so no control byte of a topic reaches the
// output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "help/hlp.h"

// Exit statuses.
constexpr int QVVIEW_OK = 0;        // shown or printed
constexpr int QVVIEW_NOT_FOUND = 1; // the topic is not in the database
constexpr int QVVIEW_USAGE = 2;     // usage error, or a database that cannot be opened

// The topic a command line names.  A text before the first colon is a
// volume symbol only when the volume table holds a volume of that symbol;
// otherwise the whole text is the topic symbol.  Without a topic: the
// Contents topic of the Contents volume (of all volumes when the table has
// no Contents volume).
struct ViewTarget {
    std::string volume; // empty: every volume
    std::string topic;
};

// Opens the database and checks its version; null after a message on
// standard error.
Hlp *ViewOpen(const char *index);
ViewTarget ViewResolve(Hlp *hlp, const char *arg);
// Installs the bindings of the binding file, or the defaults for null;
// false (after a message) when the file cannot be opened.
bool ViewBindings(const char *file);

// The topic as printed text: the window's title, then each line as the
// window shows it (HlpShownText), each ended by a line feed.  QVVIEW_OK
// or QVVIEW_NOT_FOUND (after a message on standard error).
int ViewPrintText(Hlp *hlp, const ViewTarget &target, std::string *text);
int ViewPrint(Hlp *hlp, const ViewTarget &target);
int ViewShow(Hlp *hlp, const ViewTarget &target);
// Offers the topics in the pop-up menu under the title (a single one is
// shown at once) and shows the one chosen; Esc from it comes back to the
// menu, Esc at the menu (or q anywhere) ends with QVVIEW_OK.
// QVVIEW_NOT_FOUND for no topic.
int ViewShowChoice(Hlp *hlp, const std::vector<ViewTarget> &targets, const char *title);

// Offers the targets in the pop-up menu under the title, topic and volume
// in aligned columns; the number of the one chosen, -1 after Esc (or for
// no target).
int16_t ViewChooseTarget(const std::vector<ViewTarget> &targets, const char *title);

// Appends the bytes as the glyphs the screen shows for them, and a line end.
void ViewAppendGlyphs(std::string *text, const char *bytes, size_t n);
