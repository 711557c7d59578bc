// VIEW: opening the database, naming the topic, printing it and showing
// it (see view.h).
#include "view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "btree/btree.h"
#include "forms/menu.h"
#include "help/contents.h"
#include "viewer/hlphelp.h"
#include "viewer/hlptext.h"
#include "viewer/hlpview.h"
#include "help/xbtree.h"
#include "keys/zkkb.h"
#include "platform/cp437.h"
#include "platform/vio.h"
#include "reader.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"

static void Complain(const char *format, const char *a, const char *b = "") {
    std::fprintf(stderr, "qvview: ");
    std::fprintf(stderr, format, a, b);
    std::fputc('\n', stderr);
}

// The index file's name for the argument as the host knows it (the
// argument itself when it makes no name).
static std::string IndexName(const char *index) {
    Hlp *probe = HlpNew(index);
    std::string name = probe != nullptr ? FileShownName(probe->name) : index;
    MemFree(probe);
    return name;
}

Hlp *ViewOpen(const char *index) {
    Hlp *hlp = HlpOpenReadOnly(index);
    if (hlp == nullptr) {
        Complain("cannot open the help database %s", IndexName(index).c_str());
        return nullptr;
    }
    if (HlpVersionOk(hlp) == 0) {
        Complain("%s: Out of date help file", IndexName(index).c_str());
        HlpClose(hlp);
        return nullptr;
    }
    return hlp;
}

static bool HasVolume(Hlp *hlp, const std::string &symbol) {
    char none[HLP_NAME_SIZE] = "";
    return !symbol.empty() && HlpLookupVol(hlp, symbol.c_str(), none) != -1;
}

ViewTarget ViewResolve(Hlp *hlp, const char *arg) {
    ViewTarget t;
    if (arg == nullptr) {
        t.topic = CONTENTS_SYMBOL;
        if (HasVolume(hlp, t.topic))
            t.volume = t.topic;
        return t;
    }
    t.topic = arg;
    const char *colon = std::strchr(arg, ':');
    if (colon != nullptr && HasVolume(hlp, std::string(arg, colon))) {
        t.volume.assign(arg, colon);
        t.topic = colon + 1;
    }
    return t;
}

bool ViewBindings(const char *file) {
    if (file == nullptr) {
        init_zk_kb();
        return true;
    }
    int16_t fd = FileOpen(file, 0, 2);
    if (fd == -1) {
        Complain("cannot open the key binding file %s", file);
        return false;
    }
    read_in_key_bindings(fd);
    return true;
}

// ---------------------------------------------------------------- printing

// Appends the bytes as the glyphs the screen shows for them, and a line end.
void ViewAppendGlyphs(std::string *text, const char *bytes, size_t n) {
    char glyph[4];
    for (size_t i = 0; i < n; i++)
        text->append(glyph, TermGlyph(static_cast<uint8_t>(bytes[i]), glyph));
    text->push_back('\n');
}

// A topic line as the viewer's window row shows it: phrases as their shown
// text, no codes, tabs expanded as the window expands them.
static void AppendShown(std::string *text, const char *line) {
    char shown[HLP_LINE_BUFFER];
    int16_t len = HlpShownText(line, static_cast<int16_t>(std::strlen(line)), shown,
                               static_cast<int16_t>(sizeof shown));
    ViewAppendGlyphs(text, shown, static_cast<size_t>(len));
}

// The topic's lines from the one after its header on.  The reader writes a
// NUL into the buffer whenever it delivers a line, so a buffer without one
// means the topic had no (further) line.
static void AppendLines(Hlp *hlp, const HlpLocation *loc, std::string *text) {
    char line[HLP_LINE_BUFFER];
    for (int32_t at = static_cast<int32_t>(loc->offset); at != -1;) {
        std::memset(line, 1, sizeof line);
        int32_t next = HlpGetNextLine(hlp, at, line, loc);
        if (std::memchr(line, 0, sizeof line) == nullptr)
            break;
        AppendShown(text, line);
        at = next > at ? next : -1;
    }
}

static void AppendLineReference(Hlp *hlp, const ViewTarget &target, const HlpLocation *loc,
                                std::string *text) {
    char box[HLP_TITLE_SIZE];
    HlpLineReferenceText(hlp, target.topic.c_str(), loc, box, sizeof box);
    for (const char *p = box; *p != '\0';) {
        const char *end = std::strchr(p, '\n');
        size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        ViewAppendGlyphs(text, p, n);
        p += n + (end != nullptr ? 1 : 0);
    }
}

// 1 when the index holds the symbol at all.
static bool InIndex(Hlp *hlp, const std::string &symbol) {
    uint32_t datum = 0;
    if (symbol.empty() || symbol.size() > HLP_MAX_SYMBOL || !HlpReadBegin(hlp))
        return false;
    bool found = XBtreeSearch(hlp->index, symbol.c_str(), static_cast<int16_t>(symbol.size()),
                              BTREE_EXACT, &datum) == 1;
    HlpReadEnd(hlp);
    return found;
}

static int NotFound(const ViewTarget &target) {
    if (target.volume.empty())
        Complain("%s not found", target.topic.c_str());
    else
        Complain("%s not found in volume %s", target.topic.c_str(), target.volume.c_str());
    return QVVIEW_NOT_FOUND;
}

int ViewPrintText(Hlp *hlp, const ViewTarget &target, std::string *text) {
    HlpLocation loc{};
    if (!InIndex(hlp, target.topic) ||
        HlpLookupTopic(hlp, target.volume.c_str(), target.topic.c_str(), 1, &loc) != 0)
        return NotFound(target);
    if (loc.flagA != 0) {
        AppendLineReference(hlp, target, &loc, text);
        return QVVIEW_OK;
    }
    hlp->curVol = loc.volume;
    displayHlpTitleFilename = 0;
    char *symbol = nullptr, *file = nullptr;
    uint32_t line = 0;
    if (HlpAllocTopicInfo(hlp, loc.offset, &symbol, &file, &line) == 0) {
        HlpCloseVol(hlp, loc.volume);
        return NotFound(target);
    }
    char title[HLP_TITLE_SIZE];
    HlpTitleWithBinding(symbol, title, sizeof title);
    MemFree(symbol);
    MemFree(file);
    ViewAppendGlyphs(text, title, std::strlen(title));
    AppendLines(hlp, &loc, text);
    HlpCloseVol(hlp, loc.volume);
    return QVVIEW_OK;
}

int ViewPrint(Hlp *hlp, const ViewTarget &target) {
    // Nothing is shown: messages go to standard error only, without a beep
    // (the program's hooks wait for no key and print the first of several
    // volumes holding the topic).
    errBeepFlag = 0;
    std::string text;
    int status = ViewPrintText(hlp, target, &text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return status;
}

// ---------------------------------------------------------------- showing

// Starts the screen for the viewer: messages wait in a box.
static void StartScreen() {
    VidInit();
    ErrInit();
    errPauseLen = -1;
}

// Shows the topic over the whole screen but its last row; the viewer's
// result as a status.
static int ShowOnScreen(Hlp *hlp, const ViewTarget &target) {
    int16_t rows, cols;
    ReaderScreen(&rows, &cols);
    const HlpAttrs &a = HlpAdapterAttrs();
    HlpHelp(hlp, target.volume.c_str(), target.topic.c_str(), 0, 0, static_cast<int16_t>(rows - 2),
            static_cast<int16_t>(cols - 1), a.attr, a.refAttr, a.selAttr, a.headAttr);
    // The index holds the topic, so a lookup result of 2 is the user's Esc
    // at the choice of volumes: nothing failed.
    // The viewer has said what was not found, in its box (standard error
    // keeps it once the terminal is back).
    return hlpHelpResult == 0 || hlpHelpResult == 2 ? QVVIEW_OK : QVVIEW_NOT_FOUND;
}

int ViewShow(Hlp *hlp, const ViewTarget &target) {
    if (!InIndex(hlp, target.topic))
        return NotFound(target);
    StartScreen();
    int status = ShowOnScreen(hlp, target);
    VidFinish();
    return status;
}

int16_t ViewChooseTarget(const std::vector<ViewTarget> &targets, const char *title) {
    if (targets.empty())
        return -1;
    int16_t count = targets.size() > 0x7FFF ? 0x7FFF : static_cast<int16_t>(targets.size());
    // The topic column as wide as its widest entry (up to a symbol's
    // greatest length), so that the volumes stand in a column of their own.
    size_t width = 0;
    for (int16_t i = 0; i < count; i++)
        width = std::max(width, targets[static_cast<size_t>(i)].topic.size());
    width = std::min<size_t>(width, HLP_MAX_SYMBOL);
    std::vector<std::string> shown(static_cast<size_t>(count));
    std::vector<HlpTopicChoice> choices(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; i++) {
        const ViewTarget &t = targets[static_cast<size_t>(i)];
        std::string &s = shown[static_cast<size_t>(i)];
        s = t.topic;
        if (s.size() < width)
            s.append(width - s.size(), ' ');
        choices[static_cast<size_t>(i)] =
            HlpTopicChoice{s.data(), t.volume.c_str(), static_cast<uint32_t>(i)};
    }
    return hlpTopicChooser(title, choices.data(), count);
}

int ViewShowChoice(Hlp *hlp, const std::vector<ViewTarget> &targets, const char *title) {
    if (targets.empty())
        return QVVIEW_NOT_FOUND;
    StartScreen();
    int status = QVVIEW_OK;
    if (targets.size() == 1) {
        status = ShowOnScreen(hlp, targets[0]);
    } else {
        ReaderClearQuit();
        for (;;) {
            int16_t choice = ViewChooseTarget(targets, title);
            if (choice < 0)
                break;
            status = ShowOnScreen(hlp, targets[static_cast<size_t>(choice)]);
            if (ReaderQuitAsked() || VioKeysExhausted())
                break;
        }
    }
    VidFinish();
    return status;
}
