// Shared fixture of the platform file tests: a scratch directory
// (support/scratch.h), mapped as drive D: (and C: left at /), the working directory
// inside it, and the seam and host mapping reset around every test.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/hostfs.h"
#include "platform/seam.h"
#include "support/scratch.h"

// Gives each test its own directory, reachable two ways: through DOS calls on drive D:, and
// through plain host calls that go around them. SetUp creates the directory, maps it and moves
// into it; TearDown moves out again before removing it. The host-side helpers prepare and check
// files, while Open, ReadAll, Write and Seek reduce a DOS call to one result. The mapping travels
// through the QV_DRIVES environment variable, so it holds for the whole process.
class DosTest : public ::testing::Test {
protected:
    std::string root; // the scratch directory (drive D:)
    std::string oldCwd;

    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        std::string made = support::MakeScratchDir("/tmp/qvdos-XXXXXX");
        ASSERT_FALSE(made.empty());
        char real[PATH_MAX];
        // realpath resolves symbolic links, so root is spelled as getcwd reports it once the
        // process stands there.
        ASSERT_NE(realpath(made.c_str(), real), nullptr);
        root = real;
        MapDrives("D=" + root);
        ASSERT_EQ(chdir(root.c_str()), 0);
        HostFsReset();
        SeamReset();
    }

    void TearDown() override {
        SeamReset();
        DOSSETCRITHANDLER(nullptr, nullptr);
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        support::RemoveScratchDir(root);
        unsetenv("QV_DRIVES");
        HostFsReset();
    }

    void MapDrives(const std::string &mapping) {
        setenv("QV_DRIVES", mapping.c_str(), 1);
        HostFsReset();
    }

    std::string Host(const std::string &rel) const { return root + "/" + rel; }

    void WriteHost(const std::string &rel, const std::string &data) const {
        int fd = open(Host(rel).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << rel;
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(fd);
    }

    std::string ReadHost(const std::string &rel) const {
        std::string out;
        // A missing file gives a marker text, which keeps it apart from an empty one.
        int fd = open(Host(rel).c_str(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        close(fd);
        return out;
    }

    bool HostExists(const std::string &rel) const {
        // lstat does not follow links, so a dangling link still counts as existing.
        struct stat st;
        return lstat(Host(rel).c_str(), &st) == 0;
    }

    void MkdirHost(const std::string &rel) const { ASSERT_EQ(mkdir(Host(rel).c_str(), 0755), 0); }

    // Opens a DOS name with the given flags and mode; the handle or -1.
    static int16_t Open(const std::string &name, uint16_t flags = FILE_OPEN,
                        uint16_t mode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE) {
        int16_t h = 0;
        uint16_t action = 0;
        if (DOSOPEN(name.c_str(), &h, &action, 0, FILE_NORMAL, flags, mode, 0) != NO_ERROR)
            return -1;
        return h;
    }

    // Reads from the current position onwards. A count of 0xFFFF is larger than buf and has to end
    // the loop before the append.
    static std::string ReadAll(int16_t h) {
        std::string out;
        char buf[1000];
        uint16_t got = 0;
        while (DOSREAD(h, buf, sizeof buf, &got) == NO_ERROR && got > 0 && got != 0xFFFF) {
            out.append(buf, got);
        }
        return out;
    }

    // Returns the DOS error and drops the count. The size is passed in 16 bits, so data must stay
    // within 65535 bytes.
    static uint16_t Write(int16_t h, const std::string &data) {
        uint16_t n = 0;
        return DOSWRITE(h, data.data(), static_cast<uint16_t>(data.size()), &n);
    }

    // Returns the new position, so an offset of 0 from FILE_CURRENT asks where the handle stands
    // without moving it.
    static uint32_t Seek(int16_t h, int32_t off, uint16_t origin = FILE_BEGIN) {
        uint32_t pos = 0;
        EXPECT_EQ(DOSCHGFILEPTR(h, off, origin, &pos), NO_ERROR);
        return pos;
    }
};
