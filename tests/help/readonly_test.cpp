// A help database opened for reading only: on files that may not be
// written (the platform seam makes every open for writing fail, as read-only
// media do, also for root) lookups and line reading work, every change
// through the handle is refused, and neither the close nor an exit writes
// a byte: the files stay byte for byte and their times unchanged.
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/seam.h"
#include "util/journal.h"
#include "xbtree_fixture.h"

namespace {

using namespace xbt;

std::string Topic(const std::string &symbol, int lines) {
    std::string bytes = Hdr(1, symbol, SRC, 1);
    for (int i = 0; i < lines; i++)
        bytes += Txt(symbol + " line " + std::to_string(i));
    return bytes + End;
}

class ReadOnly : public Database {
protected:
    static constexpr int TOPICS = 300; // enough for an index of two levels
    std::vector<uint32_t> offsets;
    FileTimes before;

    void SetUp() override {
        Database::SetUp();
        std::string volume;
        for (int i = 0; i < TOPICS; i++) {
            offsets.push_back(static_cast<uint32_t>(volume.size()));
            volume += Topic(Name(i), 2);
        }
        ASSERT_EQ(AddVolume("main", volume), 0);
        for (int i = 0; i < TOPICS; i++)
            Insert(Name(i), MakeDataPtr(0, offsets[static_cast<size_t>(i)], 0, 0));
        hlp->changed = 1;
        HlpClose(hlp);
        hlp = nullptr;
        before = FilesWithTimes(dir);
        ASSERT_TRUE(before.count("HELP.QVX") && before.count("HELP.QVV") &&
                    before.count("MAIN.QVD"));
        SeamReset();
        SeamReadOnlyFiles(true);
    }
    void TearDown() override {
        SeamReset();
        hlpJournalRuns = 0;
        Database::TearDown();
    }
    static std::string Name(int i) { return "Topic " + std::to_string(i); }

    // The topic's lines as read through the handle.
    std::vector<std::string> Lines(Hlp *db, const std::string &symbol) {
        HlpLocation loc{};
        std::vector<std::string> lines;
        if (HlpLookupTopic(db, "main", symbol.c_str(), 1, &loc) != 0)
            return lines;
        db->curVol = loc.volume;
        char buf[HLP_LINE_BUFFER];
        for (int32_t at = static_cast<int32_t>(loc.offset); at != -1;) {
            at = HlpGetNextLine(db, at, buf, &loc);
            lines.push_back(buf);
        }
        HlpCloseVol(db, loc.volume);
        return lines;
    }
};

TEST_F(ReadOnly, TheWritersOpenFailsWhereTheReadersWorks) {
    EXPECT_EQ(HlpOpen("help"), nullptr);
    Hlp *db = HlpOpenReadOnly("help");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->readOnly, 1);
    EXPECT_EQ(db->volCount, 1);
    for (int i : {0, 1, 150, TOPICS - 1}) {
        std::string s = Name(i);
        EXPECT_EQ(Lines(db, s), (std::vector<std::string>{s + " line 0", s + " line 1"})) << s;
    }
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(db, "main", "No such topic", 1, &loc), 1);
    HlpClose(db);
    SeamReset();
    EXPECT_EQ(FilesWithTimes(dir), before);
}

TEST_F(ReadOnly, ChangesThroughTheHandleAreRefused) {
    Hlp *db = HlpOpenReadOnly("help");
    ASSERT_NE(db, nullptr);
    BTREE *index = db->index;
    const std::string first = Name(0), fresh = "A new topic";
    EXPECT_EQ(BtreeInsert(index, fresh.c_str(), static_cast<int16_t>(fresh.size()), 1), 0);
    EXPECT_EQ(BtreeDelete(index, first.c_str(), static_cast<int16_t>(first.size()),
                          MakeDataPtr(0, 0, 0, 0)),
              0);
    EXPECT_EQ(HlpBtreeDelete(index, first.c_str(), static_cast<int16_t>(first.size()), 0), 0);
    uint32_t datum = 0;
    ASSERT_EQ(BtreeSearch(index, first.c_str(), static_cast<int16_t>(first.size()), 1, &datum), 1);
    EXPECT_EQ(BtreeDeleteCurrent(index), 0);
    EXPECT_EQ(index->hdrChanged, 0);
    char file[HLP_NAME_SIZE] = "OTHER.QVD";
    EXPECT_EQ(HlpAddVol(db, "other", file), -1);
    std::snprintf(file, sizeof file, "MAIN.QVD");
    EXPECT_EQ(HlpDeleteVol(db, "main", file), -1);
    EXPECT_EQ(HlpOpenVol(db, 0, 2), -1);
    EXPECT_EQ(HlpCreateVol(db, 0), -1);
    db->changed = 1; // as a writer would mark it
    EXPECT_EQ(HlpVolWrite(db), -1);
    // The refusals changed nothing that reading sees.
    EXPECT_EQ(Lines(db, first).size(), 2u);
    EXPECT_EQ(db->volCount, 1);
    HlpClose(db);
    SeamReset();
    EXPECT_EQ(FilesWithTimes(dir), before);
}

TEST_F(ReadOnly, AnExitWithTheDatabaseOpenWritesNothing) {
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        SeamReset(); // writable files: only the handle keeps it from writing
        Hlp *db = HlpOpenReadOnly("help");
        if (db == nullptr)
            std::exit(3);
        std::vector<std::string> lines = Lines(db, Name(7));
        // A table changed in memory, as a writer would change it: still
        // nothing is written.
        db->volumes[0].symbol[0] = 'M';
        db->changed = 1;
        std::exit(lines.size() == 2 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SeamReset();
    EXPECT_EQ(FilesWithTimes(dir), before);
}

TEST_F(ReadOnly, AJournalBesideTheIndexIsLeftAsItIsAndNothingIsRead) {
    // As the volume manager would leave it had it been killed mid-run (no
    // run holds the database's lock): a reader leaves it even in a program
    // that records runs, and reads nothing of the mid-state.
    Spit(dir + "/HELP.QVJ", "QVJRNL01 not put back by a reader");
    HostFsReset();
    SeamReset();
    before = FilesWithTimes(dir);
    SeamReadOnlyFiles(true);
    hlpJournalRuns = 1;
    EXPECT_EQ(HlpOpenReadOnly("help"), nullptr);
    EXPECT_EQ(journalState, JOURNAL_IDLE);
    SeamReset();
    EXPECT_EQ(FilesWithTimes(dir), before);
}

TEST_F(ReadOnly, ATableLeftUnderItsNewNameIsReadThere) {
    SeamReset();
    std::filesystem::rename(dir + "/HELP.QVV", dir + "/HELP.QV$");
    HostFsReset();
    before = FilesWithTimes(dir);
    SeamReadOnlyFiles(true);
    Hlp *db = HlpOpenReadOnly("help");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->volCount, 1);
    EXPECT_EQ(Lines(db, Name(9)).size(), 2u);
    HlpClose(db);
    SeamReset();
    EXPECT_EQ(FilesWithTimes(dir), before);
}

TEST_F(ReadOnly, WhatCannotBeReadIsNotOpened) {
    struct Case {
        const char *gone;    // the file removed
        const char *message; // on standard error, "" for none
    } cases[] = {
        {"HELP.QVX", ""},
        {"HELP.QVV", ""},
    };
    for (const Case &c : cases) {
        SeamReset();
        std::string keep = dir + "/" + c.gone + ".keep";
        std::filesystem::rename(dir + "/" + c.gone, keep);
        HostFsReset();
        SeamReadOnlyFiles(true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(HlpOpenReadOnly("help"), nullptr) << c.gone;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.gone;
        SeamReset();
        std::filesystem::rename(keep, dir + "/" + c.gone);
        HostFsReset();
    }
    // A damaged index is said, as the writer's open says it.
    std::string index = Slurp(dir + "/HELP.QVX");
    Spit(dir + "/HELP.QVX", index.substr(0, 40));
    HostFsReset();
    SeamReadOnlyFiles(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HlpOpenReadOnly("help"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The help index HELP.QVX is damaged: next free block 7712 is past the end of the "
              "file\n");
}

} // namespace
