// The help database in process: data pointers, names, the volume table on
// disk and in memory, volume files by number (the index's directory, the
// diskette check on drives A and B), the record writers, and the exit
// handler that leaves a database consistent at any exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "btree/check.h"
#include "help/hlp.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "screen/err.h"
#include "support/files.h"
#include "support/journal_text.h"
#include "support/records.h"
#include "support/scratch.h"
#include "util/file.h"
#include "util/memapi.h"

using namespace support;

namespace {

class HlpDb : public ::testing::Test {
protected:
    std::string dir, dosDir, oldCwd;
    int32_t savedPause = errPauseLen;
    int16_t savedBeep = errBeepFlag;
    void SetUp() override {
        dir = MakeScratchDir("/tmp/hlptestXXXXXX");
        ASSERT_FALSE(dir.empty());
        dosDir = DosName(dir);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        unsetenv("QV_DRIVES");
        HostFsReset();
        HeadlessStart(25, 80, 1);
        // A message waits for a key (the headless keyboard gives Esc), no beep.
        errPauseLen = -1;
        errBeepFlag = 0;
    }
    void TearDown() override {
        errPauseLen = savedPause;
        errBeepFlag = savedBeep;
        std::filesystem::current_path(oldCwd);
        unsetenv("QV_DRIVES");
        HostFsReset();
        RemoveScratchDir(dir);
    }
    std::string Path(const std::string &n) const { return dir + "/" + n; }
    std::string Dos(const std::string &n) const { return DosName(dir + "/" + n); }
    void Drives(const std::string &map) {
        setenv("QV_DRIVES", map.c_str(), 1);
        HostFsReset();
    }
    // A database with the given table file.
    Hlp *WithTable(const std::string &table) {
        Hlp *hlp = HlpCreate("help");
        EXPECT_NE(hlp, nullptr);
        HlpClose(hlp);
        Spit(Path("HELP.QVV"), table);
        return HlpOpen("help");
    }
};

TEST(DataPointer, PacksAndSplits) {
    EXPECT_EQ(MakeDataPtr(3, 74565, 0, 0), 3220293u);
    EXPECT_EQ(MakeDataPtr(3, 0x12345, 0, 0), 0x312345u);
    EXPECT_EQ(MakeDataPtr(0, 0, 0, 1), 0x40000000u);
    EXPECT_EQ(MakeDataPtr(0, 0, 1, 0), 0x80000000u);
    EXPECT_EQ(MakeDataPtr(1023, 0xFFFFF, 1, 1), 0xFFFFFFFFu);
    uint32_t offset;
    int16_t volume, flagB, flagA;
    SplitDataPtr(0x312345, &offset, &volume, &flagB, &flagA);
    EXPECT_EQ(offset, 74565u);
    EXPECT_EQ(volume, 3);
    EXPECT_EQ(flagB, 0);
    EXPECT_EQ(flagA, 0);
    SplitDataPtr(0xFFFFFFFF, &offset, &volume, &flagB, &flagA);
    EXPECT_EQ(offset, 0xFFFFFu);
    EXPECT_EQ(volume, 1023);
    EXPECT_EQ(flagB, 1);
    EXPECT_EQ(flagA, 1);
    EXPECT_EQ(DataPtrVolume(0x312345), 3);
    EXPECT_EQ(DataPtrVolume(0xFFFFFFFF), 1023);
    EXPECT_EQ(DataPtrVolume(MakeDataPtr(517, 0xFFFFF, 1, 1)), 517);
}

TEST_F(HlpDb, IndexNames) {
    std::filesystem::create_directory(Path("x.d"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"help", Dos("HELP.QVX")},
        {"help.dat", Dos("HELP.QVX")},
        {"x.d/help", Dos("X.D/HELP.QVX")}, // a dot in a directory is no extension
        {"x.d\\Help.Old.v2", Dos("X.D/HELP.OLD.QVX")},
    };
    for (const auto &[name, full] : cases) {
        Hlp *hlp = HlpNew(name.c_str());
        ASSERT_NE(hlp, nullptr);
        EXPECT_EQ(std::string(hlp->name), full);
        EXPECT_EQ(hlp->curVol, -1);
        EXPECT_EQ(hlp->volCount, 0);
        HlpClose(hlp);
    }
    // A name is never cut: no room for the completion, or for the extension.
    EXPECT_EQ(HlpNew(std::string(300, 'a').c_str()), nullptr);
    EXPECT_EQ(HlpNew((dir + "/" + std::string(251 - dosDir.size(), 'a')).c_str()), nullptr);
    Hlp *longest = HlpNew((dir + "/" + std::string(250 - dosDir.size(), 'a')).c_str());
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(std::strlen(longest->name), 255u);
    MemFree(longest);
}

TEST_F(HlpDb, CreateThenCloseWritesAnEmptyTable) {
    testing::internal::CaptureStderr();
    Hlp *hlp = HlpCreate("help");
    // Named as the host knows it, relative to the working directory.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Creating index HELP.QVX\n");
    ASSERT_NE(hlp, nullptr);
    EXPECT_EQ(hlp->changed, 1);
    HlpClose(hlp);
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "");
    std::string index = Slurp(Path("HELP.QVX"));
    ASSERT_EQ(index.size(), 544u);
    EXPECT_EQ(index.substr(12, 20), "Version 3.0 07/08/90");
}

TEST_F(HlpDb, OpenNeedsIndexAndTable) {
    EXPECT_EQ(HlpOpen("help"), nullptr);
    HlpClose(HlpCreate("help"));
    std::filesystem::remove(Path("HELP.QVV"));
    EXPECT_EQ(HlpOpen("help"), nullptr);
    Spit(Path("HELP.QVV"), "");
    Hlp *hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    EXPECT_EQ(hlp->volCount, 0);
    EXPECT_EQ(hlp->changed, 0);
    HlpClose(hlp);
}

TEST_F(HlpDb, TableLinesBecomeEntries) {
    Hlp *hlp = WithTable("intro=C:\\DOCS\\INTRO.QVD\r\nC:\\DOCS\\X.QVD\r\n\r\nlast=L.QVD=2");
    ASSERT_NE(hlp, nullptr);
    EXPECT_EQ(std::string(hlp->name), Dos("HELP.QVV"));
    ASSERT_EQ(hlp->volCount, 4);
    const char *expect[4][2] = {{"intro", "C:\\DOCS\\INTRO.QVD"},
                                {"C:\\DOCS\\X.QVD", "C:\\DOCS\\X.QVD"},
                                {"", ""},
                                {"last", "L.QVD=2"}};
    for (int k = 0; k < 4; k++) {
        EXPECT_STREQ(hlp->volumes[k].symbol, expect[k][0]);
        EXPECT_STREQ(hlp->volumes[k].file, expect[k][1]);
        EXPECT_EQ(hlp->volumes[k].handle, -1);
    }
    // Written back as read: a name alone stays alone, a free slot empty.
    hlp->changed = 1;
    HlpClose(hlp);
    EXPECT_EQ(Slurp(Path("HELP.QVV")),
              "intro=C:\\DOCS\\INTRO.QVD\r\nC:\\DOCS\\X.QVD\r\n\r\nlast=L.QVD=2\r\n");
}

TEST_F(HlpDb, AddLookupAndDeleteVolumes) {
    Hlp *hlp = HlpCreate("help");
    char f[HLP_NAME_SIZE] = "a";
    EXPECT_EQ(HlpAddVol(hlp, "a", f), 0);
    EXPECT_STREQ(f, "a.QVD");
    std::strcpy(f, "b.qvd");
    EXPECT_EQ(HlpAddVol(hlp, "b", f), 1);
    std::strcpy(f, "c.x");
    EXPECT_EQ(HlpAddVol(hlp, "c", f), 2);
    std::strcpy(f, "other");
    EXPECT_EQ(HlpAddVol(hlp, "B", f), 1); // same symbol, other case
    std::strcpy(f, "A.qvd");
    EXPECT_EQ(HlpAddVol(hlp, "new", f), 0); // same file name
    EXPECT_EQ(hlp->volCount, 3);
    EXPECT_STREQ(hlp->volumes[1].file, "b.qvd"); // an entry found is not changed

    std::strcpy(f, "b.qvd");
    EXPECT_EQ(HlpDeleteVol(hlp, "zz", f), 1);
    std::strcpy(f, "a");
    EXPECT_EQ(HlpDeleteVol(hlp, "a", f), 0);
    EXPECT_EQ(HlpLookupVol(hlp, "a", f), -1);
    std::strcpy(f, "c.x");
    EXPECT_EQ(HlpLookupVol(hlp, "", f), 2);
    // An empty symbol names no free slot; a new volume takes the last one.
    std::strcpy(f, "d");
    EXPECT_EQ(HlpAddVol(hlp, "", f), 1);
    std::strcpy(f, "e");
    EXPECT_EQ(HlpAddVol(hlp, "e", f), 0);
    std::strcpy(f, "f");
    EXPECT_EQ(HlpAddVol(hlp, "f", f), 3);
    HlpClose(hlp);
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "e=e.QVD\r\nd.QVD\r\nc=c.x\r\nf=f.QVD\r\n");
}

TEST_F(HlpDb, EntriesThatDoNotFitAreRefused) {
    Hlp *hlp = HlpCreate("help");
    char f[HLP_NAME_SIZE];
    std::strcpy(f, "x.qvd");
    std::string longSymbol(250, 's');
    EXPECT_EQ(HlpAddVol(hlp, longSymbol.c_str(), f), -1); // longer than a table line
    EXPECT_EQ(HlpAddVol(hlp, "two\r\nlines", f), -1);
    char small[6] = "abcde";
    EXPECT_EQ(HlpAddVol(hlp, "s", small, sizeof small), -1); // no room for ".QVD"
    for (int k = 0; k < HLP_MAX_VOLUMES; k++) {
        std::snprintf(f, sizeof f, "v%d.qvd", k);
        ASSERT_EQ(HlpAddVol(hlp, f, f), k);
    }
    std::strcpy(f, "more.qvd");
    EXPECT_EQ(HlpAddVol(hlp, "more", f), -1);
    std::strcpy(f, "v7.qvd");
    EXPECT_EQ(HlpDeleteVol(hlp, "v7.qvd", f), 7);
    std::strcpy(f, "more.qvd");
    EXPECT_EQ(HlpAddVol(hlp, "more", f), 7);
    EXPECT_EQ(hlp->volCount, HLP_MAX_VOLUMES);
    HlpClose(hlp);
}

TEST_F(HlpDb, VolumeFilesByNumber) {
    std::filesystem::create_directory(Path("db"));
    Spit(Path("db/X.QVD"), "xyz");
    Hlp *hlp = WithTable("");
    HlpClose(hlp);
    std::filesystem::rename(Path("HELP.QVX"), Path("db/HELP.QVX"));
    Spit(Path("db/HELP.QVV"),
         "x=X.QVD\r\nmissing=C:\\NO\\SUCH.QVD\r\n\r\nnew=" + Dos("NEW.QVD") + "\r\n");
    hlp = HlpOpen("db/help");
    ASSERT_NE(hlp, nullptr);
    EXPECT_EQ(HlpOpenVol(hlp, -1, 0), -1);
    EXPECT_EQ(HlpOpenVol(hlp, 9, 0), -1);
    int16_t fd = HlpOpenVol(hlp, 0, 0); // found in the index's directory
    ASSERT_NE(fd, -1);
    EXPECT_EQ(HlpOpenVol(hlp, 0, 2), fd); // open already
    char buf[4] = {};
    EXPECT_EQ(FileRead(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(HlpOpenVol(hlp, 1, 0), -1);
    EXPECT_EQ(HlpOpenVol(hlp, 2, 0), -1); // a free slot
    EXPECT_EQ(HlpCreateVol(hlp, 2), -1);
    EXPECT_NE(HlpCreateVol(hlp, 3), -1);
    HlpCloseVol(hlp, 0);
    EXPECT_EQ(hlp->volumes[0].handle, -1);
    HlpClose(hlp);
    EXPECT_TRUE(std::filesystem::exists(Path("NEW.QVD")));
}

TEST_F(HlpDb, RecordWriters) {
    int16_t fd = FileCreate("REC.QVD");
    ASSERT_NE(fd, -1);
    EXPECT_EQ(HlpWriteHeader(fd, "Contents", 8, 1, "Contents", 0), 0);
    EXPECT_EQ(HlpWriteHeader(fd, "Start", 5, 0, "C:\\SRC.TXT", 2), 0);
    EXPECT_EQ(HlpWriteLine(fd, "Hello", 5), 0);
    EXPECT_EQ(HlpWriteLine(fd, "", 0), 0);
    EXPECT_EQ(HlpWriteEndOfTopic(fd), 0);
    std::string line255(255, 'x'), sym128(128, 's');
    EXPECT_EQ(HlpWriteLine(fd, line255.c_str(), 255), -1);
    EXPECT_EQ(HlpWriteHeader(fd, sym128.c_str(), 128, 1, "S", 1), -1);
    EXPECT_EQ(HlpWriteHeader(fd, "", 0, 1, "S", 1), -1);
    FileClose(fd);
    std::string contents = Hdr(1, "Contents", "Contents", 0);
    ASSERT_EQ(contents.size(), 30u);
    EXPECT_EQ(contents.substr(2, 2), std::string("\x16\x00", 2)); // R = 22
    EXPECT_EQ(Slurp(Path("REC.QVD")), contents + Hdr(2, "Start", "C:\\SRC.TXT", 2) + Txt("Hello") +
                                          std::string(2, '\0') + End);
}

class Diskette : public HlpDb {
protected:
    Hlp *hlp = nullptr;
    void SetUp() override {
        HlpDb::SetUp();
        std::filesystem::create_directory(Path("HELPDISK"));
        Spit(Path("HELPDISK/VOL.QVD"), "v");
        Drives("A=" + dir + "/HELPDISK;B=" + dir + "/missing");
        hlp = WithTable("helpdisk=A:\\VOL.QVD\r\nother=A:\\VOL.QVD\r\nother=a:\\NONE.QVD\r\n"
                        "other=B:\\VOL.QVD\r\n");
        ASSERT_NE(hlp, nullptr);
    }
    void TearDown() override {
        HlpClose(hlp);
        HlpDb::TearDown();
    }
};

TEST_F(Diskette, LabelOrFileFoundOpensWithoutAsking) {
    HeadlessPushKey('x', 0x2D);
    EXPECT_NE(HlpOpenVol(hlp, 0, 0), -1);  // labelled with the symbol
    EXPECT_NE(HlpOpenVol(hlp, 1, 0), -1);  // other label, the file is there
    EXPECT_FALSE(HeadlessKeysExhausted()); // nobody was asked
    EXPECT_EQ(bInHelp, 0);
}

TEST_F(Diskette, AskedAgainUntilEsc) {
    HeadlessPushKey('\r', 0x1C);
    HeadlessPushKey('\r', 0x1C);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HlpOpenVol(hlp, 2, 0), -1); // neither label nor file: asked three times
    std::string prompt = "Please insert diskette in drive a: containing other. "
                         "Press Enter when ready or Esc to cancel.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prompt + prompt + prompt)
        << "each prompt that waited, as one line";
    EXPECT_TRUE(HeadlessKeysExhausted());
    EXPECT_EQ(iHardError, 0);
    EXPECT_EQ(bInHelp, 0);
    EXPECT_EQ(HeadlessRowText(12).find("Please insert"), std::string::npos); // the box is gone
}

TEST_F(Diskette, DriveNotReady) {
    HeadlessPushKey('\r', 0x1C);
    EXPECT_EQ(HlpOpenVol(hlp, 3, 0), -1);
    EXPECT_TRUE(HeadlessKeysExhausted());
    EXPECT_EQ(HlpDriveReadyHandler(CRIT_NOT_READY), CRIT_RETRY); // outside the check
    EXPECT_EQ(iHardError, 0);
}

TEST_F(HlpDb, ExitLeavesTheDatabaseConsistent) {
    std::string cmd = "cd " + Quote(dir) + " && env -u QV_DRIVES QV_SCREEN=headless " +
                      Quote(std::string(QV_BINARY_DIR) + "/progs/hlp_exit") + " 3000 >/dev/null";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 7);
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "vol=vol.QVD\r\n");
    BTREECHECK check;
    EXPECT_EQ(BtreeCheckFile(Path("HELP.QVX").c_str(), &check), 1) << check.message;
    std::vector<Entry> index = IndexEntries(Path("HELP.QVX"));
    std::vector<Entry> headers = VolumeHeaders(Slurp(Path("vol.QVD")), 0);
    SortEntries(&headers);
    EXPECT_EQ(index.size(), 3000u);
    EXPECT_EQ(index, headers);
}

// A table of many long lines, so that it takes several writes.
std::string LongTable(int entries, char tag) {
    std::string t;
    for (int k = 0; k < entries; k++)
        t += std::string(1, tag) + std::to_string(k) + "=C:\\" + std::string(120, tag) + "\\V" +
             std::to_string(k) + ".QVD\r\n";
    return t;
}

// The table as the next HlpOpen gets it.
std::string TableAsOpened() {
    Hlp *hlp = HlpOpen("help");
    if (hlp == nullptr)
        return "(cannot open)";
    std::string t;
    for (uint16_t k = 0; k < hlp->volCount; k++) {
        const HlpVol *v = &hlp->volumes[k];
        t += std::string(v->symbol) + "=" + v->file + "\r\n";
    }
    HlpClose(hlp);
    return t;
}

// The table file and the new file beside it, as they are (absent: no entry).
using Files = std::vector<std::pair<std::string, std::string>>;
Files Snapshot(const std::string &dir) {
    Files files;
    for (const char *name : {"HELP.QVV", "HELP.QV$"})
        if (std::filesystem::exists(dir + "/" + name))
            files.emplace_back(name, Slurp(dir + "/" + name));
    return files;
}
void Restore(const std::string &dir, const Files &files) {
    for (const char *name : {"HELP.QVV", "HELP.QV$"})
        std::filesystem::remove(dir + "/" + name);
    for (const auto &[name, bytes] : files)
        Spit(dir + "/" + name, bytes);
}

// The volume table is replaced whole or not at all: whichever file call
// fails, the next open finds either the old table or the new one, and a
// failed write leaves the table to be written again.
TEST_F(HlpDb, TableIsReplacedWholeOrNotAtAll) {
    const std::string before = LongTable(100, 'a'), after = before + LongTable(1, 'z');
    for (SeamClass cls : {SEAM_WRITE, SEAM_CLOSE, SEAM_OPEN, SEAM_DIR, SEAM_ANY}) {
        for (bool persistent : {false, true}) {
            SCOPED_TRACE(std::to_string(cls) + (persistent ? " persistent" : " once"));
            uint32_t n = 1;
            for (; n < 1000; n++) {
                Hlp *hlp = WithTable(before);
                ASSERT_NE(hlp, nullptr);
                char f[HLP_NAME_SIZE];
                std::snprintf(f, sizeof f, "C:\\%s\\V0.QVD", std::string(120, 'z').c_str());
                ASSERT_EQ(HlpAddVol(hlp, "z0", f), 100);
                hlp->changed = 1;
                SeamReset();
                SeamFailAt(cls, n, persistent);
                int16_t rc = HlpVolWrite(hlp);
                bool faulted = SeamFailures() != 0;
                SeamReset();
                EXPECT_EQ(hlp->changed, 1);
                Files left = Snapshot(dir);
                // Written again once the fault has gone, it is the new table.
                EXPECT_EQ(HlpVolWrite(hlp), 0);
                EXPECT_EQ(Slurp(Path("HELP.QVV")), after) << "fault " << n;
                EXPECT_FALSE(std::filesystem::exists(Path("HELP.QV$")));
                hlp->changed = 0;
                HlpClose(hlp);
                // What the failed write left, as the next open finds it.
                Restore(dir, left);
                std::string opened = TableAsOpened();
                if (rc == 0)
                    EXPECT_EQ(opened, after) << "fault " << n;
                else
                    EXPECT_TRUE(opened == before || opened == after)
                        << "fault " << n << ": " << opened.size();
                if (!faulted)
                    break;
            }
            EXPECT_LT(n, 1000u);
        }
    }
}

// The program killed at each file call of a table write (no exit handler
// runs): the next open finds the old table or the new one, whole.
uint32_t deathAt = 0, callsMade = 0;
bool DieAt(SeamClass, uint32_t) {
    if (++callsMade == deathAt)
        _exit(42);
    return false;
}

TEST_F(HlpDb, DeathDuringATableWriteLeavesTheOldOrTheNewTable) {
    const std::string before = LongTable(100, 'a'), after = before + LongTable(1, 'z');
    uint32_t n = 1;
    for (; n < 1000; n++) {
        HlpClose(WithTable(before));
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            Hlp *hlp = HlpOpen("help");
            if (hlp == nullptr)
                _exit(1);
            char f[HLP_NAME_SIZE];
            std::snprintf(f, sizeof f, "C:\\%s\\V0.QVD", std::string(120, 'z').c_str());
            HlpAddVol(hlp, "z0", f);
            hlp->changed = 1;
            SeamReset();
            deathAt = n;
            SeamSetHook(DieAt);
            _exit(HlpVolWrite(hlp) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        std::string opened = TableAsOpened();
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(opened, after) << "died at call " << n;
            break;
        }
        EXPECT_EQ(WEXITSTATUS(status), 42);
        EXPECT_TRUE(opened == before || opened == after)
            << "died at call " << n << ": " << opened.size();
    }
    EXPECT_LT(n, 1000u);
}

// HlpClose that cannot write the table leaves it to the exit handler,
// which tries once more and says so when that fails too.
TEST_F(HlpDb, ATableCloseCouldNotWriteIsWrittenAtExit) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "once");
        HlpClose(WithTable("a=A.QVD\r\n"));
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::freopen((dir + "/out").c_str(), "w", stderr);
            Hlp *hlp = HlpOpen("help");
            if (hlp == nullptr)
                _exit(1);
            char f[HLP_NAME_SIZE] = "B.QVD";
            HlpAddVol(hlp, "b", f);
            hlp->changed = 1;
            SeamReset();
            SeamFailAt(SEAM_WRITE, 1, persistent);
            HlpClose(hlp);
            std::exit(SeamFailures() == 1 || persistent ? 0 : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string said = Slurp(Path("out"));
        if (persistent) {
            EXPECT_EQ(Slurp(Path("HELP.QVV")), "a=A.QVD\r\n");
            EXPECT_EQ(said, "Unable to write the volume table HELP.QVV\n");
        } else {
            EXPECT_EQ(Slurp(Path("HELP.QVV")), "a=A.QVD\r\nb=B.QVD\r\n");
            EXPECT_EQ(said, "");
        }
        EXPECT_FALSE(std::filesystem::exists(Path("HELP.QV$")));
    }
    // Opened again before the exit, the database first gets that table.
    Hlp *hlp = WithTable("a=A.QVD\r\n");
    char f[HLP_NAME_SIZE] = "B.QVD";
    HlpAddVol(hlp, "b", f);
    hlp->changed = 1;
    SeamReset();
    SeamFailAt(SEAM_WRITE, 1);
    HlpClose(hlp);
    SeamReset();
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "a=A.QVD\r\n");
    hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    EXPECT_EQ(hlp->volCount, 2);
    HlpClose(hlp);
}

// A run that died between deleting the old table and renaming the new
// file left the table in the new file alone: the next open takes it.  A
// new file next to the table is one whose writing did not end: the table
// stays, and the next write replaces the file.
TEST_F(HlpDb, OpenFinishesAnInterruptedReplacement) {
    HlpClose(WithTable(""));
    std::filesystem::remove(Path("HELP.QVV"));
    Spit(Path("HELP.QV$"), "new=N.QVD\r\n");
    EXPECT_EQ(TableAsOpened(), "new=N.QVD\r\n");
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "new=N.QVD\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("HELP.QV$")));

    Spit(Path("HELP.QV$"), "new=N.QVD\r\npart");
    Hlp *hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    ASSERT_EQ(hlp->volCount, 1);
    EXPECT_STREQ(hlp->volumes[0].file, "N.QVD");
    hlp->changed = 1;
    HlpClose(hlp);
    EXPECT_EQ(Slurp(Path("HELP.QVV")), "new=N.QVD\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("HELP.QV$")));
}

// A journal beside the database acts on the volumes its table names, in
// any directory (the table on disk, and the table at the start of the run
// as the journal holds it), and on no other file outside the index's.
TEST_F(HlpDb, PuttingBackActsOnTheVolumesTheTableNamesAndNoOtherFile) {
    std::filesystem::create_directories(Path("OTHER"));
    const std::string was = "was=" + Dos("OTHER/WAS.QVD") + "\r\nrel=REL\r\n";
    Spit(Path("HELP.QVV"), "now=" + Dos("OTHER/NOW.QVD") + "\r\n");
    for (const char *f : {"OTHER/NOW.QVD", "OTHER/WAS.QVD", "OTHER/V.QVD", "REL.QVD"})
        Spit(Path(f), "written by the run");
    JournalText j;
    j.File(0, true, static_cast<uint32_t>(was.size()), Dos("HELP.QVV"));
    j.Bytes(0, 0, was);
    j.File(1, false, 0, Dos("OTHER/NOW.QVD"));
    j.File(2, false, 0, Dos("OTHER/WAS.QVD"));
    j.File(3, false, 0, Dos("REL.QVD"));
    j.File(4, false, 0, Dos("OTHER/V.QVD")); // named by no table
    j.Made(1, Path("OTHER/NOW.QVD"));
    j.Made(2, Path("OTHER/WAS.QVD"));
    j.Made(3, Path("REL.QVD"));
    j.Made(4, Path("OTHER/V.QVD"));
    Spit(Path("HELP.QVJ"), j.Owned(Path("HELP.QVJ")));
    EXPECT_EQ(HlpPutBack(Dos("HELP.QVX").c_str()), 1);
    EXPECT_EQ(Slurp(Path("HELP.QVV")), was);
    for (const char *f : {"OTHER/NOW.QVD", "OTHER/WAS.QVD", "REL.QVD", "HELP.QVJ"})
        EXPECT_FALSE(std::filesystem::exists(Path(f))) << f;
    EXPECT_EQ(Slurp(Path("OTHER/V.QVD")), "written by the run");
}

} // namespace
