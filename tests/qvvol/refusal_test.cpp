// Runs that would destroy the database are refused and leave every file
// of it byte for byte as it was: a user volume named "Contents", a move
// onto a file of the same database, and a database that lost its index
// or its volume table.
#include <map>

#include "qvvol/e2e.h"
#include "support/journal_text.h"

using namespace e2e;

namespace {

class Refusal : public Scratch {
protected:
    // Two volumes and the Contents volume (numbers 0, 1 and 2).
    void SetUp() override {
        Scratch::SetUp();
        Write("one.txt", "+++ First\nfirst text\n---\n");
        Write("two.txt", "+++ Second\nsecond text\n---\n");
        ASSERT_EQ(Qvvol({"help", "one=one.qvd", "one.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "two=two.qvd", "two.txt", "/B"}).status, 0);
    }
};

TEST_F(Refusal, ContentsIsNoVolumeSymbol) {
    Write("toc.txt", "+++ Mine\nmy text\n---\n");
    std::map<std::string, std::string> before = Snapshot();
    const std::vector<std::vector<std::string>> runs = {
        {"help", "contents=toc.qvd", "toc.txt", "/B"},
        {"help", "CONTENTS=toc.qvd", "toc.txt", "/B"},
        {"help", "contents", "toc.txt", "/B"},
        {"help", "Contents=" + Dos("CTS00000.QVD"), "/A"},
        {"help", "cOnTeNtS=one.qvd", "/A"},
    };
    for (const auto &args : runs) {
        SCOPED_TRACE(args[1] + " " + args.back());
        Result r = Qvvol(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is kept for the Contents volume"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(), before);
    }
    // Nor is a new database made for it.
    std::filesystem::create_directories(Path("fresh"));
    EXPECT_EQ(Qvvol({"fresh/help", "contents=toc.qvd", "toc.txt", "/B"}).status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(Path("fresh")));
}

TEST_F(Refusal, MoveOntoAFileOfTheDatabase) {
    std::map<std::string, std::string> before = Snapshot();
    const std::vector<std::string> targets = {
        "help.qvx", "HELP.QVV", "help.qv$", "CTS00000.QVD", "two.qvd", Dos("TWO.QVD"),
    };
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        // Up, Enter answers "File already exists! Overwrite?" with Yes.
        Result r = Qvvol({"help", "one", target, "/M"}, "QV_KEYS=Up,Enter");
        EXPECT_NE(r.err.find("is a file of the help database"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(), before);
    }
    // The same answer replaces a file that is not the database's.
    Write("other.qvd", "other");
    EXPECT_EQ(Qvvol({"help", "one", "other.qvd", "/M"}, "QV_KEYS=Up,Enter").status, 0);
    EXPECT_EQ(Read("OTHER.QVD"), before["ONE.QVD"]);
    EXPECT_FALSE(Exists("ONE.QVD"));
}

TEST_F(Refusal, HalfADatabaseIsNotReplaced) {
    Write("three.txt", "+++ Third\n---\n");
    for (const char *lost : {"HELP.QVV", "HELP.QVX"}) {
        SCOPED_TRACE(lost);
        std::string kept = Read(lost);
        std::filesystem::remove(Path(lost));
        std::map<std::string, std::string> before = Snapshot();
        const std::vector<std::vector<std::string>> runs = {
            {"help", "three=three.qvd", "three.txt", "/B"},
            {"help", "one", "/A"},
            {"help", "one", "/D"},
            {"help", "one", "new.qvd", "/M"},
            {"help"},
        };
        for (const auto &args : runs) {
            Result r = Qvvol(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, Banner());
            EXPECT_EQ(r.err, "Can't open help\n");
            EXPECT_EQ(Snapshot(), before);
        }
        Write(lost, kept);
    }
    CheckDatabase();
}

// A journal planted beside the database, naming files in another
// directory: the next run puts the database back and leaves those files
// as they were (followed blindly, they would be cut, deleted or moved).
TEST_F(Refusal, APlantedJournalTouchesNoFileOutsideTheDatabase) {
    for (const char *f : {"AWAY/CUT", "AWAY/GONE", "AWAY/MOVED", "AWAY/LATER"})
        Write(f, std::string("the user's ") + f);
    std::map<std::string, std::string> before = Snapshot();
    const std::string table = Read("HELP.QVV");
    JournalText j;
    j.File(0, true, static_cast<uint32_t>(table.size()), Dos("HELP.QVV"));
    j.Bytes(0, 0, table);
    j.File(1, true, 0, Dos("AWAY/CUT"));
    j.File(2, false, 0, Dos("AWAY/GONE"));
    j.Move(Dos("HELP.QVX"), Dos("AWAY/MOVED"));
    j.DeleteLater(Dos("AWAY/LATER"));
    Write("HELP.QVJ", j.Owned(Path("HELP.QVJ")));
    Result r = Qvvol({"help", "two", "/D"}); // a run opens the database
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("outside the help database"), std::string::npos)
        << r.out << r.err;
    for (const char *f : {"AWAY/CUT", "AWAY/GONE", "AWAY/MOVED", "AWAY/LATER"})
        EXPECT_EQ(Read(f), before[f]) << f;
    EXPECT_FALSE(Exists("HELP.QVJ"));
    CheckDatabase();
}

// A journal that is not its own file's (planted, or copied from another
// database) or not whole is acted on in no part: it is kept aside, the run
// is refused with a message that names the rebuild, and the rebuild then
// makes the database whole.
TEST_F(Refusal, AJournalThatCannotBeTrustedIsKeptAsideAndNothingDone) {
    const std::string table = Read("HELP.QVV");
    JournalText j; // a table of nothing: followed, it would cut the table
    j.File(0, true, 0, Dos("HELP.QVV"));
    Write("SOMEWHERE", "");
    const std::string planted = j.Owned(Path("SOMEWHERE")); // another file's identity
    for (const std::string &journal : {planted, planted.substr(0, 20) + "X" + planted.substr(21)}) {
        Write("HELP.QVJ", journal);
        std::map<std::string, std::string> before = Snapshot();
        Result r = Qvvol({"help", "two", "/D"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("The journal " + Dos("HELP.QVJ") +
                             " cannot be trusted: it is kept as " + Dos("HELP.QVU")),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("run qvcheck --rebuild on it"), std::string::npos) << r.err;
        before.erase("HELP.QVJ");
        before["HELP.QVU"] = journal;
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_EQ(Read("HELP.QVV"), table);
    EXPECT_EQ(Program("qvcheck", {"--rebuild", "help"}).status, 0);
    EXPECT_EQ(Qvvol({"help", "two", "/D"}).status, 0);
    CheckDatabase();
}

} // namespace
