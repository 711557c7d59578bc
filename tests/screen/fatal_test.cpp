// The fatal paths end the program with status 8 and their text on standard
// error as one whole line: ErrAbend, and VidSaveWindow given a rectangle
// outside the screen.  What the program wrote to standard output before
// stays there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result runFatal(const std::string &mode) {
    const char *bin = getenv("QV_BIN");
    char errPath[] = "/tmp/qvfatalXXXXXX";
    int errFd = mkstemp(errPath);
    if (errFd >= 0)
        close(errFd);
    std::string cmd = std::string(bin != nullptr ? bin : QV_BINARY_DIR) + "/progs/screen_fatal " +
                      mode + " 2>" + errPath;
    setenv("QV_SCREEN", "headless", 1);
    Result run{-1, "", ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return run;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        run.out.append(buf, n);
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (FILE *e = fopen(errPath, "rb")) {
        while ((n = fread(buf, 1, sizeof buf, e)) > 0)
            run.err.append(buf, n);
        fclose(e);
    }
    unlink(errPath);
    return run;
}

TEST(Fatal, AbendPrintsItsTextAndExitsWithStatus8) {
    Result run = runFatal("abend");
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.out, "before ");
    EXPECT_EQ(run.err, "fatal error 42 in test\n");
}

TEST(Fatal, SaveWindowOutsideTheScreen) {
    struct Case {
        const char *mode, *text;
    };
    const Case cases[] = {
        {"ulr", "VidSaveWindow ulr=-2 0"},     {"ulc", "VidSaveWindow ulc=-1 0"},
        {"lrr", "VidSaveWindow lrr=25 24"},    {"lrc", "VidSaveWindow lrc=80 79"},
        {"rows50", "VidSaveWindow lrr=50 49"},
    };
    for (const Case &c : cases) {
        Result run = runFatal(c.mode);
        EXPECT_EQ(run.status, 8) << c.mode;
        EXPECT_EQ(run.out, "before ") << c.mode;
        EXPECT_EQ(run.err, std::string(c.text) + "\n") << c.mode;
    }
}

} // namespace
