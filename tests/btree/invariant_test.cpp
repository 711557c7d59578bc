// The in-memory invariants of the B-tree and its block cache are checked
// where they are kept: a node changed out of key order, or a cache holding
// one block twice, stops the program with the failed check on standard
// error (builds that check invariants; skipped elsewhere).
#include <gtest/gtest.h>

#include <cstring>

#include "bt_testutil.h"
#include "platform/qvassert.h"

namespace {

class InvariantDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvAssertsOn)
            GTEST_SKIP() << "invariant checks are compiled out of this build";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        buf_free();
        path = dir.file("T.BT");
        ASSERT_EQ(BtreeCreate(path.c_str(), "", 0, 0), 0);
        tree = bt::OpenTree(path);
        ASSERT_NE(tree, nullptr);
        for (const char *k : {"B", "D", "F"})
            ASSERT_EQ(bt::Insert(tree, k, 1), 1);
    }
    void TearDown() override {
        if (tree != nullptr)
            BtreeClose(tree);
        buf_free();
    }
    bt::TempDir dir;
    std::string path;
    BTREE *tree = nullptr;
};

TEST_F(InvariantDeathTest, ANodeOutOfOrderInMemoryIsStoppedBeforeItIsWritten) {
    uint32_t d;
    ASSERT_EQ(bt::Search(tree, "D", BTREE_EXACT, &d), 1);
    // The current entry's key becomes "Z": D's place now holds a key above F.
    EXPECT_DEATH(
        {
            tree->node.key[0] = 'Z';
            BtreeDeleteCurrent(tree);
        },
        "assertion failed: node_fault");
}

TEST_F(InvariantDeathTest, ANodeRunningPast512BytesIsStopped) {
    uint32_t d;
    ASSERT_EQ(bt::Search(tree, "B", BTREE_EXACT, &d), 1);
    EXPECT_DEATH(
        {
            tree->node.key[-1] = NODE_KEY_MAX; // B's length byte claims 127 bytes
            std::memset(tree->node.key, 'B', 500);
            BtreeDeleteCurrent(tree);
        },
        "assertion failed: node_fault");
}

TEST_F(InvariantDeathTest, ABlockHeldByTwoBuffersIsStopped) {
    uint32_t d;
    ASSERT_EQ(bt::Search(tree, "B", BTREE_EXACT, &d), 1);
    EXPECT_DEATH(
        {
            // A second buffer claims the root's block.
            int16_t held = 0;
            while (bufArray[held].offset != tree->path[0])
                held++;
            BUFFER *other = &bufArray[held == 0 ? 1 : 0];
            other->handle = tree->handle;
            other->offset = tree->path[0];
            other->stamp = bufArray[held].stamp - 1;
            bt::Search(tree, "D", BTREE_EXACT, &d);
        },
        "assertion failed: buf_held_once");
}

} // namespace
