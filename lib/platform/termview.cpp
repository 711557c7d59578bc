// The terminal renderer (see termview.h).
//
// The renderer works in grid coordinates; row r, column c of the grid is
// row r + 1, column c + 1 of the terminal.  The terminal runs with
// automatic margins off (a glyph in the last column never scrolls) and, in
// raw mode, with no output processing (LF moves down, CR to column 1).
#include "platform/termview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ANSI colour numbers of the PC colours 0 to 7 (blue and red, cyan and
// brown swap places).
constexpr uint8_t pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void putNum(std::string *o, int n) {
    char b[12];
    int len = snprintf(b, sizeof b, "%d", n);
    o->append(b, static_cast<size_t>(len));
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
    const uint8_t *p =
        g->cells +
        (static_cast<size_t>(r) * static_cast<size_t>(g->cols) + static_cast<size_t>(c)) * 2;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// Writes the grid cell (r, c) where the cursor is.
void putCell(std::string *o, TermView *v, const TermGrid *g, int r, int c) {
    uint32_t cell = gridCell(g, r, c);
    int32_t look = TermLook(static_cast<uint8_t>(cell >> 8), v->mono);
    if (v->firstPen == PEN_UNKNOWN)
        v->firstPen = penOf(look);
    putPen(o, v, penOf(look));
    char b[4];
    uint8_t ch = (look & 0x100) && (look & MONO_HIDDEN) ? ' ' : static_cast<uint8_t>(cell);
    o->append(b, TermGlyph(ch, b));
    v->shown[static_cast<size_t>(r) * static_cast<size_t>(v->cols) + static_cast<size_t>(c)] = cell;
    v->curCol = c + 1 < v->termCols ? static_cast<int16_t>(c + 1)
                                    : static_cast<int16_t>(-1); // last column: cursor stays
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
    if (v->curRow == r && v->curCol >= 0 && v->curCol < c &&
        static_cast<size_t>(c - v->curCol) < mv.size()) {
        size_t cost = 0;
        bool samePen = true;
        for (int k = v->curCol; k < c && samePen; k++) {
            uint32_t cell = gridCell(g, r, k);
            samePen = penOf(TermLook(static_cast<uint8_t>(cell >> 8), v->mono)) == v->pen;
            char b[4];
            cost += TermGlyph(static_cast<uint8_t>(cell), b);
        }
        if (samePen && cost < mv.size()) {
            for (int k = v->curCol; k < c; k++)
                putCell(o, v, g, r, k);
            return;
        }
    }
    o->append(mv);
    v->curRow = static_cast<int16_t>(r);
    v->curCol = static_cast<int16_t>(c);
}

// Sends every visible cell that differs from what the terminal shows.
void putChangedCells(std::string *o, TermView *v, const TermGrid *g) {
    int rows = visibleRows(v), cols = visibleCols(v);
    for (int r = 0; r < rows; r++) {
        const uint32_t *shown = &v->shown[static_cast<size_t>(r) * static_cast<size_t>(v->cols)];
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
    size_t w = static_cast<size_t>(v->cols);
    uint32_t *rows = v->shown.data();
    uint32_t blank = v->mono ? 0x0720 : TERM_UNKNOWN;
    if (s.up) {
        memmove(rows + static_cast<size_t>(s.top) * w, rows + static_cast<size_t>(s.top + n) * w,
                static_cast<size_t>(h - n) * w * 4);
        std::fill(rows + static_cast<size_t>(s.bottom - n + 1) * w,
                  rows + static_cast<size_t>(s.bottom + 1) * w, blank);
    } else {
        memmove(rows + static_cast<size_t>(s.top + n) * w, rows + static_cast<size_t>(s.top) * w,
                static_cast<size_t>(h - n) * w * 4);
        std::fill(rows + static_cast<size_t>(s.top) * w, rows + static_cast<size_t>(s.top + n) * w,
                  blank);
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
        v->shown.assign(static_cast<size_t>(v->rows) * static_cast<size_t>(v->cols),
                        v->mono ? 0x0720 : TERM_UNKNOWN);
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
