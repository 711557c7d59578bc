// The documentation generator's work: the documented editor's 18 menus
// (headers and action lists as initialised tables, built into menu records
// with make_act_menu) and the pass over a manual format file that writes
// the manual to standard output.
//
// Manual format file: a text file read line by line (LF or CR LF).  Each
// line is one of
//
//   Line                      Written to the manual
//   ------------------------  ----------------------------------------------
//   "." text                  text, line end
//   symbol                    symbol, line end; when the symbol names an
//                             editor function (without regard to case):
//                             "Key binding: %s" when a key is bound to it,
//                             "Menu: %s" with the first menu offering it;
//                             then the lines of the help topic of that
//                             symbol (any volume), codes removed
//   volume "=" symbol         the same, the topic looked up in that volume
//                             only (split at the first "=")
//
// The manual's bytes are code page 437; with manUtf8 (set when the
// locale's character set is UTF-8) each byte is written as the UTF-8 of its
// glyph instead (printable ASCII and the tab as they are, the pictures
// below 0x20 included), so the manual reads right in such a locale.
//
// A line holds at most MAN_LINE_MAX characters before its line end; a
// longer one is read in pieces and put together again, so no byte of it is
// lost.  The manual's text goes to standard output and nowhere else.
#pragma once
#include <cstdint>
#include <cstdio>

#include "forms/menu.h"
#include "help/hlp.h"

constexpr int16_t MAN_MENUS = 18;              // menus 0 to 17
constexpr int MAN_LINE_MAX = 1022;             // characters of a format line
constexpr int MAN_BINDING_SIZE = 80;           // buffer of a binding text
constexpr uint8_t MAN_FLAGS[2] = {0x8D, 0xB3}; // flags 0,4,5,7,8,10,11,14,15

// The editor's menus by number, each table ending with a null entry:
// manHeaders (title, count, current 0, MAN_FLAGS, help number), their
// action lists (kind 1 a function number, kind 0 a submenu number), and
// the menu records built from both by ManInitMenus.
extern MenuHeader *manHeaders[MAN_MENUS + 1];
extern MenuAction *manActions[MAN_MENUS + 1];
extern Menu *manMenus[MAN_MENUS + 1];

// Points the menu module's header_array, act_array and menu_array at the
// tables above and builds every menu (exiting allocator: "InitMenu" for a
// record, "InitManual" for its entries).  The bindings must be installed
// first: the entries take the function names and binding texts.
void ManInitMenus();

extern bool manUtf8; // write the manual as UTF-8

// The title of the first menu, in menu-number order, with an entry of kind
// 1 or 2 for function n (submenu entries never match); null when none.
const char *ManFunctionMenu(int16_t n);

// Writes the manual for the open format file to out: one pass, line by
// line, to the end of the file.  The format file is left open.
void ManWriteManual(Hlp *hlp, int16_t fd, FILE *out);

// The manual's part for one format line of len bytes (no line end).
void ManWriteLine(Hlp *hlp, const char *line, size_t len, FILE *out);
