// qvcheck end to end: a clean database gives status 0 and no output; each
// kind of problem planted in a small database compiled by the built qvvol
// is reported exactly once, at its file and line; the example help is
// clean; a database that cannot be opened gives status 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "btree/btree.h"
#include "qvvol/e2e.h"

namespace {

using namespace e2e;

// alpha's Contents leads to every topic but Lonely (beta).
const std::string ALPHA = "+++ Contents\n"
                          "%TIntro%T and %Tbeta:Far=far%T\n"
                          "---\n"
                          "+++ Intro\n"
                          "+++ Start\n"
                          "Hello %BWorld%B.\n"
                          "%TFar%T and %Tbeta:Far=far%T\n"
                          "---\n";
const std::string BETA = "+++ Contents\n"
                         "Beta\n"
                         "---\n"
                         "+++ Far\n"
                         "Back to %Talpha:Intro=intro%T and %TStart%T\n"
                         "---\n"
                         "+++ Lonely\n"
                         "Nobody comes here; %Tsee: notes%T is not a volume.\n"
                         "---\n"
                         "+++ see: notes\n"
                         "---\n";
const std::string GAMMA = "+++ Gamma topic\n"
                          "Plain.\n"
                          "---\n";

class Checking : public Scratch {
protected:
    void Build(const std::string &alpha = ALPHA) {
        Write("alpha.txt", alpha);
        Write("beta.txt", BETA);
        Write("gamma.txt", GAMMA);
        ASSERT_EQ(Qvvol({"help", "alpha=ALPHA.QVD", "alpha.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "beta=BETA.QVD", "beta.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "gamma=GAMMA.QVD", "gamma.txt", "/B"}).status, 0);
    }

    Result Qvcheck(const std::vector<std::string> &args) const { return Program("qvcheck", args); }

    // Inserts an index entry beside the compiled ones.
    void PlantEntry(const std::string &key, uint32_t pointer) {
        BTREE *tree = nullptr;
        ASSERT_EQ(BtreeOpen(&tree, Path("HELP.QVX").c_str(), nullptr, nullptr), 1);
        EXPECT_EQ(BtreeInsert(tree, key.c_str(), static_cast<int16_t>(key.size()), pointer), 1);
        BtreeClose(tree);
    }
};

TEST_F(Checking, CleanDatabaseSaysNothing) {
    Build();
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Lonely is reached by no phrase, and gamma's topic by none either.
    r = Qvcheck({"--orphans", "HELP.QVX"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        std::string("beta.txt") + ":7: topic Lonely is reached from no Contents topic\n" +
            std::string("beta.txt") + ":10: topic see: notes is reached from no Contents topic\n" +
            std::string("gamma.txt") + ":1: topic Gamma topic is reached from no Contents topic\n");
}

TEST_F(Checking, DanglingPhrasesInEachForm) {
    std::string alpha = ALPHA;
    alpha.replace(alpha.find("Hello %BWorld%B."), std::string("Hello %BWorld%B.").size(),
                  "Hello %TMissing%T, %Tnowhere=Go%T\n"
                  "%A1E%Tbeta:Gone=gone%T and %Tdelta:Far=x%T");
    Build(alpha);
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string src = std::string("alpha.txt");
    EXPECT_EQ(r.out, src + ":6: no topic Missing for %TMissing%T\n" + src +
                         ":6: no topic nowhere for %Tnowhere=Go%T\n" + src +
                         ":7: no topic Gone in volume beta for %Tbeta:Gone=gone%T\n" + src +
                         ":7: unknown volume delta in %Tdelta:Far=x%T\n");
}

TEST_F(Checking, IndexEntriesThatMissTheirHeaders) {
    Build();
    std::vector<Entry> before = IndexEntries(Path("HELP.QVX"));
    // Far's pointer, from the compiled entries.
    uint32_t far = 0;
    for (const Entry &e : before)
        if (e.first == "Far")
            far = e.second;
    ASSERT_NE(far, 0u);
    PlantEntry("Far", far + 3);                 // into the middle of the header
    PlantEntry("Farther", far);                 // a header of another symbol
    PlantEntry("Far", MakeDataPtr(7, 0, 0, 0)); // a volume the table does not list
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<Entry> after = IndexEntries(Path("HELP.QVX"));
    auto place = [&](const std::string &key, uint32_t pointer) {
        for (size_t i = 0; i < after.size(); i++)
            if (after[i].first == key && after[i].second == pointer)
                return std::to_string(i + 1);
        return std::string("?");
    };
    uint32_t offset = far & HLP_MAX_OFFSET;
    std::string index = std::string("HELP.QVX") + ":";
    EXPECT_EQ(r.out, index + place("Far", far + 3) +
                         ": entry Far points into the middle of a record (offset " +
                         std::to_string(offset + 3) + " of volume beta)\n" + index +
                         place("Far", MakeDataPtr(7, 0, 0, 0)) +
                         ": 1 entry names volume 7, which the volume table does not list\n" +
                         index + place("Farther", far) +
                         ": entry Farther points at the topic Far (offset " +
                         std::to_string(offset) + " of volume beta)\n")
        << r.out;
}

// Two entries of a volume that name each other's topics: the volume has
// as many entries as symbols, with the same keys and the same places, yet
// no symbol has its entry.  Both entries and both headers are reported.
TEST_F(Checking, EntriesThatNameEachOthersTopics) {
    Build();
    uint32_t far = 0, lonely = 0;
    for (const Entry &e : IndexEntries(Path("HELP.QVX"))) {
        far = e.first == "Far" ? e.second : far;
        lonely = e.first == "Lonely" ? e.second : lonely;
    }
    ASSERT_NE(far, 0u);
    ASSERT_NE(lonely, 0u);
    BTREE *tree = nullptr;
    ASSERT_EQ(BtreeOpen(&tree, Path("HELP.QVX").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(BtreeDelete(tree, "Far", 3, far), 1);
    EXPECT_EQ(BtreeDelete(tree, "Lonely", 6, lonely), 1);
    EXPECT_EQ(BtreeInsert(tree, "Far", 3, lonely), 1);
    EXPECT_EQ(BtreeInsert(tree, "Lonely", 6, far), 1);
    BtreeClose(tree);
    std::vector<Entry> after = IndexEntries(Path("HELP.QVX"));
    auto place = [&](const std::string &key) {
        for (size_t i = 0; i < after.size(); i++)
            if (after[i].first == key)
                return std::to_string(i + 1);
        return std::string("?");
    };
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    auto offset = [](uint32_t p) { return std::to_string(p & HLP_MAX_OFFSET); };
    EXPECT_EQ(r.out, "HELP.QVX:" + place("Far") +
                         ": entry Far points at the topic Lonely (offset " + offset(lonely) +
                         " of volume beta)\n" + "HELP.QVX:" + place("Lonely") +
                         ": entry Lonely points at the topic Far (offset " + offset(far) +
                         " of volume beta)\n" + "beta.txt:4: topic Far is not in the index\n" +
                         "beta.txt:7: topic Lonely is not in the index\n");
}

// Entries at each kind of record but a first header, and past the end:
// each is told by what stands at its place.
TEST_F(Checking, EntriesAtEachKindOfRecord) {
    Build();
    std::string alpha = Read("ALPHA.QVD");
    size_t start = alpha.find(std::string("\xFF\x02", 2)); // Start, Intro's alias
    size_t text = alpha.find(Txt("Hello %BWorld%B."));
    size_t end = alpha.find(End, text);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    struct Case {
        const char *key;
        size_t offset;
        const char *fault;
    } cases[] = {
        {"Zalias", start, "points at an alias header, not its topic's first header"},
        {"Zend", end, "points at an end of topic, not a topic header"},
        {"Zpast", alpha.size() + 10, "points past the end of its volume"},
        {"Ztext", text, "points at a text line, not a topic header"},
    };
    for (const Case &c : cases)
        PlantEntry(c.key, MakeDataPtr(0, static_cast<uint32_t>(c.offset), 0, 0)); // alpha
    size_t entries = IndexEntries(Path("HELP.QVX")).size();
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string want;
    for (size_t i = 0; i < 4; i++)
        want += std::string("HELP.QVX") + ":" + std::to_string(entries - 3 + i) + ": entry " +
                cases[i].key + " " + cases[i].fault + " (offset " +
                std::to_string(cases[i].offset) + " of volume alpha)\n";
    EXPECT_EQ(r.out, want);
}

TEST_F(Checking, VolumeFilesAndTableLines) {
    Build();
    std::string gamma = Read("GAMMA.QVD");
    // Volume 3 (gamma; 1 is the Contents volume) deleted: its entries go, its line becomes a free slot;
    // the line written back names the file again, whose topics the index no
    // longer holds.
    ASSERT_EQ(Qvvol({"help", "gamma=GAMMA.QVD", "/D"}).status, 0);
    std::vector<std::string> table = TableLines(Read("HELP.QVV"));
    ASSERT_EQ(table[3], "");
    table[3] = "gamma=GAMMA.QVD";
    std::string text;
    for (const std::string &l : table)
        text += l + "\r\n";
    Write("HELP.QVV", text);
    Write("GAMMA.QVD", gamma);
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              std::string("HELP.QVV") + ":4: volume gamma: none of its 1 topics is in the index\n");

    // A volume file gone: its table line, once.
    std::filesystem::remove(Path("GAMMA.QVD"));
    std::filesystem::remove(Path("BETA.QVD"));
    r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, std::string("HELP.QVV") + ":3: volume beta: cannot read its file " +
                         Dos("BETA.QVD") + "\n" + std::string("HELP.QVV") +
                         ":4: volume gamma: cannot read its file GAMMA.QVD\n");
}

TEST_F(Checking, ContentsAndHeadersAgainstTheIndex) {
    Build();
    // A Contents volume that no longer matches its topics.
    std::string table = Read("HELP.QVV");
    std::string cts = "CTS00000.QVD";
    ASSERT_NE(table.find(cts), std::string::npos);
    Write(cts, Read(cts) + Txt("stray"));
    // A topic appended to gamma's file without an index entry.
    Write("GAMMA.QVD", Read("GAMMA.QVD") + Hdr(1, "Extra", Dos("gamma.txt"), 9) + End);
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, std::string("gamma.txt") + ":9: topic Extra is not in the index\n" +
                         std::string("HELP.QVV") +
                         ":2: the Contents volume does not match the Contents topics of the "
                         "volumes\n");
}

TEST_F(Checking, DamagedRecordsAndDamagedIndex) {
    Build();
    std::string gamma = Read("GAMMA.QVD");
    Write("GAMMA.QVD", gamma.substr(0, gamma.size() - 2));
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(std::string("HELP.QVV") + ":4: volume gamma: damaged record at offset "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // beta damaged in its first text line: the entries of its topics
    // beyond, the Contents volume made from it, go unreported; one line.
    Write("GAMMA.QVD", gamma);
    std::string beta = Read("BETA.QVD");
    size_t text = beta.find(Txt("Beta"));
    ASSERT_NE(text, std::string::npos);
    beta[text + 5] = 'X';
    Write("BETA.QVD", beta);
    r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("HELP.QVV") + ":3: volume beta: damaged record at offset " +
                         std::to_string(text) + "\n");

    // An index whose root lies outside it: opened as damaged, one line.
    std::string index = Read("HELP.QVX");
    index[4] = '\x7F';
    Write("HELP.QVX", index);
    r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(std::string("HELP.QVX") + ":0: the index is damaged: ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// A journal beside the index: a run under way (or cut short) is said, and
// left alone for the volume manager to put back.
TEST_F(Checking, AJournalIsReportedAndLeftAlone) {
    Build();
    Write("HELP.QVJ", "QVJRNL01");
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("HELP.QVX") +
                         ":0: a run of the volume manager is under way, or ended "
                         "before it was done (" +
                         std::string("HELP.QVJ") + "); its next run puts it back\n");
    EXPECT_EQ(Read("HELP.QVJ"), "QVJRNL01");
}

TEST_F(Checking, StatusesOfTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *err; // the start of standard error
    } cases[] = {
        {{}, 2, "qvcheck: no help index given"},
        {{"--bogus", "help"}, 2, "qvcheck: unknown option --bogus"},
        {{"help", "more"}, 2, "qvcheck: unexpected argument more"},
        {{"nothere"}, 2, "qvcheck: cannot open the help database nothere"},
        {{"--version"}, 0, ""},
    };
    for (const Case &c : cases) {
        Result r = Qvcheck(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err);
    }
    Result help = Qvcheck({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qvcheck [options] INDEX\n", 0), 0u);
}

// A lost index is named, with the way back; so is a lost table; and a
// database with neither says so.
TEST_F(Checking, MissingFilesAreNamed) {
    Build();
    std::filesystem::rename(Path("HELP.QVX"), Path("saved.qvx"));
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvcheck: the help index " + Dos("HELP.QVX") +
                         " is missing; its volume table is there: run qvcheck --rebuild help\n");
    EXPECT_EQ(r.out, "");
    std::filesystem::rename(Path("saved.qvx"), Path("HELP.QVX"));
    std::filesystem::rename(Path("HELP.QVV"), Path("saved.qvv"));
    r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvcheck: the volume table " + Dos("HELP.QVV") +
                         " of the help database help is missing\n");
    std::filesystem::remove(Path("HELP.QVX"));
    r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qvcheck: cannot open the help database help: neither its help index " +
                         Dos("HELP.QVX") + " nor its volume table " + Dos("HELP.QVV") +
                         " is there\n");
}

// Without a Contents topic --orphans says so in one line instead of
// listing every topic.
TEST_F(Checking, OrphansWithoutAContentsTopic) {
    Write("plain.txt", "+++ One\n%TTwo%T\n---\n+++ Two\n---\n+++ Three\n---\n");
    ASSERT_EQ(Qvvol({"help", "plain=plain.qvd", "plain.txt", "/B"}).status, 0);
    Result r = Qvcheck({"--orphans", "help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("HELP.QVX") +
                         ":0: no topic is named Contents, so no topic is reached from one; a "
                         "topic +++ Contents that leads to the others gives --orphans its start\n");
}

// A symbol an earlier topic of the same volume holds: the later topic
// cannot be reached by it; in another volume it can (the reader chooses).
TEST_F(Checking, UnreachableTopics) {
    Build();
    Write("delta.txt", "+++ A\nfirst\n---\n+++ a\n+++ Other\nsecond\n---\n+++ Intro\n---\n");
    ASSERT_EQ(Qvvol({"help", "delta=DELTA.QVD", "delta.txt", "/B"}).status, 0);
    Result r = Qvcheck({"help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("delta.txt") + ":4: topic a cannot be reached: A at " +
                         std::string("delta.txt") + ":1 takes its symbol\n");
}

// The example help, built as scripts/run-example.sh builds it, is clean.
TEST_F(Checking, ExampleHelpIsClean) {
    std::string build = "env QV_SCREEN=headless " +
                        Quote(std::string(QV_SOURCE_DIR) + "/examples/build.sh") + " " +
                        Quote(Bin("qvvol")) + " " + Quote(dir) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    Result r = Qvcheck({"quorvane"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    r = Qvcheck({"--orphans", "quorvane"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
