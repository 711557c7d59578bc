// qvview's reader in process: a 5,000-line topic in the viewer's window
// over the screen but its last row (25 rows of 80 columns), the reader's
// hook (qvview/reader.h) called as the viewer loop calls it, and each key
// followed by a terminal update rendered into memory (the renderer of
// platform/term.h, the screen's scrolls watched as a terminal gets them):
//   Search           n with one match in the topic, on line 4,990: the
//                    whole topic searched round to the same line, the page
//                    and status line drawn and the update made
//   Open             the reader's part of opening the topic (its line
//                    addresses and shown texts read once)
//   KeyAfterResize   the terminal changed size (132x43 and 80x25 in turn):
//                    the new layout, the status line and the full repaint,
//                    then one key (2) and its update; times per resize
//                    (resize_key_us: the key alone)
//   OneLineScroll    key 2 on the bottom row: bytes of the update without
//                    the reader (bytes_plain, the viewer as applications
//                    get it) and with its status line (bytes_status), over
//                    the same pass of the topic
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../qvview/reader.h"
#include "help/hlp.h"
#include "platform/headless.h"
#include "platform/term.h"
#include "platform/vio.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "util/file.h"
#include "viewer/hlppage.h"
#include "viewer/hlpview.h"

namespace {

constexpr int16_t ROWS = 25, COLS = 80;
constexpr int TOPIC_LINES = 5000, NEEDLE_LINE = 4990;

std::string LineText(int i) {
    std::string n = std::to_string(i);
    if (i == NEEDLE_LINE)
        return "Line " + n + " holds the needle that the search looks for.";
    if (i % 50 == 0)
        return "\xFFSection " + n + " of the long topic";
    if (i % 7 == 3)
        return "Line " + n + " has a %Tref" + n +
               "=reference phrase%T in it, and words to fill it.";
    return "Plain text of line " + n + ", long enough to fill most of the width of the window.";
}

struct Fixture {
    std::string dir, oldCwd;
    Hlp *hlp = nullptr;
    Window *win = nullptr;
    WinRect rect{0, 0, COLS - 1, ROWS - 2};
    HlpTopicPos pos{};
    TermView view{};
    std::vector<uint8_t> cells;

    Fixture() {
        char tmpl[] = "/tmp/qvbenchXXXXXX";
        dir = mkdtemp(tmpl);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        HeadlessStart(ROWS, COLS, 1);
        hlp = HlpCreate("help");
        char file[HLP_NAME_SIZE] = "TOPIC";
        FileParse(file);
        int16_t vol = HlpAddVol(hlp, "v", file);
        int16_t fd = HlpCreateVol(hlp, vol);
        HlpWriteHeader(fd, "Long", 4, 1, "LONG.TXT", 1);
        for (int i = 0; i < TOPIC_LINES; i++) {
            std::string l = LineText(i);
            HlpWriteLine(fd, l.data(), int16_t(l.size()));
        }
        HlpWriteEndOfTopic(fd);
        HlpCloseVol(hlp, vol);
        HlpOpenVol(hlp, vol, 0);
        hlp->curVol = vol;
        pos.location = HlpLocation{0, vol, 0, 0};
        win = WinNew(&rect, 0x17, "Long", nullptr, HlpAtTopOfTopic, HlpAtEndOfTopic);
        win->refAttr = 0x13;
        win->selAttr = 0x31;
        win->headAttr = 0x1E;
        ReaderInstall(false);
    }
    ~Fixture() {
        hlpViewHook = nullptr;
        WinFree(win);
        HlpClose(hlp);
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }
    // Calls the reader's hook as the viewer loop does.
    HlpHookAnswer Tell(HlpViewEvent event, uint8_t ch = 0, uint8_t scan = 0) {
        HlpViewContext ctx{};
        ctx.event = event;
        ctx.hlp = hlp;
        ctx.win = win;
        ctx.pos = &pos;
        ctx.rect = &rect;
        ctx.volumeSymbol = "v";
        ctx.topicSymbol = "Long";
        ctx.ch = ch;
        ctx.scan = scan;
        return hlpViewHook(&ctx);
    }
    // The topic opened anew, shown on a terminal that shows it already.
    void Start(bool reader) {
        VidSetAttr(0x17);
        WinDisplay(win);
        HlpPageStart(hlp, win, &pos);
        WinDisplayScrollBars(win, hlp, &pos);
        if (reader) {
            Tell(HLP_EVENT_OPENED);
            Tell(HLP_EVENT_READY);
        }
        int16_t rows, cols;
        VidScreenSize(&rows, &cols);
        TermViewInit(&view, rows, cols, false, false);
        Render();
    }
    // The bytes of a terminal update for the grid as it stands.
    size_t Render() {
        int16_t rows, cols;
        VidScreenSize(&rows, &cols);
        cells.resize(size_t(rows) * size_t(cols) * 2);
        uint16_t n = uint16_t(cols * 2);
        for (int16_t r = 0; r < rows; r++)
            VIOREADCELLSTR(&cells[size_t(r) * n], &n, uint16_t(r), 0, 0);
        TermGrid g{rows, cols, cells.data(), win->curRow, win->curCol, true, false};
        std::string out;
        TermViewUpdate(&view, &g, &out);
        return out.size();
    }
    // A key of the page, the scroll marks, then (reader) the status line.
    void Key(void (*op)(Hlp *, Window *, HlpTopicPos *), bool reader) {
        op(hlp, win, &pos);
        WinDisplayScrollBars(win, hlp, &pos);
        if (reader)
            Tell(HLP_EVENT_READY);
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void Search(benchmark::State &state) {
    Fixture &f = fixture();
    f.Start(true);
    TermWatchScrolls(&f.view);
    // The word asked for once at the prompt; n from then on.
    HeadlessPushKeyNames("n,e,e,d,l,e,Enter");
    f.Tell(HLP_EVENT_KEY, '/', 0x35);
    f.Tell(HLP_EVENT_READY);
    f.Render();
    for (auto _ : state) {
        f.Tell(HLP_EVENT_KEY, 'n', 0x31);
        WinDisplayScrollBars(f.win, f.hlp, &f.pos);
        f.Tell(HLP_EVENT_READY);
        benchmark::DoNotOptimize(f.Render());
    }
    TermWatchScrolls(nullptr);
    state.SetLabel("one match in 5000 lines: n searches round the whole topic");
}
BENCHMARK(Search)->Unit(benchmark::kMicrosecond);

// What the search's speed costs at the opening: the topic's line
// addresses and shown texts read.
void Open(benchmark::State &state) {
    Fixture &f = fixture();
    f.Start(true);
    for (auto _ : state)
        f.Tell(HLP_EVENT_OPENED);
    state.SetLabel("the reader's part of opening the 5000-line topic");
}
BENCHMARK(Open)->Unit(benchmark::kMicrosecond);

void KeyAfterResize(benchmark::State &state) {
    Fixture &f = fixture();
    f.Start(true);
    bool big = false;
    double keyNs = 0;
    size_t n = 0;
    for (auto _ : state) {
        big = !big;
        int16_t rows = big ? 43 : 25, cols = big ? 132 : 80;
        HeadlessPushResize(rows, cols);
        KBDKEYINFO key{};
        KBDCHARIN(&key, 0, 0); // the resize key: the grid takes the new size
        TermViewResize(&f.view, rows, cols);
        f.Tell(HLP_EVENT_KEY, key.ch, key.scan);
        f.Tell(HLP_EVENT_READY);
        f.Render();
        auto t0 = std::chrono::steady_clock::now();
        f.Key(HlpLineDown, true);
        f.Render();
        keyNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count());
        n++;
    }
    state.counters["resize_key_us"] = keyNs / double(n) / 1000.0;
    VioHeadlessStart(ROWS, COLS, 1);
    VioFollowResize(true);
}
BENCHMARK(KeyAfterResize)->Unit(benchmark::kMicrosecond);

// Key 2 down to the bottom row.
void ToBottomRow(Fixture &f, bool reader) {
    f.Start(reader);
    for (int i = 0; i < ROWS; i++)
        f.Key(HlpLineDown, reader);
    f.Render();
}

// The bytes of the one-line scrolls of one pass, with or without the
// reader; -1 when the pass is not made.
double PassBytes(Fixture &f, bool reader, int keys) {
    ToBottomRow(f, reader);
    size_t bytes = 0;
    int n = 0;
    for (; n < keys && !HlpAtEndOfTopic(f.hlp, &f.pos); n++) {
        f.Key(HlpLineDown, reader);
        bytes += f.Render();
    }
    return n > 0 ? double(bytes) / n : -1;
}

void OneLineScroll(benchmark::State &state) {
    Fixture &f = fixture();
    TermWatchScrolls(&f.view);
    double plain = PassBytes(f, false, 1000);
    double status = PassBytes(f, true, 1000);
    ToBottomRow(f, true);
    for (auto _ : state) {
        if (HlpAtEndOfTopic(f.hlp, &f.pos)) {
            state.PauseTiming();
            ToBottomRow(f, true);
            state.ResumeTiming();
        }
        f.Key(HlpLineDown, true);
        benchmark::DoNotOptimize(f.Render());
    }
    TermWatchScrolls(nullptr);
    state.counters["bytes_plain"] = plain;
    state.counters["bytes_status"] = status;
}
BENCHMARK(OneLineScroll)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
