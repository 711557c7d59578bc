// The host mapping: drive table, current drive and directory, resolution
// of DOS names, 8.3 names and aliases, wildcard matching, packed dates.
#include "platform/hostfs.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "platform/dos_fixture.h"

namespace {

using HostFsTest = DosTest;

// Copies the names out of the list, so a result taken before a change can be compared with one
// taken after it. A null list comes back empty, so a test that must know the directory was read
// has to check for names, not just for equal results.
std::vector<std::pair<std::string, std::string>> Listing(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<HostEntry> *list = HostListDir(dir);
    if (list == nullptr)
        return out;
    for (const HostEntry &e : *list)
        out.emplace_back(e.name, e.shortName);
    std::sort(out.begin(), out.end()); // the host's order is none in particular
    return out;
}

// Case does not count here: notes.txt passes just as NOTES.TXT does. A true answer therefore does
// not promise a file its own name as alias, since a case twin may hold it already.
TEST(HostFsNames, ShortNameRules) {
    struct Case {
        const char *name;
        bool shortName;
    } cases[] = {
        {"NOTES.TXT", true},
        {"notes.txt", true},
        {"A", true},
        {"ABCDEFGH.IJK", true},
        {"ABCDEFGHI", false},
        {"A.BCDE", false},
        {"A.B.C", false},
        {".profile", false},
        {"FOO.", false},
        {"a b.c", false},
        {"x+y.txt", false},
        {"GETTIN~1.TXT", true},
        {"", false},
        {"(A)-B_C.{}~", true},
        {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostIsShortName(c.name), c.shortName) << c.name;
}

// Base and extension are matched apart. A ? also stands for no character at the end of a part, so
// NOTES.T? takes NOTES.T, and what follows a * within its part is ignored, so G*X.TXT takes
// GOO.TXT. A pattern's extension counts to three characters, which lets *.HTML find INDEX~1.HTM.
// Without a dot in the pattern only names without an extension match.
TEST(HostFsNames, WildcardsMatchAsDos) {
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"*.TXT", "NOTES.TXT", true},
        {"*.TXT", "GETTIN~1.TXT", true},
        {"*.txt", "NOTES.TXT", true},
        {"*.TXT", "NOTES.DOC", false},
        {"*.*", "NOTES", true},
        {"*.*", "A.B", true},
        {"*", "NOTES", true},
        {"*", "NOTES.TXT", false},
        {"N?TES.*", "NOTES.TXT", true},
        {"????.TXT", "NOTES.TXT", false},
        {"NOTES.T?", "NOTES.T", true},
        {"NOTES.T?", "NOTES.TXT", false},
        {"*.HTML", "INDEX~1.HTM", true},
        {"GET*", "GETTIN~1", true},
        {"GET*", "GETTIN~1.TXT", false},
        {"G*X.TXT", "GOO.TXT", true},
        {"NOTES.TXT", "NOTES.TXT", true},
        {"?", "AB", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HostWildMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

// The files are made in a mixed order on purpose: numbers must come from the sorted names, not
// from creation or from the host's order. Characters an 8.3 name cannot hold are dropped, and a
// name changed that way gets a number even when it is short: "a b.c" becomes AB~1.C.
TEST_F(HostFsTest, AliasesFollowByteOrderOfLongNames) {
    MkdirHost("d");
    for (const char *n :
         {"getting-started.txt", "notes.txt", "getting-a.txt", "NOTES.TXT", ".profile", "a b.c",
          "r\xC3\xA9sum\xC3\xA9.txt", "README", "Makefile.am"}) {
        WriteHost(std::string("d/") + n, "x");
    }
    // Capitals sort before small letters, so NOTES.TXT keeps its plain name and notes.txt has to
    // take NOTES~1.TXT.
    std::vector<std::pair<std::string, std::string>> want = {
        {".profile", "PROFIL~1"},
        {"Makefile.am", "MAKEFILE.AM"},
        {"NOTES.TXT", "NOTES.TXT"},
        {"README", "README"},
        {"a b.c", "AB~1.C"},
        {"getting-a.txt", "GETTIN~1.TXT"},
        {"getting-started.txt", "GETTIN~2.TXT"},
        {"notes.txt", "NOTES~1.TXT"},
        {"r\xC3\xA9sum\xC3\xA9.txt", "RSUM~1.TXT"},
    };
    EXPECT_EQ(Listing(Host("d")), want);
}

TEST_F(HostFsTest, AliasesAvoidRealNamesAndGrowPastNine) {
    MkdirHost("d");
    // A real file owns its name whatever the numbering would give, so the long name beside it
    // starts at ~2.
    WriteHost("d/GETTIN~1.TXT", "real");
    WriteHost("d/getting-started.txt", "long");
    // All ten share the stem LONGNA. Up to ~9 six letters and the number fill eight characters;
    // ~10 needs one more, so the stem shrinks to LONGN. The two-digit padding keeps byte order the
    // same as number order, which makes longname-10.txt the last entry.
    for (int i = 1; i <= 10; i++) {
        char name[32];
        snprintf(name, sizeof name, "d/longname-%02d.txt", i);
        WriteHost(name, "x");
    }
    auto list = Listing(Host("d"));
    std::set<std::string> shorts;
    for (auto &e : list)
        shorts.insert(e.second);
    EXPECT_EQ(shorts.size(), list.size()); // unique
    EXPECT_EQ(list.front(),
              std::make_pair(std::string("GETTIN~1.TXT"), std::string("GETTIN~1.TXT")));
    EXPECT_EQ(list[1].second, "GETTIN~2.TXT");
    EXPECT_EQ(list[2].second, "LONGNA~1.TXT");
    EXPECT_EQ(list.back().second, "LONGN~10.TXT");
    // The same directory gives the same aliases every time.
    HostFsReset();
    EXPECT_EQ(Listing(Host("d")), list);
}

// Needs a host that tells case apart, or the three readme files would be one. README comes before
// Readme in byte order, so it answers for ReadMe, which matches none exactly.
TEST_F(HostFsTest, ResolvesExactThenCaseThenAlias) {
    MkdirHost("Docs");
    WriteHost("Docs/getting-started.txt", "long");
    WriteHost("Docs/Readme", "1");
    WriteHost("Docs/README", "2");
    WriteHost("Docs/readme", "3");
    struct Case {
        const char *name, *host;
        bool exists;
    } cases[] = {
        {"D:\\DOCS\\GETTIN~1.TXT", "Docs/getting-started.txt", true},
        {"d:/docs/Getting-Started.TXT", "Docs/getting-started.txt", true},
        {"D:\\DOCS\\readme", "Docs/readme", true},      // exact wins
        {"D:\\DOCS\\ReadMe", "Docs/README", true},      // then first in byte order
        {"D:\\DOCS\\HELP.QVX", "Docs/HELP.QVX", false}, // new names keep their spelling
        {"DOCS\\README", "Docs/README", true},          // relative to the current directory
        {"\\DOCS\\.\\X\\..\\README", "Docs/README", true},
    };
    // Docs holds no X, yet X\.. resolves: the pair cancels in the name itself, before the host is
    // asked for X.
    for (const Case &c : cases) {
        HostPath hp;
        ASSERT_EQ(HostResolve(c.name, &hp), HR_OK) << c.name;
        EXPECT_EQ(hp.host, Host(c.host)) << c.name;
        EXPECT_EQ(hp.exists, c.exists) << c.name;
        // Drives count from 1 for A, so D is 4; the names without a drive letter must land there
        // too.
        EXPECT_EQ(hp.drive, 4);
    }
}

// A name wrong in its form gives HR_BAD_NAME, and climbing above the root counts as that instead
// of stopping at the root. A well-formed name fails with HR_NO_PATH when a directory on the way is
// missing, and with HR_NO_DRIVE when its letter is not in the table.
TEST_F(HostFsTest, RefusesBadNames) {
    MkdirHost("a");
    struct Case {
        const char *name;
        HostResolveCode rc;
    } cases[] = {
        {"D:\\..", HR_BAD_NAME},       {"D:\\A\\..\\..\\ETC", HR_BAD_NAME},
        {"D:\\A\\*.TXT", HR_BAD_NAME}, {"D:\\A\\X\x01Y", HR_BAD_NAME},
        {"D:\\A\\B:C", HR_BAD_NAME},   {"D:\\A\\A|B", HR_BAD_NAME},
        {"D:\\NOPE\\X", HR_NO_PATH},   {"D:\\A\\NOPE\\X", HR_NO_PATH},
        {"Q:\\X", HR_NO_DRIVE},        {"1:\\X", HR_BAD_NAME},
    };
    for (const Case &c : cases) {
        HostPath hp;
        EXPECT_EQ(HostResolve(c.name, &hp), c.rc) << c.name;
    }
    std::string longName = "D:\\" + std::string(300, 'x');
    HostPath hp;
    EXPECT_EQ(HostResolve(longName.c_str(), &hp), HR_BAD_NAME);
    EXPECT_EQ(HostResolve(nullptr, &hp), HR_BAD_NAME);
    WriteHost("a/file", "x");
    EXPECT_EQ(HostResolve("D:\\A\\FILE\\X", &hp), HR_NO_PATH); // a file is no directory
}

TEST_F(HostFsTest, CurrentDriveIsTheLongestMatch) {
    MkdirHost("sub");
    MkdirHost("sub/Help");
    MkdirHost("sub/Help/Text");
    // All three drives contain the directory entered below; E has the longest path and must win
    // over D and C. The small c and the slash after sub are accepted. Drive n is bit n - 1 in the
    // map.
    MapDrives("D=" + root + ";E=" + root + "/sub/;c=/");
    EXPECT_EQ(HostDriveMap(), (1u << 2) | (1u << 3) | (1u << 4));
    ASSERT_EQ(chdir(Host("sub/Help/Text").c_str()), 0);
    EXPECT_EQ(HostCurrentDrive(), 5);
    std::string dir;
    ASSERT_TRUE(HostCurrentDir(5, &dir));
    EXPECT_EQ(dir, "Help\\Text");
    ASSERT_TRUE(HostCurrentDir(4, &dir));
    EXPECT_EQ(dir, ""); // other drives stand at their root
    EXPECT_FALSE(HostCurrentDir(17, &dir));
    // The label is the last part of the drive's host directory in capitals; C stands at / and has
    // no such part, so its label is empty.
    EXPECT_EQ(HostVolumeLabel(5), "SUB");
    EXPECT_EQ(HostVolumeLabel(3), "");
}

TEST_F(HostFsTest, DriveTableDefaultsAndBadEntries) {
    // Only the entries for a and D are usable. C is in the map without being named, and A keeps
    // its letter though its directory is missing: it is there but not ready, so names on it give
    // HR_NOT_READY and not HR_NO_DRIVE.
    MapDrives("junk;Z;1=/x;a=" + root + "/missing;;D=" + root);
    EXPECT_EQ(HostDriveMap(), (1u << 0) | (1u << 2) | (1u << 3));
    EXPECT_FALSE(HostDriveReady(1));
    EXPECT_TRUE(HostDriveReady(4));
    HostPath hp;
    EXPECT_EQ(HostResolve("A:\\X", &hp), HR_NOT_READY);
    // A new mapping replaces the whole table, so D from the one before is gone.
    MapDrives("C=" + root);
    EXPECT_EQ(*HostDriveDir(3), root);
    EXPECT_EQ(HostDriveDir(4), nullptr);
}

// The directory's time stamp is set apart from the clock, so that the
// change is one another process made at another moment.
TEST_F(HostFsTest, ListingSeesChangesMadeBehindItsBack) {
    MkdirHost("d");
    WriteHost("d/one.txt", "1");
    EXPECT_EQ(Listing(Host("d")).size(), 1u);
    WriteHost("d/Two.txt", "2");
    // The first slot leaves the access time alone, the second sets the modification time 100
    // seconds back. Otherwise both writes could fall within one tick of the clock and leave the
    // same stamp.
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 100, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("d").c_str(), times, 0), 0);
    EXPECT_EQ(Listing(Host("d")).size(), 2u);
    HostPath hp;
    ASSERT_EQ(HostResolve("D:\\D\\TWO.TXT", &hp), HR_OK);
    EXPECT_TRUE(hp.exists);
}

// The process's own creates, renames and deletes change the cached listing
// (aliases numbered again) without reading the directory again.
TEST_F(HostFsTest, OwnChangesKeepTheListing) {
    MkdirHost("D");
    WriteHost("D/getting-b.txt", "1");
    using Names = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Listing(Host("D")), (Names{{"getting-b.txt", "GETTIN~1.TXT"}}));
    // Taken once the first listing has filled the cache, so the comparison further down covers the
    // create, move, mkdir and delete and the lookups between them.
    uint32_t reads = HostListingReads();
    int16_t h = -1;
    uint16_t action = 0;
    ASSERT_EQ(DOSOPEN("D:\\D\\NEW.TXT", &h, &action, 0, FILE_NORMAL, FILE_CREATE,
                      OPEN_ACCESS_READWRITE, 0),
              NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(Listing(Host("D")),
              (Names{{"NEW.TXT", "NEW.TXT"}, {"getting-b.txt", "GETTIN~1.TXT"}}));
    // getting-a.txt sorts before getting-b.txt and takes ~1 from it. An alias is thus good only
    // until the next change: GETTIN~1.TXT now names the other file, and the delete below removes
    // getting-a.txt by it.
    ASSERT_EQ(DOSMOVE("D:\\D\\NEW.TXT", "D:\\D\\getting-a.txt", 0), NO_ERROR);
    EXPECT_EQ(Listing(Host("D")),
              (Names{{"getting-a.txt", "GETTIN~1.TXT"}, {"getting-b.txt", "GETTIN~2.TXT"}}));
    HostPath hp;
    ASSERT_EQ(HostResolve("D:\\D\\GETTIN~2.TXT", &hp), HR_OK);
    EXPECT_EQ(hp.leaf, "getting-b.txt");
    ASSERT_EQ(DOSMKDIR("D:\\D\\SUB", 0), NO_ERROR);
    ASSERT_EQ(DOSDELETE("D:\\D\\GETTIN~1.TXT", 0), NO_ERROR);
    EXPECT_EQ(Listing(Host("D")), (Names{{"SUB", "SUB"}, {"getting-b.txt", "GETTIN~1.TXT"}}));
    ASSERT_EQ(HostResolve("D:\\D\\sub", &hp), HR_OK);
    EXPECT_TRUE(hp.exists);
    EXPECT_EQ(HostListingReads(), reads);
    // Comes after the count was compared, so only the names are checked here, not whether the
    // directory was read again.
    ASSERT_EQ(DOSRMDIR("D:\\D\\SUB", 0), NO_ERROR);
    EXPECT_EQ(Listing(Host("D")), (Names{{"getting-b.txt", "GETTIN~1.TXT"}}));
}

// Each own change, one after the other, leaves the cached listing as a
// fresh read of the directory gives it: a name that stands alone keeps
// the others' names, while a case twin, a real name that looks like an
// alias and a long name before others make them numbered again.
TEST_F(HostFsTest, OwnChangesNumberAsAFreshListing) {
    MkdirHost("d");
    for (const char *n : {"NOTES.TXT", "getting-b.txt", "GETTIN~2.TXT"})
        WriteHost(std::string("d/") + n, "x");
    const std::string dir = Host("d");
    // Also fills the cache; the notes below need a listing to change.
    ASSERT_FALSE(Listing(dir).empty());
    // Order matters, as each step builds on the files left by the one before. With GETTIN~2.TXT
    // real, getting-b.txt starts as ~1; adding a real GETTIN~1.TXT moves it to ~3, and
    // getting-a.txt then takes ~3 and pushes it to ~4.
    struct Step {
        const char *name;
        bool add;
    } steps[] = {
        {"A.TXT", true},          {"notes.txt", true},  {"GETTIN~1.TXT", true},
        {"getting-a.txt", true},  {"NOTES.TXT", false}, {"GETTIN~1.TXT", false},
        {"getting-c.txt", true},  {"Notes.txt", true},  {"notes.txt", false},
        {"getting-a.txt", false}, {"A.TXT", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        std::string path = dir + "/" + step.name;
        if (step.add) {
            // Written straight to the host, past the DOS calls, so the cache learns of it only
            // through the note that follows.
            WriteHost(std::string("d/") + step.name, "x");
            HostNoteAdded(dir, step.name);
        } else {
            ASSERT_EQ(unlink(path.c_str()), 0);
            HostNoteRemoved(dir, step.name);
        }
        uint32_t reads = HostListingReads();
        auto cached = Listing(dir);
        EXPECT_EQ(HostListingReads(), reads); // taken from the cache
        // Makes the next listing a real read. It also leaves a fresh cache for the next step, so a
        // wrong number cannot carry over and blame a later name.
        HostForgetDir(dir);
        EXPECT_EQ(cached, Listing(dir));
    }
}

// The directories on the way to a name are matched once; the process's
// own renames, removals and new directories are seen at once.
TEST_F(HostFsTest, DirectoriesOnTheWayFollowOwnChanges) {
    MkdirHost("sub");
    WriteHost("sub/f.txt", "1");
    HostPath hp;
    ASSERT_EQ(HostResolve("D:\\SUB\\F.TXT", &hp), HR_OK);
    EXPECT_EQ(hp.host, Host("sub/f.txt"));
    uint32_t reads = HostListingReads();
    ASSERT_EQ(HostResolve("D:\\SUB\\F.TXT", &hp), HR_OK);
    EXPECT_EQ(HostListingReads(), reads);
    ASSERT_EQ(DOSMOVE("D:\\SUB", "D:\\OLD", 0), NO_ERROR);
    EXPECT_EQ(HostResolve("D:\\SUB\\F.TXT", &hp), HR_NO_PATH);
    ASSERT_EQ(HostResolve("D:\\old\\f.txt", &hp), HR_OK);
    EXPECT_TRUE(hp.exists);
    ASSERT_EQ(DOSMKDIR("D:\\Sub", 0), NO_ERROR);
    // Only the last part of a name may be missing, so NEW.TXT resolves though no such file exists.
    // The parent shows the spelling given to DOSMKDIR, not the one asked for.
    ASSERT_EQ(HostResolve("D:\\SUB\\NEW.TXT", &hp), HR_OK);
    EXPECT_EQ(hp.parent, Host("Sub"));
    ASSERT_EQ(DOSRMDIR("D:\\SUB", 0), NO_ERROR);
    EXPECT_EQ(HostResolve("D:\\SUB\\NEW.TXT", &hp), HR_NO_PATH);
}

TEST(HostFsDates, PackAndUnpack) {
    struct tm tm = {};
    tm.tm_year = 90;
    tm.tm_mon = 6;
    tm.tm_mday = 8;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    // Lets mktime work out whether daylight time applies, so the test holds in any zone.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // Years count from 1980 and months from 1, while struct tm counts from 1900 and 0: 90 and 6
    // become 10 and 7.
    EXPECT_EQ(HostPackDate(t), (10 << 9) | (7 << 5) | 8);
    EXPECT_EQ(HostPackTime(t), (14 << 11) | (5 << 5) | 4);
    // Seconds are stored halved, 9 as 4, and come back as 8: one second is lost.
    EXPECT_EQ(HostUnpackDateTime(HostPackDate(t), HostPackTime(t)), t - 1);
    EXPECT_EQ(HostPackDate(0), (0 << 9) | (1 << 5) | 1); // before 1980
    EXPECT_EQ(HostPackTime(0), 0);
    // Month 13 and, below, day 0 are refused instead of being carried into a neighbouring month,
    // as mktime would do.
    EXPECT_EQ(HostUnpackDateTime((10 << 9) | (13 << 5) | 1, 0), static_cast<time_t>(-1));
    EXPECT_EQ(HostUnpackDateTime((10 << 9) | (1 << 5) | 0, 0), static_cast<time_t>(-1));
}

} // namespace
