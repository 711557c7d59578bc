// qvhtml end to end, without a browser: its command line; a small
// database of three volumes exported and its pages looked at byte for
// byte (names, links across volumes, aliases, the choice of volumes, the
// escaping of every byte); the phrases that lead nowhere, reported as the
// checker reports them; and reruns that write only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/cp437.h"
#include "qvvol/e2e.h"

namespace {

using namespace e2e;

const std::string ALPHA = "+++ Contents\n"
                          "%A1FAlpha%V\n"
                          "%TIntro%T and %Tbeta:Far=far%T\n"
                          "---\n"
                          "+++ Intro\n"
                          "+++ Start\n"
                          "Hello %BWorld%B.\n"
                          "%TFar%T, %TShared%T and %TStart%T\n"
                          "---\n"
                          "+++ Shared\n"
                          "Alpha's own.\n"
                          "---\n";
const std::string BETA = "+++ Contents\n"
                         "Beta\n"
                         "---\n"
                         "+++ Far\n"
                         "Back to %Talpha:Intro=intro%T\n"
                         "---\n"
                         "+++ Shared\n"
                         "Beta's own.\n"
                         "---\n";

class Export : public Scratch {
protected:
    void Build(const std::string &alpha = ALPHA, const std::string &beta = BETA) {
        Write("alpha.txt", alpha);
        Write("beta.txt", beta);
        ASSERT_EQ(Qvvol({"help", "alpha=ALPHA.QVD", "alpha.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "beta=BETA.QVD", "beta.txt", "/B"}).status, 0);
    }
    // Volume beta made anew from its changed source.
    void Rebuild(const std::string &beta) {
        Write("beta.txt", beta);
        ASSERT_EQ(Qvvol({"help", "beta=BETA.QVD", "/D"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "beta=BETA.QVD", "beta.txt", "/B"}).status, 0);
    }
    Result Qvhtml(const std::vector<std::string> &args) const { return Program("qvhtml", args); }
    std::string Page(const std::string &name) const { return Read("site/" + name); }
    // The pages of the site with their bytes.
    std::map<std::string, std::string> Site() const {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(Path("site")))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), Path("site")).string()] =
                    Slurp(e.path().string());
        return files;
    }
};

// The grid of a page: the text between its <pre ...> and </pre>.
std::string Grid(const std::string &html) {
    size_t open = html.find("<pre class=\"topic");
    size_t start = html.find('>', open) + 1;
    return html.substr(start, html.find("</pre>", start) - start);
}

TEST_F(Export, HelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, errStart;
    };
    const Case cases[] = {
        {{"--version"}, 0, "qvhtml (Quorvane) 1.0\n", ""},
        {{}, 2, "", "qvhtml: no help index given\nTry 'qvhtml --help'"},
        {{"help"}, 2, "", "qvhtml: no output directory given\n"},
        {{"--bogus", "help", "site"}, 2, "", "qvhtml: unknown option --bogus\n"},
        {{"help", "site", "more"}, 2, "", "qvhtml: unexpected argument more\n"},
        {{"nothere", "site"}, 2, "", "qvhtml: cannot open the help database nothere\n"},
    };
    for (const Case &c : cases) {
        Result r = Program("qvhtml", c.args);
        EXPECT_EQ(r.status, c.status) << c.args.size();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << r.err;
    }
    Result help = Program("qvhtml", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qvhtml [options] INDEX OUTDIR\n", 0), 0u);
    EXPECT_NE(help.out.find("http.server"), std::string::npos);
    EXPECT_FALSE(Exists("site"));
}

TEST_F(Export, PagesLinksAliasesAndTheChoiceOfVolumes) {
    Build();
    Result r = Qvhtml({"help", "site"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::map<std::string, std::string> site = Site();
    std::vector<std::string> names;
    for (const auto &[name, bytes] : site)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha/contents.html", "alpha/intro.html",
                                               "alpha/shared.html",   "alpha/start.html",
                                               "beta/contents.html",  "beta/far.html",
                                               "beta/shared.html",    "contents/contents.html",
                                               "index.html",          "qvhtml-pages.txt",
                                               "qvhtml.css",          "qvhtml.js",
                                               "search-index.js",     "search.html",
                                               "search.js",           "search/alpha.js",
                                               "search/beta.js",      "search/contents.js",
                                               "~/contents.html",     "~/shared.html"}));
    EXPECT_EQ(r.err, "qvhtml: 7 topics, 19 files: 19 written, 0 unchanged, 0 removed; 0 phrases "
                     "lead nowhere\n");
    // Intro is the first header; Start an alias that leads on to it.
    EXPECT_EQ(Grid(site["alpha/intro.html"]),
              "Hello <span class=\"f15 b1\">World</span>.\n"
              "<a class=\"f3 b1\" href=\"../beta/far.html\">Far</a>, "
              "<a class=\"f3 b1\" href=\"../~/shared.html\">Shared</a> and "
              "<a class=\"f3 b1\" href=\"../alpha/intro.html\">Start</a>\n");
    EXPECT_NE(site["alpha/start.html"].find("url=intro.html"), std::string::npos);
    EXPECT_NE(site["alpha/intro.html"].find("<title>Intro</title>"), std::string::npos);
    // Shared, held by both volumes: the choice, as the viewer offers it.
    EXPECT_EQ(Grid(site["~/shared.html"]),
              "<a class=\"f3 b1\" href=\"../alpha/shared.html\">Shared</a>  alpha\n"
              "<a class=\"f3 b1\" href=\"../beta/shared.html\">Shared</a>  beta\n");
    // The Contents page at the top: both volumes' Contents, links from there.
    EXPECT_EQ(Grid(site["index.html"]),
              "<span class=\"f15 b1\">Alpha</span>\n"
              "<a class=\"f3 b1\" href=\"alpha/intro.html\">Intro</a> and "
              "<a class=\"f3 b1\" href=\"beta/far.html\">far</a>\nBeta\n");
    EXPECT_EQ(Lines(site["qvhtml-pages.txt"]).size(), 19u);
}

TEST_F(Export, NoByteOfATopicBecomesMarkup) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; b++)
        high += static_cast<char>(b);
    std::string alpha = "+++ Contents\n%T<b>&=odd%T\n---\n"
                        "+++ <b>&\n"
                        "<script>window.qvTampered=1</script> & \"q\" 'a' \x1B[31m\n" +
                        high + "\n<img src=x onerror=\"window.qvTampered=2\">%T<i>=x%T\n---\n";
    Build(alpha);
    Result r = Qvhtml({"help", "site"});
    ASSERT_EQ(r.status, 1) << r.err; // the phrase to <i>
    std::string page = Page("alpha/_3cb_3e_26.html");
    std::string glyphs;
    Cp437ToUtf8(high.data(), high.size(), &glyphs);
    char arrow[4];
    std::string esc(arrow, TermGlyph(0x1B, arrow));
    EXPECT_EQ(esc, "\xE2\x86\x90"); // the arrow of the code page, not the control byte
    EXPECT_EQ(Grid(page),
              "&lt;script&gt;window.qvTampered=1&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39; " +
                  esc + "[31m\n" + glyphs +
                  "\n&lt;img src=x onerror=&quot;window.qvTampered=2&quot;&gt;"
                  "<span class=\"f3 b1 dangling\" title=\"no topic &lt;i&gt;\">x</span>\n");
    EXPECT_NE(page.find("<title>&lt;b&gt;&amp;</title>"), std::string::npos);
    EXPECT_EQ(page.find('\x1B'), std::string::npos);
    EXPECT_NE(Page("index.html").find("href=\"alpha/_3cb_3e_26.html\">odd</a>"), std::string::npos);
}

// Symbols whose names would run long are cut and told apart by a hash of
// the whole symbol; the links find them.
TEST_F(Export, LongSymbolsGetShortNames) {
    std::string a(127, '#'), b = std::string(126, '#') + "$";
    Build("+++ Contents\n%T" + a + "=a%T\n%T" + b + "=b%T\n---\n+++ " + a + "\nA\n---\n+++ " + b +
          "\nB\n---\n");
    ASSERT_NE(Qvhtml({"help", "site"}).status, 2); // beta's Intro is not there
    std::vector<std::string> pages;
    for (const auto &e : std::filesystem::directory_iterator(Path("site/alpha")))
        pages.push_back(e.path().filename().string());
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 3u);
    for (const std::string &page : {pages[0], pages[1]}) {
        EXPECT_EQ(page.rfind("_23_23_23_23_23_23_23_23_23_23_23_23", 0), 0u) << page;
        EXPECT_LE(page.size(), 90u + 5);
        EXPECT_NE(Page("alpha/contents.html").find("href=\"../alpha/" + page + "\""),
                  std::string::npos)
            << page;
    }
    EXPECT_NE(pages[0], pages[1]);
}

// Topics of one name in a volume, and an alias of the name, are told
// apart by ~2, ~3 in the order of the volume (topics first, then
// aliases); the links and the choice of volumes find each.
TEST_F(Export, TopicsOfOneNameInAVolume) {
    Build("+++ Contents\n%TSecond%T\n---\n"
          "+++ Twice\nfirst\n---\n"
          "+++ twice\n+++ Second\nsecond\n---\n"
          "+++ Twice\nthird\n---\n",
          "+++ Twice\nb\n---\n+++ Again\n+++ Twice\nx\n---\n");
    ASSERT_EQ(Qvhtml({"help", "site"}).status, 0);
    for (const auto &[page, text] :
         std::vector<std::pair<std::string, std::string>>{{"alpha/twice.html", "first\n"},
                                                          {"alpha/twice~2.html", "second\n"},
                                                          {"alpha/twice~3.html", "third\n"},
                                                          {"beta/twice.html", "b\n"},
                                                          {"beta/again.html", "x\n"}})
        EXPECT_EQ(Grid(Page(page)), text) << page;
    EXPECT_NE(Page("beta/twice~2.html").find("url=again.html"), std::string::npos);
    EXPECT_NE(Page("alpha/second.html").find("url=twice~2.html"), std::string::npos);
    EXPECT_NE(Page("alpha/contents.html").find("href=\"../alpha/twice~2.html\">Second<"),
              std::string::npos);
    std::string choice = Grid(Page("~/twice.html"));
    for (const char *page :
         {"alpha/twice.html\">Twice<", "alpha/twice~2.html\">twice<", "alpha/twice~3.html\">Twice<",
          "beta/again.html\">Again<", "beta/twice.html\">Twice<"})
        EXPECT_NE(choice.find(std::string("href=\"../") + page), std::string::npos) << page;
}

TEST_F(Export, PhrasesThatLeadNowhereAreTheCheckersList) {
    std::string alpha = ALPHA;
    alpha.replace(alpha.find("Hello %BWorld%B."), std::string("Hello %BWorld%B.").size(),
                  "Hello %TMissing%T, %Tnowhere=Go%T\n"
                  "%A1E%Tbeta:Gone=gone%T and %Tdelta:Far=x%T");
    Build(alpha);
    Result r = Qvhtml({"help", "site"});
    EXPECT_EQ(r.status, 1) << r.err;
    Result check = Program("qvcheck", {"help"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(r.out, check.out);
    EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;
    std::string grid = Grid(Page("alpha/intro.html"));
    EXPECT_NE(grid.find("<span class=\"f3 b1 dangling\" title=\"no topic Missing\">Missing</span>"),
              std::string::npos)
        << grid;
    EXPECT_NE(grid.find("title=\"unknown volume delta\">x</span>"), std::string::npos) << grid;
    EXPECT_NE(grid.find("title=\"no topic Gone in volume beta\">gone</span>"), std::string::npos);
}

// A damaged volume: the topics before the damage are published as far as
// they read, the rest lead nowhere; nothing is read outside the bytes.
TEST_F(Export, DamagedVolumeIsPublishedAsFarAsItReads) {
    Build();
    std::string alpha = Read("ALPHA.QVD");
    for (size_t cut : {alpha.size() / 2, alpha.size() - 3, size_t{7}}) {
        std::string damaged = alpha.substr(0, cut);
        for (size_t i = 0; i + 40 < damaged.size(); i += 40)
            damaged[i + 5] = static_cast<char>(0xFF);
        Write("ALPHA.QVD", damaged);
        Result r = Qvhtml({"help", "site"});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << cut << r.err;
        EXPECT_TRUE(Exists("site/index.html"));
        EXPECT_TRUE(Exists("site/beta/far.html"));
    }
}

// A journal beside the index: a run is under way (or was cut short), and
// nothing is published from its files.
TEST_F(Export, NothingIsWrittenDuringARun) {
    Build();
    Write("HELP.QVJ", "");
    Result r = Qvhtml({"help", "site"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qvhtml: a run of the volume manager is under way"), std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists("site"));
}

// The list of an earlier export, as this program writes it, sorted: a
// name out of order in it (a list it did not write) is left alone; a
// scratch list a run cut short left goes.
TEST_F(Export, ListOutOfOrderIsLeftAlone) {
    Build();
    ASSERT_EQ(Qvhtml({"help", "site"}).status, 0);
    std::map<std::string, std::string> first = Site();
    Write("site/stray.html", "stray");
    Write("site/qvhtml-pages.txt.part", "zz/left.html\n");
    Write("site/qvhtml-pages.txt", "zz.html\nstray.html\n" + Read("site/qvhtml-pages.txt"));
    Result r = Qvhtml({"help", "site"});
    EXPECT_NE(r.err.find(", 0 removed;"), std::string::npos) << r.err;
    EXPECT_TRUE(Exists("site/stray.html"));
    EXPECT_FALSE(Exists("site/qvhtml-pages.txt.part"));
    std::filesystem::remove(Path("site/stray.html"));
    EXPECT_EQ(Site(), first);
}

TEST_F(Export, RerunWritesOnlyWhatChanged) {
    Build();
    ASSERT_EQ(Qvhtml({"help", "site"}).status, 0);
    std::map<std::string, std::string> first = Site();
    Result r = Qvhtml({"help", "site"});
    EXPECT_EQ(r.err, "qvhtml: 7 topics, 19 files: 0 written, 19 unchanged, 0 removed; 0 phrases "
                     "lead nowhere\n");
    EXPECT_EQ(Site(), first);

    // One line of Far changed: its page and its volume's part of the search
    // index.
    std::string beta = BETA;
    beta.replace(beta.find("Back to"), 7, "Return to");
    Rebuild(beta);
    r = Qvhtml({"help", "site"});
    EXPECT_EQ(r.err, "qvhtml: 7 topics, 19 files: 2 written, 17 unchanged, 0 removed; 0 phrases "
                     "lead nowhere\n");
    std::map<std::string, std::string> second = Site();
    std::vector<std::string> changed;
    for (const auto &[name, bytes] : second)
        if (first[name] != bytes)
            changed.push_back(name);
    EXPECT_EQ(changed, (std::vector<std::string>{"beta/far.html", "search/beta.js"}));

    // Beta's Shared gone: its page goes, and the choice of volumes with it;
    // the phrase to Shared now leads to alpha's own.
    beta.erase(beta.find("+++ Shared"));
    Rebuild(beta);
    r = Qvhtml({"help", "site"});
    EXPECT_NE(r.err.find(", 2 removed;"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("site/beta/shared.html"));
    EXPECT_FALSE(Exists("site/~/shared.html"));
    EXPECT_NE(Page("alpha/intro.html").find("href=\"../alpha/shared.html\">Shared</a>"),
              std::string::npos);
}

} // namespace
