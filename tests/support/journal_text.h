// Journal files written by hand, record by record, in the layout of
// util/journal.h: what a crafted journal planted beside a database holds.
#pragma once
#include <cstdint>
#include <string>

namespace support {

struct JournalText {
    std::string bytes = "QVJRNL01";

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
