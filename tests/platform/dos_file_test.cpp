// The file calls: open and create with their codes and actions, reads,
// writes, seeks, sizes and dates, the shared buffer seen by every handle,
// durability, text-mode lines, hostile arguments and the fault seam.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/dos_fixture.h"
#include "platform/pagecache.h"

namespace {

class DosFileTest : public DosTest {
protected:
    void RunModel(bool paged, uint32_t budget);
};

TEST_F(DosFileTest, OpenMissingFile) {
    int16_t h = 7;
    uint16_t action = 9;
    EXPECT_EQ(DOSOPEN("D:\\NONE.TXT", &h, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(action, 0);
    EXPECT_FALSE(HostExists("NONE.TXT"));
}

TEST_F(DosFileTest, CreateTruncatesAndReportsAction2) {
    WriteHost("old.txt", std::string(100, 'x'));
    int16_t h = -1;
    uint16_t action = 0;
    ASSERT_EQ(DOSOPEN("D:\\OLD.TXT", &h, &action, 0, 0, 0x12, 0x12, 0), NO_ERROR);
    EXPECT_EQ(action, 2);
    EXPECT_GE(h, 5);
    struct stat st;
    ASSERT_EQ(stat(Host("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(Write(h, "new"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(ReadHost("old.txt"), "new");
    EXPECT_FALSE(HostExists("OLD.TXT")); // the existing file, not a second one

    ASSERT_EQ(DOSOPEN("D:\\HELP.QVX", &h, &action, 0, 0, FILE_CREATE, 0, 0), NO_ERROR);
    EXPECT_EQ(action, 2);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_TRUE(HostExists("HELP.QVX")); // new names keep the spelling given

    ASSERT_EQ(DOSOPEN("D:\\NODIR\\X.TXT", &h, &action, 0, 0, FILE_CREATE, 0, 0), DOS_ERR_CREATE);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(action, 1);
}

TEST_F(DosFileTest, CreatedFileIsReadWriteWhateverTheMode) {
    int16_t h = Open("D:\\RW.TXT", FILE_CREATE, OPEN_ACCESS_READONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Write(h, "abc"), NO_ERROR);
    Seek(h, 0);
    EXPECT_EQ(ReadAll(h), "abc");
    DOSCLOSE(h);
}

TEST_F(DosFileTest, ReadOnlyAttributeOnCreate) {
    int16_t h = 0;
    uint16_t action = 0;
    ASSERT_EQ(DOSOPEN("D:\\RO.TXT", &h, &action, 0, FILE_READONLY, FILE_CREATE, 2, 0), NO_ERROR);
    EXPECT_EQ(Write(h, "abc"), NO_ERROR);
    DOSCLOSE(h);
    struct stat st;
    ASSERT_EQ(stat(Host("RO.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(ReadHost("RO.TXT"), "abc");
}

TEST_F(DosFileTest, AccessModesAreEnforced) {
    WriteHost("f.txt", "hello");
    int16_t r = Open("D:\\F.TXT", FILE_OPEN, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE);
    int16_t w = Open("D:\\F.TXT", FILE_OPEN, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE);
    int16_t rw = Open("D:\\F.TXT", FILE_OPEN, 7); // any other access value: read and write
    ASSERT_GE(r, 0);
    ASSERT_GE(w, 0);
    ASSERT_GE(rw, 0);
    uint16_t n = 0;
    char buf[8];
    EXPECT_EQ(DOSWRITE(r, "x", 1, &n), DOS_ERR_ACCESS);
    EXPECT_EQ(n, 0xFFFF);
    EXPECT_EQ(DOSREAD(w, buf, 8, &n), DOS_ERR_ACCESS);
    EXPECT_EQ(n, 0xFFFF);
    EXPECT_EQ(Write(w, "J"), NO_ERROR);
    EXPECT_EQ(ReadAll(r), "Jello"); // the write-only handle's byte, not yet flushed
    EXPECT_EQ(Write(rw, "HE"), NO_ERROR);
    EXPECT_EQ(ReadAll(rw), "llo");
    for (int16_t h : {r, w, rw})
        EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(ReadHost("f.txt"), "HEllo");
}

TEST_F(DosFileTest, SeeksAndEndOfFile) {
    WriteHost("s.bin", std::string(100, 'a'));
    int16_t h = Open("D:\\S.BIN");
    ASSERT_GE(h, 0);
    uint32_t pos = 0;
    EXPECT_EQ(DOSCHGFILEPTR(h, 0, FILE_END, &pos), NO_ERROR);
    EXPECT_EQ(pos, 100u);
    char buf[10];
    uint16_t n = 5;
    EXPECT_EQ(DOSREAD(h, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DOSCHGFILEPTR(h, 0, 3, &pos), DOS_ERR_PARAM);
    EXPECT_EQ(pos, 0xFFFFFFFFu);
    EXPECT_EQ(DOSCHGFILEPTR(h, -101, FILE_END, &pos), DOS_ERR_PARAM);
    EXPECT_EQ(DOSCHGFILEPTR(h, -1, FILE_BEGIN, &pos), DOS_ERR_PARAM);
    EXPECT_EQ(Seek(h, -10, FILE_CURRENT), 90u); // a failed seek left the position
    EXPECT_EQ(Seek(h, 5, FILE_CURRENT), 95u);
    EXPECT_EQ(Seek(h, 200), 200u); // past the end is allowed
    EXPECT_EQ(DOSREAD(h, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Write(h, "Z"), NO_ERROR); // leaves a gap of zeros
    DOSCLOSE(h);
    std::string data = ReadHost("s.bin");
    ASSERT_EQ(data.size(), 201u);
    EXPECT_EQ(data.substr(100, 100), std::string(100, '\0'));
    EXPECT_EQ(data[200], 'Z');
}

TEST_F(DosFileTest, ZeroLengthWriteSetsLength) {
    WriteHost("t.bin", std::string(100, 'a'));
    int16_t h = Open("D:\\T.BIN");
    Seek(h, 10);
    uint16_t n = 7;
    EXPECT_EQ(DOSWRITE(h, "", 0, &n), NO_ERROR);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Seek(h, 0, FILE_END), 10u);
    EXPECT_EQ(DOSNEWSIZE(h, 50), NO_ERROR);
    EXPECT_EQ(Seek(h, 0, FILE_CURRENT), 50u);
    EXPECT_EQ(DOSNEWSIZE(h, 4), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(ReadHost("t.bin"), "aaaa");
}

TEST_F(DosFileTest, QueryFileInfoFillsOnlyItsFields) {
    WriteHost("k.bin", std::string(1000, 'k'));
    int16_t h = Open("D:\\K.BIN");
    FILESTATUS info;
    memset(info.b, 0xAA, sizeof info.b);
    ASSERT_EQ(DOSQFILEINFO(h, 1, &info, FILESTATUS_SIZE), NO_ERROR);
    EXPECT_EQ(get4(info.b + FST_SIZE), 1000u);
    struct stat st;
    ASSERT_EQ(stat(Host("k.bin").c_str(), &st), 0);
    EXPECT_EQ(get2(info.b + FST_WDATE), HostPackDate(st.st_mtime));
    EXPECT_EQ(get2(info.b + FST_WTIME), HostPackTime(st.st_mtime));
    for (int i : {4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(info.b[i], 0xAA) << i;
    char c;
    uint16_t n = 9;
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR); // the position is at the end
    EXPECT_EQ(n, 0);
    // The size includes what is still buffered.
    EXPECT_EQ(Write(h, "more"), NO_ERROR);
    ASSERT_EQ(DOSQFILEINFO(h, 1, &info, FILESTATUS_SIZE), NO_ERROR);
    EXPECT_EQ(get4(info.b + FST_SIZE), 1004u);
    DOSCLOSE(h);
}

TEST_F(DosFileTest, SetFileInfoSetsLastWriteTime) {
    WriteHost("m.bin", "abc");
    int16_t h = Open("D:\\M.BIN");
    FILESTATUS info = {};
    put2(info.b + FST_WDATE, (10 << 9) | (7 << 5) | 8);        // 8 July 1990
    put2(info.b + FST_WTIME, (14 << 11) | (5 << 5) | (8 / 2)); // 14:05:08
    EXPECT_EQ(Write(h, "x"), NO_ERROR); // buffered data must not undo the date
    ASSERT_EQ(DOSSETFILEINFO(h, 1, &info, FILESTATUS_SIZE), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    struct stat st;
    ASSERT_EQ(stat(Host("m.bin").c_str(), &st), 0);
    EXPECT_EQ(HostPackDate(st.st_mtime), (10 << 9) | (7 << 5) | 8);
    EXPECT_EQ(HostPackTime(st.st_mtime), (14 << 11) | (5 << 5) | 4);
    h = Open("D:\\M.BIN");
    put2(info.b + FST_WDATE, (10 << 9) | (13 << 5) | 8); // month 13
    EXPECT_EQ(DOSSETFILEINFO(h, 1, &info, FILESTATUS_SIZE), DOS_ERR_HANDLE);
    DOSCLOSE(h);
}

TEST_F(DosFileTest, BadHandlesGiveCode6) {
    char buf[4];
    uint16_t n = 0;
    uint32_t pos = 0;
    int16_t dup = 0;
    FILESTATUS info;
    for (int16_t h : {int16_t(-1), int16_t(3), int16_t(4), int16_t(5), int16_t(254), int16_t(255),
                      int16_t(32767)}) {
        EXPECT_EQ(DOSREAD(h, buf, 4, &n), DOS_ERR_HANDLE) << h;
        EXPECT_EQ(n, 0xFFFF);
        EXPECT_EQ(DOSWRITE(h, buf, 4, &n), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSCHGFILEPTR(h, 0, 0, &pos), DOS_ERR_HANDLE);
        EXPECT_EQ(pos, 0xFFFFFFFFu);
        EXPECT_EQ(DOSCLOSE(h), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSDUPHANDLE(h, &dup), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSBUFRESET(h), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSQFILEINFO(h, 1, &info, 22), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSSETFILEINFO(h, 1, &info, 22), DOS_ERR_HANDLE);
        EXPECT_EQ(DOSNEWSIZE(h, 0), DOS_ERR_HANDLE);
    }
    WriteHost("c.txt", "x");
    int16_t h = Open("D:\\C.TXT");
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), DOS_ERR_HANDLE); // closed twice
    EXPECT_EQ(DOSFILELOCKS(h, nullptr, nullptr), NO_ERROR);
}

TEST_F(DosFileTest, EveryHandleSeesEveryWrite) {
    WriteHost("share.txt", "0123456789");
    int16_t a = Open("D:\\SHARE.TXT");
    int16_t b = Open("d:\\share.TXT"); // another spelling, the same file
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Seek(a, 4);
    EXPECT_EQ(Write(a, "ab"), NO_ERROR);
    EXPECT_EQ(ReadAll(b), "0123ab6789");
    EXPECT_EQ(Seek(a, 0, FILE_END), 10u);
    EXPECT_EQ(Write(a, "XYZ"), NO_ERROR);
    EXPECT_EQ(Seek(b, 0, FILE_END), 13u); // b sees the new size
    Seek(b, 11);
    EXPECT_EQ(ReadAll(b), "YZ");
    // A duplicate shares the position.
    int16_t c = -1;
    ASSERT_EQ(DOSDUPHANDLE(a, &c), NO_ERROR);
    EXPECT_NE(c, a);
    Seek(a, 2);
    char ch = 0;
    uint16_t n = 0;
    ASSERT_EQ(DOSREAD(c, &ch, 1, &n), NO_ERROR);
    EXPECT_EQ(ch, '2');
    EXPECT_EQ(Seek(a, 0, FILE_CURRENT), 3u);
    // Truncation through one handle is seen by the others.
    Seek(b, 5);
    uint16_t w = 0;
    EXPECT_EQ(DOSWRITE(b, "", 0, &w), NO_ERROR);
    EXPECT_EQ(Seek(a, 0, FILE_END), 5u);
    EXPECT_EQ(DOSCLOSE(a), NO_ERROR);
    EXPECT_EQ(Seek(c, 0), 0u); // the duplicate stays open
    EXPECT_EQ(ReadAll(c), "0123a");
    EXPECT_EQ(DOSCLOSE(c), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(b), NO_ERROR);
    EXPECT_EQ(ReadHost("share.txt"), "0123a");
}

TEST_F(DosFileTest, CreateOverOpenFileEmptiesItForEveryHandle) {
    WriteHost("v.qvd", "old contents");
    int16_t a = Open("D:\\V.QVD");
    EXPECT_EQ(Write(a, "OLD"), NO_ERROR); // still buffered
    int16_t b = Open("D:\\V.QVD", 0x12);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Seek(a, 0, FILE_END), 0u);
    EXPECT_EQ(Write(b, "new"), NO_ERROR);
    DOSCLOSE(a);
    DOSCLOSE(b);
    EXPECT_EQ(ReadHost("v.qvd"), "new");
}

TEST_F(DosFileTest, BufResetAndCloseHandDataToTheHost) {
    int16_t h = Open("D:\\DUR.TXT", FILE_CREATE);
    EXPECT_EQ(Write(h, "first"), NO_ERROR);
    EXPECT_EQ(DOSBUFRESET(h), NO_ERROR);
    EXPECT_EQ(ReadHost("DUR.TXT"), "first");
    EXPECT_EQ(Write(h, " second"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(ReadHost("DUR.TXT"), "first second");
}

TEST_F(DosFileTest, ExitWritesBufferedData) {
    std::string name = Host("EXIT.TXT");
    EXPECT_EXIT(
        {
            int16_t h = Open("D:\\EXIT.TXT", FILE_CREATE);
            Write(h, "written before exit");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadHost("EXIT.TXT"), "written before exit");
}

// A model-checked run of mixed operations on two handles and a duplicate,
// with sizes around the buffer window and the pages: every read must see
// exactly what the model holds, and the host file must equal it after
// every DOSBUFRESET and at the end.  paged: the file's pages are cached,
// at most budget of them (0: the cache's own budget).
void DosFileTest::RunModel(bool paged, uint32_t budget) {
    std::mt19937 rng(12345);
    std::string model;
    int16_t h[3];
    h[0] = Open("D:\\MODEL.BIN", FILE_CREATE);
    h[1] = Open("D:\\MODEL.BIN");
    ASSERT_EQ(DOSDUPHANDLE(h[0], &h[2]), NO_ERROR);
    if (paged) {
        ASSERT_EQ(DosCachePages(h[1]), NO_ERROR);
    }
    PageSetBudget(budget);
    uint64_t pos[3] = {0, 0, 0}; // h[2] shares h[0]'s position
    std::vector<uint8_t> buf(70000);
    const int sizes[] = {1, 7, 100, 511, 4096, 8192, 16383, 16384, 16385, 32768, 40000, 65535};
    for (int step = 0; step < 3000; step++) {
        int which = static_cast<int>(rng() % 3);
        int slot = which == 2 ? 0 : which;
        int op = static_cast<int>(rng() % 10);
        uint32_t count = sizes[rng() % 12] % (rng() % 2 ? 65536 : 300);
        if (op < 4) { // write
            for (uint32_t i = 0; i < count; i++)
                buf[i] = static_cast<uint8_t>(rng());
            uint16_t n = 0;
            ASSERT_EQ(DOSWRITE(h[which], buf.data(), static_cast<uint16_t>(count), &n), NO_ERROR);
            if (count == 0) {
                model.resize(pos[slot]);
            } else {
                if (model.size() < pos[slot] + count)
                    model.resize(pos[slot] + count, '\0');
                memcpy(&model[pos[slot]], buf.data(), count);
                pos[slot] += count;
            }
        } else if (op < 8) { // read
            uint16_t n = 0;
            ASSERT_EQ(DOSREAD(h[which], buf.data(), static_cast<uint16_t>(count), &n), NO_ERROR);
            uint64_t expect =
                pos[slot] >= model.size() ? 0 : std::min<uint64_t>(count, model.size() - pos[slot]);
            ASSERT_EQ(n, expect) << "step " << step;
            ASSERT_EQ(memcmp(buf.data(), model.data() + pos[slot], n), 0) << "step " << step;
            pos[slot] += n;
        } else if (op == 8) { // seek
            uint32_t target =
                model.empty() ? 0 : static_cast<uint32_t>(rng() % (model.size() + 100));
            uint32_t np = 0;
            ASSERT_EQ(DOSCHGFILEPTR(h[which], static_cast<int32_t>(target), FILE_BEGIN, &np),
                      NO_ERROR);
            pos[slot] = target;
            // A read-ahead is a hint: what any handle reads stays the same.
            ASSERT_EQ(DosReadAhead(h[which], target, static_cast<uint32_t>(rng() % 100000)),
                      NO_ERROR);
        } else {
            ASSERT_EQ(DOSBUFRESET(h[which]), NO_ERROR);
            ASSERT_TRUE(ReadHost("MODEL.BIN") == model) << "step " << step;
        }
    }
    for (int16_t x : h)
        EXPECT_EQ(DOSCLOSE(x), NO_ERROR);
    EXPECT_TRUE(ReadHost("MODEL.BIN") == model);
    EXPECT_EQ(PageCount(), 0u); // the last close drops the pages
    PageSetBudget(0);
}

TEST_F(DosFileTest, MixedOperationsMatchAModel) {
    RunModel(false, 0);
}

TEST_F(DosFileTest, MixedOperationsMatchAModelWithCachedPages) {
    RunModel(true, 0);
    RunModel(true, 3); // pages evicted, dirty ones written, all the time
}

// Cached pages reach the host only when the file is flushed, in offset
// order, contiguous pages in one call; the length is kept exactly, and a
// cut drops the pages past it.
TEST_F(DosFileTest, CachedPagesWaitForTheFlush) {
    WriteHost("BT.QVX", std::string(3 * 4096 + 10, 'o'));
    int16_t h = Open("D:\\BT.QVX");
    ASSERT_EQ(DosCachePages(h), NO_ERROR);
    for (int page = 5; page >= 0; page--) { // backwards, over the end
        Seek(h, page * 4096 + 100);
        ASSERT_EQ(Write(h, "page" + std::to_string(page)), NO_ERROR);
    }
    EXPECT_EQ(ReadHost("BT.QVX"), std::string(3 * 4096 + 10, 'o'));
    uint32_t before = PageHostWrites();
    ASSERT_EQ(DOSBUFRESET(h), NO_ERROR);
    EXPECT_EQ(PageHostWrites() - before, 1u);
    std::string host = ReadHost("BT.QVX");
    ASSERT_EQ(host.size(), 5u * 4096 + 105);
    EXPECT_EQ(host.substr(2 * 4096 + 100, 5), "page2");
    EXPECT_EQ(host.substr(3 * 4096, 10), std::string(10, 'o'));
    EXPECT_EQ(host.substr(3 * 4096 + 10, 90), std::string(90, '\0'));
    EXPECT_EQ(host.substr(5 * 4096 + 100), "page5");
    // A cut inside a page: the tail reads as zeros when the file grows.
    uint16_t w = 0;
    Seek(h, 4096 + 102);
    ASSERT_EQ(DOSWRITE(h, "", 0, &w), NO_ERROR);
    Seek(h, 4096 + 110);
    ASSERT_EQ(Write(h, "x"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    host = ReadHost("BT.QVX");
    ASSERT_EQ(host.size(), 4096u + 111);
    EXPECT_EQ(host.substr(4096 + 100), std::string("pa") + std::string(8, '\0') + "x");
}

// A file that waits for another (a journal) hands none of its bytes to the
// host before the other's bytes written up to the call are out and
// synced: at a flush, at a close, and when the page cache makes room.
TEST_F(DosFileTest, WriteAfterPutsTheFirstFileOutFirst) {
    int16_t j = Open("D:\\J.QVJ", FILE_CREATE);
    int16_t x = Open("D:\\X.QVX", FILE_CREATE);
    ASSERT_EQ(DosCachePages(x), NO_ERROR);
    EXPECT_EQ(DosWriteAfter(x, x), DOS_ERR_HANDLE);
    ASSERT_EQ(Write(j, "original"), NO_ERROR);
    EXPECT_FALSE(DosWaitsFor(x, j));
    ASSERT_EQ(DosWriteAfter(x, j), NO_ERROR);
    EXPECT_TRUE(DosWaitsFor(x, j));
    EXPECT_EQ(DosWriteAfter(j, x), DOS_ERR_HANDLE); // no waiting in a circle
    ASSERT_EQ(Write(x, "changed"), NO_ERROR);
    EXPECT_EQ(ReadHost("J.QVJ"), "");
    ASSERT_EQ(DOSBUFRESET(x), NO_ERROR);
    EXPECT_EQ(ReadHost("J.QVJ"), "original");
    EXPECT_EQ(ReadHost("X.QVX"), "changed");
    // What the first file got after the call is not waited for...
    ASSERT_EQ(Write(j, " more"), NO_ERROR);
    Seek(x, 0);
    ASSERT_EQ(Write(x, "again"), NO_ERROR);
    ASSERT_EQ(DOSBUFRESET(x), NO_ERROR);
    EXPECT_EQ(ReadHost("J.QVJ"), "original");
    // ...until it is called again; the cache making room for another
    // file's pages puts both out.
    ASSERT_EQ(DosWriteAfter(x, j), NO_ERROR);
    Seek(x, 0);
    ASSERT_EQ(Write(x, "AGAIN"), NO_ERROR);
    PageSetBudget(1);
    int16_t other = Open("D:\\O.QVX", FILE_CREATE);
    ASSERT_EQ(DosCachePages(other), NO_ERROR);
    ASSERT_EQ(Write(other, "o"), NO_ERROR);
    EXPECT_EQ(ReadHost("X.QVX"), "AGAINed");
    EXPECT_EQ(ReadHost("J.QVJ"), "original more");
    PageSetBudget(0);
    // DosCommit hands the bytes out (the sync itself cannot be seen here).
    ASSERT_EQ(Write(j, "!"), NO_ERROR);
    ASSERT_EQ(DosCommit(j), NO_ERROR);
    EXPECT_EQ(ReadHost("J.QVJ"), "original more!");
    EXPECT_EQ(DosCommit(-3), DOS_ERR_HANDLE);
    // The first file closed: the other no longer waits for it.
    EXPECT_EQ(DOSCLOSE(j), NO_ERROR);
    EXPECT_FALSE(DosWaitsFor(x, j));
    ASSERT_EQ(Write(x, "?"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(x), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(other), NO_ERROR);
    EXPECT_EQ(ReadHost("X.QVX"), "AGAIN?d");
}

TEST_F(DosFileTest, ExitWritesCachedPages) {
    EXPECT_EXIT(
        {
            int16_t h = Open("D:\\EXIT.QVX", FILE_CREATE);
            DosCachePages(h);
            Write(h, "written before exit");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadHost("EXIT.QVX"), "written before exit");
}

TEST_F(DosFileTest, BackwardByteReadsStayInTheWindow) {
    std::string data;
    for (int i = 0; i < 50000; i++)
        data.push_back(static_cast<char>('a' + i % 26));
    WriteHost("back.txt", data);
    int16_t h = Open("D:\\BACK.TXT", FILE_OPEN, OPEN_ACCESS_READONLY);
    std::string rev;
    for (int32_t p = static_cast<int32_t>(data.size()) - 1; p >= 0; p--) {
        Seek(h, p);
        char c;
        uint16_t n = 0;
        ASSERT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
        ASSERT_EQ(n, 1);
        rev.push_back(c);
    }
    EXPECT_EQ(std::string(rev.rbegin(), rev.rend()), data);
    DOSCLOSE(h);
}

TEST_F(DosFileTest, TextModeLines) {
    std::string big(16363, 'b'); // its CR ends the first window, its LF starts the next
    WriteHost("text.txt", "one\r\ntwo\nthree\rx\r\n\r\n" + big + "\r\nabcdef\r\nlast");
    int16_t h = Open("D:\\TEXT.TXT", FILE_OPEN, OPEN_ACCESS_READONLY);
    std::vector<char> buf(20000);
    auto line = [&](uint16_t size) {
        uint16_t n = 0;
        EXPECT_EQ(DOSREADLINE(h, buf.data(), size, &n), NO_ERROR);
        EXPECT_EQ(strlen(buf.data()), n);
        return std::string(buf.data(), n);
    };
    EXPECT_EQ(line(100), "one\n");
    EXPECT_EQ(line(100), "two\n");
    EXPECT_EQ(line(100), "three\rx\n"); // a lone CR is an ordinary byte
    EXPECT_EQ(line(100), "\n");
    EXPECT_EQ(line(20000), big + "\n"); // the CR LF straddles a window edge
    EXPECT_EQ(line(4), "abc");          // longer than the buffer: pieces
    EXPECT_EQ(line(5), "def\n");        // the CR LF counts as one character
    EXPECT_EQ(line(100), "last");
    EXPECT_EQ(line(100), "");
    uint16_t n = 0;
    EXPECT_EQ(DOSREADLINE(h, buf.data(), 1, &n), DOS_ERR_IO); // no room for a byte
    EXPECT_EQ(DOSREADLINE(h, nullptr, 100, &n), DOS_ERR_IO);
    DOSCLOSE(h);
}

TEST_F(DosFileTest, HostileArguments) {
    MkdirHost("dir");
    ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
    int16_t h = 0;
    uint16_t action = 0;
    std::string huge = "D:\\" + std::string(5000, 'A');
    const char *names[] = {"",          "D:",        "D:\\",
                           "D:\\DIR",   "D:\\FIFO",  "D:\\*.TXT",
                           "D:\\A?",    "D:\\X\x02", "D:\\..\\..\\ETC\\PASSWD",
                           "Q:\\X",     ":",         "\\\\",
                           huge.c_str()};
    for (const char *name : names) {
        EXPECT_EQ(DOSOPEN(name, &h, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN) << name;
        EXPECT_EQ(h, -1);
        EXPECT_EQ(DOSOPEN(name, &h, &action, 0, 0, FILE_CREATE, 2, 0), DOS_ERR_CREATE) << name;
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(DOSOPEN(nullptr, &h, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    WriteHost("ok.txt", "data");
    EXPECT_EQ(DOSOPEN("D:\\OK.TXT", nullptr, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    EXPECT_EQ(DOSOPEN("D:\\OK.TXT", &h, nullptr, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    h = Open("D:\\OK.TXT");
    uint16_t n = 0;
    EXPECT_EQ(DOSREAD(h, nullptr, 10, &n), DOS_ERR_IO);
    EXPECT_EQ(DOSREAD(h, nullptr, 0, &n), NO_ERROR);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DOSWRITE(h, nullptr, 10, &n), DOS_ERR_IO);
    EXPECT_EQ(DOSREAD(h, nullptr, 0, nullptr), NO_ERROR);
    EXPECT_EQ(DOSCHGFILEPTR(h, 0, 0, nullptr), NO_ERROR);
    EXPECT_EQ(DOSQFILEINFO(h, 1, nullptr, 22), DOS_ERR_HANDLE);
    EXPECT_EQ(DOSDUPHANDLE(h, nullptr), DOS_ERR_HANDLE);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(ReadHost("ok.txt"), "data");
}

TEST_F(DosFileTest, HandlesRunOutAndComeBack) {
    WriteHost("many.txt", "x");
    std::vector<int16_t> open;
    for (int i = 0; i < 400; i++) {
        int16_t h = Open("D:\\MANY.TXT");
        if (h < 0)
            break;
        open.push_back(h);
    }
    EXPECT_EQ(open.size(), 250u); // handles 5 to 254
    EXPECT_EQ(Open("D:\\MANY.TXT"), -1);
    for (int16_t h : open)
        EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    int16_t h = Open("D:\\MANY.TXT");
    EXPECT_EQ(h, 5);
    DOSCLOSE(h);
}

TEST_F(DosFileTest, SeamFailsTheNthCallOfAClass) {
    WriteHost("seam.txt", "abcdef");
    int16_t h = Open("D:\\SEAM.TXT");
    char c;
    uint16_t n = 0;
    SeamFailAt(SEAM_READ, 2);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), DOS_ERR_IO);
    EXPECT_EQ(n, 0xFFFF);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(c, 'b'); // the failed call consumed nothing
    EXPECT_EQ(SeamFailures(), 1u);
    EXPECT_EQ(SeamCalls(SEAM_READ), 3u);

    SeamFailAt(SEAM_WRITE, 1, true);
    EXPECT_EQ(DOSWRITE(h, "X", 1, &n), DOS_ERR_IO);
    EXPECT_EQ(DOSWRITE(h, "Y", 1, &n), DOS_ERR_IO); // persistent
    SeamFailAt(SEAM_WRITE, 0);
    uint32_t pos = 0;
    SeamFailAt(SEAM_SEEK, 1);
    EXPECT_EQ(DOSCHGFILEPTR(h, 0, 0, &pos), DOS_ERR_IO);
    EXPECT_EQ(pos, 0xFFFFFFFFu);
    EXPECT_EQ(Seek(h, 0, FILE_CURRENT), 2u);

    SeamFailAt(SEAM_CLOSE, 1);
    EXPECT_EQ(DOSBUFRESET(h), DOS_ERR_HANDLE);
    SeamFailAt(SEAM_OPEN, 1);
    int16_t h2 = 3;
    uint16_t action = 5;
    EXPECT_EQ(DOSOPEN("D:\\SEAM.TXT", &h2, &action, 0, 0, FILE_OPEN, 2, 0), DOS_ERR_OPEN);
    EXPECT_EQ(h2, -1);
    EXPECT_EQ(action, 0);
    SeamFailAt(SEAM_OPEN, 1);
    EXPECT_EQ(DOSOPEN("D:\\NEW.TXT", &h2, &action, 0, 0, FILE_CREATE, 2, 0), DOS_ERR_CREATE);
    EXPECT_EQ(action, 1);
    EXPECT_FALSE(HostExists("NEW.TXT"));

    SeamFailAt(SEAM_DIR, 1);
    EXPECT_EQ(DOSMKDIR("D:\\SUB", 0), DOS_ERR_FAIL);
    EXPECT_FALSE(HostExists("SUB"));

    EXPECT_EQ(Write(h, "Q"), NO_ERROR);
    SeamFailAt(SEAM_CLOSE, 1);
    EXPECT_EQ(DOSCLOSE(h), DOS_ERR_HANDLE);
    EXPECT_EQ(DOSCLOSE(h), DOS_ERR_HANDLE); // closed all the same
    EXPECT_EQ(ReadHost("seam.txt"), "abQdef");
}

TEST_F(DosFileTest, SeamAnyClassAndHook) {
    WriteHost("any.txt", "abc");
    SeamFailAt(SEAM_ANY, 3);
    int16_t h = Open("D:\\ANY.TXT"); // call 1
    ASSERT_GE(h, 0);
    char c;
    uint16_t n = 0;
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR); // call 2
    EXPECT_EQ(Write(h, "x"), DOS_ERR_IO);       // call 3
    EXPECT_EQ(SeamCalls(SEAM_ANY), 3u);
    SeamReset();
    SeamSetHook([](SeamClass cls, uint32_t nth) { return cls == SEAM_READ && nth % 2 == 0; });
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), DOS_ERR_IO);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(SeamFailures(), 1u);
    SeamReset(); // unarmed, calls are still counted
    Seek(h, 0);
    EXPECT_EQ(DOSREAD(h, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(SeamCalls(SEAM_READ), 1u);
    EXPECT_EQ(SeamCalls(SEAM_SEEK), 1u);
    EXPECT_EQ(SeamCalls(SEAM_ANY), 2u);
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
}

// A fault loop in the style tests of upper layers use: for N = 1, 2, ...
// fail the Nth call until the operation completes; the file is always
// either complete or reported as failed.
TEST_F(DosFileTest, FaultLoopEndsWithTheOperationComplete) {
    auto operation = [&]() -> bool {
        int16_t h = Open("D:\\LOOP.TXT", FILE_CREATE);
        if (h < 0)
            return false;
        bool ok = Write(h, "header") == NO_ERROR && DOSBUFRESET(h) == NO_ERROR &&
                  Write(h, std::string(20000, 'z')) == NO_ERROR;
        return DOSCLOSE(h) == NO_ERROR && ok;
    };
    uint32_t n = 1;
    for (;; n++) {
        SeamReset();
        SeamFailAt(SEAM_ANY, n);
        bool ok = operation();
        if (SeamFailures() == 0) {
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok) << n;
    }
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(ReadHost("LOOP.TXT"), "header" + std::string(20000, 'z'));
}

TEST_F(DosFileTest, TestClock) {
    DATETIME dt;
    memset(dt.b, 0xEE, sizeof dt.b);
    SeamSetClock(1990, 7, 8, 14, 5, 9, 37);
    ASSERT_EQ(DOSGETDATETIME(&dt), NO_ERROR);
    const uint8_t want[12] = {14, 5, 9, 37, 8, 7, 0xC6, 0x07, 0xEE, 0xEE, 0, 0};
    EXPECT_EQ(memcmp(dt.b, want, sizeof want), 0);
    SeamSetClock(1990, 3, 1, 14, 5, 7, 9);
    ASSERT_EQ(DOSGETDATETIME(&dt), NO_ERROR);
    EXPECT_EQ(get2(dt.b + DT_WEEKDAY), 4); // a Thursday
    EXPECT_EQ(dt.b[DT_HUNDREDTHS], 9);
    // A stepping clock crosses midnight and the year.
    SeamSetClock(1999, 12, 31, 23, 59, 59, 99, 1);
    ASSERT_EQ(DOSGETDATETIME(&dt), NO_ERROR);
    ASSERT_EQ(DOSGETDATETIME(&dt), NO_ERROR);
    const uint8_t next[12] = {0, 0, 0, 0, 1, 1, 0xD0, 0x07, 0xEE, 0xEE, 6, 0};
    EXPECT_EQ(memcmp(dt.b, next, sizeof next), 0);
    SeamRealClock();
    ASSERT_EQ(DOSGETDATETIME(&dt), NO_ERROR);
    EXPECT_GE(get2(dt.b + DT_YEAR), 2024);
    EXPECT_LE(dt.b[DT_HOURS], 23);
    EXPECT_LE(dt.b[DT_HUNDREDTHS], 99);
    EXPECT_LE(get2(dt.b + DT_WEEKDAY), 6);
    EXPECT_EQ(DOSGETDATETIME(nullptr), DOS_ERR_PARAM);
}

TEST(DosProcess, MemAvailAndInterruptKey) {
    uint32_t size = 0;
    EXPECT_EQ(DOSMEMAVAIL(&size), NO_ERROR);
    EXPECT_GT(size, 1024u * 1024u);
    EXPECT_EQ(DOSSETSIGHANDLER(nullptr, nullptr, nullptr, 1, 1), NO_ERROR);
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_EQ(DOSSETSIGHANDLER(nullptr, nullptr, nullptr, 0, 1), NO_ERROR);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST(DosProcessDeathTest, MisuseEndsTheProgram) {
    auto toStderr = [] { dup2(2, 1); };
    EXPECT_EXIT((toStderr(), DOSSETSIGHANDLER(nullptr, nullptr, nullptr, 0, 2)),
                ::testing::ExitedWithCode(1), "DosSetSigHandler invalid sig 2\n");
    EXPECT_EXIT((toStderr(), DOSSETSIGHANDLER(nullptr, nullptr, nullptr, 2, 1)),
                ::testing::ExitedWithCode(1), "DosSetSigHandler invalid option 2\n");
    char buf[80];
    uint16_t len = 63;
    EXPECT_EXIT((toStderr(), DOSQCURDIR(0, buf, &len)), ::testing::ExitedWithCode(0),
                "^DosQCurDir buffer lth < 64$");
}

} // namespace

// Files that may only be read: an open for writing or a create is refused
// with the access code (the seam, for root too; the host's own refusal in
// a child that runs as nobody), an open for reading works, and names are
// neither removed nor moved.
TEST_F(DosTest, FilesThatMayOnlyBeRead) {
    WriteHost("RO.TXT", "abc");
    int16_t h = 0;
    uint16_t action = 0, n = 0;
    SeamReadOnlyFiles(true);
    struct Case {
        const char *name;
        uint16_t flags, mode;
    } refused[] = {
        {"D:\\RO.TXT", FILE_OPEN, OPEN_ACCESS_READWRITE},
        {"D:\\RO.TXT", FILE_OPEN, OPEN_ACCESS_WRITEONLY},
        {"D:\\RO.TXT", FILE_TRUNCATE, OPEN_ACCESS_READWRITE},
        {"D:\\NEW.TXT", FILE_CREATE, OPEN_ACCESS_READWRITE},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(DOSOPEN(c.name, &h, &action, 0, 0, c.flags, c.mode, 0), DOS_ERR_ACCESS) << c.name;
        EXPECT_EQ(h, -1);
    }
    EXPECT_NE(DOSDELETE("D:\\RO.TXT", 0), NO_ERROR);
    EXPECT_NE(DOSMOVE("D:\\RO.TXT", "D:\\RO2.TXT", 0), NO_ERROR);
    EXPECT_NE(DOSMKDIR("D:\\SUB", 0), NO_ERROR);
    ASSERT_EQ(DOSOPEN("D:\\RO.TXT", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READONLY, 0),
              NO_ERROR);
    char buf[4] = {};
    EXPECT_EQ(DOSREAD(h, buf, 3, &n), NO_ERROR);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(DOSCLOSE(h), NO_ERROR);
    EXPECT_EQ(SeamFailures(), 0u);
    SeamReadOnlyFiles(false);
    EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
    EXPECT_TRUE(std::filesystem::exists(Host("RO.TXT")));

    chmod(Host("RO.TXT").c_str(), 0444);
    chmod(root.c_str(), 0755);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        int16_t w = 0, r = 0;
        uint16_t a = 0;
        bool denied = DOSOPEN("D:\\RO.TXT", &w, &a, 0, 0, FILE_OPEN, 2, 0) == DOS_ERR_ACCESS;
        bool missing = DOSOPEN("D:\\NONE.TXT", &w, &a, 0, 0, FILE_OPEN, 2, 0) == DOS_ERR_OPEN;
        bool reads = DOSOPEN("D:\\RO.TXT", &r, &a, 0, 0, FILE_OPEN, 0, 0) == NO_ERROR;
        _exit(denied && missing && reads ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Deferred syncs: a close hands the bytes to the host at once (a renamed
// file keeps them), and the one sync at the end counts as a close, so a
// failure there is seen by the run that asked for it.
TEST_F(DosFileTest, DeferredSyncsWaitForTheEnd) {
    DosDeferSyncs();
    int16_t a = Open("D:\\A.QV$", FILE_CREATE);
    ASSERT_EQ(Write(a, "table"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(a), NO_ERROR);
    EXPECT_EQ(ReadHost("A.QV$"), "table");
    ASSERT_EQ(DOSMOVE("D:\\A.QV$", "D:\\A.QVV", 0), NO_ERROR);
    uint32_t closes = SeamCalls(SEAM_CLOSE);
    EXPECT_EQ(DosSyncDeferred(), NO_ERROR);
    EXPECT_EQ(SeamCalls(SEAM_CLOSE), closes + 1);
    EXPECT_EQ(DosSyncDeferred(), NO_ERROR); // nothing waits: not counted
    EXPECT_EQ(SeamCalls(SEAM_CLOSE), closes + 1);
    EXPECT_EQ(ReadHost("A.QVV"), "table");

    DosDeferSyncs();
    int16_t b = Open("D:\\B.QVD", FILE_CREATE);
    ASSERT_EQ(Write(b, "volume"), NO_ERROR);
    EXPECT_EQ(DOSCLOSE(b), NO_ERROR);
    SeamFailAt(SEAM_CLOSE, 1);
    EXPECT_EQ(DosSyncDeferred(), DOS_ERR_HANDLE);
    EXPECT_EQ(ReadHost("B.QVD"), "volume");

    // A long run keeps at most 32 waiting: the 33rd close syncs those first.
    DosDeferSyncs();
    closes = SeamCalls(SEAM_CLOSE);
    for (int i = 0; i < 33; i++) {
        std::string name = "F" + std::to_string(i) + ".QVD";
        int16_t f = Open(("D:\\" + name).c_str(), FILE_CREATE);
        ASSERT_EQ(Write(f, "x"), NO_ERROR);
        EXPECT_EQ(DOSCLOSE(f), NO_ERROR);
        EXPECT_EQ(ReadHost(name), "x");
    }
    EXPECT_EQ(SeamCalls(SEAM_CLOSE), closes + 33 + 1);
    EXPECT_EQ(DosSyncDeferred(), NO_ERROR);
    EXPECT_EQ(SeamCalls(SEAM_CLOSE), closes + 33 + 2);
}
