// Any exit of the program leaves B-tree files consistent: a child process
// inserts enough keys to split the root several times (so blocks are
// dirty in the cache and the root has moved) and then leaves through a
// fatal error, an exiting allocator, a usage exit or a plain exit(0),
// without closing the tree.  The file must then pass the checker and hold
// every key, old and new.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bt_testutil.h"
#include "screen/err.h"
#include "util/memapi.h"

namespace {

constexpr int kEarlier = 100; // keys a first, closed run stored (two levels)
constexpr int kLater = 3000;  // keys the exiting run inserts

std::string Key(int i) {
    char k[32];
    snprintf(k, sizeof k, "Topic%06d", (i * 7919) % 1000003);
    return k;
}

struct ExitWay {
    const char *name;
    int status;
    std::function<void()> leave;
};

// Test output names the case, not the bytes of the record.
void PrintTo(const ExitWay &c, std::ostream *os) {
    *os << c.name;
}

// clang-format off
const ExitWay kWays[] = {
    {"fatal error", 8, [] { ErrAbend("stopped"); }},
    {"memory exhausted", 2,
     [] {
         memFailHook = [](uint32_t) { return true; };
         MemMallocExit(100, "exit test");
     }},
    {"usage error", 1, [] { exit(1); }},
    {"normal end", 0, [] { exit(0); }},
};
// clang-format on

class BtreeExit : public ::testing::TestWithParam<ExitWay> {
protected:
    void SetUp() override { buf_free(); }
    bt::TempDir dir;
};

TEST_P(BtreeExit, LeavesTheFileConsistentWithEveryKey) {
    const ExitWay &way = GetParam();
    std::string path = dir.file("HELP.QVX");
    ASSERT_EQ(BtreeCreate(path.c_str(), bt::kHelpHeader, 20, 0), 0);
    BTREE *t = bt::OpenTree(path);
    for (int i = 0; i < kEarlier; i++)
        ASSERT_EQ(bt::Insert(t, Key(i), (uint32_t)i), 1);
    BtreeClose(t);
    uint32_t rootBefore = bt::Get4(bt::ReadBytes(path), 4);

    EXPECT_EXIT(
        {
            dup2(2, 1);
            BTREE *c = bt::OpenTree(path);
            for (int i = kEarlier; i < kEarlier + kLater; i++)
                bt::Insert(c, Key(i), (uint32_t)i);
            way.leave();
        },
        ::testing::ExitedWithCode(way.status), "");

    bt::Bytes file = bt::ReadBytes(path);
    EXPECT_NE(bt::Get4(file, 4), rootBefore);  // the new root reached the header
    EXPECT_EQ(bt::Get4(file, 0), file.size()); // and so did the next free block
    BTREECHECK check;
    ASSERT_EQ(BtreeCheckFile(path.c_str(), &check), 1) << check.message;
    EXPECT_EQ(check.live, (uint32_t)(kEarlier + kLater));
    t = bt::OpenTree(path);
    uint32_t d;
    for (int i = 0; i < kEarlier + kLater; i++) {
        ASSERT_EQ(bt::Search(t, Key(i), BTREE_EXACT, &d), 1) << Key(i);
        ASSERT_EQ(d, (uint32_t)i);
    }
    BtreeClose(t);
}

INSTANTIATE_TEST_SUITE_P(Ways, BtreeExit, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<ExitWay> &info) {
                             return bt::CaseName(info.param.name);
                         });

// A tree that was only read, or changed without a split, keeps its header.
TEST(BtreeExitHeader, AnUnchangedHeaderIsNotWritten) {
    buf_free();
    bt::TempDir dir;
    std::string path = dir.file("H.BT");
    ASSERT_EQ(BtreeCreate(path.c_str(), "", 0, 1), 0);
    EXPECT_EXIT(
        {
            BTREE *c = bt::OpenTree(path);
            bt::Insert(c, "ONE", 1);
            exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    bt::Bytes file = bt::ReadBytes(path);
    EXPECT_EQ(bt::Get4(file, 0), 12u + 512u);
    EXPECT_EQ(bt::Get4(file, 4), 12u);
    EXPECT_EQ(file[13], 3); // the leaf's entry was written
    BTREECHECK check;
    EXPECT_EQ(BtreeCheckFile(path.c_str(), &check), 1) << check.message;
}

} // namespace
