// Damaged and crafted B-tree files: every operation stops cleanly (not
// found, end of tree, a refused change), reads nothing outside a buffer
// (the sanitizer build checks that), never loops, and the checker names
// the damage.  Damage a walk meets (a child pointer it cannot follow, keys
// that stop rising) marks the tree damaged: later walks find nothing and
// changes are refused.  A descent deeper than 20 levels ends the program with the
// fatal depth message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "bt_testutil.h"

using bt::Bytes;
using bt::Entry;
using bt::RawTree;

namespace {

// The sound base: root internal [M] over the leaves [A C E] and [P R T].
RawTree Base() {
    RawTree r;
    r.setBlock(0, bt::Internal(r.block(1), {{"M", 13, false, r.block(2)}}));
    r.setBlock(1, bt::Leaf({{"A", 1}, {"C", 3}, {"E", 5}}));
    r.setBlock(2, bt::Leaf({{"P", 16}, {"R", 18}, {"T", 20}}));
    r.setHeader(r.block(3), r.block(0));
    return r;
}

using Strings = std::vector<std::string>;

struct HostileCase {
    const char *name;
    std::function<void(RawTree &)> damage;
    bool checkerPasses;
    Strings forward;  // live entries from the first, in order
    Strings backward; // from the last, backwards
    int16_t insertN;  // BtreeInsert of "N"
};

// Test output names the case, not the bytes of the record.
void PrintTo(const HostileCase &c, std::ostream *os) {
    *os << c.name;
}

const Strings kAll{"A/1", "C/3", "E/5", "M/13", "P/16", "R/18", "T/20"};
const Strings kNone{};

Strings Reverse(Strings s) {
    std::reverse(s.begin(), s.end());
    return s;
}

// A leaf that fills the block and whose last entry runs past 512 bytes.
Bytes LongLeaf() {
    std::vector<Entry> e;
    for (int i = 0; i < 5; i++)
        e.push_back({std::string(95, (char)('N' + i)), (uint32_t)i}); // 100 bytes each
    e.push_back({std::string(60, 'S'), 99});                          // at 501..565
    return bt::Leaf(e);
}

// clang-format off
const HostileCase kCases[] = {
    {"sound", [](RawTree &) {}, true, kAll, Reverse(kAll), 1},
    {"length byte 0 in the middle", [](RawTree &r) { r.bytes[r.block(1) + 1 + 6] = 0; }, true,
     {"A/1", "M/13", "P/16", "R/18", "T/20"}, {"T/20", "R/18", "P/16", "M/13", "A/1"}, 1},
    // A block that fails its check as it is read ends the walk before it
    // delivers anything of that block, and the tree is damaged from then on.
    {"length byte 0x80 in the middle", [](RawTree &r) { r.bytes[r.block(1) + 1 + 6] = 0x80; }, false,
     kNone, kNone, 0},
    {"entries run past 512 bytes", [](RawTree &r) { r.setBlock(2, LongLeaf()); }, false,
     {"A/1", "C/3", "E/5", "M/13"}, kNone, 0},
    {"first child outside the file", [](RawTree &r) { bt::Put4(r.bytes, r.block(0) + 1, 900000); },
     false, kNone, kNone, 0},
    {"child pointing back up the path", [](RawTree &r) { bt::Put4(r.bytes, r.block(0) + 1, r.block(0)); },
     false, kNone, kNone, 0},
    {"child not on a block boundary", [](RawTree &r) { bt::Put4(r.bytes, r.block(0) + 1, r.block(1) + 1); },
     false, kNone, kNone, 0},
    {"child at the next free block", [](RawTree &r) { bt::Put4(r.bytes, r.block(0) + 11, r.block(3)); },
     false, kNone, kNone, 0},
    {"two children share a leaf", [](RawTree &r) { bt::Put4(r.bytes, r.block(0) + 11, r.block(1)); },
     false, {"A/1", "C/3", "E/5", "M/13"}, kNone, 0},
    {"keys out of order", [](RawTree &r) { r.setBlock(1, bt::Leaf({{"E", 5}, {"C", 3}, {"A", 1}})); },
     false, kNone, kNone, 0},
    {"a leaf's key above its parent's bound",
     [](RawTree &r) { r.setBlock(1, bt::Leaf({{"A", 1}, {"C", 3}, {"Q", 5}})); }, false, kNone, kNone, 0},
    {"a leaf's key below its parent's bound",
     [](RawTree &r) { r.setBlock(2, bt::Leaf({{"B", 16}, {"R", 18}, {"T", 20}})); }, false,
     {"A/1", "C/3", "E/5", "M/13"}, kNone, 0},
    {"level byte 0xFF", [](RawTree &r) { r.bytes[r.block(0)] = 0xFF; }, true, kAll, Reverse(kAll), 1},
    {"leaves at two depths",
     [](RawTree &r) {
         r.setBlock(3, bt::Internal(r.block(2), {}));
         bt::Put4(r.bytes, r.block(0) + 11, r.block(3));
         r.setHeader(r.block(4), r.block(0));
     },
     false, kAll, Reverse(kAll), 1},
    {"root outside the file", [](RawTree &r) { r.setHeader(r.block(3), r.block(9)); }, false, kNone, kNone, 0},
    {"root not on a block boundary", [](RawTree &r) { r.setHeader(r.block(3), r.block(0) + 5); }, false,
     kNone, kNone, 0},
    {"next free beyond the end", [](RawTree &r) { r.setHeader(r.block(40), r.block(0)); }, false, kNone,
     kNone, 0},
    {"next free below the root", [](RawTree &r) { r.setHeader(r.block(0), r.block(0)); }, false, kNone,
     kNone, 0},
    {"file cut inside a block", [](RawTree &r) { r.bytes.resize(r.bytes.size() - 100); }, false, kNone,
     kNone, 0},
    {"header cut short", [](RawTree &r) { r.bytes.resize(7); }, false, kNone, kNone, 0},
    {"empty file", [](RawTree &r) { r.bytes.clear(); }, false, kNone, kNone, 0},
    {"header length beyond the file", [](RawTree &r) { r.bytes[10] = 0xFF; r.bytes[11] = 0xFF; }, false,
     kNone, kNone, 0},
};
// clang-format on

class Hostile : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override { buf_free(); }
    void TearDown() override { buf_free(); }
    bt::TempDir dir;
};

TEST_P(Hostile, OperationsStopCleanly) {
    const HostileCase &c = GetParam();
    RawTree raw = Base();
    c.damage(raw);
    std::string path = dir.file("H.BT");
    bt::WriteBytes(path, raw.bytes);

    BTREECHECK check;
    EXPECT_EQ(BtreeCheckFile(path.c_str(), &check), c.checkerPasses ? 1 : 0) << check.message;

    BTREE *t = bt::OpenTree(path);
    ASSERT_NE(t, nullptr);
    const size_t cap = 1000;
    Strings fwd = bt::WalkAll(t, true, cap), back = bt::WalkAll(t, false, cap);
    EXPECT_EQ(fwd, c.forward);
    EXPECT_EQ(back, c.backward);
    uint32_t d;
    for (const char *k : {"A", "E", "M", "N", "T", "Z", "K"}) {
        bt::Search(t, k, BTREE_EXACT, &d);
        bt::Search(t, k, BTREE_PREFIX, &d);
        XBtreeSearch(t, k, 1, BTREE_EXACT, &d);
        bt::WalkOn(t, true, cap);
    }
    // Damage found says what it was; a sound tree has nothing to say.
    EXPECT_EQ(t->damaged != 0, t->why[0] != '\0') << t->why;
    Bytes before = bt::ReadBytes(path);
    EXPECT_EQ(bt::Insert(t, "N", 14), c.insertN);
    bt::Delete(t, "Q", 17);
    BtreeClose(t);
    if (c.insertN == 0) {
        EXPECT_EQ(bt::ReadBytes(path), before); // a refused change writes nothing
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             return bt::CaseName(info.param.name);
                         });

// An insertion under a damaged parent (a node of 550 bytes) is refused
// before anything is written: the parent fails its check as it is read.
TEST(HostileInsert, ASplitUnderADamagedParentIsRefusedBeforeItBegins) {
    buf_free();
    bt::TempDir dir;
    RawTree r;
    std::vector<Entry> top;
    for (int i = 0; i < 4; i++) // 4 entries of 136 bytes: 550 bytes in memory
        top.push_back({std::string(127, (char)('B' + i)), 0, false, r.block(1)});
    r.setBlock(0, bt::Internal(r.block(1), top));
    std::vector<Entry> leaf;
    for (int i = 0; i < 5; i++) // 5 * 100 + 2 = 502 bytes
        leaf.push_back({"A" + std::string(94, (char)('a' + i)), (uint32_t)i});
    r.setBlock(1, bt::Leaf(leaf));
    r.setHeader(r.block(2), r.block(0));
    std::string path = dir.file("P.BT");
    bt::WriteBytes(path, r.bytes);
    BTREE *t = bt::OpenTree(path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(bt::Insert(t, "AAAA", 1), 0);
    EXPECT_STREQ(t->why, "an entry runs past 512 bytes at byte 413 of the block at byte 12");
    EXPECT_EQ(bt::Insert(t, "A" + std::string(20, 'z'), 2), 0);
    BtreeClose(t);
    EXPECT_EQ(bt::ReadBytes(path), r.bytes);
}

// A chain of internal nodes, each with only a first child, n deep, over an empty leaf.
std::string Chain(const bt::TempDir &dir, int internalNodes) {
    RawTree r;
    for (int k = 0; k < internalNodes; k++)
        r.setBlock(k, bt::Internal(r.block(k + 1), {}));
    r.setBlock(internalNodes, bt::Leaf({{"X", 1}}));
    r.setHeader(r.block(internalNodes + 1), r.block(0));
    std::string path = dir.file("CHAIN.BT");
    bt::WriteBytes(path, r.bytes);
    return path;
}

TEST(HostileDepth, TwentyLevelsAreWalked) {
    buf_free();
    bt::TempDir dir;
    BTREE *t = bt::OpenTree(Chain(dir, 19));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(bt::WalkAll(t), (Strings{"X/1"}));
    BtreeClose(t);
}

TEST(HostileDepthDeathTest, ADeeperDescentEndsTheProgramWithTheDepthMessage) {
    buf_free();
    bt::TempDir dir;
    std::string path = Chain(dir, 21);
    EXPECT_EXIT(
        {
            dup2(2, 1); // the message goes to standard output
            BTREE *t = bt::OpenTree(path);
            uint32_t d;
            bt::Search(t, "X", BTREE_EXACT, &d);
        },
        ::testing::ExitedWithCode(8), "btree.search levels excceded");
}

} // namespace
