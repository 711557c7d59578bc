// A scratch directory of the fuzz target's own under /tmp, made on first
// use and removed with everything in it at exit, and the one way the
// targets put their input into a file there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::string &FuzzScratchPath() {
    static std::string path;
    return path;
}

inline void FuzzRemoveScratch() {
    std::error_code ec;
    std::filesystem::remove_all(FuzzScratchPath(), ec);
}

// The directory's path followed by "/" and leaf.
inline std::string FuzzScratchFile(const char *leaf) {
    std::string &dir = FuzzScratchPath();
    if (dir.empty()) {
        char tmpl[] = "/tmp/qvfuzzXXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
        std::atexit(FuzzRemoveScratch);
    }
    return dir + "/" + leaf;
}

// Writes the bytes as the whole file; false when it cannot be written.
inline bool FuzzWriteFile(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(name.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
