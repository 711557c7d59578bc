// SOURCE: help source text as the volume compiler reads it, for the
// compiler and for the checker of sources, so that both see the same
// lines.  The delimiter test, and the pieces a source file's bytes come
// in: lines are read at most 255 characters at a time and the last
// character of each read (the line end) is dropped, so a longer line
// comes in pieces of 254 characters (the 255th is lost) and a last line
// without line end loses its last character.  CR LF is one line end.  A
// source that is valid UTF-8 holding characters outside ASCII is read as
// UTF-8: each character becomes its code page 437 byte ('?' for one the
// code page lacks) and lines are cut by characters; any other source is
// taken byte for byte.  Each piece counts as one line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SOURCE_READ = 255; // characters of one read, the line end included

// -1 when token does not occur in the len bytes of line (compared without
// regard to case), -2 when only blanks follow its first occurrence, else
// the position of the first non-blank after it.
int16_t SourceToken(const char *line, int16_t len, const char *token);
// The same with the token's length given (tlen = strlen(token)).
int16_t SourceToken(const char *line, int16_t len, const char *token, int16_t tlen);

// One piece: its bytes (without the dropped last character), whether the
// line goes on in the next piece (a cut), and, for UTF-8 text, whether
// characters the code page lacks stand in it.
struct SourcePiece {
    const char *text;
    int16_t len;
    bool cut;
    bool missing;
};

// Plain lines, for a reader that needs no more of them than their count
// and length: a run of whole lines (each ending in its LF, none cut) that
// hold none of the marks is handed over as one call of run, with the
// count of its pieces and the length of their texts together, instead of
// one piece at a time.  Only byte text is taken in runs.
struct SourcePlain {
    static constexpr int MAX = 8;
    char marks[MAX];
    int count = 0; // 1 to MAX marks
    void (*run)(void *ctx, uint32_t pieces, uint64_t textBytes) = nullptr;
};

// Calls each(ctx, piece) for every piece of the n bytes of a file, as the
// compiler takes them.  utf8: the bytes are read as UTF-8 (Utf8Text).
// With plain, runs of plain lines are handed to plain->run instead; the
// pieces and runs come in the order of the file.
void SourcePieces(const char *bytes, size_t n, bool utf8,
                  void (*each)(void *ctx, const SourcePiece &piece), void *ctx,
                  const SourcePlain *plain = nullptr);

// The directory part of a file pattern, separator included: up to its
// last backslash, slash or colon; empty when it has none.  The names a
// search of the pattern finds are relative to it.
std::string SourceDirectory(const char *pattern);

// The whole file of the open handle (size bytes), or false.
bool SourceReadAll(int16_t handle, uint32_t size, std::string *bytes);

// The pieces of the first size bytes of the open handle, read in bounded
// parts so that memory does not grow with the file: a first pass decides
// whether the bytes are UTF-8 text (as Utf8Text would on the whole file),
// the second hands over the pieces, the same as SourcePieces on the whole
// file.  False when the first pass cannot read the file to size (nothing
// was handed over then); a read failing in the second pass ends it.
bool SourceStream(int16_t handle, uint32_t size, void (*each)(void *ctx, const SourcePiece &piece),
                  void *ctx);
