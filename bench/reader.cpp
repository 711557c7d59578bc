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
#include <string>

#include "../qvview/reader.h"
#include "platform/headless.h"
#include "platform/vio.h"
#include "topicbench.h"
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

// The topic with qvview's reader installed.
struct Fixture : TopicBench {
    Fixture() : TopicBench(ROWS, COLS, TOPIC_LINES, LineText, {0x17, 0x13, 0x31, 0x1E}) {
        ReaderInstall(false);
    }
    ~Fixture() { hlpViewHook = nullptr; }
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
        Show();
        if (reader) {
            Tell(HLP_EVENT_OPENED);
            Tell(HLP_EVENT_READY);
        }
        Shown();
    }
    // A key of the page, the scroll marks, then (reader) the status line.
    void Key(void (*op)(Hlp *, Window *, HlpTopicPos *), bool reader) {
        TopicBench::Key(op);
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
