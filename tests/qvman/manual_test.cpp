// qvman end to end: the built program on small help databases and manual
// format files, standard output compared byte for byte.
#include <cstring>

#include "keys/zkkb.h"
#include "qvman/man_e2e.h"

using namespace mane2e;

namespace {

// The help volume most tests use: topics named after editor functions and
// one that is not, with codes, a tab, reference phrases and a topic
// without text lines.
const char *const kTopics = "+++Page Up\n"
                            "Moves the cursor up one page.\n"
                            "The screen scrolls with it.\n"
                            "---\n"
                            "+++Find\n"
                            "%Bthick%B and %A1Ecolour%V\n"
                            "abc\tdef\n"
                            "See %TFind And Replace%T, %Tgo=Goto%T and %Tkeys:PgUp=the key%T.\n"
                            "50%%Bbold, %bsmall%B %Kblink%k, cut %A1\n"
                            "a trailing lone %\n"
                            "---\n"
                            "+++Empty\n"
                            "---\n"
                            "+++Getting Started\n"
                            "Read this first.\n"
                            "\n"
                            "The end.\n"
                            "---\n";

const char *const kPageUp = "Page Up\n"
                            "Key binding: PgUp\n"
                            "Menu: Cursor Movement\n"
                            "Moves the cursor up one page.\n"
                            "The screen scrolls with it.\n";

const char *const kFindLines = "thick and colour\n"
                               "abc     def\n"
                               "See Find And Replace, go=Goto and keys:PgUp=the key.\n"
                               "50bold, small blink, cut \n"
                               "a trailing lone \n";

class Manual : public Man {
protected:
    void SetUp() override {
        Man::SetUp();
        Volume("XE", "XE.QVD", kTopics);
    }
    // Expects a complete run with exactly this manual and nothing on
    // standard error.
    void Expect(const std::string &format, const std::string &manual, const std::string &env = "") {
        Result r = Man::Manual(format, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, manual);
        EXPECT_EQ(r.err, "");
    }
};

TEST_F(Manual, TextLinesFunctionsAndTopics) {
    Expect(".Chapter 1\nPage Up\n\npage up\n.\n", std::string("Chapter 1\n") + kPageUp +
                                                      "\n" // the empty name of function 27
                                                      "page up\n"
                                                      "Key binding: PgUp\n"
                                                      "Menu: Cursor Movement\n"
                                                      "Moves the cursor up one page.\n"
                                                      "The screen scrolls with it.\n"
                                                      "\n");
}

TEST_F(Manual, CodesRemovedFromTopicLines) {
    Expect("Find\n", std::string("Find\nKey binding: Ctrl-F\nMenu: Find & Replace\n") + kFindLines);
}

TEST_F(Manual, BindingsAndMenus) {
    Expect("Insert First Language Symbol\n"
           "Self Insert\n"
           "HELP\n"
           "Mark End\n"
           "Getting Started\n",
           "Insert First Language Symbol\nKey binding: Alt-L Alt-1\nMenu: Language\n"
           "Self Insert\nKey binding: \x1C\n"
           "HELP\nKey binding: Alt-H\nMenu: Help\n"
           "Mark End\n"
           "Getting Started\nRead this first.\n\nThe end.\n");
}

// In a UTF-8 locale every byte is written as its glyph, the pictures below
// 0x20 included; in any other the manual is the topic's bytes.  LC_ALL
// wins over LC_CTYPE over LANG.
TEST_F(Manual, Utf8LocaleConvertsTheManual) {
    Volume("CP", "CP.QVD", "+++Box\n\xC9\xCD\xBB caf\x82 \x1A\xFF\n---\n");
    const std::string bytes = "Box\n\xC9\xCD\xBB caf\x82 \x1A\xFF\n";
    const std::string utf8 = "Box\n\u2554\u2550\u2557 caf\u00E9 \u2192\u00A0\n";
    struct Case {
        const char *env;
        const std::string &manual;
    } cases[] = {
        {"", bytes},
        {"LANG=C.UTF-8", utf8},
        {"LANG=en_US.utf8@euro", utf8},
        {"LANG=de_DE.ISO-8859-1", bytes},
        {"LANG=C.UTF-8 LC_CTYPE=C", bytes},
        {"LANG=C LC_ALL=C.UTF-8", utf8},
        {"LC_CTYPE=C.UTF-8 LC_ALL=POSIX", bytes},
        {"LANG=C.UTF-8 LC_ALL=", utf8},
    };
    for (const Case &c : cases)
        Expect("Box\n", c.manual, c.env);
}
// The key bindings that are pictures (the up and down arrows, the
// triangles of left and right, Ctrl-\\) read as their glyphs on a UTF-8
// terminal: no control byte but the line ends is left.
TEST_F(Manual, Utf8LocaleWritesThePicturesAsGlyphs) {
    Result r = Man::Manual("Row Up\nRow Down\nColumn Left\nColumn Right\nSelf Insert\nFind\n",
                           "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *line :
         {"Row Up\nKey binding: \u2191\n", "Row Down\nKey binding: \u2193\n",
          "Column Left\nKey binding: \u25C4-\n", "Column Right\nKey binding: -\u25BA\n",
          "Self Insert\nKey binding: \u221F\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    for (char c : r.out)
        EXPECT_TRUE(static_cast<uint8_t>(c) >= 0x20 || c == '\n') << int(c) << r.out;
}

// A topic without text lines gives its entry alone: the line read last
// for the topic before is not written again.
TEST_F(Manual, TopicWithoutTextLines) {
    Expect("Page Up\nEmpty\nEmpty\n", std::string(kPageUp) + "Empty\nEmpty\n");
}

TEST_F(Manual, VolumeSymbol) {
    Volume("OTHER", "OTHER.QVD", "+++Row Up\nOne row up.\n---\n");
    Expect("XE=Find\nOTHER=Find\nNOSUCH=Find\nOTHER=Row Up\n=Page Up\nXE=\n",
           std::string("Find\nKey binding: Ctrl-F\nMenu: Find & Replace\n") + kFindLines +
               "Find\nKey binding: Ctrl-F\nMenu: Find & Replace\n"
               "Find\nKey binding: Ctrl-F\nMenu: Find & Replace\n"
               "Row Up\nKey binding: \x18\nMenu: Cursor Movement\nOne row up.\n" +
               kPageUp + "\n");
}

// Entries whose topic is in two volumes: the choice comes from the
// scripted keys; Esc (or no keys left) writes no topic.
TEST_F(Manual, TopicInTwoVolumes) {
    Volume("MORE", "MORE.QVD", "+++Page Up\nThe other volume's page up.\n---\n");
    const std::string head = "Page Up\nKey binding: PgUp\nMenu: Cursor Movement\n";
    Expect("Page Up\n", std::string(kPageUp), "QV_KEYS=Enter");
    Expect("Page Up\n", head + "The other volume's page up.\n", "QV_KEYS=Down,Enter");
    Expect("Page Up\nPage Up\n", head + "The other volume's page up.\n" + kPageUp,
           "QV_KEYS=Down,Enter,Enter");
    Expect("Page Up\n", head, "QV_KEYS=Esc");
    Expect("Page Up\n", head);
    Expect("MORE=Page Up\n", head + "The other volume's page up.\n");
}

TEST_F(Manual, BindingFile) {
    // The default tables with F1 bound to Find, as one record (no Alt-L map).
    std::string file(784, '\0');
    for (int i = 0; i < 133; i++) {
        int16_t v = i == 0x3B ? 66 : zk_pckey_function[i];
        file[2 + 2 * i] = static_cast<char>(v & 0xFF);
        file[3 + 2 * i] = static_cast<char>((v >> 8) & 0xFF);
    }
    for (int i = 0; i < 256; i++) {
        file[268 + 2 * i] = static_cast<char>(zk_asciikey_function[i] & 0xFF);
        file[269 + 2 * i] = static_cast<char>((zk_asciikey_function[i] >> 8) & 0xFF);
    }
    Write("MINE.KEY", file);
    Write("XE.MAN", "Find\nPage Up\nInsert First Language Symbol\n");
    const std::string manual = std::string("Find\nKey binding: F1\nMenu: Find & Replace\n") +
                               kFindLines + kPageUp +
                               "Insert First Language Symbol\nMenu: Language\n";
    Result r = Qvman({"XE.MAN", "XE.QVD", "MINE.KEY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, manual);
    // The default name XE.KEY is found in the directory as well.
    Write("XE.KEY", file);
    r = Qvman({"XE.MAN"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, manual);
    // A binding file that is not there leaves the default bindings.
    r = Qvman({"XE.MAN", "XE.QVD", "NONE.KEY"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Key binding: Ctrl-F\n"), std::string::npos);
}

// The help file and the binding file found through XEHLP, XEKEY and XEDIR
// from another directory.
TEST_F(Manual, EnvironmentVariables) {
    Write("work/XE.MAN", "Page Up\n");
    std::string key(784, '\0');
    key[2 + 2 * 0x3B] = 7; // F1: Page Up, nothing else bound
    Write("keys/OWN.KEY", key);
    Write("XE.KEY", key);
    const std::string f1 = "Page Up\nKey binding: F1\nMenu: Cursor Movement\n"
                           "Moves the cursor up one page.\nThe screen scrolls with it.\n";
    Result r = Qvman({"XE.MAN"}, "XEDIR=" + e2e::Quote(dosDir), "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, f1);
    r = Qvman({"XE.MAN"},
              "XEHLP=" + e2e::Quote(Dos("XE.QVD")) + " XEKEY=" + e2e::Quote(Dos("keys/OWN.KEY")),
              "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, f1);
    r = Qvman({"XE.MAN"}, "XEHLP=" + e2e::Quote(Dos("XE.QVD")), "work");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kPageUp);
}

// Lines longer than a format line's 1,022 characters are read in pieces
// and put together; CR LF line ends and a last line without one.
TEST_F(Manual, LongLinesAndLineEnds) {
    std::string text(1500, 'x'), exact(1021, 'y'), over(1022, 'z');
    std::string volume(1100, 'V');
    Expect("." + text + "\n." + exact + "\r\n." + over + "\r\n" + volume + "=Find\r\nPage Up",
           text + "\n" + exact + "\n" + over + "\n" +
               "Find\nKey binding: Ctrl-F\nMenu: Find & Replace\n" + kPageUp);
    std::string symbol(1030, 's');
    Expect(symbol + "\n.end\n", symbol + "\nend\n");
}

TEST_F(Manual, Usage) {
    const std::string usage =
        "Quorvane Documentation Generator 1.1\n"
        "A plain-text manual from help topics, key bindings and menus\n"
        "qvman filename helpFilename [keyFilename] >docFilename\n"
        "   filename is the manual format file, e.g., XE.MAN\n"
        "   [helpFilename] - optional [default = XE.QVD] help file, e.g., XE.QVD\n"
        "   [keyFilename] - optional [default = XE.KEY] key binding file, e.g., XE.KEY\n"
        "   docFilename is the output file, e.g, XE.DOC\n";
    for (const auto &args : std::vector<std::vector<std::string>>{{}, {"a", "b", "c", "d"}}) {
        Result r = Qvman(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
    // --help and --version alone: status 0, on standard output.
    Result help = Qvman({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    Result version = Qvman({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qvman (Quorvane) 1.1\n");
    // Anywhere else they are file names, as before.
    Result named = Qvman({"--help", "nothere.qvd"});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.out, "");
}

// Every way to status 2 besides the usage text: the message reaches
// standard error, and standard output stays empty.
TEST_F(Manual, FailuresEndWithStatusTwo) {
    Write("XE.MAN", "Page Up\n");
    struct Case {
        std::vector<std::string> args;
        std::string env, sub, message;
    } cases[] = {
        {{"XE.MAN", "NOHELP.QVD"}, "", "", "Help file unavailable\n"},
        {{"XE.MAN"}, "", "work", "Help file unavailable\n"},
        {{"XE.MAN"}, "XEDIR=" + e2e::Quote(Dos("nowhere")), "work", "Help file unavailable\n"},
        {{"NOPE.MAN"}, "", "", "NOPE.MAN not found\n"},
        {{"NOPE.MAN", "XE.QVD", "XE.KEY"}, "", "", "NOPE.MAN not found\n"},
    };
    Write("work/.keep", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.env + " in " + c.sub);
        Result r = Qvman(c.args, c.env, c.sub);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_GE(r.err.size(), c.message.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message) << r.err;
    }
}

// A help index of another version is refused (the help opening says so,
// on standard error too) and the run ends as for a help file that is not
// there.
TEST_F(Manual, OutOfDateHelpFile) {
    std::string index = Read("XE.QVX");
    ASSERT_EQ(index.substr(12, 11), "Version 3.0");
    index[20] = '2';
    Write("XE.QVX", index);
    Result r = Qvman({"XE.MAN"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Out of date help file\nHelp file unavailable\n");
}

// The example editor manual: examples/build-xe.sh compiles its help and
// writes XE.DOC with the built programs.
TEST_F(Man, ExampleManual) {
    std::string cmd = e2e::Quote(std::string(QV_SOURCE_DIR) + "/examples/build-xe.sh") + " " +
                      e2e::Quote(e2e::Bin("qvvol")) + " " + e2e::Quote(Path("xe")) +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string doc = Read("xe/XE.DOC");
    EXPECT_EQ(doc.rfind("XE Editor Manual\n================\n\nChapter 1. Getting around\n", 0),
              0u);
    EXPECT_EQ(doc.find('%'), std::string::npos);
    size_t menus = 0;
    for (size_t at = doc.find("\nMenu: "); at != std::string::npos;
         at = doc.find("\nMenu: ", at + 1))
        menus++;
    EXPECT_GE(menus, 30u);
    EXPECT_NE(doc.find("\nFind\nKey binding: Ctrl-F\nMenu: Find & Replace\nAsks for a pattern"),
              std::string::npos);
    EXPECT_NE(doc.find("\nGoto\nKey binding: Ctrl-G\nMenu: Cursor Movement\n"
                       "Asks for a line number and moves the cursor to the start of that line.\n"
                       "        Line 0          the first line\n"),
              std::string::npos);
}

} // namespace
