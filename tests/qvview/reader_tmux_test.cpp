// qvview as a reader on a real terminal (tmux), on the example help and on
// a generated database of 10,000 topics: q from five deep gives the shell
// back at once, the search in a topic and n, forward after Esc to the line
// left, the list of visits, Home and End, the widest line read whole,
// resizes with the frame, marks, status line and cursor checked after
// each, a mouse click on the third phrase of a row, the wheel, and Alt+W's
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qvview_tmux.h"

namespace {

class ReaderTmux : public ExampleHelpPane {
protected:
    void SetUp() override {
        ExampleHelpPane::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Resize(80, 25);
        type("cd '" + dir.path + "' && echo before-marker");
        ASSERT_TRUE(promptAfter("\nbefore-marker")) << screen();
    }
    void Resize(int cols, int rows) {
        tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    // Starts qvview with the arguments; "after-marker <status>" follows.
    void Run(const std::string &args) {
        type(e2e::Bin("qvview") + " " + args + "; echo after-marker $?");
    }
    bool typed(const std::string &text, const std::string &until) {
        tmux("send-keys -l '" + text + "'");
        return waitFor([&] { return screen().find(until) != std::string::npos; });
    }
    std::vector<std::string> rows() {
        std::vector<std::string> r;
        std::istringstream in(screen());
        for (std::string line; std::getline(in, line);)
            r.push_back(line);
        return r;
    }
    std::string row(size_t n) {
        std::vector<std::string> r = rows();
        return n < r.size() ? r[n] : std::string();
    }
    int cursorY() { return std::stoi(tmux("display -p '#{cursor_y}'")); }
    int cursorX() { return std::stoi(tmux("display -p '#{cursor_x}'")); }
    std::string cursorRow() { return row(static_cast<size_t>(cursorY())); }
    std::string status(size_t termRows) { return row(termRows - 1); }
    // What a terminal sends for a mouse press and release at a cell (from 1).
    void Click(int button, int col, int row) {
        std::string at = std::to_string(col) + ";" + std::to_string(row);
        std::string b = std::to_string(button);
        tmux("send-keys -l '\x1b[<" + b + ";" + at + "M\x1b[<" + b + ";" + at + "m'");
    }
    void Wheel(bool down, int col, int row) {
        tmux("send-keys -l '\x1b[<" + std::string(down ? "65" : "64") + ";" + std::to_string(col) +
             ";" + std::to_string(row) + "M'");
    }
};

// The glyphs of a screen row (UTF-8 characters counted once).
size_t Glyphs(const std::string &s) {
    size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool EndsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The frame over cols x (rows - 1), the status line on the last row, a
// scroll mark (the down mark unless told) on the right border.
const char *const DOWN_MARK = "\xe2\x96\xbc", *const UP_MARK = "\xe2\x96\xb2";
void ExpectLayout(const std::vector<std::string> &r, size_t rows, size_t cols,
                  const char *markGlyph = DOWN_MARK) {
    ASSERT_GE(r.size(), rows);
    EXPECT_EQ(r[0].rfind("\xe2\x95\x94", 0), 0u) << r[0]; // top-left corner
    EXPECT_TRUE(EndsWith(r[0], "\xe2\x95\x97")) << r[0];  // top-right
    EXPECT_EQ(Glyphs(r[0]), cols) << r[0];
    EXPECT_EQ(r[rows - 2].rfind("\xe2\x95\x9a", 0), 0u) << r[rows - 2]; // bottom-left
    EXPECT_TRUE(EndsWith(r[rows - 2], "\xe2\x95\x9d")) << r[rows - 2];  // bottom-right
    EXPECT_NE(r[rows - 1].find("F1 keys"), std::string::npos) << r[rows - 1];
    bool mark = false;
    for (size_t i = 1; i + 2 < rows; i++)
        mark = mark || EndsWith(r[i], markGlyph);
    EXPECT_TRUE(mark);
}

TEST_F(ReaderTmux, QuitFromFiveDeepGivesTheShellBack) {
    Run("quorvane");
    ASSERT_TRUE(waitFor([&] { return showsText("Quorvane help: the guide"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // down to the status row
    EXPECT_NE(status(25).find(" Contents (Contents)  line "), std::string::npos) << status(25);
    EXPECT_NE(status(25).find("F1 keys  q quit  / search"), std::string::npos) << status(25);
    // Six Downs reach "Ten steps deep" (Step 1), each step names the next.
    for (int i = 0; i < 6; i++)
        tmux("send-keys Down");
    ASSERT_TRUE(keys("Enter", "Step 1 of the chain")) << screen();
    for (int i = 2; i <= 5; i++)
        ASSERT_TRUE(keys("Enter", "Step " + std::to_string(i) + " of the chain")) << screen();
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
    EXPECT_TRUE(showsText("\nbefore-marker")) << "the shell's screen is back";
    // The key help, from F1, and out again with Esc (the pane cleared, so
    // that the status waited for is this run's).
    ASSERT_TRUE(clearScreen()) << screen();
    Run("quorvane");
    ASSERT_TRUE(waitFor([&] { return showsText("Quorvane help: the guide"); })) << screen();
    ASSERT_TRUE(keys("F1", "Keys of the help viewer")) << screen();
    tmux("send-keys Escape");
    ASSERT_TRUE(waitFor([&] { return !showsText("Keys of the help viewer"); })) << screen();
    ASSERT_TRUE(keys("C-c", "\nafter-marker 0")) << screen();
}

TEST_F(ReaderTmux, SearchHistoryHomeEndAndAltW) {
    Run("quorvane \"guide:Using the viewer\"");
    ASSERT_TRUE(waitFor([&] { return showsText("Reading help in the viewer"); })) << screen();
    ASSERT_TRUE(keys("End", "line 64 of 64")) << screen();
    EXPECT_NE(row(22).find("This is the last line of the long topic."), std::string::npos);
    ASSERT_TRUE(keys("Home", "line 4 of 64")) << screen();
    EXPECT_NE(row(1).find("Reading help in the viewer"), std::string::npos) << row(1);

    // A word three pages down, then the next.
    ASSERT_TRUE(keys("/", "Search the topic for:")) << screen();
    ASSERT_TRUE(typed("mark", "Search the topic for:mark")) << screen();
    tmux("send-keys Enter");
    // The cursor passes that row while the page is drawn: the status row is
    // read once the whole update is.
    ASSERT_TRUE(waitFor([&] { return cursorRow().find("The scroll marks") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(settled()) << screen();
    std::string at = status(25);
    ASSERT_TRUE(keys("n", "upper mark")) << screen();
    EXPECT_TRUE(waitFor([&] { return cursorRow().find("upper mark") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(settled()) << screen();
    EXPECT_NE(status(25), at);

    // Into the next phrase's topic, three lines down, back, and forward
    // again to the same line.
    ASSERT_TRUE(keys("C-Right", "system")) << screen();
    ASSERT_TRUE(keys("Enter", "Quorvane is a hypertext help system")) << screen();
    tmux("send-keys 2 2 2");
    ASSERT_TRUE(waitFor([&] { return status(25).find("line 6 of") != std::string::npos; }))
        << status(25);
    ASSERT_TRUE(settled()) << screen(); // the cursor put after the status row
    std::string left = status(25);
    int leftX = cursorX(), leftY = cursorY();
    tmux("send-keys Escape");
    ASSERT_TRUE(waitFor([&] { return row(0).find("Using the viewer") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(keys("f", "Quorvane is a hypertext help system")) << screen();
    EXPECT_TRUE(waitFor([&] { return status(25) == left; })) << status(25) << "\n" << left;
    ASSERT_TRUE(settled()) << screen();
    EXPECT_EQ(cursorX(), leftX);
    EXPECT_EQ(cursorY(), leftY);

    // The visits, latest first: Using the viewer is the second; it opens
    // one deeper.
    ASSERT_TRUE(keys("M-l", "Topics visited")) << screen();
    tmux("send-keys Down");
    ASSERT_TRUE(keys("Enter", "Using the viewer (guide)")) << screen();
    EXPECT_NE(row(0).find("Using the viewer"), std::string::npos) << row(0);

    // Alt+W: the message on the status row, the prompt gone.
    ASSERT_TRUE(keys("M-w", "File to write topic to:")) << screen();
    ASSERT_TRUE(typed("intro.qvd", "intro.qvd")) << screen();
    ASSERT_TRUE(keys("Enter", "Wrote 64 lines to intro.qvd")) << screen();
    EXPECT_EQ(status(25).find("File to write"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/INTRO.QVD") ||
                std::filesystem::exists(dir.path + "/intro.qvd"));
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
}

TEST_F(ReaderTmux, ResizesKeepTheFrameMarksStatusAndCursor) {
    Run("quorvane \"guide:Using the viewer\"");
    ASSERT_TRUE(waitFor([&] { return showsText("Reading help in the viewer"); })) << screen();
    ASSERT_TRUE(keys("2 2 2 2 2", "line 9 of 64")) << screen();
    ASSERT_TRUE(settled()) << screen();
    int y = cursorY(), x = cursorX();
    struct Size {
        int cols, rows;
    };
    for (Size s : {Size{132, 43}, Size{60, 20}, Size{80, 25}}) {
        Resize(s.cols, s.rows);
        ASSERT_TRUE(waitFor([&] {
            std::vector<std::string> r = rows();
            return r.size() >= size_t(s.rows) && Glyphs(r[0]) == size_t(s.cols) &&
                   r[size_t(s.rows) - 1].find("line 9 of 64") != std::string::npos;
        })) << s.cols
            << "x" << s.rows << "\n"
            << screen();
        ASSERT_TRUE(settled()) << screen(); // the cursor put after the status row
        ExpectLayout(rows(), size_t(s.rows), size_t(s.cols));
        EXPECT_EQ(cursorY(), y) << s.cols;
        // A window too narrow for the cursor's column holds it at its
        // right edge; a wider one gives it back.
        EXPECT_EQ(cursorX(), std::min(x, s.cols - 2)) << s.cols;
        EXPECT_NE(row(1).find("Reading help in the viewer"), std::string::npos) << row(1);
    }
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
}

TEST_F(ReaderTmux, TheWidestLineIsReadToItsEnd) {
    Run("quorvane programs:QVVIEW");
    ASSERT_TRUE(waitFor([&] { return showsText("QVVIEW shows a topic"); })) << screen();
    // Down moves phrase by phrase; 2 line by line, onto the wide line: one
    // key at a time, each once the status row names the next line.
    std::string wide = "A line wider than the window";
    for (int i = 0; i < 40 && cursorRow().find(wide) == std::string::npos; i++) {
        std::string was = status(25);
        tmux("send-keys 2");
        ASSERT_TRUE(waitFor([&] { return status(25) != was; })) << screen();
        ASSERT_TRUE(settled()) << screen();
    }
    ASSERT_NE(cursorRow().find(wide), std::string::npos) << screen();
    EXPECT_EQ(screen().find("out of reach; END"), std::string::npos) << "cut at the frame";
    ASSERT_TRUE(keys("l", "out of reach; END")) << screen();
    tmux("send-keys Escape");
    EXPECT_TRUE(waitFor([&] { return screen().find("out of reach; END") == std::string::npos; }));
    EXPECT_NE(row(0).find("QVVIEW"), std::string::npos) << screen();
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
}

TEST_F(ReaderTmux, TheMouseClicksTheThirdPhraseAndTheWheelScrolls) {
    Run("--mouse quorvane programs:QVVIEW");
    ASSERT_TRUE(waitFor([&] { return showsText("QVVIEW shows a topic"); })) << screen();
    // The row "Its neighbours: QVVOL, QVMAN and the database.", on the
    // last page.
    ASSERT_TRUE(keys("End", "Its neighbours:")) << screen();
    ASSERT_TRUE(settled()) << screen(); // that row whole
    std::vector<std::string> r = rows();
    size_t at = 0;
    while (at < r.size() && r[at].find("Its neighbours:") == std::string::npos)
        at++;
    ASSERT_LT(at, r.size()) << screen();
    size_t byte = r[at].find("the database");
    int col = static_cast<int>(Glyphs(r[at].substr(0, byte))) + 1 + 2;
    Click(0, col, static_cast<int>(at) + 1);
    ASSERT_TRUE(waitFor([&] { return row(0).find("Help database") != std::string::npos; }))
        << screen();
    Click(2, 1, 1); // right: back
    ASSERT_TRUE(waitFor([&] { return row(0).find("QVVIEW") != std::string::npos; })) << screen();
    EXPECT_TRUE(waitFor([&] { return row(1) == r[1]; })) << "as it was left";
    // The wheel: three lines back, three on (the rows compared without
    // the right border, where the marks are).
    auto inside = [](const std::string &s) { return s.substr(0, s.rfind("\xe2")); };
    Wheel(false, 10, 10);
    ASSERT_TRUE(waitFor([&] { return inside(row(4)) == inside(r[1]); })) << screen();
    Wheel(true, 10, 10);
    ASSERT_TRUE(waitFor([&] { return row(1) == r[1]; })) << screen();
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
}

// ---------------------------------------------------------------- 10,000 topics

// Twenty volumes of 500 topics T0 to T9999, each of 60 lines: the first
// names the next, the previous and the first topic; line 50 holds a word
// of its own (quince<n>).
bool BuildLargeDatabase(const std::string &dir) {
    for (int v = 0; v < 20; v++) {
        std::ofstream f(dir + "/v" + std::to_string(v) + ".txt");
        for (int t = v * 500; t < v * 500 + 500; t++) {
            f << "+++ T" << t << "\nTopic " << t << ": next %TT" << t + 1 << "%T, previous %TT"
              << (t > 0 ? t - 1 : 0) << "%T, first %TT0%T.\n";
            for (int i = 2; i < 60; i++) {
                if (i == 50)
                    f << "The marker quince" << t << " stands here.\n";
                else
                    f << "Line " << i << " of topic " << t << ".\n";
            }
            f << "---\n";
        }
    }
    std::string cmd = "cd '" + dir + "' && for v in $(seq 0 19); do env QV_SCREEN=headless '" +
                      e2e::Bin("qvvol") +
                      "' big v$v=V$v.QVD v$v.txt /B >/dev/null 2>&1 || exit 1; done";
    return std::system(cmd.c_str()) == 0;
}

TEST_F(ReaderTmux, TenThousandTopics) {
    ASSERT_TRUE(BuildLargeDatabase(dir.path));
    Run("big v10:T5000");
    ASSERT_TRUE(waitFor([&] { return showsText("Topic 5000: next T5001"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // down to the status row
    EXPECT_NE(status(25).find(" T5000 (v10)  line 1 of 59"), std::string::npos) << status(25);
    // Five deep along the next phrases.
    for (int t = 5001; t <= 5005; t++)
        ASSERT_TRUE(keys("Enter", "Topic " + std::to_string(t) + ": next")) << screen();
    // The marker three pages down, then n goes round to it again.
    ASSERT_TRUE(keys("/", "Search the topic for:")) << screen();
    ASSERT_TRUE(typed("QUINCE5005", "QUINCE5005")) << screen();
    tmux("send-keys Enter");
    ASSERT_TRUE(waitFor([&] { return cursorRow().find("quince5005") != std::string::npos; }))
        << screen();
    ASSERT_TRUE(settled()) << screen(); // the page drawn down to the status row
    EXPECT_NE(status(25).find("line 50 of 59"), std::string::npos) << status(25);
    ASSERT_TRUE(keys("n", "Search went round to the top")) << screen();
    // Home and End, back and forward again, the visits.
    ASSERT_TRUE(keys("End", "line 59 of 59")) << screen();
    ASSERT_TRUE(keys("Home", "line 1 of 59")) << screen();
    ASSERT_TRUE(keys("3", "line 23 of 59")) << screen();
    ASSERT_TRUE(keys("Escape", "Topic 5004: next")) << screen();
    ASSERT_TRUE(keys("f", "line 23 of 59")) << screen();
    EXPECT_NE(row(0).find("T5005"), std::string::npos) << row(0);
    ASSERT_TRUE(keys("M-l", "Topics visited")) << screen();
    tmux("send-keys Down Down Down Down");
    ASSERT_TRUE(keys("Down", "T5000")) << screen();
    ASSERT_TRUE(keys("Enter", "Topic 5000: next")) << screen();
    // A resize at depth six.
    Resize(132, 43);
    ASSERT_TRUE(waitFor([&] {
        return Glyphs(row(0)) == 132 && status(43).find("T5000") != std::string::npos;
    })) << screen();
    ExpectLayout(rows(), 43, 132);
    // The level below was laid out for 80x25: back in it, it takes the
    // new size as well, at the line it was left on.
    tmux("send-keys Escape");
    ASSERT_TRUE(waitFor([&] {
        return status(43).find("T5005 (v10)  line 23 of 59") != std::string::npos;
    })) << screen();
    ExpectLayout(rows(), 43, 132, UP_MARK);
    ASSERT_TRUE(keys("q", "\nafter-marker 0")) << screen();
}

} // namespace
