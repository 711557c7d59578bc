// Helpers for the tests that run this test binary as a small program
// (QV_TEST_PROG, see tmux_prog.cpp), under tmux or without a terminal.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

// Runs a shell command; its standard output, and its exit status.
inline std::string runShell(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return out;
}

// The path of this test binary.
inline std::string selfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The template of a scratch directory under $TMPDIR (or /tmp).
inline std::string termScratchTemplate() {
    const char *t = getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/qv-term-XXXXXX";
}

// A fresh temporary directory, removed by the destructor.
struct TempDir : support::ScratchDir {
    TempDir() : support::ScratchDir(termScratchTemplate()) {}
};

inline bool haveTmux() {
    int status = 1;
    runShell("tmux -V >/dev/null 2>&1", &status);
    return status == 0;
}

// A tmux server of our own (its own socket) with a shell in a 100x30 pane,
// without the variables that make our programs headless or script keys.
struct TmuxSession {
    TempDir dir;

    std::string tmux(const std::string &args, int *status = nullptr) {
        return runShell("env -u TMUX tmux -S '" + dir.path + "/sock' -f /dev/null " + args +
                            " 2>/dev/null",
                        status);
    }
    // Starts the server and waits for the shell's prompt.
    bool start() {
        int status = 1;
        tmux("new-session -d -x 100 -y 30 \"env -u QV_SCREEN -u NO_COLOR -u QV_KEYS -u QV_KEYFILE "
             "PS1='$ ' sh\"",
             &status);
        return status == 0 && waitFor([&] { return screen().find("$") != std::string::npos; });
    }
    void stop() { tmux("kill-server"); }
    std::string screen(bool escapes = false) {
        return tmux(escapes ? "capture-pane -p -e" : "capture-pane -p");
    }
    // The pane's text with wrapped lines joined.
    std::string text() { return tmux("capture-pane -p -J"); }
    // Types the text into the shell and Enter.
    void type(const std::string &text) {
        tmux("send-keys -l '" + text + "'");
        tmux("send-keys Enter");
    }
    // Clears the pane and waits until the shell's prompt stands alone, so
    // that nothing typed next is echoed before the clear and wiped by it.
    // A line is printed first: on a pane that shows only a prompt, the
    // prompt alone would not tell that the clear has run.  (Its text is
    // not the one typed, which may be echoed before the last prompt.)
    bool clearScreen() {
        type("echo clear-$((6*7))");
        if (!promptAfter("clear-42"))
            return false;
        type("clear");
        return waitFor([&] {
            std::string s = screen();
            return s.find_first_not_of("$ \n") == std::string::npos && s.find('$') == 0;
        });
    }
    // Polls for up to 15 seconds.
    template <class F> bool waitFor(F done) {
        for (int i = 0; i < 300; i++) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool showsText(const std::string &t) { return text().find(t) != std::string::npos; }
    // The cursor's column and row, as "x,y\n".
    std::string cursor() { return tmux("display -p '#{cursor_x},#{cursor_y}'"); }
    // Waits until the shell's prompt follows the last line that holds the
    // marker: the command that printed it has ended, the line printed after
    // it is whole, and what is typed next is echoed after the prompt.
    bool promptAfter(const std::string &marker) {
        return waitFor([&] {
            std::string t = text();
            size_t at = t.rfind(marker);
            return at != std::string::npos &&
                   t.find("\n$ ", at + marker.size()) != std::string::npos;
        });
    }
    // Waits until the pane has shown the same cells, colours and cursor for
    // several looks in a row: an update the program sends in more than one
    // piece, or as several updates, has been drawn to its end.
    bool settled() {
        std::string last;
        int same = 0;
        return waitFor([&] {
            std::string now = screen(true) + cursor();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 4;
        });
    }
    // Sends tmux keys and waits until the screen shows the text.
    bool keys(const std::string &names, const std::string &until) {
        tmux("send-keys " + names);
        return waitFor([&] { return screen().find(until) != std::string::npos; });
    }
};

// A test with a session of its own; skipped where tmux is not installed.
class TmuxPane : public ::testing::Test, protected TmuxSession {
protected:
    void SetUp() override {
        if (!haveTmux())
            GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(start());
    }
    void TearDown() override {
        if (haveTmux())
            stop();
    }
};
