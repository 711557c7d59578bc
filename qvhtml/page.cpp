// PAGE: the markup of the exported pages (see page.h).
#include "page.h"

#include <cstdio>

#include "platform/cp437.h"

namespace {

// The PC palette: colours 0 to 15.
const char *const PALETTE[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The classes of an attribute: "fN bN" and "k" for blink.
std::string Classes(uint8_t attr) {
    // The low four bits give the foreground and bits 4 to 6 the background, so 0x1E becomes "f14
    // b1" and 0x9C becomes "f12 b1 k". The names must match the selectors PageStyleSheet writes.
    std::string c = "f" + std::to_string(attr & 0x0F) + " b" + std::to_string((attr >> 4) & 0x07);
    // Bit 7 is kept out of the background number: it means blink, so a background stays within 0
    // to 7 and the bright half of the palette serves the foreground alone.
    if (attr & 0x80)
        c += " k";
    return c;
}

// Returns null for a byte that needs no escape, which sends PageAppendText on to the glyph
// conversion. Both kinds of quote are covered, so the same output fits element text and quoted
// attribute values.
const char *Entity(char c) {
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

} // namespace

void PageAppendText(std::string *html, std::string_view bytes) {
    char glyph[4];
    for (char b : bytes) {
        if (const char *e = Entity(b)) {
            html->append(e);
            continue;
        }
        // The glyph buffer is not treated as a terminated string; the length TermGlyph returns
        // decides how many bytes are appended.
        html->append(glyph, TermGlyph(static_cast<uint8_t>(b), glyph));
    }
}

void PageAppendRun(std::string *html, std::string_view cells, uint8_t attr) {
    // Bare text is enough here because the pre element from PageOpenGrid already carries the
    // classes of PAGE_ATTR, "f7 b1", and the text inherits them. A run written outside that grid
    // would lose these colours.
    if (attr == PAGE_ATTR) {
        PageAppendText(html, cells);
        return;
    }
    html->append("<span class=\"").append(Classes(attr)).append("\">");
    PageAppendText(html, cells);
    html->append("</span>");
}

void PageAppendPhrase(std::string *html, std::string_view cells, uint8_t attr,
                      const std::string &href, std::string_view missing) {
    // An empty href means the phrase has no page, so a span takes the place of the link and the
    // reason goes into its tooltip. It keeps the classes of its attribute, and "dangling" adds the
    // wavy underline.
    if (href.empty()) {
        html->append("<span class=\"").append(Classes(attr)).append(" dangling\" title=\"");
        PageAppendText(html, missing);
        html->append("\">");
        PageAppendText(html, cells);
        html->append("</span>");
        return;
    }
    // The href goes in unescaped, so the caller must pass a URL without quotes, ampersands or
    // angle brackets. The cells, which come from the topic, are escaped.
    html->append("<a class=\"").append(Classes(attr)).append("\" href=\"").append(href);
    html->append("\">");
    PageAppendText(html, cells);
    html->append("</a>");
}

// Leaves body open: the caller adds the content and then calls PageEnd with the same up. With up
// "../" the style sheet is "../qvhtml.css", with "" it is "qvhtml.css".
void PageStart(std::string *html, std::string_view title, const std::string &up) {
    html->append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>");
    PageAppendText(html, title);
    html->append("</title>\n<link rel=\"stylesheet\" href=\"").append(up).append("qvhtml.css\">\n");
    // The back link has a real target, the Contents, so it works without scripts; PageScript finds
    // it by its class "back" and may take over the click.
    html->append("</head>\n<body>\n<nav><a class=\"back\" href=\"").append(up);
    html->append("index.html\">Back</a> <a href=\"").append(up);
    html->append("index.html\">Contents</a> <a href=\"").append(up);
    html->append("search.html\">Search</a></nav>\n<h1>");
    PageAppendText(html, title);
    html->append("</h1>\n");
}

void PageOpenGrid(std::string *html) {
    html->append("<pre class=\"topic ").append(Classes(PAGE_ATTR)).append("\">");
}

void PageCloseGrid(std::string *html) {
    html->append("</pre>\n");
}

void PageEnd(std::string *html, const std::string &up) {
    // The script stands at the end of body because it looks for the back link as soon as it runs,
    // and the link must exist by then.
    html->append("<script src=\"").append(up).append("qvhtml.js\"></script>\n");
    html->append("</body>\n</html>\n");
}

// The refresh after 0 seconds does the work, and the visible link serves a browser that does not
// follow it. The href is written as it is, twice, and resolves from the redirect page's own
// directory; the title is escaped.
std::string PageRedirect(std::string_view title, const std::string &href) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"refresh\" content=\"0; url=" +
                       href + "\">\n<title>";
    PageAppendText(&html, title);
    html += "</title>\n</head>\n<body>\n<p><a href=\"" + href + "\">";
    PageAppendText(&html, title);
    html += "</a></p>\n</body>\n</html>\n";
    return html;
}

std::string PageStyleSheet() {
    std::string css =
        "body{margin:0;padding:.5rem;background:#000;color:#aaa;font-family:monospace}\n"
        "nav a,h1{color:#ffff55}\nnav{margin-bottom:.3rem}\nnav a{margin-right:1em}\n"
        "h1{font-size:1em;font-weight:normal;margin:.2rem 0}\n"
        "pre{margin:0;padding:.25em 1ch;width:max-content;min-width:min(80ch,calc(100vw - 3rem));"
        "max-width:calc(100vw - 3rem);line-height:1.25;font-size:clamp(11px,2.2vw,16px);"
        "overflow-x:auto}\n"
        "a{text-decoration:none}\na:focus,a:hover{outline:none;";
    char sel[80];
    // Completes the focus and hover rule left open at the end of the text above. PAGE_SEL_ATTR
    // 0x31 gives colour 1 on background 3, "color:#0000aa;background:#00aaaa". The rule wins over
    // the later .fN and .bN rules because an element plus a pseudo-class is more specific than one
    // class.
    std::snprintf(sel, sizeof sel, "color:%s;background:%s}\n", PALETTE[PAGE_SEL_ATTR & 0x0F],
                  PALETTE[(PAGE_SEL_ATTR >> 4) & 0x07]);
    css += sel;
    // Every colour gets a foreground rule but just the first eight a background rule, matching the
    // ranges Classes can produce.
    for (int c = 0; c < 16; c++) {
        css += ".f" + std::to_string(c) + "{color:" + PALETTE[c] + "}";
        if (c < 8)
            css += ".b" + std::to_string(c) + "{background:" + PALETTE[c] + "}";
        css += "\n";
    }
    // The blink has one step per keyframe interval, so the text shows for half a second and is
    // transparent for the next half, while its background stays.
    css += ".f8,.f9,.f10,.f11,.f12,.f13,.f14,.f15{font-weight:bold}\n"
           ".dangling{text-decoration:underline wavy #ff5555}\n"
           ".k{animation:qvblink 1s steps(1) infinite}\n"
           "@keyframes qvblink{50%{color:transparent}}\n"
           "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n"
           "#q{font:inherit;width:min(40ch,90vw)}\n#results li{margin:.2em 0}\n";
    return css;
}

const char *PageScript() {
    // With a single history entry or an empty referrer the script leaves the link alone, and it
    // follows its normal href.
    return "// The back link goes back in the browser's history when the reader\n"
           "// came from a page of this site; else it leads to the Contents.\n"
           "(function () {\n"
           "  var back = document.querySelector('a.back');\n"
           "  if (!back || history.length < 2 || !document.referrer) return;\n"
           "  back.addEventListener('click', function (e) { e.preventDefault(); history.back(); });\n"
           "})();\n";
}

// Parts may arrive in any order: each numbers its topics from 0, and qvIndexPart adds the count
// already held, so id 1 of a part arriving after three topics becomes 4. A search made while parts
// load is remembered and run when the last one loads or fails. Title matches on the whole query
// come first, then topics holding every word of it.
const char *PageSearchScript() {
    // The word pattern a-z and 0-9 must stay in step with AddWords in site.cpp, which splits the
    // topic text the same way. Titles are set as textContent, so they are never parsed as markup.
    return "// Search of the exported help: the topics whose title holds the words,\n"
           "// then those whose text holds every word.  The index comes in parts,\n"
           "// one per volume (search-index.js lists them), each loaded as a script\n"
           "// so that the page works without a server.\n"
           "(function () {\n"
           "  var form = document.getElementById('form'), box = document.getElementById('q');\n"
           "  var list = document.getElementById('results'), said = "
           "document.getElementById('said');\n"
           "  var topics = [], words = {}, waiting = 0, query = null;\n"
           "  window.qvIndexPart = function (part) {\n"
           "    var base = topics.length;\n"
           "    part.topics.forEach(function (t) { topics.push(t); });\n"
           "    Object.keys(part.words).forEach(function (w) {\n"
           "      var ids = words[w] || (words[w] = []);\n"
           "      part.words[w].forEach(function (i) { ids.push(base + i); });\n"
           "    });\n"
           "  };\n"
           "  function wordsOf(text) { return text.toLowerCase().match(/[a-z0-9]+/g) || []; }\n"
           "  function run(q) {\n"
           "    query = q;\n"
           "    if (waiting > 0) return;\n"
           "    var found = [], seen = {};\n"
           "    while (list.firstChild) list.removeChild(list.firstChild);\n"
           "    q = q.trim().toLowerCase();\n"
           "    if (!q) { said.textContent = ''; return; }\n"
           "    topics.forEach(function (t, i) {\n"
           "      if (t[0].toLowerCase().indexOf(q) >= 0) { found.push(i); seen[i] = 1; }\n"
           "    });\n"
           "    var hits = null;\n"
           "    wordsOf(q).forEach(function (w) {\n"
           "      var ids = words[w] || [], set = {};\n"
           "      ids.forEach(function (i) { set[i] = 1; });\n"
           "      hits = hits === null ? ids : hits.filter(function (i) { return set[i]; });\n"
           "    });\n"
           "    (hits || []).forEach(function (i) { if (!seen[i]) { found.push(i); seen[i] = 1; } "
           "});\n"
           "    said.textContent = found.length + (found.length === 1 ? ' topic' : ' topics');\n"
           "    found.forEach(function (i) {\n"
           "      var li = document.createElement('li'), a = document.createElement('a');\n"
           "      a.href = topics[i][1]; a.textContent = topics[i][0];\n"
           "      li.appendChild(a); list.appendChild(li);\n"
           "    });\n"
           "  }\n"
           "  (window.qvIndexParts || []).forEach(function (src) {\n"
           "    var s = document.createElement('script');\n"
           "    waiting++;\n"
           "    s.src = src;\n"
           "    s.onload = s.onerror = function () { if (--waiting === 0 && query !== null) "
           "run(query); };\n"
           "    document.body.appendChild(s);\n"
           "  });\n"
           "  form.addEventListener('submit', function (e) { e.preventDefault(); run(box.value); "
           "});\n"
           "  var m = /[?&]q=([^&]*)/.exec(location.search);\n"
           "  if (m) { box.value = decodeURIComponent(m[1].replace(/\\+/g, ' ')); run(box.value); "
           "}\n"
           "})();\n";
}

std::string PageSearchPage() {
    std::string html;
    // The empty prefix fits a page at the top of the site, where the search files and the paths in
    // the index are relative to.
    PageStart(&html, "Search", "");
    // The ids form, q, said and results are what PageSearchScript looks up when it starts, so
    // these elements come before the scripts. search-index.js must come before search.js, which
    // reads the list of parts at once.
    html += "<form id=\"form\" role=\"search\"><label for=\"q\">Words: </label>"
            "<input id=\"q\" name=\"q\" type=\"search\" autofocus> "
            "<button type=\"submit\">Search</button></form>\n"
            "<p id=\"said\" role=\"status\"></p>\n<ol id=\"results\"></ol>\n"
            "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n";
    PageEnd(&html, "");
    return html;
}

void PageAppendJsString(std::string *js, std::string_view bytes) {
    js->push_back('"');
    char glyph[4];
    for (char b : bytes) {
        if (b == '"' || b == '\\')
            js->push_back('\\'), js->push_back(b);
        else if (b == '<')
            js->append("\\u003c");
        else
            js->append(glyph, TermGlyph(static_cast<uint8_t>(b), glyph));
    }
    js->push_back('"');
}
