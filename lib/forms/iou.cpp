// IOU: the pattern compiler and matcher, the exiting zero-filling
// allocator, small text functions and the prompting and message functions
// of the forms layer.  The bit sets live in util/bitset.cpp, below the
// layers that use them.
//
// compile builds the byte code in a growing work area and copies it into
// the caller's buffer at the end, so a pattern too long for the buffer is
// cut between whole items and always ends with ENDPAT and NUL: pmatch never
// walks off a compiled pattern.
#include "forms/iou.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/strget.h"
#include "keys/key.h"
#include "keys/keycodes.h"
#include "platform/bytes.h"
#include "platform/vio.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"

int16_t patbufmaxlen = 255;
int16_t case_search_flag = 1;

static inline bool IsAlpha(uint8_t c) {
    return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z';
}
static inline bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------- compile

namespace {

// State of one compilation.
struct Compiler {
    const char *source;
    size_t next = 0;           // characters of source read so far
    std::vector<uint8_t> code; // the byte code, without size limit
    std::vector<size_t> items; // start of every top-level item
};

bool AtEnd(const Compiler &c) {
    return c.source[c.next] == '\0';
}
uint8_t Take(Compiler &c) {
    return static_cast<uint8_t>(c.source[c.next++]);
}

// Reports a syntax error; compile then returns -1.
int16_t SyntaxError(const Compiler &c, const char *message) {
    char text[80];
    char last = c.next > 0 ? c.source[c.next - 1] : ' ';
    std::snprintf(text, sizeof text, "%s: %s; Stop at byte %d,'%c'", message, c.source,
                  static_cast<int>(c.next), last);
    error_message0(text);
    return -1;
}

// * + - : wraps the last item as op, item, ENDPAT.
int16_t Repeat(Compiler &c, uint8_t op) {
    if (c.items.empty())
        return SyntaxError(c, "Illegal occurrance op.");
    uint8_t last = c.code.back();
    if (last == PAT_BOL || last == PAT_EOL || last == PAT_STAR || last == PAT_PLUS ||
        last == PAT_MINUS) {
        return SyntaxError(c, "Illegal occurrance op.");
    }
    c.code.insert(c.code.begin() + static_cast<ptrdiff_t>(c.items.back()), op);
    c.code.push_back(PAT_ENDPAT);
    return 0;
}

// : followed by a type letter or a blank.
int16_t ColonType(Compiler &c) {
    if (AtEnd(c))
        return SyntaxError(c, "No : type");
    switch (AsciiLower(Take(c))) {
    case 'a': c.code.push_back(PAT_ALPHA); return 0;
    case 'd': c.code.push_back(PAT_DIGIT); return 0;
    case 'n': c.code.push_back(PAT_NALPHA); return 0;
    case ' ': c.code.push_back(PAT_PUNCT); return 0;
    default: return SyntaxError(c, "Unknown : type");
    }
}

// The members of a class up to its ], after the op code and count byte at
// countAt.  lastSingle is where the last member was stored when it is a
// single character (a minus sign after it makes a range).
int16_t ClassMembers(Compiler &c, size_t countAt) {
    size_t lastSingle = 0;
    for (;;) {
        if (AtEnd(c))
            return SyntaxError(c, "Unterminated class");
        uint8_t ch = Take(c);
        if (ch == ']')
            return 0;
        if (ch == '\\') {
            if (AtEnd(c))
                return SyntaxError(c, "Class terminates badly");
            ch = Take(c);
        } else if (ch == '-' && lastSingle > countAt && !AtEnd(c) && c.source[c.next] != ']') {
            uint8_t low = c.code[lastSingle];
            c.code[lastSingle] = PAT_RANGE;
            c.code.push_back(low);
            c.code.push_back(Take(c));
            lastSingle = 0;
            continue;
        }
        lastSingle = c.code.size();
        c.code.push_back(ch);
    }
}

// [ ... ] or [^ ... ].
int16_t Class(Compiler &c) {
    uint8_t op = PAT_CLASS;
    if (c.source[c.next] == '^') {
        c.next++;
        op = PAT_NCLASS;
    }
    c.code.push_back(op);
    size_t countAt = c.code.size();
    c.code.push_back(0);
    if (ClassMembers(c, countAt) != 0)
        return -1;
    size_t count = c.code.size() - countAt;
    if (count >= 256)
        return SyntaxError(c, "Class too large");
    if (op == PAT_NCLASS && count == 1)
        return SyntaxError(c, "Empty class");
    c.code[countAt] = static_cast<uint8_t>(count);
    return 0;
}

// One character of the source: an operator or the start of a new item.
int16_t Step(Compiler &c) {
    uint8_t ch = Take(c);
    switch (ch) {
    case '*': return Repeat(c, PAT_STAR);
    case '+': return Repeat(c, PAT_PLUS);
    case '-': return Repeat(c, PAT_MINUS);
    default: break;
    }
    c.items.push_back(c.code.size());
    switch (ch) {
    case '^': c.code.push_back(PAT_BOL); return 0;
    case '$': c.code.push_back(PAT_EOL); return 0;
    case '.': c.code.push_back(PAT_ANY); return 0;
    case ':': return ColonType(c);
    case '[': return Class(c);
    case '\\':
        if (!AtEnd(c))
            ch = Take(c); // a backslash at the end is itself
        break;
    default: break;
    }
    c.code.push_back(PAT_CHAR);
    c.code.push_back(ch);
    return 0;
}

} // namespace

int16_t compile(const char *source, char *patbuf) {
    Compiler c;
    c.source = source;
    while (!AtEnd(c)) {
        if (Step(c) != 0)
            return -1;
    }
    size_t room = patbufmaxlen > 0 ? static_cast<size_t>(patbufmaxlen) : 0;
    size_t used = c.code.size();
    if (used + 2 > room) { // keep the whole items that fit before ENDPAT, NUL
        error_message0("Pattern too complex");
        if (room < 2)
            return -1;
        while (!c.items.empty() && c.items.back() + 2 > room)
            c.items.pop_back();
        used = c.items.empty() ? 0 : c.items.back();
    }
    if (used > 0)
        std::memcpy(patbuf, c.code.data(), used);
    patbuf[used] = static_cast<char>(PAT_ENDPAT);
    patbuf[used + 1] = '\0';
    return static_cast<int16_t>(used + 2);
}

// ---------------------------------------------------------------- pmatch

// Bytes of the item at p, without the ENDPAT that follows a repeated item.
static size_t ItemLength(const uint8_t *p) {
    switch (*p) {
    case PAT_CHAR: return 2;
    case PAT_CLASS:
    case PAT_NCLASS: return 1 + static_cast<size_t>(p[1]);
    case PAT_STAR:
    case PAT_PLUS:
    case PAT_MINUS: return 1 + ItemLength(p + 1) + 1;
    default: return 1;
    }
}

// Whether ch is a member of the class whose count byte is at p.
static bool ClassHas(const uint8_t *p, uint8_t ch) {
    const uint8_t *end = p + *p;
    for (const uint8_t *m = p + 1; m < end; m++) {
        if (*m == PAT_RANGE && end - m >= 3) {
            if (ch >= m[1] && ch <= m[2])
                return true;
            m += 2;
        } else if (*m == ch) {
            return true;
        }
    }
    return false;
}

// Tests one character for the single-character ops; op is known to be one.
static bool CharMatches(const uint8_t *p, uint8_t ch) {
    bool fold = case_search_flag == 0;
    switch (*p) {
    case PAT_CHAR: return fold ? AsciiLower(ch) == AsciiLower(p[1]) : ch == p[1];
    case PAT_ANY: return true;
    case PAT_ALPHA: return IsAlpha(ch);
    case PAT_DIGIT: return IsDigit(ch);
    case PAT_NALPHA: return IsAlpha(ch) || IsDigit(ch);
    case PAT_PUNCT: return ch >= 1 && ch <= 32;
    case PAT_CLASS: return ClassHas(p + 1, fold ? AsciiLower(ch) : ch);
    case PAT_NCLASS: return !ClassHas(p + 1, fold ? AsciiLower(ch) : ch);
    default: return false;
    }
}

// STAR from line: the item as often as it matches, then the rest of the
// pattern from the farthest position back to line.
static const char *MatchStar(const char *line, const uint8_t *item, const char *lineEnd,
                             const char *lineStart) {
    const char *rest = reinterpret_cast<const char *>(item + ItemLength(item) + 1);
    const char *itemText = reinterpret_cast<const char *>(item);
    const char *reached = line;
    while (reached < lineEnd && *reached != '\0') {
        const char *after = pmatch(reached, itemText, lineEnd, lineStart);
        if (after == nullptr || after == reached)
            break;
        reached = after;
    }
    for (const char *at = reached;; at--) {
        if (const char *end = pmatch(at, rest, lineEnd, lineStart))
            return end;
        if (at == line)
            return nullptr;
    }
}

const char *pmatch(const char *line, const char *pattern, const char *lineEnd,
                   const char *lineStart) {
    const auto *p = reinterpret_cast<const uint8_t *>(pattern);
    for (;;) {
        uint8_t op = *p;
        switch (op) {
        case PAT_ENDPAT: return line;
        case PAT_BOL:
        case PAT_EOL:
            if (line != (op == PAT_BOL ? lineStart : lineEnd))
                return nullptr;
            p++;
            continue;
        case PAT_STAR: return MatchStar(line, p + 1, lineEnd, lineStart);
        case PAT_PLUS:
        case PAT_MINUS: {
            const char *after =
                pmatch(line, reinterpret_cast<const char *>(p + 1), lineEnd, lineStart);
            if (op == PAT_PLUS) {
                return after == nullptr ? nullptr : MatchStar(after, p + 1, lineEnd, lineStart);
            }
            if (after != nullptr)
                line = after;
            p += ItemLength(p);
            continue;
        }
        case PAT_CHAR:
        case PAT_ANY:
        case PAT_ALPHA:
        case PAT_DIGIT:
        case PAT_NALPHA:
        case PAT_PUNCT:
        case PAT_CLASS:
        case PAT_NCLASS:
            if (line >= lineEnd || !CharMatches(p, static_cast<uint8_t>(*line)))
                return nullptr;
            line++;
            p += ItemLength(p);
            continue;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "Bad op code %d  No possible match", op);
            error_message0(text);
            return nullptr;
        }
        }
    }
}

// ---------------------------------------------------------------- memory

void *zk_calloc(uint16_t count, uint16_t size) {
    uint32_t exact = static_cast<uint32_t>(count) * size;
    void *block = exact <= UINT16_MAX ? MemMalloc(static_cast<uint16_t>(exact)) : nullptr;
    if (block == nullptr) {
        error_message0("zk_calloc -- No more room!");
        std::printf("\n Items: %u  Size: %u = %lu  Core: %lu\n", static_cast<unsigned>(count),
                    static_cast<unsigned>(size), static_cast<unsigned long>(exact),
                    static_cast<unsigned long>(MemAvail()));
        std::exit(2);
    }
    std::memset(block, 0, exact);
    return block;
}

void *zk_malloc(uint16_t size) {
    return MemMallocExit(size, "zk_malloc");
}

// ---------------------------------------------------------------- texts

int16_t sequal(const char *a, const char *b, int16_t n) {
    return n <= 0 || std::strncmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}

int16_t xstrncmp(const char *a, const char *b, int16_t n) {
    for (int16_t i = 0; i < n && a[i] != '\0' && b[i] != '\0'; i++) {
        uint8_t x = static_cast<uint8_t>(a[i]);
        uint8_t y = static_cast<uint8_t>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int16_t contains(const char *text, char ch) {
    if (ch == '\0')
        return -1;
    const char *at = std::strchr(text, ch);
    return at != nullptr ? static_cast<int16_t>(at - text) : -1;
}

int16_t dodgen(char *target, size_t size, const char *source) {
    if (size == 0)
        return 0;
    std::string name(target, strnlen(target, size));
    std::string src = source;
    size_t srcDot = src.find('.');
    for (size_t i = 0; i < name.size(); i++) {
        if (name[i] == '.' && (i == 0 || FileIsSeparator(name[i - 1]))) {
            name.insert(i, src.substr(0, srcDot));
            break;
        }
    }
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
        if (srcDot != std::string::npos)
            name += src.substr(srcDot);
    }
    size_t n = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(target, name.data(), n);
    target[n] = '\0';
    return static_cast<int16_t>(n);
}

// ---------------------------------------------------------------- prompts and messages

int16_t color_mode = 1;

int16_t getstr(char *buffer) {
    return get_str(buffer, nullptr);
}

int16_t get_str(char *buffer, const char *defaultText) {
    bool ownHelp = help_msg_num == -1 && defaultText != nullptr;
    if (ownHelp)
        help_msg_num = GET_STR_HELP;
    int16_t result = StringPrompt(0, buffer, defaultText);
    if (ownHelp)
        help_msg_num = -1;
    return result;
}

uint16_t get_int(char *buffer, int16_t *lengthOut) {
    int16_t result = getstr(buffer);
    *lengthOut = result;
    uint16_t count = static_cast<uint16_t>(result); // -1 reads up to the NUL
    uint32_t value = 0;
    for (uint16_t i = 0; i < count && IsDigit(static_cast<uint8_t>(buffer[i])); i++) {
        if (value <= UINT16_MAX)
            value = value * 10 + static_cast<uint32_t>(buffer[i] - '0');
    }
    return value > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(value);
}

void set_color(uint8_t attr) {
    if (color_mode != 0)
        VidSetAttr(attr);
}

void reverse_color(uint8_t attr) {
    if (color_mode != 0) {
        VidSetAttr(attr);
        VidReverseAttr();
    }
}

void erase_line(int16_t row) {
    VidClrLine(row);
    VIOSETCURPOS(static_cast<uint16_t>(row), 0, 0);
}

uint8_t FlashMessage0(const char *text) {
    int16_t beep = errBeepFlag;
    errBeepFlag = 0;
    uint8_t result = ErrMessage(text);
    errBeepFlag = beep;
    return result;
}

uint8_t error_message0(const char *text) {
    return ErrMessage(text);
}

void eat_key() {
    KeyEat();
}

void EatKeyExit() {
    uint8_t scan = 0;
    if (KeyGet(&scan) == KEY_ESC && scan == KEY_ESC) // not the Esc key's own scan code
        std::exit(2);
}

// ---------------------------------------------------------------- select_color

namespace {

// The picker's state.  Its area is the rows top..top + 3 over the whole
// width (samples on rows top + 1 and top + 2), its prompt on the last row.
struct Picker {
    int16_t top;
    int16_t cols;
    uint8_t attr; // the attribute passed in
    uint8_t fg;
    uint8_t bg;
    bool onBackground; // the active line
};

constexpr uint8_t FULL_BLOCK = 0xDB;
constexpr int16_t SAMPLE_COLUMN = 16; // first sample; each is 3 columns wide

void Blocks(int16_t row, int16_t col, uint8_t attr) {
    VidSetAttr(attr);
    VidXYPutCharN(row, col, FULL_BLOCK, 3);
}

// Frame, title and the two rows of 16 samples.
void DrawPickerArea(const Picker &p) {
    VidReverseAttr();
    VidClrWindow(p.top, 0, static_cast<int16_t>(p.top + 3), static_cast<int16_t>(p.cols - 1));
    VidDrawBox(p.top, 0, static_cast<int16_t>(p.top + 3), static_cast<int16_t>(p.cols - 1), 1);
    VidXYPutStr(p.top, 0, "Select Color");
    for (int i = 0; i < 16; i++) {
        int16_t col = static_cast<int16_t>(SAMPLE_COLUMN + 3 * i);
        Blocks(static_cast<int16_t>(p.top + 1), col, static_cast<uint8_t>(0x70 + i));
        Blocks(static_cast<int16_t>(p.top + 2), col, static_cast<uint8_t>(i * 16 + i));
    }
}

// The chosen colours, the line labels and the prompt; the cursor on the
// chosen sample of the active line.
void DrawPickerChoice(const Picker &p) {
    int16_t fgRow = static_cast<int16_t>(p.top + 1), bgRow = static_cast<int16_t>(p.top + 2);
    Blocks(fgRow, 1, static_cast<uint8_t>((p.fg % 8) * 16 + p.fg));
    Blocks(bgRow, 1, static_cast<uint8_t>(p.bg * 16 + p.bg));
    for (int16_t row = fgRow; row <= bgRow; row++) {
        VidSetAttr(p.attr);
        VidReverseAttr();
        if ((row == bgRow) == p.onBackground)
            VidBoldAttr();
        VidXYPutStr(row, 5, row == fgRow ? "Foreground" : "Background");
    }
    VidSetAttr(static_cast<uint8_t>(p.bg * 16 + p.fg));
    VidXYClrLnPutStrSetCur(static_cast<int16_t>(p.top + 4), 0,
                           "Enter = save color; Esc = bail out");
    uint8_t chosen = p.onBackground ? p.bg : p.fg;
    VIOSETCURPOS(static_cast<uint16_t>(p.onBackground ? bgRow : fgRow),
                 static_cast<uint16_t>(SAMPLE_COLUMN + 1 + 3 * chosen), 0);
}

// One key: false when the picker ends (Enter sets *result).
bool PickerKey(Picker &p, uint8_t *result) {
    uint8_t scan = 0;
    uint8_t ch = static_cast<uint8_t>(KeyGet(&scan));
    uint8_t &active = p.onBackground ? p.bg : p.fg;
    if (KeyIsExtended(ch, scan)) {
        switch (scan) {
        case SCAN_UP:
        case SCAN_DOWN: p.onBackground = !p.onBackground; break;
        case SCAN_RIGHT: active = static_cast<uint8_t>((active + 1) % 16); break;
        case SCAN_LEFT: active = static_cast<uint8_t>((active + 15) % 16); break;
        default: break;
        }
        return true;
    }
    if (ch == KEY_ENTER) {
        *result = static_cast<uint8_t>(p.bg * 16 + p.fg);
        return false;
    }
    return ch != KEY_ESC;
}

} // namespace

// The prompt on the last row is part of the saved area, so the picker
// leaves the whole screen as it found it.
uint8_t select_color(uint8_t attr) {
    int16_t rows = 0, cols = 0;
    VidScreenSize(&rows, &cols);
    uint8_t keptAttr = VidGetAttr();
    uint8_t *saved =
        VidAllocSaveWindow(static_cast<int16_t>(rows - 5), 0, static_cast<int16_t>(rows - 1),
                           static_cast<int16_t>(cols - 1));
    if (saved == nullptr)
        return attr;
    Picker p{static_cast<int16_t>(rows - 5),  cols, attr, static_cast<uint8_t>(attr & 0x0F),
             static_cast<uint8_t>(attr >> 4), false};
    DrawPickerArea(p);
    uint8_t result = attr;
    do {
        DrawPickerChoice(p);
    } while (PickerKey(p, &result));
    VidSetAttr(keptAttr);
    VidRestoreWindow(saved);
    MemFree(saved);
    return result;
}
