// B-tree benchmark, side by side with SQLite in one run: insert 100,000
// random help-like symbols (3 to 40 bytes) with data pointers, look each
// up exactly, then walk all in key order.  SQLite does the same work on a
// table with a COLLATE NOCASE indexed text column, in a file, in one
// transaction.  Reported: times, ratios, peak memory above an empty
// process, and file size per key.
//
// Each side runs in a child process forked before anything is allocated,
// and an empty child gives the baseline, so the peak resident size of a
// child less the baseline's is what that side's work needed.  Keys are
// computed from their number, never stored, so they do not count.
//
// Usage: bench_btree [directory] [keys] [rounds]
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btree/btree.h"
#include "btree/buf.h"
#include "platform/api.h"

namespace {

int keyCount = 100000;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Symbol i: 3 to 40 bytes of a help symbol's characters, mixed case; from
// 6 bytes on it ends in i in base 36, so longer symbols never repeat.
int Symbol(int i, char *out) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.";
    uint64_t h = Mix((uint64_t)i);
    int len = 3 + (int)(h % 38);
    int tail = len >= 6 ? 4 : 0;
    for (int j = 0; j < len - tail; j++) {
        h = Mix(h + (uint64_t)j);
        out[j] = chars[j == 0 ? h % 52 : h % (sizeof chars - 1)];
    }
    for (int j = 0, v = i; j < tail; j++, v /= 36)
        out[len - 1 - j] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
    out[len] = '\0';
    return len;
}

uint32_t DataPointer(int i) {
    return ((uint32_t)(i % 1000) << 20) | (uint32_t)(i * 37 % 1000000);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
    double insert, lookup, walk;
    double fileBytes;
    double found, walked;
    double misses; // our block reads per lookup
};

long FileSize(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

Figures RunBtree(const std::string &dir) {
    Figures f{};
    std::string path = dir + "/BENCH.QVX";
    char key[48];
    auto t0 = std::chrono::steady_clock::now();
    BtreeCreate(path.c_str(), "Version 3.0 07/08/90", 20, 0);
    BTREE *t = nullptr;
    BtreeOpen(&t, path.c_str(), nullptr, nullptr);
    for (int i = 0; i < keyCount; i++) {
        int len = Symbol(i, key);
        BtreeInsert(t, key, (int16_t)len, DataPointer(i));
    }
    BtreeClose(t);
    f.insert = Seconds(t0);

    BtreeOpen(&t, path.c_str(), nullptr, nullptr);
    buf_purge();
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < keyCount; i++) {
        int len = Symbol(i, key);
        uint32_t d;
        f.found += BtreeSearch(t, key, (int16_t)len, BTREE_EXACT, &d);
    }
    f.lookup = Seconds(t0);
    f.misses = (double)bufReadMisses / keyCount;

    t0 = std::chrono::steady_clock::now();
    char k[127];
    int16_t l;
    uint32_t d;
    t->node.keyLength = 0;
    while (BtreeNext(t, k, &l, &d) == 1)
        f.walked++;
    f.walk = Seconds(t0);
    BtreeClose(t);
    f.fileBytes = (double)FileSize(path);
    return f;
}

bool Exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

Figures RunSqlite(const std::string &dir) {
    Figures f{};
    std::string path = dir + "/bench.sqlite";
    remove(path.c_str());
    sqlite3 *db = nullptr;
    char key[48];
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_open(path.c_str(), &db);
    Exec(db, "CREATE TABLE sym(name TEXT COLLATE NOCASE, dp INTEGER)");
    Exec(db, "CREATE INDEX sym_name ON sym(name)");
    Exec(db, "BEGIN");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sym(name, dp) VALUES(?1, ?2)", -1, &ins, nullptr);
    for (int i = 0; i < keyCount; i++) {
        int len = Symbol(i, key);
        sqlite3_bind_text(ins, 1, key, len, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 2, DataPointer(i));
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    f.insert = Seconds(t0);

    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT dp FROM sym WHERE name = ?1", -1, &sel, nullptr);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < keyCount; i++) {
        int len = Symbol(i, key);
        sqlite3_bind_text(sel, 1, key, len, SQLITE_STATIC);
        if (sqlite3_step(sel) == SQLITE_ROW)
            f.found++;
        sqlite3_reset(sel);
    }
    f.lookup = Seconds(t0);
    sqlite3_finalize(sel);

    sqlite3_stmt *all = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, dp FROM sym ORDER BY name", -1, &all, nullptr);
    t0 = std::chrono::steady_clock::now();
    while (sqlite3_step(all) == SQLITE_ROW) {
        (void)sqlite3_column_text(all, 0);
        (void)sqlite3_column_int64(all, 1);
        f.walked++;
    }
    f.walk = Seconds(t0);
    sqlite3_finalize(all);
    sqlite3_close(db);
    f.fileBytes = (double)FileSize(path);
    return f;
}

// Runs one side in a child; its figures come back through a pipe, its
// peak resident size (kB) through wait4.
Figures InChild(int side, const std::string &dir, long *peakKb) {
    int fd[2];
    Figures f{};
    if (pipe(fd) != 0)
        return f;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        if (side == 1)
            f = RunBtree(dir);
        else if (side == 2)
            f = RunSqlite(dir);
        ssize_t w = write(fd[1], &f, sizeof f);
        _exit(w == (ssize_t)sizeof f ? 0 : 1);
    }
    close(fd[1]);
    if (read(fd[0], &f, sizeof f) != (ssize_t)sizeof f)
        f = Figures{};
    close(fd[0]);
    int status;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    *peakKb = ru.ru_maxrss;
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : "/tmp";
    if (argc > 2)
        keyCount = atoi(argv[2]);
    int rounds = argc > 3 ? atoi(argv[3]) : 3;
    long emptyKb = 0, oursKb = 0, liteKb = 0, kb;
    std::vector<double> oi, ol, ow, si, sl, sw;
    Figures o{}, s{};
    for (int r = 0; r < rounds; r++) {
        InChild(0, dir, &kb);
        emptyKb = std::max(emptyKb, kb);
        o = InChild(1, dir, &kb);
        oursKb = std::max(oursKb, kb);
        s = InChild(2, dir, &kb);
        liteKb = std::max(liteKb, kb);
        oi.push_back(o.insert), ol.push_back(o.lookup), ow.push_back(o.walk);
        si.push_back(s.insert), sl.push_back(s.lookup), sw.push_back(s.walk);
    }
    printf("%d symbols of 3 to 40 bytes, median of %d rounds, files in %s\n", keyCount, rounds,
           dir.c_str());
    printf("%-8s %12s %12s %12s\n", "", "B-tree", "SQLite", "SQLite/ours");
    printf("%-8s %10.1f ms %10.1f ms %12.2f\n", "insert", Median(oi) * 1e3, Median(si) * 1e3,
           Median(si) / Median(oi));
    printf("%-8s %10.1f ms %10.1f ms %12.2f\n", "lookup", Median(ol) * 1e3, Median(sl) * 1e3,
           Median(sl) / Median(ol));
    printf("%-8s %10.1f ms %10.1f ms %12.2f\n", "walk", Median(ow) * 1e3, Median(sw) * 1e3,
           Median(sw) / Median(ow));
    printf("found    %12.0f %12.0f\n", o.found, s.found);
    printf("walked   %12.0f %12.0f\n", o.walked, s.walked);
    printf("file     %9.1f B/key %7.1f B/key (%.0f and %.0f bytes)\n", o.fileBytes / keyCount,
           s.fileBytes / keyCount, o.fileBytes, s.fileBytes);
    printf("memory   %9ld kB %9ld kB above an empty process (%ld kB)\n", oursKb - emptyKb,
           liteKb - emptyKb, emptyKb);
    printf("block reads per lookup: %.2f (20 buffers)\n", o.misses);
    return 0;
}
