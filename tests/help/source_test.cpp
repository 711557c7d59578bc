// Help source read in parts: the pieces a file gives when streamed are
// those of the whole file in memory, for byte and UTF-8 text alike, with
// lines, characters and CR LF line ends falling across the parts; and the
// runs of plain lines stand for the pieces they hold.
#include <gtest/gtest.h>

#include <cstring>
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

// What the reader hands over with plain runs: a piece as it is, or a run
// (its pieces and their texts' length, in text and cut unused).
struct Event {
    Got piece;
    uint32_t pieces = 0;
    uint64_t textBytes = 0;
};

void KeepEvent(void *ctx, const SourcePiece &piece) {
    std::vector<Got> one;
    Keep(&one, piece);
    static_cast<std::vector<Event> *>(ctx)->push_back(Event{one[0]});
}

void KeepRun(void *ctx, uint32_t pieces, uint64_t textBytes) {
    static_cast<std::vector<Event> *>(ctx)->push_back(Event{Got{}, pieces, textBytes});
}

// Lines of random lengths around the cut (and short ones), of letters,
// blanks, marks and CRs, some without a line end at the file's end.
std::string RandomSource(uint32_t seed) {
    const char bytes[] = "ab  +-%\r";
    std::string text;
    for (int line = 0; line < 60; line++) {
        seed = seed * 1103515245u + 12345u;
        size_t len = (seed >> 8) % 4 == 0 ? 250 + (seed >> 12) % 12 : (seed >> 12) % 70;
        for (size_t i = 0; i < len; i++) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = (seed >> 16) % 64;
            text += r < sizeof bytes - 1 ? bytes[r] : 'x';
        }
        text += (seed >> 10) % 5 == 0 ? "\r\n" : "\n";
    }
    if (seed % 2 == 0)
        text += "+ last line without its end";
    return text;
}

// The pieces with plain runs are the pieces one by one, each run standing
// for pieces that hold no mark and are not cut; for every count of marks.
TEST(SourcePieces, PlainRunsStandForThePiecesTheyHold) {
    std::vector<std::string> cases = {"",
                                      "\n",
                                      "a\n",
                                      "a",
                                      "+\n\n\r\n",
                                      "plain\r\nlines\n+++ x\n",
                                      std::string(254, 'a') + "\n" + std::string(255, 'b') + "\n",
                                      std::string(254, 'a') + "\r\n" + std::string(300, 'c'),
                                      std::string(253, 'a') + "\r\r\n+"};
    for (uint32_t seed = 1; seed <= 100; seed++)
        cases.push_back(RandomSource(seed));
    for (std::string marks : {"+", "+-", "+-%", "+-%b", "+-%by", "+-%bxyz"}) {
        SourcePlain plain;
        plain.count = static_cast<int>(marks.size());
        std::memcpy(plain.marks, marks.data(), marks.size());
        plain.run = KeepRun;
        for (size_t c = 0; c < cases.size(); c++) {
            SCOPED_TRACE("marks " + marks + ", case " + std::to_string(c));
            const std::string &bytes = cases[c];
            std::vector<Got> pieces;
            std::vector<Event> events;
            SourcePieces(bytes.data(), bytes.size(), false, Keep, &pieces);
            SourcePieces(bytes.data(), bytes.size(), false, KeepEvent, &events, &plain);
            size_t at = 0;
            for (const Event &e : events) {
                if (e.pieces == 0) {
                    ASSERT_LT(at, pieces.size());
                    ASSERT_EQ(e.piece, pieces[at]) << "piece " << at;
                    at++;
                    continue;
                }
                uint64_t len = 0;
                for (uint32_t i = 0; i < e.pieces; i++, at++) {
                    ASSERT_LT(at, pieces.size());
                    EXPECT_FALSE(pieces[at].cut) << "piece " << at;
                    EXPECT_EQ(pieces[at].text.find_first_of(marks), std::string::npos)
                        << "piece " << at;
                    len += pieces[at].text.size();
                }
                EXPECT_EQ(e.textBytes, len);
            }
            EXPECT_EQ(at, pieces.size());
        }
    }
}

// Plain lines do come in runs: only the marked lines one by one.
TEST(SourcePieces, OnlyMarkedLinesComeOneByOne) {
    SourcePlain plain;
    plain.count = 3;
    std::memcpy(plain.marks, "+-%", 3);
    plain.run = KeepRun;
    std::string text = "+++ One\nplain\nplain too\r\n%Tx%T\n---\n";
    std::vector<Event> events;
    SourcePieces(text.data(), text.size(), false, KeepEvent, &events, &plain);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].piece.text, "+++ One");
    EXPECT_EQ(events[1].pieces, 2u);
    EXPECT_EQ(events[1].textBytes, 14u);
    EXPECT_EQ(events[2].piece.text, "%Tx%T");
    EXPECT_EQ(events[3].piece.text, "---");
}

} // namespace
