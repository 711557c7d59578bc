// The terminal backend in a real terminal: this binary, run as the window
// program of progs/vioframe.cpp in a shell in a tmux pane.  The pane is
// captured while the grid is shown and after the program ends, and the raw
// bytes the program sent are recorded with pipe-pane.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "tmux_util.h"

namespace {

std::u32string decodeUtf8(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + size_t(k) < s.size(); k++)
            cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// The first byte or sequence that is no glyph and none of the sequences a
// screen update may use; empty when there is none.
std::string firstControl(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        if (b == 0x1B) {
            if (i + 1 < s.size() && s[i + 1] == '[') {
                size_t j = i + 2;
                while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x3F)
                    j++;
                if (j >= s.size() || uint8_t(s[j]) < 0x40 || uint8_t(s[j]) > 0x7E)
                    return "bad CSI at " + std::to_string(i);
                i = j + 1;
            } else if (i + 1 < s.size() && strchr("78=>M", s[i + 1])) {
                i += 2;
            } else {
                return "ESC sequence at " + std::to_string(i);
            }
            continue;
        }
        if (b == '\r' || b == '\n' || b == '\a' || (b >= 0x20 && b < 0x7F)) {
            i++;
            continue;
        }
        if (b < 0x20 || b == 0x7F)
            return "control byte " + std::to_string(b) + " at " + std::to_string(i);
        int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (n == 0 || i + size_t(n) > s.size())
            return "bad UTF-8 at " + std::to_string(i);
        std::u32string cp = decodeUtf8(s.substr(i, size_t(n)));
        if (cp[0] < 0xA0)
            return "C1 control at " + std::to_string(i);
        i += size_t(n);
    }
    return "";
}

// The SGR parameters used in a text.
std::set<int> sgrParams(const std::string &s) {
    std::set<int> out;
    for (size_t i = s.find("\x1b["); i != std::string::npos; i = s.find("\x1b[", i + 1)) {
        size_t j = i + 2;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'))
            j++;
        if (j >= s.size() || s[j] != 'm')
            continue;
        std::string p = s.substr(i + 2, j - i - 2);
        size_t k = 0;
        do {
            size_t e = p.find(';', k);
            std::string n = p.substr(k, e == std::string::npos ? std::string::npos : e - k);
            out.insert(n.empty() ? 0 : std::stoi(n));
            k = e == std::string::npos ? p.size() + 1 : e + 1;
        } while (k <= p.size());
    }
    return out;
}

// The pane of TmuxPane, with the window program's helpers.
class Tmux : public TmuxPane {
protected:
    std::vector<std::u32string> lines() {
        std::vector<std::u32string> out;
        std::string s = screen();
        size_t a = 0;
        for (size_t b; (b = s.find('\n', a)) != std::string::npos; a = b + 1)
            out.push_back(decodeUtf8(s.substr(a, b - a)));
        return out;
    }
    // The window whole: the update that draws it ends by putting the cursor
    // after "Press a key", which it passes on row 6 before it draws the
    // frame's bottom on row 12.
    bool windowShown() {
        std::vector<std::u32string> l = lines();
        return l.size() > 12 && l[3].find(U" Quorvane ") != std::u32string::npos &&
               l[12].size() > 59 && l[12].substr(59, 1) == U"╝" && cursor() == "26,6\n";
    }
    // Runs the window program in the pane with its bytes recorded, until it
    // shows its window.  The command is typed at the prompt, so that its
    // echo follows the prompt on the screen.
    void startProgram(const std::string &mode, const std::string &env = "") {
        type("echo before-marker");
        ASSERT_TRUE(promptAfter("\nbefore-marker")) << screen();
        tmux("pipe-pane 'cat > " + dir.path + "/raw'");
        type(env + " QV_TEST_PROG=" + mode + " " + selfPath() + "; echo after-marker $?");
        ASSERT_TRUE(waitFor([&] { return windowShown(); })) << screen();
    }
    // The bytes the program sent while it showed the grid.  tmux drops what
    // it has not yet passed to the pipe when the pipe is closed, so it is
    // closed once the file holds the status line (the marker's second
    // time; the first is the command's echo): all before it is written.
    std::string rawGrid() {
        std::string raw;
        waitFor([&] {
            std::ifstream in(dir.path + "/raw", std::ios::binary);
            raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return raw.find("after-marker") != raw.rfind("after-marker");
        });
        tmux("pipe-pane");
        size_t a = raw.find("\x1b[?1049h"), b = raw.rfind("\x1b[?1049l");
        EXPECT_NE(a, std::string::npos);
        EXPECT_NE(b, std::string::npos);
        return a == std::string::npos || b == std::string::npos ? "" : raw.substr(a, b - a);
    }
    // After the program: the shell as before, the output the program wrote
    // meanwhile, and a shell that still echoes what is typed.
    void expectShellBack(const std::string &status, bool printedKey) {
        ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
        std::string s = text();
        EXPECT_EQ(s.find("\xe2\x95\x94"), std::string::npos) << s; // no frame left
        EXPECT_EQ(s.rfind("$ echo before-marker\nbefore-marker\n$ ", 0), 0u) << s;
        EXPECT_NE(s.find("\nkept-output-line\n"), std::string::npos) << s;
        if (printedKey) {
            EXPECT_NE(s.find("\nkey 61 1e\nafter-restore\n"), std::string::npos) << s;
        }
        EXPECT_NE(s.find("\nafter-marker " + status), std::string::npos) << s;
        type("echo alive-$((6*7))");
        EXPECT_TRUE(waitFor([&] { return showsText("\nalive-42"); })) << screen();
    }
};

TEST_F(Tmux, ColourWindowThenTheShellAsBefore) {
    startProgram("frame");
    std::vector<std::u32string> l = lines();
    ASSERT_GE(l.size(), 13u);
    EXPECT_EQ(l[3].substr(10, 20), U"╔" + std::u32string(19, U'═'));
    EXPECT_EQ(l[3].substr(30, 10), U" Quorvane ");
    EXPECT_EQ(l[3].substr(59, 1), U"╗");
    for (int r = 4; r < 12; r++) {
        EXPECT_EQ(l[size_t(r)].substr(10, 1), U"║") << r;
        EXPECT_EQ(l[size_t(r)].substr(59, 1), U"║") << r;
    }
    EXPECT_EQ(l[12].substr(10, 2), U"╚═");
    EXPECT_EQ(l[12].substr(59, 1), U"╝");
    EXPECT_EQ(l[6].substr(14, 11), U"Press a key");
    EXPECT_FALSE(showsText("before-marker")); // the alternate screen
    std::set<int> sgr = sgrParams(screen(true));
    EXPECT_TRUE(sgr.count(93)) << "yellow title";
    EXPECT_TRUE(sgr.count(97)) << "white frame";
    tmux("send-keys a");
    expectShellBack("0", true);
    EXPECT_EQ(firstControl(rawGrid()), "");
}

TEST_F(Tmux, MonochromeUnderNoColor) {
    startProgram("frame", "NO_COLOR=1");
    std::vector<std::u32string> l = lines();
    ASSERT_GE(l.size(), 13u);
    EXPECT_EQ(l[3].substr(30, 10), U" Quorvane ");
    EXPECT_EQ(l[3].substr(10, 1), U"╔");
    tmux("send-keys a");
    expectShellBack("0", true);
    std::string raw = rawGrid();
    std::set<int> sgr = sgrParams(raw);
    EXPECT_TRUE(sgr.count(7)) << "reverse title";
    EXPECT_TRUE(sgr.count(1)) << "bright text";
    for (int p : sgr)
        EXPECT_TRUE(p < 30 || (p > 49 && p < 90) || p > 107) << "colour " << p;
}

TEST_F(Tmux, ControlBytesInCellsAreGlyphs) {
    startProgram("controls");
    std::vector<std::u32string> l = lines();
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[8].substr(12, 34), U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂¢");
    tmux("send-keys a");
    expectShellBack("0", true);
    std::string raw = rawGrid();
    EXPECT_EQ(firstControl(raw), "");
    EXPECT_NE(raw.find("\xe2\x98\xba"), std::string::npos); // smiling face for 0x01
    EXPECT_NE(raw.find("\xc2\xa2"), std::string::npos);     // cent sign for 0x9B
}

TEST_F(Tmux, ExitWhileShownPutsTheTerminalBack) {
    startProgram("exit");
    tmux("send-keys a");
    expectShellBack("3", false);
}

TEST_F(Tmux, FaultWhileShownPutsTheTerminalBack) {
    startProgram("segv");
    tmux("send-keys a");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    EXPECT_FALSE(showsText("\nafter-marker 0"));
    expectShellBack("", false);
}

// SIGTERM and SIGHUP while the program waits for a key end it through
// exit(), with the status a shell gives a process killed by them.
TEST_F(Tmux, TerminationWhileWaitingPutsTheTerminalBack) {
    for (auto [sig, status] : {std::pair{"TERM", "143"}, {"HUP", "129"}}) {
        std::string pidFile = dir.path + "/pid" + sig;
        startProgram("term", "QV_TEST_PIDFILE=" + pidFile);
        // The line is whole once its end is there.
        std::string pid;
        ASSERT_TRUE(waitFor([&] {
            std::ifstream in(pidFile);
            return std::getline(in, pid) && !in.eof() && !pid.empty();
        }));
        runShell(std::string("kill -") + sig + " " + pid);
        expectShellBack(status, false);
        ASSERT_TRUE(clearScreen()) << screen();
    }
}

TEST_F(Tmux, KeysFromTheTerminal) {
    startProgram("typed");
    // Esc alone, then a: two keys, told apart by the time-out, so each key
    // is sent once the program has taken the one before (F12 gives none).
    int read = 0;
    auto readKeys = [&](int n) {
        std::string count = std::string("keys read: ") + char('0' + n / 10) + char('0' + n % 10);
        return waitFor([&] { return showsText(count); });
    };
    ASSERT_TRUE(readKeys(0)) << screen();
    for (const char *keys :
         {"F1", "S-F1", "Up", "C-Left", "M-a", "BTab", "F12", "Escape", "a", "KP-", "C-c", "M-1"}) {
        tmux(std::string("send-keys ") + keys);
        if (std::strcmp(keys, "F12") != 0) {
            ASSERT_TRUE(readKeys(++read)) << keys << "\n" << screen();
        }
    }
    tmux("send-keys -l 'é'");
    tmux("send-keys Enter");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    EXPECT_NE(text().find("\n00 3b 0000\n" // F1
                          "00 54 0002\n"   // Shift-F1
                          "00 48 0000\n"   // Up
                          "00 73 0004\n"   // Ctrl-Left
                          "00 1e 0008\n"   // Alt-A
                          "00 0f 0002\n"   // Shift-Tab (F12 has no PC code)
                          "1b 01 0000\n"   // Esc
                          "61 1e 0000\n"   // a
                          "2d 4a 0000\n"   // keypad minus
                          "03 2e 0004\n"   // Ctrl-C is a key
                          "00 78 0008\n"   // Alt-1
                          "82 00 0000\n"   // e acute
                          "0d 1c 0000\n"   // Enter
                          "after-marker 0"),
              std::string::npos)
        << text();
}

TEST_F(Tmux, PollingLoopShowsTheGrid) {
    startProgram("poll");
    tmux("send-keys F2");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    EXPECT_NE(text().find("\npolled key 00 3c after several peeks\nafter-marker 0"),
              std::string::npos)
        << text();
}

TEST_F(Tmux, MouseReportsGiveReleasesAndMotion) {
    startProgram("mouse");
    // What a terminal sends for moves, a left click and two right clicks,
    // then a key: the program reads them in the order they were sent.
    tmux("send-keys -l '\x1b[<35;10;5M\x1b[<35;12;8M\x1b[<0;12;8M\x1b[<0;12;8m'");
    tmux("send-keys -l '\x1b[<2;12;8M\x1b[<2;12;8m\x1b[<2;12;8M\x1b[<2;12;8m'");
    tmux("send-keys q");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    EXPECT_NE(text().find("\nmouse 1 releases 1 2 motion 24 16 key 71\nafter-marker 0"),
              std::string::npos)
        << text();
    std::string raw = rawGrid();
    EXPECT_NE(raw.find("\x1b[?1003h\x1b[?1006h"), std::string::npos);
}

TEST_F(Tmux, ResizeRepaints) {
    startProgram("frame");
    tmux("resize-window -x 40 -y 10");
    ASSERT_TRUE(waitFor([&] {
        std::vector<std::u32string> l = lines();
        return l.size() == 10 && l[3].size() >= 39 &&
               l[3].substr(30, 9) == U" Quorvane"; // trailing blank trimmed
    })) << screen();
    tmux("resize-window -x 100 -y 30");
    ASSERT_TRUE(waitFor([&] {
        std::vector<std::u32string> l = lines();
        return l.size() == 30 && l[12].size() > 59 && l[12].substr(59, 1) == U"╝";
    })) << screen();
    tmux("send-keys a");
    expectShellBack("0", true);
}

} // namespace
