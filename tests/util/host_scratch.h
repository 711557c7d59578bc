// A scratch directory (support/scratch.h) for tests that name host files
// through drive C: left at the host root (QV_DRIVES unset), removed after
// the test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/hostfs.h"
#include "support/scratch.h"

class HostScratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = support::MakeScratchDir("/tmp/qv-util-XXXXXX");
        ASSERT_FALSE(dir.empty());
        dir_ = dir;
        unsetenv("QV_DRIVES"); // C: is the host root
        HostFsReset();
    }
    void TearDown() override { support::RemoveScratchDir(dir_.string()); }
    // The DOS name of a file in the scratch directory, and its host path.
    std::string Dos(const std::string &leaf) const { return "C:" + Host(leaf); }
    std::string Host(const std::string &leaf) const { return (dir_ / leaf).string(); }

    std::filesystem::path dir_;
};
