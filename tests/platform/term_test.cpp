// The renderer, rendered into memory and read back through a model of a
// terminal: what the terminal shows after each update equals the grid,
// only the sequences the renderer may use reach it, and the update sizes
// stay small.
#include <gtest/gtest.h>

#include <random>

#include "platform/term.h"
#include "term_emu.h"

namespace {

// Each test changes a Screen, a grid in PC format, and calls update, which has the TermView render
// the change into bytes and feeds them to an Emu. expectShows then compares the model with the
// grid, translating ANSI colours to PC ones through this table. The view remembers what it has
// sent, so it must stay with the same Emu, or be resized before it meets a new one. A scroll is
// made in the grid first and then noted to the view, before the next update.
constexpr uint8_t ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Cells lie row by row, two bytes each, the character before its attribute. With 80 columns the
// cell at row 3, column 4 has its character at byte 488 and its attribute at 489.
struct Screen {
    int16_t rows, cols;
    std::vector<uint8_t> cells;
    int16_t curRow = 0, curCol = 0;
    bool visible = true, block = false;

    Screen(int16_t r, int16_t c) : rows(r), cols(c), cells(size_t(r * c * 2)) {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    uint8_t &ch(int r, int c) { return cells[size_t((r * cols + c) * 2)]; }
    uint8_t &attr(int r, int c) { return cells[size_t((r * cols + c) * 2 + 1)]; }
    void put(int r, int c, const char *s, uint8_t a) {
        for (; *s && c < cols; s++, c++) {
            ch(r, c) = uint8_t(*s);
            attr(r, c) = a;
        }
    }
    // Scrolls rows top..bottom by one line, as the grid calls do.
    void scroll(int top, int bottom, bool up, uint8_t fill) {
        // Bytes in one row. Scrolling rows 2..21 up moves 19 rows in one block that overlaps
        // itself, hence memmove, and blanks row 21; scrolling down blanks row 2.
        size_t w = size_t(cols) * 2;
        if (up)
            memmove(&cells[size_t(top) * w], &cells[size_t(top + 1) * w], size_t(bottom - top) * w);
        else
            memmove(&cells[size_t(top + 1) * w], &cells[size_t(top) * w], size_t(bottom - top) * w);
        int blank = up ? bottom : top;
        for (int c = 0; c < cols; c++) {
            ch(blank, c) = ' ';
            attr(blank, c) = fill;
        }
    }
    // Scrolls the rectangle (columns left..right of rows top..bottom) by one line.
    void scrollPart(int top, int bottom, int left, int right, bool up, uint8_t fill) {
        size_t n = size_t(right - left + 1) * 2;
        for (int i = 0; i < bottom - top; i++) {
            // The order keeps each source row intact until it has been copied. Down over rows 2..5
            // copies 4 to 5, 3 to 4 and 2 to 3, and row 2 is then blanked.
            int to = up ? top + i : bottom - i, from = up ? to + 1 : to - 1;
            memmove(&cells[size_t((to * cols + left) * 2)],
                    &cells[size_t((from * cols + left) * 2)], n);
        }
        for (int c = left; c <= right; c++) {
            ch(up ? bottom : top, c) = ' ';
            attr(up ? bottom : top, c) = fill;
        }
    }
    TermGrid grid() const {
        // Hands over a pointer into cells, so the Screen must outlive the use of the grid.
        return TermGrid{rows, cols, cells.data(), curRow, curCol, visible, block};
    }
};

// Renders an update into the model and returns its bytes.
std::string update(TermView *v, const Screen &s, Emu *emu) {
    // A fresh string for each call, so the returned size is that of this update alone and can be
    // held against a limit.
    std::string out;
    TermGrid g = s.grid();
    TermViewUpdate(v, &g, &out);
    emu->feed(out);
    return out;
}

// The model shows exactly the grid (the part that fits), in colour.
void expectShows(const Emu &emu, const Screen &s, bool mono = false, bool linuxConsole = false) {
    // A failed ASSERT leaves only this function, not the test that called it; a caller that must
    // stop has to ask HasFatalFailure.
    ASSERT_EQ(emu.error, "");
    // The terminal may be smaller or larger than the grid; only the cells both have are compared.
    int rows = std::min<int>(emu.rows, s.rows), cols = std::min<int>(emu.cols, s.cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const EmuCell &e = emu.cells[size_t(r * emu.cols + c)];
            uint8_t ch = s.cells[size_t((r * s.cols + c) * 2)],
                    a = s.cells[size_t((r * s.cols + c) * 2 + 1)];
            int32_t look = TermLook(a, mono);
            // In monochrome some attributes hide the character, such as 0x00, and a space must
            // then stand in the cell.
            uint32_t want = mono && (look & MONO_HIDDEN) ? ' ' : cp437Unicode[ch];
            ASSERT_EQ(e.cp, want) << "cell " << r << "," << c;
            if (mono) {
                ASSERT_EQ(e.pen.fg, -1);
                ASSERT_EQ(e.pen.bg, -1);
                ASSERT_EQ(e.pen.reverse, (look & MONO_REVERSE) != 0) << r << "," << c;
                ASSERT_EQ(e.pen.bold, (look & MONO_BOLD) != 0) << r << "," << c;
                ASSERT_EQ(e.pen.underline, (look & MONO_UNDERLINE) != 0) << r << "," << c;
                ASSERT_EQ(e.pen.blink, (look & MONO_BLINK) != 0) << r << "," << c;
            } else {
                // A colour of -1 means the cell was not drawn with explicit colours. Stopping here
                // also keeps -1 from being used as an index into ansiToPc below.
                ASSERT_GE(e.pen.fg, 0) << r << "," << c;
                ASSERT_GE(e.pen.bg, 0) << r << "," << c;
                // ANSI and PC colours swap the red and blue bits, so the low three bits go through
                // the table and the bright bit is added. For attribute 0x1E xterm shows colour 11:
                // 11 & 7 is 3, which maps to 6, and with 8 makes 14. The Linux console reaches the
                // same 14 from colour 3 with bold.
                int fg =
                    ansiToPc[e.pen.fg & 7] | (e.pen.fg & 8) | (linuxConsole && e.pen.bold ? 8 : 0);
                ASSERT_EQ(fg, a & 0x0F) << "fg of " << r << "," << c;
                ASSERT_EQ(ansiToPc[e.pen.bg], (a >> 4) & 7) << "bg of " << r << "," << c;
                // The top attribute bit means blink, not a bright background, which is why the
                // background above is masked to three bits.
                ASSERT_EQ(e.pen.blink, (a & 0x80) != 0) << "blink of " << r << "," << c;
            }
        }
    // A cursor outside the shown part must be hidden, whatever the grid says; its position is
    // compared only while it is visible.
    bool inside = s.curRow < rows && s.curCol < cols;
    ASSERT_EQ(emu.cursorVisible, s.visible && inside);
    if (emu.cursorVisible) {
        EXPECT_EQ(emu.r, s.curRow);
        EXPECT_EQ(emu.c, s.curCol);
    }
}

// A busy screen: every cell a different character and colour than its
// neighbours, frames, shades and all 256 bytes.
Screen busyScreen() {
    Screen s(25, 80);
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            // As 7 is odd, any 256 cells in a row run through all 256 byte values. The cell below
            // differs too, since 80 * 7 is 48 modulo 256.
            s.ch(r, c) = uint8_t((r * 80 + c) * 7);
            // The values run from 0 to 24 * 3 + 19 = 91, so no cell of this screen blinks.
            s.attr(r, c) = uint8_t((r * 3 + c / 4) & 0x7F);
        }
    return s;
}

TEST(TermGlyph, EveryByteIsAPrintableGlyph) {
    for (int b = 0; b < 256; b++) {
        char out[4];
        size_t n = TermGlyph(uint8_t(b), out);
        // The model does the checking: a control byte or malformed UTF-8 in the glyph would set
        // its error.
        Emu emu(1, 4);
        emu.feed(std::string(out, n));
        EXPECT_EQ(emu.error, "") << "byte " << b;
        EXPECT_EQ(emu.cells[0].cp, cp437Unicode[b]);
    }
    EXPECT_EQ(cp437Unicode[0x01], 0x263A); // smiling face
    EXPECT_EQ(cp437Unicode[0x7F], 0x2302); // house
    EXPECT_EQ(cp437Unicode[0x9B], 0x00A2); // cent sign, not CSI
    EXPECT_EQ(cp437Unicode[0xC9], 0x2554); // double top-left corner
    EXPECT_EQ(cp437Unicode[0xB3], 0x2502); // single vertical line
}

TEST(TermView, FirstUpdateDrawsTheWholeGridThenOnlyChanges) {
    Screen s = busyScreen();
    s.curRow = 10;
    s.curCol = 20;
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    Emu emu(25, 80);
    update(&v, s, &emu);
    expectShows(emu, s);
    // With nothing changed not even a cursor address may be sent, which shows that the view
    // compares with what it drew before.
    EXPECT_EQ(update(&v, s, &emu), "");
    // One cell whose colours differ from the pen in both halves: a cursor
    // address, the colours, the glyph and the cursor put back.
    s.ch(3, 4) = 'x';
    std::string one = update(&v, s, &emu);
    expectShows(emu, s);
    EXPECT_LE(one.size(), 19u) << one;
    s.curCol = 21;
    update(&v, s, &emu);
    expectShows(emu, s);
}

TEST(TermView, OneChangedCellOfAWindowTakesAtMost16Bytes) {
    Screen s(25, 80);
    // The whole screen has one attribute, so a changed cell needs no colour sequence; that allows
    // a lower limit than in the test above.
    for (int r = 0; r < 25; r++)
        s.put(r, 0,
              "The quick brown fox jumps over the lazy dog. 0123456789 The quick brown fox!!!!!",
              0x1F);
    s.curRow = 12;
    s.curCol = 40;
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    Emu emu(25, 80);
    update(&v, s, &emu);
    for (int r = 0; r < 25; r += 3)
        for (int c = 0; c < 80; c += 7) {
            s.ch(r, c) = '\xDB';
            std::string one = update(&v, s, &emu);
            ASSERT_LE(one.size(), 16u) << r << "," << c << " " << one;
        }
    expectShows(emu, s);
    s.ch(12, 40) = 'y'; // typed at the cursor, which moves on
    s.curCol = 41;
    // The cursor and pen are already right at row 12, column 40, so the glyph alone is enough:
    // printing it moves the terminal's cursor to column 41, where the grid wants it.
    EXPECT_EQ(update(&v, s, &emu), "y");
    expectShows(emu, s);
}

TEST(TermView, ControlBytesInCellsReachNoTerminalAsControls) {
    Screen s(4, 40);
    const uint8_t bad[] = {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 0x7F, 0x9B, 0x9C, 0x80};
    for (int i = 0; i < 34; i++) {
        s.ch(0, i) = uint8_t(i < 32 ? i : i == 32 ? 0x7F : 0x9B);
        s.ch(1, i) = bad[i % sizeof bad];
    }
    TermView v;
    TermViewInit(&v, 4, 40, false, false);
    Emu emu(4, 40);
    std::string out = update(&v, s, &emu);
    expectShows(emu, s);
    // This searches the raw bytes, so it would also catch 0x9B inside a UTF-8 sequence; the glyphs
    // used here contain none. The cent sign for cell byte 0x9B is sent as C2 A2.
    EXPECT_EQ(out.find('\x9b'), std::string::npos);
}

TEST(TermView, MonochromeUsesNoColours) {
    Screen s(2, 16);
    const uint8_t attrs[] = {0x07, 0x70, 0x01, 0x0F, 0x87, 0x00, 0x1E, 0x4F, 0x09, 0xF0};
    for (int i = 0; i < 10; i++) {
        s.ch(0, i) = 'A';
        s.attr(0, i) = attrs[i];
    }
    TermView v;
    TermViewInit(&v, 2, 16, true, false);
    Emu emu(2, 16);
    update(&v, s, &emu);
    expectShows(emu, s, true);
    // The plain attribute 0x07 must leave the pen at the terminal's defaults, with neither colour
    // nor emphasis.
    EXPECT_EQ(emu.cells[0].pen, EmuPen{});
    EXPECT_TRUE(emu.cells[1].pen.reverse);                           // 0x70
    EXPECT_TRUE(emu.cells[2].pen.underline);                         // 0x01
    EXPECT_TRUE(emu.cells[3].pen.bold);                              // 0x0F
    EXPECT_TRUE(emu.cells[4].pen.blink);                             // 0x87
    EXPECT_EQ(emu.cells[5].cp, uint32_t(' '));                       // 0x00: not shown
    EXPECT_TRUE(emu.cells[9].pen.reverse && emu.cells[9].pen.blink); // 0xF0
}

TEST(TermView, LinuxConsoleBrightColoursThroughBold) {
    Screen s(1, 8);
    s.put(0, 0, "ab", 0x1E);
    s.put(0, 2, "cd", 0x06);
    TermView v;
    TermViewInit(&v, 1, 8, false, true);
    Emu emu(1, 8);
    std::string out = update(&v, s, &emu);
    EXPECT_EQ(emu.error, "");
    // Codes 90-97 would select bright colours directly; in this mode brightness has to come from
    // bold.
    EXPECT_EQ(out.find("\x1b[9"), std::string::npos) << out;
    EXPECT_TRUE(emu.cells[0].pen.bold);
    EXPECT_EQ(emu.cells[0].pen.fg, 3); // yellow as bold brown
    // 0x06 and the 0x0E before it share ANSI colour 3, so bold must be switched off again or brown
    // would show as yellow.
    EXPECT_FALSE(emu.cells[2].pen.bold);
}

TEST(TermView, SmallerTerminalShowsThePartThatFitsAndResizeRepaints) {
    Screen s = busyScreen();
    s.curRow = 20; // outside a 10-row terminal: hidden
    TermView v;
    TermViewInit(&v, 10, 30, false, false);
    Emu small(10, 30);
    update(&v, s, &small);
    expectShows(small, s);
    for (auto [rows, cols] : {std::pair{1, 1}, {2, 200}, {60, 100}, {25, 80}}) {
        TermViewResize(&v, int16_t(rows), int16_t(cols));
        // Each size gets a new, blank model. An update that sent only the changes since the last
        // one would leave most of it empty, so the resize must make the view draw everything
        // again.
        Emu emu(rows, cols);
        update(&v, s, &emu);
        expectShows(emu, s);
    }
}

TEST(TermView, ScrollingRegionForFullWidthScrolls) {
    Screen s = busyScreen();
    s.curRow = 24;
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    Emu emu(25, 80);
    update(&v, s, &emu);
    // Up by one line in rows 2..21, then down by one.
    for (bool up : {true, false}) {
        s.scroll(2, 21, up, 0x17);
        // Tells the view that rows 2..21 of the grid have moved by one line, so that it can have
        // the terminal scroll instead of sending the rows again.
        TermViewNoteScroll(&v, 2, 21, 1, up);
        std::string out = update(&v, s, &emu);
        expectShows(emu, s);
        // Rows 2..21 counted from 1 are 3..22.
        EXPECT_NE(out.find("\x1b[3;22r"), std::string::npos) << "scroll " << up;
        // Drawing the 20 rows again would take about 1600 glyphs, so this limit holds only if the
        // terminal does the scrolling.
        EXPECT_LT(out.size(), 400u);
    }
}

TEST(TermView, RandomChangesAlwaysEndInTheGrid) {
    // The fixed seed makes a failure repeat. An extra draw anywhere in the loop changes all the
    // steps after it.
    std::mt19937 rnd(7);
    for (int round = 0; round < 40; round++) {
        bool mono = round % 5 == 4;
        // From 5 to 44 rows and 10 to 109 columns, so the terminal may be smaller or larger than
        // the 25 by 80 grid in either direction.
        int16_t trows = int16_t(5 + rnd() % 40), tcols = int16_t(10 + rnd() % 100);
        Screen s(25, 80);
        TermView v;
        // Rounds 3, 10, 17 and so on; round 24 is monochrome as well, so the two settings also
        // meet.
        bool linuxConsole = round % 7 == 3;
        TermViewInit(&v, trows, tcols, mono, linuxConsole);
        Emu emu(trows, tcols);
        for (int step = 0; step < 30; step++) {
            int kind = int(rnd() % 4);
            if (kind == 0) { // a run of random cells
                int r = int(rnd() % 25), c = int(rnd() % 80), n = int(rnd() % 90);
                // The run goes on at column 0 of the next row after column 79 and ends early below
                // row 24.
                for (int k = 0; k < n && r < 25; k++, c = (c + 1) % 80, r += c == 0)
                    s.ch(r, c) = uint8_t(rnd()), s.attr(r, c) = uint8_t(rnd());
            } else if (kind == 1) { // a full-width scroll
                // Bottom lies between top + 1 and 24, so at least two rows take part, as the
                // scroll functions need.
                int top = int(rnd() % 24), bottom = top + 1 + int(rnd() % (24 - top));
                bool up = rnd() % 2;
                s.scroll(top, bottom, up, uint8_t(rnd()));
                // The rows are those of the grid and may lie partly or wholly below a small
                // terminal.
                TermViewNoteScroll(&v, int16_t(top), int16_t(bottom), 1, up);
            } else if (kind == 3) { // a narrower scroll, noted as the screen calls do
                int top = int(rnd() % 24), bottom = top + 1 + int(rnd() % (24 - top));
                // Right is at most 78, so this scroll never covers the full width.
                int left = int(rnd() % 40), right = left + int(rnd() % 40);
                bool up = rnd() % 2;
                s.scrollPart(top, bottom, left, right, up, uint8_t(rnd()));
                // The note names whole rows although only a rectangle moved. If the view scrolls
                // the terminal for it, the cells beside the rectangle have to be put right in the
                // same update.
                TermViewNoteScroll(&v, int16_t(top), int16_t(bottom), 1, up);
            } else if (kind == 2) {
                s.curRow = int16_t(rnd() % 25);
                s.curCol = int16_t(rnd() % 80);
                s.visible = rnd() % 4 != 0;
                s.block = rnd() % 2;
            }
            update(&v, s, &emu);
            expectShows(emu, s, mono, linuxConsole);
            // Ends the test at the first wrong screen; otherwise the remaining steps, up to 1200
            // in all, would go on from a model already out of step.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
