// HLPVIEW: the viewer's key loop, following reference phrases, writing a
// topic to a file and window titles with key bindings.  The page and its
// moves are hlppage's; the codes of a line are hlptext's.
#include "viewer/hlpview.h"

#include <cstdio>
#include <cstring>

#include "forms/iou.h"
#include "forms/menu.h"
#include "help/contents.h"
#include "viewer/hlppage.h"
#include "viewer/hlptext.h"
#include "help/xbtree.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "keys/zkkb.h"
#include "platform/qvassert.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "screen/vidbox.h"
#include "util/file.h"
#include "util/memapi.h"

int16_t iMaxExploreDepth = 10;
HlpViewHook hlpViewHook = nullptr;
int16_t lookupKeyBinding = 1;

void HlpTitleWithBinding(const char *title, char *out, size_t size) {
    if (size == 0)
        return;
    const char *binding = "";
    if (lookupKeyBinding != 0)
        binding = lookup_function(lookup_func_name(title));
    if (binding[0] != '\0')
        std::snprintf(out, size, "%s (Key Binding: %s)", title, binding);
    else
        std::snprintf(out, size, "%s", title);
}

void HlpLineReferenceText(Hlp *hlp, const char *topic, const HlpLocation *loc, char *out,
                          size_t size) {
    // The volume number comes from the index: a number the table does not
    // hold names no file.
    const char *file = "";
    if (loc->volume >= 0 && loc->volume < static_cast<int16_t>(hlp->volCount))
        file = hlp->volumes[loc->volume].file;
    std::snprintf(out, size, "Title: %s\nFile: %s\nLine: %lu\n", topic, file,
                  static_cast<unsigned long>(loc->offset));
}

// ---------------------------------------------------------------- the loop

namespace {

// One level of the chain: its window and page, and the names it was asked
// for (for the hook).
struct Viewer {
    Hlp *hlp;
    WinRect rect; // this level's, and every deeper one's
    Window *win;
    HlpTopicPos pos;
    uint8_t attr, refAttr, selAttr, headAttr;
    int16_t depth;
    const char *volumeSymbol;
    const char *topicSymbol;
};

// Set when the hook ends the whole chain: every level leaves as the
// deeper one returns; cleared when the first viewer ends.
bool quitting = false;

// Tells the hook of an event; HLP_HOOK_GO_ON without one.
HlpHookAnswer CallHook(Viewer *v, HlpViewContext *ctx, HlpViewEvent event) {
    ctx->event = event;
    ctx->hlp = v->hlp;
    ctx->win = v->win;
    ctx->pos = &v->pos;
    ctx->rect = &v->rect;
    ctx->depth = v->depth;
    ctx->volumeSymbol = v->volumeSymbol;
    ctx->topicSymbol = v->topicSymbol;
    return hlpViewHook != nullptr ? hlpViewHook(ctx) : HLP_HOOK_GO_ON;
}

HlpHookAnswer Tell(Viewer *v, HlpViewEvent event, const char *text = nullptr) {
    HlpViewContext ctx{};
    ctx.text = text;
    return CallHook(v, &ctx, event);
}

void ShowLineReference(Hlp *hlp, const char *topic, const HlpLocation *loc) {
    char text[HLP_TITLE_SIZE];
    HlpLineReferenceText(hlp, topic, loc, text, sizeof text);
    uint8_t *save = VidBoxMessage(text, 2);
    KeyEat();
    VidRestoreWindow(save);
    MemFree(save);
}

// Makes the window for the topic at v->pos: its title from the header, the
// attributes, the frame drawn.  False (volume closed) when the header
// cannot be read or the window cannot be made.
bool OpenWindow(Viewer *v) {
    Hlp *hlp = v->hlp;
    char *symbol = nullptr, *file = nullptr;
    uint32_t line = 0;
    if (HlpAllocTopicInfo(hlp, v->pos.location.offset, &symbol, &file, &line) == 0) {
        HlpCloseVol(hlp, v->pos.location.volume);
        return false;
    }
    char title[HLP_TITLE_SIZE];
    HlpTitleWithBinding(symbol, title, sizeof title);
    MemFree(symbol);
    MemFree(file);
    v->win = WinNew(&v->rect, v->attr, title, "", HlpAtTopOfTopic, HlpAtEndOfTopic);
    if (v->win == nullptr) {
        HlpCloseVol(hlp, v->pos.location.volume);
        return false;
    }
    v->win->refAttr = v->refAttr;
    v->win->selAttr = v->selAttr;
    v->win->headAttr = v->headAttr;
    VidSetAttr(v->attr);
    v->win->fx(v->win, 0);
    return true;
}

void ScrollMarks(Viewer *v) {
    WinDisplayScrollBars(v->win, v->hlp, &v->pos);
}

// The page from the topic's first line, the cursor on its first phrase.
void StartPage(Viewer *v) {
    HlpPageStart(v->hlp, v->win, &v->pos);
    ScrollMarks(v);
}

// Redraws the page as it was (after a nested viewer or a message).
void Redisplay(Viewer *v) {
    displayHlpTitleFilename = 0;
    VidSetAttr(v->attr);
    v->win->fx(v->win, 0);
    HlpShowPage(v->hlp, v->win, &v->pos);
    HlpLoadCurLine(v->hlp, v->win, &v->pos);
}

// A copy of n characters of text (none for null), or null without memory.
char *CopyTarget(const char *text, int16_t n) {
    if (text == nullptr || n < 0)
        n = 0;
    char *copy = static_cast<char *>(MemMalloc(static_cast<uint16_t>(n + 1)));
    if (copy != nullptr) {
        if (n > 0)
            std::memcpy(copy, text, static_cast<size_t>(n));
        copy[n] = '\0';
    }
    return copy;
}

// Makes this viewer's volume current and open again after anything that
// may have run another viewer on the handle; false when it cannot be opened.
bool Reactivate(Viewer *v) {
    v->hlp->curVol = v->pos.location.volume;
    return HlpOpenVol(v->hlp, v->pos.location.volume, 0) != -1;
}

enum KeyOutcome { KEY_GO_ON, KEY_LEAVE, KEY_LOST };

// The target (n characters of topic and of volume) one level deeper;
// whether this viewer goes on, leaves (the hook ended the chain) or is
// lost (its volume could not be opened again).
KeyOutcome FollowTarget(Viewer *v, const char *topicText, int16_t topicLen, const char *volText,
                        int16_t volLen) {
    char *topic = CopyTarget(topicText, topicLen);
    char *volume = CopyTarget(volText, volLen);
    if (topic == nullptr || volume == nullptr) {
        MemFree(topic);
        MemFree(volume);
        ErrMessage("Out of memory, expanding topic");
    } else {
        HlpViewTopic(v->hlp, &v->rect, volume, topic, v->attr, v->refAttr, v->selAttr, v->headAttr,
                     static_cast<int16_t>(v->depth + 1));
        MemFree(topic);
        MemFree(volume);
        if (quitting)
            return KEY_LEAVE;
        if (!Reactivate(v))
            return KEY_LOST;
    }
    Redisplay(v);
    return KEY_GO_ON;
}

// Enter: the phrase under the cursor, one level deeper.
KeyOutcome Follow(Viewer *v) {
    Window *win = v->win;
    int16_t col = win->curCol;
    if (col < 0 || col >= HLP_WORK_LINE || abRefMap[col] == 0)
        return KEY_GO_ON;
    HlpLoadCurLine(v->hlp, win, &v->pos);
    if (iCurTopicLen <= 0)
        return KEY_GO_ON;
    return FollowTarget(v, pszCurTopic, iCurTopicLen, pszCurSymbol, iCurSymbolLen);
}

// The topic into the file, in the volume record format under the symbol
// "Contents".
void WriteTopicTo(Viewer *v, const char *name) {
    int16_t fd = FileCreate(name);
    if (fd == -1) {
        ErrMessagePrintf("Unable to create %s", FileShownName(name).c_str());
        return;
    }
    FileLseek(fd, 0, 0);
    FILESTATUS status{};
    uint32_t size =
        DOSQFILEINFO(fd, 1, &status, FILESTATUS_SIZE) == 0 ? get4(status.b + FST_SIZE) : 0;
    bool written = HlpWriteTopic(fd, size, CONTENTS_SYMBOL, 1, CONTENTS_SYMBOL, 0) == 0 &&
                   HlpDumpTopic(fd, v->hlp, &v->pos.location) == 0;
    FileClose(fd);
    if (!written)
        ErrMessagePrintf("Unable to write %s", FileShownName(name).c_str());
    else
        Tell(v, HLP_EVENT_WROTE, name);
}

// Alt+W: the file named at the prompt on the last row.  The prompt's help
// key may show help in a viewer of its own, which takes over the shared
// line buffers (so the name has a buffer of its own) and the handle's
// current volume; both are this viewer's again before it goes on (the
// row table HlpHelp keeps aside).  False when the volume cannot be opened
// again.
bool WriteTopic(Viewer *v) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VidXYClrLnPutStrSetCur(static_cast<int16_t>(rows - 1), 0, "File to write topic to:");
    char name[HLP_LINE_BUFFER] = "";
    int16_t typed = getstr(name);
    if (!Reactivate(v))
        return false;
    HlpLoadCurLine(v->hlp, v->win, &v->pos);
    if (typed > 0)
        WriteTopicTo(v, name);
    // The dump opens the topic's volume again; it stays the current one.
    v->hlp->curVol = v->pos.location.volume;
    return true;
}

KeyOutcome OnKey(Viewer *v, uint8_t ch, uint8_t scan);

// What the hook answered, done.
KeyOutcome OnAnswer(Viewer *v, HlpHookAnswer answer, const HlpViewContext &ctx) {
    switch (answer) {
    case HLP_HOOK_QUIT: quitting = true; return KEY_LEAVE;
    case HLP_HOOK_FOLLOW:
        return FollowTarget(v, ctx.followTopic, static_cast<int16_t>(std::strlen(ctx.followTopic)),
                            ctx.followVolume, static_cast<int16_t>(std::strlen(ctx.followVolume)));
    case HLP_HOOK_KEY: return OnKey(v, ctx.ch, ctx.scan);
    default: return KEY_GO_ON;
    }
}

// A key the loop does not take, for the hook.
KeyOutcome OtherKey(Viewer *v, uint8_t ch, uint8_t scan) {
    if (hlpViewHook == nullptr)
        return KEY_GO_ON;
    HlpViewContext ctx{};
    ctx.ch = ch;
    ctx.scan = scan;
    HlpHookAnswer answer = CallHook(v, &ctx, HLP_EVENT_KEY);
    // A key handed back that is no key of the loop's is dropped.
    if (answer == HLP_HOOK_KEY && ctx.ch == ch && ctx.scan == scan)
        return KEY_GO_ON;
    return OnAnswer(v, answer, ctx);
}

// Runs one key: whether the viewer goes on, ends on Esc, or ends because
// its volume could not be opened again.
KeyOutcome OnKey(Viewer *v, uint8_t ch, uint8_t scan) {
    Hlp *hlp = v->hlp;
    Window *win = v->win;
    HlpTopicPos *pos = &v->pos;
    if (ch == 0 || ch == KEY_EXTENDED) {
        switch (scan) {
        case SCAN_UP: HlpRefRowUp(hlp, win, pos); break;
        case SCAN_DOWN: HlpRefRowDown(hlp, win, pos); break;
        case SCAN_LEFT: HlpPrevRefInLine(hlp, win, pos); break;
        case SCAN_RIGHT: HlpNextRefInLine(hlp, win, pos); break;
        case SCAN_CTRL_LEFT: HlpPrevRef(hlp, win, pos); break;
        case SCAN_CTRL_RIGHT: HlpNextRef(hlp, win, pos); break;
        case SCAN_PGUP: HlpRefPageUp(hlp, win, pos); break;
        case SCAN_PGDN: HlpRefPageDown(hlp, win, pos); break;
        case SCAN_ALT_W: return WriteTopic(v) ? KEY_GO_ON : KEY_LOST;
        default: return OtherKey(v, ch, scan);
        }
        return KEY_GO_ON;
    }
    switch (ch) {
    case '8': HlpLineUp(hlp, win, pos); break;
    case '2': HlpLineDown(hlp, win, pos); break;
    case '4': HlpColLeft(hlp, win, pos); break;
    case '6': HlpColRight(hlp, win, pos); break;
    case '9': HlpPageUp(hlp, win, pos); break;
    case '3': HlpPageDown(hlp, win, pos); break;
    case KEY_ENTER: return Follow(v);
    case KEY_ESC: Tell(v, HLP_EVENT_LEAVING); return KEY_LEAVE;
    default: return OtherKey(v, ch, scan);
    }
    return KEY_GO_ON;
}

// The loop: a key at a time until the viewer ends.
KeyOutcome RunKeys(Viewer *v) {
    Tell(v, HLP_EVENT_OPENED);
    KeyOutcome outcome = KEY_GO_ON;
    while (outcome == KEY_GO_ON) {
        HlpViewContext ctx{};
        HlpHookAnswer ready = CallHook(v, &ctx, HLP_EVENT_READY);
        if (ready != HLP_HOOK_GO_ON) {
            outcome = OnAnswer(v, ready, ctx);
        } else {
            uint8_t scan = 0;
            uint8_t ch = static_cast<uint8_t>(KeyGet(&scan));
            outcome = OnKey(v, ch, scan);
        }
        QV_ASSERT(outcome != KEY_GO_ON || HlpPageSound(v->win));
        if (outcome == KEY_GO_ON)
            ScrollMarks(v);
    }
    return outcome;
}

} // namespace

int16_t HlpViewTopic(Hlp *hlp, const WinRect *rect, const char *volumeSymbol,
                     const char *topicSymbol, uint8_t attr, uint8_t refAttr, uint8_t selAttr,
                     uint8_t headAttr, int16_t depth) {
    if (depth > iMaxExploreDepth) {
        ErrMessagePrintf("Unable to provide help. Maximum explore depth of %d exceeded",
                         iMaxExploreDepth);
        return HLP_VIEW_FAILED;
    }
    Viewer v{hlp,     *rect,    nullptr, {},           attr,       refAttr,
             selAttr, headAttr, depth,   volumeSymbol, topicSymbol};
    int16_t found = HlpLookupTopic(hlp, volumeSymbol, topicSymbol, 1, &v.pos.location);
    if (found != 0)
        return found;
    if (v.pos.location.flagA != 0) {
        ShowLineReference(hlp, topicSymbol, &v.pos.location);
        return HLP_VIEW_DONE;
    }
    hlp->curVol = v.pos.location.volume;
    displayHlpTitleFilename = 0;
    if (!OpenWindow(&v))
        return HLP_VIEW_FAILED;
    StartPage(&v);
    KeyOutcome outcome = RunKeys(&v);
    if (outcome == KEY_LEAVE)
        HlpCloseVol(hlp, v.pos.location.volume);
    WinFree(v.win);
    if (depth == 0)
        quitting = false;
    return outcome == KEY_LEAVE ? HLP_VIEW_DONE : HLP_VIEW_FAILED;
}
