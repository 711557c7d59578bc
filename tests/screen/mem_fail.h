// Test helper: make the nth allocation from now fail (memFailHook).
#pragma once
#include <cstdint>

#include "util/memapi.h"

namespace memfail {

inline uint32_t &countdown() {
    static uint32_t n = 0;
    return n;
}

inline bool hook(uint32_t) {
    uint32_t &n = countdown();
    if (n == 0)
        return false;
    return --n == 0;
}

// n = 1: the next allocation fails; 0: none fails.
inline void failAt(uint32_t n) {
    countdown() = n;
    memFailHook = n != 0 ? hook : nullptr;
}

} // namespace memfail
