// Code page 437: the glyph table and its UTF-8 form (see cp437.h).
#include "platform/cp437.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// clang-format off
const uint16_t cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

size_t TermGlyph(uint8_t b, char out[4]) {
    uint16_t u = cp437Unicode[b];
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

int16_t Cp437Byte(uint32_t codePoint) {
    if (codePoint < 0x80)
        return static_cast<int16_t>(codePoint);
    // Built once: code points below GLYPH_END to bytes (0 for none).
    constexpr uint32_t GLYPH_END = 0x2670; // above every glyph of the table
    static uint8_t byteOf[GLYPH_END];
    static bool built = false;
    if (!built) {
        for (int b = 0x01; b < 0x100; b++)
            if ((b < 0x20 || b >= 0x7F) && cp437Unicode[b] >= 0x80 && cp437Unicode[b] < GLYPH_END)
                byteOf[cp437Unicode[b]] = static_cast<uint8_t>(b);
        built = true;
    }
    return codePoint < GLYPH_END && byteOf[codePoint] != 0 ? byteOf[codePoint] : -1;
}

// The code point of the UTF-8 sequence at text[*at] (n bytes in all),
// advancing *at past it; -1 for an invalid sequence.
static int32_t Utf8Next(const uint8_t *text, size_t n, size_t *at) {
    uint8_t b = text[*at];
    int follow = b < 0x80                 ? 0
                 : b >= 0xC2 && b <= 0xDF ? 1
                 : b >= 0xE0 && b <= 0xEF ? 2
                 : b >= 0xF0 && b <= 0xF4 ? 3
                                          : -1;
    if (follow < 0 || *at + static_cast<size_t>(follow) >= n)
        return -1;
    int32_t cp = follow == 0 ? b : b & (0x3F >> follow);
    for (int i = 1; i <= follow; i++) {
        uint8_t c = text[*at + i];
        if ((c & 0xC0) != 0x80)
            return -1;
        cp = cp << 6 | (c & 0x3F);
    }
    static const int32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[follow] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    *at += static_cast<size_t>(follow) + 1;
    return cp;
}

// True when the 64 bytes at t are all ASCII: one test of their high bits
// together.
static bool Ascii64(const uint8_t *t) {
#ifdef __SSE2__
    const auto *v = reinterpret_cast<const __m128i *>(t);
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                               _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    return _mm_movemask_epi8(any) == 0;
#else
    uint64_t any = 0;
    for (int i = 0; i < 64; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, t + i, 8);
        any |= eight;
    }
    return (any & 0x8080808080808080u) == 0;
#endif
}

bool Utf8Text(const char *text, size_t n) {
    const auto *t = reinterpret_cast<const uint8_t *>(text);
    bool wide = false;
    for (size_t at = 0; at < n;) {
        if (at + 64 <= n && Ascii64(t + at)) {
            at += 64; // plain ASCII, 64 bytes at a time
            continue;
        }
        uint64_t eight;
        if (at + 8 <= n && (std::memcpy(&eight, t + at, 8), (eight & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        if (t[at] < 0x80) {
            at++;
            continue;
        }
        if (Utf8Next(t, n, &at) < 0)
            return false;
        wide = true;
    }
    return wide;
}

size_t Utf8ToCp437(const char *text, size_t n, std::string *out, size_t *firstMissing) {
    const auto *t = reinterpret_cast<const uint8_t *>(text);
    size_t at = 0, missing = 0;
    size_t first = SIZE_MAX;
    out->reserve(out->size() + n);
    while (at < n) {
        int32_t cp = t[at] < 0x80 ? t[at++] : Utf8Next(t, n, &at);
        int16_t b = cp < 0 ? -1 : Cp437Byte(static_cast<uint32_t>(cp));
        if (cp < 0)
            at++; // not valid UTF-8 after all: the byte counts as missing
        if (b < 0) {
            if (missing++ == 0)
                first = out->size();
            b = '?';
        }
        out->push_back(static_cast<char>(b));
    }
    *firstMissing = first == SIZE_MAX ? out->size() : first;
    return missing;
}

void Cp437ToUtf8(const char *bytes, size_t n, std::string *out) {
    char glyph[4];
    for (size_t i = 0; i < n; i++) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if ((b >= 0x20 && b < 0x7F) || b == '\t')
            out->push_back(static_cast<char>(b));
        else
            out->append(glyph, TermGlyph(b, glyph));
    }
}

bool LocaleIsUtf8() {
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *value = nullptr;
    for (const char *name : names) {
        value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            break;
        value = nullptr;
    }
    const char *dot = value != nullptr ? std::strchr(value, '.') : nullptr;
    if (dot == nullptr)
        return false;
    std::string set(dot + 1, std::strcspn(dot + 1, "@"));
    for (char &c : set)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return set == "utf-8" || set == "utf8";
}
