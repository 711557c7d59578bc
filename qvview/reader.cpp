// READER: qvview's hook into the help viewer (see reader.h).  Each level
// of the viewer chain has a record here (by depth): the topic's line
// addresses, read once when it opens, its names for the status line.
// The hook answers the viewer's events and the keys of the table below;
// every page move it makes ends with the page drawn by the viewer's own
// calls, so the page's invariants hold as after the viewer's keys.
#include "reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "forms/iou.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "platform/vio.h"
#include "screen/vid.h"
#include "screen/vidbox.h"
#include "search.h"
#include "topiclines.h"
#include "util/memapi.h"
#include "view.h"

namespace {

constexpr const char *KEY_HINT = "F1 keys  q quit  / search";
constexpr int LEVELS = 16; // more than the viewer's depth limit allows

struct Level {
    TopicLines lines;
    std::string topic, volume;
    // A column the cursor had before a narrower layout moved it to
    // clampedCol; taken again by a wider layout while it stands there.
    int16_t keptCol = -1, clampedCol = -1;
};

struct ReaderState {
    Level levels[LEVELS];
    History history;
    std::string message; // for the status line, until the next key
    std::string word;    // the last word searched for
    bool quit = false;
    int16_t clickRow = 0, clickCol = 0; // where the last click was
};

ReaderState reader;

Level &LevelOf(const HlpViewContext *ctx) {
    return reader.levels[std::clamp<int16_t>(ctx->depth, 0, LEVELS - 1)];
}

int16_t Height(const Window *win) {
    return static_cast<int16_t>(win->inner.bottom - win->inner.top + 1);
}

// ---------------------------------------------------------------- the status line

void DrawStatus(HlpViewContext *ctx) {
    int16_t rows, cols;
    ReaderScreen(&rows, &cols);
    Level &l = LevelOf(ctx);
    auto n = static_cast<int32_t>(l.lines.at.size());
    int32_t line = n > 0 ? TopicLineIndex(l.lines, ctx->pos->curLine) + 1 : 0;
    std::string text = ReaderStatusText(l.topic, l.volume, line, n, reader.message, cols);
    VidXYAttrPutStrN(static_cast<int16_t>(rows - 1), 0, READER_STATUS_ATTR,
                     static_cast<int16_t>(text.size()), text.c_str());
    reader.message.clear();
    WinSetCurPos(ctx->win);
}

// Asks for a text on the status row (the line editor); false after Esc or
// nothing typed.
bool Ask(HlpViewContext *ctx, const char *prompt, std::string *text) {
    int16_t rows, cols;
    ReaderScreen(&rows, &cols);
    VidSetAttr(ctx->win->attr);
    VidXYClrLnPutStrSetCur(static_cast<int16_t>(rows - 1), 0, prompt);
    char buf[HLP_LINE_BUFFER] = "";
    // The prompt's help key may show help (HlpHelp keeps the page's row
    // table aside) and make another volume current: this page's again.
    int16_t typed = getstr(buf);
    ctx->hlp->curVol = ctx->pos->location.volume;
    if (typed <= 0)
        return false;
    *text = buf;
    return true;
}

// ---------------------------------------------------------------- moving the page

// Draws the page anew from the top line with the cursor on row offset
// (from the inside's top) and column.
void ShowAt(HlpViewContext *ctx, int32_t top, int32_t row, int32_t col) {
    Window *win = ctx->win;
    const TopicLines &l = LevelOf(ctx).lines;
    if (l.at.empty())
        return;
    ctx->pos->topLine = l.at[static_cast<size_t>(std::clamp<int32_t>(top, 0, l.at.size() - 1))];
    win->curRow =
        static_cast<int16_t>(win->inner.top + std::clamp<int32_t>(row, 0, Height(win) - 1));
    win->curCol = static_cast<int16_t>(
        std::clamp<int32_t>(win->inner.left + col, win->inner.left, win->inner.right));
    HlpShowPage(ctx->hlp, win, ctx->pos);
    HlpLoadCurLine(ctx->hlp, win, ctx->pos);
    WinSetCurPos(win);
}

// The cursor onto line i, column col: on its row when the window shows
// it, else with the line in the window's middle (or as low as the topic's
// start allows).
void GoToLine(HlpViewContext *ctx, int32_t i, int16_t col) {
    const TopicLines &l = LevelOf(ctx).lines;
    int32_t top = TopicLineIndex(l, ctx->pos->topLine);
    int32_t bottom = TopicLineIndex(l, ctx->pos->bottomLine);
    if (i < top || i > bottom)
        top = std::max<int32_t>(0, i - Height(ctx->win) / 2);
    ShowAt(ctx, top, i - top, col);
}

void Home(HlpViewContext *ctx) {
    ShowAt(ctx, 0, 0, 0);
    HlpFirstRefRow(ctx->hlp, ctx->win, ctx->pos);
}

void End(HlpViewContext *ctx) {
    auto n = static_cast<int32_t>(LevelOf(ctx).lines.at.size());
    int32_t top = std::max<int32_t>(0, n - Height(ctx->win));
    ShowAt(ctx, top, n - 1 - top, ctx->win->curCol - ctx->win->inner.left);
}

// The text scrolled by n lines (down positive), the cursor kept on its
// line while that stays in the window.
void Scroll(HlpViewContext *ctx, int32_t n) {
    const TopicLines &l = LevelOf(ctx).lines;
    auto count = static_cast<int32_t>(l.at.size());
    int32_t top = TopicLineIndex(l, ctx->pos->topLine);
    int32_t cur = TopicLineIndex(l, ctx->pos->curLine);
    int32_t newTop =
        std::clamp<int32_t>(top + n, 0, std::max<int32_t>(0, count - Height(ctx->win)));
    if (newTop == top)
        return;
    ShowAt(ctx, newTop, cur - newTop, ctx->win->curCol - ctx->win->inner.left);
}

// ---------------------------------------------------------------- searching

void MarkMatch(HlpViewContext *ctx, int16_t col, size_t len) {
    Window *win = ctx->win;
    char shown[HLP_WORK_LINE];
    int16_t n = HlpShownText(szCurLine, static_cast<int16_t>(std::strlen(szCurLine)), shown,
                             static_cast<int16_t>(sizeof shown));
    int32_t first = win->inner.left + col;
    int32_t count = std::min<int32_t>(static_cast<int32_t>(len), win->inner.right - first + 1);
    count = std::min<int32_t>(count, n - col);
    if (count > 0)
        VidXYAttrPutStrN(win->curRow, static_cast<int16_t>(first), READER_MATCH_ATTR,
                         static_cast<int16_t>(count), shown + col);
    WinSetCurPos(win);
}

void FindNext(HlpViewContext *ctx, bool forward, bool fromCursor) {
    if (reader.word.empty()) {
        reader.message = "No search yet: / asks for a text";
        return;
    }
    const TopicLines &l = LevelOf(ctx).lines;
    int32_t from = TopicLineIndex(l, ctx->pos->curLine);
    auto col = static_cast<int16_t>(ctx->win->curCol - ctx->win->inner.left);
    if (!fromCursor && forward)
        col = static_cast<int16_t>(col + 1);
    TopicMatch m = TopicFind(l, reader.word, from, col, forward);
    if (m.line < 0) {
        reader.message = "\"" + reader.word + "\" not found";
        return;
    }
    GoToLine(ctx, m.line, m.col);
    MarkMatch(ctx, m.col, reader.word.size());
    if (m.wrapped)
        reader.message = forward ? "Search went round to the top" : "Search went round to the end";
}

void SearchTopic(HlpViewContext *ctx) {
    std::string word;
    if (Ask(ctx, "Search the topic for:", &word)) {
        reader.word = word;
        FindNext(ctx, true, true);
    }
}

// Draws the viewer's window and page again (after a menu or a box).
void Repaint(HlpViewContext *ctx) {
    ctx->hlp->curVol = ctx->pos->location.volume;
    HlpOpenVol(ctx->hlp, ctx->pos->location.volume, 0);
    VidSetAttr(ctx->win->attr);
    ctx->win->fx(ctx->win, 0);
    HlpShowPage(ctx->hlp, ctx->win, ctx->pos);
    HlpLoadCurLine(ctx->hlp, ctx->win, ctx->pos);
    WinDisplayScrollBars(ctx->win, ctx->hlp, ctx->pos);
}

// Offers the targets in a menu; HLP_HOOK_FOLLOW with the one chosen.
HlpHookAnswer Offer(HlpViewContext *ctx, const std::vector<ViewTarget> &targets,
                    const char *title) {
    int16_t choice = ViewChooseTarget(targets, title);
    Repaint(ctx);
    if (choice < 0)
        return HLP_HOOK_GO_ON;
    const ViewTarget &t = targets[static_cast<size_t>(choice)];
    std::snprintf(ctx->followVolume, sizeof ctx->followVolume, "%s", t.volume.c_str());
    std::snprintf(ctx->followTopic, sizeof ctx->followTopic, "%s", t.topic.c_str());
    return HLP_HOOK_FOLLOW;
}

HlpHookAnswer SearchAll(HlpViewContext *ctx) {
    std::string word;
    if (!Ask(ctx, "Search every topic for:", &word))
        return HLP_HOOK_GO_ON;
    std::vector<ViewTarget> targets;
    for (const SearchHit &h : SearchTopics(ctx->hlp, word))
        targets.push_back(h.target);
    if (targets.empty()) {
        Repaint(ctx);
        reader.message = "No topic holds \"" + word + "\"";
        return HLP_HOOK_GO_ON;
    }
    return Offer(ctx, targets, ("Search: " + word).c_str());
}

// ---------------------------------------------------------------- history

HistoryPlace PlaceOf(const HlpViewContext *ctx) {
    const Level &l = LevelOf(ctx);
    const Window *win = ctx->win;
    return HistoryPlace{ViewTarget{l.volume, l.topic}, ctx->pos->topLine, ctx->pos->curLine,
                        static_cast<int16_t>(win->curRow - win->inner.top),
                        static_cast<int16_t>(win->curCol - win->inner.left)};
}

HlpHookAnswer Forward(HlpViewContext *ctx) {
    if (!HistoryForward(&reader.history)) {
        reader.message = "Nothing to go forward to";
        return HLP_HOOK_GO_ON;
    }
    const ViewTarget &t = reader.history.restore.target;
    std::snprintf(ctx->followVolume, sizeof ctx->followVolume, "%s", t.volume.c_str());
    std::snprintf(ctx->followTopic, sizeof ctx->followTopic, "%s", t.topic.c_str());
    return HLP_HOOK_FOLLOW;
}

HlpHookAnswer Back(HlpViewContext *ctx) {
    if (ctx->depth == 0) {
        reader.message = "This is the first topic: Esc or q leaves";
        return HLP_HOOK_GO_ON;
    }
    ctx->ch = KEY_ESC;
    ctx->scan = 0x01;
    return HLP_HOOK_KEY;
}

HlpHookAnswer Visited(HlpViewContext *ctx) {
    std::vector<ViewTarget> list(reader.history.visits.rbegin(), reader.history.visits.rend());
    return Offer(ctx, list, "Topics visited");
}

// A topic opened: its lines, names and history; the place to go back to
// when it is opened by forward.
void Opened(HlpViewContext *ctx) {
    Level &l = LevelOf(ctx);
    l.keptCol = -1;
    TopicLinesRead(ctx->hlp, ctx->pos, &l.lines);
    int16_t v = ctx->pos->location.volume;
    l.topic = ctx->topicSymbol;
    l.volume = v >= 0 && v < static_cast<int16_t>(ctx->hlp->volCount) ? ctx->hlp->volumes[v].symbol
                                                                      : ctx->volumeSymbol;
    History &h = reader.history;
    if (h.restoring && h.restore.target.topic == l.topic && !l.lines.at.empty()) {
        int32_t top = TopicLineIndex(l.lines, h.restore.topLine);
        ShowAt(ctx, top, h.restore.rowOffset, h.restore.colOffset);
    }
    HistoryVisit(&h, ViewTarget{l.volume, l.topic});
}

// ---------------------------------------------------------------- boxes

// The text in a box centred on what the terminal shows, until a key.
void ShowBox(const std::string &text) {
    int16_t rows, cols, lines, width;
    ReaderScreen(&rows, &cols);
    VidSizeMessage(text.c_str(), &lines, &width);
    auto row = static_cast<int16_t>(std::max(1, (rows - lines) / 2));
    auto col = static_cast<int16_t>(std::max(0, (cols - width - 2) / 2));
    uint8_t *save = VidXYBoxMessage(row, col, text.c_str(), 2);
    KeyEat();
    VidRestoreWindow(save);
    MemFree(save);
}

const char *const KEY_HELP = "Keys of the help viewer\n"
                             "\n"
                             "Up Down Left Right  the nearest phrase that way\n"
                             "Ctrl-Left/Right     the phrase before, after, any line\n"
                             "PgUp PgDn           a page back, on, to a phrase\n"
                             "Home End            the first, the last page\n"
                             "8 2 4 6 9 3         line, column and page moves\n"
                             "Enter  follow the phrase    Esc  back (or leave)\n"
                             "b Backspace  back           f  forward again\n"
                             "Alt-L  the topics visited   l  the cursor line whole\n"
                             "/ n N  search the topic, next match, previous match\n"
                             "Alt-S  search every topic   Alt-W  write the topic\n"
                             "q Ctrl-C  leave qvview      F1 ?  these keys";

// The cursor line's shown text, wrapped to the screen's width less a box.
void ShowWholeLine() {
    int16_t rows, cols;
    ReaderScreen(&rows, &cols);
    char shown[HLP_WORK_LINE];
    int16_t n = HlpShownText(szCurLine, static_cast<int16_t>(std::strlen(szCurLine)), shown,
                             static_cast<int16_t>(sizeof shown));
    auto width = static_cast<size_t>(std::max<int16_t>(20, static_cast<int16_t>(cols - 8)));
    std::string text;
    for (size_t at = 0; at < static_cast<size_t>(n); at += width) {
        if (!text.empty())
            text += '\n';
        text.append(shown + at, std::min(width, static_cast<size_t>(n) - at));
    }
    ShowBox(text.empty() ? std::string(" ") : text);
}

// ---------------------------------------------------------------- layout

// The viewer's window over all the terminal shows but its last row, the
// top line kept and the cursor on its line (the top line moves on when
// the cursor's row would fall below the window).
void Layout(HlpViewContext *ctx) {
    int16_t rows, cols;
    ReaderScreen(&rows, &cols);
    WinRect want{0, 0, static_cast<int16_t>(cols - 1), static_cast<int16_t>(rows - 2)};
    Window *win = ctx->win;
    if (std::memcmp(&want, &win->outer, sizeof want) == 0)
        return;
    Level &level = LevelOf(ctx);
    int32_t row = win->curRow - win->inner.top, col = win->curCol - win->inner.left;
    if (level.keptCol >= 0 && win->curCol == level.clampedCol)
        col = level.keptCol;
    level.keptCol = -1;
    if (col > cols - 3) {
        level.keptCol = static_cast<int16_t>(col);
        level.clampedCol = static_cast<int16_t>(cols - 2);
    }
    *ctx->rect = want;
    win->outer = want;
    win->inner = WinRect{1, 1, static_cast<int16_t>(cols - 2), static_cast<int16_t>(rows - 3)};
    const TopicLines &l = level.lines;
    int32_t top = TopicLineIndex(l, ctx->pos->topLine);
    int32_t height = Height(win);
    if (row >= height) {
        top += row - height + 1;
        row = height - 1;
    }
    VidClrScreen();
    VidSetAttr(win->attr);
    win->fx(win, 0);
    if (l.at.empty()) {
        HlpShowPage(ctx->hlp, win, ctx->pos);
        HlpLoadCurLine(ctx->hlp, win, ctx->pos);
    } else {
        ShowAt(ctx, top, row, col);
    }
    WinDisplayScrollBars(win, ctx->hlp, ctx->pos);
}

// ---------------------------------------------------------------- the mouse

// A left click at the cell: the cursor there; Enter when it is on a phrase.
HlpHookAnswer Click(HlpViewContext *ctx) {
    Window *win = ctx->win;
    const TopicLines &l = LevelOf(ctx).lines;
    int16_t r = reader.clickRow, c = reader.clickCol;
    int32_t top = TopicLineIndex(l, ctx->pos->topLine);
    int32_t last = TopicLineIndex(l, ctx->pos->bottomLine);
    if (l.at.empty() || r < win->inner.top || r > win->inner.top + (last - top) ||
        c < win->inner.left || c > win->inner.right)
        return HLP_HOOK_GO_ON;
    ShowAt(ctx, top, r - win->inner.top, c - win->inner.left);
    if (abRefMap[win->curCol] == 0)
        return HLP_HOOK_GO_ON;
    ctx->ch = KEY_ENTER;
    ctx->scan = 0x1C;
    return HLP_HOOK_KEY;
}

// ---------------------------------------------------------------- keys

HlpHookAnswer Quit(HlpViewContext *) {
    reader.quit = true;
    return HLP_HOOK_QUIT;
}

void KeyHelp(HlpViewContext *) {
    ShowBox(KEY_HELP);
}
void FindForward(HlpViewContext *ctx) {
    FindNext(ctx, true, false);
}
void FindBackward(HlpViewContext *ctx) {
    FindNext(ctx, false, false);
}
void WholeLine(HlpViewContext *) {
    ShowWholeLine();
}
void WheelUp(HlpViewContext *ctx) {
    Scroll(ctx, -3);
}
void WheelDown(HlpViewContext *ctx) {
    Scroll(ctx, 3);
}

// A key qvview takes: its character (0 for an extended key, then known
// by its scan code) and what it does: a move of the page (act), or an
// answer for the viewer (answer).
struct ReaderKey {
    uint8_t ch, scan;
    void (*act)(HlpViewContext *ctx);
    HlpHookAnswer (*answer)(HlpViewContext *ctx);
};

const ReaderKey KEYS[] = {
    {'q', 0, nullptr, Quit},
    {3, 0, nullptr, Quit}, // Ctrl-C
    {0, SCAN_F1, KeyHelp, nullptr},
    {'?', 0, KeyHelp, nullptr},
    {0, SCAN_HOME, Home, nullptr},
    {0, SCAN_END, End, nullptr},
    {'/', 0, SearchTopic, nullptr},
    {'n', 0, FindForward, nullptr},
    {'N', 0, FindBackward, nullptr},
    {0, 0x1F, nullptr, SearchAll}, // Alt-S
    {KEY_BACKSPACE, 0, nullptr, Back},
    {'b', 0, nullptr, Back},
    {'f', 0, nullptr, Forward},
    {0, 0x26, nullptr, Visited}, // Alt-L
    {'l', 0, WholeLine, nullptr},
    {0, READER_SCAN_CLICK, nullptr, Click},
    {0, READER_SCAN_WHEEL_UP, WheelUp, nullptr},
    {0, READER_SCAN_WHEEL_DOWN, WheelDown, nullptr},
};

HlpHookAnswer OnKey(HlpViewContext *ctx) {
    bool extended = ctx->ch == 0 || ctx->ch == KEY_EXTENDED;
    for (const ReaderKey &k : KEYS) {
        if (k.ch == 0 ? !extended || ctx->scan != k.scan : ctx->ch != k.ch)
            continue;
        if (k.answer != nullptr)
            return k.answer(ctx);
        k.act(ctx);
        return HLP_HOOK_GO_ON;
    }
    return HLP_HOOK_GO_ON;
}

HlpHookAnswer Hook(HlpViewContext *ctx) {
    switch (ctx->event) {
    case HLP_EVENT_OPENED: Opened(ctx); break;
    case HLP_EVENT_READY:
        reader.history.restoring = false;
        Layout(ctx);
        DrawStatus(ctx);
        break;
    case HLP_EVENT_KEY: return OnKey(ctx);
    case HLP_EVENT_LEAVING: HistoryLeave(&reader.history, PlaceOf(ctx)); break;
    case HLP_EVENT_WROTE:
        reader.message =
            "Wrote " + std::to_string(LevelOf(ctx).lines.at.size()) + " lines to " + ctx->text;
        break;
    }
    return HLP_HOOK_GO_ON;
}

// ---------------------------------------------------------------- mouse keys

// Mouse events not yet delivered as keys.
struct MouseKeys {
    int32_t clicks = 0, backs = 0, wheel = 0;
};
MouseKeys mouseKeys;

void PollMouse() {
    uint16_t clicks = readerMouse.releases(0);
    if (clicks > 0) {
        int16_t row = -1, col = -1;
        if (readerMouse.pointer(&row, &col)) {
            reader.clickRow = row;
            reader.clickCol = col;
            mouseKeys.clicks = 1; // a double click is one click
        }
    }
    mouseKeys.backs = std::min<int32_t>(mouseKeys.backs + readerMouse.releases(1), 16);
    mouseKeys.wheel = std::clamp<int32_t>(mouseKeys.wheel + readerMouse.wheel(), -64, 64);
}

int16_t CheckMouseKey() {
    PollMouse();
    return mouseKeys.clicks != 0 || mouseKeys.backs != 0 || mouseKeys.wheel != 0 ? 1 : 0;
}

// A click, a right click (Esc: back) or a wheel step, in that order.
int16_t GetMouseKey(uint8_t *scan) {
    *scan = 0;
    if (mouseKeys.clicks > 0) {
        mouseKeys.clicks = 0;
        *scan = READER_SCAN_CLICK;
        return 0;
    }
    if (mouseKeys.backs > 0) {
        mouseKeys.backs--;
        *scan = 0x01;
        return KEY_ESC;
    }
    if (mouseKeys.wheel != 0) {
        bool down = mouseKeys.wheel > 0;
        mouseKeys.wheel += down ? -1 : 1;
        *scan = down ? READER_SCAN_WHEEL_DOWN : READER_SCAN_WHEEL_UP;
        return 0;
    }
    return 0;
}

} // namespace

void ReaderInstall(bool mouse) {
    reader = ReaderState{};
    hlpViewHook = Hook;
    VioFollowResize(true);
    if (mouse && readerMouse.present()) {
        mouseKeys = MouseKeys{};
        keyHooks.checkMouseKey = CheckMouseKey;
        keyHooks.getMouseKey = GetMouseKey;
    }
}

ReaderMouse readerMouse = {VioMouseOn, VioMouseReleases, VioMouseWheel, VioMousePointer};

std::string ReaderStatusText(const std::string &topic, const std::string &volume, int32_t line,
                             int32_t lines, const std::string &message, int16_t width) {
    std::string name = " " + topic;
    if (!volume.empty())
        name += " (" + volume + ")";
    std::string at;
    if (lines > 0)
        at = "  line " + std::to_string(line) + " of " + std::to_string(lines);
    std::string right = (message.empty() ? std::string(KEY_HINT) : message) + " ";
    auto w = static_cast<size_t>(width > 0 ? width : 0);
    // Where room is short the hint shrinks to its first words, then the
    // names are cut; the position and a message keep their room.
    if (message.empty() && name.size() + at.size() + right.size() + 1 > w)
        right = "F1 keys ";
    std::string left = at.size() + right.size() + 1 < w
                           ? name.substr(0, w - at.size() - right.size() - 1) + at
                           : std::string();
    if (left.size() + right.size() > w)
        right.resize(w - std::min(w, left.size()));
    return left + std::string(w - left.size() - right.size(), ' ') + right;
}

void ReaderScreen(int16_t *rows, int16_t *cols) {
    VioVisibleSize(rows, cols);
    if (*rows < 6 || *cols < 20)
        VidScreenSize(rows, cols);
}

bool ReaderQuitAsked() {
    return reader.quit;
}

void ReaderClearQuit() {
    reader.quit = false;
}

History &ReaderHistory() {
    return reader.history;
}
