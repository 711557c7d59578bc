// The volume operations end to end: qvvol /A, /D and /M on volumes made by
// /B, headless, with scripted answers to the questions (QV_KEYS), moves
// across drive mappings and host file systems, and the Contents volume
// that every run rebuilds.  After each run the index, the volume table and
// the volumes must agree.
#include <cstdlib>
#include <filesystem>

#include "help/hlp.h"
#include "help/xbtree.h"
#include "platform/hostfs.h"
#include "qvvol/e2e.h"
#include "util/file.h"

using namespace e2e;

namespace {

const std::string CONTENTS_HDR = Hdr(1, "Contents", "Contents", 0);
const std::string TOPICS = "+++ Alpha\n+++ First\none\n\n---\n+++ Beta\ntwo\n---\n";

class Volops : public Scratch {
protected:
    std::string shm; // a directory on another file system, when there is one

    void TearDown() override {
        RemoveScratchDir(shm);
        Scratch::TearDown();
    }
    // Compiles text into the volume sym=<file> of the database index.
    void Build(const std::string &sym, const std::string &file, const std::string &text,
               const std::string &index = "help") {
        Write(sym + ".txt", text);
        Result r = Qvvol({index, sym + "=" + file, sym + ".txt", "/B"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::vector<std::string> Table(const std::string &index = "HELP") const {
        return TableLines(Read(index + ".QVV"));
    }
    bool OtherFileSystem() {
        shm = MakeMemoryScratchDir("qvmove");
        if (shm.empty())
            return false;
        return std::filesystem::space(shm).capacity != std::filesystem::space(dir).capacity;
    }
    // The lines of a topic, looked up in the database as the viewer does.
    std::vector<std::string> TopicLines(const std::string &symbol, const std::string &drives = "") {
        std::vector<std::string> lines;
        std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        if (!drives.empty())
            setenv("QV_DRIVES", drives.c_str(), 1);
        HostFsReset();
        Hlp *hlp = HlpOpen("help");
        HlpLocation loc{};
        if (hlp != nullptr &&
            HlpLookupTopic(hlp, nullptr, symbol.c_str(), BTREE_EXACT, &loc) == 0) {
            hlp->curVol = loc.volume;
            char buf[HLP_LINE_BUFFER];
            for (int32_t at = static_cast<int32_t>(loc.offset); at != -1;) {
                buf[0] = '\x01';
                at = HlpGetNextLine(hlp, at, buf, &loc);
                if (buf[0] != '\x01')
                    lines.push_back(buf);
            }
        }
        if (hlp != nullptr)
            HlpClose(hlp);
        unsetenv("QV_DRIVES");
        HostFsReset();
        std::filesystem::current_path(cwd);
        return lines;
    }
};

// ---------------------------------------------------------------- /A

TEST_F(Volops, AddEntersEverySymbolAndASecondAddEndsTheRun) {
    Build("orig", "orig.qvd", TOPICS, "src");
    std::filesystem::copy_file(Path("ORIG.QVD"), Path("COPY.QVD"));
    Result r = Qvvol({"help", "copy", "/A"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("Adding COPY.QVD\n"), std::string::npos) << r.err;
    std::vector<Entry> entries = CheckDatabase();
    // Aliases get their topic's pointer; CTS00000 belongs to the source's index.
    std::vector<Entry> want = {{"Alpha", MakeDataPtr(0, 0, 0, 0)},
                               {"Beta", 0},
                               {"Contents", MakeDataPtr(1, 0, 0, 0)},
                               {"First", MakeDataPtr(0, 0, 0, 0)}};
    want[1].second = VolumeHeaders(Read("COPY.QVD"), 0)[2].second;
    EXPECT_EQ(entries, want);
    EXPECT_EQ(Table(), (std::vector<std::string>{"copy=" + Dos("COPY.QVD"),
                                                 "Contents=" + Dos("CTS00001.QVD")}));
    EXPECT_EQ(TopicLines("first"), (std::vector<std::string>{"one", ""}));

    std::string table = Read("HELP.QVV");
    r = Qvvol({"help", "copy", "/A"});
    EXPECT_EQ(r.status, 8);
    EXPECT_NE(r.err.find("Unable to insert Alpha\n"), std::string::npos) << r.err;
    EXPECT_EQ(CheckDatabase(), want);
    EXPECT_EQ(Read("HELP.QVV"), table);
}

TEST_F(Volops, AddOfAMissingVolumeCreatesItEmpty) {
    Result r = Qvvol({"help", "empty", "/A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists("EMPTY.QVD"));
    EXPECT_EQ(Read("EMPTY.QVD"), "");
    EXPECT_EQ(Table()[0], "empty=" + Dos("EMPTY.QVD"));
    CheckDatabase();
}

// ---------------------------------------------------------------- /D

TEST_F(Volops, DeleteFreesTheSlotForTheNextVolume) {
    Build("one", "one.qvd", TOPICS);
    Build("two", "two.qvd", "+++ Gamma\nthree\n---\n");
    ASSERT_EQ(Table().size(), 3u); // one, Contents, two
    Result r = Qvvol({"help", "one", "/D"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("Deleting ONE.QVD\n"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("ONE.QVD"));
    std::vector<std::string> table = Table();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], "");
    EXPECT_EQ(table[2], "two=" + Dos("TWO.QVD"));
    // Every entry of the volume is gone, aliases included.
    EXPECT_EQ(CheckDatabase(), (std::vector<Entry>{{"Contents", MakeDataPtr(1, 0, 0, 0)},
                                                   {"Gamma", MakeDataPtr(2, 0, 0, 0)}}));

    // The next volume takes the free slot; the old entries stay deleted.
    Build("three", "three.qvd", "+++ Delta\nfour\n---\n");
    EXPECT_EQ(Table()[0], "three=" + Dos("THREE.QVD"));
    EXPECT_EQ(CheckDatabase().size(), 3u);
    EXPECT_EQ(TopicLines("Delta"), (std::vector<std::string>{"four"}));
    EXPECT_TRUE(TopicLines("Alpha").empty());
}

TEST_F(Volops, DeletedEntriesAreRevivedByAddingTheVolumeAgain) {
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    ASSERT_EQ(Qvvol({"help", "one", "/D"}).status, 0);
    Write("ONE.QVD", bytes);
    Result r = Qvvol({"help", "one", "/A"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Table()[0], "one=" + Dos("ONE.QVD"));
    EXPECT_EQ(CheckDatabase().size(), 4u);
}

TEST_F(Volops, DeleteOfAVolumeWithoutFile) {
    Build("one", "one.qvd", TOPICS);
    Result r = Qvvol({"help", "ghost", "/D"});
    EXPECT_EQ(r.status, 1); // nothing asked for was done
    EXPECT_NE(r.err.find("Unable to open ghost=GHOST.QVD\n"), std::string::npos) << r.err;
    // The lookup entered it in the table, and there it stays.
    EXPECT_EQ(Table().back(), "ghost=" + Dos("GHOST.QVD"));
    EXPECT_EQ(CheckDatabase().size(), 4u);
}

// ---------------------------------------------------------------- /M

TEST_F(Volops, MoveToANewName) {
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    std::vector<Entry> before = CheckDatabase();
    // The new name is used as given, without an extension added.
    Result r = Qvvol({"help", "one", "renamed", "/M"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "Moving ONE.QVD to RENAMED\n");
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Read("RENAMED"), bytes);
    EXPECT_EQ(Table()[0], "one=" + Dos("RENAMED"));
    EXPECT_EQ(CheckDatabase(), before);
    EXPECT_EQ(TopicLines("Beta"), (std::vector<std::string>{"two"}));
}

TEST_F(Volops, MoveIntoDirectoriesThatDoNotExist) {
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    // Two missing levels: one question each, Yes preselected.
    Result r = Qvvol({"help", "one", "new/deeper/one.qvd", "/M"}, "QV_KEYS=Enter,Enter");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read("NEW/DEEPER/ONE.QVD"), bytes);
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Table()[0], "one=" + Dos("NEW/DEEPER/ONE.QVD"));
    EXPECT_EQ(TopicLines("Alpha"), (std::vector<std::string>{"one", ""}));
}

TEST_F(Volops, RefusingTheDirectoryKeepsEverything) {
    Build("one", "one.qvd", TOPICS);
    std::string table = Read("HELP.QVV");
    Result r = Qvvol({"help", "one", "missing/one.qvd", "/M"}, "QV_KEYS=Down,Enter");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("MISSING"));
    EXPECT_TRUE(Exists("ONE.QVD"));
    EXPECT_EQ(Read("HELP.QVV"), table);
}

TEST_F(Volops, MoveOntoAnExistingFile) {
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    Write("TAKEN.QVD", "someone else's");
    std::string table = Read("HELP.QVV");
    // "No" is preselected: both files stay.
    Result r = Qvvol({"help", "one", "taken.qvd", "/M"}, "QV_KEYS=Enter");
    EXPECT_NE(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_EQ(Read("TAKEN.QVD"), "someone else's");
    EXPECT_EQ(Read("ONE.QVD"), bytes);
    EXPECT_EQ(Read("HELP.QVV"), table);
    // Yes replaces it.
    r = Qvvol({"help", "one", "taken.qvd", "/M"}, "QV_KEYS=Up,Enter");
    EXPECT_EQ(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_EQ(Read("TAKEN.QVD"), bytes);
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Table()[0], "one=" + Dos("TAKEN.QVD"));
    CheckDatabase();
}

// A volume whose file is missing is not moved: refused before anything is
// asked, the file of the new name kept, the run put back (status 1).
TEST_F(Volops, MoveOfAMissingFileAsksNothingAndKeepsTheDestination) {
    Build("one", "one.qvd", TOPICS);
    Write("keep.qvd", "kept");
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "a=a.qvd", "keep.qvd", "/M"}, "QV_KEYS=Up,Enter");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, "Moving A.QVD to keep.qvd\nUnable to move A.QVD: there is no such file\n");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Volops, MoveRefusals) {
    Build("one", "one.qvd", TOPICS);
    std::filesystem::create_directory(Path("ADIR.QVD"));
    Result r = Qvvol({"help", "one", "adir.qvd", "/M"});
    EXPECT_NE(r.err.find("File already exists as a directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unable to move file"), std::string::npos);
    // Onto itself: nothing to do, nothing lost.
    std::string bytes = Read("ONE.QVD");
    r = Qvvol({"help", "one", "one.qvd", "/M"}, "QV_KEYS=Up,Enter");
    EXPECT_EQ(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_EQ(Read("ONE.QVD"), bytes);
    EXPECT_EQ(Table()[0], "one=" + Dos("ONE.QVD"));
}

// Onto drive D, mapped to another host directory (on another file system
// when the machine has one), into a directory that does not exist yet: the
// rename fails, the copy cannot create the file, the question is asked.
TEST_F(Volops, MoveAcrossDriveMappings) {
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    std::string other;
    if (OtherFileSystem()) {
        other = shm;
    } else {
        other = dir + "/elsewhere";
        std::filesystem::create_directory(other);
    }
    std::string drives = "D=" + other;
    // Refused, the source stays.
    Result r = Qvvol({"help", "one", "D:\\NEW\\ONE.QVD", "/M"},
                     Quote("QV_DRIVES=" + drives) + " QV_KEYS=Down,Enter");
    EXPECT_NE(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(other + "/NEW"));
    EXPECT_EQ(Read("ONE.QVD"), bytes);
    // A drive whose directory is missing cannot take the copy.
    r = Qvvol({"help", "one", "E:\\NEW\\ONE.QVD", "/M"},
              Quote("QV_DRIVES=E=" + dir + "/gone") + " QV_KEYS=Enter");
    EXPECT_NE(r.err.find("Couldn't copy file to different drive"), std::string::npos) << r.err;
    EXPECT_EQ(Read("ONE.QVD"), bytes);
    EXPECT_EQ(Table()[0], "one=" + Dos("ONE.QVD"));

    r = Qvvol({"help", "one", "D:\\NEW\\ONE.QVD", "/M"},
              Quote("QV_DRIVES=" + drives) + " QV_KEYS=Enter");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Couldn't"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(other + "/NEW/ONE.QVD"), bytes);
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Table()[0], "one=D:\\NEW\\ONE.QVD");
    EXPECT_EQ(TopicLines("Beta", drives), (std::vector<std::string>{"two"}));
}

// One drive, two host file systems: no rename crosses them, so the move
// is a copy.
TEST_F(Volops, MoveAcrossFileSystemsOfOneDrive) {
    if (!OtherFileSystem())
        GTEST_SKIP() << "no second file system";
    Build("one", "one.qvd", TOPICS);
    std::string bytes = Read("ONE.QVD");
    std::string target = DosName(shm + "/one.qvd");
    Result r = Qvvol({"help", "one", target, "/M"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(shm + "/ONE.QVD"), bytes);
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Table()[0], "one=" + target);
    EXPECT_EQ(TopicLines("Alpha"), (std::vector<std::string>{"one", ""}));
}

// ---------------------------------------------------------------- Contents

TEST_F(Volops, ContentsOfADatabaseWithoutContentsTopics) {
    Build("one", "one.qvd", TOPICS);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR);
    EXPECT_EQ(Read("CTS00000.QVD").size(), 30u);
    EXPECT_EQ(Table()[1], "Contents=" + Dos("CTS00000.QVD"));
    std::vector<Entry> entries = CheckDatabase();
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{"Contents", MakeDataPtr(1, 0, 0, 0)}),
              entries.end());
}

TEST_F(Volops, ContentsJoinsTheVolumesInIndexOrder) {
    Build("one", "one.qvd", "+++ Contents\nc1\nc2\nc3\n---\n+++ X\nx\n---\n");
    Build("two", "two.qvd", "+++ Y\ny\n---\n");
    Build("three", "three.qvd", "+++ Contents\nd1\n\nd3\n---\n");
    EXPECT_EQ(Read("CTS00000.QVD"),
              CONTENTS_HDR + Txt("c1") + Txt("c2") + Txt("c3") + Txt("d1") + Txt("") + Txt("d3"));
    Result r = Qvvol({"help", "anything"}); // no directive: usage, and the rebuild
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("CTS00000.QVD"),
              CONTENTS_HDR + Txt("c1") + Txt("c2") + Txt("c3") + Txt("d1") + Txt("") + Txt("d3"));
    EXPECT_EQ(Table()[1], "Contents=" + Dos("CTS00000.QVD"));
    EXPECT_EQ(Table().size(), 4u);
    CheckDatabase();
}

TEST_F(Volops, ContentsTakesTheNextNumberAndKeepsIt) {
    Write("CTS00000.QVD", "another index's");
    Build("one", "one.qvd", "+++ Contents\nc1\n---\n");
    EXPECT_EQ(Read("CTS00000.QVD"), "another index's");
    EXPECT_EQ(Read("CTS00001.QVD"), CONTENTS_HDR + Txt("c1"));
    for (int run = 0; run < 3; run++) {
        Result r = Qvvol({"help", "x"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Table(), (std::vector<std::string>{"one=" + Dos("ONE.QVD"),
                                                     "Contents=" + Dos("CTS00001.QVD")}));
        EXPECT_EQ(Read("CTS00001.QVD"), CONTENTS_HDR + Txt("c1"));
    }
    EXPECT_FALSE(Exists("CTS00002.QVD"));
    // Deleting the volume with the Contents topic empties the Contents volume.
    ASSERT_EQ(Qvvol({"help", "one", "/D"}).status, 0);
    EXPECT_EQ(Read("CTS00001.QVD"), CONTENTS_HDR);
    CheckDatabase();
}

} // namespace
