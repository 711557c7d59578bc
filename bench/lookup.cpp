// Lookup benchmark: a help database of 50,000 topics over 10 volumes, then
// 10,000 lookups of random symbols, each followed by reading its topic
// whole, in process.  Reports the median (and 90th percentile) time per
// lookup-and-read and the blocks the index read per lookup (cache misses),
// with the volumes kept open by the reader and with each closed after its
// topic.
//
// A data pointer addresses the first 1,048,575 bytes of a volume, so 5,000
// topics fit one volume only with short lines: the default is 12 lines of
// 10 characters.  Usage: bench_lookup [directory] [line length] [volumes]
// (a longer line needs more volumes: 60 characters need 40).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "btree/buf.h"
#include "help/hlp.h"
#include "help/xbtree.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "util/file.h"

namespace {

constexpr int TOPICS = 50000;
constexpr int LOOKUPS = 10000;
constexpr int LINES = 12;

struct Setup {
    std::string dir;
    int lineLength = 10;
    int volumes = 10;
};

std::string Symbol(int n) {
    char s[32];
    std::snprintf(s, sizeof s, "topic-%05d-%c", n, 'a' + n % 26);
    return s;
}

// Writes the volumes and indexes every topic, in a shuffled order.
bool Build(const Setup &setup, std::mt19937 &rng) {
    Hlp *hlp = HlpCreate((setup.dir + "/bench").c_str());
    if (hlp == nullptr)
        return false;
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::string line(static_cast<size_t>(setup.lineLength), 'x');
    int perVolume = (TOPICS + setup.volumes - 1) / setup.volumes;
    for (int v = 0; v < setup.volumes; v++) {
        char file[HLP_NAME_SIZE];
        std::snprintf(file, sizeof file, "%s/VOL%02d.QVD", setup.dir.c_str(), v);
        FileParse(file);
        int16_t vol = HlpAddVol(hlp, ("vol" + std::to_string(v)).c_str(), file);
        int16_t fd = HlpCreateVol(hlp, vol);
        if (fd == -1)
            return false;
        for (int t = v * perVolume; t < std::min(TOPICS, (v + 1) * perVolume); t++) {
            std::string sym = Symbol(t);
            uint32_t offset = 0;
            if (DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &offset) != 0 || offset > HLP_MAX_OFFSET)
                return false;
            entries.emplace_back(sym, MakeDataPtr(vol, offset, 0, 0));
            HlpWriteHeader(fd, sym.c_str(), static_cast<int16_t>(sym.size()), 1,
                           "C:\\BENCH\\SRC.TXT", 1);
            for (int l = 0; l < LINES; l++)
                HlpWriteLine(fd, line.c_str(), static_cast<int16_t>(line.size()));
            HlpWriteEndOfTopic(fd);
        }
        HlpCloseVol(hlp, vol);
    }
    std::shuffle(entries.begin(), entries.end(), rng);
    for (const auto &e : entries)
        if (BtreeInsert(hlp->index, e.first.c_str(), static_cast<int16_t>(e.first.size()),
                        e.second) != 1)
            return false;
    hlp->changed = 1;
    HlpClose(hlp);
    return true;
}

struct Figures {
    double median, p90, mean; // microseconds
    double blocksRead, blockHits;
    long lines;
};

Figures Run(const Setup &setup, const std::vector<int> &picks, bool closeAfter) {
    Hlp *hlp = HlpOpen((setup.dir + "/bench").c_str());
    Figures f{};
    if (hlp == nullptr)
        return f;
    buf_purge(); // counters from here
    std::vector<double> times;
    times.reserve(picks.size());
    char buf[HLP_LINE_BUFFER];
    for (int n : picks) {
        std::string sym = Symbol(n);
        auto t0 = std::chrono::steady_clock::now();
        HlpLocation loc{};
        if (HlpLookupTopic(hlp, nullptr, sym.c_str(), BTREE_EXACT, &loc) != 0)
            std::abort();
        hlp->curVol = loc.volume;
        for (int32_t at = static_cast<int32_t>(loc.offset); at != -1; f.lines++)
            at = HlpGetNextLine(hlp, at, buf, &loc);
        if (closeAfter)
            HlpCloseVol(hlp, loc.volume);
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    f.blocksRead = static_cast<double>(bufReadMisses) / static_cast<double>(picks.size());
    f.blockHits = static_cast<double>(bufReadHits) / static_cast<double>(picks.size());
    HlpClose(hlp);
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    f.median = sorted[sorted.size() / 2];
    f.p90 = sorted[sorted.size() * 9 / 10];
    double sum = 0;
    for (double t : times)
        sum += t;
    f.mean = sum / static_cast<double>(times.size());
    return f;
}

void Report(const char *what, const Figures &f) {
    std::printf("%-34s median %6.2f us  p90 %6.2f us  mean %6.2f us  blocks read/lookup %.2f"
                "  cache hits/lookup %.1f  lines/topic %.1f\n",
                what, f.median, f.p90, f.mean, f.blocksRead, f.blockHits,
                static_cast<double>(f.lines) / LOOKUPS);
}

} // namespace

int main(int argc, char **argv) {
    HeadlessStart(25, 80, 1);
    Setup setup;
    setup.dir = argc > 1 ? argv[1] : "/tmp/qvbench-lookup";
    if (argc > 2)
        setup.lineLength = std::atoi(argv[2]);
    if (argc > 3)
        setup.volumes = std::atoi(argv[3]);
    DOSMKDIR(setup.dir.c_str(), 0);
    std::mt19937 rng(42);
    if (!Build(setup, rng)) {
        std::fprintf(stderr, "could not build the database in %s (volume too large?)\n",
                     setup.dir.c_str());
        return 1;
    }
    std::printf("%d topics over %d volumes, %d lines of %d characters each; %d random lookups\n",
                TOPICS, setup.volumes, LINES, setup.lineLength, LOOKUPS);
    std::vector<int> picks(LOOKUPS);
    std::uniform_int_distribution<int> any(0, TOPICS - 1);
    for (int &p : picks)
        p = any(rng);
    Report("lookup + read, volumes kept open", Run(setup, picks, false));
    Report("lookup + read, volume closed after", Run(setup, picks, true));
    return 0;
}
