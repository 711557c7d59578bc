// qvvol's command line end to end: banner, usage text, directives in any
// place and case, the delimiter and open/create messages, exit statuses.
#include "qvvol/e2e.h"

using namespace e2e;

namespace {

std::string Usage(const std::string &begin = "+++", const std::string &end = "---") {
    return "\nQVVOL <hlpname> [<volname> <textfile> <begin_symbol> <end_symbol> /<directive>] \n"
           "\nhlpname is the name of the Quorvane index file\n"
           "    if only the hlpname is given, QVVOL enters interactive mode\n"
           "volname is the database volume\n"
           "\nThe remaining arguments are only needed for a compile operations:\n"
           "    textfile is the filename that contains your text\n"
           "    begin_symbol is the string that identifies the beginning of an item\n"
           "       default is " +
           begin + ", e.g., " + begin +
           " Table of Contents\n"
           "    end_symbol is the string that indentifies the end of an item, default " +
           end +
           "\n"
           "The directive indicates the operation to perform:\n"
           "    /A - add a volume file (.qvd) to the index\n"
           "    /B - build a volume file from a text file; insert into index file\n"
           "    /D - delete a volume file and remove index references\n"
           "    /M - move a volume file: <textfile is new volume filename>,e.g.,\n"
           "         QVVOL hlp volume1 movevol /M\n"
           "With --skip-clashes, /B and /A leave out of the index an alias that differs\n"
           "    from another symbol of its topic only in case, with a warning\n";
}

class Cli : public Scratch {
protected:
    // True when the directory holds no more than its first files (the
    // sources the test wrote).
    bool Empty(size_t sources = 0) const {
        auto it = std::filesystem::directory_iterator(dir);
        return static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator())) ==
               sources;
    }
    // Every batch run ends by rebuilding the Contents volume; the first
    // run makes it, with the number after the volumes that run made.
    std::string ContentsLine() const { return "Contents=" + Dos("CTS00000.QVD"); }
    Entry ContentsEntry(int16_t volume) const { return {"Contents", MakeDataPtr(volume, 0, 0, 0)}; }
};

TEST_F(Cli, NoArgumentsPrintUsage) {
    Result r = Qvvol({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Usage());
    EXPECT_TRUE(Empty());
}

TEST_F(Cli, UndefinedOption) {
    for (const char *opt : {"/X", "/x", "/Bx", "/", "/AB"}) {
        SCOPED_TRACE(opt);
        Result r = Qvvol({"help", "vol", "src.txt", opt});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, Banner());
        EXPECT_EQ(r.err, "\nUndefined option: " + std::string(opt) + "\n" + Usage());
        EXPECT_TRUE(Empty());
    }
}

TEST_F(Cli, DirectiveInAnyPlaceAndCase) {
    Write("src.txt", "+++ A\n---\n");
    const std::vector<std::vector<std::string>> lines = {
        {"/b", "help", "v1=v1.qvd", "src.txt"},
        {"help", "/B", "v2=v2.qvd", "src.txt"},
        {"help", "v3=v3.qvd", "src.txt", "/b"},
        {"/B", "/b", "help", "v4=v4.qvd", "src.txt"},
    };
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Qvvol(lines[i]).status, 0);
        std::string vol = "V" + std::to_string(i + 1) + ".QVD";
        EXPECT_EQ(Read(vol), Hdr(1, "A", Dos("src.txt"), 1) + End);
    }
    // v1 (0), the Contents volume (1), v2 to v4 (2 to 4).
    EXPECT_EQ(
        TableLines(Read("HELP.QVV")),
        (std::vector<std::string>{"v1=" + Dos("v1.qvd"), ContentsLine(), "v2=" + Dos("v2.qvd"),
                                  "v3=" + Dos("v3.qvd"), "v4=" + Dos("v4.qvd")}));
    std::vector<Entry> expected = {{"A", MakeDataPtr(0, 0, 0, 0)},
                                   {"A", MakeDataPtr(2, 0, 0, 0)},
                                   {"A", MakeDataPtr(3, 0, 0, 0)},
                                   {"A", MakeDataPtr(4, 0, 0, 0)},
                                   ContentsEntry(1)};
    EXPECT_EQ(CheckDatabase(), expected);
}

TEST_F(Cli, BuildTakesPrecedenceOverOtherDirectives) {
    Write("src.txt", "+++ A\n---\n");
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", "/M", "/A", "/B", "/D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n 1 entries added\n");
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "A", Dos("src.txt"), 1) + End);
    EXPECT_EQ(CheckDatabase(),
              (std::vector<Entry>{{"A", MakeDataPtr(0, 0, 0, 0)}, ContentsEntry(1)}));
}

TEST_F(Cli, NoDirectiveCreatesTheIndexAndPrintsUsage) {
    Result r = Qvvol({"help", "vol"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + Usage());
    EXPECT_EQ(Read("HELP.QVX").size(), 544u);
    EXPECT_EQ(Read("HELP.QVV"), ContentsLine() + "\r\n");
    EXPECT_EQ(CheckDatabase(), (std::vector<Entry>{ContentsEntry(0)}));
}

TEST_F(Cli, InteractiveModeNeedsAnIndex) {
    Result r = Qvvol({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, "Can't open help\n");
    EXPECT_TRUE(Empty());
    ASSERT_EQ(Qvvol({"help", "vol"}).status, 0);
    // Without keys the form ends at once, as Esc ends it.
    r = Qvvol({"help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner());
}

// /A, /D and /M (in either case) reach their operations; each run then
// rebuilds the Contents volume.
TEST_F(Cli, DirectivesReachTheirOperations) {
    struct Step {
        std::vector<std::string> args;
        std::string err;                // the status lines and messages
        std::vector<std::string> table; // the volume table afterwards
        bool vol, moved;                // VOL.QVD and NEW.QVD exist afterwards
    };
    const std::vector<Step> steps = {
        {{"help", "vol=vol.qvd", "/a"},
         Creating() + "Adding VOL.QVD\n",
         {"vol=" + Dos("vol.qvd"), ContentsLine()},
         true,
         false},
        {{"/M", "help", "vol=vol.qvd", "new.qvd"},
         "Moving VOL.QVD to NEW.QVD\n",
         {"vol=" + Dos("new.qvd"), ContentsLine()},
         false,
         true},
        {{"help", "vol=new.qvd", "/d"}, "Deleting NEW.QVD\n", {"", ContentsLine()}, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.args.back());
        Result r = Qvvol(step.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, step.err);
        EXPECT_EQ(TableLines(Read("HELP.QVV")), step.table);
        EXPECT_EQ(Exists("VOL.QVD"), step.vol);
        EXPECT_EQ(Exists("NEW.QVD"), step.moved);
        EXPECT_EQ(CheckDatabase(), (std::vector<Entry>{ContentsEntry(1)}));
    }
}

TEST_F(Cli, MissingPositionalArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> lines = {{"help", "vol", "/B"},
                                                         {"help", "/B"},
                                                         {"help", "vol", "/M"},
                                                         {"help", "/A"},
                                                         {"help", "/d"}};
    for (const auto &args : lines) {
        SCOPED_TRACE(args.size());
        Result r = Qvvol(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, Banner());
        EXPECT_NE(r.err.find(" needs <volname>"), std::string::npos);
        EXPECT_EQ(r.err.substr(r.err.size() - Usage().size()), Usage());
        EXPECT_TRUE(Empty());
    }
}

TEST_F(Cli, OverlongArgumentsAreRefused) {
    std::string longName(256, 'a');
    for (int pos = 0; pos < 3; pos++) {
        std::vector<std::string> args = {"help", "vol=vol.qvd", "src.txt", "/B"};
        args[static_cast<size_t>(pos)] = longName;
        Result r = Qvvol(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Argument longer than 255 characters"), std::string::npos);
        EXPECT_TRUE(Empty());
    }
}

TEST_F(Cli, DelimiterLengths) {
    Write("src.txt", "x\n");
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", std::string(20, '+'), "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "Topic begin delimiter too long\n");
    // A run that fails leaves the database as it was: here, none.
    EXPECT_TRUE(Empty(1));
    r = Qvvol({"help", "vol=vol.qvd", "src.txt", std::string(19, '+'), std::string(20, '-'), "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "Topic end delimiter too long\n");
    EXPECT_TRUE(Empty(1));
    r = Qvvol({"help", "vol=vol.qvd", "src.txt", std::string(19, '+'), std::string(19, '-'), "/B"});
    EXPECT_EQ(r.status, 0);
    CheckDatabase();
}

TEST_F(Cli, IndexThatCannotBeCreated) {
    Result r = Qvvol({"nodir/help", "vol", "src.txt", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    // A name that does not resolve (its directory is missing) is shown
    // as the system has it.
    EXPECT_EQ(r.err, "Creating index " + Dos("nodir/help") + ".QVX\nUnable to write the journal " +
                         Dos("nodir/help") + ".QVJ\nCould not create [nodir/help]\n");
}

TEST_F(Cli, VolumeThatCannotBeCreated) {
    Write("src.txt", "+++ A\n---\n");
    Result r = Qvvol({"help", "vol=nodir/vol.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not create volume [vol]"), std::string::npos);
    // The run is put back: the database it made is gone again.
    EXPECT_TRUE(Empty(1));
}

TEST_F(Cli, VolumeArgument) {
    Write("src.txt", "+++ A\n---\n");
    // Only the first "=" splits; a name alone is symbol and file name.
    std::filesystem::create_directory(Path("sub"));
    ASSERT_EQ(Qvvol({"help", "Sym=a=b.qvd", "src.txt", "/B"}).status, 0);
    ASSERT_EQ(Qvvol({"help", "sub/alone", "src.txt", "/B"}).status, 0);
    EXPECT_EQ(TableLines(Read("HELP.QVV")),
              (std::vector<std::string>{"Sym=" + Dos("a=b.qvd"), ContentsLine(),
                                        "sub/alone=" + Dos("sub/alone.qvd")}));
}

TEST_F(Cli, AbsolutePathsAreNotDirectives) {
    Write("src.txt", "+++ A\n---\n");
    Result r = Qvvol({Path("help"), "vol=" + Path("vol.qvd"), Path("*.txt"), "/B"});
    EXPECT_EQ(r.status, 0);
    // Below the working directory a name is shown relative to it.
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n 1 entries added\n");
    CheckDatabase();
}

} // namespace
