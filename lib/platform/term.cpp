// The terminal backend: the renderer that turns the cell grid into
// terminal bytes, and the controlling terminal it writes them to.
//
// The renderer works in grid coordinates; row r, column c of the grid is
// row r + 1, column c + 1 of the terminal.  The terminal runs with
// automatic margins off (a glyph in the last column never scrolls) and, in
// raw mode, with no output processing (LF moves down, CR to column 1).
//
// The device state is one static record; the signal handlers touch only
// its plain fields and call only async-signal-safe functions.
#include "platform/term.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// clang-format off
const uint16_t cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

size_t TermGlyph(uint8_t b, char out[4]) {
    uint16_t u = cp437Unicode[b];
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
}

// ==== The renderer ====

namespace {

// ANSI colour numbers of the PC colours 0 to 7 (blue and red, cyan and
// brown swap places).
constexpr uint8_t pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void putNum(std::string *o, int n) {
    char b[12];
    int len = snprintf(b, sizeof b, "%d", n);
    o->append(b, size_t(len));
}

// CSI with up to two numbers and a final byte; a number below 0 is left out.
void putCsi(std::string *o, int a, int b, char final) {
    o->append("\x1b[");
    if (a >= 0)
        putNum(o, a);
    if (b >= 0) {
        o->push_back(';');
        putNum(o, b);
    }
    o->push_back(final);
}

void putCup(std::string *o, int r, int c) {
    if (r == 0 && c == 0)
        o->append("\x1b[H");
    else
        putCsi(o, r + 1, c == 0 ? -1 : c + 1, 'H');
}

int16_t visibleRows(const TermView *v) {
    return v->rows < v->termRows ? v->rows : v->termRows;
}
int16_t visibleCols(const TermView *v) {
    return v->cols < v->termCols ? v->cols : v->termCols;
}

// The pen a look is drawn with (a hidden cell is a blank in the normal look).
int32_t penOf(int32_t look) {
    return (look & 0x100) ? (look & ~MONO_HIDDEN) : look;
}

void addParam(std::string *p, int n) {
    if (!p->empty())
        p->push_back(';');
    putNum(p, n);
}

void monoParams(std::string *p, int32_t from, int32_t to) {
    static const struct {
        int32_t bit;
        int on, off;
    } flags[] = {
        {MONO_REVERSE, 7, 27}, {MONO_BOLD, 1, 22}, {MONO_UNDERLINE, 4, 24}, {MONO_BLINK, 5, 25}};
    bool known = from >= 0 && (from & 0x100);
    if (!known && from != PEN_DEFAULT)
        addParam(p, 0);
    for (const auto &f : flags) {
        bool want = (to & f.bit) != 0, had = known && (from & f.bit);
        if (want != had)
            addParam(p, want ? f.on : f.off);
    }
}

void colourParams(std::string *p, int32_t from, int32_t to, bool linuxConsole) {
    bool known = from >= 0 && !(from & 0x100);
    if (!known && from != PEN_DEFAULT)
        addParam(p, 0);
    int fg = to & 0x0F, bg = (to >> 4) & 7, blink = to & 0x80;
    int ffg = known ? from & 0x0F : -1, fbg = known ? (from >> 4) & 7 : -1;
    int fblink = known ? from & 0x80 : 0;
    if (linuxConsole) { // bright colours through the bold attribute
        int bold = fg & 8, fbold = known ? ffg & 8 : 0;
        if (bold != fbold)
            addParam(p, bold ? 1 : 22);
        if (!known || (fg & 7) != (ffg & 7))
            addParam(p, 30 + pcToAnsi[fg & 7]);
    } else if (fg != ffg) {
        addParam(p, (fg & 8 ? 90 : 30) + pcToAnsi[fg & 7]);
    }
    if (bg != fbg)
        addParam(p, 40 + pcToAnsi[bg]);
    if (blink != fblink)
        addParam(p, blink ? 5 : 25);
}

void putPen(std::string *o, TermView *v, int32_t pen) {
    if (v->pen == pen)
        return;
    std::string p;
    if (pen & 0x100)
        monoParams(&p, v->pen, pen);
    else
        colourParams(&p, v->pen, pen, v->linuxConsole);
    o->append("\x1b[");
    o->append(p);
    o->push_back('m');
    v->pen = pen;
}

uint32_t gridCell(const TermGrid *g, int r, int c) {
    const uint8_t *p = g->cells + (size_t(r) * size_t(g->cols) + size_t(c)) * 2;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// Writes the grid cell (r, c) where the cursor is.
void putCell(std::string *o, TermView *v, const TermGrid *g, int r, int c) {
    uint32_t cell = gridCell(g, r, c);
    int32_t look = TermLook(uint8_t(cell >> 8), v->mono);
    if (v->firstPen == PEN_UNKNOWN)
        v->firstPen = penOf(look);
    putPen(o, v, penOf(look));
    char b[4];
    uint8_t ch = (look & 0x100) && (look & MONO_HIDDEN) ? ' ' : uint8_t(cell);
    o->append(b, TermGlyph(ch, b));
    v->shown[size_t(r) * size_t(v->cols) + size_t(c)] = cell;
    v->curCol = c + 1 < v->termCols ? int16_t(c + 1) : int16_t(-1); // last column: cursor stays
}

// The cheapest sequence that moves the cursor from where it is to (r, c).
std::string moveSeq(const TermView *v, int r, int c) {
    std::string best, alt;
    putCup(&best, r, c);
    auto consider = [&](std::string s) {
        if (s.size() < best.size())
            best = std::move(s);
    };
    int cr = v->curRow, cc = v->curCol;
    if (cr == r) {
        if (c == 0)
            consider("\r");
        if (cc >= 0 && c > cc) {
            alt.clear();
            putCsi(&alt, c - cc == 1 ? -1 : c - cc, -1, 'C');
            consider(alt);
        }
        if (cc >= 0 && c < cc) {
            alt.clear();
            putCsi(&alt, cc - c == 1 ? -1 : cc - c, -1, 'D');
            consider(alt);
        }
        alt.clear();
        putCsi(&alt, c == 0 ? -1 : c + 1, -1, 'G');
        consider(alt);
    } else if (cr >= 0 && cr + 1 == r) {
        if (c == 0)
            consider("\r\n");
        if (cc == c)
            consider("\n");
    }
    return best;
}

// Moves the cursor to (r, c), rewriting the unchanged cells in between
// instead when that is shorter.
void moveTo(std::string *o, TermView *v, const TermGrid *g, int r, int c) {
    if (v->curRow == r && v->curCol == c)
        return;
    std::string mv = moveSeq(v, r, c);
    if (v->curRow == r && v->curCol >= 0 && v->curCol < c && size_t(c - v->curCol) < mv.size()) {
        size_t cost = 0;
        bool samePen = true;
        for (int k = v->curCol; k < c && samePen; k++) {
            uint32_t cell = gridCell(g, r, k);
            samePen = penOf(TermLook(uint8_t(cell >> 8), v->mono)) == v->pen;
            char b[4];
            cost += TermGlyph(uint8_t(cell), b);
        }
        if (samePen && cost < mv.size()) {
            for (int k = v->curCol; k < c; k++)
                putCell(o, v, g, r, k);
            return;
        }
    }
    o->append(mv);
    v->curRow = int16_t(r);
    v->curCol = int16_t(c);
}

// Sends every visible cell that differs from what the terminal shows.
void putChangedCells(std::string *o, TermView *v, const TermGrid *g) {
    int rows = visibleRows(v), cols = visibleCols(v);
    for (int r = 0; r < rows; r++) {
        const uint32_t *shown = &v->shown[size_t(r) * size_t(v->cols)];
        for (int c = 0; c < cols; c++) {
            if (shown[c] == gridCell(g, r, c))
                continue;
            moveTo(o, v, g, r, c);
            putCell(o, v, g, r, c);
        }
    }
}

// Does one recorded scroll with the scrolling region; false when it cannot.
bool putScroll(std::string *o, TermView *v, const TermScroll &s) {
    int h = s.bottom - s.top + 1, n = s.lines;
    if (s.top < 0 || s.bottom >= visibleRows(v) || n <= 0 || n >= h)
        return false;
    int32_t plain = v->mono ? 0x100 : PEN_DEFAULT;
    if (v->pen != plain) // freed lines take the default colours
        o->append("\x1b[m");
    v->pen = plain;
    putCsi(o, s.top + 1, s.bottom + 1, 'r');
    putCup(o, s.up ? s.bottom : s.top, 0);
    for (int i = 0; i < n; i++)
        o->append(s.up ? "\n" : "\x1bM");
    o->append("\x1b[r");
    v->curRow = 0;
    v->curCol = 0;
    size_t w = size_t(v->cols);
    uint32_t *rows = v->shown.data();
    uint32_t blank = v->mono ? 0x0720 : TERM_UNKNOWN;
    if (s.up) {
        memmove(rows + size_t(s.top) * w, rows + size_t(s.top + n) * w, size_t(h - n) * w * 4);
        std::fill(rows + size_t(s.bottom - n + 1) * w, rows + size_t(s.bottom + 1) * w, blank);
    } else {
        memmove(rows + size_t(s.top + n) * w, rows + size_t(s.top) * w, size_t(h - n) * w * 4);
        std::fill(rows + size_t(s.top) * w, rows + size_t(s.top + n) * w, blank);
    }
    return true;
}

void putCursorShape(std::string *o, TermView *v, int8_t shape) {
    if (v->linuxConsole)
        o->append(shape == 2 ? "\x1b[?6c" : "\x1b[?2c");
    else
        o->append(shape == 2 ? "\x1b[1 q" : "\x1b[3 q");
    v->cursorShape = shape;
}

// The scrolls (when asked for) and the changed cells.
void putCells(std::string *o, TermView *v, const TermGrid *g, bool withScrolls) {
    v->firstPen = PEN_UNKNOWN;
    for (int i = 0; withScrolls && i < v->nScrolls; i++)
        putScroll(o, v, v->scrolls[i]);
    putChangedCells(o, v, g);
}

// The cells between a save and a restore of the cursor.  Restoring also
// restores the pen saved with it, so setting the pen of the first cell
// before the save, when no longer, keeps it for later updates.
void putSaved(std::string *o, TermView *v, const TermView &before, const TermGrid *g,
              bool withScrolls, const std::string &body) {
    TermView early = before;
    std::string pre, body2;
    if (v->firstPen != PEN_UNKNOWN)
        putPen(&pre, &early, v->firstPen);
    int32_t savedPen = early.pen;
    if (!pre.empty()) {
        putCells(&body2, &early, g, withScrolls);
        if (pre.size() + body2.size() <= body.size()) {
            *v = std::move(early);
            o->append(pre)
                .append("\x1b"
                        "7")
                .append(body2)
                .append("\x1b"
                        "8");
            v->pen = savedPen;
            return;
        }
    }
    o->append("\x1b"
              "7")
        .append(body)
        .append("\x1b"
                "8");
    v->pen = before.pen;
}

// The changed cells, then the cursor: put where the grid has it (through
// save and restore of the cursor when it has not moved and that is
// shorter), or hidden.
void putBody(std::string *o, TermView *v, const TermGrid *g, bool withScrolls) {
    const TermView before = *v;
    int16_t startRow = v->curRow, startCol = v->curCol;
    std::string body;
    putCells(&body, v, g, withScrolls);
    bool show = g->curVisible && g->curRow >= 0 && g->curRow < visibleRows(v) && g->curCol >= 0 &&
                g->curCol < visibleCols(v);
    if (!show) {
        o->append(body);
        if (v->cursorShown != 0)
            o->append("\x1b[?25l");
        v->cursorShown = 0;
        return;
    }
    std::string mv = v->curRow == g->curRow && v->curCol == g->curCol
                         ? std::string()
                         : moveSeq(v, g->curRow, g->curCol);
    if (!body.empty() && startRow == g->curRow && startCol == g->curCol && mv.size() > 4) {
        putSaved(o, v, before, g, withScrolls, body);
    } else {
        o->append(body).append(mv);
    }
    v->curRow = g->curRow;
    v->curCol = g->curCol;
    if (v->cursorShown != 1)
        o->append("\x1b[?25h");
    v->cursorShown = 1;
    int8_t shape = g->curBlock ? 2 : 1;
    if (v->cursorShape != shape)
        putCursorShape(o, v, shape);
}

} // namespace

int32_t TermLook(uint8_t attr, bool mono) {
    if (!mono)
        return attr;
    // A monochrome display: black on black is hidden, black on a lit
    // background (or anything on light grey) reverse video, blue on black
    // underlined; bit 3 bright, bit 7 blink.
    int fg = attr & 7, bg = (attr >> 4) & 7;
    int32_t look = 0x100;
    if (bg == 0 && fg == 0)
        look |= MONO_HIDDEN;
    else if (bg != 0 && (fg == 0 || bg == 7))
        look |= MONO_REVERSE;
    else if (bg == 0 && fg == 1)
        look |= MONO_UNDERLINE;
    if ((attr & 0x08) && !(look & MONO_HIDDEN))
        look |= MONO_BOLD;
    if ((attr & 0x80) && !(look & MONO_HIDDEN))
        look |= MONO_BLINK;
    return look;
}

void TermViewInit(TermView *v, int16_t termRows, int16_t termCols, bool mono, bool linuxConsole) {
    v->mono = mono;
    v->linuxConsole = linuxConsole;
    v->rows = 0;
    v->cols = 0;
    v->shown.clear();
    TermViewResize(v, termRows, termCols);
}

void TermViewResize(TermView *v, int16_t termRows, int16_t termCols) {
    v->termRows = termRows > 0 ? termRows : 24;
    v->termCols = termCols > 0 ? termCols : 80;
    v->needClear = true;
    v->curRow = -1;
    v->curCol = -1;
    v->pen = PEN_UNKNOWN;
    v->cursorShown = -1;
    v->cursorShape = -1;
    v->nScrolls = 0;
    v->scrollsLost = false;
}

void TermViewNoteScroll(TermView *v, int16_t top, int16_t bottom, int16_t lines, bool up) {
    if (v->nScrolls < TERM_MAX_SCROLLS)
        v->scrolls[v->nScrolls++] = TermScroll{top, bottom, lines, up};
    else
        v->scrollsLost = true;
}

void TermViewUpdate(TermView *v, const TermGrid *g, std::string *out) {
    if (g->rows != v->rows || g->cols != v->cols) {
        v->rows = g->rows;
        v->cols = g->cols;
        v->needClear = true;
    }
    if (v->needClear) {
        out->append("\x1b[0m\x1b[2J");
        v->pen = v->mono ? 0x100 : PEN_DEFAULT;
        v->shown.assign(size_t(v->rows) * size_t(v->cols), v->mono ? 0x0720 : TERM_UNKNOWN);
        v->nScrolls = 0;
        v->scrollsLost = false;
        v->needClear = false;
    }
    if (v->nScrolls > 0 && !v->scrollsLost) {
        TermView plain = *v, scrolled = *v;
        std::string a, b;
        putBody(&a, &plain, g, false);
        putBody(&b, &scrolled, g, true);
        bool useScroll = b.size() < a.size();
        *v = std::move(useScroll ? scrolled : plain);
        out->append(useScroll ? b : a);
    } else {
        putBody(out, v, g, false);
    }
    v->nScrolls = 0;
    v->scrollsLost = false;
}

// ==== The controlling terminal ====

namespace {

constexpr int escTimeoutMs = 50; // Esc alone, or the start of a sequence
constexpr int keyQueueSize = 64;
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT,  SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL, SIGABRT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int nHandled = sizeof handledSignals / sizeof handledSignals[0];

const char enterSeq[] = "\x1b[?1049h\x1b[?7l\x1b=";
const char mouseSeq[] = "\x1b[?1003h\x1b[?1006h"; // every motion and button, SGR reports
const char leaveSeq[] = "\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b>\x1b[?1049l";
const char leaveSeqLinux[] =
    "\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?0c\x1b[?7h\x1b>";

struct Device {
    int fd = -1;
    bool opened = false;
    bool shown = false;  // the grid owns the terminal (start to TermRestore)
    bool active = false; // raw mode and alternate screen in effect now
    bool dead = false;   // the terminal went away: no output, keys are Esc
    bool linuxConsole = false;
    bool mono = false;
    struct termios saved {};
    struct termios raw {};
    TermView view{};
    int wake[2] = {-1, -1};     // self-pipe: signals wake the waits
    int kept[3] = {-1, -1, -1}; // fds 1 and 2 as they were while captured
    int captureFd = -1;         // holds standard output while the grid is shown
    uint8_t in[512] = {};
    size_t inLen = 0;
    int64_t lastInputNs = 0;
    KeySeqKey keys[keyQueueSize] = {};
    int keyHead = 0, keyCount = 0;
    KeySeqOptions opt{false, 0x7F};
    struct sigaction oldActions[nHandled] = {};
    bool handlers = false;
    bool mouseOn = false;   // mouse reporting wanted
    bool mouseSeen = false; // lastRow/lastCol hold the last reported place
    int lastRow = 0, lastCol = 0;
    int32_t motionRows = 0, motionCols = 0;
    uint16_t releases[2] = {0, 0};
};

constinit Device dev;
volatile sig_atomic_t sigResized = 0, sigContinued = 0, sigExit = 0, inWait = 0;

void writeAll(const char *p, size_t n) {
    while (n > 0 && !dev.dead) {
        ssize_t w = write(dev.fd, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = {dev.fd, POLLOUT, 0};
            poll(&pf, 1, 100);
        } else {
            dev.dead = true;
        }
    }
}

void wakeUp() {
    if (dev.wake[1] >= 0) {
        char b = 1;
        ssize_t ignored = write(dev.wake[1], &b, 1);
        (void)ignored;
    }
}

void drainWake() {
    char b[64];
    while (dev.wake[0] >= 0 && read(dev.wake[0], b, sizeof b) > 0) {
    }
}

// True when fd is the controlling terminal (the one /dev/tty opened).
bool sameTerminal(int fd) {
    return isatty(fd) && tcgetsid(fd) >= 0;
}

// Standard output and standard error that go to this terminal are kept in
// an unlinked temporary file while the grid is shown.
void startCapture() {
    fflush(stdout);
    fflush(stderr);
    for (int fd = 1; fd <= 2; fd++) {
        if (!sameTerminal(fd))
            continue;
        if (dev.captureFd < 0) {
            const char *dir = getenv("TMPDIR");
            char path[4096];
            snprintf(path, sizeof path, "%s/qv-outXXXXXX", dir && *dir ? dir : "/tmp");
            dev.captureFd = mkostemp(path, O_CLOEXEC);
            if (dev.captureFd < 0)
                return;
            unlink(path);
        }
        dev.kept[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (dev.kept[fd] >= 0)
            dup2(dev.captureFd, fd);
    }
}

// Puts fds 1 and 2 back and writes out what they received.  Signal-safe.
void endCapture() {
    int target = -1;
    for (int fd = 1; fd <= 2; fd++) {
        if (dev.kept[fd] < 0)
            continue;
        dup2(dev.kept[fd], fd);
        close(dev.kept[fd]);
        dev.kept[fd] = -1;
        target = target < 0 ? fd : target;
    }
    if (dev.captureFd < 0)
        return;
    char b[4096];
    ssize_t n;
    lseek(dev.captureFd, 0, SEEK_SET);
    while (target >= 0 && (n = read(dev.captureFd, b, sizeof b)) > 0)
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(target, b + off, size_t(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            off += w;
        }
    close(dev.captureFd);
    dev.captureFd = -1;
}

// Leaves the grid: the terminal as it was, captured output written out.
// Signal-safe.
void leaveTerminal(bool keepCapture) {
    if (!dev.active)
        return;
    dev.active = false;
    if (dev.linuxConsole)
        writeAll(leaveSeqLinux, sizeof leaveSeqLinux - 1);
    else
        writeAll(leaveSeq, sizeof leaveSeq - 1);
    tcsetattr(dev.fd, TCSANOW, &dev.saved);
    if (!keepCapture)
        endCapture();
}

void enterTerminal() {
    tcsetattr(dev.fd, TCSANOW, &dev.raw);
    writeAll(enterSeq, sizeof enterSeq - 1);
    if (dev.mouseOn)
        writeAll(mouseSeq, sizeof mouseSeq - 1);
    dev.active = true;
}

void setHandler(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void onResize(int) {
    int e = errno;
    sigResized = 1;
    wakeUp();
    errno = e;
}

void onContinue(int) {
    int e = errno;
    if (dev.shown) {
        enterTerminal(); // back from a stop: take the terminal again
        sigContinued = 1;
        wakeUp();
    }
    errno = e;
}

void onStop(int) {
    int e = errno;
    leaveTerminal(true);
    signal(SIGTSTP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGTSTP); // stops here; SIGCONT takes the terminal again
    setHandler(SIGTSTP, onStop);
    errno = e;
}

// Termination and faults: while the program waits for a key or a pause it
// ends through exit() (so every exit handler runs); otherwise the terminal
// is put back here and the signal takes its default course.
void onFatal(int sig) {
    bool polite = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
    if (polite && inWait) {
        sigExit = sig;
        wakeUp();
        return;
    }
    leaveTerminal(false);
    signal(sig, SIG_DFL);
    raise(sig);
}

void installHandlers() {
    if (dev.handlers)
        return;
    for (int i = 0; i < nHandled; i++) {
        int sig = handledSignals[i];
        struct sigaction sa {};
        sa.sa_handler = sig == SIGWINCH  ? onResize
                        : sig == SIGTSTP ? onStop
                        : sig == SIGCONT ? onContinue
                                         : onFatal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &dev.oldActions[i]);
    }
    dev.handlers = true;
}

void removeHandlers() {
    if (!dev.handlers)
        return;
    for (int i = 0; i < nHandled; i++)
        sigaction(handledSignals[i], &dev.oldActions[i], nullptr);
    dev.handlers = false;
}

bool start(bool mono) {
    if (!TermOpen() || dev.dead)
        return false;
    if (tcgetattr(dev.fd, &dev.saved) != 0) {
        dev.dead = true;
        return false;
    }
    uint8_t erase = dev.saved.c_cc[VERASE];
    dev.opt.erase = erase == 0x08 ? 0x08 : 0x7F;
    dev.raw = dev.saved;
    dev.raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    dev.raw.c_oflag &= ~tcflag_t(OPOST);
    dev.raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    dev.raw.c_cflag = (dev.raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    dev.raw.c_cc[VMIN] = 1;
    dev.raw.c_cc[VTIME] = 0;
    if (dev.wake[0] < 0 && pipe2(dev.wake, O_NONBLOCK | O_CLOEXEC) != 0)
        dev.wake[0] = dev.wake[1] = -1;
    int16_t rows = 24, cols = 80;
    TermSize(&rows, &cols);
    dev.mono = mono;
    TermViewInit(&dev.view, rows, cols, mono, dev.linuxConsole);
    startCapture();
    installHandlers();
    enterTerminal();
    dev.shown = true;
    return true;
}

void sendUpdate(const TermGrid *g) {
    std::string out;
    TermViewUpdate(&dev.view, g, &out);
    writeAll(out.data(), out.size());
}

// Resizes, returns from a stop and termination requests noted by the
// signal handlers; repaints g when the terminal needs it.
void serviceSignals(const TermGrid *g) {
    drainWake();
    if (sigExit)
        exit(128 + sigExit);
    bool repaint = false;
    if (sigContinued || sigResized) {
        sigContinued = 0;
        sigResized = 0;
        int16_t rows = dev.view.termRows, cols = dev.view.termCols;
        TermSize(&rows, &cols);
        TermViewResize(&dev.view, rows, cols);
        repaint = true;
    }
    if (repaint && dev.active && g)
        sendUpdate(g);
}

// Waits up to timeoutMs (-1: no limit) for terminal input or a signal;
// true when bytes were read.
bool readInput(int timeoutMs) {
    struct pollfd p[2] = {{dev.fd, POLLIN, 0}, {dev.wake[0], POLLIN, 0}};
    inWait = 1;
    int n = sigExit ? 0 : poll(p, dev.wake[0] >= 0 ? 2 : 1, timeoutMs);
    inWait = 0;
    if (n <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        return false;
    if (dev.inLen == sizeof dev.in)
        return false;
    ssize_t r = read(dev.fd, dev.in + dev.inLen, sizeof dev.in - dev.inLen);
    if (r > 0) {
        dev.inLen += size_t(r);
        dev.lastInputNs = TermNowNs();
        return true;
    }
    if (r == 0 || (errno != EINTR && errno != EAGAIN))
        dev.dead = true; // hung up
    return false;
}

void noteMouse(const KeySeqMouse &m) {
    if (dev.mouseSeen) {
        dev.motionRows += (m.row - dev.lastRow) * 8;
        dev.motionCols += (m.col - dev.lastCol) * 8;
    }
    dev.mouseSeen = true;
    dev.lastRow = m.row;
    dev.lastCol = m.col;
    int button = m.button & 3;
    if (m.release && !m.motion && (button == 0 || button == 2) && dev.releases[button / 2] < 0xFFFF)
        dev.releases[button / 2]++;
}

// Decodes the buffered input into the key queue.
void decodeInput(bool timedOut) {
    size_t pos = 0;
    while (pos < dev.inLen && dev.keyCount < keyQueueSize) {
        KeySeqKey k;
        size_t used = 0;
        KeySeqResult r = KeySeqDecode(dev.in + pos, dev.inLen - pos, timedOut, &dev.opt, &k, &used);
        if (r == KEYSEQ_PARTIAL)
            break;
        KeySeqMouse m;
        if (r == KEYSEQ_KEY)
            dev.keys[(dev.keyHead + dev.keyCount++) % keyQueueSize] = k;
        else if (dev.mouseOn && KeySeqMouseReport(dev.in + pos, used, &m))
            noteMouse(m);
        pos += used ? used : 1;
    }
    memmove(dev.in, dev.in + pos, dev.inLen - pos);
    dev.inLen -= pos;
}

} // namespace

int64_t TermNowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool TermOpen() {
    if (dev.opened)
        return dev.fd >= 0;
    dev.opened = true;
    const char *term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0)
        return false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    dev.fd = fd;
    dev.linuxConsole = term && strcmp(term, "linux") == 0;
    dev.opt.linuxConsole = dev.linuxConsole;
    return true;
}

bool TermSize(int16_t *rows, int16_t *cols) {
    struct winsize ws {};
    if (dev.fd < 0 || ioctl(dev.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    *rows = int16_t(ws.ws_row > 999 ? 999 : ws.ws_row);
    *cols = int16_t(ws.ws_col > 999 ? 999 : ws.ws_col);
    return true;
}

bool TermWithoutColour() {
    const char *t = getenv("TERM");
    if (!t || !*t)
        return true;
    static const char *const plain[] = {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420"};
    for (const char *p : plain)
        if (strcmp(t, p) == 0)
            return true;
    size_t n = strlen(t);
    return strstr(t, "-mono") != nullptr || (n > 2 && strcmp(t + n - 2, "-m") == 0);
}

void TermShow(const TermGrid *g, bool mono) {
    if (!dev.active && !start(mono))
        return;
    if (dev.mono != mono) {
        dev.mono = mono;
        dev.view.mono = mono;
        TermViewResize(&dev.view, dev.view.termRows, dev.view.termCols);
    }
    serviceSignals(nullptr);
    sendUpdate(g);
}

bool TermActive() {
    return dev.active;
}

static TermView *watchedView = nullptr;

void TermNoteScroll(int16_t top, int16_t bottom, int16_t lines, bool up) {
    if (dev.active)
        TermViewNoteScroll(&dev.view, top, bottom, lines, up);
    if (watchedView != nullptr)
        TermViewNoteScroll(watchedView, top, bottom, lines, up);
}

void TermWatchScrolls(TermView *v) {
    watchedView = v;
}

bool TermNextKey(const TermGrid *g, KeySeqKey *key, bool remove, int waitMs) {
    int64_t deadline = waitMs > 0 ? TermNowNs() + int64_t(waitMs) * 1000000 : 0;
    for (;;) {
        serviceSignals(g);
        if (dev.keyCount > 0) {
            *key = dev.keys[dev.keyHead];
            if (remove) {
                dev.keyHead = (dev.keyHead + 1) % keyQueueSize;
                dev.keyCount--;
            }
            return true;
        }
        if (dev.dead || dev.fd < 0) {
            *key = KeySeqKey{0x1B, 0x01, 0};
            return true;
        }
        int64_t now = TermNowNs();
        int64_t escLeft = dev.lastInputNs + int64_t(escTimeoutMs) * 1000000 - now;
        if (dev.inLen > 0 && escLeft <= 0) {
            decodeInput(true);
            continue;
        }
        int timeout = -1;
        if (waitMs >= 0)
            timeout = deadline > now ? int((deadline - now + 999999) / 1000000) : 0;
        if (dev.inLen > 0) {
            int esc = int((escLeft + 999999) / 1000000);
            timeout = timeout < 0 || esc < timeout ? esc : timeout;
        }
        if (readInput(timeout))
            decodeInput(false);
        else if (waitMs >= 0 && dev.inLen == 0 && dev.keyCount == 0 && TermNowNs() >= deadline)
            return false;
    }
}

void TermFlushKeys() {
    while (!dev.dead && dev.fd >= 0 && readInput(0))
        dev.inLen = 0;
    dev.inLen = 0;
    dev.keyCount = 0;
}

void TermSleepUntil(const TermGrid *g, int64_t deadlineNs) {
    for (;;) {
        serviceSignals(g);
        int64_t left = deadlineNs - TermNowNs();
        if (left <= 0)
            return;
        struct pollfd p = {dev.wake[0], POLLIN, 0};
        inWait = 1;
        if (!sigExit)
            poll(&p, dev.wake[0] >= 0 ? 1 : 0, int((left + 999999) / 1000000));
        inWait = 0;
    }
}

void TermMouseOn() {
    if (dev.mouseOn)
        return;
    dev.mouseOn = true;
    if (dev.active)
        writeAll(mouseSeq, sizeof mouseSeq - 1);
}

// Reads what the terminal has sent so far, without waiting.
static void readPending() {
    if (!dev.active || dev.dead)
        return;
    while (readInput(0))
        decodeInput(false);
}

uint16_t TermMouseReleases(int button) {
    readPending();
    uint16_t n = dev.releases[button ? 1 : 0];
    dev.releases[button ? 1 : 0] = 0;
    return n;
}

void TermMouseMotion(int16_t *rows, int16_t *cols) {
    readPending();
    auto clip = [](int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    *rows = clip(dev.motionRows);
    *cols = clip(dev.motionCols);
    dev.motionRows = 0;
    dev.motionCols = 0;
}

void TermBell() {
    if (dev.active)
        writeAll("\a", 1);
}

void TermRestore() {
    if (!dev.active)
        return;
    fflush(stdout);
    fflush(stderr);
    leaveTerminal(false);
    dev.shown = false;
    removeHandlers();
    TermViewResize(&dev.view, dev.view.termRows, dev.view.termCols);
}
