// qvhtml in a real browser: Debian's Chromium, headless, driven by
// tests/qvhtml/browser.js.  The example help and a generated database of
// 2,000 topics are exported; a crawler inside the browser follows every
// link from index.html and finds every page, the phrases that lead
// nowhere marked as qvcheck lists them; the Contents page's cells have the
// window's colours in a screenshot; Tab and Enter lead from link to link;
// the page fits a phone's width; the search page (opened without a
// server) finds a topic by a word of its text; a topic's markup, entities,
// ESC and bytes 0x80-0xFF show as text.  Skipped when chromium or node is
// not on PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/cp437.h"
#include "qvvol/e2e.h"

namespace {

using namespace e2e;

bool OnPath(const char *program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The lines of the browser's answer that start with word and a blank,
// without them.
std::vector<std::string> Said(const std::string &out, const std::string &word) {
    std::vector<std::string> said;
    for (const std::string &l : Lines(out))
        if (l.rfind(word + " ", 0) == 0)
            said.push_back(l.substr(word.size() + 1));
    return said;
}

class Browser : public Scratch {
protected:
    void SetUp() override {
        if (!OnPath("chromium") || !OnPath("node"))
            GTEST_SKIP() << "chromium or node is not on PATH";
        Scratch::SetUp();
    }
    Result Qvhtml(const std::vector<std::string> &args) const { return Program("qvhtml", args); }
    // Runs a task of the browser driver on the site.
    Result Drive(const std::string &task, const std::string &arg = "") const {
        std::string cmd = "node " + Quote(std::string(QV_SOURCE_DIR) + "/tests/qvhtml/browser.js") +
                          " " + task + " " + Quote(Path("site")) +
                          (arg.empty() ? "" : " " + Quote(arg));
        return Shell(cmd);
    }
    // The crawl from index.html: no page missing, and the marks of the
    // phrases that lead nowhere on the topics' pages (not on the Contents
    // pages, which repeat the volumes' Contents) as qvcheck lists them.
    void CrawlFindsEveryPage(const std::string &index, size_t leastPages) {
        Result crawl = Drive("crawl");
        ASSERT_EQ(crawl.status, 0) << crawl.err;
        EXPECT_EQ(Said(crawl.out, "MISSING"), std::vector<std::string>{});
        std::vector<std::string> pages = Said(crawl.out, "PAGES");
        ASSERT_EQ(pages.size(), 1u) << crawl.out;
        EXPECT_GE(std::stoul(pages[0]), leastPages);
        std::vector<std::string> marked;
        for (const std::string &d : Said(crawl.out, "DANGLING"))
            if (d.rfind("/index.html\t", 0) != 0 && d.rfind("/contents/", 0) != 0)
                marked.push_back(d.substr(d.find('\t') + 1));
        std::vector<std::string> listed;
        for (const std::string &l : Lines(Program("qvcheck", {index}).out)) {
            std::string message = l.substr(l.find(": ", l.rfind(':', l.find(": "))) + 2);
            size_t cut = message.rfind(message.rfind("unknown volume ", 0) == 0 ? " in " : " for ");
            listed.push_back(message.substr(0, cut));
        }
        std::sort(marked.begin(), marked.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(marked, listed);
    }
};

TEST_F(Browser, ExampleHelpCrawledDrawnAndSearched) {
    std::string build = std::string(QV_SOURCE_DIR) + "/examples/build.sh " + Quote(Bin("qvvol")) +
                        " " + Quote(Path("example")) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    Result r = Qvhtml({"example/quorvane", "site"});
    ASSERT_EQ(r.status, 0) << r.err;
    CrawlFindsEveryPage("example/quorvane", 30);

    Result cells = Drive("cells", std::string(QV_SOURCE_DIR) + "/tests/qvhtml/contents_cells.txt");
    ASSERT_EQ(cells.status, 0) << cells.err;
    EXPECT_EQ(Said(cells.out, "WRONG"), std::vector<std::string>{}) << cells.out;
    EXPECT_EQ(Said(cells.out, "CELL").size(), 14u) << cells.out;

    // Tab past the three links of the page's head to the first phrase,
    // shown in the window's selection colours; Enter follows it.
    Result keys = Drive("keys", "4");
    ASSERT_EQ(keys.status, 0) << keys.err;
    EXPECT_EQ(Said(keys.out, "FOCUSED"),
              std::vector<std::string>{"What is Quorvane\trgb(0, 170, 170)"});
    std::vector<std::string> reached = Said(keys.out, "REACHED");
    ASSERT_EQ(reached.size(), 1u) << keys.out;
    EXPECT_NE(reached[0].find("/site/guide/what_20is_20quorvane.html"), std::string::npos);

    // On a phone's width the page fits; the grid scrolls within it, its
    // letters still readable.
    Result phone = Drive("phone");
    ASSERT_EQ(phone.status, 0) << phone.err;
    std::vector<std::string> width = Said(phone.out, "WIDTH"), font = Said(phone.out, "FONT");
    ASSERT_EQ(width.size(), 1u) << phone.out;
    ASSERT_EQ(font.size(), 1u) << phone.out;
    EXPECT_LE(std::stoi(width[0]), 390);
    EXPECT_GE(std::stod(font[0]), 11.0);
    EXPECT_EQ(Said(phone.out, "SCROLLS"), std::vector<std::string>{"yes"});

    // A word of QVVOL's text, in no title.
    Result search = Drive("search", "Wildcards");
    ASSERT_EQ(search.status, 0) << search.err;
    std::vector<std::string> found = Said(search.out, "RESULT");
    ASSERT_EQ(found.size(), 1u) << search.out;
    EXPECT_EQ(found[0].substr(0, found[0].find('\t')), "QVVOL (programs)");
    EXPECT_NE(found[0].find("/site/programs/qvvol.html"), std::string::npos) << found[0];
}

// Four volumes of 500 topics each; each topic leads to the next one, to
// the same topic of the next volume and, every 97th, to one that is not
// there (in each of the phrase forms).
TEST_F(Browser, GeneratedDatabaseOf2000Topics) {
    for (int v = 0; v < 4; v++) {
        std::string vol = "vol" + std::to_string(v), next = "vol" + std::to_string((v + 1) % 4);
        std::string text = "+++ Contents\n%A1FVolume " + vol + "%V\n";
        for (int t = 0; t < 500; t++)
            text += "  %TTopic " + std::to_string(v * 500 + t) + "%T\n";
        text += "---\n";
        for (int t = 0; t < 500; t++) {
            int n = v * 500 + t;
            text += "+++ Topic " + std::to_string(n) + "\n" + "+++ Alias " + std::to_string(n) +
                    "\nThe text of topic " + std::to_string(n) + " holds word" + std::to_string(n) +
                    ".\nNext: %TTopic " + std::to_string(v * 500 + (t + 1) % 500) + "%T, then %T" +
                    next + ":Topic " + std::to_string(((v + 1) % 4) * 500 + t) + "=over%T\n";
            if (n % 97 == 0)
                text +=
                    "%TGone " + std::to_string(n) + "%T %T" + next + ":Gone=g%T %Tnovol:X=y%T\n";
            text += "---\n";
        }
        Write(vol + ".txt", text);
        ASSERT_EQ(Qvvol({"help", vol + "=" + vol, vol + ".txt", "/B"}).status, 0);
    }
    Result r = Qvhtml({"help", "site"});
    ASSERT_EQ(r.status, 1) << r.err; // the phrases that lead nowhere
    EXPECT_EQ(Lines(r.out).size(), 21u * 3);
    EXPECT_NE(r.err.find("qvhtml: 2005 topics, "), std::string::npos) << r.err;
    CrawlFindsEveryPage("help", 2000);

    Result search = Drive("search", "word1234");
    ASSERT_EQ(search.status, 0) << search.err;
    std::vector<std::string> found = Said(search.out, "RESULT");
    ASSERT_EQ(found.size(), 1u) << search.out;
    EXPECT_EQ(found[0].substr(0, found[0].find('\t')), "Topic 1234 (vol2)");
    EXPECT_NE(found[0].find("/site/vol2/topic_201234.html"), std::string::npos) << found[0];
}

TEST_F(Browser, MarkupAndControlBytesShowAsText) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; b++)
        high += static_cast<char>(b);
    Write("alpha.txt", "+++ Contents\n---\n+++ Odd\n"
                       "<script>window.qvTampered=1</script> & &amp; \x1B[31m\n" +
                           high + "\n<img src=x onerror=\"window.qvTampered=2\">\n---\n");
    ASSERT_EQ(Qvvol({"help", "alpha=ALPHA.QVD", "alpha.txt", "/B"}).status, 0);
    ASSERT_EQ(Qvhtml({"help", "site"}).status, 0);
    Result text = Drive("text", "alpha/odd.html");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Said(text.out, "TAMPERED"), std::vector<std::string>{"no"});
    EXPECT_EQ(Said(text.out, "SCRIPTS"), std::vector<std::string>{"1"}); // the back link's
    EXPECT_EQ(Said(text.out, "ELEMENTS"), std::vector<std::string>{"0"});
    char arrow[4];
    std::string glyphs;
    for (char b : high) {
        char g[4];
        glyphs.append(g, TermGlyph(static_cast<uint8_t>(b), g));
    }
    std::vector<std::string> lines = Said(text.out, "LINE");
    ASSERT_GE(lines.size(), 3u) << text.out;
    EXPECT_EQ(lines[0], "<script>window.qvTampered=1</script> & &amp; " +
                            std::string(arrow, TermGlyph(0x1B, arrow)) + "[31m");
    EXPECT_EQ(lines[1], glyphs);
    EXPECT_EQ(lines[2], "<img src=x onerror=\"window.qvTampered=2\">");
}

} // namespace
