// Terminal input to PC key pairs: the sequence table, the key-name table
// and the decoder.  Everything here is constant data and pure functions.
//
// Decoding works in two steps.  The bytes of an escape sequence are parsed
// into a normal form ("\e[A" for every CSI ... A whatever its modifier
// parameter, "\e[15~" for CSI 15;5~) and looked up in seqTable, which names
// a terminal key (TK_*); the key and the modifiers then give the PC pair
// through pcRows, the PC keyboard's codes for that key plain and with
// Shift, Ctrl and Alt.  Single bytes and UTF-8 go through the US layout.
#include "platform/keyseq.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/vio.h"

namespace {

// ---------------------------------------------------------------- Terminal keys and their PC codes

enum TermKey : uint8_t {
    TK_NONE,
    TK_F1,
    TK_F2,
    TK_F3,
    TK_F4,
    TK_F5,
    TK_F6,
    TK_F7,
    TK_F8,
    TK_F9,
    TK_F10,
    TK_F11,
    TK_F12,
    TK_HOME,
    TK_UP,
    TK_PGUP,
    TK_LEFT,
    TK_RIGHT,
    TK_END,
    TK_DOWN,
    TK_PGDN,
    TK_INS,
    TK_DEL,
    TK_KPMINUS,
    TK_KPPLUS,
    TK_BACKTAB,
    TK_CENTER,
    TK_KP0,
    TK_KP1,
    TK_KP2,
    TK_KP3,
    TK_KP4,
    TK_KP5,
    TK_KP6,
    TK_KP7,
    TK_KP8,
    TK_KP9,
    TK_KPDOT,
    TK_KPENTER,
    TK_KPSTAR,
    TK_KPSLASH,
    TK_NUMLOCK,
    TK_COUNT
};

// The pair a PC keyboard gives for a terminal key: the character, and the
// scan code plain, with Shift, with Ctrl and with Alt (0: as plain).  A
// plain scan code of 0 means the PC keyboard's standard read has no such
// key (F11, F12, the keypad centre, Num Lock) and the key is dropped.
struct PcRow {
    uint8_t ch, plain, shift, ctrl, alt;
};

// clang-format off
constexpr PcRow pcRows[TK_COUNT] = {
    {0, 0, 0, 0, 0},                                       // TK_NONE
    {0, 0x3B, 0x54, 0x5E, 0x68}, {0, 0x3C, 0x55, 0x5F, 0x69}, // F1 F2
    {0, 0x3D, 0x56, 0x60, 0x6A}, {0, 0x3E, 0x57, 0x61, 0x6B}, // F3 F4
    {0, 0x3F, 0x58, 0x62, 0x6C}, {0, 0x40, 0x59, 0x63, 0x6D}, // F5 F6
    {0, 0x41, 0x5A, 0x64, 0x6E}, {0, 0x42, 0x5B, 0x65, 0x6F}, // F7 F8
    {0, 0x43, 0x5C, 0x66, 0x70}, {0, 0x44, 0x5D, 0x67, 0x71}, // F9 F10
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},                      // F11 F12
    {0, 0x47, 0, 0x77, 0},                                 // Home
    {0, 0x48, 0, 0, 0},                                    // Up
    {0, 0x49, 0, 0x84, 0},                                 // PgUp
    {0, 0x4B, 0, 0x73, 0},                                 // Left
    {0, 0x4D, 0, 0x74, 0},                                 // Right
    {0, 0x4F, 0, 0x75, 0},                                 // End
    {0, 0x50, 0, 0, 0},                                    // Down
    {0, 0x51, 0, 0x76, 0},                                 // PgDn
    {0, 0x52, 0, 0, 0},                                    // Ins
    {0, 0x53, 0, 0, 0},                                    // Del
    {'-', 0x4A, 0, 0, 0},                                  // keypad minus
    {'+', 0x4E, 0, 0, 0},                                  // keypad plus
    {0, 0x0F, 0, 0, 0},                                    // Shift-Tab
    {0, 0, 0, 0, 0},                                       // keypad centre
    {'0', 0x52, 0, 0, 0}, {'1', 0x4F, 0, 0, 0}, {'2', 0x50, 0, 0, 0},
    {'3', 0x51, 0, 0, 0}, {'4', 0x4B, 0, 0, 0}, {'5', 0x4C, 0, 0, 0},
    {'6', 0x4D, 0, 0, 0}, {'7', 0x47, 0, 0, 0}, {'8', 0x48, 0, 0, 0},
    {'9', 0x49, 0, 0, 0},                                  // keypad digits
    {'.', 0x53, 0, 0, 0},                                  // keypad .
    {0x0D, 0x1C, 0, 0, 0},                                 // keypad Enter
    {'*', 0x37, 0, 0, 0},                                  // keypad *
    {'/', 0x35, 0, 0, 0},                                  // keypad /
    {0, 0, 0, 0, 0},                                       // Num Lock
};
// clang-format on

// ---------------------------------------------------------------- The sequence table

// Which terminals send a sequence.
enum Flavour : uint8_t { ANY = 0, XTERM = 1, LINUX = 2 };

// A sequence in normal form, the key it stands for, modifiers it implies
// (KBD_* bits) and the terminals that send it.  Normal forms: "\e[X" for
// CSI [1;m] X, "\e[n~" (also ^ and $, rxvt) for CSI n[;m] ~, "\eOX" for
// SS3 [m] X, "\e[[X" for the Linux console's function keys.
struct SeqEntry {
    const char *seq;
    uint8_t key;
    uint8_t mods;
    uint8_t flavour;
};

constexpr uint8_t S = KBD_LEFT_SHIFT, C = KBD_CTRL;

// clang-format off
constexpr SeqEntry seqTable[] = {
    // Cursor and editing keys, CSI and SS3 (application cursor) forms.
    {"\x1b[A", TK_UP, 0, ANY},      {"\x1bOA", TK_UP, 0, ANY},
    {"\x1b[B", TK_DOWN, 0, ANY},    {"\x1bOB", TK_DOWN, 0, ANY},
    {"\x1b[C", TK_RIGHT, 0, ANY},   {"\x1bOC", TK_RIGHT, 0, ANY},
    {"\x1b[D", TK_LEFT, 0, ANY},    {"\x1bOD", TK_LEFT, 0, ANY},
    {"\x1b[H", TK_HOME, 0, ANY},    {"\x1bOH", TK_HOME, 0, ANY},
    {"\x1b[F", TK_END, 0, ANY},     {"\x1bOF", TK_END, 0, ANY},
    {"\x1b[E", TK_CENTER, 0, ANY},  {"\x1bOE", TK_CENTER, 0, ANY},
    {"\x1b[G", TK_CENTER, 0, ANY},  {"\x1b[Z", TK_BACKTAB, S, ANY},
    {"\x1b[1~", TK_HOME, 0, ANY},   {"\x1b[2~", TK_INS, 0, ANY},
    {"\x1b[3~", TK_DEL, 0, ANY},    {"\x1b[4~", TK_END, 0, ANY},
    {"\x1b[5~", TK_PGUP, 0, ANY},   {"\x1b[6~", TK_PGDN, 0, ANY},
    {"\x1b[7~", TK_HOME, 0, ANY},   {"\x1b[8~", TK_END, 0, ANY},
    // rxvt: Shift and Ctrl forms of the cursor and editing keys.
    {"\x1b[a", TK_UP, S, ANY},      {"\x1b[b", TK_DOWN, S, ANY},
    {"\x1b[c", TK_RIGHT, S, ANY},   {"\x1b[d", TK_LEFT, S, ANY},
    {"\x1bOa", TK_UP, C, ANY},      {"\x1bOb", TK_DOWN, C, ANY},
    {"\x1bOc", TK_RIGHT, C, ANY},   {"\x1bOd", TK_LEFT, C, ANY},
    {"\x1b[2^", TK_INS, C, ANY},    {"\x1b[3^", TK_DEL, C, ANY},
    {"\x1b[5^", TK_PGUP, C, ANY},   {"\x1b[6^", TK_PGDN, C, ANY},
    {"\x1b[7^", TK_HOME, C, ANY},   {"\x1b[8^", TK_END, C, ANY},
    {"\x1b[2$", TK_INS, S, ANY},    {"\x1b[3$", TK_DEL, S, ANY},
    {"\x1b[5$", TK_PGUP, S, ANY},   {"\x1b[6$", TK_PGDN, S, ANY},
    {"\x1b[7$", TK_HOME, S, ANY},   {"\x1b[8$", TK_END, S, ANY},
    // Function keys: xterm (SS3 P-S, CSI 1;m P-S), VT220 and rxvt (CSI n~).
    {"\x1bOP", TK_F1, 0, XTERM},    {"\x1bOQ", TK_F2, 0, XTERM},
    {"\x1bOR", TK_F3, 0, XTERM},    {"\x1bOS", TK_F4, 0, XTERM},
    {"\x1b[P", TK_F1, 0, ANY},      {"\x1b[Q", TK_F2, 0, ANY},
    {"\x1b[R", TK_F3, 0, ANY},      {"\x1b[S", TK_F4, 0, ANY},
    {"\x1b[11~", TK_F1, 0, ANY},    {"\x1b[12~", TK_F2, 0, ANY},
    {"\x1b[13~", TK_F3, 0, ANY},    {"\x1b[14~", TK_F4, 0, ANY},
    {"\x1b[15~", TK_F5, 0, ANY},    {"\x1b[17~", TK_F6, 0, ANY},
    {"\x1b[18~", TK_F7, 0, ANY},    {"\x1b[19~", TK_F8, 0, ANY},
    {"\x1b[20~", TK_F9, 0, ANY},    {"\x1b[21~", TK_F10, 0, ANY},
    {"\x1b[23~", TK_F11, 0, XTERM}, {"\x1b[24~", TK_F12, 0, XTERM},
    {"\x1b[11^", TK_F1, C, ANY},    {"\x1b[12^", TK_F2, C, ANY},
    {"\x1b[13^", TK_F3, C, ANY},    {"\x1b[14^", TK_F4, C, ANY},
    {"\x1b[15^", TK_F5, C, ANY},    {"\x1b[17^", TK_F6, C, ANY},
    {"\x1b[18^", TK_F7, C, ANY},    {"\x1b[19^", TK_F8, C, ANY},
    {"\x1b[20^", TK_F9, C, ANY},    {"\x1b[21^", TK_F10, C, ANY},
    // Shifted function keys sent as F11 to F20 (Linux console, VT220, rxvt).
    {"\x1b[23~", TK_F1, S, LINUX},  {"\x1b[24~", TK_F2, S, LINUX},
    {"\x1b[25~", TK_F3, S, ANY},    {"\x1b[26~", TK_F4, S, ANY},
    {"\x1b[28~", TK_F5, S, ANY},    {"\x1b[29~", TK_F6, S, ANY},
    {"\x1b[31~", TK_F7, S, ANY},    {"\x1b[32~", TK_F8, S, ANY},
    {"\x1b[33~", TK_F9, S, ANY},    {"\x1b[34~", TK_F10, S, ANY},
    // The Linux console's F1 to F5.
    {"\x1b[[A", TK_F1, 0, ANY},     {"\x1b[[B", TK_F2, 0, ANY},
    {"\x1b[[C", TK_F3, 0, ANY},     {"\x1b[[D", TK_F4, 0, ANY},
    {"\x1b[[E", TK_F5, 0, ANY},
    // Keypad in application mode: xterm, then the Linux console.
    {"\x1bOm", TK_KPMINUS, 0, XTERM}, {"\x1bOk", TK_KPPLUS, 0, XTERM},
    {"\x1bOj", TK_KPSTAR, 0, XTERM},  {"\x1bOo", TK_KPSLASH, 0, XTERM},
    {"\x1bOS", TK_KPMINUS, 0, LINUX}, {"\x1bOR", TK_KPSTAR, 0, LINUX},
    {"\x1bOQ", TK_KPSLASH, 0, LINUX}, {"\x1bOP", TK_NUMLOCK, 0, LINUX},
    {"\x1bOl", TK_KPPLUS, 0, ANY},    {"\x1bOM", TK_KPENTER, 0, ANY},
    {"\x1bOn", TK_KPDOT, 0, ANY},
    {"\x1bOp", TK_KP0, 0, ANY}, {"\x1bOq", TK_KP1, 0, ANY}, {"\x1bOr", TK_KP2, 0, ANY},
    {"\x1bOs", TK_KP3, 0, ANY}, {"\x1bOt", TK_KP4, 0, ANY}, {"\x1bOu", TK_KP5, 0, ANY},
    {"\x1bOv", TK_KP6, 0, ANY}, {"\x1bOw", TK_KP7, 0, ANY}, {"\x1bOx", TK_KP8, 0, ANY},
    {"\x1bOy", TK_KP9, 0, ANY},
};
// clang-format on

const SeqEntry *findSeq(const char *norm, const KeySeqOptions *opt) {
    uint8_t skip = opt->linuxConsole ? XTERM : LINUX;
    for (const SeqEntry &e : seqTable)
        if (e.flavour != skip && strcmp(e.seq, norm) == 0)
            return &e;
    return nullptr;
}

// ---------------------------------------------------------------- The US layout

// Scan codes of the keys that give the characters 0x20 to 0x7E.
// clang-format off
constexpr uint8_t usScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0 - 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A - G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H - O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P - W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a - g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h - o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p - w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};
// clang-format on

// The characters typed with Shift on a US keyboard.
bool usShifted(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c != 0 && strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr);
}

bool isLetter(uint8_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

KeySeqKey makeKey(uint8_t ch, uint8_t scan, uint16_t shift) {
    return KeySeqKey{ch, scan, shift};
}

// The pair for a terminal key with modifiers; false for keys a PC lacks.
bool pcKey(uint8_t tk, uint16_t mods, KeySeqKey *key) {
    const PcRow &r = pcRows[tk];
    if (r.plain == 0)
        return false;
    uint8_t scan = r.plain;
    if ((mods & KBD_ALT) && r.alt)
        scan = r.alt;
    else if ((mods & KBD_CTRL) && r.ctrl)
        scan = r.ctrl;
    else if ((mods & (KBD_LEFT_SHIFT | KBD_RIGHT_SHIFT)) && r.shift)
        scan = r.shift;
    *key = makeKey(r.ch, scan, mods);
    return true;
}

// Alt with a key read as a character: what a PC keyboard gives.
KeySeqKey withAlt(KeySeqKey k) {
    k.shift |= KBD_ALT;
    uint8_t c = k.ch;
    if (c == 0x0D || c == 0x08) // Alt-Enter, Alt-Backspace
        return makeKey(0, k.scan, k.shift);
    if (c <= 0x20 || c >= 0x7F || k.scan == 0)
        return k; // control codes, Space, Tab, extended keys, code page 437 characters
    uint8_t scan = usScan[c - 0x20];
    if (scan >= 0x02 && scan <= 0x0B) // digit row: Alt-1 to Alt-0
        scan = static_cast<uint8_t>(0x78 + scan - 0x02);
    else if (scan == 0x0C)
        scan = 0x82; // Alt--
    else if (scan == 0x0D)
        scan = 0x83; // Alt-=
    return makeKey(0, scan, k.shift);
}

// Ctrl with a character key (CSI u and modifyOtherKeys reports).
KeySeqKey withCtrl(KeySeqKey k) {
    k.shift |= KBD_CTRL;
    uint8_t c = k.ch;
    if (isLetter(c))
        return makeKey(static_cast<uint8_t>(c & 0x1F), k.scan, k.shift);
    switch (c) {
    case 0x08: return makeKey(0x7F, 0x0E, k.shift); // Ctrl-Backspace
    case 0x0D: return makeKey(0x0A, 0x1C, k.shift); // Ctrl-Enter
    case '2':
    case '@':
    case ' ': return makeKey(0, 0x03, k.shift);
    case '6':
    case '^': return makeKey(0x1E, 0x07, k.shift);
    case '-':
    case '_': return makeKey(0x1F, 0x0C, k.shift);
    case '[': return makeKey(0x1B, 0x1A, k.shift);
    case ']': return makeKey(0x1D, 0x1B, k.shift);
    case '\\': return makeKey(0x1C, 0x2B, k.shift);
    default: return k;
    }
}

// The key for one byte below 0x80.
KeySeqKey byteKey(uint8_t c, const KeySeqOptions *opt) {
    switch (c) {
    case 0x0D: return makeKey(0x0D, 0x1C, 0);
    case 0x09: return makeKey(0x09, 0x0F, 0);
    case 0x0A: return makeKey(0x0A, 0x24, KBD_CTRL);
    case 0x1B: return makeKey(0x1B, 0x01, 0);
    case 0x7F: return makeKey(0x08, 0x0E, 0);
    case 0x00: return makeKey(0, 0x03, KBD_CTRL);
    case 0x08: return opt->erase == 0x08 ? makeKey(0x08, 0x0E, 0) : makeKey(0x08, 0x23, KBD_CTRL);
    default: break;
    }
    if (c < 0x20)
        return makeKey(c, KeySeqUsScan(c), KBD_CTRL);
    return makeKey(c, usScan[c - 0x20], usShifted(c) ? KBD_LEFT_SHIFT : 0);
}

// UTF-8 at the front of buf: the code point and its length; 0 when more
// bytes are needed, -1 when the bytes are no valid character.
int utf8Decode(const uint8_t *buf, size_t len, uint32_t *cp) {
    uint8_t b = buf[0];
    int n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : -1;
    if (b >= 0xF5 || n < 0)
        return -1;
    uint32_t v = b & (0x7F >> n);
    for (int i = 1; i < n; i++) {
        if (static_cast<size_t>(i) >= len)
            return 0;
        if ((buf[i] & 0xC0) != 0x80)
            return -1;
        v = (v << 6) | (buf[i] & 0x3F);
    }
    bool overlong = (n == 3 && v < 0x800) || (n == 4 && v < 0x10000);
    if (overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return -1;
    *cp = v;
    return n;
}

// A code point as a key: ASCII through the US layout, others as their
// code page 437 byte with scan code 0.
bool codepointKey(uint32_t cp, const KeySeqOptions *opt, KeySeqKey *key) {
    if (cp < 0x80) {
        *key = byteKey(static_cast<uint8_t>(cp), opt);
        return true;
    }
    int16_t b = KeySeqFromUnicode(cp);
    if (b < 0)
        return false;
    *key = makeKey(static_cast<uint8_t>(b), 0, 0);
    return true;
}

// ---------------------------------------------------------------- Escape sequences

struct Csi {
    size_t len; // bytes including ESC [ and the final byte
    char priv;  // '<', '=', '>' or '?' before the parameters, else 0
    int n;      // number of parameters
    long p[4];  // parameters (-1 when empty)
    uint8_t final;
};

// Parses CSI at buf (buf[0..1] = ESC [).  Returns KEYSEQ_KEY when complete,
// KEYSEQ_PARTIAL, or KEYSEQ_NOTKEY with csi->len the bytes to drop.
KeySeqResult parseCsi(const uint8_t *buf, size_t len, Csi *csi) {
    constexpr size_t maxLen = 40;
    *csi = Csi{0, 0, 1, {-1, -1, -1, -1}, 0};
    size_t i = 2;
    if (i < len && buf[i] >= 0x3C && buf[i] <= 0x3F) // '<', '=', '>', '?'
        csi->priv = static_cast<char>(buf[i++]);
    for (; i < len && i < maxLen; i++) {
        uint8_t b = buf[i];
        if (b >= '0' && b <= '9') {
            long &v = csi->p[csi->n - 1];
            v = v < 0 ? b - '0' : (v > 99999 ? v : v * 10 + (b - '0'));
        } else if (b == ';') {
            if (csi->n < 4)
                csi->n++;
            else
                csi->priv = '!'; // too many parameters: no key of ours
        } else if (b == ':' || (b >= 0x20 && b <= 0x2F && b != '$') || (b >= 0x3C && b <= 0x3F)) {
            csi->priv = csi->priv ? csi->priv : '!'; // sub-parameters, intermediates
        } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
            csi->final = b;
            csi->len = i + 1;
            return KEYSEQ_KEY;
        } else {
            csi->len = i; // a byte that cannot be inside a sequence ends it
            return KEYSEQ_NOTKEY;
        }
    }
    csi->len = i;
    return i >= maxLen ? KEYSEQ_NOTKEY : KEYSEQ_PARTIAL;
}

uint16_t modsOf(long m) {
    if (m < 2 || m > 16)
        return 0;
    unsigned bits = static_cast<unsigned>(m - 1);
    return static_cast<uint16_t>(((bits & 1) ? KBD_LEFT_SHIFT : 0) | ((bits & 10) ? KBD_ALT : 0) |
                                 ((bits & 4) ? KBD_CTRL : 0));
}

// A key reported by its code point and modifiers (CSI u, modifyOtherKeys).
bool reportedKey(long cp, uint16_t mods, const KeySeqOptions *opt, KeySeqKey *key) {
    if (cp == 127 || cp == 8)
        cp = 8; // Backspace as its PC character
    if (cp < 0 || cp > 0x10FFFF)
        return false;
    KeySeqKey k;
    if (cp == 8)
        k = makeKey(0x08, 0x0E, 0);
    else if (!codepointKey(static_cast<uint32_t>(cp), opt, &k))
        return false;
    if (cp == 9 && (mods & KBD_LEFT_SHIFT))
        k = makeKey(0, 0x0F, 0);
    else if ((mods & KBD_LEFT_SHIFT) && k.ch >= 'a' && k.ch <= 'z')
        k.ch = static_cast<uint8_t>(k.ch - 0x20);
    k.shift |= mods & KBD_LEFT_SHIFT;
    if (mods & KBD_CTRL)
        k = withCtrl(k);
    if (mods & KBD_ALT)
        k = withAlt(k);
    *key = k;
    return true;
}

// The key of a complete CSI sequence.
bool csiKey(const Csi &c, uint16_t mods, const KeySeqOptions *opt, KeySeqKey *key) {
    if (c.priv)
        return false; // mouse reports, replies, private forms
    char norm[16];
    uint8_t f = c.final;
    if (f == 'u')
        return reportedKey(c.p[0], mods | modsOf(c.p[1]), opt, key);
    if (f == '~' && c.p[0] == 27)
        return reportedKey(c.p[2], mods | modsOf(c.p[1]), opt, key);
    if (f == '~' || f == '^' || f == '$') {
        if (c.p[0] < 0 || c.p[0] > 99)
            return false;
        snprintf(norm, sizeof norm, "\x1b[%ld%c", c.p[0], f);
    } else if ((f >= 'A' && f <= 'Z') || (f >= 'a' && f <= 'z')) {
        if (c.p[0] > 1)
            return false;
        snprintf(norm, sizeof norm, "\x1b[%c", f);
    } else {
        return false;
    }
    const SeqEntry *e = findSeq(norm, opt);
    return e && pcKey(e->key, static_cast<uint16_t>(mods | e->mods | modsOf(c.p[1])), key);
}

KeySeqResult decodeAt(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                      uint16_t mods, KeySeqKey *key, size_t *used);

KeySeqResult decodeCsi(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                       uint16_t mods, KeySeqKey *key, size_t *used) {
    if (len >= 3 && buf[2] == '[') { // the Linux console's ESC [ [ A-E
        if (len == 3 && !timedOut)
            return KEYSEQ_PARTIAL;
        if (len == 3) {
            *used = 3;
            return KEYSEQ_NOTKEY;
        }
        char norm[5] = {'\x1b', '[', '[', static_cast<char>(buf[3]), 0};
        const SeqEntry *e = findSeq(norm, opt);
        *used = 4;
        return e && pcKey(e->key, mods | e->mods, key) ? KEYSEQ_KEY : KEYSEQ_NOTKEY;
    }
    Csi c;
    KeySeqResult r = parseCsi(buf, len, &c);
    if (r == KEYSEQ_PARTIAL && !timedOut)
        return KEYSEQ_PARTIAL;
    if (r != KEYSEQ_KEY) {
        if (c.len <= 2) { // ESC [ alone: Alt-[
            *key = withAlt(byteKey('[', opt));
            *used = 2;
            return KEYSEQ_KEY;
        }
        *used = c.len;
        return KEYSEQ_NOTKEY;
    }
    *used = c.len;
    return csiKey(c, mods, opt, key) ? KEYSEQ_KEY : KEYSEQ_NOTKEY;
}

KeySeqResult decodeSs3(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                       uint16_t mods, KeySeqKey *key, size_t *used) {
    size_t i = 2;
    if (i < len && buf[i] >= '1' && buf[i] <= '9') // old xterm: SS3 m X
        mods |= modsOf(buf[i++] - '0');
    if (i >= len) {
        if (!timedOut)
            return KEYSEQ_PARTIAL;
        if (i > 2) {
            *used = i;
            return KEYSEQ_NOTKEY;
        }
        *used = 2; // ESC O alone: Alt-O
        *key = withAlt(byteKey('O', opt));
        return KEYSEQ_KEY;
    }
    *used = i + 1;
    char norm[4] = {'\x1b', 'O', static_cast<char>(buf[i]), 0};
    const SeqEntry *e = buf[i] >= 0x20 && buf[i] < 0x7F ? findSeq(norm, opt) : nullptr;
    return e && pcKey(e->key, static_cast<uint16_t>(mods | e->mods), key) ? KEYSEQ_KEY
                                                                          : KEYSEQ_NOTKEY;
}

// Esc and what follows it.
KeySeqResult decodeEsc(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                       uint16_t mods, KeySeqKey *key, size_t *used) {
    if (len == 1) {
        if (!timedOut)
            return KEYSEQ_PARTIAL;
        *key = byteKey(0x1B, opt);
        *used = 1;
        return KEYSEQ_KEY;
    }
    if (buf[1] == '[')
        return decodeCsi(buf, len, timedOut, opt, mods, key, used);
    if (buf[1] == 'O')
        return decodeSs3(buf, len, timedOut, opt, mods, key, used);
    if (buf[1] == 0x1B) {
        // Esc before an escape sequence is Alt with that key; Esc Esc alone
        // is two Esc keys.
        if (len >= 3 && (buf[2] == '[' || buf[2] == 'O')) {
            KeySeqResult r = decodeEsc(buf + 1, len - 1, timedOut, opt, KBD_ALT, key, used);
            if (r != KEYSEQ_PARTIAL)
                (*used)++;
            return r;
        }
        if (len == 2 && !timedOut)
            return KEYSEQ_PARTIAL;
        *key = byteKey(0x1B, opt);
        *used = 1;
        return KEYSEQ_KEY;
    }
    KeySeqResult r = decodeAt(buf + 1, len - 1, timedOut, opt, 0, key, used);
    if (r == KEYSEQ_PARTIAL)
        return r;
    (*used)++;
    if (r == KEYSEQ_KEY)
        *key = withAlt(*key);
    return r;
}

KeySeqResult decodeAt(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                      uint16_t mods, KeySeqKey *key, size_t *used) {
    uint8_t b = buf[0];
    if (b == 0x1B)
        return decodeEsc(buf, len, timedOut, opt, mods, key, used);
    if (b < 0x80) {
        *key = byteKey(b, opt);
        key->shift |= mods;
        *used = 1;
        return KEYSEQ_KEY;
    }
    uint32_t cp = 0;
    int n = utf8Decode(buf, len, &cp);
    if (n == 0 && !timedOut)
        return KEYSEQ_PARTIAL;
    if (n <= 0) {
        *used = 1;
        return KEYSEQ_NOTKEY;
    }
    *used = static_cast<size_t>(n);
    if (!codepointKey(cp, opt, key))
        return KEYSEQ_NOTKEY;
    key->shift |= mods;
    return KEYSEQ_KEY;
}

// ---------------------------------------------------------------- Key names

// Names of extended keys by scan code (the key-name table); the pictures
// are code page 437 bytes.
// clang-format off
const char *const extendedNames[133] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "\xB3\x11-",                                                    // 0x0F Shift-Tab
    "Alt-Q", "Alt-W", "Alt-E", "Alt-R", "Alt-T", "Alt-Y", "Alt-U", "Alt-I", "Alt-O", "Alt-P",
    "", "", "", "",                                                 // 0x1A-0x1D
    "Alt-A", "Alt-S", "Alt-D", "Alt-F", "Alt-G", "Alt-H", "Alt-J", "Alt-K", "Alt-L",
    "", "", "", "", "",                                             // 0x27-0x2B
    "Alt-Z", "Alt-X", "Alt-C", "Alt-V", "Alt-B", "Alt-N", "Alt-M",
    "", "", "", "", "", "", "", "",                                 // 0x33-0x3A
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "", "",                                                         // 0x45, 0x46
    "Home", "\x18", "PgUp", "Keypad -", "\x11-", "", "-\x10", "Keypad +", "End", "\x19",
    "PgDn", "Ins", "Del",
    "Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5",
    "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9", "Shift-F10",
    "Ctrl-F1", "Ctrl-F2", "Ctrl-F3", "Ctrl-F4", "Ctrl-F5",
    "Ctrl-F6", "Ctrl-F7", "Ctrl-F8", "Ctrl-F9", "Ctrl-F10",
    "Alt-F1", "Alt-F2", "Alt-F3", "Alt-F4", "Alt-F5",
    "Alt-F6", "Alt-F7", "Alt-F8", "Alt-F9", "Alt-F10",
    "Ctrl-PrtSc", "Ctrl-Left", "Ctrl-Right", "Ctrl-End", "Ctrl-PgDn", "Ctrl-Home",
    "Alt-1", "Alt-2", "Alt-3", "Alt-4", "Alt-5", "Alt-6", "Alt-7", "Alt-8", "Alt-9", "Alt-0",
    "Alt--", "Alt-=", "Ctrl-PgUp",
};
// clang-format on

// Names of the characters 0x00 to 0x20 (the others are the character
// itself, except Comma and Ctrl-Backspace).
// clang-format off
const char *const controlNames[33] = {
    "", "Ctrl-A", "Ctrl-B", "Ctrl-C", "Ctrl-D", "Ctrl-E", "Ctrl-F", "Ctrl-G",
    "Backspace", "-\x10\xB3", "Ctrl-J", "Ctrl-K", "Ctrl-L", "Enter", "Ctrl-N", "Ctrl-O",
    "Ctrl-P", "Ctrl-Q", "Ctrl-R", "Ctrl-S", "Ctrl-T", "Ctrl-U", "Ctrl-V", "Ctrl-W",
    "Ctrl-X", "Ctrl-Y", "Ctrl-Z", "Esc", "\x1C", "\x1D", "\x1E", "\x1F", "Space",
};
// clang-format on

// The one-character names: each character itself.
struct SingleNames {
    char s[256][2];
    constexpr SingleNames() : s{} {
        for (int i = 0; i < 256; i++)
            s[i][0] = static_cast<char>(i);
    }
};
constexpr SingleNames singleNames;

// Names that stand for keys whose table names are pictures or control
// bytes.
struct ExtraName {
    const char *name;
    uint8_t ch, scan;
};
// clang-format off
constexpr ExtraName extraNames[] = {
    {"Up", 0, 0x48},      {"Down", 0, 0x50}, {"Left", 0, 0x4B},      {"Right", 0, 0x4D},
    {"Tab", 0x09, 0x0F},  {"Shift-Tab", 0, 0x0F}, {"Comma", ',', 0x33},
    {"Ctrl-\\", 0x1C, 0x2B}, {"Ctrl-]", 0x1D, 0x1B}, {"Ctrl-^", 0x1E, 0x07}, {"Ctrl-_", 0x1F, 0x0C},
};
// clang-format on

bool sameName(const char *a, const char *b, size_t len, bool anyCase) {
    if (strlen(a) != len)
        return false;
    return anyCase ? AsciiSameBytes(a, b, len) : memcmp(a, b, len) == 0;
}

// The typed pair for a name of the table; pass 0: exact, 1: without case.
bool tableName(const char *name, size_t len, bool anyCase, uint8_t *ch, uint8_t *scan) {
    for (int s = 1; s < 133; s++)
        if (extendedNames[s][0] && sameName(extendedNames[s], name, len, anyCase)) {
            *ch = s == 0x4A ? '-' : s == 0x4E ? '+' : 0;
            *scan = static_cast<uint8_t>(s);
            return true;
        }
    for (int c = 1; c < 256; c++) {
        const char *n = KeySeqCharName(static_cast<uint8_t>(c));
        if ((!anyCase || strlen(n) > 1) && sameName(n, name, len, anyCase)) {
            *ch = static_cast<uint8_t>(c);
            *scan = KeySeqUsScan(static_cast<uint8_t>(c));
            return true;
        }
    }
    for (const ExtraName &e : extraNames)
        if (sameName(e.name, name, len, anyCase)) {
            *ch = e.ch;
            *scan = e.scan;
            return true;
        }
    return false;
}

} // namespace

KeySeqResult KeySeqDecode(const uint8_t *buf, size_t len, bool timedOut, const KeySeqOptions *opt,
                          KeySeqKey *key, size_t *used) {
    *key = makeKey(0, 0, 0);
    *used = 0;
    if (len == 0)
        return KEYSEQ_PARTIAL;
    KeySeqResult r = decodeAt(buf, len, timedOut, opt, 0, key, used);
    if (r != KEYSEQ_KEY)
        *key = makeKey(0, 0, 0);
    if (r == KEYSEQ_PARTIAL)
        *used = 0;
    return r;
}

bool KeySeqMouseReport(const uint8_t *buf, size_t len, KeySeqMouse *m) {
    if (len < 4 || buf[0] != 0x1B || buf[1] != '[' || buf[2] != '<')
        return false;
    Csi c;
    if (parseCsi(buf, len, &c) != KEYSEQ_KEY || c.len != len || c.priv != '<' || c.n != 3 ||
        (c.final != 'M' && c.final != 'm'))
        return false;
    for (int i = 0; i < 3; i++)
        if (c.p[i] < 0 || c.p[i] > 9999)
            return false;
    m->button = static_cast<uint16_t>(c.p[0] & ~32);
    m->motion = (c.p[0] & 32) != 0;
    m->col = static_cast<uint16_t>(c.p[1]);
    m->row = static_cast<uint16_t>(c.p[2]);
    m->release = c.final == 'm';
    return true;
}

int16_t KeySeqFromUnicode(uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F)
        return static_cast<int16_t>(cp);
    for (int b = 1; b < 256; b++)
        if (b != 0x20 && cp437Unicode[b] == cp)
            return static_cast<int16_t>(b);
    static const struct {
        uint32_t cp;
        uint8_t b;
    } alias[] = {
        {0x03B2, 0xE1}, {0x2126, 0xEA}, {0x00B5, 0xE6}, {0x03BC, 0xE6}, {0x2211, 0xE4},
        {0x2205, 0xED}, {0x03D5, 0xED}, {0x2208, 0xEE}, {0x220A, 0xEE}, {0x00F0, 0xEB},
    };
    for (const auto &a : alias)
        if (a.cp == cp)
            return a.b;
    return -1;
}

uint8_t KeySeqUsScan(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F)
        return usScan[ch - 0x20];
    switch (ch) {
    case 0x08:
    case 0x7F: return 0x0E; // Backspace, Ctrl-Backspace
    case 0x09: return 0x0F;
    case 0x0D: return 0x1C;
    case 0x1B: return 0x01;
    case 0x1C: return 0x2B; // Ctrl-backslash
    case 0x1D: return 0x1B; // Ctrl-]
    case 0x1E: return 0x07; // Ctrl-^ (Ctrl-6)
    case 0x1F: return 0x0C; // Ctrl-_ (Ctrl--)
    default: break;
    }
    if (ch >= 0x01 && ch <= 0x1A)
        return usScan['a' + ch - 1 - 0x20];
    return 0;
}

uint16_t KeySeqShiftOf(uint8_t ch, uint8_t scan) {
    bool extended = ch == 0 || (ch == 0xE0 && scan != 0);
    if (!extended) {
        if (ch == 0x7F || (ch < 0x20 && ch != 0x08 && ch != 0x09 && ch != 0x0D && ch != 0x1B))
            return KBD_CTRL;
        return ch < 0x7F && usShifted(ch) && scan == KeySeqUsScan(ch) ? KBD_LEFT_SHIFT : 0;
    }
    if ((scan >= 0x10 && scan <= 0x32) || (scan >= 0x68 && scan <= 0x71) ||
        (scan >= 0x78 && scan <= 0x83))
        return KBD_ALT;
    if ((scan >= 0x5E && scan <= 0x67) || (scan >= 0x72 && scan <= 0x77) || scan == 0x84 ||
        scan == 0x03)
        return KBD_CTRL;
    if ((scan >= 0x54 && scan <= 0x5D) || scan == 0x0F)
        return KBD_LEFT_SHIFT;
    return 0;
}

const char *KeySeqExtendedName(uint8_t scan) {
    return scan < 133 ? extendedNames[scan] : "";
}

const char *KeySeqCharName(uint8_t ch) {
    if (ch <= 0x20)
        return controlNames[ch];
    if (ch == ',')
        return "Comma";
    if (ch == 0x7F)
        return "Ctrl-Backspace";
    return singleNames.s[ch];
}

bool KeySeqByName(const char *name, size_t len, uint8_t *ch, uint8_t *scan) {
    *ch = 0;
    *scan = 0;
    if (len == 0)
        return false;
    return tableName(name, len, false, ch, scan) || tableName(name, len, true, ch, scan);
}
