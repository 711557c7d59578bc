// The heap layer: 16-bit blocks, the exiting allocators' messages and exit
// status, and starting programs through the search path.
#include "util/memapi.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

void *keptBlock; // reachable at exit: not a leak

namespace {

bool FailAll(uint32_t) {
    return true;
}

class MemTest : public ::testing::Test {
protected:
    void TearDown() override { memFailHook = nullptr; }
};

TEST_F(MemTest, PlainFormsGiveBlocksOrNull) {
    auto *p = static_cast<char *>(MemMalloc(100));
    ASSERT_NE(p, nullptr);
    std::memset(p, 'x', 100);
    p = static_cast<char *>(MemRealloc(p, 65535));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 'x');
    MemFree(p);
    auto *z = static_cast<unsigned char *>(MemCalloc(10, 300));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(z[i], 0);
    MemFree(z);
    EXPECT_EQ(MemCalloc(300, 300), nullptr); // more than a 16-bit block
    void *empty = MemMalloc(0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
    MemFree(nullptr);
    memFailHook = FailAll;
    EXPECT_EQ(MemMalloc(1), nullptr);
    EXPECT_EQ(MemCalloc(1, 1), nullptr);
}

TEST_F(MemTest, MemAvailReportsSomething) {
    EXPECT_GT(MemAvail(), 0u);
}

// The messages go to standard output; the death tests send it to standard
// error, where the checks look.
TEST_F(MemTest, MallocExitMessageAndStatus) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            memFailHook = FailAll;
            MemMallocExit(1234, "qvload");
        },
        ::testing::ExitedWithCode(2), "^cannot allocate 1234 bytes \\[qvload\\]\n$");
}

TEST_F(MemTest, ReallocExitMessageAndStatus) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            keptBlock = MemMalloc(10);
            memFailHook = FailAll;
            MemReallocExit(keptBlock, 4000, "volumes");
        },
        ::testing::ExitedWithCode(2), "^cannot reallocate 4000 bytes \\[volumes\\]\n$");
}

TEST_F(MemTest, CallocExitNamesTheElementSize) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            memFailHook = FailAll;
            MemCallocExit(10, 300, "menu");
        },
        ::testing::ExitedWithCode(2), "^cannot allocate 300 bytes \\[menu\\]\n$");
}

TEST_F(MemTest, ExitFormsReturnBlocks) {
    void *p = MemMallocExit(10, "t");
    p = MemReallocExit(p, 20, "t");
    MemFree(p);
    auto *z = static_cast<char *>(MemCallocExit(4, 4, "t"));
    EXPECT_EQ(z[15], 0);
    MemFree(z);
}

TEST(MemSpawn, WaitGivesExitStatus) {
    char sh[] = "sh", c[] = "-c", cmd[] = "exit 3";
    char *argv[] = {sh, c, cmd, nullptr};
    EXPECT_EQ(MemSpawnvp(P_WAIT, "sh", argv), 3);
    EXPECT_EQ(MemSpawnlp(P_WAIT, "true", "true", nullptr), 0);
    EXPECT_EQ(MemSpawnlp(P_WAIT, "sh", "sh", "-c", "exit 7", nullptr), 7);
}

TEST(MemSpawn, MissingProgramAndBadMode) {
    EXPECT_EQ(MemSpawnlp(P_WAIT, "qv-no-such-program-here", "x", nullptr), -1);
    EXPECT_EQ(MemSpawnlp(5, "true", "true", nullptr), -1);
}

TEST(MemSpawn, NoWaitGivesTheChild) {
    int pid = MemSpawnlp(P_NOWAIT, "sh", "sh", "-c", "exit 4", nullptr);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
}

} // namespace
