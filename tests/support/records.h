// Records of the help files as the tests write and read them: volume
// records (headers, text lines, end of topic) as byte strings, the live
// entries of a B-tree file, the headers of a volume as index entries, and
// the lines of a volume table.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "btree/btree.h"
#include "help/hlp.h"

namespace support {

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

} // namespace support
