// HLPVIEW: the help viewer's key loop.  HlpViewTopic looks a topic up,
// opens a window for it and runs the keys: the page moves (hlppage.h),
// Enter to follow the selected reference phrase (a viewer one level deeper,
// in the same rectangle), Alt+W to write the topic to a file in the volume
// record format, Esc to leave.  A line-reference entry is shown in a box
// instead.  The window title names the key binding of an editor function
// of the same name.
//
// Invariants of the chain of viewers:
//  1. Depth 0 is the first viewer; at most iMaxExploreDepth + 1 viewers
//     are nested, and a request one deeper is refused before any lookup.
//  2. Each level owns its window and topic position; the shared line
//     buffers and phrase tables belong to the innermost viewer, and a
//     level rebuilds them (redraws its page) when it becomes active again.
//  3. On return from a nested viewer the outer one shows the same top
//     line, cursor row and column as before.
//
// A program may extend the loop with one hook (hlpViewHook, null by
// default: the loop is then exactly as above).  The hook is told of a few
// events and gets every key the loop does not take; what it answers can
// end the whole chain, open a topic one level deeper, or run a key as if
// typed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "help/hlp.h"
#include "viewer/hlppage.h"
#include "screen/win.h"

extern int16_t iMaxExploreDepth; // 10
extern int16_t lookupKeyBinding; // 1: titles name an editor function's binding

// Room for a title with its binding: a symbol of up to 127 characters, the
// words around the binding and a binding text of up to 255.
constexpr int HLP_TITLE_SIZE = 400;

// Results of HlpViewTopic besides the lookup's own (xbtree.h).
constexpr int16_t HLP_VIEW_DONE = 0;   // Esc, or a line reference shown
constexpr int16_t HLP_VIEW_FAILED = 1; // too deep, header unreadable, volume lost

// The window title for a topic title, in out (size bytes, cut to fit):
// "title (Key Binding: keys)" when lookupKeyBinding is set and the title
// names an editor function bound to a key, else the title.
void HlpTitleWithBinding(const char *title, char *out, size_t size);

// The text of the box shown for a line-reference entry (title, file of the
// entry's volume, line), in out (size bytes, cut to fit).
void HlpLineReferenceText(Hlp *hlp, const char *topic, const HlpLocation *loc, char *out,
                          size_t size);

// ---------------------------------------------------------------- the hook

enum HlpViewEvent : int16_t {
    HLP_EVENT_OPENED,  // a topic's page is drawn, before its first key
    HLP_EVENT_READY,   // the loop is about to wait for a key
    HLP_EVENT_KEY,     // a key the loop does not take (ch, scan)
    HLP_EVENT_LEAVING, // Esc: this viewer is about to end
    HLP_EVENT_WROTE,   // Alt+W wrote the topic into the file named by text
};

// What the hook answers (only HLP_EVENT_KEY and HLP_EVENT_READY answers
// other than HLP_HOOK_GO_ON are acted on).
enum HlpHookAnswer : int16_t {
    HLP_HOOK_GO_ON,  // nothing more to do
    HLP_HOOK_QUIT,   // every viewer of the chain ends, as after Esc
    HLP_HOOK_FOLLOW, // open followVolume:followTopic one level deeper
    HLP_HOOK_KEY,    // run ch and scan as the loop's own key
};

// One viewer as its hook sees it.  The hook may move the page (pos, the
// window's cursor) and the window (win->outer and inner, and rect, which
// deeper viewers get) as long as it leaves the page's invariants kept.
struct HlpViewContext {
    HlpViewEvent event;
    Hlp *hlp;
    Window *win;
    HlpTopicPos *pos;
    WinRect *rect;
    int16_t depth;
    const char *volumeSymbol; // as the viewer was asked for the topic
    const char *topicSymbol;
    uint8_t ch, scan;                      // the key (HLP_EVENT_KEY; HLP_HOOK_KEY sets them)
    const char *text;                      // the file written (HLP_EVENT_WROTE)
    char followVolume[HLP_MAX_SYMBOL + 1]; // HLP_HOOK_FOLLOW: empty for all volumes
    char followTopic[HLP_MAX_SYMBOL + 1];
};

typedef HlpHookAnswer (*HlpViewHook)(HlpViewContext *ctx);
extern HlpViewHook hlpViewHook; // null: no hook

int16_t HlpViewTopic(Hlp *hlp, const WinRect *rect, const char *volumeSymbol,
                     const char *topicSymbol, uint8_t attr, uint8_t refAttr, uint8_t selAttr,
                     uint8_t headAttr, int16_t depth);
