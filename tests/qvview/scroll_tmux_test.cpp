// qvview's one-line scrolls on a real terminal (tmux): what the program
// sends while key 2 scrolls the long topic of the example help, taken from
// the pane's output stream, is the terminal's scrolling region and the new
// row, not a repaint of the window.
#include <gtest/gtest.h>

#include <string>

#include "qvview_tmux.h"

namespace {

class ScrollTmux : public ExampleHelpPane {
protected:
    // The pane's row that holds the frame's bottom-left corner, or -1.
    int BorderRow() {
        std::string s = screen();
        int row = 0;
        for (size_t at = 0; at < s.size(); row++) {
            if (s.compare(at, 3, "\xe2\x95\x9a") == 0)
                return row;
            at = s.find('\n', at);
            at = at == std::string::npos ? at : at + 1;
        }
        return -1;
    }
    // The line the status row names ("line N of"), or 0.
    int Line() {
        std::string s = screen();
        size_t at = s.rfind("  line ");
        return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + 7);
    }
    // Key 2 once, until the status row names the next line: the program
    // has sent that update and waits for the next key, so each scroll is
    // one update of its own.
    bool KeyTwo() {
        int line = Line();
        tmux("send-keys 2");
        return waitFor([&] { return Line() == line + 1; });
    }
};

size_t Count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

TEST_F(ScrollTmux, KeyTwoOnTheBottomRowScrollsWithTheRegion) {
    type("cd '" + dir.path + "' && " + e2e::Bin("qvview") +
         " quorvane \"Using the viewer\"; echo after-marker $?");
    ASSERT_TRUE(waitFor([&] { return showsText("Reading help in the viewer"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // down to the bottom border
    // The inside is rows 1 to border - 1, border the row of the frame's
    // bottom.  Key 2 takes the cursor to the inside's bottom row first.
    int border = BorderRow();
    ASSERT_GT(border, 2) << screen();
    for (int i = 0; i < border; i++)
        ASSERT_TRUE(KeyTwo()) << screen();
    ASSERT_TRUE(settled());
    ASSERT_EQ(tmux("display -p '#{cursor_y}'"), std::to_string(border - 1) + "\n") << screen();

    std::string out = dir.path + "/sent";
    tmux("pipe-pane -o 'cat >> " + out + "'");
    const int scrolls = 10;
    for (int i = 0; i < scrolls; i++)
        ASSERT_TRUE(KeyTwo()) << screen();
    ASSERT_TRUE(settled());
    // tmux drops what it has not yet passed to the pipe when the pipe is
    // closed, so it is closed once the file holds every scroll; the pipe's
    // reader may still be writing then: the bytes are taken once two looks
    // 50 ms apart find the same.
    std::string region = "\x1b[2;" + std::to_string(border) + "r"; // 1-based rows
    ASSERT_TRUE(waitFor([&] { return Count(e2e::Slurp(out), region) >= size_t(scrolls); }));
    tmux("pipe-pane");
    std::string sent, before = "-";
    ASSERT_TRUE(waitFor([&] {
        sent = e2e::Slurp(out);
        bool done = sent == before && Count(sent, region) >= size_t(scrolls);
        before = sent;
        return done;
    })) << sent.size()
        << " bytes";
    EXPECT_EQ(Count(sent, region), size_t(scrolls)) << sent.size() << " bytes";
    EXPECT_LT(sent.size(), size_t(scrolls) * 200) << sent.size() << " bytes";
    RecordProperty("bytes_per_scroll", int(sent.size()) / scrolls);

    tmux("send-keys Escape");
    EXPECT_TRUE(waitFor([&] { return showsText("\nafter-marker 0"); })) << screen();
}

} // namespace
