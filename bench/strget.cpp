// The line editor per key: a scripted session of about 500 keys (typing
// past the field's width, word and line moves at both edges, deletes and
// inserts in the middle) in a 40-column field of a 200-character text on
// an 80x25 headless screen.
//   PerKey    the time per key of StringGet (the key reads included,
//             per_key in seconds)
//   Terminal  the bytes the terminal renderer sends per key when the grid
//             is brought up to date before every key read, as on a real
//             terminal (bytes, max_bytes), beside a repaint of the field's
//             row (row_bytes) and of the whole screen (screen_bytes)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/strget.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "platform/term.h"
#include "screen/vid.h"

namespace {

constexpr int16_t ROW = 12, LEFT = 20, RIGHT = 59, MAX_LEN = 200;

struct Key {
    uint8_t ch, scan;
};

void Add(std::vector<Key> *keys, const char *name, int times = 1) {
    Key k{};
    if (!HeadlessKeyByName(name, &k.ch, &k.scan))
        std::abort();
    for (int i = 0; i < times; i++)
        keys->push_back(k);
}

void AddText(std::vector<Key> *keys, const std::string &text) {
    for (char c : text)
        Add(keys, c == ' ' ? "Space" : std::string(1, c).c_str());
}

std::vector<Key> Session() {
    std::vector<Key> keys;
    std::string words = "the quick brown fox jumps over the lazy dog ";
    for (int i = 0; i < 3; i++)
        AddText(&keys, words); // 132 characters: the field scrolls
    Add(&keys, "Home");
    Add(&keys, "Ctrl-Right", 12);
    Add(&keys, "Ctrl-Left", 12);
    Add(&keys, "Right", 60);
    AddText(&keys, "inserted words ");
    Add(&keys, "Del", 20);
    Add(&keys, "Backspace", 20);
    Add(&keys, "Left", 60);
    Add(&keys, "Ctrl-End");
    Add(&keys, "Ctrl-Home");
    Add(&keys, "End");
    Add(&keys, "Ins");
    Add(&keys, "Left", 30);
    AddText(&keys, "overstruck text");
    Add(&keys, "Ins");
    Add(&keys, "Right", 40);
    Add(&keys, "Home");
    Add(&keys, "Del", 30);
    AddText(&keys, words);
    Add(&keys, "Enter");
    return keys;
}

// One edit of the session; the text buffer starts empty.
int16_t RunSession(const std::vector<Key> &keys, bool idleBefore) {
    for (const Key &k : keys) {
        if (idleBefore)
            HeadlessPushIdle(1);
        HeadlessPushKey(k.ch, k.scan);
    }
    static char buf[MAX_LEN + 1];
    buf[0] = '\0';
    StringGetCtl ctl{ROW, LEFT, RIGHT, LEFT, MAX_LEN, buf, 0, 0};
    return StringGet(&ctl, nullptr);
}

void PerKey(benchmark::State &state) {
    HeadlessStart(25, 80, 1);
    std::vector<Key> keys = Session();
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessStart(25, 80, 1);
        state.ResumeTiming();
        int16_t len = RunSession(keys, false);
        if (len <= 0)
            state.SkipWithError("the session ended early");
        benchmark::DoNotOptimize(len);
        n += static_cast<int64_t>(keys.size());
    }
    state.SetItemsProcessed(n);
    state.counters["keys"] = double(keys.size());
    state.counters["per_key"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PerKey)->Unit(benchmark::kMicrosecond);

// The headless grid as the renderer reads it.
struct Capture {
    std::vector<uint8_t> cells = std::vector<uint8_t>(25 * 80 * 2);
    TermView view;
    size_t total = 0, most = 0, updates = 0;
};
Capture *capture = nullptr;

TermGrid Grab(Capture *c) {
    for (int16_t r = 0; r < 25; r++) {
        for (int16_t col = 0; col < 80; col++) {
            c->cells[size_t((r * 80 + col) * 2)] = HeadlessChar(r, col);
            c->cells[size_t((r * 80 + col) * 2 + 1)] = HeadlessAttr(r, col);
        }
    }
    int16_t row = 0, col = 0;
    HeadlessCursor(&row, &col);
    return TermGrid{25, 80, c->cells.data(), row, col, true, false};
}

// Runs where a real terminal would be brought up to date: before a wait.
void Update() {
    if (capture == nullptr)
        return;
    TermGrid g = Grab(capture);
    std::string out;
    TermViewUpdate(&capture->view, &g, &out);
    capture->total += out.size();
    capture->most = std::max(capture->most, out.size());
    capture->updates++;
}

// Bytes that bring c's terminal up to date once the cells of rows
// top..bottom are forgotten (a repaint of those rows).
size_t Repaint(Capture *c, int16_t top, int16_t bottom) {
    for (int16_t r = top; r <= bottom; r++)
        std::fill_n(c->view.shown.begin() + r * 80, 80, TERM_UNKNOWN);
    TermGrid g = Grab(c);
    std::string out;
    TermViewUpdate(&c->view, &g, &out);
    return out.size();
}

void Terminal(benchmark::State &state) {
    std::vector<Key> keys = Session();
    KeySetWDBack(Update);
    KeyWDBackOn();
    Capture c;
    size_t rowBytes = 0, screenBytes = 0;
    for (auto _ : state) {
        HeadlessStart(25, 80, 1);
        for (int16_t r = 0; r < 25; r++) // text on every row
            VidXYPrintf(r, 0, "%02d  some text on the screen around the field, %s", r,
                        "and more of it to the edge of the screen");
        VidClrWindow(ROW, LEFT, ROW, RIGHT);
        c = Capture{};
        TermViewInit(&c.view, 25, 80, false, false);
        capture = &c;
        Update(); // the first showing is not counted
        c.total = c.most = c.updates = 0;
        benchmark::DoNotOptimize(RunSession(keys, true));
        capture = nullptr;
        size_t total = c.total, most = c.most, updates = c.updates;
        rowBytes = Repaint(&c, ROW, ROW);
        screenBytes = Repaint(&c, 0, 24);
        c.total = total;
        c.most = most;
        c.updates = updates;
    }
    state.counters["keys"] = double(keys.size());
    state.counters["updates"] = double(c.updates);
    state.counters["bytes"] = double(c.total) / double(c.updates);
    state.counters["max_bytes"] = double(c.most);
    state.counters["row_bytes"] = double(rowBytes);
    state.counters["screen_bytes"] = double(screenBytes);
}
BENCHMARK(Terminal)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
