// Symbols that differ only in case, end to end: one /B over many files
// reports every clash with both places and puts the run back whole;
// --skip-clashes leaves the clashing aliases out and compiles the rest;
// /A of a volume that is indexed already reports every symbol.
#include <algorithm>
#include <map>
#include <set>

#include "qvvol/e2e.h"
#include "support/clash_corpus.h"

using namespace e2e;

namespace {

class Clashes : public Scratch {
protected:
    ClashCorpus corpus = MakeClashCorpus(12, 40);

    void SetUp() override {
        Scratch::SetUp();
        for (const auto &[name, text] : corpus.files)
            Write(name, text);
        Write("base.txt", "+++ Base\nbase\n---\n");
        ASSERT_EQ(Qvvol({"help", "base=base.qvd", "base.txt", "/B"}).status, 0);
    }
    std::string Place(const std::string &file, uint32_t line) const {
        return file + ":" + std::to_string(line);
    }
    std::string Line(const Clash &c, const std::string &what) const {
        return Place(c.file, c.line) + ": symbol " + c.symbol + " is the same as " + c.other +
               " at " + Place(c.file, c.otherLine) + ": " + what + "\n";
    }
    std::set<std::string> IndexKeys() const {
        std::set<std::string> keys;
        for (const Entry &e : IndexEntries(Path("HELP.QVX")))
            keys.insert(e.first);
        return keys;
    }
};

TEST_F(Clashes, EveryClashOfARunInOneRun) {
    ASSERT_GT(corpus.clashes.size(), 100u);
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "vim=vim.qvd", "src/*.txt", "/B"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, Banner());
    std::string listed;
    for (const Clash &c : corpus.clashes)
        listed += Line(c, "symbols must differ in more than case");
    listed += "Note: the index ignores case; --skip-clashes leaves an alias that differs from "
              "its topic's symbol only in case out of the index\n"
              "Unable to insert " +
              corpus.clashes[0].symbol + "\n";
    ASSERT_GE(r.err.size(), listed.size());
    EXPECT_EQ(r.err.substr(r.err.size() - listed.size()), listed);
    EXPECT_EQ(Snapshot(), before) << "the run is put back whole";
}

TEST_F(Clashes, SkipClashesLeavesTheAliasesOut) {
    Result r = Qvvol({"help", "vim=vim.qvd", "--skip-clashes", "src/*.txt", "/B"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Clash &c : corpus.clashes) {
        std::string line = Line(c, "left out of the index");
        EXPECT_NE(r.err.find(line), std::string::npos) << line;
    }
    std::set<std::string> keys = IndexKeys();
    for (const Clash &c : corpus.clashes)
        EXPECT_EQ(keys.count(c.symbol), 0u) << c.symbol;
    for (const std::string &s : corpus.kept)
        EXPECT_EQ(keys.count(s), 1u) << s;
    EXPECT_EQ(keys.size(), corpus.kept.size() + 2) << "with Base and Contents";
    // The volume holds what the index names, no header of a clash.
    CheckDatabase();
}

// A volume added twice: every symbol is in the index already, and the
// note says why; nothing changes.
TEST_F(Clashes, VolumeAddedTwiceIsRefusedWhole) {
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "base", "/A"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, "Adding BASE.QVD\n" + Place("base.txt", 1) +
                         ": symbol Base is in the index already\n"
                         "Note: a volume added twice is refused at its first symbol\n"
                         "Unable to insert Base\n");
    EXPECT_EQ(Snapshot(), before);
}

// A volume made elsewhere whose topic has aliases that differ only in
// case: /A refuses it whole, /A --skip-clashes leaves the alias out.
TEST_F(Clashes, AddWithAClashingAlias) {
    Write("src.txt", "");
    std::string src = Dos("src.txt");
    Write("made.qvd", Hdr(1, "printf-b", src, 1) + Hdr(2, "printf-B", src, 2) + Txt("text") + End +
                          Hdr(1, "Other", src, 5) + End);
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "made=made.qvd", "/A"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), "Unable to insert printf-B\n");
    EXPECT_EQ(Snapshot(), before);
    r = Qvvol({"help", "made=made.qvd", "/A", "--skip-clashes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Adding made.qvd\n" + std::string("src.txt") +
                         ":2: symbol printf-B is the same as printf-b at " +
                         std::string("src.txt") + ":1: left out of the index\n");
    std::set<std::string> keys = IndexKeys();
    EXPECT_EQ(keys, (std::set<std::string>{"Base", "Contents", "Other", "printf-b"}));
    // The alias header left in the volume is the same symbol as its
    // topic's entry: the checker finds nothing wrong.
    Result checked = Program("qvcheck", {"help"});
    EXPECT_EQ(checked.status, 0) << checked.out;
}

} // namespace
