// Text functions on NUL-terminated byte strings.  Bytes are compared as
// unsigned; blanks are the space character only.
#include "util/str.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "util/memapi.h"

uint16_t StringNLen(const char *str, uint16_t max) {
    if (str == nullptr)
        return 0;
    uint16_t i = 0;
    while (i < max && str[i] != '\0')
        i++;
    return i;
}

int16_t StringLength(const char *str) {
    return static_cast<int16_t>(str == nullptr ? 0 : strnlen(str, 0x7FFF));
}

int16_t StringICmp(const char *a, const char *b) {
    const auto *p = reinterpret_cast<const uint8_t *>(a);
    const auto *q = reinterpret_cast<const uint8_t *>(b);
    for (; *p != 0 && *q != 0; p++, q++) {
        if (*p != *q)
            return static_cast<int16_t>(*p - *q);
    }
    return 0;
}

void StringUpper(char *str) {
    for (; *str != '\0'; str++)
        *str = AsciiUpper(*str);
}

const char *MemNChr(const char *buf, char ch, uint16_t n) {
    if (n == 0)
        return nullptr;
    return static_cast<const char *>(std::memchr(buf, static_cast<unsigned char>(ch), n));
}

char *MemNChr(char *buf, char ch, uint16_t n) {
    return const_cast<char *>(MemNChr(static_cast<const char *>(buf), ch, n));
}

const char *StringNChr(const char *str, char ch, uint16_t n) {
    for (uint16_t i = 0; i < n; i++) {
        if (str[i] == ch)
            return str + i;
        if (str[i] == '\0')
            break;
    }
    return nullptr;
}

char *StringNChr(char *str, char ch, uint16_t n) {
    return const_cast<char *>(StringNChr(static_cast<const char *>(str), ch, n));
}

const char *StringNRChr(const char *str, char ch, int16_t n) {
    if (n < 0)
        return nullptr;
    for (int16_t i = n; i > 0; i--) {
        if (str[i] == ch)
            return str + i;
    }
    return str; // a match at index 0, or none: the caller looks at *str
}

char *StringNRChr(char *str, char ch, int16_t n) {
    return const_cast<char *>(StringNRChr(static_cast<const char *>(str), ch, n));
}

void StringNTrimRight(char *str, int16_t n) {
    for (int16_t i = n; i >= 0 && str[i] == ' '; i--)
        str[i] = '\0';
}

void StringTrimRight(char *str) {
    size_t len = std::strlen(str);
    if (len <= static_cast<size_t>(INT16_MAX) + 1) {
        StringNTrimRight(str, static_cast<int16_t>(len - 1)); // -1 for an empty text
        return;
    }
    while (len > 0 && str[len - 1] == ' ')
        str[--len] = '\0'; // beyond 16-bit indexes
}

void StringAddExt(char *str, const char *ext) {
    char *dot = std::strrchr(str, '.');
    if (dot == nullptr)
        dot = str + std::strlen(str);
    std::strcpy(dot, ext);
}

char *StringNew(const char *str) {
    size_t len = std::strlen(str) + 1;
    if (len > UINT16_MAX)
        return nullptr; // blocks are at most 65,535 bytes
    auto *copy = static_cast<char *>(MemMalloc(static_cast<uint16_t>(len)));
    if (copy != nullptr)
        std::memcpy(copy, str, len);
    return copy;
}

std::string StringVFormat(const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    int need = vsnprintf(nullptr, 0, format, args);
    std::string text(need > 0 ? static_cast<size_t>(need) : 0, '\0');
    if (need > 0)
        vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
