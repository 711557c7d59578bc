// The volume compiler end to end: qvvol /B on fixture texts, the volume
// checked byte by byte against the record layout, the index and the
// volume table against the volume.
#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class Build : public Scratch {
protected:
    // Compiles one source file into the volume vol of the database help.
    Result Compile(const std::string &text, const std::string &name = "src.txt") {
        Write(name, text);
        return Qvvol({"help", "vol=vol.qvd", name, "/B"});
    }
    std::string Src(const std::string &name = "src.txt") const { return Dos(name); }
    uint32_t Ptr(uint32_t offset, int16_t volume = 0) const {
        return MakeDataPtr(volume, offset, 0, 0);
    }
    // The table of a database with the one volume vol: the run that made
    // it rebuilt the Contents volume, which took the next number.
    std::string VolTable() const {
        return "vol=" + Dos("vol.qvd") + "\r\nContents=" + Dos("CTS00000.QVD") + "\r\n";
    }
    Entry ContentsEntry(int16_t volume = 1) const { return {"Contents", Ptr(0, volume)}; }
};

TEST_F(Build, TableOfContentsExample) {
    Result r = Compile("+++ Table of Contents\nWelcome\n---\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n 1 entries added\n");
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "Table of Contents", Src(), 1) + Txt("Welcome") + End);
    EXPECT_EQ(Read("HELP.QVV"), VolTable());
    EXPECT_EQ(CheckDatabase(),
              (std::vector<Entry>{ContentsEntry(), {"Table of Contents", Ptr(0)}}));
}

// One source text per kind of line, with the volume it must give.
struct LineCase {
    const char *name;
    std::string text;
    std::vector<std::string> records; // "H1:symbol:line", "H2:...", "T:text", "E"
};

TEST_F(Build, EveryKindOfLine) {
    std::string l600;
    for (int i = 0; i < 600; i++)
        l600 += static_cast<char>('a' + i % 26);
    std::string l255(255, 'x');
    const std::vector<LineCase> cases = {
        {"alias headers",
         "+++ Intro\n+++ Start\nHello\n---\n",
         {"H1:Intro:1", "H2:Start:2", "T:Hello", "E"}},
        {"delimiter in mid-line", "abc +++ Sym\ntext\n---\n", {"H1:Sym:1", "T:text", "E"}},
        {"symbol keeps trailing blanks", "+++   Sym  \n---\n", {"H1:Sym  :1", "E"}},
        {"end followed by blanks", "+++ A\nx\n---   \n", {"H1:A:1", "T:x", "E"}},
        {"end followed by words", "+++ A\n--- and more\n---\n", {"H1:A:1", "T:--- and more", "E"}},
        {"end delimiter in mid-line", "+++ A\nsee ---\n", {"H1:A:1", "E"}},
        {"empty line", "+++ A\n\nx\n---\n", {"H1:A:1", "T:", "T:x", "E"}},
        {"text before the first topic",
         "intro\n\n+++ A\nx\n---\nafter\n",
         {"T:intro", "T:", "H1:A:3", "T:x", "E", "T:after"}},
        {"begin delimiter with only blanks", "+++   \n+++ A\n---\n", {"T:+++   ", "H1:A:2", "E"}},
        {"last line without line end", "+++ A\nlast", {"H1:A:1", "T:las"}},
        {"line of 600 characters",
         "+++ A\n" + l600 + "\n+++ B\n",
         {"H1:A:1", "T:" + l600.substr(0, 254), "T:" + l600.substr(255, 254),
          "T:" + l600.substr(510, 90), "H1:B:5"}},
        {"line of 255 characters",
         "+++ A\n" + l255 + "\n---\n",
         {"H1:A:1", "T:" + l255.substr(0, 254), "T:", "E"}},
        {"header after end is a new topic",
         "+++ A\n---\n+++ B\n---\n",
         {"H1:A:1", "E", "H1:B:3", "E"}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("VOL.QVD"));
        std::filesystem::remove(Path("HELP.QVX"));
        std::filesystem::remove(Path("HELP.QVV"));
        ASSERT_EQ(Compile(c.text).status, 0);
        std::string expected;
        for (const std::string &rec : c.records) {
            if (rec == "E") {
                expected += End;
            } else if (rec.rfind("T:", 0) == 0) {
                expected += Txt(rec.substr(2));
            } else {
                size_t colon = rec.rfind(':');
                expected += Hdr(rec[1] - '0', rec.substr(3, colon - 3), Src(),
                                static_cast<uint32_t>(std::stoul(rec.substr(colon + 1))));
            }
        }
        EXPECT_EQ(Read("VOL.QVD"), expected);
        CheckDatabase();
    }
}

TEST_F(Build, AliasesShareTheFirstHeadersPointer) {
    ASSERT_EQ(Compile("x\n+++ Intro\n+++ Start\n+++ Begin\nHello\n---\n").status, 0);
    EXPECT_EQ(CheckDatabase(),
              (std::vector<Entry>{
                  {"Begin", Ptr(3)}, ContentsEntry(), {"Intro", Ptr(3)}, {"Start", Ptr(3)}}));
}

TEST_F(Build, SameFileTwiceAppends) {
    const std::string text = "+++ A\none\n---\n+++ B\ntwo\n---\n";
    ASSERT_EQ(Compile(text).status, 0);
    std::string once = Read("VOL.QVD");
    Result r = Compile(text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner()); // the database exists now
    EXPECT_EQ(Read("VOL.QVD"), once + once);
    uint32_t second = static_cast<uint32_t>(once.size());
    EXPECT_EQ(CheckDatabase(),
              (std::vector<Entry>{{"A", Ptr(0)},
                                  {"A", Ptr(second)},
                                  {"B", Ptr(Hdr(1, "A", Src(), 1).size() + 5 + 4)},
                                  {"B", Ptr(second + Hdr(1, "A", Src(), 1).size() + 5 + 4)},
                                  ContentsEntry()}));
    EXPECT_EQ(Read("HELP.QVV"), VolTable());
}

TEST_F(Build, WildcardCompilesEveryFileInOrder) {
    Write("docs/b.txt", "+++ B\nb\n---\n");
    Write("docs/a.txt", "+++ A\na\n---\n");
    Write("docs/getting-started.txt", "+++ G\n+++ H\ng\n---\n");
    Write("docs/notes.doc", "+++ N\n---\n");
    Result r = Qvvol({"help", "vol=vol.qvd", "docs/*.txt", "/B"});
    EXPECT_EQ(r.status, 0);
    // Messages name the files as the host knows them; the headers keep
    // the system's names.
    EXPECT_EQ(r.err, Creating() + "Compiling docs/a.txt\n 1 entries added\n"
                                  "Compiling docs/b.txt\n 1 entries added\n"
                                  "Compiling docs/getting-started.txt\n 2 entries added\n");
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "A", Dos("docs/a.txt"), 1) + Txt("a") + End +
                                   Hdr(1, "B", Dos("docs/b.txt"), 1) + Txt("b") + End +
                                   Hdr(1, "G", Dos("docs/GETTIN~1.TXT"), 1) +
                                   Hdr(2, "H", Dos("docs/GETTIN~1.TXT"), 2) + Txt("g") + End);
    CheckDatabase();
}

// Compiling nothing is no success: the run says so, ends with status 1
// and is put back whole: no database, volume or Contents file is left,
// and an existing database is byte for byte as it was.
TEST_F(Build, PatternWithoutMatchChangesNothing) {
    Write("a.txt", "+++ A\n---\n");
    Result r = Qvvol({"help", "vol=vol.qvd", "nomatch*.txt", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "No file matches [nomatch*.txt]\n"
                                  "Nothing was changed: the run is put back\n");
    EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"a.txt", "+++ A\n---\n"}}));
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
    std::map<std::string, std::string> before = Snapshot();
    r = Qvvol({"help", "vol=vol.qvd", "nomatch*.txt", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No file matches [nomatch*.txt]\nNothing was changed: the run is put back\n");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Build, CrLfSourceGivesTheSameVolume) {
    const std::string lf = "before\n+++ A\n+++ B\n\nline one\n--- x\n---  \n+++ C\nend";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Write("src.txt", crlf);
    ASSERT_EQ(Qvvol({"help", "one=one.qvd", "src.txt", "/B"}).status, 0);
    Write("src.txt", lf);
    ASSERT_EQ(Qvvol({"help", "two=two.qvd", "src.txt", "/B"}).status, 0);
    EXPECT_EQ(Read("ONE.QVD"), Read("TWO.QVD"));
    EXPECT_NE(Read("ONE.QVD").find(Txt("line one")), std::string::npos);
    CheckDatabase();
}

TEST_F(Build, OtherDelimiters) {
    Write("src.txt", "@@topic A\n+++ not a topic\n@@END\n@@topic B\n---\n@@end\n");
    std::string begin19(19, '='), end19(19, '~');
    ASSERT_EQ(Qvvol({"help", "vol=vol.qvd", "src.txt", "@@topic", "@@end", "/B"}).status, 0);
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "A", Src(), 1) + Txt("+++ not a topic") + End +
                                   Hdr(1, "B", Src(), 4) + Txt("---") + End);
    Write("long.txt", begin19 + " X\ny\n" + end19 + "\n");
    ASSERT_EQ(Qvvol({"help", "two=two.qvd", "long.txt", begin19, end19, "/B"}).status, 0);
    EXPECT_EQ(Read("TWO.QVD"), Hdr(1, "X", Src("long.txt"), 1) + Txt("y") + End);
    CheckDatabase();
}

// More than six arguments: the end delimiter keeps its default.
TEST_F(Build, SeventhArgumentLeavesTheEndDelimiter) {
    Write("src.txt", "@@ A\n@@e\n---\n");
    ASSERT_EQ(Qvvol({"help", "vol=vol.qvd", "src.txt", "@@", "@@e", "extra", "/B"}).status, 0);
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "A", Src(), 1) + Hdr(2, "e", Src(), 2) + End);
}

TEST_F(Build, ManyTopicsGiveASoundIndex) {
    for (int f = 0; f < 3; f++) {
        std::string text;
        for (int t = 0; t < 1000; t++) {
            text += "+++ Topic " + std::to_string((t * 7919 + f) % 100000) + " of file " +
                    std::to_string(f) + "\n";
            if (t % 10 == 0)
                text += "+++ alias " + std::to_string(t) + "-" + std::to_string(f) + "\n";
            text += "Some text for the topic, with a %Tref=reference%T in it.\n---\n";
        }
        Write("f" + std::to_string(f) + ".txt", text);
    }
    Result r = Qvvol({"help", "vol=vol.qvd", "f*.txt", "/B"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(" 1100 entries added"), std::string::npos);
    std::vector<Entry> entries = CheckDatabase();
    EXPECT_EQ(entries.size(), 3301u); // and the Contents volume's own
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ContentsEntry()), 1);
}

// A file that grows while it is compiled (the volume itself, matched by
// the pattern) is read only as far as it was long at the start.
TEST_F(Build, VolumeMatchedByItsOwnPatternEnds) {
    ASSERT_EQ(Compile("+++ A\nline\n---\n", "vol.qvd").status, 0);
    std::string first = Read("VOL.QVD");
    Result r = Qvvol({"help", "vol=vol.qvd", "*.qvd", "/B"});
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(Read("VOL.QVD").size(), 4 * first.size() + 64);
}

TEST_F(Build, ExampleHelpCompiles) {
    std::string cmd = "env -u QV_DRIVES " +
                      Quote(std::string(QV_SOURCE_DIR) + "/examples/build.sh") + " " +
                      Quote(Bin("qvvol")) + " " + Quote(dir) + " >" + Quote(dir + ".out") + " 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Slurp(dir + ".out");
    std::string shown = Slurp(dir + ".out");
    EXPECT_NE(shown.find("GUIDE.QVD"), std::string::npos);
    // The first run made the Contents volume, which took number 1.
    EXPECT_NE(shown.find("  1  Contents=" + Dos("CTS00000.QVD") + "\n  2  programs="),
              std::string::npos);
    std::vector<Entry> entries = CheckDatabase("QUORVANE");
    EXPECT_GT(entries.size(), 20u);
    int contents = 0;
    for (const Entry &e : entries)
        contents += e.first == "Contents";
    EXPECT_EQ(contents, 3); // one in each volume and the Contents volume's own
}

} // namespace
