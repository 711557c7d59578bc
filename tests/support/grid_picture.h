// Test helpers: compare the headless grid with small pictures.  Pictures
// are written in UTF-8 with the box-drawing, shade and arrow glyphs, which
// are turned into their code page 437 bytes before comparing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/vio.h"

namespace grid {

struct Glyph {
    const char *utf8;
    uint8_t cp437;
};

inline const std::vector<Glyph> &glyphs() {
    static const std::vector<Glyph> table = {
        {"┌", 218}, {"┬", 194}, {"┐", 191}, {"├", 195}, {"┼", 197}, {"┤", 180}, {"└", 192},
        {"┴", 193}, {"┘", 217}, {"│", 179}, {"─", 196}, {"╔", 201}, {"╦", 203}, {"╗", 187},
        {"╠", 204}, {"╬", 206}, {"╣", 185}, {"╚", 200}, {"╩", 202}, {"╝", 188}, {"║", 186},
        {"═", 205}, {"░", 176}, {"▒", 177}, {"▓", 178}, {"█", 219}, {"▲", 30},  {"▼", 31},
    };
    return table;
}

// A UTF-8 picture row as code page 437 bytes.
inline std::string cp437(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        bool matched = false;
        for (const Glyph &g : glyphs()) {
            std::string s = g.utf8;
            if (utf8.compare(i, s.size(), s) == 0) {
                out += static_cast<char>(g.cp437);
                i += s.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += utf8[i++];
    }
    return out;
}

// The code page 437 byte of one glyph.
inline uint8_t glyph(const std::string &utf8) {
    return static_cast<uint8_t>(cp437(utf8)[0]);
}

// The characters of row from col, width cells.
inline std::string cells(int16_t row, int16_t col, int16_t width) {
    return HeadlessRowText(row).substr(static_cast<size_t>(col), static_cast<size_t>(width));
}

// The picture's rows as they stand on the grid from (top, left), for
// comparing with EXPECT_EQ(grid::at(...), grid::picture(...)).
inline std::vector<std::string> at(int16_t top, int16_t left, const std::vector<std::string> &pic) {
    std::vector<std::string> got;
    for (size_t i = 0; i < pic.size(); i++)
        got.push_back(
            cells(static_cast<int16_t>(top + i), left, static_cast<int16_t>(cp437(pic[i]).size())));
    return got;
}

inline std::vector<std::string> picture(const std::vector<std::string> &pic) {
    std::vector<std::string> out;
    for (const std::string &row : pic)
        out.push_back(cp437(row));
    return out;
}

// True when every cell of the rectangle has the attribute.
inline bool attrs(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t attr) {
    for (int16_t r = top; r <= bottom; r++)
        for (int16_t c = left; c <= right; c++)
            if (HeadlessAttr(r, c) != attr)
                return false;
    return true;
}

// The whole grid, characters and attributes, for before/after comparisons.
inline std::vector<uint8_t> snapshot(int16_t rows, int16_t cols) {
    std::vector<uint8_t> out;
    for (int16_t r = 0; r < rows; r++)
        for (int16_t c = 0; c < cols; c++) {
            out.push_back(HeadlessChar(r, c));
            out.push_back(HeadlessAttr(r, c));
        }
    int16_t row, col;
    HeadlessCursor(&row, &col);
    out.push_back(static_cast<uint8_t>(row));
    out.push_back(static_cast<uint8_t>(col));
    return out;
}

// Fills every cell with a character that tells where it is, so that
// anything overwritten or moved shows.
inline void fillPattern(int16_t rows, int16_t cols) {
    for (int16_t r = 0; r < rows; r++)
        for (int16_t c = 0; c < cols; c++) {
            uint8_t cell[2] = {static_cast<uint8_t>('a' + (r * 7 + c) % 26),
                               static_cast<uint8_t>(0x10 + (r + c) % 15)};
            VIOWRTNCELL(cell, 1, static_cast<uint16_t>(r), static_cast<uint16_t>(c), 0);
        }
}

} // namespace grid
