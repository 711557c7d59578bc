// Node primitives on buffers in memory: key order, search results, entry
// insertion and split points, the mid-level node, deletion marks, and
// walks over damaged node bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bt_testutil.h"
#include "btree/node.h"

using bt::Bytes;
using bt::Entry;

namespace {

const uint8_t *U(const char *s) {
    return reinterpret_cast<const uint8_t *>(s);
}

int Order(const char *a, const char *b) {
    return node_key_order(U(a), (int)strlen(a), U(b), (int)strlen(b));
}

// A node buffer of cache size holding the given node bytes.
struct NodeBuf {
    uint8_t data[NODE_WORK_SIZE] = {};
    NCB ncb{};
    explicit NodeBuf(const Bytes &node) {
        if (!node.empty())
            memcpy(data, node.data(), node.size());
        node_load_ncb(&ncb, data);
    }
    std::string currentKey() const {
        return ncb.key ? std::string(reinterpret_cast<const char *>(ncb.key), ncb.keyLength) : "";
    }
};

TEST(NodeKeyOrder, CaseOfLettersIsIgnoredAndPrefixesComeFirst) {
    EXPECT_EQ(Order("abc", "ABC"), 0);
    EXPECT_LT(Order("AB", "ABC"), 0);
    EXPECT_LT(Order("ABC", "ABD"), 0);
    EXPECT_GT(Order("abd", "ABC"), 0);
    // Only a-z fold: '[' (0x5B) sorts after 'Z' and after 'z' folded to 'Z'.
    EXPECT_GT(Order("[", "z"), 0);
    // Bytes compare unsigned.
    EXPECT_GT(Order("\xE9", "Z"), 0);
    EXPECT_LT(node_entry_order(U("KEY"), 3, 3, U("key"), 3, 5), 0);
    EXPECT_EQ(node_entry_order(U("KEY"), 3, 5, U("key"), 3, 5), 0);
}

TEST(NodeSearch, LeafResults) {
    NodeBuf n(bt::Leaf({{"B", 10}, {"D", 20}, {"D", 30}}));
    EXPECT_EQ(node_search(&n.ncb, 1, U("A"), 1, 0), NODE_LEAF_BEFORE);
    EXPECT_EQ(n.currentKey(), "B");
    EXPECT_EQ(n.ncb.datum, 10u);
    EXPECT_EQ(node_search(&n.ncb, 1, U("d"), 1, 0), NODE_EQUAL);
    EXPECT_EQ(n.ncb.datum, 20u);
    // unique 0: key and datum.
    EXPECT_EQ(node_search(&n.ncb, 1, U("D"), 0, 30), NODE_EQUAL);
    EXPECT_EQ(n.ncb.datum, 30u);
    EXPECT_EQ(node_search(&n.ncb, 1, U("D"), 0, 25), NODE_LEAF_BEFORE);
    EXPECT_EQ(n.ncb.datum, 30u);
    EXPECT_EQ(node_search(&n.ncb, 1, U("E"), 1, 0), NODE_AT_END);
    EXPECT_EQ(n.ncb.key, nullptr);
    EXPECT_EQ(n.ncb.keyLength, 0);
}

TEST(NodeSearch, InternalPicksTheChildBeforeTheEntry) {
    NodeBuf n(bt::Internal(100, {{"F", 1, false, 200}, {"M", 2, false, 300}}));
    EXPECT_EQ(node_search(&n.ncb, 1, U("A"), 1, 0), NODE_DESCEND);
    EXPECT_EQ(n.ncb.child, 100u);
    EXPECT_EQ(node_search(&n.ncb, 1, U("G"), 1, 0), NODE_DESCEND);
    EXPECT_EQ(n.ncb.child, 200u);
    EXPECT_EQ(n.currentKey(), "M");
    EXPECT_EQ(node_search(&n.ncb, 1, U("M"), 1, 0), NODE_EQUAL);
    EXPECT_EQ(n.ncb.child, 200u);
    EXPECT_EQ(node_search(&n.ncb, 1, U("Z"), 1, 0), NODE_DESCEND);
    EXPECT_EQ(n.ncb.child, 300u);
    EXPECT_EQ(n.ncb.key, nullptr);
}

TEST(NodeSearch, DeletedEntriesSteerAndAreReportedDeleted) {
    NodeBuf n(bt::Leaf({{"A", 1}, {"C", 3}}));
    ASSERT_EQ(node_search(&n.ncb, 1, U("C"), 1, 0), NODE_EQUAL);
    node_delete_entryl(&n.ncb);
    EXPECT_EQ(n.data[1 + 6], 0x81); // C's length byte carries the mark
    EXPECT_EQ(node_search(&n.ncb, 1, U("B"), 1, 0), NODE_LEAF_BEFORE);
    EXPECT_EQ(n.currentKey(), "C");
    EXPECT_EQ(n.ncb.deleted, 1);
    EXPECT_EQ(node_search(&n.ncb, 1, U("C"), 1, 0), NODE_EQUAL);
    EXPECT_EQ(n.ncb.deleted, 1);
    node_undelete_entryl(&n.ncb, 77);
    EXPECT_EQ(n.data[7], 0x01);
    EXPECT_EQ(bt::Get4(Bytes(n.data, n.data + 16), 9), 77u);
    EXPECT_EQ(n.ncb.deleted, 0);
}

TEST(NodeWalk, NextAndPrevWithChildren) {
    NodeBuf n(bt::Internal(100, {{"F", 1, false, 200}, {"M", 2, false, 300}}));
    EXPECT_EQ(node_get_next(&n.ncb), NODE_EQUAL);
    EXPECT_EQ(n.currentKey(), "F");
    EXPECT_EQ(n.ncb.child, 100u);
    EXPECT_EQ(node_get_next(&n.ncb), NODE_EQUAL);
    EXPECT_EQ(n.currentKey(), "M");
    EXPECT_EQ(n.ncb.child, 200u);
    EXPECT_EQ(node_get_next(&n.ncb), NODE_AT_END);
    EXPECT_EQ(n.ncb.child, 300u);
    EXPECT_EQ(n.ncb.key, nullptr);
    // No entry current: the last entry, with the child after it.
    EXPECT_EQ(node_get_prev(&n.ncb), NODE_EQUAL);
    EXPECT_EQ(n.currentKey(), "M");
    EXPECT_EQ(n.ncb.child, 300u);
    EXPECT_EQ(node_get_prev(&n.ncb), NODE_EQUAL);
    EXPECT_EQ(n.currentKey(), "F");
    EXPECT_EQ(n.ncb.child, 200u);
    EXPECT_EQ(node_get_prev(&n.ncb), NODE_AT_END);
    EXPECT_EQ(n.ncb.child, 100u);
}

TEST(NodeAddEntry, InsertsBeforeTheCurrentEntryAndKeepsTheLayout) {
    NodeBuf n(bt::Leaf({{"A", 1}, {"C", 3}}));
    node_search(&n.ncb, 1, U("B"), 1, 0);
    node_add_entry(&n.ncb, 1, U("B"), 2, 0);
    Bytes want = bt::Leaf({{"A", 1}, {"B", 2}, {"C", 3}});
    EXPECT_EQ(Bytes(n.data, n.data + want.size()), want);
    EXPECT_EQ(n.currentKey(), "B");
    EXPECT_EQ(node_lth(&n.ncb), (int16_t)want.size());
    EXPECT_EQ(node_end(&n.ncb), n.data + want.size() - 1);

    NodeBuf in(bt::Internal(100, {{"F", 1, false, 200}}));
    EXPECT_EQ(node_search(&in.ncb, 1, U("Z"), 1, 0), NODE_DESCEND);
    node_add_entry(&in.ncb, 1, U("Z"), 9, 900);
    want = bt::Internal(100, {{"F", 1, false, 200}, {"Z", 9, false, 900}});
    EXPECT_EQ(Bytes(in.data, in.data + want.size()), want);
    EXPECT_NE(node_notbot(&in.ncb), 0);
}

// Entries of the given key lengths, keys "A...", "B...", ... in order.
std::vector<Entry> Sized(const std::vector<int> &keyLengths) {
    std::vector<Entry> e;
    for (size_t i = 0; i < keyLengths.size(); i++)
        e.push_back({std::string((size_t)keyLengths[i], (char)('A' + i)), (uint32_t)i + 1});
    return e;
}

TEST(NodeSplit, LeafAroundTheFirstEntryEndingPastHalf) {
    // 7 entries of 80, 80, 80, 80, 80, 80 and 31 bytes: 513 bytes in all.
    std::vector<Entry> e = Sized({75, 75, 75, 75, 75, 75, 26});
    NodeBuf n(bt::Leaf(e));
    ASSERT_EQ(node_lth(&n.ncb), 513);
    NCB right;
    uint8_t rbuf[NODE_WORK_SIZE];
    uint8_t key[NODE_KEY_MAX];
    uint8_t len;
    uint32_t datum;
    int16_t del;
    node_split_node(&n.ncb, &right, rbuf, key, &len, &datum, &del);
    // Half is 256: the 4th entry (241..320) is the first whose follower starts past it.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(key), len), e[3].key);
    EXPECT_EQ(datum, 4u);
    EXPECT_EQ(del, 0);
    Bytes left = bt::Leaf({e[0], e[1], e[2]});
    Bytes r = bt::Leaf({e[4], e[5], e[6]});
    EXPECT_EQ(Bytes(n.data, n.data + 512), [&] {
        Bytes b = left;
        b.resize(512);
        return b;
    }());
    EXPECT_EQ(Bytes(rbuf, rbuf + 512), [&] {
        Bytes b = r;
        b.resize(512);
        return b;
    }());
    EXPECT_EQ(right.data, rbuf);
    EXPECT_EQ(node_lth(&n.ncb), (int16_t)left.size());
}

TEST(NodeSplit, InternalRightHalfStartsWithTheMiddleChild) {
    std::vector<Entry> e = Sized({120, 120, 120, 120}); // 129 bytes each: 5 + 516 + 1
    for (size_t i = 0; i < e.size(); i++)
        e[i].child = 1000 + (uint32_t)i;
    e[2].deleted = true;
    NodeBuf n(bt::Internal(999, e));
    ASSERT_EQ(node_lth(&n.ncb), 522);
    NCB right;
    uint8_t rbuf[NODE_WORK_SIZE], key[NODE_KEY_MAX], len;
    uint32_t datum;
    int16_t del;
    node_split_node(&n.ncb, &right, rbuf, key, &len, &datum, &del);
    // Half is 261: entry 2 starts at 134, its follower at 263.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(key), len), e[1].key);
    Bytes left = bt::Internal(999, {e[0]});
    Bytes r = bt::Internal(1001, {e[2], e[3]});
    EXPECT_EQ(Bytes(n.data, n.data + left.size()), left);
    EXPECT_EQ(Bytes(rbuf, rbuf + r.size()), r);

    // The middle entry keeps its deleted mark when it is carried up.
    e[1].deleted = true;
    NodeBuf m2(bt::Internal(999, e));
    node_split_node(&m2.ncb, &right, rbuf, key, &len, &datum, &del);
    EXPECT_EQ(del, 1);
}

TEST(NodeBuildMidLevel, OneEntryWithTwoChildren) {
    uint8_t buf[NODE_WORK_SIZE];
    memset(buf, 0xEE, sizeof buf);
    NCB n;
    node_build_mid_level_node(&n, buf, 32, U("KEY"), 3, 7, 544);
    Bytes want = bt::Internal(32, {{"KEY", 7, false, 544}});
    EXPECT_EQ(Bytes(buf, buf + want.size()), want);
    EXPECT_EQ(buf[want.size()], 0); // the rest of the block is cleared
    EXPECT_EQ(buf[511], 0);
    EXPECT_EQ(n.child, 544u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(n.key), n.keyLength), "KEY");
}

TEST(NodePartKeyCompare, PrefixIgnoringCase) {
    NodeBuf n(bt::Leaf({{"ABC", 1}}));
    EXPECT_EQ(node_part_key_compare(&n.ncb, U("ab"), 2), -1); // nothing current yet
    node_get_next(&n.ncb);
    EXPECT_EQ(node_part_key_compare(&n.ncb, U("ab"), 2), 0);
    EXPECT_EQ(node_part_key_compare(&n.ncb, U("abc"), 3), 0);
    EXPECT_NE(node_part_key_compare(&n.ncb, U("abd"), 3), 0);
    EXPECT_NE(node_part_key_compare(&n.ncb, U("abcd"), 4), 0); // longer than the key
}

TEST(NodeDamaged, WalksStayInsideTheBuffer) {
    // A length byte of 0 in the middle ends the node there.
    Bytes b = bt::Leaf({{"A", 1}, {"B", 2}, {"C", 3}});
    b[1 + 6] = 0;
    NodeBuf z(b);
    EXPECT_EQ(node_lth(&z.ncb), 8);
    EXPECT_EQ(node_search(&z.ncb, 1, U("C"), 1, 0), NODE_AT_END);

    // Entries that run towards the end of the buffer: the walk stops where
    // an entry would pass it.  Fill the whole buffer with 127-byte keys.
    NodeBuf f(Bytes{});
    memset(f.data, 0x7F, sizeof f.data);
    f.data[0] = 1; // internal: 136-byte entries
    node_load_ncb(&f.ncb, f.data);
    EXPECT_LE(node_lth(&f.ncb), NODE_ROOM);
    int steps = 0;
    while (node_get_next(&f.ncb) == NODE_EQUAL)
        steps++;
    EXPECT_EQ(steps, 4); // 5 + 4 * 136 = 549; a fifth would end at 685
    EXPECT_EQ(node_search(&f.ncb, 1, U("\x7F"), 1, 0), NODE_DESCEND);
    // No room for another entry: nothing is written past the buffer.
    node_add_entry(&f.ncb, 127, f.data + 10, 1, 1);
    EXPECT_EQ(f.data[NODE_WORK_SIZE - 1], 0x7F);
}

} // namespace
