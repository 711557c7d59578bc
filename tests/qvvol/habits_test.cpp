// qvvol end to end as a Linux user meets it: --help, -h and --version, a
// pattern the shell expanded, runs that fail without saying so elsewhere
// (nothing compiled, a file that cannot be opened) ending with status 1,
// the file a deletion names, the place of a refused insertion, and a move
// whose destination is an existing directory.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "../../qvvol/filemove.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "qvvol/e2e.h"
#include "screen/err.h"

using namespace e2e;

namespace {

const std::string TOPICS = "+++ Alpha\n+++ First\none\n\n---\n+++ Beta\ntwo\n---\n";

class Habits : public Scratch {
protected:
    void Build(const std::string &vol, const std::string &text) {
        Write("src.txt", text);
        Result r = Qvvol({"help", vol, "src.txt", "/B"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
};

TEST_F(Habits, HelpAndVersionChangeNothing) {
    // After a usage error the usage goes to standard error; asked for, to
    // standard output, followed by a few examples.
    Result usage = Qvvol({});
    ASSERT_EQ(usage.status, 1);
    ASSERT_EQ(usage.out, Banner());
    ASSERT_EQ(usage.err.back(), '\n') << "the usage text ends with a line end";
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Result r = Qvvol({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, Banner().size() + usage.err.size()), Banner() + usage.err);
        EXPECT_NE(r.out.find("qvvol help guide=guide.qvd 'docs/*.txt' /B"), std::string::npos);
        EXPECT_EQ(r.err, "");
        Result again = Qvvol({"help", "v=v.qvd", "x.txt", option, "/B"});
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, r.out);
    }
    Result v = Qvvol({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Quorvane Volume Manager 1.0\n");
    EXPECT_EQ(v.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no index is created";
}

// qvvol h v=V.QVD *.txt /B with the pattern unquoted: the shell hands over
// a.txt b.txt c.txt, so b.txt and c.txt become the delimiters.  A note
// says so; the run is the one asked for.
TEST_F(Habits, ExpandedPatternGetsANote) {
    Write("a.txt", "b.txt One\nc.txt\n");
    Write("b.txt", "");
    Write("c.txt", "");
    Result r = Qvvol({"h", "v=V.QVD", "a.txt", "b.txt", "c.txt", "/B"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              Creating("h") +
                  "Note: the begin delimiter b.txt is the name of a file: the shell probably "
                  "expanded an unquoted pattern.  Quote the pattern to compile every file "
                  "it matches, e.g. qvvol h v=V.QVD '*.txt' /B\n"
                  "Compiling a.txt\n"
                  " 1 entries added\n");
    EXPECT_EQ(Read("V.QVD"), Hdr(1, "One", Dos("A.TXT"), 1) + End);
    // No note with a wildcard in the text file, or a delimiter that names
    // no file.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"h", "w=W.QVD", "a.tx?", "b.txt", "/B"}, {"h", "w=W.QVD", "a.txt", "+++", "/B"}}) {
        Result quiet = Qvvol(args);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err.find("Note:"), std::string::npos) << quiet.err;
    }
}

// A text file that cannot be opened fails the run: it is put back whole,
// the files compiled before it too.
TEST_F(Habits, FileThatCannotBeOpenedFailsTheRun) {
    Write("good.txt", "+++ Good\ntext\n---\n");
    // A socket is listed as a file, and no open takes it.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Path("lost.txt").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(sock);
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "v=v.qvd", "*.txt", "/B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "Compiling good.txt\n 1 entries added\nCompiling lost.txt\n"
                                  "could not open [lost.txt]\n -1 entries added\n"
                                  "Nothing was changed: the run is put back\n");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Exists("HELP.QVX"));
}

// Every message that names a file names it as the host has it: the long
// lower-case name, not its 8.3 alias nor the upper-cased system name.
TEST_F(Habits, MessagesNameFilesByTheirRealNames) {
    Write("functions-and-commands.txt", "+++ Arrow\nan arrow \xE2\x87\x92\n---\n");
    Result r = Qvvol({"help", "man=reference-manual.qvd", "functions-and-commands.txt", "/B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Creating() +
                         "Compiling functions-and-commands.txt\n"
                         "Characters that code page 437 lacks are stored as ?, the first in line 2 "
                         "of functions-and-commands.txt\n"
                         " 1 entries added\n");
    // The system's names are what is stored: the header keeps the alias.
    EXPECT_NE(Read("REFERENCE-MANUAL.QVD").find(Dos("FUNCTI~1.TXT")), std::string::npos);
    std::filesystem::rename(Path("REFERENCE-MANUAL.QVD"), Path("copy-of-the-manual.qvd"));
    r = Qvvol({"help", "man=reference-manual.qvd", "/D"});
    EXPECT_EQ(r.err, "Unable to open man=REFERENCE-MANUAL.QVD\n");
    r = Qvvol({"help", "copy=copy-of-the-manual.qvd", "/A"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Adding copy-of-the-manual.qvd\n");
    r = Qvvol({"help", "copy", "moved-manual.qvd", "/M"});
    EXPECT_EQ(r.err, "Moving copy-of-the-manual.qvd to MOVED-MANUAL.QVD\n");
    r = Qvvol({"help", "copy", "/D"});
    EXPECT_EQ(r.err, "Deleting MOVED-MANUAL.QVD\n");
}

// The volume is found by its symbol: the file deleted, and named, is the
// one the table holds, not the one typed.
TEST_F(Habits, DeletingNamesTheFileOfTheTable) {
    Build("one=one.qvd", TOPICS);
    Write("other.qvd", "other");
    Result r = Qvvol({"help", "one=other.qvd", "/D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Deleting ONE.QVD\n");
    EXPECT_FALSE(Exists("ONE.QVD"));
    EXPECT_EQ(Read("other.qvd"), "other");
}

// Aliases that differ only in case are one symbol: the second is refused,
// and standard error tells where both stand.
TEST_F(Habits, RefusedInsertNamesItsPlace) {
    Write("src.txt", "+++ Alpha\ntext\n---\n+++ Page Up\n+++ page up\n---\n");
    Result r = Qvvol({"help", "v=v.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n 3 entries added\n" + std::string("src.txt") +
                         ":5: symbol page up is the same as Page Up at " + std::string("src.txt") +
                         ":4: symbols must differ in more than case\n"
                         "Note: the index ignores case; --skip-clashes leaves an alias that "
                         "differs from its topic's symbol only in case out of the index\n"
                         "Unable to insert page up\n");
}

// Adding a volume whose topics are indexed already: every symbol is
// named with the line and source file its header records.
TEST_F(Habits, RefusedAddNamesItsPlace) {
    Build("one=one.qvd", TOPICS);
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "one", "/A"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(Snapshot(), before) << "the run is undone whole";
    EXPECT_EQ(r.out, Banner());
    std::string src = std::string("src.txt");
    EXPECT_EQ(r.err, "Adding ONE.QVD\n" + src + ":1: symbol Alpha is in the index already\n" + src +
                         ":2: symbol First is in the index already\n" + src +
                         ":6: symbol Beta is in the index already\n"
                         "Note: a volume added twice is refused at its first symbol\n"
                         "Unable to insert Alpha\n");
}

// The new name of /M is used as given: a directory of that name is found
// and the move refused, the database byte for byte as it was.
TEST_F(Habits, MoveOntoADirectoryIsRefused) {
    Build("one=one.qvd", TOPICS);
    std::filesystem::create_directory(Path("archive"));
    std::map<std::string, std::string> before = Snapshot();
    Result r = Qvvol({"help", "one", "archive", "/M"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.err,
        "Moving ONE.QVD to archive\nFile already exists as a directory\nUnable to move file\n");
    EXPECT_EQ(Snapshot(), before);
}

// A move onto another file system of the same drive is a copy; when the
// copy fails the message is the one for another drive, and the source
// stays.
TEST_F(Habits, FailedCopyAcrossFileSystemsSaysSo) {
    std::string shm = MakeMemoryScratchDir("qvhabit");
    if (shm.empty() ||
        std::filesystem::space(shm).capacity == std::filesystem::space(dir).capacity) {
        RemoveScratchDir(shm);
        GTEST_SKIP() << "no second file system";
    }
    Write("one.qvd", "volume bytes");
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    HostFsReset();
    SeamReset();
    SeamFailAt(SEAM_WRITE, 1);
    testing::internal::CaptureStderr();
    int16_t moved = FileMove(DosName(shm + "/ONE.QVD").c_str(), Dos("ONE.QVD").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    SeamReset();
    std::filesystem::current_path(cwd);
    HostFsReset();
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(err, "Couldn't copy file to different drive\n");
    EXPECT_EQ(Read("one.qvd"), "volume bytes");
    EXPECT_FALSE(std::filesystem::exists(shm + "/ONE.QVD"));
    RemoveScratchDir(shm);
}

} // namespace
