// qvview's command line end to end: printing a topic byte for byte, naming
// topics with and without a volume, the exit statuses with their messages,
// and printing when there is no terminal at all.
#include <gtest/gtest.h>

#include "qvview_e2e.h"

namespace {

using namespace qvv;

// The printed "Printed" topic: its title, then each source line as the
// window shows it (a phrase as its shown text only, without its target; a
// format character that starts no code stays; a tab up to the next 8th
// column), every other byte as its glyph.
const std::string PRINTED =
    "Printed\n"
    "Plain line\n"
    "bold and red, 100% sure %\n"
    "See Contents and there.\n"
    "\n"
    "Box \u2554\u2550\u2557, smile \u263A, escape \u2190[2J, tab      end\n";

TEST_F(Viewing, PrintsATopicByteForByte) {
    Result r = Qvview({"--print", "help", "Printed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PRINTED);
    EXPECT_EQ(r.err, "");
    // The extension may be given; the output never holds a control byte.
    Result again = Qvview({"--print", "HELP.QVX", "Printed"});
    EXPECT_EQ(again.out, PRINTED);
    for (char c : r.out)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
}

TEST_F(Viewing, NamesTopicsWithAndWithoutVolumes) {
    struct Case {
        const char *arg;
        const char *first; // the first printed lines
    } cases[] = {
        {"beta:Far", "Far\nFar in beta.  Back to Printed.\n"},
        {"Far", "Far\nFar in beta."},
        {"see: notes", "see: notes\nA symbol with a colon.\n"},
        {"beta:Contents", "Contents\nBeta contents\n"},
        {"alpha:Contents", "Contents\nAlpha contents\n"},
        {"Empty", "Empty\n"},
        // Held by every volume: the first one's is printed.
        {"Contents", "Contents\nAlpha contents\n"},
    };
    for (const Case &c : cases) {
        Result r = Qvview({"--print", "help", c.arg});
        EXPECT_EQ(r.status, 0) << c.arg << r.err;
        EXPECT_EQ(r.out.substr(0, std::string(c.first).size()), c.first) << c.arg;
    }
    EXPECT_EQ(Qvview({"--print", "help", "Empty"}).out, "Empty\n");
}

TEST_F(Viewing, DefaultIsTheJoinedContents) {
    Result r = Qvview({"--print", "help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Contents\n"
                     "Alpha contents\n"
                     "  Printed   codes and glyphs\n"
                     "  Far away\n"
                     "Beta contents\n");
}

TEST_F(Viewing, TitlesNameTheKeyBinding) {
    Result r = Qvview({"--print", "help", "Page Down"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Page Down (Key Binding: PgDn)");
    // A binding file without that key: the title alone.
    Write("empty.kb", std::string(784, '\0'));
    r = Qvview({"--print", "--bindings", "empty.kb", "help", "Page Down"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Page Down");
}

TEST_F(Viewing, StatusesAndMessages) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"help", "Nothing"}, 1, "qvview: Nothing not found\n"},
        {{"help", "alpha:Far"}, 1, "qvview: Far not found in volume alpha\n"},
        {{"nowhere"}, 2, "qvview: cannot open the help database NOWHERE.QVX\n"},
        {{}, 2, "qvview: no help index given\nTry 'qvview --help' for more information.\n"},
        {{"--bogus", "help"},
         2,
         "qvview: unknown option --bogus\nTry 'qvview --help' for more information.\n"},
        {{"help", "--bindings"},
         2,
         "qvview: option --bindings needs a value\nTry 'qvview --help' for more information.\n"},
        {{"--bindings", "none.kb", "help"},
         2,
         "qvview: cannot open the key binding file none.kb\n"},
        {{"help", "Far", "more"},
         2,
         "qvview: unexpected argument more\nTry 'qvview --help' for more information.\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--print");
        Result r = Qvview(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    Result help = Qvview({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qvview [options] INDEX [[VOLUME:]TOPIC]\n", 0), 0u);
    Result version = Qvview({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qvview (Quorvane) 1.0\n");
}

TEST_F(Viewing, OutOfDateDatabase) {
    std::string index = Read("HELP.QVX");
    index.replace(12, 11, "Version 2.0");
    Write("HELP.QVX", index);
    Result r = Qvview({"--print", "help", "Far"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvview: HELP.QVX: Out of date help file\n");
}

TEST_F(Viewing, WithoutATerminalItPrints) {
    // A new session has no controlling terminal: nothing to show on.
    Result r = Qvview({"help", "Printed"}, "", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PRINTED);
}

} // namespace

namespace {

using namespace qvv;

TEST_F(Viewing, ShowsOnTheHeadlessScreen) {
    // The headless screen asked for: the viewer runs (the keys are used up
    // at once) and nothing is printed.
    Result r = Qvview({"help", "Printed"}, "QV_KEYS=Down,Enter,Esc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    r = Qvview({"help", "Nothing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qvview: Nothing not found\n");
    // Held by every volume: the choice of volumes comes first, and Esc
    // there ends the program without a message.
    r = Qvview({"help", "Contents"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // In the index, not in that volume: the viewer's own report.
    r = Qvview({"help", "alpha:Far"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Far not found\n");
}

} // namespace
