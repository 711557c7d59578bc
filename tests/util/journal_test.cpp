// The rollback journal on its own: a run that changes files every way the
// volume manager does (an append, a file rewritten whole, a new file, a
// block overwritten through a watched handle, a move, a deletion that
// waits) is put back byte for byte, or completed by its commit; a record
// cut short at the end of the journal is left out; a journal found at
// open is put back by JournalRecover.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/api.h"
#include "platform/hostfs.h"
#include "support/files.h"
#include "support/journal_text.h"
#include "support/scratch.h"
#include "util/file.h"
#include "util/journal.h"

namespace {

using support::DosName;
using support::Slurp;
using support::Spit;

class Journal : public ::testing::Test {
protected:
    support::ScratchDir scratch;
    std::string Dos(const std::string &name) const { return DosName(scratch.file(name)); }
    std::string Host(const std::string &name) const { return scratch.file(name); }

    void SetUp() override {
        unsetenv("QV_DRIVES");
        HostFsReset();
        Spit(Host("A"), "appended to");
        Spit(Host("B"), "rewritten whole");
        Spit(Host("D"), std::string(2048, 'd'));
        Spit(Host("E"), "moved");
        Spit(Host("G"), "deleted at the end");
    }
    void TearDown() override {
        if (journalState == JOURNAL_ACTIVE)
            JournalRollback();
        journalState = JOURNAL_IDLE;
    }

    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(scratch.path))
            files[e.path().filename().string()] = Slurp(e.path().string());
        return files;
    }

    static int16_t Open(const std::string &dos, bool create = false) {
        int16_t h = -1;
        uint16_t action = 0;
        uint16_t flags = create ? FILE_CREATE | FILE_TRUNCATE : FILE_OPEN;
        EXPECT_EQ(DOSOPEN(dos.c_str(), &h, &action, 0, FILE_NORMAL, flags,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0),
                  NO_ERROR)
            << dos;
        return h;
    }
    static void WriteAt(int16_t h, uint32_t at, const std::string &bytes) {
        uint32_t pos = 0;
        uint16_t done = 0;
        ASSERT_EQ(DOSCHGFILEPTR(h, static_cast<int32_t>(at), FILE_BEGIN, &pos), NO_ERROR);
        ASSERT_EQ(DOSWRITE(h, bytes.data(), static_cast<uint16_t>(bytes.size()), &done), NO_ERROR);
    }

    // A run that changes every file the ways a run of the volume manager
    // does; the journal is left as a kill would leave it.
    void ChangeEverything() {
        ASSERT_EQ(JournalBegin(Dos("HELP.QVJ").c_str()), 0);
        ASSERT_EQ(JournalFile(Dos("A").c_str(), false), 0);
        ASSERT_EQ(JournalFile(Dos("B").c_str(), true), 0);
        ASSERT_EQ(JournalFile(Dos("C").c_str(), false), 0);
        ASSERT_EQ(JournalFile(Dos("D").c_str(), false), 0);
        ASSERT_EQ(JournalSync(), 0);
        int16_t a = Open(Dos("A")), b = Open(Dos("B"), true), c = Open(Dos("C"), true);
        int16_t d = Open(Dos("D"));
        ASSERT_EQ(JournalCreated(Dos("C").c_str()), 0); // made where none was
        WriteAt(a, 11, " and more");
        WriteAt(b, 0, "new");
        WriteAt(c, 0, "new file");
        ASSERT_EQ(JournalWatch(d, Dos("D").c_str()), 0);
        ASSERT_EQ(JournalBeforeWrite(d, 512, 512), 0);
        WriteAt(d, 512, std::string(512, 'x'));
        ASSERT_EQ(JournalBeforeWrite(d, 2048, 512), 0); // an appended block
        WriteAt(d, 2048, std::string(512, 'y'));
        JournalUnwatch(d);
        for (int16_t h : {a, b, c, d})
            DOSCLOSE(h);
        ASSERT_EQ(JournalMove(Dos("E").c_str(), Dos("F").c_str()), 0);
        ASSERT_EQ(DOSMOVE(Dos("E").c_str(), Dos("F").c_str(), 0), NO_ERROR);
        ASSERT_EQ(JournalDeleteLater(Dos("G").c_str()), 0);
    }
};

TEST_F(Journal, RollbackPutsEveryFileBack) {
    std::map<std::string, std::string> before = Files();
    ChangeEverything();
    EXPECT_NE(Files(), before);
    EXPECT_EQ(JournalRollback(), 0);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(journalState, JOURNAL_UNDONE);
}

TEST_F(Journal, CommitKeepsTheChangesAndDeletesLast) {
    ChangeEverything();
    EXPECT_TRUE(std::filesystem::exists(Host("G")));
    EXPECT_EQ(JournalCommit(), 0);
    std::map<std::string, std::string> after = Files();
    EXPECT_EQ(after.count("G"), 0u);
    EXPECT_EQ(after.count("HELP.QVJ"), 0u);
    EXPECT_EQ(after["A"], "appended to and more");
    EXPECT_EQ(after["C"], "new file");
    EXPECT_EQ(after["F"], "moved");
    EXPECT_EQ(journalState, JOURNAL_IDLE);
}

// What the next process finds: the journal of a run that was killed, with
// a record cut short at its end.  The records before it are undone.
TEST_F(Journal, AJournalFoundAtOpenIsPutBack) {
    std::map<std::string, std::string> before = Files();
    ChangeEverything();
    std::string journal = Slurp(Host("HELP.QVJ"));
    journalState = JOURNAL_IDLE; // as if the process had ended here
    Spit(Host("HELP.QVJ"), journal + std::string("F\x20\x00\x3C\x02", 5));
    EXPECT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), 1);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), 0); // nothing left to do
    // A journal that is not one (no magic) undoes nothing and stays.
    Spit(Host("HELP.QVJ"), "not a journal");
    EXPECT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), -2);
    before["HELP.QVJ"] = "not a journal";
    EXPECT_EQ(Files(), before);
}

// A name the writers would never record (not normalised) makes the whole
// journal untrusted: nothing of it is followed, and it stays.
TEST_F(Journal, ANameThatIsNotNormalisedMakesTheJournalUntrusted) {
    // Followed, the first would delete A, the second cut it to 0 bytes.
    support::JournalText j;
    j.File(0, false, 0, "C:\\..\\" + Dos("A").substr(3));
    j.File(1, true, 0, Dos("A"));
    Spit(Host("HELP.QVJ"), j.Owned(Host("HELP.QVJ")));
    std::map<std::string, std::string> before = Files();
    EXPECT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), -2);
    EXPECT_EQ(Files(), before); // A not deleted
}

// Every byte of a killed run's journal damaged three ways (flipped, zero,
// 0xFF): each damage is found (the journal is untrusted and nothing is
// done), or what is left puts every file back as it was.
TEST_F(Journal, EveryDamagedByteIsFoundOrHarmless) {
    std::map<std::string, std::string> before = Files();
    // A run killed after its changes (from the files as before).
    auto kill = [&](std::string *journal, std::map<std::string, std::string> *changed) {
        ChangeEverything();
        journalState = JOURNAL_IDLE; // as if the process had ended here:
        for (int16_t h = 5; h < 256; h++)
            DOSCLOSE(h); // its journal's handle closed, no bytes cached
        *journal = Slurp(Host("HELP.QVJ"));
        *changed = Files();
    };
    std::string journal;
    std::map<std::string, std::string> changed;
    kill(&journal, &changed);
    ASSERT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), 1); // undamaged: put back
    ASSERT_EQ(Files(), before);
    kill(&journal, &changed);
    int untrusted = 0, putBack = 0;
    for (size_t at = 0; at < journal.size(); at++) {
        for (int how = 0; how < 3; how++) {
            std::string bad = journal;
            bad[at] = how == 0 ? static_cast<char>(bad[at] ^ 0x5A) : how == 1 ? '\0' : '\xFF';
            if (bad[at] == journal[at])
                continue;
            Spit(Host("HELP.QVJ"), bad); // the same file: its identity stays
            int16_t r = JournalRecover(Dos("HELP.QVJ").c_str());
            if (r == -2) {
                untrusted++;
                std::map<std::string, std::string> now = Files(), still = changed;
                now.erase("HELP.QVJ");
                still.erase("HELP.QVJ");
                EXPECT_EQ(now, still) << "byte " << at << " way " << how;
            } else {
                putBack++;
                EXPECT_EQ(r, 1) << at;
                EXPECT_EQ(Files(), before) << "byte " << at << " way " << how;
                kill(&journal, &changed);
            }
            if (HasFailure())
                return;
        }
    }
    std::fprintf(stderr,
                 "%zu journal bytes damaged 3 ways: %d found untrusted, %d put back whole\n",
                 journal.size(), untrusted, putBack);
    Spit(Host("HELP.QVJ"), journal); // undamaged, it puts everything back
    EXPECT_EQ(JournalRecover(Dos("HELP.QVJ").c_str()), 1);
    EXPECT_EQ(Files(), before);
}

// A journal planted beside a database, naming files outside it.  Each
// case adds records aimed at OUT\V (another directory) to records that put
// the database's table back; V is left byte for byte as it was, the table
// is put back, and the skip is reported once.
std::string outsideVolume; // a volume file the database's owner names
std::vector<std::string> OwnerNames(const char *, const std::vector<JournalHeld> &) {
    return {outsideVolume};
}

std::vector<std::string> messages;
void Collect(const char *text) {
    messages.push_back(text);
}

class PlantedJournal : public Journal {
protected:
    const std::string victim = "precious: not the database's";
    support::JournalText j;
    void (*savedHook)(const char *) = fileMessageHook;
    void SetUp() override {
        Journal::SetUp();
        std::filesystem::create_directories(Host("DB"));
        std::filesystem::create_directories(Host("OUT"));
        Spit(Host("DB/HELP.QVX"), "index bytes");
        Spit(Host("DB/HELP.QVV"), "changed by the run");
        Spit(Host("OUT/V"), victim);
        j = support::JournalText{};
        j.File(0, true, 12, Dos("DB/HELP.QVV"));
        j.Bytes(0, 0, "v=VOLUME\r\n\r\n");
        outsideVolume = Dos("OUT/VOL.QVD");
        messages.clear();
        fileMessageHook = Collect;
    }
    void TearDown() override {
        fileMessageHook = savedHook;
        Journal::TearDown();
    }
    int16_t PutBack() {
        Spit(Host("DB/HELP.QVJ"), j.Owned(Host("DB/HELP.QVJ")));
        return JournalRecover(Dos("DB/HELP.QVJ").c_str(), OwnerNames);
    }
};

TEST_F(PlantedJournal, RecordsNamingAnOutsideFileAreSkipped) {
    struct Case {
        const char *what;
        void (*add)(support::JournalText *, const std::string &v, const std::string &index,
                    uint16_t id);
    };
    const Case cases[] = {
        {"truncate", [](support::JournalText *t, const std::string &v, const std::string &,
                        uint16_t id) { t->File(id, true, 0, v); }},
        {"delete", [](support::JournalText *t, const std::string &v, const std::string &,
                      uint16_t id) { t->File(id, false, 0, v); }},
        {"overwrite",
         [](support::JournalText *t, const std::string &v, const std::string &, uint16_t id) {
             t->File(id, true, 5, v);
             t->Bytes(id, 0, "XXXXX");
         }},
        {"move a different file away",
         [](support::JournalText *t, const std::string &v, const std::string &index, uint16_t) {
             t->Move(index, v); // both there: V is no copy of the index
         }},
        {"move onto an outside name",
         [](support::JournalText *t, const std::string &v, const std::string &, uint16_t) {
             t->Move(v.substr(0, v.size() - 1) + "W", v); // W not there
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.add(&j, Dos("OUT/V"), Dos("DB/HELP.QVX"), 1);
        c.add(&j, Dos("OUT/V"), Dos("DB/HELP.QVX"), 2); // twice: reported once
        EXPECT_EQ(PutBack(), 1);
        EXPECT_EQ(Slurp(Host("OUT/V")), victim);
        EXPECT_FALSE(std::filesystem::exists(Host("OUT/W")));
        EXPECT_EQ(Slurp(Host("DB/HELP.QVV")), "v=VOLUME\r\n\r\n");
        EXPECT_EQ(Slurp(Host("DB/HELP.QVX")), "index bytes");
        EXPECT_FALSE(std::filesystem::exists(Host("DB/HELP.QVJ")));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(Dos("OUT/V")), std::string::npos) << messages[0];
        TearDown();
    }
}

// A finished run deletes its L files: one outside the database stays, the
// database's own go.
TEST_F(PlantedJournal, ADeletionOutsideIsSkippedWhenFinishing) {
    Spit(Host("DB/HELP.OLD"), "old index");
    j.DeleteLater(Dos("OUT/V"));
    j.DeleteLater(Dos("DB/HELP.OLD"));
    j.Done();
    EXPECT_EQ(PutBack(), 1);
    EXPECT_EQ(Slurp(Host("OUT/V")), victim);
    EXPECT_FALSE(std::filesystem::exists(Host("DB/HELP.OLD")));
    EXPECT_EQ(messages.size(), 1u);
}

// What a real run records outside the index's directory is still put
// back: a volume the owner names is deleted (it was not there), and a copy
// of a database file left at an outside name (a prefix of it) is removed.
TEST_F(PlantedJournal, TheDatabasesOwnFilesOutsideItsDirectoryArePutBack) {
    Spit(Host("OUT/VOL.QVD"), "made by the run");
    Spit(Host("OUT/COPY"), "index by"); // a move across drives cut short
    j.File(1, false, 0, Dos("OUT/VOL.QVD"));
    j.Made(1, Host("OUT/VOL.QVD"));
    j.Move(Dos("DB/HELP.QVX"), Dos("OUT/COPY"));
    EXPECT_EQ(PutBack(), 1);
    EXPECT_FALSE(std::filesystem::exists(Host("OUT/VOL.QVD")));
    EXPECT_FALSE(std::filesystem::exists(Host("OUT/COPY")));
    EXPECT_EQ(Slurp(Host("DB/HELP.QVX")), "index bytes");
    EXPECT_TRUE(messages.empty());
}

} // namespace
