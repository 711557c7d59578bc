// Bit sets as byte arrays, first bit of each byte in its high bit.
#include "util/bitset.h"

static inline uint8_t Mask(uint16_t n) {
    return static_cast<uint8_t>(0x80u >> (n % 8));
}

int16_t getbit(const uint8_t *set, uint16_t n) {
    return (set[n / 8] & Mask(n)) != 0 ? 1 : 0;
}

uint8_t setbit(uint8_t *set, uint16_t n, int16_t value) {
    if (value != 0) {
        set[n / 8] |= Mask(n);
    } else {
        set[n / 8] &= static_cast<uint8_t>(~Mask(n));
    }
    return set[n / 8];
}

int16_t firstbit(const uint8_t *set, uint16_t count) {
    for (uint32_t n = 0; n < count && n <= INT16_MAX; n++) {
        if (getbit(set, static_cast<uint16_t>(n)) != 0)
            return static_cast<int16_t>(n);
    }
    return -1;
}
