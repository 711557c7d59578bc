// Finding and opening the help file on the first help request: the three
// places FileEnvFind tries, the version check of the index's header data,
// and a request after a successful one that does not search again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "viewer/hlphelp.h"
#include "platform/seam.h"
#include "help/xbtree_fixture.h"

namespace {

using namespace xbt;

// A database HELP.QVX / HELP.QVV in the scratch directory, closed again, so
// that HelpFileOpen opens it on its own.
class HelpFile : public Database {
protected:
    void SetUp() override {
        Database::SetUp();
        HlpClose(hlp);
        hlp = nullptr;
        unsetenv("QVTEST_HLP");
        unsetenv("QVTEST_DIR");
        hlpFilename = "HELP.QVX";
        ZKHLP = "QVTEST_HLP";
        ZKDIR = "QVTEST_DIR";
    }
    void TearDown() override {
        if (hlpHandle != nullptr)
            HlpClose(hlpHandle);
        hlpHandle = nullptr;
        hlpFilename = ZKHLP = ZKDIR = nullptr;
        unsetenv("QVTEST_HLP");
        unsetenv("QVTEST_DIR");
        Database::TearDown();
    }
    // HelpFileOpen, with what it wrote on standard error.
    std::string Open() {
        testing::internal::CaptureStderr();
        HelpFileOpen();
        return testing::internal::GetCapturedStderr();
    }
    // Puts header data of the given text into the index (same length).
    void SetHeaderData(const std::string &text) {
        std::string index = Read("HELP.QVX");
        ASSERT_EQ(text.size(), HLP_INDEX_HEADER_LEN);
        index.replace(12, text.size(), text);
        Spit(dir + "/HELP.QVX", index);
    }
};

TEST_F(HelpFile, FoundByItsNameAndKeptOpen) {
    EXPECT_EQ(Open(), "");
    ASSERT_NE(hlpHandle, nullptr);
    EXPECT_EQ(std::string(hbuf), HLP_INDEX_HEADER);
    // A second request neither searches nor opens again: with the file gone
    // from every place, the same handle stays.
    Hlp *first = hlpHandle;
    hlpFilename = "GONE.QVX";
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(hlpHandle, first);
}

// The help key of an application reads help it may not write: the help
// file is opened for reading only, and an out-of-date one is closed again
// without a byte written.
TEST_F(HelpFile, OpensHelpThatMayOnlyBeRead) {
    const std::string table = Read("HELP.QVV");
    SeamReadOnlyFiles(true);
    EXPECT_EQ(Open(), "");
    ASSERT_NE(hlpHandle, nullptr);
    EXPECT_EQ(hlpHandle->readOnly, 1);
    HlpClose(hlpHandle);
    hlpHandle = nullptr;
    SeamReadOnlyFiles(false);
    SetHeaderData("Version 2.0 07/08/90");
    const std::string old = Read("HELP.QVX");
    SeamReadOnlyFiles(true);
    EXPECT_EQ(Open(), "Out of date help file\n");
    EXPECT_EQ(hlpHandle, nullptr);
    SeamReset();
    EXPECT_EQ(Read("HELP.QVX"), old);
    EXPECT_EQ(Read("HELP.QVV"), table);
}

TEST_F(HelpFile, FoundThroughEitherVariable) {
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::rename(dir + "/HELP.QVX", dir + "/sub/HELP.QVX");
    std::filesystem::rename(dir + "/HELP.QVV", dir + "/sub/HELP.QVV");
    EXPECT_NE(Open(), "");
    EXPECT_EQ(hlpHandle, nullptr);

    setenv("QVTEST_DIR", (dir + "/sub").c_str(), 1);
    EXPECT_EQ(Open(), "");
    ASSERT_NE(hlpHandle, nullptr);
    EXPECT_EQ(std::string(hlpHandle->name), Dos("sub/HELP.QVV"));
    HlpClose(hlpHandle);
    hlpHandle = nullptr;

    unsetenv("QVTEST_DIR");
    setenv("QVTEST_HLP", (dir + "/sub/HELP.QVX").c_str(), 1);
    hlpFilename = "OTHER.QVX";
    EXPECT_EQ(Open(), "");
    EXPECT_NE(hlpHandle, nullptr);
}

TEST_F(HelpFile, NotFoundIsReportedAndTriedAgain) {
    hlpFilename = "NONE.QVX";
    EXPECT_EQ(Open(), "Unable to locate help index: NONE.QVX or QVTEST_HLP or QVTEST_DIR\n");
    EXPECT_EQ(hlpHandle, nullptr);
    hlpFilename = "HELP.QVX";
    EXPECT_EQ(Open(), "");
    EXPECT_NE(hlpHandle, nullptr);
}

TEST_F(HelpFile, NoFileNamedMeansNoHelp) {
    hlpFilename = nullptr;
    ZKHLP = ZKDIR = nullptr;
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(hlpHandle, nullptr);
    // Variables unnamed, file named: only the name itself is tried.
    hlpFilename = "NONE.QVX";
    EXPECT_EQ(Open(), "Unable to locate help index: NONE.QVX or  or \n");
    hlpFilename = "HELP.QVX";
    EXPECT_EQ(Open(), "");
    EXPECT_NE(hlpHandle, nullptr);
}

TEST_F(HelpFile, TableThatCannotBeOpened) {
    std::filesystem::remove(dir + "/HELP.QVV");
    EXPECT_EQ(Open(), "Unable to open help index HELP.QVX\n");
    EXPECT_EQ(hlpHandle, nullptr);
}

TEST_F(HelpFile, VersionCheckIgnoresCaseOnly) {
    struct Case {
        const char *header;
        bool passes;
    } cases[] = {
        {"version 3.0 01/01/99", true},  {"VERSION 3.0xxxxxxxxx", true},
        {"Version 2.0 07/08/90", false}, {"Version 3.1 07/08/90", false},
        {"Versio  3.0 07/08/90", false},
    };
    for (const Case &c : cases) {
        SetHeaderData(c.header);
        std::string err = Open();
        EXPECT_EQ(hlpHandle != nullptr, c.passes) << c.header;
        EXPECT_EQ(err, c.passes ? "" : "Out of date help file\n") << c.header;
        if (hlpHandle != nullptr)
            HlpClose(hlpHandle);
        hlpHandle = nullptr;
    }
}

TEST_F(HelpFile, ShortOrOverlongHeaderData) {
    // Another length moves the first block, so the header no longer
    // describes the file: the index is reported damaged.  A length beyond
    // hbuf is read no further than hbuf holds.
    std::string index = Read("HELP.QVX");
    index[10] = 5;
    index[11] = 0;
    Spit(dir + "/HELP.QVX", index);
    std::string name = "HELP.QVX"; // as the host knows it
    EXPECT_EQ(Open(),
              "The help index " + name +
                  " is damaged: next free block 544 is not on a block boundary\nUnable to open "
                  "help index " +
                  name + "\n");
    index[10] = char(0xFF);
    index[11] = char(0xFF);
    Spit(dir + "/HELP.QVX", index);
    Open();
    EXPECT_LT(std::strlen(hbuf), size_t(HLP_HBUF_SIZE));
}

} // namespace
