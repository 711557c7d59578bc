// FileReadLine and FileReadToken over files larger than the platform's
// buffer, against a byte-by-byte model of the documented rules: every
// delivery, every result and the file position after every call.
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host_scratch.h"
#include "platform/api.h"
#include "util/file.h"

namespace {

// FileReadLine as documented, on a string: the text delivered and the
// result; *pos moves as the file position must.
uint16_t ModelLine(const std::string &s, uint32_t *pos, uint16_t size, std::string *text) {
    std::string read = s.substr(*pos < s.size() ? *pos : s.size(), size);
    size_t lf = read.find('\n');
    if (lf != std::string::npos) {
        size_t end = lf > 0 && read[lf - 1] == '\r' ? lf - 1 : lf;
        *text = read.substr(0, end);
        *pos += static_cast<uint32_t>(lf + 1);
        return static_cast<uint16_t>(lf + 1);
    }
    if (read.size() < size) {
        *text = read;
        *pos += static_cast<uint32_t>(read.size());
        return static_cast<uint16_t>(read.size());
    }
    *text = read.substr(0, size - 1u);
    *pos += size - 1u;
    return static_cast<uint16_t>(size - 1);
}

// FileReadToken as documented, on a string.
int16_t ModelToken(const std::string &s, uint32_t *pos, uint16_t size, const char *delims,
                   std::string *text) {
    text->clear();
    while (*pos < s.size()) {
        char c = s[(*pos)++];
        if (c == '\r' || c == '\n')
            continue;
        if (c == '\0' || std::strchr(delims, c) != nullptr)
            return 1;
        *text += c;
        if (text->size() == size - 1u)
            return 1;
    }
    return 0;
}

class FileScanTest : public HostScratch {
protected:
    int16_t OpenWith(const std::string &bytes) {
        std::ofstream(Host("scan.txt"), std::ios::binary) << bytes;
        int16_t fd = FileOpen(Dos("scan.txt").c_str(), 0, 2);
        EXPECT_GE(fd, 0);
        return fd;
    }
    static uint32_t Position(int16_t fd) {
        uint32_t pos = 0;
        DOSCHGFILEPTR(fd, 0, FILE_CURRENT, &pos);
        return pos;
    }
};

// About 150 kB of lines of 0 to 400 bytes, some ended by CR LF, some
// holding lone CRs, commas, semicolons and NUL bytes.
std::string Text(uint32_t seed) {
    std::mt19937 rng(seed);
    const char alphabet[] = "abcdefghij ,,,;\r";
    std::string s;
    while (s.size() < 150000) {
        int len = static_cast<int>(rng() % 100 < 90 ? rng() % 80 : rng() % 400);
        for (int i = 0; i < len; i++)
            s += alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 50 == 0)
            s += '\0';
        s += rng() % 4 == 0 ? "\r\n" : "\n";
    }
    s.pop_back(); // the last line without its LF
    return s;
}

TEST_F(FileScanTest, LinesAgreeWithTheModelAcrossBufferEdges) {
    for (uint16_t size : {2, 7, 64, 81, 256, 1000}) {
        std::string s = Text(size);
        int16_t fd = OpenWith(s);
        std::vector<char> buf(size + 1u);
        uint32_t pos = 0;
        for (int call = 0;; call++) {
            ASSERT_LT(call, 1000000) << "endless reading";
            buf[size] = '#';
            std::string want;
            uint16_t expect = ModelLine(s, &pos, size, &want);
            uint16_t got = FileReadLine(fd, buf.data(), size);
            ASSERT_EQ(got, expect) << "size " << size << " call " << call;
            ASSERT_EQ(buf[size], '#') << "written past the buffer";
            ASSERT_EQ(std::memcmp(buf.data(), want.data(), want.size()), 0) << "call " << call;
            ASSERT_EQ(buf[want.size()], '\0');
            ASSERT_EQ(Position(fd), pos) << "call " << call;
            if (got == 0)
                break;
        }
        FileClose(fd);
    }
}

TEST_F(FileScanTest, TokensAgreeWithTheModelAcrossBufferEdges) {
    const char *delimSets[] = {",", ",;", " ", "abcdefghij", ""};
    for (uint16_t size : {2, 3, 16, 64, 300}) {
        for (const char *delims : delimSets) {
            std::string s = Text(size + std::strlen(delims));
            int16_t fd = OpenWith(s);
            std::vector<char> buf(size + 1u);
            uint32_t pos = 0;
            for (int call = 0;; call++) {
                ASSERT_LT(call, 1000000) << "endless reading";
                buf[size] = '#';
                std::string want;
                int16_t expect = ModelToken(s, &pos, size, delims, &want);
                int16_t got = FileReadToken(fd, buf.data(), size, delims);
                ASSERT_EQ(got, expect)
                    << "size " << size << " delims \"" << delims << "\" call " << call;
                ASSERT_EQ(buf[size], '#') << "written past the buffer";
                if (got == 1) {
                    ASSERT_EQ(std::string(buf.data()), want) << "call " << call;
                }
                ASSERT_EQ(Position(fd), pos) << "call " << call;
                if (got == 0)
                    break;
            }
            FileClose(fd);
        }
    }
}

// Two lists read in turns through one delimiter text buffer whose
// contents change: each call uses the delimiters it is given.
TEST_F(FileScanTest, TokensFollowAChangingDelimiterText) {
    int16_t fd = OpenWith("a,b;c,d;e");
    char delims[4] = ",";
    char buf[16];
    EXPECT_EQ(FileReadToken(fd, buf, sizeof buf, delims), 1);
    EXPECT_STREQ(buf, "a");
    std::strcpy(delims, ";");
    EXPECT_EQ(FileReadToken(fd, buf, sizeof buf, delims), 1);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(FileReadToken(fd, buf, sizeof buf, "xyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyz,"), 1);
    EXPECT_STREQ(buf, "c");                                    // a long delimiter text
    EXPECT_EQ(FileReadToken(fd, buf, sizeof buf, nullptr), 0); // only NUL ends a token
    FileClose(fd);
}

} // namespace
