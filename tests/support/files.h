// Host files as byte strings, shell quoting, and the DOS names of host
// paths (drive C: left at the host root).
#pragma once
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace support {

inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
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
