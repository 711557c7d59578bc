// Scripted keys (QV_KEYS, QV_KEYFILE) and headless mode, seen from a
// program: this binary run as the "keys" program of progs/vioframe.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "tmux_util.h"

namespace {

// Runs the keys program headless with the given environment settings;
// its standard output, and its standard error in *err.
std::string runKeys(const std::string &env, std::string *err, const TempDir &dir,
                    const char *wrapper = "") {
    std::string errFile = dir.path + "/err";
    std::string out = runShell("env -u QV_KEYS -u QV_KEYFILE " + env + " QV_TEST_PROG=keys " +
                               wrapper + " '" + selfPath() + "' 2>'" + errFile + "' </dev/null");
    std::ifstream in(errFile);
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

TEST(VioScript, KeysFromQvKeysThenEsc) {
    TempDir dir;
    std::string err;
    std::string out =
        runKeys("QV_SCREEN=headless QV_KEYS='a,F1,Bogus,Enter, Alt-X ,Comma,Up'", &err, dir);
    EXPECT_EQ(out, "61 1e 0000\n"
                   "00 3b 0000\n"
                   "0d 1c 0000\n"
                   "00 2d 0008\n"
                   "2c 33 0000\n"
                   "00 48 0000\n"
                   "1b 01 0000\n"
                   "1b 01 0000\n");
    EXPECT_EQ(err, "QV_KEYS: no key is named \"Bogus\"\n");
}

TEST(VioScript, KeysFromAFileWithLineEnds) {
    TempDir dir;
    std::ofstream(dir.path + "/keys") << "Ctrl-A,\r\nShift-Tab,\r\nKeypad +,\n";
    std::string err;
    std::string out = runKeys("QV_SCREEN=headless QV_KEYFILE='" + dir.path + "/keys'", &err, dir);
    EXPECT_EQ(out, "01 1e 0004\n00 0f 0002\n2b 4e 0000\n1b 01 0000\n1b 01 0000\n");
    EXPECT_EQ(err, "");
    out = runKeys("QV_SCREEN=headless QV_KEYFILE='" + dir.path + "/none'", &err, dir);
    EXPECT_EQ(out, "1b 01 0000\n1b 01 0000\n");
    EXPECT_EQ(err, "QV_KEYFILE: cannot read " + dir.path + "/none\n");
}

TEST(VioScript, NoTerminalIsHeadless) {
    TempDir dir;
    std::string err;
    // No controlling terminal and no QV_SCREEN: headless all the same.
    std::string out = runKeys("-u QV_SCREEN QV_KEYS=b", &err, dir, "setsid -w");
    EXPECT_EQ(out, "62 30 0000\n1b 01 0000\n1b 01 0000\n");
}

} // namespace
