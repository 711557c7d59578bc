// HLPTEXT: interpreting the text codes of one topic line (drawing or
// scanning it into a window row, or collecting the text the row shows) and
// removing them for the manual.  Works on a private copy of the line; the
// only screen output goes through the Win and Vid calls, one call per run
// of plain text.
#include "viewer/hlptext.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/qvassert.h"
#include "screen/vid.h"
#include "util/tab.h"

uint8_t cFormatChar = 0x25;
int16_t iTopicCount = 0;
char *pszCurTopic = nullptr;
int16_t iCurTopicLen = 0;
char *pszCurSymbol = nullptr;
int16_t iCurSymbolLen = 0;
char szWorkLine[HLP_WORK_LINE];
uint8_t abRefMap[HLP_WORK_LINE];
int16_t aiRowRefCount[HLP_MAX_ROWS];

namespace {

constexpr int16_t WORK_MAX = HLP_WORK_LINE - 1; // room for a NUL after the text

int16_t Clamp(int16_t len) {
    return len < 0 ? 0 : len > WORK_MAX ? WORK_MAX : len;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    char u = AsciiUpper(c);
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : 0;
}

bool IsFormat(char c) {
    return static_cast<uint8_t>(c) == cFormatChar;
}

// The A code in headAttr that stands for a heading's 0xFF; its length.
// Made for every line a phrase is looked for in, so without a printf.
int HeadingCode(char *buf, size_t size, uint8_t headAttr) {
    static const char HEX[] = "0123456789abcdef";
    const char code[5] = {static_cast<char>(cFormatChar), 'A', HEX[headAttr >> 4],
                          HEX[headAttr & 0xF], '\0'};
    if (size < sizeof code)
        return std::snprintf(buf, size, "%s", code);
    std::memcpy(buf, code, sizeof code);
    return 4;
}

// Copies the line into buf (at most WORK_MAX bytes) with a heading's 0xFF
// replaced by prefix (prefixLen bytes), and expands its tabs.  The length.
int16_t Prepare(char *buf, const char *text, int16_t len, const char *prefix, int16_t prefixLen) {
    len = Clamp(len);
    if (len > 0 && static_cast<uint8_t>(text[0]) == HLP_HEADING) {
        int16_t rest = len - 1;
        if (prefixLen + rest > WORK_MAX)
            rest = static_cast<int16_t>(WORK_MAX - prefixLen);
        std::memcpy(buf, prefix, static_cast<size_t>(prefixLen));
        std::memcpy(buf + prefixLen, text + 1, static_cast<size_t>(rest));
        len = static_cast<int16_t>(prefixLen + rest);
    } else if (len > 0) {
        std::memcpy(buf, text, static_cast<size_t>(len));
    }
    TabExpand(buf, &len);
    buf[len] = '\0';
    return len;
}

// One pass over a prepared line in work (szWorkLine for a window row).
// Invariant: the text from pending to at is plain text not yet emitted;
// col is the line's output column, counted the same whether drawing or
// scanning.  Without a window (win null: neither drawing nor on a cursor
// row) the pass only collects the emitted text into out.
struct Pass {
    Window *win;
    char *work;
    int16_t row;
    int16_t col;
    int16_t len;
    bool draw;
    bool onCursor; // row is the window's curRow
    uint8_t base;  // the attribute current when the line was started
    int16_t pending;
    int16_t count;   // complete phrases so far
    char *out;       // null, or outSize bytes collecting the shown text
    int16_t outSize; // room for outLen bytes and a NUL
    int16_t outLen;
    // HlpEachRun: the attribute each run is drawn in, kept here (colour
    // adapter), the phrase attribute, and where the runs go.
    uint8_t attr;
    uint8_t refAttr;
    void (*run)(void *ctx, const HlpRun &);
    void *runCtx;
    const HlpPhraseText *phrase; // the phrase being emitted, or null
};

// Appends the run of n bytes at from to out as the drawing leaves its
// cells: the screen writes a run up to a NUL byte, so from a NUL on the
// run's cells stay blank.
void Collect(Pass *p, int16_t from, int16_t n) {
    int16_t room = static_cast<int16_t>(p->outSize - 1 - p->outLen);
    int16_t m = n < room ? n : room;
    size_t text = strnlen(p->work + from, static_cast<size_t>(m));
    std::memcpy(p->out + p->outLen, p->work + from, text);
    std::memset(p->out + p->outLen + text, ' ', static_cast<size_t>(m) - text);
    p->outLen = static_cast<int16_t>(p->outLen + m);
}

// Hands the run of n bytes at from to p->run, its cells as Collect
// leaves them.
void HandRun(Pass *p, int16_t from, int16_t n) {
    char cells[HLP_WORK_LINE];
    size_t text = strnlen(p->work + from, static_cast<size_t>(n));
    std::memcpy(cells, p->work + from, text);
    std::memset(cells + text, ' ', static_cast<size_t>(n) - text);
    HlpRun r{cells, n, p->col, p->attr, p->phrase != nullptr ? p->count : int16_t{0}, {}};
    if (p->phrase != nullptr)
        r.target = *p->phrase;
    p->run(p->runCtx, r);
}

void Emit(Pass *p, int16_t from, int16_t n) {
    if (n <= 0)
        return;
    if (p->draw && p->col <= p->win->inner.right)
        WinXYPutStrN(p->win, p->row, p->col, n, p->work + from);
    if (p->out != nullptr)
        Collect(p, from, n);
    if (p->run != nullptr)
        HandRun(p, from, n);
    p->col = static_cast<int16_t>(p->col + n);
}

void SetAttr(Pass *p, uint8_t attr) {
    if (p->draw)
        VidSetAttr(attr);
    p->attr = attr;
}

// The A code at at (the letter): the attribute from the two digits after
// it, on a colour adapter.  Returns the position after the code; an
// incomplete code at the line's end is dropped.
int16_t AttrCode(Pass *p, int16_t at) {
    if (at + 2 >= p->len)
        return p->len;
    uint8_t value =
        static_cast<uint8_t>(HexDigit(p->work[at + 1]) << 4 | HexDigit(p->work[at + 2]));
    p->attr = value;
    if (p->draw) {
        VIOCONFIGINFO cfg{};
        cfg.length = sizeof cfg;
        VidGetConfig(&cfg);
        if (cfg.adapter != 0)
            VidSetAttr(value);
    }
    return static_cast<int16_t>(at + 3);
}

// Records phrase k at columns first..first+m-1 of the cursor row, cut at
// the inside's right edge (a phrase wholly beyond it takes the edge column
// when no phrase holds that yet).  True when curCol lies on the phrase.
bool MapPhrase(const Pass *p, int16_t k, int16_t first, int16_t m) {
    if (m <= 0)
        return false;
    int16_t right = p->win->inner.right, last = static_cast<int16_t>(first + m - 1);
    if (first > right) {
        if (right < 0 || right >= HLP_WORK_LINE || abRefMap[right] != 0)
            return false;
        first = last = right;
    } else if (last > right) {
        last = right;
    }
    for (int16_t c = first < 0 ? 0 : first; c <= last && c < HLP_WORK_LINE; c++)
        abRefMap[c] = static_cast<uint8_t>(k);
    return p->win->curCol >= first && p->win->curCol <= last;
}

// The phrase of work whose text between the codes runs from start to end
// (the second F), with its equals sign at eq or -1, as its pieces.
HlpPhraseText PhrasePieces(const char *work, int16_t start, int16_t eq, int16_t end) {
    HlpPhraseText ph{work + start, static_cast<int16_t>(end - start), work + start, 0,
                     work + start, static_cast<int16_t>(end - start)};
    if (eq >= 0) {
        const char *colon = static_cast<const char *>(
            std::memchr(work + start, ':', static_cast<size_t>(eq - start)));
        if (colon != nullptr) {
            ph.volumeLen = static_cast<int16_t>(colon - (work + start));
            ph.topic = colon + 1;
        }
        ph.topicLen = static_cast<int16_t>(work + eq - ph.topic);
    }
    return ph;
}

// The targets of the selected phrase, from its pieces in szWorkLine: a
// volume only when a colon stood before the topic.
void SetTargets(const HlpPhraseText &ph) {
    QV_ASSERT(ph.written >= szWorkLine && ph.written < szWorkLine + HLP_WORK_LINE);
    bool volume = ph.topic != ph.volume;
    pszCurSymbol = volume ? szWorkLine + (ph.volume - szWorkLine) : nullptr;
    iCurSymbolLen = volume ? ph.volumeLen : int16_t{0};
    pszCurTopic = szWorkLine + (ph.topic - szWorkLine);
    iCurTopicLen = ph.topicLen;
}

// A complete phrase: text between the codes from start to end (the second
// F), equals sign at eq or -1.
void Phrase(Pass *p, int16_t start, int16_t eq, int16_t end) {
    int16_t k = ++p->count;
    int16_t shown = eq < 0 ? start : static_cast<int16_t>(eq + 1);
    int16_t m = static_cast<int16_t>(end - shown);
    HlpPhraseText pieces = PhrasePieces(p->work, start, eq, end);
    bool selected = p->onCursor && MapPhrase(p, k, p->col, m);
    if (selected)
        SetTargets(pieces);
    if (p->draw)
        VidSetAttr(selected ? p->win->selAttr : p->win->refAttr);
    if (p->run != nullptr) {
        p->attr = p->refAttr;
        p->phrase = &pieces;
    }
    Emit(p, shown, m);
    p->phrase = nullptr;
    SetAttr(p, p->base);
}

// The T code at at (the letter).  Returns where the walk goes on; the
// pending text is left as the code's outcome needs it.
int16_t PhraseCode(Pass *p, int16_t at) {
    int16_t start = static_cast<int16_t>(at + 1), eq = -1, q = start;
    for (; q < p->len && !IsFormat(p->work[q]); q++)
        if (p->work[q] == '=' && eq < 0)
            eq = q;
    if (q >= p->len) // not terminated: the rest is plain text
        return p->len;
    if (q + 1 >= p->len || AsciiUpper(p->work[q + 1]) != 'T')
        return static_cast<int16_t>(q + 1); // shown as it stands, up to the second F
    Phrase(p, start, eq, q);
    p->pending = static_cast<int16_t>(q + 2);
    return p->pending;
}

// The code whose F stands at at; returns where the walk goes on.
int16_t Code(Pass *p, int16_t at) {
    Emit(p, p->pending, static_cast<int16_t>(at - p->pending));
    p->pending = at;
    int16_t next = static_cast<int16_t>(at + 1);
    if (next >= p->len)
        return next; // a lone F at the end is plain text
    switch (AsciiUpper(p->work[next])) {
    case 'A': next = AttrCode(p, next); break;
    case 'B':
        if (p->draw)
            VidBoldFlipAttr();
        p->attr ^= 0x08;
        next++;
        break;
    case 'K':
        if (p->draw)
            VidBlinkFlipAttr();
        p->attr ^= 0x80;
        next++;
        break;
    case 'V':
        SetAttr(p, p->base);
        next++;
        break;
    case 'T': return PhraseCode(p, next);
    default: return next; // F is plain text; the letter after it is looked at anew
    }
    p->pending = next;
    return next;
}

// The walk over the whole prepared line, the trailing plain text last.
void Walk(Pass *p) {
    for (int16_t at = 0; at < p->len;)
        at = IsFormat(p->work[at]) ? Code(p, at) : static_cast<int16_t>(at + 1);
    Emit(p, p->pending, static_cast<int16_t>(p->len - p->pending));
}

} // namespace

void HlpAnalyzeBuffer(Window *win, int16_t row, int16_t col, int16_t len, const char *text,
                      int16_t draw) {
    Pass p{};
    p.win = win;
    p.work = szWorkLine;
    p.row = row;
    p.col = col;
    p.draw = draw != 0;
    p.onCursor = row == win->curRow;
    p.base = VidGetAttr();
    if (p.draw && row >= win->inner.top && row <= win->inner.bottom && col <= win->inner.right)
        VidClrWindow(row, col, row, win->inner.right);
    char head[8];
    int n = HeadingCode(head, sizeof head, win->headAttr);
    p.len = Prepare(szWorkLine, text, len, head, static_cast<int16_t>(n));
    iTopicCount = 0;
    if (p.onCursor) {
        std::memset(abRefMap, 0, sizeof abRefMap);
        pszCurTopic = pszCurSymbol = nullptr;
        iCurTopicLen = iCurSymbolLen = 0;
    }
    Walk(&p);
    iTopicCount = p.count;
    SetAttr(&p, p.base);
}

int16_t HlpShownText(const char *text, int16_t len, char *out, int16_t outSize) {
    if (outSize <= 0)
        return 0;
    char work[HLP_WORK_LINE];
    char head[8];
    int n = HeadingCode(head, sizeof head, 0);
    Pass p{};
    p.work = work;
    p.len = Prepare(work, text, len, head, static_cast<int16_t>(n));
    p.out = out;
    p.outSize = outSize;
    Walk(&p);
    out[p.outLen] = '\0';
    return p.outLen;
}

void HlpEachRun(const char *text, int16_t len, uint8_t base, uint8_t refAttr, uint8_t headAttr,
                void (*each)(void *ctx, const HlpRun &), void *ctx) {
    char work[HLP_WORK_LINE];
    char head[8];
    int n = HeadingCode(head, sizeof head, headAttr);
    Pass p{};
    p.work = work;
    p.len = Prepare(work, text, len, head, static_cast<int16_t>(n));
    p.base = p.attr = base;
    p.refAttr = refAttr;
    p.run = each;
    p.runCtx = ctx;
    Walk(&p);
}

static int16_t CountRow(int16_t row) {
    if (row >= 0 && row < HLP_MAX_ROWS)
        aiRowRefCount[row] = iTopicCount;
    return iTopicCount;
}

int16_t HlpShowLine(Window *win, int16_t row, int16_t col, int16_t len, const char *text) {
    HlpAnalyzeBuffer(win, row, col, len, text, 1);
    return CountRow(row);
}

int16_t HlpScanLine(Window *win, int16_t row, int16_t col, int16_t len, const char *text) {
    HlpAnalyzeBuffer(win, row, col, len, text, 0);
    return CountRow(row);
}

int16_t HlpRemoveCodes(const char *text, int16_t len, char *out, int16_t outSize) {
    if (outSize <= 0)
        return 0;
    char work[HLP_WORK_LINE];
    len = Prepare(work, text, len, "", 0);
    int16_t n = 0;
    for (int16_t i = 0; i < len && n < outSize - 1;) {
        if (!IsFormat(work[i])) {
            out[n++] = work[i++];
            continue;
        }
        if (++i >= len)
            break; // a lone format character at the end is dropped
        switch (AsciiUpper(work[i])) {
        case 'A': i = static_cast<int16_t>(i + 3); break;
        case 'B':
        case 'K':
        case 'T':
        case 'V': i++; break;
        default: break; // the format character goes; the byte after it is looked at anew
        }
    }
    out[n] = '\0';
    return n;
}

// The place of the first format character of work from at (len when
// there is none).
static int16_t NextFormat(const char *work, int16_t at, int16_t len) {
    if (at >= len)
        return len;
    const void *f = std::memchr(work + at, cFormatChar, static_cast<size_t>(len - at));
    return f != nullptr ? static_cast<int16_t>(static_cast<const char *>(f) - work) : len;
}

// The phrase whose T code stands at at in work (len bytes), handed to
// each when complete; where the walk goes on.
static int16_t TakePhrase(const char *work, int16_t len, int16_t at,
                          void (*each)(void *, const HlpPhraseText &), void *ctx) {
    int16_t start = static_cast<int16_t>(at + 1);
    int16_t q = NextFormat(work, start, len);
    if (q >= len)
        return len;
    const void *equals = std::memchr(work + start, '=', static_cast<size_t>(q - start));
    int16_t eq = equals != nullptr ? static_cast<int16_t>(static_cast<const char *>(equals) - work)
                                   : static_cast<int16_t>(-1);
    if (q + 1 >= len || AsciiUpper(work[q + 1]) != 'T')
        return static_cast<int16_t>(q + 1);
    each(ctx, PhrasePieces(work, start, eq, q));
    return static_cast<int16_t>(q + 2);
}

// True when Prepare would copy the line as it is: no heading's 0xFF, no
// tab, not longer than the work line.
static bool PreparedAsItIs(const char *text, int16_t len) {
    return len >= 0 && len <= WORK_MAX &&
           (len == 0 || static_cast<uint8_t>(text[0]) != HLP_HEADING) &&
           std::memchr(text, '\t', static_cast<size_t>(len)) == nullptr;
}

void HlpEachPhrase(const char *text, int16_t len, void (*each)(void *ctx, const HlpPhraseText &),
                   void *ctx) {
    char buf[HLP_WORK_LINE];
    const char *work = text; // read in place when the work copy would be the same
    if (!PreparedAsItIs(text, len)) {
        // The heading's attribute code stands in front as in the drawing.
        char head[8];
        int n = HeadingCode(head, sizeof head, 0);
        len = Prepare(buf, text, len, head, static_cast<int16_t>(n));
        work = buf;
    }
    for (int16_t at = NextFormat(work, 0, len); at + 1 < len; at = NextFormat(work, at, len)) {
        switch (AsciiUpper(work[at + 1])) {
        case 'A': at = static_cast<int16_t>(at + 3 < len ? at + 4 : len); break;
        case 'B':
        case 'K':
        case 'V': at = static_cast<int16_t>(at + 2); break;
        case 'T': at = TakePhrase(work, len, static_cast<int16_t>(at + 1), each, ctx); break;
        default: at++; break;
        }
    }
}

std::vector<HlpPhrase> HlpLinePhrases(const char *text, int16_t len) {
    std::vector<HlpPhrase> phrases;
    HlpEachPhrase(
        text, len,
        [](void *ctx, const HlpPhraseText &p) {
            static_cast<std::vector<HlpPhrase> *>(ctx)->push_back(
                HlpPhrase{std::string(p.written, static_cast<size_t>(p.writtenLen)),
                          std::string(p.volume, static_cast<size_t>(p.volumeLen)),
                          std::string(p.topic, static_cast<size_t>(p.topicLen))});
        },
        &phrases);
    return phrases;
}
