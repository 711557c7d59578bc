// The file layer on real files in a scratch directory mapped as drive C:
// (and D: and A:), with the working directory inside it.
#include "util/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "support/scratch.h"
#include "util/memapi.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> messages;
void RecordMessage(const char *text) {
    messages.emplace_back(text);
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string root = support::MakeScratchDir("/tmp/qv-file-XXXXXX");
        ASSERT_FALSE(root.empty());
        root_ = root;
        fs::create_directories(root_ / "c" / "tmp" / "x" / "docs");
        fs::create_directories(root_ / "d" / "help");
        fs::create_directories(root_ / "a");
        old_ = fs::current_path();
        std::string drives = "C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string() +
                             ";A=" + (root_ / "a").string();
        setenv("QV_DRIVES", drives.c_str(), 1);
        Chdir("tmp/x/docs");
        SeamReset();
        messages.clear();
        fileMessageHook = RecordMessage;
    }
    void TearDown() override {
        fs::current_path(old_);
        unsetenv("QV_DRIVES");
        HostFsReset();
        SeamReset();
        memFailHook = nullptr;
        support::RemoveScratchDir(root_.string());
    }
    // Changes to a directory below drive C's host directory ("" its root).
    void Chdir(const std::string &below) {
        fs::current_path(root_ / "c" / below);
        HostFsReset();
    }
    fs::path C(const std::string &below) const { return root_ / "c" / below; }
    static void Write(const fs::path &p, const std::string &bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Parse(const char *name) {
        char buf[512];
        std::strcpy(buf, name);
        FileParse(buf);
        return buf;
    }
    // Opens a scratch file of drive C's working directory holding bytes.
    int16_t OpenWith(const std::string &bytes) {
        Write(C("tmp/x/docs/data.txt"), bytes);
        int16_t fd = FileOpen("data.txt", 0, 0);
        EXPECT_GE(fd, 0);
        return fd;
    }
    static uint32_t Position(int16_t fd) {
        uint32_t pos = 0;
        DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &pos);
        return pos;
    }

    fs::path root_, old_;
};

// ---------------------------------------------------------------- names

TEST_F(FileTest, ParseCompletesAndNormalises) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"help.qvd", "C:\\TMP\\X\\DOCS\\HELP.QVD"},
        {"c:\\a\\b\\..\\c", "C:\\A\\C"},
        {"c:\\a\\.\\b", "C:\\A\\B"},
        {"c:\\a\\..\\b", "C:\\A\\..\\B"},
        {"c:\\..\\x", "C:\\..\\X"},
        {"..\\up.txt", "C:\\TMP\\X\\UP.TXT"},
        {"a:x", "A:\\X"},
        {"docs/intro.txt", "C:\\TMP\\X\\DOCS\\DOCS\\INTRO.TXT"},
        {"/home/me/help/intro.txt", "C:\\HOME\\ME\\HELP\\INTRO.TXT"},
        {"c:\\a\\b\\c\\..\\..\\d", "C:\\A\\D"},
        {"c:\\a\\.\\.\\b", "C:\\A\\B"},
        {"*:\\x", "*:\\X"},
        {"*:y", "*:\\TMP\\X\\DOCS\\Y"},
        {"*x\\y", "C:*X\\Y"},
        {"q:foo", "Q:FOO"}, // an unmapped drive has no current directory
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.in), c.out) << c.in;
}

TEST_F(FileTest, ParseInTheRootDirectory) {
    Chdir("");
    EXPECT_EQ(Parse("x"), "C:\\X");
    EXPECT_EQ(Parse("d:help\\x.qvd"), "D:\\HELP\\X.QVD");
}

// However deep the current directory, a relative name is completed; a
// buffer too small for the result is told.
TEST_F(FileTest, ParseCompletesEveryName) {
    std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b');
    fs::create_directories(C(deep));
    Chdir(deep); // prefix \AAA...\BBB...\ is 203 characters
    std::string name(50, 'n');
    EXPECT_EQ(Parse(name.c_str()), "C:\\" + std::string(100, 'A') + "\\" + std::string(100, 'B') +
                                       "\\" + std::string(50, 'N'));
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    EXPECT_TRUE(FileParse(buf, 256)); // 255 characters
    std::snprintf(buf, sizeof buf, "%sn", name.c_str());
    EXPECT_FALSE(FileParse(buf, 256)) << "256 characters do not fit";
    EXPECT_EQ(std::strlen(buf), 255u);
}

TEST_F(FileTest, ParseCutsToTheBuffer) {
    char buf[40];
    std::memset(buf, '#', sizeof buf);
    std::strcpy(buf, "help.qvd");
    FileParse(buf, 10);
    EXPECT_STREQ(buf, "C:\\TMP\\X\\");
    for (size_t i = 10; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], '#') << i;
    char one[1] = {'x'}; // no terminator within the buffer
    FileParse(one, 1);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(FileTest, RemoveDotDirs) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"\\A\\B\\..\\C", "\\A\\C"},
                 {"\\A\\..\\B", "\\A\\..\\B"},
                 {"\\..\\B", "\\..\\B"},
                 {"\\A\\.\\B\\.\\C", "\\A\\B\\C"},
                 {"A\\..\\B", "A\\..\\B"},
                 {"..\\A", "..\\A"},
                 {"\\A\\B\\C\\..\\..\\..\\D", "\\A\\..\\D"}};
    for (const Case &c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        FileRemoveDotDirs(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST_F(FileTest, Delimiters) {
    for (int c = 0; c < 256; c++) {
        bool bad = c <= 32 || c >= 127 || std::strchr("\"()*+,/<=>?|", c) != nullptr;
        EXPECT_EQ(FileDelim(static_cast<uint8_t>(c)), bad ? 1 : 0) << c;
    }
}

TEST_F(FileTest, UniqueNameFromTheClock) {
    char buf[13];
    SeamSetClock(1990, 3, 1, 14, 5, 7, 9);
    EXPECT_STREQ(FileMakeUniqueName(buf), "90C1O050.709");
    SeamSetClock(2023, 12, 31, 23, 59, 58, 99);
    EXPECT_STREQ(FileMakeUniqueName(buf), "23LVX595.899");
    SeamSetClock(2000, 1, 10, 0, 0, 0, 0);
    EXPECT_STREQ(FileMakeUniqueName(buf), "00AAA000.000");
}

// ---------------------------------------------------------------- open and create

TEST_F(FileTest, WrongCaseOpensTheExistingFile) {
    Write(C("tmp/x/docs/Notes.txt"), "hello");
    for (const char *name : {"notes.txt", "NOTES.TXT", "c:\\TMP\\x\\Docs\\nOtEs.TxT"}) {
        int16_t fd = FileOpen(name, 0, 2);
        ASSERT_GE(fd, 0) << name;
        char buf[8] = {};
        EXPECT_EQ(FileRead(fd, buf, 8), 5);
        EXPECT_STREQ(buf, "hello");
        EXPECT_EQ(FileClose(fd), 0);
    }
    EXPECT_FALSE(fs::exists(C("tmp/x/docs/NOTES.TXT")));
}

TEST_F(FileTest, CreateTruncates) {
    int16_t fd = FileCreate("NEW.TXT");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileWrite(fd, "abcdef", 6), 6);
    EXPECT_EQ(FileLseek(fd, 0, 0), 0);
    char buf[8] = {};
    EXPECT_EQ(FileRead(fd, buf, 8), 6); // created for reading and writing
    EXPECT_EQ(FileClose(fd), 0);
    EXPECT_EQ(Read(C("tmp/x/docs/NEW.TXT")), "abcdef");
    fd = FileCreate("NEW.TXT");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileClose(fd), 0);
    EXPECT_EQ(Read(C("tmp/x/docs/NEW.TXT")), "");
}

TEST_F(FileTest, OpenModes) {
    Write(C("tmp/x/docs/m.txt"), "0123456789");
    int16_t fd = FileOpen("m.txt", 1, 4); // write only
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileWrite(fd, "ab", 2), 2);
    EXPECT_EQ(FileClose(fd), 0);
    fd = FileOpen("m.txt", 2, 3);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileLseek(fd, -3, 2), 0);
    char buf[4] = {};
    EXPECT_EQ(FileRead(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "789");
    EXPECT_NE(FileLseek(fd, 0, 3), 0); // bad origin
    EXPECT_EQ(FileClose(fd), 0);
    EXPECT_EQ(Read(C("tmp/x/docs/m.txt")), "ab23456789");
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileTest, Refusals) {
    Write(C("tmp/x/docs/ok.txt"), "x");
    struct Case {
        int16_t result;
        const char *message;
    } cases[] = {
        {FileCreate("a b.txt"), "Filename contains space"},
        {FileOpen("ok .txt", 0, 0), "Filename contains space"},
        {FileOpen("ok.txt", 3, 0), "FileOpen - invalid mode"},
        {FileOpen("ok.txt", -1, 0), "FileOpen - invalid mode"},
        {FileOpen("ok.txt", 0, 5), "FileOpen - invalid share"},
        {FileOpen("ok.txt", 0, -1), "FileOpen - invalid share"},
    };
    ASSERT_EQ(messages.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(cases[i].result, -1) << i;
        EXPECT_EQ(messages[i], cases[i].message) << i;
    }
    EXPECT_FALSE(fs::exists(C("tmp/x/docs/A B.TXT")));
}

TEST_F(FileTest, FailuresWithoutMessages) {
    fs::create_directories(root_ / "secret");
    Write(root_ / "d" / "outside.txt", "x");
    Write(root_ / "secret.txt", "s");
    std::string longName = "c:\\" + std::string(300, 'L') + ".TXT";
    EXPECT_EQ(FileOpen("missing.txt", 0, 0), -1);
    EXPECT_EQ(FileOpen("q:\\x.txt", 0, 0), -1); // unmapped drive
    EXPECT_EQ(FileCreate("q:\\x.txt"), -1);
    EXPECT_EQ(FileOpen("d:\\..\\secret.txt", 0, 0), -1); // above the drive's root
    EXPECT_EQ(FileCreate("d:\\..\\made.txt"), -1);
    EXPECT_FALSE(fs::exists(root_ / "made.txt"));
    EXPECT_EQ(FileOpen(longName.c_str(), 0, 0), -1);
    EXPECT_EQ(FileCreate("nodir\\x.txt"), -1);
    EXPECT_EQ(FileClose(-1), -1);
    EXPECT_TRUE(messages.empty());
    EXPECT_GE(FileOpen("d:outside.txt", 0, 0), 0);
}

TEST_F(FileTest, ErrJmpUnwindsFailedTransfers) {
    errJmp = 1;
    int reached = setjmp(jumper);
    if (reached == 0) {
        char buf[4];
        FileRead(99, buf, 4);
        ADD_FAILURE() << "read did not unwind";
    }
    EXPECT_EQ(reached, 1);
    reached = setjmp(jumper);
    if (reached == 0) {
        FileWrite(99, "x", 1);
        ADD_FAILURE() << "write did not unwind";
    }
    EXPECT_EQ(reached, 2);
    errJmp = 0;
    char buf[4];
    EXPECT_EQ(FileRead(99, buf, 4), 0);
}

// ---------------------------------------------------------------- searches

TEST_F(FileTest, FindListsShortNames) {
    Write(C("tmp/x/docs/getting-started.txt"), "g");
    Write(C("tmp/x/docs/notes.txt"), "n");
    Write(C("tmp/x/docs/other.doc"), "o");
    fs::create_directories(C("tmp/x/docs/dir.txt"));
    char name[13];
    std::vector<std::string> found;
    for (int16_t n = FileFindFirst("*.TXT", name); n == 1; n = FileFindNext(name)) {
        found.emplace_back(name);
    }
    EXPECT_EQ(FileFindClose(), 0);
    EXPECT_EQ(found, (std::vector<std::string>{"GETTIN~1.TXT", "NOTES.TXT"}));
    EXPECT_EQ(FileFindFirst("none*.xyz", name), 0);
    int16_t fd = FileOpen("c:\\tmp\\x\\docs\\GETTIN~1.TXT", 0, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileRead(fd, name, 1), 1);
    EXPECT_EQ(name[0], 'g');
    FileClose(fd);
}

TEST_F(FileTest, EnvFindTriesNameFileVarDirVar) {
    Write(C("tmp/x/docs/here.qvx"), "1");
    Write(root_ / "d" / "help" / "elsewhere.qvx", "2");
    Write(root_ / "d" / "help" / "getting-started.qvx", "3");
    unsetenv("QVT_HLP");
    unsetenv("QVT_DIR");
    char name[80] = "here.qvx";
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 1);
    EXPECT_STREQ(name, "C:\\TMP\\X\\DOCS\\HERE.QVX");

    std::strcpy(name, "gone.qvx");
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 0);
    EXPECT_STREQ(name, "gone.qvx");

    setenv("QVT_HLP", "d:\\help\\elsewhere.qvx", 1);
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 1);
    EXPECT_STREQ(name, "D:\\HELP\\ELSEWH~1.QVX"); // the name the search reports

    unsetenv("QVT_HLP");
    setenv("QVT_DIR", "d:/help/", 1);
    std::strcpy(name, "Getting-Started.QVX");
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 1);
    EXPECT_STREQ(name, "D:\\HELP\\GETTIN~1.QVX");

    setenv("QVT_DIR", "d:help", 1); // joined with a backslash
    std::strcpy(name, "e*.qvx");
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 1);
    EXPECT_STREQ(name, "D:\\HELP\\ELSEWH~1.QVX");

    Write(root_ / "a" / "only.qvx", "4"); // found through a drive without directory
    setenv("QVT_HLP", "a:only.qvx", 1);
    std::strcpy(name, "x.qvx");
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 1);
    EXPECT_STREQ(name, "A:\\ONLY.QVX");

    unsetenv("QVT_HLP");
    setenv("QVT_DIR", (std::string("d:\\") + std::string(80, 'z')).c_str(), 1);
    std::strcpy(name, "x.qvx");
    EXPECT_EQ(FileEnvFind(name, "QVT_HLP", "QVT_DIR"), 0); // too long to join
    unsetenv("QVT_DIR");
}

TEST_F(FileTest, EnvFindCutsToTheBuffer) {
    Write(C("tmp/x/docs/here.qvx"), "1");
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    std::strcpy(buf, "here.qvx");
    EXPECT_EQ(FileEnvFind(buf, 12, nullptr, nullptr), 1);
    EXPECT_STREQ(buf, "C:\\TMP\\X\\DO");
    for (size_t i = 12; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], '#');
}

TEST_F(FileTest, EnvOpen) {
    Write(root_ / "d" / "help" / "h.qvx", "h");
    setenv("QVT_DIR", "d:\\help", 1);
    int16_t fd = FileEnvOpen("h.qvx", "QVT_NONE_SET", "QVT_DIR");
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(FileRead(fd, &c, 1), 1);
    EXPECT_EQ(c, 'h');
    EXPECT_EQ(FileWrite(fd, "x", 1), 1); // opened for reading and writing
    FileClose(fd);
    setenv("QVT_FILE", "d:\\help\\h.qvx", 1);
    fd = FileEnvOpen("nothing.qvx", "QVT_FILE", nullptr);
    EXPECT_GE(fd, 0);
    FileClose(fd);
    EXPECT_EQ(FileEnvOpen("nothing.qvx", nullptr, nullptr), -1);
    unsetenv("QVT_DIR");
    unsetenv("QVT_FILE");
}

// ---------------------------------------------------------------- lines

// Reads the whole file forwards with FileReadLine and rebuilds its bytes
// from the delivered texts and counts: a count above the text's length
// stands for the LF or CR LF that was cut.
std::string RebuildForward(int16_t fd, uint16_t size, uint32_t *calls) {
    std::string rebuilt;
    std::vector<char> buf(size + 1, '#');
    uint32_t consumed = 0;
    *calls = 0;
    for (;;) {
        buf[size] = '#';
        uint16_t n = FileReadLine(fd, buf.data(), size);
        EXPECT_EQ(buf[size], '#') << "written past the buffer";
        if (n == 0)
            break;
        if (++*calls > 100000) {
            ADD_FAILURE() << "endless reading";
            break;
        }
        size_t len = std::strlen(buf.data());
        EXPECT_LT(len, size);
        EXPECT_GE(n, len);
        EXPECT_LE(n, len + 2);
        rebuilt.append(buf.data(), len);
        if (n == len + 1)
            rebuilt += '\n';
        if (n == len + 2)
            rebuilt += "\r\n";
        consumed += n;
        uint32_t pos = 0;
        DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &pos);
        EXPECT_EQ(pos, consumed);
    }
    return rebuilt;
}

// The same backwards from the end with FileReadLineReverse.
std::string RebuildReverse(int16_t fd, uint16_t size) {
    uint32_t pos = 0;
    DOSCHGFILEPTR(fd, 0, FILE_END, &pos);
    std::string rebuilt;
    std::vector<char> buf(size + 1, '#');
    for (int guard = 0; guard < 100000; guard++) {
        buf[size] = '#';
        uint16_t n = FileReadLineReverse(fd, buf.data(), size);
        EXPECT_EQ(buf[size], '#') << "written past the buffer";
        if (n == 0) {
            EXPECT_EQ(pos, 0u);
            return rebuilt;
        }
        size_t len = std::strlen(buf.data());
        EXPECT_LT(len, size);
        std::string piece(buf.data(), len);
        if (n == len + 1)
            piece += '\n';
        if (n == len + 2)
            piece += "\r\n";
        EXPECT_EQ(piece.size(), n);
        rebuilt.insert(0, piece);
        pos -= n;
        uint32_t now = 0;
        DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &now);
        EXPECT_EQ(now, pos);
    }
    ADD_FAILURE() << "endless reading";
    return rebuilt;
}

// clang-format off
const char *const lineFiles[] = {
    "",          "a",           "a\n",       "a\nb",        "a\nb\n",     "\n",
    "\n\n\n",     "\r\n",        "a\r\nb\r\n", "a\r\nb",       "a\rb\n",     "\r\r\n\r",
    "abc\r",     "abcdefghij\n", "abcdefg\r\n", "x\nabcdefghijklmnop", "ab\r\ncd\n\r\nef",
};
// clang-format on

TEST_F(FileTest, ReadLineLosesAndRepeatsNoByte) {
    for (const char *content : lineFiles) {
        for (uint16_t size : {2, 3, 4, 5, 8, 9, 81, 256}) {
            int16_t fd = OpenWith(content);
            uint32_t calls = 0;
            EXPECT_EQ(RebuildForward(fd, size, &calls), content)
                << "size " << size << " file \"" << content << '"';
            FileClose(fd);
        }
    }
}

TEST_F(FileTest, ReadLineReverseLosesAndRepeatsNoByte) {
    for (const char *content : lineFiles) {
        for (uint16_t size : {2, 3, 4, 5, 8, 9, 81, 256}) {
            int16_t fd = OpenWith(content);
            EXPECT_EQ(RebuildReverse(fd, size), content)
                << "size " << size << " file \"" << content << '"';
            FileClose(fd);
        }
    }
}

TEST_F(FileTest, ReadLineProperty) {
    std::mt19937 rng(1234);
    const char alphabet[] = {'a', 'b', '\r', '\n', 'c', ' '};
    for (int round = 0; round < 300; round++) {
        std::string content(rng() % 60, ' ');
        for (char &c : content)
            c = alphabet[rng() % sizeof alphabet];
        uint16_t size = static_cast<uint16_t>(2 + rng() % 12);
        int16_t fd = OpenWith(content);
        uint32_t calls = 0;
        ASSERT_EQ(RebuildForward(fd, size, &calls), content) << "size " << size;
        ASSERT_EQ(RebuildReverse(fd, size), content) << "size " << size;
        FileClose(fd);
    }
}

TEST_F(FileTest, ReadLineDeliveries) {
    int16_t fd = OpenWith("abc\r\ndef\n\nlast");
    char buf[81];
    EXPECT_EQ(FileReadLine(fd, buf, 81), 5);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FileReadLine(fd, buf, 81), 4);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(FileReadLine(fd, buf, 81), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(FileReadLine(fd, buf, 81), 4);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(FileReadLine(fd, buf, 81), 0);
    EXPECT_EQ(FileReadLine(fd, buf, 81), 0);
    // Backwards from the end: the same lines in reverse order.
    EXPECT_EQ(FileReadLineReverse(fd, buf, 81), 4);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(FileReadLineReverse(fd, buf, 81), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(FileReadLineReverse(fd, buf, 81), 4);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(FileReadLineReverse(fd, buf, 81), 5);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FileReadLineReverse(fd, buf, 81), 0);
    // Pieces of size - 1; a CR LF split by the buffer comes as an empty piece.
    EXPECT_EQ(FileReadLine(fd, buf, 3), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(FileReadLine(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "c");
    FileLseek(fd, 0, 0);
    EXPECT_EQ(FileReadLine(fd, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FileReadLine(fd, buf, 4), 2);
    EXPECT_STREQ(buf, "");
    FileClose(fd);
}

TEST_F(FileTest, ReadLineAfterAFailedRead) {
    int16_t fd = OpenWith("abc\n");
    char buf[16];
    SeamFailAt(SEAM_READ, 1);
    EXPECT_EQ(FileReadLine(fd, buf, 16), 0);
    EXPECT_EQ(FileReadLine(fd, buf, 16), 4);
    SeamFailAt(SEAM_READ, 1);
    EXPECT_EQ(FileReadLineReverse(fd, buf, 16), 0);
    EXPECT_EQ(Position(fd), 4u); // put back where it stood
    EXPECT_EQ(FileReadLineReverse(fd, buf, 16), 4);
    FileClose(fd);
}

// ---------------------------------------------------------------- tokens

TEST_F(FileTest, Tokens) {
    int16_t fd = OpenWith("abc,,d");
    char buf[30];
    EXPECT_EQ(FileReadToken(fd, buf, 30, ","), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FileReadToken(fd, buf, 30, ","), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(FileReadToken(fd, buf, 30, ","), 0); // d without a delimiter
    FileClose(fd);

    fd = OpenWith("a\r\nb,c\n;x\0y,");
    EXPECT_EQ(FileReadToken(fd, buf, 30, ",;"), 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(FileReadToken(fd, buf, 30, ",;"), 1);
    EXPECT_STREQ(buf, "c");
    FileClose(fd);
}

TEST_F(FileTest, TokenCutLeavesTheRestInTheFile) {
    int16_t fd = OpenWith("abcdefg,h,");
    char buf[4];
    EXPECT_EQ(FileReadToken(fd, buf, 4, ","), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(Position(fd), 3u);
    EXPECT_EQ(FileReadToken(fd, buf, 4, ","), 1);
    EXPECT_STREQ(buf, "def");
    EXPECT_EQ(FileReadToken(fd, buf, 4, ","), 1);
    EXPECT_STREQ(buf, "g");
    EXPECT_EQ(Position(fd), 8u);
    EXPECT_EQ(FileReadToken(fd, buf, 4, ","), 1);
    EXPECT_STREQ(buf, "h");
    EXPECT_EQ(FileReadToken(fd, buf, 4, ","), 0);
    EXPECT_EQ(FileReadToken(fd, buf, 1, ","), 0); // no room for a character
    FileClose(fd);
}

TEST_F(FileTest, TokensOverALongList) {
    std::string list;
    for (int i = 0; i < 2000; i++)
        list += "tok" + std::to_string(i) + (i % 7 ? "," : ",\r\n");
    int16_t fd = OpenWith(list);
    char buf[30];
    int i = 0;
    while (FileReadToken(fd, buf, 30, ",") == 1) {
        ASSERT_EQ(buf, "tok" + std::to_string(i));
        i++;
    }
    EXPECT_EQ(i, 2000);
    FileClose(fd);
}

// ---------------------------------------------------------------- copying

std::string Pattern(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

TEST_F(FileTest, CopyBetweenFilesInChunks) {
    std::string src = Pattern(20000);
    Write(C("tmp/x/docs/src.bin"), src);
    int16_t in = FileOpen("src.bin", 0, 0);
    int16_t out = FileCreate("DST.BIN");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileCopy(out, 0, in, 0, 20000), 1);
    EXPECT_EQ(FileCopy(out, 20000, in, 100, 17001), 1); // appended at the end
    FileClose(in);
    FileClose(out);
    EXPECT_TRUE(Read(C("tmp/x/docs/DST.BIN")) == src + src.substr(100, 17001));
}

TEST_F(FileTest, CopyWithinOneFile) {
    std::string data = Pattern(30000);
    Write(C("tmp/x/docs/one.bin"), data);
    int16_t fd = FileOpen("one.bin", 2, 0);
    ASSERT_GE(fd, 0);
    // The destination lies behind the source and overlaps it.
    EXPECT_EQ(FileCopy(fd, 1000, fd, 5000, 20000), 1);
    FileClose(fd);
    std::string expected = data;
    expected.replace(1000, 20000, data.substr(5000, 20000));
    EXPECT_TRUE(Read(C("tmp/x/docs/one.bin")) == expected);
}

bool FailBigBlocks(uint32_t size) {
    return size > 3000;
}
bool FailAll(uint32_t) {
    return true;
}

TEST_F(FileTest, CopyWithSmallerOrNoBuffer) {
    std::string data = Pattern(10000);
    Write(C("tmp/x/docs/src.bin"), data);
    int16_t in = FileOpen("src.bin", 0, 0);
    int16_t out = FileCreate("DST.BIN");
    memFailHook = FailBigBlocks; // 3000 bytes is the largest to be had
    EXPECT_EQ(FileCopy(out, 0, in, 0, 10000), 1);
    memFailHook = FailAll;
    EXPECT_EQ(FileCopy(out, 0, in, 0, 10000), 0);
    memFailHook = nullptr;
    FileClose(in);
    FileClose(out);
    EXPECT_TRUE(Read(C("tmp/x/docs/DST.BIN")) == data);
}

TEST_F(FileTest, CopyReportsAFailedTransfer) {
    std::string data = Pattern(10000);
    Write(C("tmp/x/docs/src.bin"), data);
    int16_t in = FileOpen("src.bin", 0, 0);
    int16_t out = FileCreate("DST.BIN");
    SeamFailAt(SEAM_WRITE, 2);
    EXPECT_EQ(FileCopy(out, 0, in, 0, 10000), 0);
    SeamReset();
    EXPECT_EQ(FileCopy(out, 0, in, 0, 20000), 0); // the source is too short
    FileClose(in);
    FileClose(out);
}

} // namespace
