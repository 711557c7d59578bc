// The directory, name and search calls on the host mapping: find records
// byte for byte, aliases and wildcards, attributes, volume labels, drives
// that are unmapped or not ready, current drive and directory, moves.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <vector>

#include "platform/dos_fixture.h"

namespace {

using DosDirTest = DosTest;

// One search result copied out of the raw record. Find reuses a single buffer for all its calls,
// so the name has to be a string of its own.
struct Entry {
    std::string name;
    uint16_t attr;
    uint32_t size;
};

// Every entry a search for pattern with mask reports.
std::vector<Entry> Find(const std::string &pattern, uint16_t mask = FILE_READONLY) {
    std::vector<Entry> out;
    FILEFINDBUF buf;
    // The search calls accept no handle but 1; another value ends the program, as
    // MisusedSearchEndsTheProgram checks.
    uint16_t handle = 1, count = 0;
    EXPECT_EQ(DOSFINDFIRST(pattern.c_str(), &handle, mask, &buf, FILEFINDBUF_SIZE, &count, 0),
              NO_ERROR);
    // The end of a listing is no error: the calls still return NO_ERROR and only count drops to 0.
    // A pattern that matches nothing therefore skips the loop and gives an empty vector.
    while (count == 1) {
        out.push_back({reinterpret_cast<const char *>(buf.b + FFB_NAME), get2(buf.b + FFB_ATTR),
                       get4(buf.b + FFB_SIZE)});
        EXPECT_EQ(DOSFINDNEXT(1, &buf, FILEFINDBUF_SIZE, &count), NO_ERROR);
    }
    EXPECT_EQ(DOSFINDCLOSE(1), NO_ERROR);
    return out;
}

// Keeps the order of the entries, so comparing the result with a list also checks the order in
// which the search reported them.
std::vector<std::string> Names(const std::vector<Entry> &entries) {
    std::vector<std::string> out;
    for (const Entry &e : entries)
        out.push_back(e.name);
    return out;
}

TEST_F(DosDirTest, LongNamesListAsAliasesAndOpenThroughThem) {
    MkdirHost("docs");
    WriteHost("docs/getting-started.txt", "Getting started\n");
    WriteHost("docs/notes.txt", "notes");
    WriteHost("docs/readme.md", "x");
    // The alias takes the first six letters of the long name and adds ~1: getting-started.txt
    // becomes GETTIN~1.TXT. notes.txt already fits and is only put in capitals.
    EXPECT_EQ(Names(Find("D:\\DOCS\\*.TXT")),
              (std::vector<std::string>{"GETTIN~1.TXT", "NOTES.TXT"}));
    // The alias was listed on D: but is opened through C:, so it has to lead to the same host file
    // from either drive.
    std::string full = "C:" + root + "/docs/GETTIN~1.TXT"; // C: is the host root
    for (char &c : full)
        c = c == '/' ? '\\' : c;
    int16_t h = Open(full, FILE_OPEN, OPEN_ACCESS_READONLY);
    ASSERT_GE(h, 0) << full;
    EXPECT_EQ(ReadAll(h), "Getting started\n");
    DOSCLOSE(h);
    h = Open("D:\\DOCS\\NOTES.TXT"); // wrong case opens the existing file
    ASSERT_GE(h, 0);
    EXPECT_EQ(ReadAll(h), "notes");
    DOSCLOSE(h);
    // A name without wildcards finds the entry it names, long or short.
    EXPECT_EQ(Names(Find("D:\\DOCS\\Getting-Started.txt")),
              std::vector<std::string>{"GETTIN~1.TXT"});
    // No drive, a forward slash and mixed case: the name is resolved on the current drive, here
    // D:.
    EXPECT_EQ(Names(Find("docs/notes.TXT")), std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(DosDirTest, FindRecordByteForByte) {
    WriteHost("data.bin", std::string(1234, 'd'));
    struct stat st;
    ASSERT_EQ(stat(Host("data.bin").c_str(), &st), 0);
    FILEFINDBUF buf;
    // Filled with a pattern so that a byte the call leaves unwritten differs from the zeros in
    // want.
    memset(buf.b, 0x55, sizeof buf.b);
    uint16_t handle = 1, count = 9;
    ASSERT_EQ(DOSFINDFIRST("D:\\DATA.BIN", &handle, 0, &buf, 36, &count, 0), NO_ERROR);
    ASSERT_EQ(count, 1);
    uint8_t want[36] = {};
    uint16_t date = HostPackDate(st.st_mtime), time = HostPackTime(st.st_mtime);
    // The three date and time pairs, at offsets 0, 4 and 8, all carry the host's last modification
    // time.
    for (int off : {0, 4, 8})
        put2(want + off, date);
    for (int off : {2, 6, 10})
        put2(want + off, time);
    put4(want + 12, 1234);
    // Length byte 8, then the name from offset 23. The name ends at 31 and bytes 31 to 35 must be
    // zero; the field's 13 bytes hold 8 + 1 + 3 characters and a NUL.
    want[22] = 8;
    memcpy(want + 23, "DATA.BIN", 8);
    EXPECT_EQ(memcmp(buf.b, want, 36), 0);
    EXPECT_EQ(handle, 1);
    // No more entries: count 0 and a record that holds none.
    ASSERT_EQ(DOSFINDNEXT(1, &buf, 36, &count), NO_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buf.b[FFB_NAMELEN], 0);
    EXPECT_EQ(buf.b[FFB_NAME], 0);
}

TEST_F(DosDirTest, SearchOrderMaskAndAttributes) {
    MkdirHost("sub");
    WriteHost("b.txt", "bb");
    WriteHost("A.TXT", "a");
    // Differs from A.TXT only in case, so the test needs a host directory that tells case apart.
    WriteHost("a.txt", "aaa");
    WriteHost(".hidden", "h");
    WriteHost("ro.txt", "r");
    ASSERT_EQ(chmod(Host("ro.txt").c_str(), 0444), 0);
    // Byte order of the long names; a.txt gets an alias beside A.TXT.
    std::vector<Entry> all = Find("*.*", 0);
    ASSERT_EQ(Names(all), (std::vector<std::string>{"A.TXT", "A~1.TXT", "B.TXT", "RO.TXT"}));
    // Three bytes prove that A~1.TXT stands for a.txt; A.TXT holds one.
    EXPECT_EQ(all[1].size, 3u);
    // A read-only file is listed even with mask 0, unlike the directory and the hidden file, which
    // are missing from this list.
    EXPECT_EQ(all[3].attr, FILE_READONLY);
    EXPECT_EQ(all[0].attr, 0);
    // The mask adds directories to the ordinary files instead of selecting directories alone.
    std::vector<Entry> dirs = Find("*.*", FILE_DIRECTORY);
    ASSERT_EQ(Names(dirs),
              (std::vector<std::string>{"A.TXT", "A~1.TXT", "B.TXT", "RO.TXT", "SUB"}));
    EXPECT_EQ(dirs[4].attr, FILE_DIRECTORY);
    EXPECT_EQ(dirs[4].size, 0u);
    // The leading dot of the host name makes the entry hidden, and the alias drops it: .hidden
    // becomes HIDDEN~1. The names with an extension do not match a pattern without a dot.
    std::vector<Entry> hidden = Find("*", FILE_HIDDEN);
    ASSERT_EQ(Names(hidden), std::vector<std::string>{"HIDDEN~1"});
    EXPECT_EQ(hidden[0].attr, FILE_HIDDEN);
    EXPECT_TRUE(Find("*.NONE").empty());
    // A missing directory looks like an empty one: Find expects NO_ERROR here too.
    EXPECT_TRUE(Find("D:\\NODIR\\*.*").empty());
}

TEST_F(DosDirTest, NewSearchReplacesTheOldOne) {
    WriteHost("one.a", "");
    WriteHost("two.a", "");
    WriteHost("x.b", "");
    FILEFINDBUF buf;
    uint16_t handle = 1, count = 0;
    DOSFINDFIRST("*.A", &handle, 0, &buf, 36, &count, 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buf.b + FFB_NAME), "ONE.A");
    DOSFINDFIRST("*.B", &handle, 0, &buf, 36, &count, 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buf.b + FFB_NAME), "X.B");
    // Had the first search survived, this call would report TWO.A.
    DOSFINDNEXT(1, &buf, 36, &count);
    EXPECT_EQ(count, 0);
    DOSFINDCLOSE(1);
    // Reading on after the close gives count 0 and does not end the program, since the handle is
    // still 1.
    DOSFINDNEXT(1, &buf, 36, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DOSFINDFIRST(nullptr, &handle, 0, &buf, 36, &count, 0), NO_ERROR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DOSFINDFIRST("*.A", &handle, 0, nullptr, 36, &count, 0), NO_ERROR);
    EXPECT_EQ(count, 0);
}

TEST_F(DosDirTest, VolumeLabels) {
    MkdirHost("HelpDisk");
    MkdirHost("LongLabelName");
    // D: is mapped again because the new list replaces the old mapping as a whole.
    MapDrives("A=" + Host("HelpDisk") + ";B=" + Host("LongLabelName") + ";D=" + root);
    WriteHost("HelpDisk/file.txt", "x");
    std::vector<Entry> label = Find("A:HELPDISK", FILE_VOLUME);
    ASSERT_EQ(Names(label), std::vector<std::string>{"HELPDISK"});
    EXPECT_EQ(label[0].attr, FILE_VOLUME);
    EXPECT_TRUE(Find("A:OTHER", FILE_VOLUME).empty());
    // Only the label comes back, not FILE.TXT, although the pattern would match both.
    EXPECT_EQ(Names(Find("A:\\*.*", FILE_VOLUME)), std::vector<std::string>{"HELPDISK"});
    // The label is the mapped directory's name in capitals, cut to 11 characters with a dot after
    // the eighth: LONGLABE, then LNA, while the last two letters are lost. The full name still
    // finds it.
    EXPECT_EQ(Names(Find("B:LONGLABELNAME", FILE_VOLUME)),
              std::vector<std::string>{"LONGLABE.LNA"});
    EXPECT_TRUE(Find("C:*.*", FILE_VOLUME).empty()); // the host root has no label
}

// Globals, because the handler is a plain function that receives nothing but the error code. The
// test sets both before relying on them.
uint16_t critCalls = 0;
uint16_t critAnswer = CRIT_FAIL;
uint16_t CountingHandler(uint16_t error) {
    EXPECT_EQ(error, CRIT_NOT_READY);
    critCalls++;
    return critAnswer;
}

TEST_F(DosDirTest, DriveNotReadyCallsTheCriticalErrorHandler) {
    // The directory does not exist yet, which is what makes a mapped drive not ready.
    MapDrives("A=" + Host("nodisk") + ";D=" + root);
    int16_t h = 0;
    uint16_t action = 0;
    EXPECT_EQ(DOSOPEN("A:\\HELP.QVD", &h, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    // Preset to something other than null, so the check below shows that the call itself stored
    // the null.
    DOSCRITHANDLER previous = CountingHandler;
    ASSERT_EQ(DOSSETCRITHANDLER(CountingHandler, &previous), NO_ERROR);
    EXPECT_EQ(previous, nullptr);
    critCalls = 0;
    critAnswer = CRIT_FAIL;
    EXPECT_EQ(DOSOPEN("A:\\HELP.QVD", &h, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    EXPECT_EQ(critCalls, 1);
    EXPECT_TRUE(Find("A:HELPDISK", FILE_VOLUME).empty());
    EXPECT_EQ(critCalls, 2);
    critAnswer = CRIT_RETRY; // retried a few times, then the call fails
    EXPECT_TRUE(Find("A:\\*.*").empty());
    // An answer of CRIT_RETRY gets the handler called three times before the search gives up, on
    // top of the two calls counted so far.
    EXPECT_EQ(critCalls, 2 + 3);
    // The medium arrives: the retry succeeds.
    critCalls = 0;
    MkdirHost("nodisk");
    WriteHost("nodisk/HELP.QVD", "v");
    EXPECT_EQ(Names(Find("A:\\*.*")), std::vector<std::string>{"HELP.QVD"});
    // The drive's state is looked up afresh by each call, so once the directory exists the handler
    // is not asked at all.
    EXPECT_EQ(critCalls, 0);
    ASSERT_EQ(DOSSETCRITHANDLER(nullptr, &previous), NO_ERROR);
    EXPECT_EQ(previous, CountingHandler);
}

TEST_F(DosDirTest, UnmappedDrives) {
    int16_t h = 0;
    uint16_t action = 0;
    EXPECT_EQ(DOSOPEN("Q:\\X.TXT", &h, &action, 0, 0, FILE_CREATE, 2, 0), DOS_ERR_CREATE);
    EXPECT_EQ(DOSMKDIR("Q:\\X", 0), DOS_ERR_FAIL);
    EXPECT_EQ(DOSDELETE("Q:\\X", 0), DOS_ERR_FAIL);
    char buf[64];
    uint16_t len = sizeof buf;
    // Drives count from A = 1, so 17 is Q, a valid letter without a mapping, while 27 lies just
    // past Z.
    EXPECT_EQ(DOSQCURDIR(17, buf, &len), DOS_ERR_PARAM);
    EXPECT_EQ(DOSQCURDIR(27, buf, &len), DOS_ERR_PARAM);
    FSALLOCATE fs;
    EXPECT_EQ(DOSQFSINFO(17, 1, &fs, 18), DOS_ERR_PARAM);
    EXPECT_EQ(DOSQFSINFO(200, 1, &fs, 18), DOS_ERR_PARAM);
    EXPECT_TRUE(Find("Q:\\*.*").empty());
}

TEST_F(DosDirTest, CurrentDiskAndDirectory) {
    MkdirHost("HELP");
    MkdirHost("HELP/TEXT");
    uint16_t drive = 0;
    uint32_t map = 0;
    ASSERT_EQ(DOSQCURDISK(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 4);
    // Bit 0 stands for A:, so a drive's bit is its number less one: C: is bit 2 and D:, drive 4,
    // is bit 3.
    EXPECT_EQ(map, (1u << 2) | (1u << 3));
    char buf[64];
    uint16_t len = sizeof buf;
    memset(buf, 'x', sizeof buf);
    // Drive 0 means the current one. Its root is reported as an empty string, without a leading
    // backslash.
    ASSERT_EQ(DOSQCURDIR(0, buf, &len), NO_ERROR);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(chdir(Host("HELP/TEXT").c_str()), 0);
    len = sizeof buf;
    ASSERT_EQ(DOSQCURDIR(4, buf, &len), NO_ERROR);
    // Counts 4 + 1 + 4 characters and leaves out the NUL.
    EXPECT_EQ(len, 9);
    EXPECT_STREQ(buf, "HELP\\TEXT");
    len = sizeof buf;
    ASSERT_EQ(DOSQCURDIR(3, buf, &len), NO_ERROR); // C: stands at its root
    EXPECT_EQ(len, 0);
    // A directory too deep for the buffer: cut, NUL-terminated, never past.
    std::string deep = "HELP/TEXT";
    // Each level adds 8 characters, so the path grows from 9 to 73, more than the 63 that fit
    // beside a NUL.
    for (int i = 0; i < 8; i++) {
        deep += "/level-" + std::to_string(i);
        MkdirHost(deep);
    }
    ASSERT_EQ(chdir(Host(deep).c_str()), 0);
    char guarded[80];
    memset(guarded, '#', sizeof guarded);
    len = 64;
    EXPECT_EQ(DOSQCURDIR(0, guarded, &len), DOS_ERR_OVERFLOW);
    // On overflow len gives the full length of 73, not the number of characters copied.
    EXPECT_EQ(len, deep.size());
    EXPECT_EQ(strlen(guarded), 63u);
    for (size_t i = 64; i < sizeof guarded; i++)
        EXPECT_EQ(guarded[i], '#');
    // Outside every drive there is no current drive.
    MapDrives("C=" + Host("HELP"));
    // The process's own working directory decides the current drive, and the host root lies
    // outside HELP, now the one mapped tree.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(DOSQCURDISK(&drive, &map), DOS_ERR_HANDLE);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(map, 1u << 2);
}

TEST_F(DosDirTest, MakeRemoveDelete) {
    EXPECT_EQ(DOSMKDIR("D:\\NEWDIR", 0), NO_ERROR);
    EXPECT_TRUE(HostExists("NEWDIR"));
    EXPECT_EQ(DOSMKDIR("D:\\newdir", 0), DOS_ERR_FAIL); // exists (case ignored)
    EXPECT_EQ(DOSMKDIR("D:\\NONE\\SUB", 0), DOS_ERR_FAIL);
    WriteHost("NEWDIR/f.txt", "x");
    EXPECT_EQ(DOSRMDIR("D:\\NEWDIR", 0), DOS_ERR_FAIL);  // not empty
    EXPECT_EQ(DOSDELETE("D:\\NEWDIR", 0), DOS_ERR_FAIL); // a directory
    EXPECT_EQ(DOSDELETE("D:\\NEWDIR\\F.TXT", 0), NO_ERROR);
    EXPECT_EQ(DOSDELETE("D:\\NEWDIR\\F.TXT", 0), DOS_ERR_FAIL);
    EXPECT_EQ(DOSRMDIR("D:\\NEWDIR", 0), NO_ERROR);
    EXPECT_FALSE(HostExists("NEWDIR"));
    EXPECT_EQ(DOSRMDIR("D:\\", 0), DOS_ERR_FAIL);
    WriteHost("ro.txt", "x");
    ASSERT_EQ(chmod(Host("ro.txt").c_str(), 0444), 0);
    // The host would allow this, as unlink asks for write permission on the directory and not on
    // the file; the refusal has to come from the call itself.
    EXPECT_EQ(DOSDELETE("D:\\RO.TXT", 0), DOS_ERR_FAIL); // read-only files stay
    EXPECT_EQ(DOSDELETE("D:\\*.TXT", 0), DOS_ERR_FAIL);
    EXPECT_EQ(DOSDELETE(nullptr, 0), DOS_ERR_FAIL);
    // A file made and then found and deleted at once: listings stay current.
    int16_t h = Open("D:\\FRESH.TXT", FILE_CREATE);
    DOSCLOSE(h);
    EXPECT_EQ(Names(Find("*.TXT")), (std::vector<std::string>{"FRESH.TXT", "RO.TXT"}));
    EXPECT_EQ(DOSDELETE("fresh.txt", 0), NO_ERROR);
    EXPECT_EQ(Names(Find("*.TXT")), std::vector<std::string>{"RO.TXT"});
}

TEST_F(DosDirTest, MoveWithinADriveOnly) {
    MkdirHost("e");
    MkdirHost("sub");
    MapDrives("D=" + root + ";E=" + Host("e"));
    WriteHost("a.txt", "A");
    // E: lies inside D:'s tree on the host, where a plain rename would work, so it is the
    // differing drive letters that count.
    EXPECT_EQ(DOSMOVE("D:\\A.TXT", "E:\\A.TXT", 0), DOS_ERR_PARAM);
    EXPECT_TRUE(HostExists("a.txt"));
    EXPECT_FALSE(HostExists("e/A.TXT"));
    EXPECT_EQ(DOSMOVE("D:\\A.TXT", "D:\\SUB\\B.TXT", 0), NO_ERROR);
    // The directory is found whatever its case and keeps its host spelling, while the file takes
    // the spelling of the new name.
    EXPECT_EQ(ReadHost("sub/B.TXT"), "A");
    WriteHost("c.txt", "C");
    // The target is compared without regard to case and is not replaced, whereas a host rename
    // would overwrite it.
    EXPECT_EQ(DOSMOVE("D:\\C.TXT", "D:\\SUB\\b.txt", 0), DOS_ERR_PARAM); // exists
    EXPECT_EQ(ReadHost("sub/B.TXT"), "A");
    EXPECT_EQ(DOSMOVE("D:\\NONE.TXT", "D:\\X.TXT", 0), DOS_ERR_PARAM);
    EXPECT_EQ(DOSMOVE("D:\\C.TXT", "D:\\NODIR\\X.TXT", 0), DOS_ERR_PARAM);
    EXPECT_EQ(DOSMOVE("D:\\C.TXT", "D:\\..\\X.TXT", 0), DOS_ERR_PARAM);
    EXPECT_EQ(DOSMOVE("D:\\C.TXT", nullptr, 0), DOS_ERR_PARAM);
    EXPECT_EQ(DOSMOVE("D:\\SUB", "D:\\SUB2", 0), NO_ERROR); // directories rename too
    EXPECT_EQ(ReadHost("SUB2/B.TXT"), "A");
}

TEST_F(DosDirTest, FileSystemRecord) {
    FSALLOCATE fs;
    memset(fs.b, 0xAA, sizeof fs.b);
    ASSERT_EQ(DOSQFSINFO(0, 1, &fs, FSALLOCATE_SIZE), NO_ERROR);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(root.c_str(), &vfs), 0);
    EXPECT_EQ(get4(fs.b + FSA_ID), 0u);
    EXPECT_EQ(get2(fs.b + FSA_BYTES_PER_SECTOR), 512);
    // Widened to 64 bits before multiplying, since a 32-bit product would wrap at 4 GiB. The same
    // holds for the sum below.
    uint64_t unit = uint64_t(get4(fs.b + FSA_SECTORS_PER_UNIT)) * 512;
    uint64_t total = uint64_t(get4(fs.b + FSA_UNITS_USED)) + get4(fs.b + FSA_UNITS_FREE);
    // The record counts whole units, so the total may miss the host's figure by rounding; the
    // margin is four host fragments plus one unit.
    EXPECT_NEAR(double(total * unit), double(vfs.f_blocks) * vfs.f_frsize,
                double(vfs.f_frsize) * 4 + double(unit));
}

TEST_F(DosDirTest, MisusedSearchEndsTheProgram) {
    FILEFINDBUF buf;
    uint16_t count = 0;
    auto first = [&](uint16_t handle, uint16_t size) {
        // The messages go to standard output, but EXPECT_EXIT matches standard error, so the child
        // process points the one at the other. The test's own output is unaffected.
        dup2(2, 1);
        DOSFINDFIRST("*.*", &handle, 0, &buf, size, &count, 0);
    };
    auto next = [&](uint16_t handle, uint16_t size) {
        dup2(2, 1);
        DOSFINDNEXT(handle, &buf, size, &count);
    };
    using ::testing::ExitedWithCode;
    EXPECT_EXIT(first(2, 36), ExitedWithCode(0), "^DOSFINDFIRST MUST USE HANDLE = 1$");
    EXPECT_EXIT(first(0xFFFF, 36), ExitedWithCode(0), "^DOSFINDFIRST MUST USE HANDLE = 1$");
    // Sizes one below and, further down, one above are both refused: the size must be exactly 36.
    // These exits all carry code 0, so only the message tells them from a normal end.
    EXPECT_EXIT(first(1, 35), ExitedWithCode(0), "^DOSFINDFIRST FILEFINDBUF must be = 36$");
    EXPECT_EXIT(next(0, 36), ExitedWithCode(0), "^DOSFINDNEXT MUST USE HANDLE = 1$");
    EXPECT_EXIT(next(1, 37), ExitedWithCode(0), "^DOSFINDNEXT FILEFINDBUF must be = 36$");
    // The inner parentheses keep the macro from taking the comma as the start of its next
    // argument.
    EXPECT_EXIT((dup2(2, 1), DOSFINDCLOSE(3)), ExitedWithCode(0),
                "^DOSFINDCLOSE MUST USE HANDLE = 1$");
}

} // namespace
