// The documentation generator's menus and manual writer: the editor's 18
// menus as initialised tables, their building and search, and the one pass
// over the manual format file.  Everything it writes goes to the stream it
// is given (standard output); the screen is not touched here.
#include "manual.h"

#include <cstring>
#include <string>

#include "viewer/hlptext.h"
#include "help/xbtree.h"
#include "keys/keyname.h"
#include "keys/zkkb.h"
#include "platform/cp437.h"
#include "util/file.h"
#include "util/memapi.h"

// ---------------------------------------------------------------- the menus

namespace {

constexpr MenuAction F(uint8_t n) {
    return MenuAction{MENU_KIND_FUNCTION, n};
}
constexpr MenuAction S(uint8_t n) {
    return MenuAction{MENU_KIND_SUBMENU, n};
}

// clang-format off
MenuAction actMain[]     = {S(11), S(16), S(5), S(12), S(7), S(13)};
MenuAction actCursor[]   = {F(6), F(11), F(8), F(9), F(16), F(15), F(17), F(18), F(70),
                                  F(65), F(5), F(10), F(7), F(12), F(13), F(14), F(67), F(123)};
MenuAction actFind[]     = {F(66), F(121), F(78), F(93), F(122), F(102), F(131)};
MenuAction actCut[]      = {F(21), F(31), F(29), F(23), F(24), F(25), F(26), F(28), F(129),
                                  F(33), F(34), F(35), F(36), F(37), F(39), F(30)};
MenuAction actColor[]    = {F(59), F(60), F(155), F(103), F(156), F(157), F(163), F(158),
                                  F(159)};
MenuAction actWindows[]  = {F(56), F(55), F(57), F(128), F(151), F(58), F(164), F(165)};
MenuAction actInsert[]   = {F(19), F(72), F(73), F(71), F(119), F(69), F(75), F(80), F(104),
                                  F(40), F(120), F(110), F(152), F(153), F(101)};
MenuAction actOptions[]  = {F(61), F(88), F(154), F(79), S(4), F(125), F(111), F(114),
                                  F(115), F(1), F(2)};
MenuAction actUndo[]     = {F(81), F(85), F(105)};
MenuAction actMacros[]   = {F(82), F(84), F(106), F(108), F(98), F(133), F(116), F(3), F(4),
                                  F(148), F(149)};
MenuAction actWord[]     = {F(90), F(76), F(100), F(117), F(62), F(89), F(95), F(63), F(77)};
MenuAction actFile[]     = {F(74), F(97), F(53), F(94), F(99), F(107), F(86), F(109)};
MenuAction actRun[]      = {F(145), F(134), F(135), F(132), F(136), S(14)};
MenuAction actHelp[]     = {F(126), F(143), F(160), F(161), F(162)};
MenuAction actOs[]       = {F(127), F(52), F(51)};
MenuAction actLanguage[] = {F(142), F(124), F(139), F(140), F(141), F(118)};
MenuAction actEdit[]     = {S(1), S(6), S(17), S(2), S(3), S(8), S(9), S(10), S(15)};
MenuAction actDelete[]   = {F(68), F(146), F(20), F(147), F(112), F(144), F(83), F(64),
                                  F(91), F(150), F(96)};
// clang-format on

template <size_t N>
constexpr MenuHeader Header(const char *title, const MenuAction (&)[N], int16_t help) {
    return MenuHeader{title, static_cast<int16_t>(N), 0, {MAN_FLAGS[0], MAN_FLAGS[1]}, help};
}

// clang-format off
MenuHeader hdrs[MAN_MENUS] = {
    Header("Main menu",                 actMain,     0),
    Header("Cursor Movement",           actCursor,   212),
    Header("Find & Replace",            actFind,     213),
    Header("Cut & Paste",               actCut,      214),
    Header("Color",                     actColor,    254),
    Header("Windows",                   actWindows,  216),
    Header("Insert & Change",           actInsert,   217),
    Header("Options",                   actOptions,  220),
    Header("Undo",                      actUndo,     256),
    Header("Macros",                    actMacros,   218),
    Header("Word Processing",           actWord,     219),
    Header("File",                      actFile,     221),
    Header("Run",                       actRun,      252),
    Header("Help",                      actHelp,     126),
    Header("Operating System Services", actOs,       237),
    Header("Language",                  actLanguage, 253),
    Header("Edit",                      actEdit,     255),
    Header("Delete",                    actDelete,   257),
};
// clang-format on

} // namespace

// clang-format off
MenuHeader *manHeaders[MAN_MENUS + 1] = {
    &hdrs[0],  &hdrs[1],  &hdrs[2],  &hdrs[3],  &hdrs[4],  &hdrs[5],  &hdrs[6],  &hdrs[7],
    &hdrs[8],  &hdrs[9],  &hdrs[10], &hdrs[11], &hdrs[12], &hdrs[13], &hdrs[14], &hdrs[15],
    &hdrs[16], &hdrs[17], nullptr,
};
MenuAction *manActions[MAN_MENUS + 1] = {
    actMain, actCursor, actFind, actCut, actColor, actWindows, actInsert, actOptions, actUndo,
    actMacros, actWord, actFile, actRun, actHelp, actOs, actLanguage, actEdit, actDelete, nullptr,
};
// clang-format on
Menu *manMenus[MAN_MENUS + 1] = {};

void ManInitMenus() {
    header_array = manHeaders;
    act_array = manActions;
    menu_array = manMenus;
    for (int16_t m = 0; m < MAN_MENUS; m++) {
        Menu *menu = static_cast<Menu *>(MemMallocExit(sizeof(Menu), "InitMenu"));
        uint16_t bytes = static_cast<uint16_t>(manHeaders[m]->count * sizeof(MenuEntry));
        menu->entries = static_cast<MenuEntry *>(MemMallocExit(bytes, "InitManual"));
        make_act_menu(menu, manHeaders[m], manActions[m]);
        manMenus[m] = menu;
    }
}

const char *ManFunctionMenu(int16_t n) {
    for (int16_t m = 0; m < MAN_MENUS && manMenus[m] != nullptr; m++) {
        const Menu *menu = manMenus[m];
        for (int16_t i = 0; i < menu->header->count; i++) {
            const MenuEntry &e = menu->entries[i];
            if ((e.kind == MENU_KIND_FUNCTION || e.kind == MENU_KIND_COMMAND) && e.number == n)
                return menu->header->title;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- the manual

bool manUtf8 = false;

namespace {

// Writes the n bytes and a line end to out, as UTF-8 when manUtf8 says so.
void PutLine(const char *text, size_t n, FILE *out) {
    if (manUtf8) {
        std::string utf8;
        Cp437ToUtf8(text, n, &utf8);
        std::fwrite(utf8.data(), 1, utf8.size(), out);
    } else {
        std::fwrite(text, 1, n, out);
    }
    std::fputc('\n', out);
}

void PutLine(const std::string &text, FILE *out) {
    PutLine(text.data(), text.size(), out);
}

void WriteFunction(int16_t n, FILE *out) {
    char text[MAN_BINDING_SIZE];
    int16_t len = MAN_BINDING_SIZE;
    KeyStrLookupMapBinding(n, &zkKeyMap, text, &len);
    if (text[0] != '\0')
        PutLine(std::string("Key binding: ") + text, out);
    if (const char *title = ManFunctionMenu(n))
        PutLine(std::string("Menu: ") + title, out);
}

// Writes the lines of the topic symbol (in volume volSymbol, or in any
// volume when it is empty), codes removed; nothing when it is not found
// or has no header at its place.
void WriteTopic(Hlp *hlp, const char *volSymbol, const char *symbol, FILE *out) {
    HlpLocation loc{};
    if (HlpLookupTopic(hlp, volSymbol, symbol, 1, &loc) != 0)
        return;
    hlp->curVol = loc.volume;
    displayHlpTitleFilename = loc.flagA;
    char *sym = nullptr, *file = nullptr;
    uint32_t lineNo = 0;
    if (HlpAllocTopicInfo(hlp, loc.offset, &sym, &file, &lineNo) == 0)
        return;
    MemFree(sym);
    MemFree(file);
    // Titles with file names need the larger buffer.  A call that ends the
    // topic may deliver no line at all (a topic without text lines): the
    // buffer is filled with a byte other than NUL first, and only a line
    // that was delivered, NUL-terminated, is written.
    char line[HLP_TITLE_BUFFER], text[HLP_TITLE_BUFFER];
    for (int32_t at = static_cast<int32_t>(loc.offset); at != -1;) {
        std::memset(line, 0xFF, sizeof line);
        at = HlpGetNextLine(hlp, at, line, &loc);
        const char *end = static_cast<const char *>(std::memchr(line, '\0', sizeof line));
        if (end == nullptr)
            break;
        int16_t len = static_cast<int16_t>(end - line);
        HlpRemoveCodes(line, len, text, static_cast<int16_t>(sizeof text));
        PutLine(text, std::strlen(text), out);
    }
}

} // namespace

void ManWriteLine(Hlp *hlp, const char *line, size_t len, FILE *out) {
    if (len > 0 && line[0] == '.') {
        PutLine(line + 1, len - 1, out);
        return;
    }
    const char *eq = static_cast<const char *>(std::memchr(line, '=', len));
    std::string volSymbol = eq ? std::string(line, static_cast<size_t>(eq - line)) : std::string();
    std::string symbol = eq ? std::string(eq + 1, line + len) : std::string(line, len);
    PutLine(symbol.c_str(), std::strlen(symbol.c_str()), out);
    int16_t n = lookup_func_name(symbol.c_str());
    if (n >= 0)
        WriteFunction(n, out);
    WriteTopic(hlp, volSymbol.c_str(), symbol.c_str(), out);
}

void ManWriteManual(Hlp *hlp, int16_t fd, FILE *out) {
    // A read that fills the buffer without a line end is a piece of a
    // longer line: the pieces are put together before the line is used.
    constexpr uint16_t size = MAN_LINE_MAX + 2;
    char buf[size];
    std::string longLine;
    for (;;) {
        uint16_t got = FileReadLine(fd, buf, size);
        if (got == 0 && longLine.empty())
            break;
        size_t len = strnlen(buf, size - 1);
        if (got == 0)
            len = 0;
        if (got == size - 1 && len == size - 1u) {
            longLine.append(buf, len);
            continue;
        }
        if (!longLine.empty()) {
            longLine.append(buf, len);
            ManWriteLine(hlp, longLine.data(), longLine.size(), out);
            longLine.clear();
            continue;
        }
        ManWriteLine(hlp, buf, len, out);
    }
}
