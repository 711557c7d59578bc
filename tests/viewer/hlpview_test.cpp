// The viewer's key loop and help requests on the headless grid: following
// phrases to the explore depth and back, a target that does not exist,
// writing a topic with Alt+W, titles with key bindings, the line-reference
// box, and zk_help's window above or below the cursor.  The help database
// is compiled by the built qvvol from small sources.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/strget.h"
#include "viewer/hlphelp.h"
#include "viewer/hlppage.h"
#include "viewer/hlpview.h"
#include "help/xbtree.h"
#include "help/xbtree_fixture.h"
#include "keys/key.h"
#include "keys/zkkb.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "support/files.h"
#include "support/grid_picture.h"
#include "support/records.h"
#include "screen/mem_fail.h"
#include "util/file.h"

namespace {

using namespace support;

std::string QvvolBin() {
    const char *bin = std::getenv("QV_BIN");
    return std::string(bin ? bin : QV_BINARY_DIR) + "/qvvol";
}

constexpr uint8_t ATTR = 0x17, REF = 0x13, SEL = 0x31, HEAD = 0x1E;

// The screen at every key read: the picture the user saw when pressing it.
struct Shot {
    std::vector<uint8_t> cells;
    int16_t row, col;
    std::string Row(int16_t r) const {
        std::string s;
        for (int16_t c = 0; c < 80; c++)
            s += static_cast<char>(cells[size_t(2 * (r * 80 + c))]);
        return s;
    }
};
std::vector<Shot> shots;
void TakeShot(uint8_t, uint8_t) {
    Shot s{grid::snapshot(25, 80), 0, 0};
    HeadlessCursor(&s.row, &s.col);
    shots.push_back(s);
}

// Step k leads to Step k + 1; Deep starts the chain.
std::string ChainSource() {
    std::string s = "+++ Start\nGo %TStep 1%T.\n---\n";
    for (int k = 1; k <= 12; k++)
        s += "+++ Step " + std::to_string(k) + "\nOn to %TStep " + std::to_string(k + 1) +
             "%T.\n---\n";
    return s;
}

std::string LongSource() {
    std::string s = "+++ Long\n";
    for (int i = 0; i < 40; i++) {
        s += "line " + std::to_string(i);
        if (i == 2 || i == 30)
            s += " see %Tother:Other=the other%T and %TMissing%T or %T=empty%T";
        s += "\n";
    }
    return s + "---\n";
}

const std::string OTHER_SOURCE = "+++ Other\n"
                                 "The other volume.\n"
                                 "---\n"
                                 "+++ Page Down\n"
                                 "A topic named after an editor function.\n"
                                 "---\n"
                                 "+++ 225\n"
                                 "Help number 225 with %Ta phrase=Other%T.\n"
                                 "---\n";

// The scratch database of the reading tests (help/xbtree_fixture.h), its
// volumes compiled from the sources above; the screen shot at every key.
class Viewer : public xbt::Database {
protected:
    WinRect rect{0, 0, 79, 21};

    void SetUp() override {
        xbt::Database::SetUp();
        HlpClose(hlp);
        hlp = nullptr;
        Spit(dir + "/main.txt", ChainSource() + LongSource());
        Spit(dir + "/other.txt", OTHER_SOURCE);
        Compile("main=MAIN.QVD", "main.txt");
        Compile("other=OTHER.QVD", "other.txt");
        keyHooks.journalRecord = TakeShot;
        shots.clear();
        init_zk_kb();
        hlp = HlpOpen("help");
        ASSERT_NE(hlp, nullptr);
    }
    void TearDown() override {
        lookupKeyBinding = 1;
        FreeBindings();
        xbt::Database::TearDown();
    }
    void Compile(const std::string &volume, const std::string &source) {
        std::string cmd = "cd " + Quote(dir) + " && env -u QV_DRIVES QV_SCREEN=headless " +
                          Quote(QvvolBin()) + " help " + volume + " " + source +
                          " /B >/dev/null 2>&1 </dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Runs the viewer on the topic with the keys; what it wrote on
    // standard error, and its result in *result.
    std::string View(const char *volume, const char *topic, const char *keys,
                     int16_t *result = nullptr) {
        EXPECT_EQ(HeadlessPushKeyNames(keys), 0);
        testing::internal::CaptureStderr();
        int16_t r = HlpViewTopic(hlp, &rect, volume, topic, ATTR, REF, SEL, HEAD, 0);
        if (result != nullptr)
            *result = r;
        return testing::internal::GetCapturedStderr();
    }
    // The title on the top border of a shot.
    static std::string Title(const Shot &s) {
        std::string top = s.Row(0);
        size_t a = top.find_first_not_of("\xC9\xCD"), b = top.find_last_not_of("\xBB\xCD");
        return a == std::string::npos ? "" : top.substr(a, b - a + 1);
    }
};

TEST_F(Viewer, FollowsTenTimesAndRefusesTheEleventh) {
    std::string keys;
    for (int i = 0; i < 11; i++)
        keys += "Enter,";
    std::string err = View("", "Start", (keys + "Esc").c_str());
    EXPECT_EQ(err, "Unable to provide help. Maximum explore depth of 10 exceeded\n");
    // Shots 0..10 were taken at the Enters: Start, then Step 1 to Step 10;
    // after the refused eleventh the user is still in Step 10.
    ASSERT_GE(shots.size(), 13u);
    EXPECT_EQ(Title(shots[0]), "Start");
    for (int k = 1; k <= 10; k++)
        EXPECT_EQ(Title(shots[size_t(k)]), "Step " + std::to_string(k));
    EXPECT_EQ(Title(shots[11]), "Step 10");
    EXPECT_EQ(shots[11].cells, shots[10].cells);
    // The Escs go back one step each: Step 9 after the first.
    EXPECT_EQ(Title(shots[12]), "Step 9");
}

TEST_F(Viewer, EscShowsTheReferringTopicAsItWas) {
    // Down scrolls until line 30's phrases enter (line 13 on top); Right and
    // Left come back to its first phrase, on its last column.
    std::string keys;
    for (int i = 0; i < 13; i++)
        keys += "Down,";
    View("", "Long", (keys + "Right,Left,Enter,Esc").c_str());
    ASSERT_GE(shots.size(), 17u);
    const Shot &before = shots[15]; // at Enter
    const Shot &nested = shots[16]; // at Esc in the nested viewer

    EXPECT_NE(before.Row(before.row).find("line 30 see"), std::string::npos);
    EXPECT_EQ(Title(nested), "Other");
    // The keys are used up: every further read is Esc, the first of them
    // taken in the referring topic, shown as it was.
    ASSERT_EQ(shots.size(), 18u);
    const Shot &back = shots[17];
    EXPECT_EQ(back.col, 21);
    EXPECT_EQ(back.cells, before.cells);
    EXPECT_EQ(back.row, before.row);
    EXPECT_EQ(back.col, before.col);
}

TEST_F(Viewer, TargetsThatLeadNowhere) {
    // Cursor on "Missing" (no volume holds it), then on the empty target,
    // then on no phrase: each Enter leaves the screen as it was.
    std::string err = View("", "Long", "Down,Right,Enter,Right,Enter,Left,Left,6,Enter,Esc");
    EXPECT_EQ(err, "");
    ASSERT_EQ(shots.size(), 10u);
    EXPECT_EQ(shots[3].cells, shots[2].cells); // Missing
    EXPECT_EQ(shots[5].cells, shots[4].cells); // =empty
    EXPECT_EQ(shots[9].cells, shots[8].cells); // no phrase
    EXPECT_EQ(Title(shots[9]), "Long");
    // A volume that does not hold the topic: the lookup's result.
    int16_t result = 0;
    View("main", "Other", "", &result);
    EXPECT_EQ(result, 1);
}

TEST_F(Viewer, AltWThenEscWritesNothing) {
    auto before = std::filesystem::directory_iterator(dir);
    size_t files = size_t(std::distance(before, std::filesystem::directory_iterator()));
    View("", "Long", "Alt-W,Esc,Esc");
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[1].Row(24), "File to write topic to:" + std::string(57, ' '));
    auto after = std::filesystem::directory_iterator(dir);
    EXPECT_EQ(size_t(std::distance(after, std::filesystem::directory_iterator())), files);
}

TEST_F(Viewer, AltWToANameWithASpace) {
    std::string err = View("", "Long", "Alt-W,a,Space,b,Enter,Esc");
    EXPECT_EQ(err, "Filename contains space\nUnable to create a b\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/a b"));
}

TEST_F(Viewer, AltWWritesTheTopicAsAVolume) {
    View("", "Long", "Alt-W,o,u,t,.,q,v,d,Enter,Esc");
    // The name as typed (the prompt's text follows its colon).
    EXPECT_EQ(shots.back().Row(24).substr(0, 30), "File to write topic to:out.qvd");
    std::string bytes = Slurp(dir + "/out.qvd");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, 30), Hdr(1, "Contents", "Contents", 0));
    // Read back with the line reader as a volume of its own: the lines of
    // the source, one by one.
    char file[HLP_NAME_SIZE] = "out.qvd";
    FileParse(file);
    int16_t vol = HlpAddVol(hlp, "out", file);
    ASSERT_GE(vol, 0);
    ASSERT_NE(HlpOpenVol(hlp, vol, 0), -1);
    hlp->curVol = vol;
    HlpLocation loc{0, vol, 0, 0};
    std::vector<std::string> lines;
    char buf[HLP_LINE_BUFFER];
    for (int32_t at = 0; at != -1;) {
        at = HlpGetNextLine(hlp, at, buf, &loc);
        lines.push_back(buf);
    }
    std::string source = LongSource();
    std::vector<std::string> want;
    size_t a = source.find('\n') + 1;
    for (size_t b; (b = source.find('\n', a)) != std::string::npos && source.compare(a, 3, "---");
         a = b + 1)
        want.push_back(source.substr(a, b - a));
    EXPECT_EQ(lines, want);
    HlpDeleteVol(hlp, "out", file);
}

TEST_F(Viewer, HelpAskedForAtTheAltWPrompt) {
    // Alt+H in the prompt shows help 225 in a viewer of its own, which
    // draws its lines through the shared buffers and makes its volume the
    // handle's current one (on a handle of its own, or on this viewer's);
    // the name typed around it and the page under the prompt stay as they
    // were, so Right after it does what it does without the help.
    View("", "Long", "Right");
    std::vector<uint8_t> plain = shots.back().cells;
    int16_t keepHelp = help_msg_num;
    help_msg_num = 225;
    formsHelpHook = zk_help; // as a program's start-up installs it
    for (bool sameHandle : {false, true}) {
        shots.clear();
        std::filesystem::remove(dir + "/out.qvd");
        hlpFilename = "HELP.QVX";
        hlpHandle = sameHandle ? hlp : nullptr;
        View("", "Long", "Alt-W,o,Alt-H,Esc,u,t,.,q,v,d,Enter,Right");
        if (hlpHandle != nullptr && hlpHandle != hlp)
            HlpClose(hlpHandle);
        hlpHandle = nullptr;
        hlpFilename = nullptr;
        ASSERT_EQ(shots.size(), 13u) << sameHandle;
        EXPECT_NE(shots[3].Row(1).find("Help number 225"), std::string::npos) << sameHandle;
        EXPECT_TRUE(std::filesystem::exists(dir + "/out.qvd")) << sameHandle;
        std::vector<uint8_t> after = shots[12].cells;
        // The prompt's row holds the name; the rows above are compared.
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 2 * 24 * 80, after.begin()))
            << sameHandle;
    }
    help_msg_num = keepHelp;
    formsHelpHook = nullptr;
}

TEST_F(Viewer, TitleNamesTheKeyBinding) {
    View("", "Page Down", "");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(Title(shots[0]), "Page Down (Key Binding: PgDn)");
    lookupKeyBinding = 0;
    shots.clear();
    View("", "Page Down", "");
    EXPECT_EQ(Title(shots[0]), "Page Down");
    char out[HLP_TITLE_SIZE];
    HlpTitleWithBinding("Other", out, sizeof out);
    EXPECT_STREQ(out, "Other");
}

TEST_F(Viewer, LineReferenceShowsItsBox) {
    // An index entry naming line 42 of a text file (flag A).
    ASSERT_EQ(BtreeInsert(hlp->index, "LineRef", 7, MakeDataPtr(0, 42, 0, 1)), 1);
    int16_t result = -1;
    View("", "LineRef", "", &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(shots.size(), 1u); // one key read: the box's
    std::string screen;
    for (int16_t r = 0; r < 25; r++)
        screen += shots[0].Row(r) + "\n";
    EXPECT_NE(screen.find("Title: LineRef"), std::string::npos) << screen;
    EXPECT_NE(screen.find("File: " + DosName(dir) + "\\MAIN.QVD"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Line: 42"), std::string::npos) << screen;
    // Nothing stays behind: the screen is as before the box.
    EXPECT_EQ(HeadlessRowText(0), std::string(80, ' '));
}

// zk_help: the window below the cursor in the upper part of the screen,
// else above it, over all columns; the screen put back afterwards.
class ZkHelp : public Viewer {
protected:
    void SetUp() override {
        Viewer::SetUp();
        HlpClose(hlp);
        hlp = nullptr;
        hlpFilename = "HELP.QVX";
    }
    void TearDown() override {
        if (hlpHandle != nullptr)
            HlpClose(hlpHandle);
        hlpHandle = nullptr;
        hlpFilename = nullptr;
        Viewer::TearDown();
    }
};

TEST_F(ZkHelp, WindowAboveOrBelowTheCursor) {
    struct Case {
        uint16_t cursor;
        int16_t top, bottom;
    } cases[] = {{3, 4, 22}, {11, 0, 9}, {24, 0, 22}};
    for (const Case &c : cases) {
        grid::fillPattern(25, 80);
        VIOSETCURPOS(c.cursor, 5, 0);
        auto before = grid::snapshot(25, 80);
        shots.clear();
        zk_help(225);
        ASSERT_EQ(shots.size(), 1u) << c.cursor;
        const Shot &s = shots[0];
        EXPECT_EQ(uint8_t(s.Row(c.top)[0]), 0xC9) << c.cursor;
        EXPECT_EQ(uint8_t(s.Row(c.bottom)[0]), 0xC8) << c.cursor;
        EXPECT_EQ(uint8_t(s.Row(c.bottom)[79]), 0xBC) << c.cursor;
        EXPECT_EQ(s.Row(c.top + 1).substr(1, 20), "Help number 225 with") << c.cursor;
        // Colour attributes: the phrase selected, the window's own colour.
        EXPECT_EQ(s.cells[size_t(2 * ((c.top + 1) * 80 + 22) + 1)], 0x31) << c.cursor;
        EXPECT_EQ(s.cells[size_t(2 * ((c.top + 1) * 80 + 2) + 1)], 0x17) << c.cursor;
        // The rows outside the window (the cursor's among them) keep what
        // they held, and the whole screen is put back afterwards.
        for (int16_t r = 0; r < 25; r++) {
            if (r >= c.top && r <= c.bottom)
                continue;
            for (int16_t col = 0; col < 80; col++)
                EXPECT_EQ(s.cells[size_t(2 * (r * 80 + col))], before[size_t(2 * (r * 80 + col))])
                    << c.cursor << " " << r;
        }
        EXPECT_EQ(grid::snapshot(25, 80), before) << c.cursor;
    }
}

TEST_F(ZkHelp, MonochromeAttributes) {
    HeadlessStart(25, 80, 0);
    VIOSETCURPOS(24, 0, 0);
    zk_help(225);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].cells[size_t(2 * (1 * 80 + 22) + 1)], 0xF0);
    EXPECT_EQ(shots[0].cells[size_t(2 * (1 * 80 + 2) + 1)], 0x07);
}

TEST_F(ZkHelp, NoHelpFileNoHelp) {
    hlpFilename = nullptr;
    auto before = grid::snapshot(25, 80);
    testing::internal::CaptureStderr();
    zk_help(225);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(shots.empty());
    EXPECT_EQ(grid::snapshot(25, 80), before);
    // A topic the database does not hold: reported by HlpHlp.
    hlpFilename = "HELP.QVX";
    testing::internal::CaptureStderr();
    zk_help(999);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(shots.empty());
}

} // namespace

namespace {

// Every allocation of a viewer session (one phrase followed and left) made
// to fail in turn, each in a child process: the session ends cleanly or
// the program ends with the memory-exhausted status, never a crash or a
// volume left open.
TEST_F(Viewer, EveryAllocationFailingInTurn) {
    uint32_t count = 0;
    static uint32_t *counter = &count;
    memFailHook = [](uint32_t) {
        ++*counter;
        return false;
    };
    View("", "Start", "Enter,Esc");
    memFailHook = nullptr;
    ASSERT_GT(count, 3u);
    bool expandingReported = false;
    for (uint32_t n = 1; n <= count; n++) {
        std::string err = dir + "/child.err";
        pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
                _exit(3);
            HeadlessPushKeyNames("Enter,Esc");
            memfail::failAt(n);
            HlpViewTopic(hlp, &rect, "", "Start", ATTR, REF, SEL, HEAD, 0);
            memfail::failAt(0);
            for (uint16_t v = 0; v < hlp->volCount; v++)
                if (hlp->volumes[v].handle != -1)
                    _exit(4);
            std::fflush(stderr);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "allocation " << n << " signal " << WTERMSIG(status);
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)
            << "allocation " << n << " status " << WEXITSTATUS(status);
        expandingReported |= Slurp(err).find("Out of memory, expanding topic") != std::string::npos;
    }
    EXPECT_TRUE(expandingReported);
}

} // namespace
