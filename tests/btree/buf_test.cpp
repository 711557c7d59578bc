// The block cache: buffer assignment, least-recently-used replacement,
// write-back of dirty victims to their own file, the counters and their
// printout, and starting again after buf_free.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bt_testutil.h"
#include "platform/seam.h"

namespace {

constexpr int kBlocks = 25;

// A file of kBlocks blocks after a 12-byte header; block k is filled with k + 1.
std::string MakeBlockFile(const bt::TempDir &dir, const char *name) {
    bt::RawTree raw;
    for (int k = 0; k < kBlocks; k++)
        raw.setBlock(k, bt::Bytes(512, (uint8_t)(k + 1)));
    raw.setHeader(raw.block(kBlocks), raw.block(0));
    std::string path = dir.file(name);
    bt::WriteBytes(path, raw.bytes);
    return path;
}

// A handle that names blocks of the file directly through path[0].
struct BlockFile {
    BTREE tree{};
    explicit BlockFile(const std::string &path) {
        uint16_t action;
        EXPECT_EQ(DOSOPEN(path.c_str(), &tree.handle, &action, 0, 0, FILE_OPEN,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0),
                  NO_ERROR);
    }
    ~BlockFile() { DOSCLOSE(tree.handle); }
    uint8_t *input(int k) {
        tree.path[0] = 12 + 512u * (uint32_t)k;
        tree.node.data = buf_input(&tree);
        return tree.node.data;
    }
    void output(int k) {
        tree.path[0] = 12 + 512u * (uint32_t)k;
        buf_output(&tree);
    }
};

class BufTest : public ::testing::Test {
protected:
    void SetUp() override {
        buf_free();
        buf_purge();
        SeamReset();
    }
    void TearDown() override { buf_free(); }
    bt::TempDir dir;
};

TEST_F(BufTest, BuffersAreTakenInOrderAndTheLeastRecentlyUsedIsEvicted) {
    BlockFile f(MakeBlockFile(dir, "A.BT"));
    for (int k = 0; k < 20; k++) {
        uint8_t *d = f.input(k);
        ASSERT_EQ(d, bufArray[k].data) << "block " << k;
        EXPECT_EQ(d[0], k + 1);
        EXPECT_EQ(d[511], k + 1);
        EXPECT_EQ(bufArray[k].offset, 12u + 512u * (uint32_t)k);
    }
    EXPECT_EQ(bufCount, 20);
    EXPECT_EQ(bufReadMisses, 20u);
    EXPECT_EQ(f.input(0), bufArray[0].data); // a hit makes block 0 recent
    EXPECT_EQ(bufReadHits, 1u);
    EXPECT_EQ(f.input(20), bufArray[1].data); // block 1 is now the oldest
    EXPECT_EQ(bufArray[1].data[0], 21);
    EXPECT_EQ(f.input(21), bufArray[2].data);
    EXPECT_EQ(bufReadMisses, 22u);
    // The room behind a block read from the disk holds nothing.
    EXPECT_EQ(bufArray[2].data[512], 0);
    EXPECT_EQ(bufArray[2].data[BUF_DATA_SIZE - 1], 0);
}

TEST_F(BufTest, ADirtyVictimIsWrittenToItsOwnFileAndOffsetFirst) {
    std::string pa = MakeBlockFile(dir, "A.BT"), pb = MakeBlockFile(dir, "B.BT");
    bt::Bytes before = bt::ReadBytes(pa);
    BlockFile a(pa), b(pb);
    uint8_t *d = a.input(3);
    d[0] = 0xAB;
    d[511] = 0xCD;
    a.output(3);
    EXPECT_EQ(bufWriteHits, 1u);
    EXPECT_EQ(bufArray[0].dirty, 1);
    EXPECT_EQ(bt::ReadBytes(pa), before); // written back, not through
    uint32_t writes = SeamCalls(SEAM_WRITE);
    for (int k = 0; k < 19; k++)
        b.input(k);
    EXPECT_EQ(SeamCalls(SEAM_WRITE), writes); // 20 buffers: nothing evicted yet
    b.input(19);                              // evicts A's block 3
    EXPECT_EQ(SeamCalls(SEAM_WRITE), writes + 1);
    bt::Bytes after = bt::ReadBytes(pa);
    size_t at = 12 + 512 * 3;
    EXPECT_EQ(after[at], 0xAB);
    EXPECT_EQ(after[at + 511], 0xCD);
    after[at] = before[at];
    after[at + 511] = before[at + 511];
    EXPECT_EQ(after, before); // nothing else changed in A
    bt::Bytes bb = bt::ReadBytes(pb);
    EXPECT_EQ(bb[at], 4); // and B's block 3 is untouched
    // Reading A's block again gets the changed block from the disk.
    EXPECT_EQ(a.input(3)[0], 0xAB);
}

TEST_F(BufTest, OutputOfAnUncachedBlockAssignsABufferWithoutReading) {
    BlockFile f(MakeBlockFile(dir, "A.BT"));
    uint8_t node[BUF_DATA_SIZE] = {};
    node[0] = 0x5A;
    f.tree.node.data = node;
    uint32_t reads = SeamCalls(SEAM_READ);
    f.output(7);
    EXPECT_EQ(SeamCalls(SEAM_READ), reads);
    EXPECT_EQ(bufWriteMisses, 1u);
    EXPECT_EQ(bufArray[0].dirty, 1);
    EXPECT_EQ(bufArray[0].data[0], 0x5A);
    buf_purge();
    EXPECT_EQ(bt::ReadBytes(dir.file("A.BT"))[12 + 512 * 7], 0x5A);
    EXPECT_EQ(bufArray[0].dirty, 0);
    EXPECT_EQ(f.input(7), bufArray[0].data); // the purged buffer keeps its block
    EXPECT_EQ(bufReadHits, 1u);
}

TEST_F(BufTest, PurgeWritesOnlyDirtyBuffersAndResetsTheCounters) {
    BlockFile f(MakeBlockFile(dir, "A.BT"));
    f.input(0);
    f.input(1);
    f.input(0);
    f.output(1);
    testing::internal::CaptureStdout();
    buf_cache_stat();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BUF CACHE STATISTICS\n read  hits=1 misses=2\n write hits=1 misses=0\n");
    uint32_t writes = SeamCalls(SEAM_WRITE);
    buf_purge();
    EXPECT_EQ(SeamCalls(SEAM_WRITE), writes + 1);
    writes = SeamCalls(SEAM_WRITE);
    buf_purge(); // nothing dirty: nothing written
    EXPECT_EQ(SeamCalls(SEAM_WRITE), writes);
    testing::internal::CaptureStdout();
    buf_cache_stat();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BUF CACHE STATISTICS\n read  hits=0 misses=0\n write hits=0 misses=0\n");
}

TEST_F(BufTest, AfterFreeTheNextUseStartsAFreshCacheOfTwenty) {
    BlockFile f(MakeBlockFile(dir, "A.BT"));
    buf_init(3);
    EXPECT_EQ(bufCount, 3);
    f.input(0);
    f.input(1);
    f.input(2);
    EXPECT_EQ(f.input(3), bufArray[0].data); // three buffers: block 0 goes
    buf_free();
    EXPECT_EQ(bufArray, nullptr);
    EXPECT_EQ(bufCount, 0);
    uint32_t misses = bufReadMisses;
    uint8_t *d = f.input(3);
    EXPECT_EQ(bufCount, 20);
    EXPECT_EQ(d, bufArray[0].data);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(bufReadMisses, misses + 1);
}

TEST_F(BufTest, ABlockPastTheEndOfTheFileReadsAsZeros) {
    BlockFile f(MakeBlockFile(dir, "A.BT"));
    buf_init(1);                       // a cache of one buffer
    f.input(0);                        // it holds non-zero bytes
    uint8_t *d = f.input(kBlocks + 3); // same buffer, nothing to read
    EXPECT_EQ(d, bufArray[0].data);
    for (int i = 0; i < BUF_DATA_SIZE; i++)
        ASSERT_EQ(d[i], 0) << i;
}

// A dirty block that cannot be written back, whichever flush or eviction
// meets it, is said on standard output and damages its own tree only.
TEST_F(BufTest, ABlockThatCannotBeWrittenBackIsSaidAndDamagesItsTree) {
    const std::vector<std::pair<const char *, void (*)()>> flushes = {
        {"buf_flush", buf_flush},           {"buf_purge", buf_purge}, {"buf_free", buf_free},
        {"BtreeDropCache", BtreeDropCache}, {"eviction", nullptr}, // another block takes its buffer
    };
    for (const auto &[name, flush] : flushes) {
        SCOPED_TRACE(name);
        bool evict = flush == nullptr;
        for (const char *file : {"A.BT", "B.BT"})
            ASSERT_EQ(BtreeCreate(dir.file(file).c_str(), "", 0, 0), 0);
        buf_init(evict ? 1 : BUF_DEFAULT_COUNT);
        BTREE *a = bt::OpenTree(dir.file("A.BT"));
        BTREE *b = bt::OpenTree(dir.file("B.BT"));
        ASSERT_TRUE(a != nullptr && b != nullptr);
        ASSERT_EQ(bt::Insert(a, "KEY", 1), 1); // A's root block is dirty
        SeamFailAt(SEAM_WRITE, 1, true);
        testing::internal::CaptureStdout();
        uint32_t datum;
        if (evict)
            bt::Search(b, "KEY", BTREE_EXACT, &datum); // B's block takes A's buffer
        else
            flush();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "\nUnable to write the index block at byte 12\n");
        SeamReset();
        EXPECT_EQ(a->damaged, 1);
        EXPECT_EQ(b->damaged, 0);
        BtreeClose(a);
        BtreeClose(b);
        buf_free();
    }
}

} // namespace
