// SOURCE: the delimiter test and the pieces of help source text (see
// source.h).  The byte pieces follow the text-mode line read of the
// platform (a read stops after an LF or after 255 bytes; CR LF is stored
// as LF, also when the CR is the 255th byte); the UTF-8 pieces are cut from
// each converted line the same way.
#include "help/source.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/cp437.h"
#include "util/file.h"

// Runs twice for every source line, so candidates are found by their
// first byte.
int16_t SourceToken(const char *line, int16_t len, const char *token) {
    return SourceToken(line, len, token, static_cast<int16_t>(std::strlen(token)));
}

int16_t SourceToken(const char *line, int16_t len, const char *token, int16_t tlen) {
    const auto *text = reinterpret_cast<const uint8_t *>(line);
    const auto *tok = reinterpret_cast<const uint8_t *>(token);
    uint8_t up = tlen ? AsciiUpper(tok[0]) : 0, low = tlen ? AsciiLower(tok[0]) : 0;
    for (int16_t pos = 0; pos + tlen <= len; pos++) {
        if (tlen && up == low) {
            const void *hit =
                std::memchr(text + pos, up, static_cast<size_t>(len - tlen + 1 - pos));
            if (hit == nullptr)
                break;
            pos = static_cast<int16_t>(static_cast<const uint8_t *>(hit) - text);
        } else if (tlen && text[pos] != up && text[pos] != low) {
            continue;
        }
        int16_t i = 1;
        while (i < tlen && AsciiUpper(text[pos + i]) == AsciiUpper(tok[i]))
            i++;
        if (i < tlen)
            continue;
        int16_t p = static_cast<int16_t>(pos + tlen);
        while (p < len && text[p] == ' ')
            p++;
        return p == len ? -2 : p;
    }
    return -1;
}

// One read of the platform's line reader at at: the bytes it consumes,
// and in *stored the characters it keeps (the LF of a CR LF replacing the
// CR), the last of which the compiler drops.
static size_t ReadOne(const char *b, size_t n, size_t at, size_t *stored, bool *lf) {
    size_t room = std::min<size_t>(SOURCE_READ, n - at);
    const void *hit = std::memchr(b + at, '\n', room);
    if (hit != nullptr) {
        size_t k = static_cast<size_t>(static_cast<const char *>(hit) - (b + at)) + 1;
        *stored = k >= 2 && b[at + k - 2] == '\r' ? k - 1 : k;
        *lf = true;
        return k;
    }
    *stored = room;
    *lf = false;
    if (room > 0 && b[at + room - 1] == '\r' && at + room < n && b[at + room] == '\n') {
        *lf = true;
        return room + 1; // the CR in the last place pairs with the LF after it
    }
    return room;
}

// The byte pieces: CR LF pieces are handed over with the LF in the CR's
// place, so their text is the file's bytes up to it.
static void BytePieces(const char *b, size_t n, void (*each)(void *, const SourcePiece &),
                       void *ctx) {
    for (size_t at = 0; at < n;) {
        size_t stored = 0;
        bool lf = false;
        size_t used = ReadOne(b, n, at, &stored, &lf);
        each(ctx,
             SourcePiece{b + at, static_cast<int16_t>(stored - 1), !lf && at + used < n, false});
        at += used;
    }
}

// The UTF-8 pieces: each line up to its LF (CR LF is one line end; a byte
// order mark at the start is dropped) converted, then cut as the byte
// reader would cut it.
static void Utf8Pieces(const char *b, size_t n, void (*each)(void *, const SourcePiece &),
                       void *ctx) {
    size_t at = n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::string conv;
    while (at < n) {
        const void *hit = std::memchr(b + at, '\n', n - at);
        size_t lf = hit ? static_cast<size_t>(static_cast<const char *>(hit) - b) : n;
        size_t end = lf;
        if (hit != nullptr && end > at && b[end - 1] == '\r')
            end--;
        conv.clear();
        size_t first = 0;
        size_t missing = Utf8ToCp437(b + at, end - at, &conv, &first);
        if (hit != nullptr)
            conv.push_back('\n');
        at = hit != nullptr ? lf + 1 : n;
        for (size_t p = 0; p < conv.size();) {
            size_t take = std::min<size_t>(SOURCE_READ, conv.size() - p);
            bool lacks = missing > 0 && first >= p && first < p + take;
            if (lacks)
                missing = 0; // reported once per line
            each(ctx, SourcePiece{conv.data() + p, static_cast<int16_t>(take - 1),
                                  p + take < conv.size(), lacks});
            p += take;
        }
    }
}

void SourcePieces(const char *bytes, size_t n, bool utf8,
                  void (*each)(void *ctx, const SourcePiece &piece), void *ctx) {
    if (utf8)
        Utf8Pieces(bytes, n, each, ctx);
    else
        BytePieces(bytes, n, each, ctx);
}

std::string SourceDirectory(const char *pattern) {
    size_t end = 0;
    for (size_t i = 0; pattern[i] != '\0'; i++)
        if (FileIsSeparator(pattern[i]) || pattern[i] == ':')
            end = i + 1;
    return std::string(pattern, end);
}

bool SourceReadAll(int16_t handle, uint32_t size, std::string *bytes) {
    bytes->resize(size);
    if (FileLseek(handle, 0, 0) != 0)
        return false;
    for (uint32_t at = 0; at < size;) {
        uint16_t want = size - at > 0x8000 ? 0x8000 : static_cast<uint16_t>(size - at);
        uint16_t got = FileRead(handle, &(*bytes)[at], want);
        if (got == 0 || got == 0xFFFF)
            return false;
        at += got;
    }
    return true;
}
