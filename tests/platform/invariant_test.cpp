// The page cache's invariants are checked where pages move: a page handed
// to the host while the file it waits for is not durable, and a page filed
// under another page's number, stop the program with the failed check
// (builds that check invariants; skipped elsewhere).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/pagecache.h"
#include "platform/qvassert.h"

namespace {

class PageInvariantDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvAssertsOn)
            GTEST_SKIP() << "invariant checks are compiled out of this build";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char name[] = "/tmp/qvpagesXXXXXX";
        fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        unlink(name);
        file.rfd = file.wfd = fd;
        uint8_t bytes[2 * PAGE_BYTES] = {};
        ASSERT_TRUE(PageWrite(&file, 0, bytes, sizeof bytes)); // pages 0 and 1, dirty
    }
    void TearDown() override {
        PageDropAll(&file);
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    PageFile file;
};

TEST_F(PageInvariantDeathTest, APageWrittenBeforeWhatItWaitsForIsDurableIsStopped) {
    // The before hook lets the bytes go without making the journal durable.
    file.before = [](PageFile *) { return true; };
    file.inOrder = [](PageFile *) { return false; };
    EXPECT_DEATH(PageFlush(&file), "assertion failed: f->inOrder");
}

TEST_F(PageInvariantDeathTest, APageFiledUnderAnotherNumberIsStopped) {
    std::swap(file.pages[0], file.pages[1]);
    file.last = nullptr;
    uint8_t b[4];
    EXPECT_DEATH(PageRead(&file, 0, b, sizeof b), "assertion failed");
    std::swap(file.pages[0], file.pages[1]);
}

TEST_F(PageInvariantDeathTest, AWrongDirtyCountIsStopped) {
    uint32_t keep = file.dirtyPages;
    file.dirtyPages = 1; // two are
    EXPECT_DEATH(PageFlush(&file), "assertion failed: f->dirtyPages");
    file.dirtyPages = keep;
}

} // namespace
