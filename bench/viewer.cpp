// The viewer's page in process: a 300-line topic in a help window over the
// screen's first 24 rows of 80 columns, moved over with the page
// operations the viewer's keys call, each key followed by the scroll marks
// and a terminal update rendered into memory (the renderer of
// platform/term.h, with the screen's scrolls watched as a terminal gets
// them).  Times include the update (but for Session/0); byte counts are
// reported as counters:
//   Session      500 movement keys of a fixed mix (arrows, Ctrl+arrows,
//                PgUp/PgDn, the digit keys): time per key, bytes per key
//                (bytes), the most for one key (max_bytes) and the volume
//                file reads per key, scroll marks included (reads); /0
//                times the page operations and scroll marks alone
//   OneLineScroll  key 2 with the cursor on the bottom row: bytes of one
//                scroll with the scrolling region (bytes) and of the same
//                scroll drawn cell by cell (redraw_bytes)
//   FullPage     the page drawn anew (PgDn) into a terminal that shows
//                nothing yet: the bytes of a full repaint
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/seam.h"
#include "topicbench.h"

namespace {

constexpr int16_t ROWS = 25, COLS = 80;
constexpr int TOPIC_LINES = 300, SESSION_KEYS = 500;

std::string LineText(int i) {
    std::string n = std::to_string(i);
    if (i % 50 == 0)
        return "\xFFSection " + n + " of the long topic";
    if (i % 7 == 3)
        return "Line " + n + " has a %Tref" + n +
               "=reference phrase%T in it, and words to fill it up.";
    if (i % 11 == 5)
        return "%Bbold words%B on line " + n +
               " then %Tvol:other=another phrase%T near the end here.";
    return "Plain text of line " + n + ", long enough to fill most of the width of the window.";
}

// The topic shown from its start on a terminal that shows it already.
struct Fixture : TopicBench {
    Fixture() : TopicBench(ROWS, COLS, TOPIC_LINES, LineText, {0x17, 0x1E, 0x4F, 0x1F}) {}
    void Start() {
        Show();
        Shown();
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void NextRefInLine(Hlp *h, Window *w, HlpTopicPos *p) {
    HlpNextRefInLine(h, w, p);
}
void PrevRefInLine(Hlp *h, Window *w, HlpTopicPos *p) {
    HlpPrevRefInLine(h, w, p);
}

using Op = void (*)(Hlp *, Window *, HlpTopicPos *);

// The session's keys: a fixed mix of the viewer's movement keys.
std::vector<Op> SessionKeys() {
    struct Weighted {
        Op op;
        int weight;
    } mix[] = {
        {HlpRefRowDown, 25}, {HlpRefRowUp, 15}, {HlpLineDown, 10},   {HlpLineUp, 8},
        {HlpNextRef, 10},    {HlpPrevRef, 6},   {NextRefInLine, 5},  {PrevRefInLine, 5},
        {HlpColRight, 4},    {HlpColLeft, 4},   {HlpRefPageDown, 4}, {HlpRefPageUp, 4},
    };
    std::vector<Op> keys;
    std::mt19937 rnd(11);
    while (keys.size() < SESSION_KEYS) {
        int pick = int(rnd() % 100);
        for (const Weighted &w : mix) {
            if (pick < w.weight) {
                keys.push_back(w.op);
                break;
            }
            pick -= w.weight;
        }
    }
    return keys;
}

void Session(benchmark::State &state) {
    Fixture &f = fixture();
    std::vector<Op> keys = SessionKeys();
    size_t bytes = 0, most = 0, n = 0;
    uint64_t reads = 0;
    TermWatchScrolls(&f.view);
    for (auto _ : state) {
        size_t i = n % keys.size();
        uint32_t before = SeamCalls(SEAM_READ);
        if (i == 0) {
            state.PauseTiming();
            f.Start();
            state.ResumeTiming();
        }
        f.Key(keys[i]);
        reads += SeamCalls(SEAM_READ) - before;
        if (state.range(0)) {
            size_t b = f.Render();
            bytes += b;
            most = std::max(most, b);
        }
        n++;
    }
    TermWatchScrolls(nullptr);
    if (state.range(0)) {
        state.counters["bytes"] = double(bytes) / double(n);
        state.counters["max_bytes"] = double(most);
    }
    state.counters["reads"] = double(reads) / double(n);
    state.SetLabel(state.range(0) ? "with the terminal update" : "page operations only");
}
BENCHMARK(Session)->Arg(1)->Arg(0)->Iterations(SESSION_KEYS * 40);

// Key 2 on the bottom row, over and over (back to the start at the end).
// The bytes are counted first, over one pass of the topic, with a second
// view that is given no scrolls (a terminal redrawn cell by cell); then
// the keys are timed.
void ToBottomRow(Fixture &f) {
    f.Start();
    for (int i = 0; i < ROWS; i++)
        f.Key(HlpLineDown);
    f.Render();
}

void OneLineScroll(benchmark::State &state) {
    Fixture &f = fixture();
    ToBottomRow(f);
    TermView plain = f.view;
    size_t withRegion = 0, redraw = 0, n = 0;
    TermWatchScrolls(&f.view);
    for (; !HlpAtEndOfTopic(f.hlp, &f.pos); n++) {
        f.Key(HlpLineDown);
        withRegion += f.Render();
        std::swap(plain, f.view);
        redraw += f.Render();
        std::swap(plain, f.view);
    }
    ToBottomRow(f);
    for (auto _ : state) {
        if (HlpAtEndOfTopic(f.hlp, &f.pos)) {
            state.PauseTiming();
            ToBottomRow(f);
            state.ResumeTiming();
        }
        f.Key(HlpLineDown);
        benchmark::DoNotOptimize(f.Render());
    }
    TermWatchScrolls(nullptr);
    state.counters["bytes"] = double(withRegion) / double(n);
    state.counters["redraw_bytes"] = double(redraw) / double(n);
}
BENCHMARK(OneLineScroll);

void FullPage(benchmark::State &state) {
    Fixture &f = fixture();
    f.Start();
    size_t bytes = 0, n = 0;
    for (auto _ : state) {
        if (HlpAtEndOfTopic(f.hlp, &f.pos))
            f.Key(HlpPageUp);
        TermViewInit(&f.view, ROWS, COLS, false, false);
        f.Key(HlpPageDown);
        bytes += f.Render();
        n++;
    }
    state.counters["bytes"] = double(bytes) / double(n);
}
BENCHMARK(FullPage);

} // namespace

BENCHMARK_MAIN();
