// Journal files written by hand, record by record, in the layout of
// util/journal.h: what a crafted journal planted beside a database holds
// (Owned: one that carries its own identity, as a run's does).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace support {

struct JournalText {
    std::string bytes = "QVJRNL02";

    void Record(char type, const std::string &payload) {
        uint32_t h = 2166136261u;
        auto mix = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
        uint16_t n = static_cast<uint16_t>(payload.size());
        mix(static_cast<uint8_t>(type));
        mix(static_cast<uint8_t>(n & 0xFF));
        mix(static_cast<uint8_t>(n >> 8));
        for (char c : payload)
            mix(static_cast<uint8_t>(c));
        bytes += type;
        bytes += Le(n, 2);
        bytes += static_cast<char>(type ^ (n & 0xFF) ^ (n >> 8) ^ 0x5A);
        bytes += payload;
        bytes += Le(h, 4);
    }
    // F: the id-th file recorded, with its size at the start (or not there).
    void File(uint16_t id, bool existed, uint32_t size, const std::string &name) {
        Record('F', Le(id, 2) + std::string(1, existed ? 1 : 0) + Le(size, 4) + Name(name));
    }
    void Bytes(uint16_t id, uint32_t offset, const std::string &original) {
        Record('B', Le(id, 2) + Le(offset, 4) + original);
    }
    void Move(const std::string &from, const std::string &to) {
        Record('M', Name(from) + Name(to));
    }
    void DeleteLater(const std::string &name) { Record('L', Name(name)); }
    void Done() { Record('C', ""); }
    // N: the id-th file, recorded as not there, was made: the identity of
    // the file at the host path.
    void Made(uint16_t id, const std::string &hostPath) {
        Record('N', Le(id, 2) + Identity(hostPath));
    }

    // The journal as a run writes it at the host path: the magic, its own
    // identity (the file is made first, if need be, to have one), then the
    // records.
    std::string Owned(const std::string &hostPath) const {
        if (struct stat st; stat(hostPath.c_str(), &st) != 0)
            std::ofstream(hostPath, std::ios::binary).flush();
        JournalText own;
        own.Record('I', Identity(hostPath));
        return own.bytes + bytes.substr(8);
    }
    static std::string Identity(const std::string &hostPath) {
        struct stat st {};
        stat(hostPath.c_str(), &st);
        uint64_t dev = st.st_dev, ino = st.st_ino;
        return Le(static_cast<uint32_t>(dev), 4) + Le(static_cast<uint32_t>(dev >> 32), 4) +
               Le(static_cast<uint32_t>(ino), 4) + Le(static_cast<uint32_t>(ino >> 32), 4);
    }

    static std::string Le(uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    }
    static std::string Name(const std::string &name) {
        return std::string(1, static_cast<char>(name.size())) + name;
    }
};

} // namespace support
