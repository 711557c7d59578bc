// Host files as byte strings, shell quoting, and the DOS names of host
// paths (drive C: left at the host root).
#pragma once
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace support {

inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

inline void Spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every file of the directory (not below it) with its bytes and its
// modification time in nanoseconds, for checks that nothing was written.
using FileTimes = std::map<std::string, std::pair<std::string, int64_t>>;
inline FileTimes FilesWithTimes(const std::string &dir) {
    FileTimes files;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        struct stat st {};
        stat(e.path().c_str(), &st);
        files[e.path().filename().string()] = {
            Slurp(e.path().string()),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return files;
}

// The text in single quotes for the shell.
inline std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The DOS name of a host path on drive C: (the host root).
inline std::string DosName(const std::string &host) {
    std::string d = "C:";
    for (char c : host)
        d += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return d;
}

} // namespace support
