// End-to-end test support for the volume manager: a scratch directory per
// test, running the built qvvol in it (headless), the volume records as
// byte strings, and a check that the help index, the volume table and the
// volumes agree with each other.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "btree/btree.h"
#include "btree/check.h"
#include "help/hlp.h"

namespace e2e {

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The DOS name of a host path on drive C: (the host root).
inline std::string DosName(const std::string &host) {
    std::string d = "C:";
    for (char c : host)
        d += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return d;
}

inline std::string Bin(const char *name) {
    const char *bin = std::getenv("QV_BIN");
    return std::string(bin ? bin : QV_BINARY_DIR) + "/" + name;
}

// Volume records as bytes.
inline std::string Hdr(int k, const std::string &sym, const std::string &src, uint32_t line) {
    uint16_t r = static_cast<uint16_t>(sym.size() + src.size() + 6);
    std::string b;
    b += '\xFF';
    b += static_cast<char>(k);
    b += static_cast<char>(r & 0xFF);
    b += static_cast<char>(r >> 8);
    b += static_cast<char>(sym.size());
    b += sym;
    b += static_cast<char>(src.size());
    b += src;
    for (int i = 0; i < 4; i++)
        b += static_cast<char>((line >> (8 * i)) & 0xFF);
    b += static_cast<char>(r & 0xFF);
    b += static_cast<char>(r >> 8);
    b += static_cast<char>(k);
    b += '\xFF';
    return b;
}
inline std::string Txt(const std::string &s) {
    return std::string(1, static_cast<char>(s.size())) + s +
           std::string(1, static_cast<char>(s.size()));
}
inline const std::string End = std::string("\xFF\x03\x03\xFF", 4);

using Entry = std::pair<std::string, uint32_t>;

// Every live entry of a B-tree file, in index order.
inline std::vector<Entry> IndexEntries(const std::string &path) {
    std::vector<Entry> entries;
    BTREE *tree = nullptr;
    if (BtreeOpen(&tree, path.c_str(), nullptr, nullptr) != 1)
        return entries;
    char key[128];
    int16_t len = 0;
    uint32_t datum = 0;
    while (BtreeNext(tree, key, &len, &datum) == 1)
        entries.emplace_back(std::string(key, len), datum);
    BtreeClose(tree);
    return entries;
}

inline std::string Upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The headers of a volume as index entries: each symbol with the pointer
// of its topic's first header.  Fails the test on a record that does not
// follow the format.
inline std::vector<Entry> VolumeHeaders(const std::string &bytes, int16_t volume) {
    std::vector<Entry> headers;
    const auto *v = reinterpret_cast<const uint8_t *>(bytes.data());
    size_t n = bytes.size(), pos = 0;
    uint32_t current = 0;
    while (pos < n) {
        if (v[pos] != 0xFF) {
            size_t len = v[pos];
            EXPECT_TRUE(pos + len + 1 < n && v[pos + len + 1] == len) << "text record at " << pos;
            pos += len + 2;
            continue;
        }
        EXPECT_LT(pos + 4, n + 1) << "record at " << pos;
        if (pos + 4 > n)
            break;
        uint8_t k = v[pos + 1];
        if (k == 3) {
            EXPECT_TRUE(v[pos + 2] == 3 && v[pos + 3] == 0xFF) << "end record at " << pos;
            pos += 4;
            continue;
        }
        EXPECT_TRUE(k == 1 || k == 2) << "marker at " << pos;
        size_t r = v[pos + 2] | (v[pos + 3] << 8);
        if (k != 1 && k != 2)
            break;
        EXPECT_LE(pos + r + 8, n);
        if (pos + r + 8 > n)
            break;
        size_t s = v[pos + 4], f = v[pos + 5 + s];
        EXPECT_EQ(r, s + f + 6);
        EXPECT_TRUE(v[pos + r + 4] == (r & 0xFF) && v[pos + r + 6] == k && v[pos + r + 7] == 0xFF)
            << "header trailer at " << pos;
        if (k == 1)
            current = MakeDataPtr(volume, static_cast<uint32_t>(pos), 0, 0);
        headers.emplace_back(bytes.substr(pos + 5, s), current);
        pos += r + 8;
    }
    return headers;
}

// Index entries sorted as the index keeps them: by key without regard to
// case, then by pointer.
inline void SortEntries(std::vector<Entry> *entries) {
    std::stable_sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) {
        std::string x = Upper(a.first), y = Upper(b.first);
        return x != y ? x < y : a.second < b.second;
    });
}

// The lines of a volume table file; every line must end with CR LF.
inline std::vector<std::string> TableLines(const std::string &bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "table line without CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class Scratch : public ::testing::Test {
protected:
    std::string dir;    // host path
    std::string dosDir; // its DOS name

    void SetUp() override {
        char tmpl[] = "/tmp/qvtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dosDir = DosName(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        std::filesystem::remove(dir + ".out");
        std::filesystem::remove(dir + ".err");
    }

    std::string Path(const std::string &name) const { return dir + "/" + name; }
    std::string Dos(const std::string &name) const { return DosName(dir + "/" + name); }
    void Write(const std::string &name, const std::string &bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        Spit(Path(name), bytes);
    }
    std::string Read(const std::string &name) const { return Slurp(Path(name)); }
    bool Exists(const std::string &name) const { return std::filesystem::exists(Path(name)); }

    // Runs qvvol in the scratch directory, headless, with C: the host root.
    Result Qvvol(const std::vector<std::string> &args, const std::string &env = "") const {
        std::string cmd = "cd " + Quote(dir) + " && env -u QV_DRIVES -u QV_KEYS -u QV_KEYFILE " +
                          "QV_SCREEN=headless " + env + " " + Quote(Bin("qvvol"));
        for (const std::string &a : args)
            cmd += " " + Quote(a);
        cmd += " >" + Quote(dir + ".out") + " 2>" + Quote(dir + ".err") + " </dev/null";
        Result r;
        int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = Slurp(dir + ".out");
        r.err = Slurp(dir + ".err");
        return r;
    }

    // The banner and, for a new database, the line that announces it.
    std::string Banner() const {
        return "Quorvane Volume Manager 1.0\n"
               "Help volumes and index for the Quorvane hypertext help system\n";
    }
    std::string Creating(const std::string &index = "help") const {
        return "Creating index " + Dos(index) + ".QVX\n";
    }

    // Checks that the database index/table/volumes agree: the index is a
    // sound B-tree and holds exactly one entry for each header in the
    // volumes the table lists, with that topic's pointer.
    std::vector<Entry> CheckDatabase(const std::string &index = "HELP") const {
        BTREECHECK check;
        EXPECT_EQ(BtreeCheckFile(Path(index + ".QVX").c_str(), &check), 1) << check.message;
        std::vector<std::string> table = TableLines(Read(index + ".QVV"));
        std::vector<Entry> expected;
        for (size_t k = 0; k < table.size(); k++) {
            std::string line = table[k];
            if (line.empty())
                continue;
            std::string file =
                line.substr(line.find('=') == std::string::npos ? 0 : line.find('=') + 1);
            std::string leaf = file.substr(file.rfind('\\') + 1);
            if (!std::filesystem::exists(Path(leaf)))
                continue;
            std::vector<Entry> h = VolumeHeaders(Read(leaf), static_cast<int16_t>(k));
            expected.insert(expected.end(), h.begin(), h.end());
        }
        SortEntries(&expected);
        std::vector<Entry> actual = IndexEntries(Path(index + ".QVX"));
        EXPECT_EQ(actual, expected);
        return actual;
    }
};

} // namespace e2e
