// SOURCE: the delimiter test and the pieces of help source text (see
// source.h).  The byte pieces follow the text-mode line read of the
// platform (a read stops after an LF or after 255 bytes; CR LF is stored
// as LF, also when the CR is the 255th byte); the UTF-8 pieces are cut from
// each converted line the same way.
#include "help/source.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_SOURCE_AVX2 1 // runs of plain lines tested 32 bytes at a time where the processor can
#endif

#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/qvassert.h"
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

// ---------------------------------------------------------------- plain runs

// Bit i of each set where byte i of a block of 64 is an LF, a mark.
struct BlockBits {
    uint64_t lf = 0, mark = 0;
};

// The bits of the n < 64 bytes at p (the file's last), one by one.
static BlockBits TailBits(const char *p, size_t n, const SourcePlain &plain) {
    BlockBits bits;
    for (size_t i = 0; i < n; i++) {
        uint64_t bit = uint64_t{1} << i;
        bits.lf |= p[i] == '\n' ? bit : 0;
        for (int k = 0; k < plain.count; k++)
            bits.mark |= p[i] == plain.marks[k] ? bit : 0;
    }
    return bits;
}

// The tests of 64 bytes at a time: K comparisons with the marks (the list
// filled up with its first, so that the comparisons are unrolled).
template <int K> struct ByteBits {
    SourcePlain plain;
    explicit ByteBits(const SourcePlain &p) : plain(p) {}
    BlockBits operator()(const char *p) const { return TailBits(p, 64, plain); }
};

#ifdef __SSE2__
template <int K> struct Sse2Bits {
    __m128i lf, marks[K];
    explicit Sse2Bits(const SourcePlain &p) {
        lf = _mm_set1_epi8('\n');
        for (int k = 0; k < K; k++)
            marks[k] = _mm_set1_epi8(p.marks[k < p.count ? k : 0]);
    }
    BlockBits operator()(const char *p) const {
        BlockBits bits;
        for (int i = 0; i < 4; i++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            __m128i mark = _mm_cmpeq_epi8(v, marks[0]);
            for (int k = 1; k < K; k++)
                mark = _mm_or_si128(mark, _mm_cmpeq_epi8(v, marks[k]));
            auto lane = [i](__m128i m) {
                return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(m)))
                       << (16 * i);
            };
            bits.lf |= lane(_mm_cmpeq_epi8(v, lf));
            bits.mark |= lane(mark);
        }
        return bits;
    }
};
#endif

#ifdef QV_SOURCE_AVX2
template <int K> struct Avx2Bits {
    __m256i lf, marks[K];
    __attribute__((target("avx2"))) explicit Avx2Bits(const SourcePlain &p) {
        lf = _mm256_set1_epi8('\n');
        for (int k = 0; k < K; k++)
            marks[k] = _mm256_set1_epi8(p.marks[k < p.count ? k : 0]);
    }
    __attribute__((target("avx2"))) BlockBits operator()(const char *p) const {
        BlockBits bits;
        for (int i = 0; i < 2; i++) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * i));
            __m256i mark = _mm256_cmpeq_epi8(v, marks[0]);
            for (int k = 1; k < K; k++)
                mark = _mm256_or_si256(mark, _mm256_cmpeq_epi8(v, marks[k]));
            auto lane = [i](__m256i m) __attribute__((target("avx2"))) {
                return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m)))
                       << (32 * i);
            };
            bits.lf |= lane(_mm256_cmpeq_epi8(v, lf));
            bits.mark |= lane(mark);
        }
        return bits;
    }
};
#endif

// A run of plain lines from a start to end (just after its last LF): its
// pieces and the length of their texts.
struct PlainRun {
    size_t end = 0;
    uint32_t pieces = 0;
    uint64_t text = 0;
};

// The plain lines from at: the whole lines before the first mark, up to
// the first of more than SOURCE_READ bytes with its LF.  Each is what one
// read takes whole and uncut (ReadOne): one piece, its text the line
// without its LF and without the CR before that LF.
template <class Test>
static PlainRun PlainFrom(const char *b, size_t n, size_t at, const Test &test,
                          const SourcePlain &plain) {
    PlainRun r;
    r.end = at;
    size_t crlf = 0;
    for (size_t block = at; block < n && block - r.end < SOURCE_READ; block += 64) {
        BlockBits bits = block + 64 <= n ? test(b + block) : TailBits(b + block, n - block, plain);
        uint64_t lfs = bits.lf;
        if (bits.mark != 0) // only the LFs before the first mark end plain lines
            lfs &= (uint64_t{1} << std::countr_zero(bits.mark)) - 1;
        for (; lfs != 0; lfs &= lfs - 1) {
            size_t lf = block + static_cast<size_t>(std::countr_zero(lfs));
            if (lf + 1 - r.end > SOURCE_READ)
                break;
            crlf += lf > r.end && b[lf - 1] == '\r' ? 1 : 0;
            r.end = lf + 1;
            r.pieces++;
        }
        if (bits.mark != 0 || lfs != 0)
            break;
    }
    QV_ASSERT(r.end - at >= r.pieces + crlf);
    r.text = r.end - at - r.pieces - crlf;
    return r;
}

// The byte pieces, a run of plain lines handed over before each piece
// that is not one (a piece holding a mark, a cut one, the last line).
template <class Test>
static void PlainPiecesWith(const char *b, size_t n, void (*each)(void *, const SourcePiece &),
                            void *ctx, const SourcePlain &plain, const Test &test) {
    for (size_t at = 0; at < n;) {
        PlainRun r = PlainFrom(b, n, at, test, plain);
        if (r.pieces > 0)
            plain.run(ctx, r.pieces, r.text);
        at = r.end;
        if (at == n)
            break;
        size_t stored = 0;
        bool lf = false;
        size_t used = ReadOne(b, n, at, &stored, &lf);
        each(ctx,
             SourcePiece{b + at, static_cast<int16_t>(stored - 1), !lf && at + used < n, false});
        at += used;
    }
}

template <int K>
static void PlainPiecesBase(const char *b, size_t n, void (*each)(void *, const SourcePiece &),
                            void *ctx, const SourcePlain &plain) {
#ifdef __SSE2__
    PlainPiecesWith(b, n, each, ctx, plain, Sse2Bits<K>(plain));
#else
    PlainPiecesWith(b, n, each, ctx, plain, ByteBits<K>(plain));
#endif
}

#ifdef QV_SOURCE_AVX2
template <int K>
__attribute__((target("avx2"), flatten)) static void
PlainPiecesAvx2(const char *b, size_t n, void (*each)(void *, const SourcePiece &), void *ctx,
                const SourcePlain &plain) {
    PlainPiecesWith(b, n, each, ctx, plain, Avx2Bits<K>(plain));
}
#endif

// The byte pieces with runs of plain lines, tested as wide as the
// processor tests.
static void PlainPieces(const char *b, size_t n, void (*each)(void *, const SourcePiece &),
                        void *ctx, const SourcePlain &plain) {
#ifdef QV_SOURCE_AVX2
    if (__builtin_cpu_supports("avx2")) {
        switch (plain.count) {
        case 1: PlainPiecesAvx2<1>(b, n, each, ctx, plain); return;
        case 2: PlainPiecesAvx2<2>(b, n, each, ctx, plain); return;
        case 3: PlainPiecesAvx2<3>(b, n, each, ctx, plain); return;
        case 4: PlainPiecesAvx2<4>(b, n, each, ctx, plain); return;
        default: PlainPiecesAvx2<SourcePlain::MAX>(b, n, each, ctx, plain); return;
        }
    }
#endif
    if (plain.count <= 4)
        PlainPiecesBase<4>(b, n, each, ctx, plain);
    else
        PlainPiecesBase<SourcePlain::MAX>(b, n, each, ctx, plain);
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
                  void (*each)(void *ctx, const SourcePiece &piece), void *ctx,
                  const SourcePlain *plain) {
    QV_ASSERT(plain == nullptr || (plain->count >= 1 && plain->count <= SourcePlain::MAX));
    if (utf8)
        Utf8Pieces(bytes, n, each, ctx);
    else if (plain != nullptr)
        PlainPieces(bytes, n, each, ctx, *plain);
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

// ---------------------------------------------------------------- streaming

constexpr size_t SOURCE_PART = 0x10000; // bytes of one part of a streamed file

// A window on the file: the bytes from base (a file offset) to base +
// len, refilled by dropping what was handed over and reading on.
struct SourceWindow {
    int16_t handle = -1;
    uint32_t size = 0;
    uint32_t base = 0, read = 0;
    std::string buf;
    size_t len = 0;
    bool failed = false;
};

// Drops the first used bytes of the window and reads until it holds a
// whole part or the file's end.
static void WindowFill(SourceWindow *w, size_t used) {
    QV_ASSERT(used <= w->len);
    std::memmove(w->buf.data(), w->buf.data() + used, w->len - used);
    w->len -= used;
    w->base += static_cast<uint32_t>(used);
    while (!w->failed && w->len < SOURCE_PART && w->read < w->size) {
        size_t room = std::min<size_t>(SOURCE_PART - w->len, 0x8000);
        room = std::min<size_t>(room, w->size - w->read);
        uint16_t got = FileRead(w->handle, &w->buf[w->len], static_cast<uint16_t>(room));
        if (got == 0 || got == 0xFFFF) {
            w->failed = true;
            break;
        }
        w->len += got;
        w->read += got;
    }
}

static bool WindowAtEnd(const SourceWindow &w) {
    return w.read >= w.size || w.failed;
}

// Where a part may end without cutting a character: before a lead byte
// whose sequence would go on past the part's end.
static size_t CharBoundary(const char *b, size_t n) {
    for (size_t back = 1; back <= 4 && back <= n; back++) {
        auto c = static_cast<uint8_t>(b[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

// The first pass: UTF-8 text or not, as Utf8Text on the whole file.
static bool StreamIsUtf8(SourceWindow *w, bool *utf8) {
    bool wide = false;
    for (WindowFill(w, 0); w->len > 0 && !w->failed;) {
        size_t n = WindowAtEnd(*w) ? w->len : CharBoundary(w->buf.data(), w->len);
        if (n == 0)
            n = w->len; // no boundary in reach: the bytes are not UTF-8
        if (Utf8Text(w->buf.data(), n))
            wide = true;
        else if (std::any_of(w->buf.data(), w->buf.data() + n,
                             [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
            *utf8 = false;
            return true; // not UTF-8: the rest need not be read
        }
        WindowFill(w, n);
    }
    *utf8 = wide;
    return !w->failed && w->base + w->len == w->size;
}

// The byte pieces from the window: a read needs at most 256 bytes ahead.
static void StreamBytes(SourceWindow *w, void (*each)(void *, const SourcePiece &), void *ctx) {
    size_t at = 0;
    for (WindowFill(w, 0); at < w->len || !WindowAtEnd(*w);) {
        bool end = WindowAtEnd(*w);
        if (!end && w->len - at < SOURCE_READ + 1) {
            WindowFill(w, at);
            at = 0;
            continue;
        }
        size_t stored = 0;
        bool lf = false;
        const char *b = w->buf.data();
        size_t used = ReadOne(b, w->len, at, &stored, &lf);
        bool more = at + used < w->len || !end;
        each(ctx, SourcePiece{b + at, static_cast<int16_t>(stored - 1), !lf && more, false});
        at += used;
    }
}

// One UTF-8 line as it is converted: the characters not yet handed over,
// and where the first character the code page lacks stands in the line.
struct Utf8Line {
    std::string conv;
    size_t done = 0;             // characters of the line handed over
    size_t missingAt = SIZE_MAX; // SIZE_MAX: none yet, or reported
    bool reported = false;       // reported once per line
};

// Converts n bytes onto the line; hands over the pieces before the last
// SOURCE_READ characters (or all of them when the line is complete).
static void LineFeed(Utf8Line *l, const char *b, size_t n, bool complete, bool hasLf,
                     void (*each)(void *, const SourcePiece &), void *ctx) {
    size_t first = 0;
    size_t missing = Utf8ToCp437(b, n, &l->conv, &first);
    if (missing > 0 && l->missingAt == SIZE_MAX && !l->reported)
        l->missingAt = l->done + first;
    if (hasLf)
        l->conv.push_back('\n');
    size_t p = 0;
    while (p < l->conv.size() && (complete || l->conv.size() - p > SOURCE_READ)) {
        size_t take = std::min<size_t>(SOURCE_READ, l->conv.size() - p);
        size_t from = l->done + p;
        bool lacks = l->missingAt >= from && l->missingAt < from + take;
        if (lacks) {
            l->missingAt = SIZE_MAX;
            l->reported = true;
        }
        each(ctx, SourcePiece{l->conv.data() + p, static_cast<int16_t>(take - 1),
                              p + take < l->conv.size(), lacks});
        p += take;
    }
    l->conv.erase(0, p);
    l->done += p;
}

// The UTF-8 pieces from the window: each line is converted as it comes,
// a long one in parts that end between characters and never between the
// CR and the LF of a line end.
static void StreamUtf8(SourceWindow *w, void (*each)(void *, const SourcePiece &), void *ctx) {
    WindowFill(w, 0);
    size_t at = w->len >= 3 && std::memcmp(w->buf.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    Utf8Line line;
    while (at < w->len) {
        const char *b = w->buf.data();
        const void *hit = std::memchr(b + at, '\n', w->len - at);
        if (hit != nullptr) {
            size_t lf = static_cast<size_t>(static_cast<const char *>(hit) - b);
            size_t end = lf > at && b[lf - 1] == '\r' ? lf - 1 : lf;
            LineFeed(&line, b + at, end - at, true, true, each, ctx);
            line = Utf8Line();
            at = lf + 1;
        } else if (WindowAtEnd(*w)) {
            LineFeed(&line, b + at, w->len - at, true, false, each, ctx);
            at = w->len;
        } else if (at > 0) {
            WindowFill(w, at);
            at = 0;
        } else {
            size_t k = CharBoundary(b, w->len);
            if (k > 0 && b[k - 1] == '\r')
                k--;
            LineFeed(&line, b, k, false, false, each, ctx);
            WindowFill(w, k);
        }
        if (at == w->len && !WindowAtEnd(*w)) {
            WindowFill(w, at);
            at = 0;
        }
    }
}

bool SourceStream(int16_t handle, uint32_t size, void (*each)(void *ctx, const SourcePiece &piece),
                  void *ctx) {
    SourceWindow w;
    w.handle = handle;
    w.size = size;
    w.buf.resize(SOURCE_PART);
    bool utf8 = false;
    if (FileLseek(handle, 0, 0) != 0 || !StreamIsUtf8(&w, &utf8))
        return false;
    if (FileLseek(handle, 0, 0) != 0)
        return false;
    w.base = w.read = 0;
    w.len = 0;
    w.failed = false;
    if (utf8)
        StreamUtf8(&w, each, ctx);
    else
        StreamBytes(&w, each, ctx);
    return true;
}
