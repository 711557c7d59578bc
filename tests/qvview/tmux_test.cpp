// qvview on a real terminal (tmux): the example help opened on its
// Contents topic, a reference followed across volumes and left with Esc,
// the long topic paged through, a topic written with Alt+W, and the
// terminal as it was after the program ends.
#include <gtest/gtest.h>

#include "qvview_tmux.h"

namespace {

class QvviewTmux : public ExampleHelpPane {
protected:
    std::string cursorAt() { return tmux("display -p '#{cursor_x},#{cursor_y}'"); }
    // The top border of the window (its title).
    std::string topRow() {
        std::string s = screen();
        return s.substr(0, s.find('\n'));
    }
};

TEST_F(QvviewTmux, ReadsTheExampleHelpAndPutsTheTerminalBack) {
    type("cd '" + dir.path + "' && echo before-marker");
    ASSERT_TRUE(promptAfter("\nbefore-marker")) << screen();
    type(e2e::Bin("qvview") + " quorvane; echo after-marker $?");
    ASSERT_TRUE(waitFor([&] { return showsText("Quorvane help: the guide"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // down to the bottom border
    EXPECT_NE(topRow().find("Contents"), std::string::npos) << screen();
    // The grid has the pane's size: the window spans its 100 columns and
    // every row but the last (the bottom border on row 28 of 0 to 29).
    std::string top = topRow();
    EXPECT_EQ(top.substr(top.size() - 3), "\xe2\x95\x97") << top; // top-right corner
    size_t glyphs = 0;
    for (char c : top)
        glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(glyphs, 100u) << top;
    std::string pane = screen();
    size_t row28 = 0;
    for (int r = 0; r < 28; r++)
        row28 = pane.find('\n', row28) + 1;
    EXPECT_EQ(pane.compare(row28, 3, "\xe2\x95\x9a"), 0) << pane; // bottom-left corner

    // The cursor starts on the first phrase: "What is Quorvane" (guide).
    ASSERT_TRUE(keys("Enter", "Quorvane is a hypertext help system")) << screen();
    EXPECT_NE(topRow().find("What is Quorvane"), std::string::npos);
    // Its second phrase leads to the programs volume: Ctrl+Right moves the
    // selection there (the colours change, the text does not).
    std::string first = screen(true);
    tmux("send-keys C-Right");
    ASSERT_TRUE(waitFor([&] { return screen(true) != first; }));
    ASSERT_TRUE(settled()) << screen(); // both phrases redrawn, the cursor moved
    std::string referring = screen(true), cursor = cursorAt();
    ASSERT_TRUE(keys("Enter", "QVVOL keeps a help database")) << screen();
    EXPECT_NE(topRow().find("QVVOL"), std::string::npos);
    // Esc: the referring topic exactly as it was, cursor and colours too.
    ASSERT_TRUE(keys("Escape", "Quorvane is a hypertext help system")) << screen();
    EXPECT_TRUE(waitFor([&] { return screen(true) == referring && cursorAt() == cursor; }))
        << screen();
    EXPECT_EQ(cursorAt(), cursor);
    ASSERT_TRUE(keys("Escape", "Quorvane help: the guide")) << screen();

    // Down five times reaches "Using the viewer", the long topic.
    for (int i = 0; i < 5; i++)
        tmux("send-keys Down");
    ASSERT_TRUE(keys("Enter", "Reading help in the viewer")) << screen();
    EXPECT_NE(topRow().find("Using the viewer"), std::string::npos);
    ASSERT_TRUE(keys("NPage", "Colours and headings")) << screen();
    ASSERT_TRUE(keys("NPage NPage NPage", "This is the last line of the long topic.")) << screen();
    ASSERT_TRUE(keys("PPage PPage PPage PPage", "Reading help in the viewer")) << screen();

    // Alt+W writes the topic under the symbol Contents.
    ASSERT_TRUE(keys("M-w", "File to write topic to:")) << screen();
    tmux("send-keys -l topic.qvd");
    // The file is whole once the status line says it was written.
    ASSERT_TRUE(keys("Enter", "lines to topic.qvd")) << screen();
    EXPECT_EQ(e2e::Slurp(dir.path + "/topic.qvd").substr(0, 30),
              e2e::Hdr(1, "Contents", "Contents", 0));

    // Esc twice leaves the program; the shell is as before.
    ASSERT_TRUE(keys("Escape", "Quorvane help: the guide")) << screen();
    tmux("send-keys Escape");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    std::string s = text();
    EXPECT_EQ(s.find("\xe2\x95\x94"), std::string::npos) << s; // no frame left
    EXPECT_NE(s.find("\nbefore-marker\n$ "), std::string::npos) << s;
    EXPECT_NE(s.find(" quorvane; echo after-marker $?\nafter-marker 0\n$ "), std::string::npos)
        << s;
    type("echo alive-$((6*7))");
    EXPECT_TRUE(waitFor([&] { return showsText("\nalive-42"); })) << screen();
}

} // namespace

namespace {

TEST_F(QvviewTmux, NotFoundIsSaidInABoxAndAfterwards) {
    type("cd '" + dir.path + "' && " + e2e::Bin("qvview") +
         " quorvane guide:QVVOL; echo after-marker $?");
    ASSERT_TRUE(keys("", "QVVOL not found")) << screen();
    ASSERT_TRUE(settled()) << screen(); // the box's last row drawn too
    EXPECT_TRUE(showsText("Press a key to continue"));
    tmux("send-keys a");
    ASSERT_TRUE(waitFor([&] { return showsText("\nafter-marker 1"); })) << screen();
    EXPECT_TRUE(showsText("\nQVVOL not found\nafter-marker 1")) << text();
}

// A source written in UTF-8 and one written in code page 437 give the
// same glyphs on the terminal; the character the code page lacks shows as ?.
TEST_F(QvviewTmux, Utf8AndCodePageSourcesShowTheirGlyphs) {
    e2e::Spit(dir.path + "/utf8.txt", "+++ Utf8\ncaf\xC3\xA9 \xE2\x86\x92 \xE2\x95\x94\xE2\x95\x90"
                                      "\xE2\x95\x97 euro \xE2\x82\xAC end\n---\n");
    e2e::Spit(dir.path + "/cp437.txt", "+++ Cp437\ncaf\x82 \x1A \xC9\xCD\xBB box\n---\n");
    std::string qvvol =
        "cd '" + dir.path + "' && QV_SCREEN=headless " + e2e::Bin("qvvol") + " help ";
    ASSERT_EQ(std::system((qvvol + "u=U.QVD utf8.txt /B >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((qvvol + "c=C.QVD cp437.txt /B >/dev/null 2>&1").c_str()), 0);
    type("cd '" + dir.path + "' && " + e2e::Bin("qvview") + " help Utf8; echo after-marker $?");
    ASSERT_TRUE(keys("", "caf\u00E9 \u2192 \u2554\u2550\u2557 euro ? end")) << screen();
    ASSERT_TRUE(keys("Escape", "\nafter-marker 0")) << screen();
    ASSERT_TRUE(clearScreen()) << screen(); // the status below is the second run's
    type(e2e::Bin("qvview") + " help Cp437; echo after-marker $?");
    ASSERT_TRUE(keys("", "caf\u00E9 \u2192 \u2554\u2550\u2557 box")) << screen();
    ASSERT_TRUE(keys("Escape", "\nafter-marker 0")) << screen();
}

// A search with several hits offers them in the pop-up menu; the one
// chosen opens in the viewer, and Esc leaves.
TEST_F(QvviewTmux, SearchOffersItsHitsAndOpensTheChosenOne) {
    type("cd '" + dir.path + "' && " + e2e::Bin("qvview") +
         " --search phrase quorvane; echo after-marker $?");
    ASSERT_TRUE(keys("", "Search: phrase")) << screen();
    ASSERT_TRUE(settled()) << screen(); // the menu's hits below its title
    EXPECT_TRUE(showsText("Reference phrases")) << screen();
    EXPECT_TRUE(showsText("Text codes")) << screen();
    // The second hit: Text codes, found by its text.
    tmux("send-keys Down");
    ASSERT_TRUE(keys("Enter", "how the text looks")) << screen();
    EXPECT_NE(topRow().find("Text codes"), std::string::npos) << screen();
    // Esc goes back to the hits, Esc there ends.
    ASSERT_TRUE(keys("Escape", "Search: phrase")) << screen();
    ASSERT_TRUE(keys("Escape", "\nafter-marker 0")) << screen();
}

} // namespace
