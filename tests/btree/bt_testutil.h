// Helpers shared by the B-tree tests: a scratch directory per test, whole
// files as bytes, a small builder of raw B-tree files, and the help
// index's header text.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "btree/btree.h"
#include "btree/buf.h"
#include "btree/check.h"
#include "platform/api.h"
#include "support/scratch.h"

namespace bt {

inline const char *kHelpHeader = "Version 3.0 07/08/90";

using Bytes = std::vector<uint8_t>;

struct TempDir : support::ScratchDir {
    TempDir() : support::ScratchDir("/tmp/qvbtreeXXXXXX") {}
};

// The file as the operating system has it (the platform's buffered writes
// are handed over first).
inline Bytes ReadBytes(const std::string &name) {
    DosFlushAll();
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &name, const Bytes &b) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

inline uint32_t Get4(const Bytes &b, size_t at) {
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) |
           ((uint32_t)b[at + 3] << 24);
}
inline void Put4(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// Builds raw files block by block: a header with L bytes of header data,
// then blocks at 12 + L + 512k.
struct RawTree {
    Bytes bytes;
    uint32_t first;
    explicit RawTree(uint16_t headerLength = 0, uint16_t unique = 0) {
        first = 12 + headerLength;
        bytes.assign(first, 0);
        bytes[8] = (uint8_t)unique;
        bytes[10] = (uint8_t)headerLength;
        bytes[11] = (uint8_t)(headerLength >> 8);
    }
    uint32_t block(int k) const { return first + 512u * (uint32_t)k; }
    // Block k (the file grows to hold it), 512 bytes of which `node` is the start.
    void setBlock(int k, const Bytes &node) {
        size_t at = block(k);
        if (bytes.size() < at + 512)
            bytes.resize(at + 512, 0);
        std::memset(&bytes[at], 0, 512);
        std::memcpy(&bytes[at], node.data(), node.size() < 512 ? node.size() : 512);
    }
    void setHeader(uint32_t nextFree, uint32_t root) {
        Put4(bytes, 0, nextFree);
        Put4(bytes, 4, root);
    }
};

// Node builders: a leaf or internal node from entries.
struct Entry {
    std::string key;
    uint32_t datum;
    bool deleted = false;
    uint32_t child = 0; // internal nodes: the right child
};

inline Bytes Leaf(const std::vector<Entry> &entries) {
    Bytes n{0};
    for (const Entry &e : entries) {
        n.push_back((uint8_t)(e.key.size() | (e.deleted ? 0x80 : 0)));
        n.insert(n.end(), e.key.begin(), e.key.end());
        for (int i = 0; i < 4; i++)
            n.push_back((uint8_t)(e.datum >> (8 * i)));
    }
    n.push_back(0);
    return n;
}

inline Bytes Internal(uint32_t firstChild, const std::vector<Entry> &entries) {
    Bytes n{1};
    for (int i = 0; i < 4; i++)
        n.push_back((uint8_t)(firstChild >> (8 * i)));
    for (const Entry &e : entries) {
        n.push_back((uint8_t)(e.key.size() | (e.deleted ? 0x80 : 0)));
        n.insert(n.end(), e.key.begin(), e.key.end());
        for (int i = 0; i < 4; i++)
            n.push_back((uint8_t)(e.datum >> (8 * i)));
        for (int i = 0; i < 4; i++)
            n.push_back((uint8_t)(e.child >> (8 * i)));
    }
    n.push_back(0);
    return n;
}

// No entry current: the next BtreeNext starts at the first entry, the
// next BtreePrev at the last.
inline void Rewind(BTREE *t) {
    BtreeRewind(t);
}

// Every live entry by BtreeNext (BtreePrev) from the tree's cursor on, as
// "KEY/datum" texts; stops after `cap` entries.
inline std::vector<std::string> WalkOn(BTREE *t, bool forward = true, size_t cap = 1000000) {
    std::vector<std::string> out;
    char key[127];
    int16_t len;
    uint32_t datum;
    while (out.size() < cap &&
           (forward ? BtreeNext(t, key, &len, &datum) : BtreePrev(t, key, &len, &datum)) == 1)
        out.push_back(std::string(key, (size_t)len) + "/" + std::to_string(datum));
    return out;
}

// Every live entry from the first (or from the last, backwards).
inline std::vector<std::string> WalkAll(BTREE *t, bool forward = true, size_t cap = 1000000) {
    Rewind(t);
    return WalkOn(t, forward, cap);
}

inline int16_t Insert(BTREE *t, const std::string &k, uint32_t d) {
    return BtreeInsert(t, k.data(), (int16_t)k.size(), d);
}
inline int16_t Delete(BTREE *t, const std::string &k, uint32_t d) {
    return BtreeDelete(t, k.c_str(), (int16_t)k.size(), d);
}
inline int16_t Search(BTREE *t, const std::string &k, int16_t mode, uint32_t *d) {
    return BtreeSearch(t, k.data(), (int16_t)k.size(), mode, d);
}

inline BTREE *OpenTree(const std::string &name) {
    BTREE *t = nullptr;
    return BtreeOpen(&t, name.c_str(), nullptr, nullptr) == 1 ? t : nullptr;
}

// The name of a test case from its description: letters and digits kept,
// every other character an underscore ("entries run past 512 bytes" gives
// entries_run_past_512_bytes).
inline std::string CaseName(const char *description) {
    std::string n;
    for (const char *p = description; *p; p++)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// Where tests leave fuzz seeds: $QV_BIN/fuzz-seeds/btree/, or under the
// build directory the tests were built in.
inline std::string SeedDir() {
    const char *bin = std::getenv("QV_BIN");
#ifdef QV_BINARY_DIR
    if (bin == nullptr || *bin == '\0')
        bin = QV_BINARY_DIR;
#endif
    if (bin == nullptr || *bin == '\0')
        return "";
    std::string dir = std::string(bin) + "/fuzz-seeds/btree";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return ec ? "" : dir;
}

} // namespace bt
