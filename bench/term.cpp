// Terminal update sizes and times: the renderer run into memory on an
// 80x25 grid.  Byte counts are reported as counters:
//   FullRepaint       the first update of a busy screen (a colour change
//                     every 4 cells, every byte value) and of a help page
//   OneChangedCell    one cell changed, averaged over every cell of the
//                     screen (bytes) and the largest (max_bytes)
//   Unchanged         an update with nothing changed (0 bytes)
//   Scroll20          a full-width 20-row window scrolled by one line: with
//                     the scrolling region (bytes) and redrawn (redraw_bytes)
//   UpdateFullScreen  the time to compute an update that changes every cell
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/term.h"

namespace {

struct Screen {
    std::vector<uint8_t> cells = std::vector<uint8_t>(25 * 80 * 2);
    int16_t curRow = 24, curCol = 0;
    uint8_t &ch(int r, int c) { return cells[size_t((r * 80 + c) * 2)]; }
    uint8_t &attr(int r, int c) { return cells[size_t((r * 80 + c) * 2 + 1)]; }
    TermGrid grid() const { return TermGrid{25, 80, cells.data(), curRow, curCol, true, false}; }
};

Screen busy(int seed) {
    Screen s;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            s.ch(r, c) = uint8_t((r * 80 + c) * 7 + seed);
            s.attr(r, c) = uint8_t((r * 3 + c / 4 + seed) & 0x7F);
        }
    return s;
}

// A help page: a framed window of text, a highlighted reference, a status row.
Screen helpPage() {
    Screen s;
    const char *text =
        "Press F1 for help on a topic; Alt-F opens the File menu and Esc closes it. ";
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            bool frame = r == 1 || r == 22 || c == 2 || c == 77;
            s.ch(r, c) =
                frame ? (r == 1 || r == 22 ? 0xCD : 0xBA) : uint8_t(text[(r * 7 + c) % 75]);
            s.attr(r, c) = r == 24 ? 0x70 : (r % 5 == 3 && c > 10 && c < 30) ? 0x1E : 0x17;
        }
    return s;
}

size_t render(TermView *v, const Screen &s) {
    std::string out;
    TermGrid g = s.grid();
    TermViewUpdate(v, &g, &out);
    return out.size();
}

void FullRepaint(benchmark::State &state) {
    Screen s = state.range(0) ? helpPage() : busy(0);
    size_t bytes = 0;
    for (auto _ : state) {
        TermView v;
        TermViewInit(&v, 25, 80, false, false);
        bytes = render(&v, s);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.SetLabel(state.range(0) ? "help page" : "busy");
}
BENCHMARK(FullRepaint)->Arg(0)->Arg(1);

void OneChangedCell(benchmark::State &state) {
    Screen s = state.range(0) ? helpPage() : busy(0);
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    render(&v, s);
    size_t total = 0, most = 0, n = 0;
    for (auto _ : state) {
        int cell = int(n % 2000);
        s.ch(cell / 80, cell % 80) ^= 0x01;
        size_t bytes = render(&v, s);
        total += bytes;
        most = std::max(most, bytes);
        n++;
    }
    state.counters["bytes"] = double(total) / double(n);
    state.counters["max_bytes"] = double(most);
    state.SetLabel(state.range(0) ? "help page" : "busy");
}
BENCHMARK(OneChangedCell)->Arg(0)->Arg(1);

void Unchanged(benchmark::State &state) {
    Screen s = busy(0);
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    render(&v, s);
    size_t bytes = 0;
    for (auto _ : state)
        bytes += render(&v, s);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(Unchanged);

// Scrolls rows 2..21 of the screen up by one line, freeing the bottom row.
void scrollWindow(Screen *s, int n) {
    memmove(&s->cells[2 * 160], &s->cells[3 * 160], 19 * 160);
    for (int c = 0; c < 80; c++) {
        s->ch(21, c) = uint8_t('a' + (n + c) % 26);
        s->attr(21, c) = 0x17;
    }
}

void Scroll20(benchmark::State &state) {
    size_t withRegion = 0, redraw = 0, n = 0;
    Screen a = helpPage(), b = helpPage();
    TermView va, vb;
    TermViewInit(&va, 25, 80, false, false);
    TermViewInit(&vb, 25, 80, false, false);
    render(&va, a);
    render(&vb, b);
    for (auto _ : state) {
        scrollWindow(&a, int(n));
        TermViewNoteScroll(&va, 2, 21, 1, true);
        withRegion += render(&va, a);
        scrollWindow(&b, int(n));
        redraw += render(&vb, b);
        n++;
    }
    state.counters["bytes"] = double(withRegion) / double(n);
    state.counters["redraw_bytes"] = double(redraw) / double(n);
}
BENCHMARK(Scroll20);

void UpdateFullScreen(benchmark::State &state) {
    Screen s[2] = {busy(0), busy(1)};
    TermView v;
    TermViewInit(&v, 25, 80, false, false);
    size_t bytes = 0, n = 0;
    for (auto _ : state) {
        bytes += render(&v, s[n % 2]);
        n++;
    }
    state.counters["bytes"] = double(bytes) / double(n);
}
BENCHMARK(UpdateFullScreen);

} // namespace

BENCHMARK_MAIN();
