// DOSPEEK and DOSSKIP: scanning a file in place in the handle's buffer.
#include <string>

#include "dos_fixture.h"

namespace {

// Checks the pair of calls that read without copying: a peek lends a pointer and a length at the
// handle's position, and only a skip moves that position. PeekAll runs the two in turn until a
// peek lends nothing, which marks the end of the file. The tests compare its result with the
// written data and use Seek to see where the handle stands.
class DosPeekTest : public DosTest {};

// Peeks and skips through the whole file, a few bytes at a time, and
// gives back what was lent.
std::string PeekAll(int16_t h, uint32_t step) {
    std::string out;
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    // The cap ends the loop if the position stops advancing. One byte at a time over 200000 bytes
    // needs 200001 peeks, well below it.
    for (int guard = 0; guard < 1000000; guard++) {
        EXPECT_EQ(DOSPEEK(h, &p, &n), NO_ERROR);
        if (n == 0)
            return out;
        // Never skips more than was lent: with 5 bytes lent and a step of 3, it takes 3 and leaves
        // the rest to the next peek.
        uint32_t take = n < step ? n : step;
        out.append(reinterpret_cast<const char *>(p), take);
        EXPECT_EQ(DOSSKIP(h, take), NO_ERROR);
    }
    ADD_FAILURE() << "endless peeking";
    return out;
}

TEST_F(DosPeekTest, LendsTheBytesAtThePositionWithoutMovingIt) {
    WriteHost("a.txt", "hello world");
    int16_t h = Open("D:\\A.TXT", FILE_OPEN, OPEN_ACCESS_READONLY);
    ASSERT_GE(h, 0);
    Seek(h, 6);
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(DOSPEEK(h, &p, &n), NO_ERROR);
    ASSERT_EQ(n, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), n), "world");
    EXPECT_EQ(Seek(h, 0, FILE_CURRENT), 6u);
    EXPECT_EQ(DOSSKIP(h, 5), NO_ERROR);
    EXPECT_EQ(Seek(h, 0, FILE_CURRENT), 11u);
    ASSERT_EQ(DOSPEEK(h, &p, &n), NO_ERROR); // at the end of the file
    EXPECT_EQ(n, 0u);
    // A position past the end is no error for a peek; it lends 0 bytes, as at the end itself.
    Seek(h, 100); // past the end
    ASSERT_EQ(DOSPEEK(h, &p, &n), NO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
}

TEST_F(DosPeekTest, AFileLargerThanTheBufferComesWhole) {
    std::string data;
    // 7 and 26 share no factor, so the letters run through the whole alphabet before repeating and
    // neighbouring bytes differ.
    for (int i = 0; i < 200000; i++)
        data.push_back(static_cast<char>('a' + i * 7 % 26));
    WriteHost("big.bin", data);
    int16_t h = Open("D:\\BIG.BIN", FILE_OPEN, OPEN_ACCESS_READONLY);
    for (uint32_t step : {1u, 61u, 4096u, 100000u}) {
        Seek(h, 0);
        ASSERT_EQ(PeekAll(h, step), data) << "step " << step;
        EXPECT_EQ(Seek(h, 0, FILE_CURRENT), data.size());
    }
    DOSCLOSE(h);
}

TEST_F(DosPeekTest, SeesWhatAnotherHandleWroteAndNotYetCommitted) {
    WriteHost("w.txt", "0123456789");
    int16_t w = Open("D:\\W.TXT");
    int16_t r = Open("D:\\W.TXT", FILE_OPEN, OPEN_ACCESS_READONLY);
    Seek(w, 4);
    ASSERT_EQ(Write(w, "xy"), NO_ERROR);
    Seek(w, 0, FILE_END);
    ASSERT_EQ(Write(w, "tail"), NO_ERROR);
    // The writer is still open here, so the reader cannot owe these bytes to a close.
    EXPECT_EQ(PeekAll(r, 3), "0123xy6789tail");
    DOSCLOSE(r);
    DOSCLOSE(w);
}

TEST_F(DosPeekTest, RefusalsAndFailures) {
    WriteHost("f.txt", "abc");
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(DOSPEEK(1, &p, &n), DOS_ERR_HANDLE); // a standard stream
    EXPECT_EQ(DOSPEEK(200, &p, &n), DOS_ERR_HANDLE);
    EXPECT_EQ(DOSSKIP(-1, 1), DOS_ERR_HANDLE);
    int16_t w = Open("D:\\F.TXT", FILE_OPEN, OPEN_ACCESS_WRITEONLY);
    EXPECT_EQ(DOSPEEK(w, &p, &n), DOS_ERR_ACCESS);
    DOSCLOSE(w);
    int16_t h = Open("D:\\F.TXT", FILE_OPEN, OPEN_ACCESS_READONLY);
    EXPECT_EQ(DOSPEEK(h, nullptr, &n), DOS_ERR_HANDLE);
    uint32_t before = SeamCalls(SEAM_READ);
    SeamFailAt(SEAM_READ, 1);
    EXPECT_EQ(DOSPEEK(h, &p, &n), DOS_ERR_IO);
    EXPECT_EQ(DOSPEEK(h, &p, &n), NO_ERROR); // the next one works
    // All 3 bytes are still there, so the failed peek did not move the position.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(SeamCalls(SEAM_READ), before + 2); // a peek counts as a read
    Seek(h, -2, FILE_END);
    // From position 1 this count would wrap a 32-bit sum to 0, so it must be refused rather than
    // added.
    EXPECT_EQ(DOSSKIP(h, 0xFFFFFFFFu), DOS_ERR_PARAM);
    EXPECT_EQ(Seek(h, 0, FILE_CURRENT), 1u); // unchanged
    DOSCLOSE(h);
}

} // namespace
