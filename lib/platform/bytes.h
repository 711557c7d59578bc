// Byte and ASCII helpers that every layer shares: little-endian fields of
// records (every field of every record, on disk or in memory, is read and
// written through get2/get4/put2/put4, never by laying a struct over the
// bytes) and ASCII case folding and comparison (only a to z and A to Z
// change case; every other byte, 0x80 and up included, compares as it is).
// Header-only and free of dependencies so that the platform layer, the
// lowest, can use it as well as everything above it.  Keeps no state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------- little-endian fields

inline uint16_t get2(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The same two bytes read as a signed field.
inline int16_t get2s(const uint8_t *p) {
    return static_cast<int16_t>(get2(p));
}
inline uint32_t get4(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put2(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put4(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ---------------------------------------------------------------- ASCII case

inline uint8_t AsciiUpper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
inline char AsciiUpper(char c) {
    return static_cast<char>(AsciiUpper(static_cast<uint8_t>(c)));
}
inline uint8_t AsciiLower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}
inline char AsciiLower(char c) {
    return static_cast<char>(AsciiLower(static_cast<uint8_t>(c)));
}

// True when the first n bytes of a and b are equal without regard to case
// (NUL bytes compare like any other).
inline bool AsciiSameBytes(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// True when the two texts are as long and equal without regard to case.
inline bool AsciiSameView(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiSameBytes(a.data(), b.data(), a.size());
}

// True when the NUL-terminated texts are equal without regard to case.
inline bool AsciiSameText(const char *a, const char *b) {
    for (;; a++, b++) {
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}
