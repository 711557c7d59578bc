// qvcheck --sources end to end: the clashes the compiler would refuse, each
// with both places and in the compiler's own words; where a volume of the
// sources passes the last byte a pointer reaches, at the topic where the
// compiler stops; cut lines and characters code page 437 lacks; phrases
// and symbols against the sources and a database; and nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "qvvol/e2e.h"
#include "support/clash_corpus.h"

namespace {

using namespace e2e;

class Sources : public Scratch {
protected:
    Result Qvcheck(const std::vector<std::string> &args) const { return Program("qvcheck", args); }
    // The directories' files with their modification times.
    std::pair<FileTimes, FileTimes> Files() const {
        return {FilesWithTimes(dir), FilesWithTimes(Path("src"))};
    }
    // The lines of text that start with the scratch directory's path.
    static std::string PlacedLines(const std::string &text, const std::string &prefix) {
        std::string lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (line.rfind(prefix, 0) == 0)
                lines += line + "\n";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

// The same sources as the compiler's clash test: every clash, in the
// compiler's words, and no file written or touched.
TEST_F(Sources, EveryClashAsTheCompilerSaysIt) {
    ClashCorpus corpus = MakeClashCorpus(12, 40);
    for (const auto &[name, text] : corpus.files)
        Write(name, text);
    auto before = Files();
    Result r = Qvcheck({"--sources", "src/*.txt"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (const Clash &c : corpus.clashes)
        expected += c.file + ":" + std::to_string(c.line) + ": symbol " + c.symbol +
                    " is the same as " + c.other + " at " + c.file + ":" +
                    std::to_string(c.otherLine) + ": symbols must differ in more than case\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Files(), before);
    // The compiler lists the same lines.
    Result built = Qvvol({"help", "v=v.qvd", "src/*.txt", "/B"});
    EXPECT_EQ(built.status, 8);
    EXPECT_EQ(PlacedLines(built.err, "src/"), expected);
}

// A set too large for one volume: the line names the topic where the
// compiler stops; a file too large for a volume of its own is named too;
// cut lines and characters the code page lacks, at their lines.
TEST_F(Sources, VolumeSizeCutLinesAndCharacters) {
    std::string big;
    for (int t = 0; t < 9000; t++)
        big += "+++ Big " + std::to_string(t) + "\n" + std::string(100, 'x') + "\n---\n";
    Write("src/a.txt", "+++ Long\n" + std::string(300, 'y') + "\nshort\n---\n");
    Write("src/b.txt", "+++ Euro\nPrice in \xE2\x82\xAC and \xC3\xA9.\n---\n");
    Write("src/c.txt", big);
    auto before = Files();
    Result r = Qvcheck({"--sources", "src/*.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Files(), before);
    Result built = Qvvol({"help", "v=v.qvd", "src/*.txt", "/B"});
    ASSERT_EQ(built.status, 8);
    // "Volume [...] is full: the topic Big N in line L of ... would start
    // past byte 1048575".
    size_t at = built.err.find("the topic ");
    ASSERT_NE(at, std::string::npos) << built.err;
    size_t in = built.err.find(" in line ", at);
    size_t of = built.err.find(" of ", in);
    std::string topic = built.err.substr(at + 10, in - at - 10);
    std::string line = built.err.substr(in + 9, of - in - 9);
    std::string c = std::string("src/c.txt") + ":";
    std::vector<std::string> lines;
    for (size_t p = 0; p < r.out.size();) {
        size_t e = r.out.find('\n', p);
        lines.push_back(r.out.substr(p, e - p));
        p = e + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], std::string("src/a.txt") +
                            ":2: line longer than 254 characters: the compiler cuts it into "
                            "lines of 254, losing a character at each cut");
    EXPECT_EQ(lines[1],
              std::string("src/b.txt") + ":2: characters that code page 437 lacks are stored as ?");
    EXPECT_EQ(lines[2].rfind(c + line + ": a volume of these sources passes 1048575 bytes: topic " +
                                 topic + " would start at byte ",
                             0),
              0u)
        << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 52),
              "; compile the files from here on into another volume");
    EXPECT_EQ(lines[3].rfind(c, 0), 0u);
    EXPECT_NE(lines[3].find(" of a volume of this file alone; split the file"), std::string::npos);
}

// Phrases are looked for among the sources and in the database; symbols
// the database holds and symbols an earlier topic hides are named; the
// database is only read.
TEST_F(Sources, PhrasesAndSymbolsAgainstADatabase) {
    Write("base.txt", "+++ Base\nbase\n---\n");
    ASSERT_EQ(Qvvol({"help", "base=base.qvd", "base.txt", "/B"}).status, 0);
    Write("src/new.txt", "+++ Local\n%TBase%T, %TLocal%T, %Tbase:Base=b%T, %TMissing%T,\n"
                         "%Tbase:Local=l%T and %Tnone:Nowhere=n%T.\n---\n"
                         "+++ BASE\n---\n+++ local\n---\n");
    auto before = Files();
    Result r = Qvcheck({"--sources", "--index", "help", "src/*.txt"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string src = std::string("src/new.txt");
    EXPECT_EQ(r.out, src + ":2: no topic Missing for %TMissing%T\n" + src +
                         ":3: no topic Local in volume base for %Tbase:Local=l%T\n" + src +
                         ":3: no topic Nowhere in volume none for %Tnone:Nowhere=n%T\n" + src +
                         ":5: symbol BASE is the same as Base of volume base in the help "
                         "database\n" +
                         src + ":7: topic local cannot be reached: Local at " + src +
                         ":1 takes its symbol\n");
    EXPECT_EQ(Files(), before);
    // Without the database, a volume the phrase names is taken for the
    // one the sources make.
    r = Qvcheck({"--sources", "src/*.txt"});
    EXPECT_EQ(r.out, src + ":2: no topic Missing for %TMissing%T\n" + src +
                         ":3: no topic Nowhere in volume none for %Tnone:Nowhere=n%T\n" + src +
                         ":7: topic local cannot be reached: Local at " + src +
                         ":1 takes its symbol\n");
}

// Symbols are alike when they differ only in the case of the letters a to
// z, wherever those stand in a long symbol; bytes one case bit apart that
// are no letters ('@' and '`', '[' and '{', bytes above 127) differ.
TEST_F(Sources, CaseOnlyOfLetters) {
    Write("src/case.txt", "+++ Window-Cursor-Movement\n---\n+++ window-cursor-MOVEMENT\n---\n"
                          "+++ a@b\n---\n+++ a`b\n---\n+++ x[y\n---\n+++ x{y\n---\n"
                          "+++ z\xC1\n---\n+++ z\xE1\n---\n"
                          "+++ ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123\n---\n"
                          "+++ abcdefghijklmnopqrstuvwxyz-0123\n---\n");
    Result r = Qvcheck({"--sources", "src/*.txt"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string src = std::string("src/case.txt");
    EXPECT_EQ(r.out, src +
                         ":3: topic window-cursor-MOVEMENT cannot be reached: "
                         "Window-Cursor-Movement at " +
                         src + ":1 takes its symbol\n" + src +
                         ":19: topic abcdefghijklmnopqrstuvwxyz-0123 cannot be reached: "
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123 at " +
                         src + ":17 takes its symbol\n");
}

TEST_F(Sources, DelimitersAndStatuses) {
    Write("src/one.txt", "@@ One\ntext\n!!\n@@ one\n!!\n");
    Result r = Qvcheck({"--sources", "src/*.txt", "@@", "!!"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("src/one.txt") + ":4: topic one cannot be reached: One at " +
                         std::string("src/one.txt") + ":1 takes its symbol\n");
    r = Qvcheck({"--sources", "src/*.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--sources"}, "qvcheck: no source pattern given"},
        {{"--sources", "src/*.md"}, "qvcheck: no file matches src/*.md\n"},
        {{"--sources", "--index", "nothere", "src/*.txt"},
         "qvcheck: cannot open the help database nothere\n"},
        {{"--index", "help", "help"}, "qvcheck: --index goes with --sources"},
    };
    for (const Case &c : cases) {
        Result e = Qvcheck(c.args);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err.substr(0, std::string(c.err).size()), c.err);
    }
}

} // namespace
