// The file-tree calls: a tree opened by its DOS name (made when missing),
// files written whole by portable names with the directories on the way,
// identical bytes left alone, a link at a file's place replaced and never
// followed, names that are not portable refused, files read back and
// removed; top-level files appended to, read in parts and renamed.
#include <sys/stat.h>

#include "platform/dos_fixture.h"
#include "support/files.h"

namespace {

using DosTreeTest = DosTest;

std::string Put(const char *name, const std::string &bytes) {
    uint16_t written = 9;
    uint16_t rc = DosTreePut(name, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    return std::to_string(rc) + "/" + std::to_string(written);
}

TEST_F(DosTreeTest, WritesWholeFilesAndLeavesSameBytesAlone) {
    ASSERT_EQ(DosTreeOpen("D:\\SITE"), NO_ERROR);
    EXPECT_EQ(Put("index.html", "one"), "0/1");
    EXPECT_EQ(Put("a/b~2/c_3c.html", "deep"), "0/1");
    struct stat before;
    ASSERT_EQ(stat(Host("SITE/index.html").c_str(), &before), 0);
    EXPECT_EQ(Put("index.html", "one"), "0/0");
    struct stat same;
    ASSERT_EQ(stat(Host("SITE/index.html").c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino); // not written again
    // What a run cut short left beside a file goes, though the file stays.
    WriteHost("SITE/index.html.~w", "half");
    EXPECT_EQ(Put("index.html", "one"), "0/0");
    EXPECT_FALSE((access(Host("SITE/index.html.~w").c_str(), F_OK) == 0));
    EXPECT_EQ(Put("index.html", "two"), "0/1");
    EXPECT_EQ(support::Slurp(Host("SITE/index.html")), "two");
    EXPECT_EQ(support::Slurp(Host("SITE/a/b~2/c_3c.html")), "deep");
    std::string back;
    EXPECT_EQ(DosTreeGet("a/b~2/c_3c.html", &back), NO_ERROR);
    EXPECT_EQ(back, "deep");
    EXPECT_EQ(DosTreeGet("nothere", &back), DOS_ERR_OPEN);
    EXPECT_EQ(DosTreeRemove("a/b~2/c_3c.html"), NO_ERROR);
    EXPECT_EQ(DosTreeRemove("a/b~2/c_3c.html"), DOS_ERR_OPEN);
    EXPECT_EQ(DosTreeClose(), NO_ERROR);
    // Nothing left beside the files.
    EXPECT_FALSE((access(Host("SITE/index.html.~w").c_str(), F_OK) == 0));
}

// A top-level file in parts: appended to (made when missing), read a part
// at a time (less at the end, nothing past it), renamed over another;
// names below the top or not portable refused.
TEST_F(DosTreeTest, TopLevelFilesInParts) {
    ASSERT_EQ(DosTreeOpen("D:\\SITE"), NO_ERROR);
    EXPECT_EQ(DosTreeAppend("list.new", "", 0), NO_ERROR);
    EXPECT_EQ(support::Slurp(Host("SITE/list.new")), "");
    EXPECT_EQ(DosTreeAppend("list.new", "abc", 3), NO_ERROR);
    EXPECT_EQ(DosTreeAppend("list.new", "def", 3), NO_ERROR);
    std::string part = "old";
    EXPECT_EQ(DosTreeGetPart("list.new", 2, 3, &part), NO_ERROR);
    EXPECT_EQ(part, "cde");
    EXPECT_EQ(DosTreeGetPart("list.new", 4, 100, &part), NO_ERROR);
    EXPECT_EQ(part, "ef");
    EXPECT_EQ(DosTreeGetPart("list.new", 9, 100, &part), NO_ERROR);
    EXPECT_EQ(part, "");
    EXPECT_EQ(DosTreeGetPart("nothere", 0, 1, &part), DOS_ERR_OPEN);
    EXPECT_EQ(Put("list.txt", "was"), "0/1");
    EXPECT_EQ(DosTreeRename("list.new", "list.txt"), NO_ERROR);
    EXPECT_EQ(support::Slurp(Host("SITE/list.txt")), "abcdef");
    EXPECT_EQ(DosTreeRename("list.new", "list.txt"), DOS_ERR_OPEN);
    for (const char *name : {"a/list", "../list", ".list", ""}) {
        EXPECT_EQ(DosTreeAppend(name, "x", 1), DOS_ERR_PARAM) << name;
        EXPECT_EQ(DosTreeGetPart(name, 0, 1, &part), DOS_ERR_PARAM) << name;
        EXPECT_EQ(DosTreeRename("list.txt", name), DOS_ERR_PARAM) << name;
    }
    EXPECT_EQ(DosTreeClose(), NO_ERROR);
}

TEST_F(DosTreeTest, RefusesNamesThatAreNotPortable) {
    ASSERT_EQ(DosTreeOpen("D:\\SITE"), NO_ERROR);
    for (const char *name : {"", "../x.html", "a/../b", ".hidden", "a/.b", "A.html", "a//b", "a/",
                             "/abs", "a b", "a\\b"})
        EXPECT_EQ(Put(name, "x"), "87/0") << name;
    EXPECT_EQ(Put(std::string(DOS_TREE_NAME_MAX, 'a').c_str(), "x"), "0/1");
    EXPECT_EQ(Put(std::string(DOS_TREE_NAME_MAX + 1, 'a').c_str(), "x"), "87/0");
    EXPECT_EQ(DosTreeClose(), NO_ERROR);
}

TEST_F(DosTreeTest, ALinkInAFilesPlaceIsReplacedNotFollowed) {
    ASSERT_EQ(DosTreeOpen("D:\\SITE"), NO_ERROR);
    WriteHost("target", "keep");
    ASSERT_EQ(symlink(Host("target").c_str(), Host("SITE/page.html").c_str()), 0);
    ASSERT_EQ(symlink(Host("target").c_str(), Host("SITE/page.html.~w").c_str()), 0);
    EXPECT_EQ(Put("page.html", "new"), "0/1");
    EXPECT_EQ(support::Slurp(Host("target")), "keep");
    struct stat st;
    ASSERT_EQ(lstat(Host("SITE/page.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(support::Slurp(Host("SITE/page.html")), "new");
    // A directory on the way that is a link is not entered.
    ASSERT_EQ(mkdir(Host("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(symlink(Host("elsewhere").c_str(), Host("SITE/dir").c_str()), 0);
    EXPECT_EQ(Put("dir/page.html", "x"), "13/0");
    EXPECT_FALSE((access(Host("elsewhere/page.html").c_str(), F_OK) == 0));
    EXPECT_EQ(DosTreeClose(), NO_ERROR);
}

TEST_F(DosTreeTest, NoTreeWithoutADirectory) {
    WriteHost("FILE", "x");
    EXPECT_EQ(DosTreeOpen("D:\\FILE"), DOS_ERR_PATH);
    EXPECT_EQ(DosTreeOpen("D:\\NO\\SUCH\\DIR"), DOS_ERR_PATH);
    EXPECT_EQ(Put("a.html", "x"), "87/0");
}

} // namespace
