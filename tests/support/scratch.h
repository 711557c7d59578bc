// Scratch directories for the tests: made with mkdtemp from a template
// whose last six characters are XXXXXX (the template's length is the
// path's, which tests of name limits count on), and removed with all they
// hold, entries without write permission included.
#pragma once
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace support {

// A new directory made from the template ("/tmp/qvtestXXXXXX"): its path,
// or "" when none could be made.
inline std::string MakeScratchDir(const std::string &tmpl) {
    std::string path = tmpl;
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// A new directory on the memory file system (/dev/shm/<prefix>XXXXXX), or
// "" when the host has none.
inline std::string MakeMemoryScratchDir(const std::string &prefix) {
    if (!std::filesystem::is_directory("/dev/shm"))
        return "";
    return MakeScratchDir("/dev/shm/" + prefix + "XXXXXX");
}

// Removes the directory and everything in it; nothing for "".
inline void RemoveScratchDir(const std::string &path) {
    if (path.empty())
        return;
    auto remove = [](const char *entry, const struct stat *, int, struct FTW *) {
        chmod(entry, 0755);
        return std::remove(entry);
    };
    nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS);
}

// A scratch directory for as long as the object lives; a test fails when
// it cannot be made.
struct ScratchDir {
    std::string path;
    explicit ScratchDir(const std::string &tmpl = "/tmp/qvtestXXXXXX")
        : path(MakeScratchDir(tmpl)) {
        if (path.empty())
            ADD_FAILURE() << "no scratch directory from " << tmpl;
    }
    ~ScratchDir() { RemoveScratchDir(path); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

} // namespace support
