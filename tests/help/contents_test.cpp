// The Contents volume: the 30-byte volume of a database without Contents
// topics, the bodies of the volumes' Contents topics joined in index
// order, the CTS%05d naming, the same file and number on every rebuild,
// and the range HlpDumpTopic copies from damaged or unusual topics.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "help/contents.h"
#include "help/xbtree_fixture.h"

using namespace xbt;

namespace {

const std::string CONTENTS_HDR = Hdr(1, "Contents", "Contents", 0);

class Contents : public Database {
protected:
    // Runs CreateContents; its result, its standard output in *out.
    int16_t Rebuild(std::string *out = nullptr) {
        testing::internal::CaptureStderr();
        int16_t rc = CreateContents(hlp);
        std::string text = testing::internal::GetCapturedStderr();
        if (out != nullptr)
            *out = text;
        return rc;
    }
    // A volume whose topic "Contents" has the given lines, after another topic.
    void ContentsVolume(const std::string &symbol, const std::vector<std::string> &lines) {
        std::string bytes = Hdr(1, "Intro", SRC, 1) + Txt("intro of " + symbol) + End;
        uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes += Hdr(1, "Contents", SRC, 4);
        for (const std::string &l : lines)
            bytes += Txt(l);
        bytes += End;
        int16_t vol = AddVolume(symbol, bytes);
        Insert("Intro", MakeDataPtr(vol, 0, 0, 0));
        Insert("Contents", MakeDataPtr(vol, at, 0, 0));
    }
    // Every index entry of "Contents".
    std::vector<uint32_t> ContentsEntries() {
        std::vector<uint32_t> pointers;
        uint32_t p = 0;
        char key[128];
        int16_t len = 0;
        if (XBtreeSearch(hlp->index, "Contents", 8, BTREE_EXACT, &p) != 1)
            return pointers;
        do
            pointers.push_back(p);
        while (BtreeNext(hlp->index, key, &len, &p) == 1 && len == 8 &&
               Upper(std::string(key, 8)) == "CONTENTS");
        return pointers;
    }
    // The lines of the Contents volume's topic, read as the viewer reads it.
    std::vector<std::string> ContentsLines() {
        HlpLocation loc{};
        std::vector<std::string> lines;
        if (HlpLookupTopic(hlp, "Contents", "Contents", BTREE_EXACT, &loc) != 0)
            return lines;
        hlp->curVol = loc.volume;
        char buf[HLP_LINE_BUFFER];
        for (int32_t at = static_cast<int32_t>(loc.offset); at != -1;) {
            buf[0] = '\x01';
            at = HlpGetNextLine(hlp, at, buf, &loc);
            if (buf[0] != '\x01')
                lines.push_back(buf);
        }
        HlpCloseVol(hlp, loc.volume);
        return lines;
    }
};

TEST_F(Contents, DatabaseWithoutContentsTopics) {
    int16_t other = AddVolume("other", Hdr(1, "Intro", SRC, 1) + Txt("x") + End);
    Insert("Intro", MakeDataPtr(other, 0, 0, 0));
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR);
    EXPECT_EQ(CONTENTS_HDR.size(), 30u);
    ASSERT_EQ(hlp->volCount, 2);
    EXPECT_STREQ(hlp->volumes[1].symbol, "Contents");
    EXPECT_EQ(std::string(hlp->volumes[1].file), Dos("CTS00000.QVD"));
    EXPECT_EQ(ContentsEntries(), (std::vector<uint32_t>{MakeDataPtr(1, 0, 0, 0)}));
    // The table on disk lists it already.
    std::vector<std::string> table = TableLines(Read("HELP.QVV"));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], "Contents=" + Dos("CTS00000.QVD"));
    EXPECT_TRUE(ContentsLines().empty());
}

TEST_F(Contents, TwoVolumesOfThreeLinesGiveSix) {
    ContentsVolume("first", {"a1", "a2", "a3"});
    AddVolume("plain", Hdr(1, "Plain", SRC, 1) + Txt("p") + End);
    ContentsVolume("second", {"b1", "", "b3"});
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(ContentsLines(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "", "b3"}));
    EXPECT_EQ(Read("CTS00000.QVD"),
              CONTENTS_HDR + Txt("a1") + Txt("a2") + Txt("a3") + Txt("b1") + Txt("") + Txt("b3"));
    // Other volumes' entries of "Contents" stay.
    EXPECT_EQ(ContentsEntries().size(), 3u);
}

TEST_F(Contents, TakesTheFirstFreeNumber) {
    Spit(dir + "/CTS00000.QVD", "another index's");
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), "another index's");
    EXPECT_EQ(Read("CTS00001.QVD"), CONTENTS_HDR);
    EXPECT_EQ(std::string(hlp->volumes[0].file), Dos("CTS00001.QVD"));
}

TEST_F(Contents, EveryRebuildKeepsFileAndNumber) {
    ContentsVolume("first", {"a1"});
    ASSERT_EQ(Rebuild(), 0);
    std::string once = Read("CTS00000.QVD");
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), once);
    EXPECT_EQ(hlp->volCount, 2);
    EXPECT_FALSE(Exists("CTS00001.QVD"));
    ContentsVolume("second", {"b1"});
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("a1") + Txt("b1"));
    EXPECT_EQ(ContentsEntries().size(), 3u);
    EXPECT_FALSE(AnyOpen());
    // Closed and opened again: the table names the same volume.
    HlpClose(hlp);
    hlp = HlpOpen("help");
    ASSERT_NE(hlp, nullptr);
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("a1") + Txt("b1"));
    EXPECT_EQ(hlp->volCount, 3);
}

// A rebuild that would write the bytes the file holds leaves it alone;
// any other rebuild (a new body, a damaged file) writes it.
TEST_F(Contents, UnchangedFileIsLeftAlone) {
    namespace fs = std::filesystem;
    ContentsVolume("first", {"a1"});
    ASSERT_EQ(Rebuild(), 0);
    std::string path = dir + "/CTS00000.QVD";
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, old);
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(fs::last_write_time(path), old);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("a1"));
    EXPECT_FALSE(AnyOpen());
    std::string damaged = CONTENTS_HDR + Txt("a1");
    damaged[damaged.size() - 2] = 'x';
    Spit(path, damaged);
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("a1"));
    fs::last_write_time(path, old);
    ContentsVolume("second", {"b1"});
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_NE(fs::last_write_time(path), old);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("a1") + Txt("b1"));
}

TEST_F(Contents, LostFileIsMadeAgain) {
    ASSERT_EQ(Rebuild(), 0);
    std::filesystem::remove(dir + "/CTS00000.QVD");
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR);
}

TEST_F(Contents, UnopenableVolumeIsLeftOut) {
    ContentsVolume("first", {"a1"});
    ContentsVolume("second", {"b1"});
    std::filesystem::remove(dir + "/FIRST.QVD");
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(Read("CTS00000.QVD"), CONTENTS_HDR + Txt("b1"));
}

TEST_F(Contents, CannotBeCreated) {
    // The index's directory holds a directory under every name tried first.
    std::filesystem::create_directory(dir + "/CTS00000.QVD");
    std::string out;
    // A directory cannot be opened as a file, so its name counts as free,
    // and creating the file fails.
    EXPECT_EQ(Rebuild(&out), 1);
    EXPECT_EQ(out, "Unable to open Contents volume\n");
    EXPECT_EQ(hlp->volCount, 0);
}

TEST_F(Contents, InsertRefused) {
    Insert("Contents", MakeDataPtr(0, 0, 0, 0)); // names the slot the new volume takes
    std::string out;
    EXPECT_EQ(Rebuild(&out), 1);
    EXPECT_EQ(out, "Unable to insert Contents\n");
}

TEST_F(Contents, WriteTopicHeaders) {
    int16_t fd = FileCreate("T.QVD");
    ASSERT_NE(fd, -1);
    EXPECT_EQ(HlpWriteTopic(fd, 40, "Alias", 0, "C:\\X.TXT", 7), 0);
    EXPECT_EQ(HlpWriteTopic(fd, 0, "Contents", 1, "Contents", 0), 0);
    EXPECT_EQ(HlpWriteTopic(fd, 30, std::string(128, 's').c_str(), 1, "", 0), -1);
    FileClose(fd);
    std::string bytes = Read("T.QVD");
    EXPECT_EQ(bytes.substr(0, 30), CONTENTS_HDR);
    EXPECT_EQ(bytes.substr(40), Hdr(2, "Alias", "C:\\X.TXT", 7));
}

// What HlpDumpTopic copies from topics of every shape.
TEST_F(Contents, DumpRanges) {
    struct Case {
        const char *what;
        std::string before, topic; // the topic starts after `before`
        std::string copied;
    };
    std::string h = Hdr(1, "T", SRC, 1), alias = Hdr(2, "U", SRC, 2), next = Hdr(1, "N", SRC, 3);
    std::string bad = std::string("\xFF\x09\x09\xFF", 4);
    const Case cases[] = {
        {"lines to the end record", Txt("x") + End,
         h + alias + Txt("1") + Txt("2") + End + Txt("after"), Txt("1") + Txt("2")},
        {"to the end of the file", "", h + Txt("1"), Txt("1")},
        {"no lines: from the header on", "", h + alias + End, h + alias},
        {"headers of the next topic go with it", "", h + Txt("1") + next + Txt("2") + End,
         Txt("1") + next + Txt("2")},
        {"unknown marker ends it", "", h + Txt("1") + bad + Txt("2") + End, Txt("1")},
        {"damaged text record ends it", "",
         h + Txt("1") +
             "\x03"
             "ab\x02" +
             End,
         Txt("1")},
        {"header cut short", "", h.substr(0, 9), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int16_t vol = AddVolume("d" + std::to_string(hlp->volCount), c.before + c.topic);
        int16_t fd = FileCreate("OUT.QVD");
        ASSERT_NE(fd, -1);
        ASSERT_EQ(FileWrite(fd, "pre", 3), 3);
        HlpLocation loc{static_cast<uint32_t>(c.before.size()), vol, 0, 0};
        EXPECT_EQ(HlpDumpTopic(fd, hlp, &loc), 0);
        EXPECT_NE(hlp->volumes[vol].handle, -1); // left open for the caller
        HlpCloseVol(hlp, vol);
        FileClose(fd);
        EXPECT_EQ(Read("OUT.QVD"), "pre" + c.copied);
    }
    HlpLocation none{0, 99, 0, 0};
    EXPECT_EQ(HlpDumpTopic(0, hlp, &none), -1);
}

} // namespace
