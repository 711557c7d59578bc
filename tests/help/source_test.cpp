// Help source read in parts: the pieces a file gives when streamed are
// those of the whole file in memory, for byte and UTF-8 text alike, with
// lines, characters and CR LF line ends falling across the parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/source.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/scratch.h"
#include "util/file.h"

namespace {

using namespace support;

struct Got {
    std::string text;
    bool cut, missing;
    bool operator==(const Got &) const = default;
};

void Keep(void *ctx, const SourcePiece &piece) {
    static_cast<std::vector<Got> *>(ctx)->push_back(
        Got{std::string(piece.text, static_cast<size_t>(piece.len)), piece.cut, piece.missing});
}

// Lines long and short around each multiple of 64 KiB, with a character
// or a line end standing on the border.
std::string AcrossParts(const std::string &unit, const std::string &lineEnd, size_t lineLen) {
    std::string bytes;
    while (bytes.size() < 3 * 0x10000 + 500) {
        for (size_t i = 0; i < lineLen; i += unit.size())
            bytes += unit;
        bytes += lineEnd;
    }
    return bytes;
}

TEST(SourceStream, PiecesAsTheWholeFileGives) {
    const std::string euro = "\xE2\x82\xAC", e = "\xC3\xA9", four = "\xF0\x9F\x98\x80";
    std::vector<std::string> cases = {
        "",
        "+++ One\ntext\n---",
        "\xEF\xBB\xBF+++ One\n" + e + "\r\n---\n",
        AcrossParts("x", "\n", 300),
        AcrossParts("x", "\r\n", 254),
        AcrossParts("x", "\r\n", 65000),
        AcrossParts("\xFF", "\n", 1000), // not UTF-8: byte for byte
        AcrossParts(e, "\r\n", 2000),
        AcrossParts(euro, "\n", 77777), // a character the code page lacks
        AcrossParts(four + "ab", "\r\n", 300000),
        std::string(200000, 'a') + e + "\r",
        AcrossParts(e, "\n", 500) + "\xC3", // cut short at the end: bytes
        std::string(0x10000 - 1, 'a') + "\r\n" + e,
    };
    std::string dir = MakeScratchDir("/tmp/qvsrcXXXXXX");
    ASSERT_FALSE(dir.empty());
    for (size_t c = 0; c < cases.size(); c++) {
        const std::string &bytes = cases[c];
        Spit(dir + "/s.txt", bytes);
        std::vector<Got> whole, streamed;
        SourcePieces(bytes.data(), bytes.size(), Utf8Text(bytes.data(), bytes.size()), Keep,
                     &whole);
        int16_t fd = FileOpen(DosName(dir + "/s.txt").c_str(), 0, 2);
        ASSERT_NE(fd, -1);
        EXPECT_TRUE(SourceStream(fd, static_cast<uint32_t>(bytes.size()), Keep, &streamed));
        FileClose(fd);
        EXPECT_EQ(streamed.size(), whole.size()) << "case " << c;
        size_t i = 0;
        while (i < whole.size() && i < streamed.size() && streamed[i] == whole[i])
            i++;
        EXPECT_EQ(i, whole.size()) << "case " << c << ": the pieces differ from piece " << i;
    }
    RemoveScratchDir(dir);
}

} // namespace
