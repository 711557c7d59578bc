// A small model of a terminal for the renderer's tests: it interprets the
// bytes the renderer sends (the sequences it is allowed to use, UTF-8
// glyphs, CR, LF, BEL) into a screen of code points and pens, and notes
// the first byte or sequence it does not accept, so a test can check both
// what the terminal would show and that nothing else reached it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Plays the terminal's part: feed splits the bytes into escape sequences, control bytes and UTF-8
// glyphs, and passes them to csi, sgr and glyph. These change a shared state of cursor, pen and
// scrolling region, and a glyph is stored with the pen in force at that moment. Rows and columns
// are counted from 0 inside, while the sequences count from 1. Anything not accepted goes to fail,
// and a test reads error after feeding. The state lasts from one feed to the next, but a sequence
// must be complete within one call.
struct EmuPen {
    int fg = -1, bg = -1; // ANSI colours 0-15 and 0-7; -1 the default
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const EmuPen &) const = default;
};

struct EmuCell {
    uint32_t cp = ' ';
    EmuPen pen;
};

// The cursor moves clamp r and c to the screen, which at() relies on, as it checks no bounds. The
// region top..bottom includes both rows.
struct Emu {
    int rows, cols;
    std::vector<EmuCell> cells;
    int r = 0, c = 0;
    EmuPen pen;
    int top = 0, bottom;
    int savedR = 0, savedC = 0;
    EmuPen savedPen;
    bool cursorVisible = true;
    int cursorShape = 0; // DECSCUSR value
    int bells = 0;
    std::string error; // the first thing a real terminal would not show as we expect

    Emu(int rows_, int cols_)
        : rows(rows_), cols(cols_), cells(size_t(rows_ * cols_)), bottom(rows_ - 1) {}

    EmuCell &at(int row, int col) { return cells[size_t(row * cols + col)]; }

    // Keeps the first message, since later ones may only follow from it; in most cases the parsing
    // goes on.
    void fail(const std::string &what) {
        if (error.empty())
            error = what;
    }

    // An erased cell takes the background of the current pen but the default foreground of -1. A
    // test that demands explicit colours therefore fails on blanks the renderer has not drawn
    // over.
    void blankRow(int row) {
        for (int col = 0; col < cols; col++)
            at(row, col) = EmuCell{' ', EmuPen{-1, pen.bg, false, false, false, false}};
    }

    void scrollRegion(bool up) {
        if (up) {
            // Runs from the top so that each row is read before it is overwritten. The other
            // direction has to start at the bottom, or row top would be copied into every row
            // below it.
            for (int row = top; row < bottom; row++)
                for (int col = 0; col < cols; col++)
                    at(row, col) = at(row + 1, col);
            blankRow(bottom);
        } else {
            for (int row = bottom; row > top; row--)
                for (int col = 0; col < cols; col++)
                    at(row, col) = at(row - 1, col);
            blankRow(top);
        }
    }

    void sgr(const std::vector<int> &ps) {
        for (size_t i = 0; i < ps.size(); i++) {
            // An omitted parameter counts as 0, so a bare CSI m resets the pen.
            int p = ps[i] < 0 ? 0 : ps[i];
            if (p == 0)
                pen = EmuPen{};
            else if (p == 1)
                pen.bold = true;
            else if (p == 22)
                pen.bold = false;
            else if (p == 4)
                pen.underline = true;
            else if (p == 24)
                pen.underline = false;
            else if (p == 5)
                pen.blink = true;
            else if (p == 25)
                pen.blink = false;
            else if (p == 7)
                pen.reverse = true;
            else if (p == 27)
                pen.reverse = false;
            else if (p >= 30 && p <= 37)
                pen.fg = p - 30;
            else if (p >= 90 && p <= 97)
                pen.fg = p - 90 + 8;
            else if (p >= 40 && p <= 47)
                pen.bg = p - 40;
            else
                fail("SGR " + std::to_string(p));
        }
    }

    void csi(const std::string &params, char inter, char final) {
        bool priv = !params.empty() && params[0] == '?';
        std::vector<int> ps;
        std::string cur;
        for (char ch : priv ? params.substr(1) : params) {
            if (ch == ';') {
                ps.push_back(cur.empty() ? -1 : std::stoi(cur));
                cur.clear();
            } else {
                cur.push_back(ch);
            }
        }
        // Pushed even when empty, so ps has at least one entry and ps[0] can be read below. "3;5"
        // gives {3, 5}, ";5" gives {-1, 5} and "" gives {-1}.
        ps.push_back(cur.empty() ? -1 : std::stoi(cur));
        // Replaces a missing or zero parameter by the default d, so that CSI H alone means row 1,
        // column 1.
        auto p = [&](size_t i, int d) { return i < ps.size() && ps[i] > 0 ? ps[i] : d; };
        if (priv) {
            int m = ps[0];
            if (final == 'h' || final == 'l') {
                // Modes 1049 (alternate screen) and 7 (automatic wrap) are accepted without
                // effect: the model has one screen and does not wrap.
                if (m == 25)
                    cursorVisible = final == 'h';
                else if (m != 1049 && m != 7)
                    fail("mode " + params);
            } else if (final == 'c') {
                cursorShape = m;
            } else {
                fail("CSI ?" + params + final);
            }
            return;
        }
        if (inter == ' ' && final == 'q') {
            cursorShape = p(0, 0);
            return;
        }
        if (inter)
            return fail(std::string("CSI intermediate ") + inter);
        switch (final) {
        case 'H':
            // Noted as an error but still clamped, so that r and c stay usable as indexes. CSI
            // 3;5H leads to r 2, c 4.
            if (p(0, 1) > rows || p(1, 1) > cols)
                fail("cursor moved outside the terminal");
            r = std::min(p(0, 1), rows) - 1;
            c = std::min(p(1, 1), cols) - 1;
            break;
        case 'C': c = std::min(c + p(0, 1), cols - 1); break;
        case 'D': c = std::max(c - p(0, 1), 0); break;
        case 'G':
            if (p(0, 1) > cols)
                fail("column outside the terminal");
            c = std::min(p(0, 1), cols) - 1;
            break;
        case 'm': sgr(ps); break;
        case 'J':
            if (ps[0] != 2)
                fail("ED " + params);
            for (int row = 0; row < rows; row++)
                blankRow(row);
            break;
        // CSI 3;22r gives top 2 and bottom 21; without parameters the region is the whole screen.
        // The cursor goes home as well, so it must be addressed again before anything is drawn
        // elsewhere.
        case 'r':
            top = p(0, 1) - 1;
            bottom = std::min(p(1, rows), rows) - 1;
            if (top >= bottom)
                fail("bad scrolling region");
            r = 0;
            c = 0;
            break;
        default: fail(std::string("CSI final ") + final);
        }
    }

    void glyph(uint32_t cp) {
        if ((cp >= 0x80 && cp < 0xA0) || cp < 0x20 || cp == 0x7F)
            fail("control code point " + std::to_string(cp));
        // In the last column the cursor stays put, so a further glyph would overwrite this cell
        // instead of starting the next row.
        at(r, c) = EmuCell{cp, pen};
        if (c < cols - 1)
            c++;
    }

    void feed(const std::string &s) {
        size_t i = 0, n = s.size();
        while (i < n) {
            uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                if (i + 1 >= n)
                    return fail("lone ESC at the end");
                char x = s[i + 1];
                if (x == '[') {
                    size_t j = i + 2;
                    std::string params;
                    char inter = 0;
                    while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?'))
                        params.push_back(s[j++]);
                    if (j < n && s[j] == ' ')
                        inter = s[j++];
                    if (j >= n)
                        return fail("unfinished CSI");
                    csi(params, inter, s[j]);
                    i = j + 1;
                    continue;
                }
                if (x == '7') {
                    savedR = r;
                    savedC = c;
                    savedPen = pen;
                } else if (x == '8') {
                    r = savedR;
                    c = savedC;
                    pen = savedPen;
                } else if (x == 'M') {
                    // Reverse line feed: it scrolls only from the region's top row, and elsewhere
                    // moves up until row 0.
                    if (r == top)
                        scrollRegion(false);
                    else if (r > 0)
                        r--;
                } else if (x != '=' && x != '>')
                    fail(std::string("ESC ") + x);
                i += 2;
                continue;
            }
            if (b == '\r') {
                c = 0;
                i++;
                continue;
            }
            if (b == '\n') {
                // A line feed keeps the column. It scrolls only at the region's bottom row; below
                // the region the cursor stops at the last row.
                if (r == bottom)
                    scrollRegion(true);
                else if (r < rows - 1)
                    r++;
                i++;
                continue;
            }
            if (b == '\a') {
                bells++;
                i++;
                continue;
            }
            if (b < 0x20 || b == 0x7F) {
                fail("control byte " + std::to_string(b));
                i++;
                continue;
            }
            // The first byte gives the length. A stray 0x80-0xBF gives 0 and fails, so a raw 0x9B
            // from a cell cannot pass as a glyph.
            int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
            if (len == 0 || i + size_t(len) > n) {
                fail("bad UTF-8");
                i++;
                continue;
            }
            // The mask keeps the data bits of the first byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
            // bytes. E2 95 94 starts as 2, becomes 0x95 and then 0x2554.
            uint32_t cp = len == 1 ? b : b & (0x7F >> len);
            for (int k = 1; k < len; k++)
                cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
            glyph(cp);
            i += size_t(len);
        }
    }
};
