// qvview --list and --search end to end: the topics of the two-volume
// database and of the example help, the order of the hits, case and UTF-8
// words, the statuses, and a search on the (headless) screen opening the
// topic chosen from the menu.
#include <gtest/gtest.h>

#include "btree/btree.h"
#include "qvview_e2e.h"

namespace {

using namespace qvv;

TEST_F(Viewing, ListsEveryTopicWithItsVolume) {
    Result r = Qvview({"--list", "help"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Index order: by symbol, then by pointer (volume 1 is the Contents
    // volume).
    EXPECT_EQ(r.out, "alpha:Contents\n"
                     "Contents:Contents\n"
                     "beta:Contents\n"
                     "alpha:Empty\n"
                     "beta:Far\n"
                     "alpha:Page Down\n"
                     "alpha:Printed\n"
                     "alpha:see: notes\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Viewing, SearchFindsSymbolsThenText) {
    struct Case {
        const char *word;
        const char *out;
    } cases[] = {
        // Far's symbol first; then the lines as the viewer shows them, each
        // topic once.  A phrase's target is not shown, so Printed, whose
        // "there" leads to beta:Far, does not hold the word.
        {"far", "beta:Far\n"
                "alpha:Contents:   Far away\n"},
        {"BOLD", "alpha:Printed: bold and red, 100% sure %\n"},
        {"100% sure", "alpha:Printed: bold and red, 100% sure %\n"},
        {"contents", "alpha:Contents\nContents:Contents\nbeta:Contents\n"
                     "alpha:Printed: See Contents and there.\n"},
        // Glyphs print as on the screen; a UTF-8 word is looked for as its
        // code page 437 bytes.
        {"\xE2\x95\x94", "alpha:Printed: Box \u2554\u2550\u2557, smile \u263A, escape "
                         "\u2190[2J, tab      end\n"},
    };
    for (const Case &c : cases) {
        Result r = Qvview({"--print", "--search", c.word, "help"});
        EXPECT_EQ(r.status, 0) << c.word << r.err;
        EXPECT_EQ(r.out, c.out) << c.word;
    }
}

// A topic's text is searched when any entry names it, though not by its
// own symbol; a topic no entry names is not searched.
TEST_F(Viewing, SearchAsksTheIndexWhetherATopicIsNamed) {
    uint32_t page = 0, notes = 0;
    for (const Entry &e : IndexEntries(Path("HELP.QVX"))) {
        page = e.first == "Page Down" ? e.second : page;
        notes = e.first == "see: notes" ? e.second : notes;
    }
    ASSERT_NE(page, 0u);
    ASSERT_NE(notes, 0u);
    BTREE *tree = nullptr;
    ASSERT_EQ(BtreeOpen(&tree, Path("HELP.QVX").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(BtreeDelete(tree, "Page Down", 9, page), 1);
    EXPECT_EQ(BtreeInsert(tree, "Key", 3, page), 1);
    EXPECT_EQ(BtreeDelete(tree, "see: notes", 10, notes), 1);
    BtreeClose(tree);
    Result r = Qvview({"--print", "--search", "function", "help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "alpha:Page Down: The editor function of that name.\n");
    r = Qvview({"--print", "--search", "colon", "help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(Viewing, SearchStatuses) {
    Result r = Qvview({"--print", "--search", "nowhere to be found", "help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qvview: no topic holds nowhere to be found\n");
    EXPECT_EQ(Qvview({"--search", "", "help"}).status, 2);
    EXPECT_EQ(Qvview({"--search", "far", "help", "Far"}).status, 2);
    EXPECT_EQ(Qvview({"--list", "help", "Far"}).status, 2);
    EXPECT_EQ(Qvview({"--search"}).status, 2);
    // Without a terminal a search prints, as a topic does.
    r = Qvview({"--search", "far", "help"}, "", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 9), "beta:Far\n");
}

// On the screen: the menu of hits; Down three times and Enter opens the
// fourth, Printed, which Alt+W then writes to a file.
TEST_F(Viewing, SearchOnTheScreenOpensTheChosenTopic) {
    Result r = Qvview({"--search", "contents", "help"},
                      "QV_KEYS=Down,Down,Down,Enter,Alt-W,t,q,Enter,Esc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(Exists("tq")) << r.err;
    std::string written = Read("tq");
    // Written under the symbol Contents, with the text of Printed.
    EXPECT_NE(written.find(Txt("Plain line")), std::string::npos);
    // Esc at the menu: nothing opened, status 0.
    r = Qvview({"--search", "far", "help"}, "QV_KEYS=Esc");
    EXPECT_EQ(r.status, 0) << r.err;
}

// The example help: every topic listed once per index entry, and a search
// that reaches both volumes.
TEST(SearchExample, ListAndSearchTheExampleHelp) {
    std::string dir = MakeScratchDir("/tmp/qvtestXXXXXX");
    ASSERT_FALSE(dir.empty());
    std::string build = "env QV_SCREEN=headless " +
                        Quote(std::string(QV_SOURCE_DIR) + "/examples/build.sh") + " " +
                        Quote(Bin("qvvol")) + " " + Quote(dir) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    std::string qvview = "cd " + Quote(dir) + " && QV_SCREEN=headless " + Quote(Bin("qvview"));
    std::string list = dir + "/list.out", found = dir + "/search.out";
    ASSERT_EQ(std::system((qvview + " --list quorvane >" + Quote(list)).c_str()), 0);
    std::string listed = Slurp(list);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'),
              static_cast<long>(IndexEntries(dir + "/QUORVANE.QVX").size()));
    EXPECT_NE(listed.find("guide:Reference phrases\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("programs:Contents\n"), std::string::npos) << listed;
    ASSERT_EQ(std::system((qvview + " --print --search PHRASE quorvane >" + Quote(found)).c_str()),
              0);
    std::string hits = Slurp(found);
    EXPECT_EQ(hits.rfind("guide:Reference phrases\n", 0), 0u) << hits;
    EXPECT_NE(hits.find("\nprograms:"), std::string::npos) << hits;
    RemoveScratchDir(dir);
}

} // namespace
