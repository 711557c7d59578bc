// PAGE: the HTML of the exported site.  Turns the bytes of topic lines into
// markup that shows them as the viewer's window does (each byte as its code
// page 437 glyph, the attributes as classes of the 16 PC colours), with
// every byte that could start markup written as an entity, so no byte of a
// topic ever becomes a tag, an attribute or a script.  Also the frame of a
// page (title, links back, to the Contents and to the search), the small
// pages (a choice of volumes, an alias that leads to its topic) and the
// files every site shares (style sheet, scripts, search page).
//
// Attribute classes, one pair per run of cells (the page's own attribute,
// the help window's, needs none):
//
//   Class    Meaning
//   -------  -------------------------------------------------------------
//   f0-f15   foreground: the PC colour of bits 0-3 (f8-f15 bright, bold)
//   b0-b7    background: the PC colour of bits 4-6
//   k        bit 7: blinks (not under prefers-reduced-motion)
//   dangling a phrase whose topic is not there (title says what is missing)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The attributes of the help window the pages show (the colour adapter's).
constexpr uint8_t PAGE_ATTR = 0x17;
constexpr uint8_t PAGE_REF_ATTR = 0x13;
constexpr uint8_t PAGE_SEL_ATTR = 0x31;
constexpr uint8_t PAGE_HEAD_ATTR = 0x1E;

// Appends the bytes as the glyphs the screen shows for them, escaped for
// HTML text and attribute values.
void PageAppendText(std::string *html, std::string_view bytes);
// Appends a run of cells in attr (no element for the page's own attribute).
void PageAppendRun(std::string *html, std::string_view cells, uint8_t attr);
// A run that is a reference phrase: a link to href (a relative URL made of
// portable names, written as it is), or with an empty href the mark of a
// phrase that leads nowhere, missing saying what is not there.
void PageAppendPhrase(std::string *html, std::string_view cells, uint8_t attr,
                      const std::string &href, std::string_view missing);

// The start of a page: its title (bytes of the database) and its links
// (up is the prefix that leads from the page to the site's top, "" or
// "../"); PageEnd ends it.  Between them, the grid of cells a topic's
// lines go into (one line of text per line) is opened and closed.
void PageStart(std::string *html, std::string_view title, const std::string &up);
void PageOpenGrid(std::string *html);
void PageCloseGrid(std::string *html);
void PageEnd(std::string *html, const std::string &up);

// A page that leads at once to href (an alias of a topic), naming title.
std::string PageRedirect(std::string_view title, const std::string &href);

// The files every site shares: qvhtml.css, qvhtml.js, search.js and
// search.html.
std::string PageStyleSheet();
const char *PageScript();       // qvhtml.js: the back link
const char *PageSearchScript(); // search.js: the search page's work
std::string PageSearchPage();   // search.html

// Appends the bytes as a JavaScript string literal (quoted; glyphs as
// UTF-8, quotes, backslashes and '<' escaped).
void PageAppendJsString(std::string *js, std::string_view bytes);
