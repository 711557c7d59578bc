// B-tree files end to end: the new file's bytes, key order and duplicates,
// the split points and the blocks a split writes, deletion and revival,
// XBtreeSearch, prefix mode, the empty tree, walking, and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bt_testutil.h"

using bt::Bytes;
using bt::Entry;

namespace {

// Fixture for trees in a scratch directory of their own. create makes a file and opens it through
// reopen, which lists the handle in open; close takes it off again, and TearDown closes whatever
// is left. path names the file created last, so reopen and the byte comparisons after a close
// refer to that one. The block cache is global to the process, so it is dropped before and after
// each test to keep blocks of one test out of the next.
class BtreeTest : public ::testing::Test {
protected:
    void SetUp() override { buf_free(); }
    // Handles are closed while dir still exists, since a close may write blocks and the header.
    void TearDown() override {
        for (BTREE *t : open)
            BtreeClose(t);
        buf_free();
    }
    // A new help index (header "Version 3.0 07/08/90", unique 0) or another file.
    BTREE *create(const std::string &name, int16_t unique = 0,
                  const char *header = bt::kHelpHeader) {
        // A second create replaces path; a test with two trees copies it first if it needs the
        // earlier name.
        path = dir.file(name);
        EXPECT_EQ(BtreeCreate(path.c_str(), header, (uint16_t)strlen(header), unique), 0);
        return reopen();
    }
    BTREE *reopen() {
        BTREE *t = bt::OpenTree(path);
        EXPECT_NE(t, nullptr);
        open.push_back(t);
        return t;
    }
    // Brings cached blocks and a changed header to the file, so tests call it before they compare
    // bytes. Taking the handle off the list keeps TearDown from closing it twice.
    void close(BTREE *t) {
        BtreeClose(t);
        std::erase(open, t);
    }
    bt::TempDir dir;
    std::string path;
    std::vector<BTREE *> open;
};

TEST_F(BtreeTest, ANewHelpIndexIs544Bytes) {
    path = dir.file("HELP.QVX");
    ASSERT_EQ(BtreeCreate(path.c_str(), bt::kHelpHeader, 20, 0), 0);
    // Little-endian header: next free block 0x0220 = 544, root 0x20 = 32, unique 0, header length
    // 20. The root lies at 12 + 20 = 32 and its 512 bytes end at 544.
    Bytes want = {0x20, 0x02, 0, 0, 0x20, 0, 0, 0, 0, 0, 20, 0};
    want.insert(want.end(), bt::kHelpHeader, bt::kHelpHeader + 20);
    // The zeros that follow are an empty leaf: node type 0, then a zero length byte that ends the
    // entries.
    want.resize(544, 0);
    EXPECT_EQ(bt::ReadBytes(path), want);

    char header[64] = {};
    uint16_t length = 0;
    // Opened outside the fixture to receive the header text and its length, which OpenTree does
    // not ask for; the test therefore closes this handle itself.
    BTREE *t = nullptr;
    ASSERT_EQ(BtreeOpen(&t, path.c_str(), header, &length), 1);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(std::string(header, length), bt::kHelpHeader);
    EXPECT_EQ(t->path[0], 32u);
    EXPECT_EQ(t->nextFree, 544u);
    EXPECT_EQ(t->unique, 0);
    EXPECT_EQ(t->level, 0);
    EXPECT_EQ(t->hdrChanged, 0);
    BtreeClose(t);
    EXPECT_EQ(bt::ReadBytes(path), want); // nothing changed, nothing written
}

TEST_F(BtreeTest, OpenAndCreateFailures) {
    BTREE *t = nullptr;
    // The two calls report failure differently: a missing file gives 9 on opening, an impossible
    // path gives -1 on creation.
    EXPECT_EQ(BtreeOpen(&t, dir.file("MISSING.QVX").c_str(), nullptr, nullptr), 9);
    EXPECT_EQ(BtreeCreate(dir.file("NO/SUCH/DIR.QVX").c_str(), "", 0, 1), -1);
}

TEST_F(BtreeTest, KeysCompareWithoutCaseAndShorterPrefixesFirst) {
    // In a unique tree the key alone decides what is a duplicate, so ABC is refused although its
    // datum differs from that of abc.
    BTREE *t = create("K.BT", 1);
    EXPECT_EQ(bt::Insert(t, "abc", 1), 1);
    EXPECT_EQ(bt::Insert(t, "ABC", 2), 0); // the same key
    EXPECT_EQ(bt::Insert(t, "ABD", 3), 1);
    EXPECT_EQ(bt::Insert(t, "AB", 4), 1);
    // The stored spelling comes back: the refused ABC left abc/1 as it was.
    EXPECT_EQ(bt::WalkAll(t), (std::vector<std::string>{"AB/4", "abc/1", "ABD/3"}));
    uint32_t d = 0;
    EXPECT_EQ(bt::Search(t, "aBc", BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 1u);
}

TEST_F(BtreeTest, WithUniqueZeroTheDataOrderEqualKeys) {
    BTREE *t = create("D.BT", 0);
    EXPECT_EQ(bt::Insert(t, "KEY", 5), 1);
    EXPECT_EQ(bt::Insert(t, "KEY", 3), 1);
    EXPECT_EQ(bt::Insert(t, "KEY", 3), 0); // same key and datum
    EXPECT_EQ(bt::WalkAll(t), (std::vector<std::string>{"KEY/3", "KEY/5"}));
    // Inserted as 5 then 3, stored as 3 then 5. Each entry takes 1 length byte, 3 key bytes and 4
    // datum bytes, so the leaf is 1 + 2 * 8 + 1 = 18 bytes.
    Bytes leaf = bt::Leaf({{"KEY", 3}, {"KEY", 5}});
    close(t);
    Bytes file = bt::ReadBytes(path);
    EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 32 + (long)leaf.size()), leaf);
}

TEST_F(BtreeTest, XBtreeSearchFindsTheFirstOfEqualKeys) {
    BTREE *t = create("X.BT", 0);
    bt::Insert(t, "A", 1);
    // The smallest datum goes in second, so a search that returned the first or the last one
    // inserted would fail.
    for (uint32_t d : {7u, 3u, 5u})
        EXPECT_EQ(bt::Insert(t, "KEY", d), 1);
    bt::Insert(t, "Z", 1);
    uint32_t d = 0;
    EXPECT_EQ(XBtreeSearch(t, "key", 3, BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 3u);
    // The search left the cursor on KEY/3, so the walk goes on with the entry after it.
    EXPECT_EQ(bt::WalkOn(t), (std::vector<std::string>{"KEY/5", "KEY/7", "Z/1"}));
    EXPECT_EQ(XBtreeSearch(t, "KEX", 3, BTREE_EXACT, &d), 0);
}

// Keys of the given lengths, "A...", "B...", ..., in ascending order.
std::vector<Entry> Sized(const std::vector<int> &keyLengths) {
    std::vector<Entry> e;
    // An entry costs its key length plus 5 bytes in a leaf. The data count from 100, so the D key
    // has datum 103.
    for (size_t i = 0; i < keyLengths.size(); i++)
        e.push_back({std::string((size_t)keyLengths[i], (char)('A' + i)), 100 + (uint32_t)i});
    return e;
}

// The file must reach at least 512 bytes past `at`; callers check the size first.
Bytes Block(const Bytes &file, uint32_t at) {
    return Bytes(file.begin() + at, file.begin() + at + 512);
}

// Fills a node out with zeros for comparison with a whole block, which also proves that no old
// entries remain behind its end. The node must not exceed 512 bytes, or it would be cut.
Bytes Padded(Bytes node) {
    node.resize(512, 0);
    return node;
}

TEST_F(BtreeTest, ALeafOfExactly512BytesDoesNotSplit) {
    BTREE *t = create("S.BT");
    std::vector<Entry> e = Sized({75, 75, 75, 75, 75, 75, 25}); // 1 + 480 + 30 + 1
    for (const Entry &x : e)
        ASSERT_EQ(bt::Insert(t, x.key, x.datum), 1);
    // No split means no new root, so the header fields keep their values from creation.
    EXPECT_EQ(t->hdrChanged, 0);
    EXPECT_EQ(t->nextFree, 544u);
    close(t);
    Bytes file = bt::ReadBytes(path);
    ASSERT_EQ(file.size(), 544u);
    EXPECT_EQ(Block(file, 32), bt::Leaf(e));
    BTREECHECK c;
    EXPECT_EQ(BtreeCheckFile(path.c_str(), &c), 1) << c.message;
}

TEST_F(BtreeTest, OneByteMoreSplitsTheRootAndGrowsTheFileByTwoBlocks) {
    BTREE *t = create("S.BT");
    std::vector<Entry> e = Sized({75, 75, 75, 75, 75, 75, 26}); // 513 bytes
    // The first six entries make 1 + 480 + 1 = 482 bytes and still fit; the seventh adds 31 and
    // forces the split.
    for (size_t i = 0; i + 1 < e.size(); i++)
        ASSERT_EQ(bt::Insert(t, e[i].key, e[i].datum), 1);
    ASSERT_EQ(bt::Insert(t, e[6].key, e[6].datum), 1);
    EXPECT_EQ(t->hdrChanged, 1);
    // The right half took the old free block at 544, the new root the one at 1056, and the next
    // free block is 1568.
    EXPECT_EQ(t->path[0], 1056u);
    EXPECT_EQ(t->nextFree, 1568u);
    // Before the close the header on the disk still names the old root.
    buf_purge();
    // The purge wrote the blocks, but the new root and free offset are still only in the handle;
    // the close writes them.
    Bytes mid = bt::ReadBytes(path);
    EXPECT_EQ(bt::Get4(mid, 0), 544u);
    EXPECT_EQ(bt::Get4(mid, 4), 32u);
    close(t);
    Bytes file = bt::ReadBytes(path);
    ASSERT_EQ(file.size(), 544u + 1024u);
    EXPECT_EQ(bt::Get4(file, 0), 1568u);
    EXPECT_EQ(bt::Get4(file, 4), 1056u);
    // Left half in place, right half in the next block, the new root after it.
    EXPECT_EQ(Block(file, 32), Padded(bt::Leaf({e[0], e[1], e[2]})));
    // The middle entry D is in neither half: it moved up into the root with its datum.
    EXPECT_EQ(Block(file, 544), Padded(bt::Leaf({e[4], e[5], e[6]})));
    Entry mid3 = e[3];
    // Keys below D are reached through the first child at 32, keys above it through D's right
    // child at 544.
    mid3.child = 544;
    EXPECT_EQ(Block(file, 1056), Padded(bt::Internal(32, {mid3})));

    t = reopen();
    std::vector<std::string> want;
    for (const Entry &x : e)
        want.push_back(x.key + "/" + std::to_string(x.datum));
    // D comes from the root between the two leaves, so this walk must climb from one leaf and
    // descend into the other.
    EXPECT_EQ(bt::WalkAll(t), want);
    BTREECHECK c;
    EXPECT_EQ(BtreeCheckFile(path.c_str(), &c), 1) << c.message;
    EXPECT_EQ(c.depth, 2);
    EXPECT_EQ(c.entries, 7u);
}

TEST_F(BtreeTest, AscendingInsertionsUntilTheRootSplitsKeepEveryKeyReachable) {
    BTREE *t = create("A.BT");
    int n = 0;
    char key[32];
    // hdrChanged turns 1 when the root moves. Each six-letter key takes 11 bytes, so 46 entries
    // fill 2 + 506 = 508 bytes and the 47th splits the leaf.
    while (t->hdrChanged == 0) {
        snprintf(key, sizeof key, "K%05d", n);
        ASSERT_EQ(bt::Insert(t, key, (uint32_t)n), 1);
        n++;
    }
    close(t);
    EXPECT_EQ(bt::ReadBytes(path).size(), 544u + 1024u);
    t = reopen();
    std::vector<std::string> all = bt::WalkAll(t);
    // The digits are padded with zeros, so key order equals insertion order and entry i of the
    // walk must be number i.
    ASSERT_EQ((int)all.size(), n);
    for (int i = 0; i < n; i++) {
        snprintf(key, sizeof key, "K%05d/%d", i, i);
        EXPECT_EQ(all[(size_t)i], key);
    }
}

TEST_F(BtreeTest, DeletedEntriesSteerSearchesButAreNeverReported) {
    BTREE *t = create("DEL.BT", 0);
    for (const char *k : {"A", "B", "C"})
        bt::Insert(t, k, 1);
    bt::Insert(t, "K", 3);
    bt::Insert(t, "K", 5);
    // Deletion only sets the top bit of the length byte; the entry keeps its place and its bytes.
    EXPECT_EQ(bt::Delete(t, "B", 1), 1);
    EXPECT_EQ(bt::Delete(t, "B", 2), 0); // key and datum must match
    EXPECT_EQ(bt::Delete(t, "Q", 1), 0);
    EXPECT_EQ(BtreeDelete(t, "", 0, 0), 1); // an empty key does nothing
    uint32_t d = 0;
    EXPECT_EQ(bt::Search(t, "B", BTREE_EXACT, &d), 0);
    EXPECT_EQ(bt::Delete(t, "K", 3), 1);
    EXPECT_EQ(bt::Search(t, "K", BTREE_EXACT, &d), 1); // a live duplicate follows
    EXPECT_EQ(d, 5u);
    EXPECT_EQ(XBtreeSearch(t, "K", 1, BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 5u);
    EXPECT_EQ(bt::WalkAll(t), (std::vector<std::string>{"A/1", "C/1", "K/5"}));
    EXPECT_EQ(bt::WalkAll(t, false), (std::vector<std::string>{"K/5", "C/1", "A/1"}));
    close(t);
    Bytes file = bt::ReadBytes(path);
    // The deleted entries are still there in order: B has length byte 0x81 and K/3 has it too,
    // while K/5 has 0x01.
    Bytes want = bt::Leaf({{"A", 1}, {"B", 1, true}, {"C", 1}, {"K", 3, true}, {"K", 5}});
    EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 32 + (long)want.size()), want);
}

TEST_F(BtreeTest, DeletedEntriesAreRevived) {
    BTREE *t = create("R0.BT", 0);
    EXPECT_EQ(bt::Insert(t, "KEY", 7), 1);
    EXPECT_EQ(bt::Insert(t, "KEY", 7), 0);
    EXPECT_EQ(bt::Delete(t, "KEY", 7), 1);
    EXPECT_EQ(bt::Insert(t, "key", 7), 1); // revived, not added
    // The revived entry keeps its first spelling, KEY, although it was inserted again as key.
    EXPECT_EQ(bt::WalkAll(t), (std::vector<std::string>{"KEY/7"}));

    // This create moves path on to R1.BT, the file compared at the end; the first tree is left to
    // TearDown.
    BTREE *u = create("R1.BT", 1);
    EXPECT_EQ(bt::Insert(u, "KEY", 7), 1);
    EXPECT_EQ(bt::Delete(u, "KEY", 7), 1);
    EXPECT_EQ(bt::Insert(u, "KEY", 9), 1); // a unique tree takes the new datum
    uint32_t d = 0;
    EXPECT_EQ(bt::Search(u, "KEY", BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 9u);
    // Once revived the key is live again, so a further datum is refused and 9 stays.
    EXPECT_EQ(bt::Insert(u, "KEY", 11), 0);
    close(u);
    Bytes file = bt::ReadBytes(path);
    // One entry without the deleted bit: the datum was replaced in place and no second KEY added.
    Bytes want = bt::Leaf({{"KEY", 9}});
    EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 32 + (long)want.size()), want);
}

TEST_F(BtreeTest, PrefixMode) {
    BTREE *t = create("P.BT", 1);
    bt::Insert(t, "ABC", 1);
    uint32_t d = 0;
    EXPECT_EQ(bt::Search(t, "AB", BTREE_EXACT, &d), 0);
    EXPECT_EQ(bt::Search(t, "ab", BTREE_PREFIX, &d), 1);
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(bt::Search(t, "ABD", BTREE_PREFIX, &d), 0);
    // The stored key must begin with the text searched for, not the other way round: ABC does not
    // match ABCD.
    EXPECT_EQ(bt::Search(t, "ABCD", BTREE_PREFIX, &d), 0);
}

TEST_F(BtreeTest, PrefixModeFindsAMatchThatLiesAboveTheLeaf) {
    BTREE *t = create("P2.BT", 1);
    // After the split the root holds D...; the left leaf A..C ends before it.
    std::vector<Entry> e = Sized({75, 75, 75, 75, 75, 75, 26});
    for (const Entry &x : e)
        bt::Insert(t, x.key, x.datum);
    // Makes sure the split took place; with a single leaf the searches below would prove nothing.
    ASSERT_EQ(t->nextFree, 1568u);
    uint32_t d = 0;
    // "d" sorts before the stored D key, so the descent ends in the left leaf behind C. The match
    // is the next entry in order, one level up.
    EXPECT_EQ(bt::Search(t, "d", BTREE_PREFIX, &d), 1);
    EXPECT_EQ(d, 103u);
    // 76 C's sort after the stored 75 and before D, so the next entry is D, which does not begin
    // with them.
    EXPECT_EQ(bt::Search(t, "C" + std::string(75, 'C'), BTREE_PREFIX, &d), 0);
    EXPECT_EQ(bt::Search(t, e[3].key, BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 103u);
}

TEST_F(BtreeTest, AnEmptyTree) {
    BTREE *t = create("E.BT");
    char key[127];
    // Starting at 99 shows that a walk with nothing to deliver sets the length and datum to zero
    // itself.
    int16_t len = 99;
    uint32_t d = 99;
    EXPECT_EQ(BtreeNext(t, key, &len, &d), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(d, 0u);
    EXPECT_EQ(BtreePrev(t, key, &len, &d), 0);
    EXPECT_EQ(bt::Search(t, "A", BTREE_EXACT, &d), 0);
    EXPECT_EQ(bt::Search(t, "A", BTREE_PREFIX, &d), 0);
    EXPECT_EQ(XBtreeSearch(t, "A", 1, BTREE_EXACT, &d), 0);
    EXPECT_EQ(bt::Delete(t, "A", 0), 0);
}

TEST_F(BtreeTest, WalksRestartAfterTheEnd) {
    BTREE *t = create("W.BT", 1);
    for (const char *k : {"M", "A", "Z"})
        bt::Insert(t, k, 1);
    std::vector<std::string> all{"A/1", "M/1", "Z/1"};
    buf_purge(); // a second handle reads the disk
    BTREE *fresh = reopen();
    EXPECT_EQ(bt::WalkOn(fresh), all); // a fresh handle starts at the first
    // Reaching the end leaves no entry current, which is the same state as a fresh handle.
    EXPECT_EQ(bt::WalkOn(fresh), all); // and again after the end
    char key[127];
    int16_t len;
    uint32_t d;
    ASSERT_EQ(BtreeNext(fresh, key, &len, &d), 1); // again from the first
    EXPECT_EQ(std::string(key, (size_t)len), "A");
    // Backwards from a found entry, then on past the start to the last.
    uint32_t x;
    // The search puts the cursor on M, so the step back gives A, the next one reports the start
    // with 0, and the one after begins again at Z.
    ASSERT_EQ(bt::Search(t, "M", BTREE_EXACT, &x), 1);
    ASSERT_EQ(BtreePrev(t, key, &len, &d), 1);
    EXPECT_EQ(std::string(key, (size_t)len), "A");
    EXPECT_EQ(BtreePrev(t, key, &len, &d), 0);
    ASSERT_EQ(BtreePrev(t, key, &len, &d), 1);
    EXPECT_EQ(std::string(key, (size_t)len), "Z");
}

TEST_F(BtreeTest, WalkingMayMarkEntriesDeleted) {
    BTREE *t = create("M.BT", 0);
    char key[24];
    // 300 entries of 11 bytes need 3300 bytes, so the walk crosses several blocks. Each datum 0, 1
    // and 2 occurs 100 times.
    for (int i = 0; i < 300; i++) {
        snprintf(key, sizeof key, "SYM%03d", i);
        bt::Insert(t, key, (uint32_t)(i % 3));
    }
    // Mark every entry of datum 1 while walking, as deleting a volume does.
    int16_t len;
    uint32_t d;
    char k[127];
    bt::Rewind(t);
    while (BtreeNext(t, k, &len, &d) == 1)
        if (d == 1) {
            node_delete_entryl(&t->node);
            // The mark was made in the node's buffer; buf_output makes the block dirty so that it
            // is written back.
            buf_output(t);
        }
    close(t);
    t = reopen();
    std::vector<std::string> all = bt::WalkAll(t);
    EXPECT_EQ(all.size(), 200u);
    // The data have one digit, so the last character of a walk text is the whole datum.
    for (const std::string &s : all)
        EXPECT_NE(s.back(), '1') << s;
    BTREECHECK c;
    ASSERT_EQ(BtreeCheckFile(path.c_str(), &c), 1) << c.message;
    // The check counts marked entries among the entries but not among the live ones: 300 - 100 =
    // 200.
    EXPECT_EQ(c.entries, 300u);
    EXPECT_EQ(c.live, 200u);
}

// The same through the operations the upper layers use: the entry a walk
// or a search delivered is marked (and its key read), and the blocks reach
// the file when the cache is dropped.
TEST_F(BtreeTest, DeleteCurrentMarksTheEntryTheCursorStandsOn) {
    BTREE *t = create("C.BT", 0);
    char key[24];
    for (int i = 0; i < 300; i++) {
        snprintf(key, sizeof key, "SYM%03d", i);
        bt::Insert(t, key, (uint32_t)(i % 3));
    }
    BtreeRewind(t);
    EXPECT_EQ(BtreeDeleteCurrent(t), 0) << "no entry is current";
    char k[127];
    // A non-zero start shows that the failing call clears the length.
    int16_t len = 9;
    EXPECT_EQ(BtreeCurrentKey(t, k, &len), 0);
    EXPECT_EQ(len, 0);
    uint32_t d;
    int16_t marked = 0;
    // Marking the current entry leaves the cursor on it, so the next BtreeNext goes on with the
    // entry behind it.
    while (BtreeNext(t, k, &len, &d) == 1)
        if (d == 1)
            marked = (int16_t)(marked + BtreeDeleteCurrent(t));
    EXPECT_EQ(marked, 100);
    EXPECT_EQ(BtreeDeleteCurrent(t), 0) << "the walk ended";
    // Writes the dirty blocks and frees the buffers while the tree stays open; the next use of the
    // handle sets up a new cache.
    BtreeDropCache();
    EXPECT_EQ(bufArray, nullptr);
    EXPECT_EQ(bt::WalkAll(t).size(), 200u) << "the blocks read back from the file";
    uint32_t x;
    ASSERT_EQ(bt::Search(t, "sym000", BTREE_EXACT, &x), 1);
    ASSERT_EQ(BtreeCurrentKey(t, k, &len), 1);
    EXPECT_EQ(std::string(k, (size_t)len), "SYM000") << "the entry's own key";
    // Set by hand to show that the flag alone stops a change, and cleared again before the tree is
    // closed.
    t->damaged = 1;
    EXPECT_EQ(BtreeDeleteCurrent(t), 0) << "a damaged tree takes no change";
    t->damaged = 0;
    close(t);
    BTREECHECK c;
    ASSERT_EQ(BtreeCheckFile(path.c_str(), &c), 1) << c.message;
    EXPECT_EQ(c.entries, 300u);
    EXPECT_EQ(c.live, 200u);
}

TEST_F(BtreeTest, ClosingAnyTreeFlushesAndDiscardsTheCacheForAllFiles) {
    BTREE *a = create("A.BT");
    std::string pa = path;
    BTREE *b = create("B.BT");
    std::string pb = path;
    bt::Insert(a, "ALPHA", 1);
    bt::Insert(b, "BETA", 2);
    // Byte 33 is the length byte of the root's first entry: zero here, as the file still has the
    // empty leaf from its creation.
    EXPECT_EQ(bt::ReadBytes(pb)[33], 0); // still only in the cache
    // All trees share one cache, so closing a writes b's dirty block too and then frees every
    // buffer.
    close(a);
    EXPECT_EQ(bufArray, nullptr);
    Bytes fb = bt::ReadBytes(pb);
    Bytes leaf = bt::Leaf({{"BETA", 2}});
    EXPECT_EQ(Bytes(fb.begin() + 32, fb.begin() + 32 + (long)leaf.size()), leaf);
    // The other tree goes on working with a fresh cache.
    uint32_t d = 0;
    EXPECT_EQ(bt::Search(b, "beta", BTREE_EXACT, &d), 1);
    EXPECT_EQ(d, 2u);
    // The new cache starts empty, so finding beta had to read the root from the file.
    EXPECT_EQ(bufReadMisses > 0, true);
}

TEST_F(BtreeTest, KeysOfEveryLengthAndBadLengths) {
    BTREE *t = create("L.BT", 1);
    // Each key is a prefix of the next, so only length orders them. Together they take 8128 + 127
    // * 5 = 8763 bytes, which forces many splits.
    for (int len = 1; len <= 127; len++)
        ASSERT_EQ(bt::Insert(t, std::string((size_t)len, 'q'), (uint32_t)len), 1) << len;
    // 127 is the limit because the top bit of the length byte marks a deleted entry; 128 is that
    // bit alone. A length of zero would read as the end of the node.
    EXPECT_EQ(BtreeInsert(t, std::string(128, 'q').c_str(), 128, 1), 0);
    EXPECT_EQ(BtreeInsert(t, "", 0, 1), 0);
    close(t);
    BTREECHECK c;
    ASSERT_EQ(BtreeCheckFile(path.c_str(), &c), 1) << c.message;
    EXPECT_EQ(c.entries, 127u);
    t = reopen();
    uint32_t d;
    for (int len = 1; len <= 127; len++) {
        ASSERT_EQ(bt::Search(t, std::string((size_t)len, 'Q'), BTREE_EXACT, &d), 1) << len;
        EXPECT_EQ(d, (uint32_t)len);
    }
}

// Small files for the fuzzer to start from.
TEST_F(BtreeTest, WritesFuzzSeeds) {
    std::string seeds = bt::SeedDir();
    // Also empty when the seed directory could not be created.
    if (seeds.empty())
        GTEST_SKIP() << "QV_BIN not set";
    BTREE *t = create("EMPTY.QVX");
    // Closed before the copy, so that the file holds all blocks and the final header.
    close(t);
    std::filesystem::copy_file(path, seeds + "/empty.qvx",
                               std::filesystem::copy_options::overwrite_existing);
    t = create("SMALL.QVX", 0);
    char key[48];
    for (int i = 0; i < 120; i++) {
        // Odd and even numbers get different words and case, which mixes the insertion order;
        // every fifth entry is deleted, so the seed holds 24 marked entries.
        snprintf(key, sizeof key, "%s%d", i % 2 ? "topic" : "Func", i * 7);
        bt::Insert(t, key, (uint32_t)(i * 1000));
        if (i % 5 == 0)
            bt::Delete(t, key, (uint32_t)(i * 1000));
    }
    close(t);
    EXPECT_LT(bt::ReadBytes(path).size(), 9000u);
    std::filesystem::copy_file(path, seeds + "/small.qvx",
                               std::filesystem::copy_options::overwrite_existing);
    // Without header text the root lies at 12 instead of 32, giving the seeds a second layout.
    t = create("UNIQUE.BT", 1, "");
    for (int i = 0; i < 60; i++) {
        // 37 and 60 have no common factor, so each key from k000 to k059 occurs once, in scattered
        // order: 0, 37, 14, 51 and so on.
        snprintf(key, sizeof key, "k%03d", (i * 37) % 60);
        bt::Insert(t, key, (uint32_t)i);
    }
    close(t);
    std::filesystem::copy_file(path, seeds + "/unique.bt",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace

// A tree opened for reading only: searched and walked as any other; every
// change refused, also a node changed in its buffer and handed to the
// cache directly (the change is dropped, the block read again), and the
// file left byte for byte at its close.
TEST_F(BtreeTest, OpenedForReadingOnlyNothingIsWritten) {
    BTREE *w = create("RO.QVX");
    for (uint32_t i = 0; i < 200; i++) {
        std::string key = "key " + std::to_string(i);
        ASSERT_EQ(BtreeInsert(w, key.c_str(), (int16_t)key.size(), i), 1);
    }
    close(w);
    // Taken after the close, so it includes all blocks and the final header.
    const Bytes before = bt::ReadBytes(path);
    // The fixture opens trees for writing, so this handle is opened here, is not in its list and
    // must be closed by the test.
    BTREE *t = nullptr;
    char header[64] = {};
    uint16_t length = 0;
    ASSERT_EQ(BtreeOpenReadOnly(&t, path.c_str(), header, &length), 1);
    EXPECT_EQ(std::string(header, length), bt::kHelpHeader);
    EXPECT_EQ(t->readOnly, 1);
    uint32_t datum = 0;
    EXPECT_EQ(BtreeSearch(t, "key 123", 7, BTREE_EXACT, &datum), 1);
    EXPECT_EQ(datum, 123u);
    EXPECT_EQ(BtreeInsert(t, "new key", 7, 1), 0);
    EXPECT_EQ(BtreeDelete(t, "key 5", 5, 5), 0);
    // Puts the cursor on a live entry, so that the refusal below comes from the read-only tree and
    // not from a missing current entry.
    ASSERT_EQ(BtreeSearch(t, "key 7", 5, BTREE_EXACT, &datum), 1);
    EXPECT_EQ(BtreeDeleteCurrent(t), 0);
    ASSERT_EQ(BtreeSearch(t, "key 7", 5, BTREE_EXACT, &datum), 1);
    node_delete_entryl(&t->node);
    buf_output(t);
    EXPECT_EQ(BtreeSearch(t, "key 7", 5, BTREE_EXACT, &datum), 1) << "the change was kept";
    char key[NODE_KEY_MAX];
    int16_t keyLength = 0;
    uint32_t walked = 0;
    BtreeRewind(t);
    while (BtreeNext(t, key, &keyLength, &datum) == 1)
        walked++;
    EXPECT_EQ(walked, 200u);
    EXPECT_EQ(t->hdrChanged, 0);
    EXPECT_EQ(BtreeClose(t), 0);
    // Dropping the cache would write any block still dirty, so the comparison comes after it.
    buf_free();
    EXPECT_EQ(bt::ReadBytes(path), before);
}

// A tree opened for reading only starts each search where the last one
// left its way down.  Its answers must be those of a writable handle on
// the same file, which always starts at the root: the found flag, the
// datum and the entries after it, for keys in rising order (as a checker
// looks a volume's keys up), in falling and mixed order, after walks and
// in prefix mode.  The tree has several levels, runs of equal keys that
// straddle nodes, and keys in both cases.
TEST_F(BtreeTest, ReadOnlySearchesAnswerAsSearchesFromTheRoot) {
    BTREE *w = create("FINGER.QVX");
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; i++) {
        char key[32];
        snprintf(key, sizeof key, i % 3 ? "Key %05d" : "KEY %05d", (i * 7919) % 3000);
        keys.emplace_back(key);
    }
    for (int i = 0; i < 40; i++)
        keys.emplace_back(i % 2 ? "run" : "RUN"); // one key, forty entries
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(BtreeInsert(w, keys[i].c_str(), (int16_t)keys[i].size(), (uint32_t)i), 1);
    close(w);
    BTREE *ref = reopen();
    BTREE *t = nullptr;
    char header[64] = {};
    uint16_t length = 0;
    ASSERT_EQ(BtreeOpenReadOnly(&t, path.c_str(), header, &length), 1);
    open.push_back(t);
    // What a search answers, with the three entries after it.
    auto answer = [](BTREE *tree, const std::string &key, int16_t mode, bool x) {
        uint32_t d = 0;
        int16_t len = (int16_t)key.size();
        int16_t r = x ? XBtreeSearch(tree, key.c_str(), len, mode, &d)
                      : BtreeSearch(tree, key.c_str(), len, mode, &d);
        std::string a = std::to_string(r) + ":" + std::to_string(d);
        char k[NODE_KEY_MAX];
        int16_t l = 0;
        for (int i = 0; i < 3 && BtreeNext(tree, k, &l, &d) == 1; i++)
            a += " " + std::string(k, (size_t)l) + "=" + std::to_string(d);
        return a;
    };
    std::vector<std::string> probes;
    for (int i = 0; i < 3000; i += 3) {
        char key[32];
        snprintf(key, sizeof key, "key %05d", i);
        probes.emplace_back(key);                    // present, in another case
        probes.emplace_back(key + std::string("5")); // between two keys
        probes.emplace_back(std::string(key, 7));    // a prefix of ten keys
    }
    for (const char *p : {"", "A", "RUN", "run", "ru", "runs", "zzz", "Key 99999", "Key"})
        probes.emplace_back(p);
    std::sort(probes.begin(), probes.end(), [](const std::string &a, const std::string &b) {
        return node_key_order((const uint8_t *)a.data(), (int)a.size(), (const uint8_t *)b.data(),
                              (int)b.size()) < 0;
    });
    std::vector<std::string> falling(probes.rbegin(), probes.rend());
    std::vector<std::string> mixed;
    for (size_t i = 0; i < probes.size(); i++)
        mixed.push_back(probes[(i * 389) % probes.size()]);
    for (const auto *order : {&probes, &falling, &mixed})
        for (int16_t mode : {BTREE_EXACT, BTREE_PREFIX})
            for (bool x : {false, true})
                for (const std::string &p : *order)
                    ASSERT_EQ(answer(t, p, mode, x), answer(ref, p, mode, x))
                        << "key \"" << p << "\" mode " << mode << (x ? " (X)" : "");
}
