// Benchmark of the file layer's text readers against `wc -l` of the same
// files, whole processes timed side by side:
//
//   bench_fileread                 generate the files in a scratch directory,
//                                  time every reader and `wc -l`, print
//                                  medians and ratios (and both over an
//                                  empty file: the cost of a process that
//                                  reads nothing), remove the files
//   bench_fileread gen DIR         only write DIR/lines.txt and DIR/list.txt
//   bench_fileread lines FILE      FileReadLine over FILE, 256-byte buffer
//   bench_fileread tokens FILE     FileReadToken over FILE, delimiter ","
//
// lines.txt: 100 MB of 60-character lines; list.txt: a 10 MB comma list
// (tokens of 3 to 12 characters, about 60 characters to a line).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/file.h"
#include "util/memapi.h"

namespace {

constexpr uint64_t LINES_BYTES = 100ull * 1000 * 1000;
constexpr uint64_t LIST_BYTES = 10ull * 1000 * 1000;
constexpr int REPEATS = 7;

// A small fixed generator, so that every run reads the same bytes.
uint32_t Next(uint32_t *state) {
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

bool WriteLines(const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    uint32_t state = 1;
    char line[61];
    for (uint64_t written = 0; written < LINES_BYTES; written += sizeof line) {
        for (int i = 0; i < 60; i++)
            line[i] = static_cast<char>(' ' + Next(&state) % 95);
        line[60] = '\n';
        std::fwrite(line, 1, sizeof line, out);
    }
    return std::fclose(out) == 0;
}

bool WriteList(const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    uint32_t state = 2;
    uint64_t written = 0;
    int column = 0;
    while (written < LIST_BYTES) {
        char token[16];
        int n = 3 + static_cast<int>(Next(&state) % 10);
        for (int i = 0; i < n; i++)
            token[i] = static_cast<char>('a' + Next(&state) % 26);
        token[n++] = ',';
        column += n;
        if (column >= 60) {
            token[n++] = '\n';
            column = 0;
        }
        std::fwrite(token, 1, static_cast<size_t>(n), out);
        written += static_cast<uint64_t>(n);
    }
    return std::fclose(out) == 0;
}

int16_t OpenForReading(const char *path) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s", path);
    FileParse(name);
    int16_t fd = FileOpen(name, 0, 2);
    if (fd == -1)
        std::fprintf(stderr, "cannot open %s (%s)\n", path, name);
    return fd;
}

int ReadLines(const char *path) {
    int16_t fd = OpenForReading(path);
    if (fd == -1)
        return 1;
    char buf[256];
    uint64_t lines = 0, bytes = 0;
    while (uint16_t n = FileReadLine(fd, buf, sizeof buf)) {
        lines++;
        bytes += n;
    }
    FileClose(fd);
    std::printf("%llu lines, %llu bytes\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(bytes));
    return 0;
}

int ReadTokens(const char *path) {
    int16_t fd = OpenForReading(path);
    if (fd == -1)
        return 1;
    char buf[64];
    uint64_t tokens = 0;
    while (FileReadToken(fd, buf, sizeof buf, ",") == 1)
        tokens++;
    FileClose(fd);
    std::printf("%llu tokens\n", static_cast<unsigned long long>(tokens));
    return 0;
}

// Median wall time in milliseconds of a shell command run REPEATS times.
double MedianMs(const std::string &command) {
    std::vector<double> times;
    for (int i = 0; i < REPEATS; i++) {
        auto start = std::chrono::steady_clock::now();
        int status = MemSpawnlp(P_WAIT, "sh", "sh", "-c", command.c_str(), nullptr);
        auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double RunMs(const std::string &program, const std::string &file) {
    return MedianMs("exec " + program + " '" + file + "' >/dev/null");
}

// Each reader and wc -l over the file, and both over an empty file: what a
// process costs before it reads a byte (the same for every file size).
void Compare(const std::string &self, const std::string &mode, const std::string &file,
             const std::string &empty) {
    MedianMs("cat '" + file + "' >/dev/null"); // warm the page cache
    std::string ours = "'" + self + "' " + mode;
    double us = RunMs(ours, file), wc = RunMs("wc -l", file);
    double usEmpty = RunMs(ours, empty), wcEmpty = RunMs("wc -l", empty);
    std::printf("%-7s %-9s median %8.1f ms   wc -l %7.1f ms   ratio %5.2f"
                "   (empty file: %.1f ms, wc -l %.1f ms)\n",
                mode.c_str(), file.substr(file.rfind('/') + 1).c_str(), us, wc, us / wc, usEmpty,
                wcEmpty);
}

int RunAll(const char *self) {
    char dir[] = "/tmp/qv-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    std::string lines = std::string(dir) + "/lines.txt", list = std::string(dir) + "/list.txt";
    std::string empty = std::string(dir) + "/empty.txt";
    int rc = 1;
    FILE *none = std::fopen(empty.c_str(), "wb");
    if (none != nullptr && std::fclose(none) == 0 && WriteLines(lines) && WriteList(list)) {
        std::printf("medians of %d runs, whole processes\n", REPEATS);
        Compare(self, "lines", lines, empty);
        Compare(self, "tokens", list, empty);
        rc = 0;
    }
    std::remove(lines.c_str());
    std::remove(list.c_str());
    std::remove(empty.c_str());
    MemSpawnlp(P_WAIT, "rmdir", "rmdir", dir, nullptr);
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 1)
        return RunAll(argv[0]);
    std::string mode = argv[1];
    if (argc == 3 && mode == "lines")
        return ReadLines(argv[2]);
    if (argc == 3 && mode == "tokens")
        return ReadTokens(argv[2]);
    if (argc == 3 && mode == "gen") {
        std::string dir = argv[2];
        return WriteLines(dir + "/lines.txt") && WriteList(dir + "/list.txt") ? 0 : 1;
    }
    std::fprintf(stderr, "usage: bench_fileread [gen DIR | lines FILE | tokens FILE]\n");
    return 1;
}
