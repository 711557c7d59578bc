// The fatal paths end the program with status 8 and their text on standard
// output: ErrAbend, and VidSaveWindow given a rectangle outside the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A status of -1 means that popen failed or the command did not exit normally.
struct Result {
    int status;
    std::string out;
};

// A fatal path ends its process, so it runs in a child, which takes QV_SCREEN from this
// environment; setenv must come before popen.
Result runFatal(const std::string &mode) {
    const char *bin = getenv("QV_BIN");
    std::string cmd = std::string(bin != nullptr ? bin : QV_BINARY_DIR) + "/progs/screen_fatal " +
                      mode + " 2>/dev/null";
    setenv("QV_SCREEN", "headless", 1);
    Result run{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return run;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        run.out.append(buf, n);
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

// The missing "not reached" shows that ErrAbend does not return.
TEST(Fatal, AbendPrintsItsTextAndExitsWithStatus8) {
    Result run = runFatal("abend");
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.out, "before fatal error 42 in test") << "no newline is added";
}

TEST(Fatal, SaveWindowOutsideTheScreen) {
    struct Case {
        const char *mode, *text;
    };
    // Each text gives the bound passed and then the limit it broke: on 50 rows that limit is 49,
    // so it follows the screen.
    const Case cases[] = {
        {"ulr", "VidSaveWindow ulr=-2 0"},     {"ulc", "VidSaveWindow ulc=-1 0"},
        {"lrr", "VidSaveWindow lrr=25 24"},    {"lrc", "VidSaveWindow lrc=80 79"},
        {"rows50", "VidSaveWindow lrr=50 49"},
    };
    for (const Case &c : cases) {
        Result run = runFatal(c.mode);
        EXPECT_EQ(run.status, 8) << c.mode;
        EXPECT_EQ(run.out, std::string("before ") + c.text) << c.mode;
    }
}

} // namespace
