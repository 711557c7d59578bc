// Tab expansion at the hard tab stops.  The expanded text never grows past
// 252 characters, so a buffer of 252 bytes always suffices.
#include "util/tab.h"

#include <cstring>

#include "util/bitset.h"

uint8_t hardTabStops[32];

constexpr int16_t LAST_STOP = 254; // column 255 is never a stop
constexpr int16_t GROWTH_LIMIT = 253;

void TabSetEvery(int16_t width) {
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (int16_t col = width; width > 0 && col <= 248; col = static_cast<int16_t>(col + width))
        setbit(hardTabStops, static_cast<uint16_t>(col), 1);
}

int16_t NextHardTabStop(int16_t col) {
    if (col < 0)
        col = 0;
    for (int16_t c = col; c <= LAST_STOP; c++) {
        if (getbit(hardTabStops, static_cast<uint16_t>(c)) != 0)
            return c;
    }
    return -1;
}

void TabExpand(char *buf, int16_t *len) {
    int16_t i = 0;
    while (i < *len) {
        const void *tab = std::memchr(buf + i, '\t', static_cast<size_t>(*len - i));
        if (tab == nullptr)
            return;
        i = static_cast<int16_t>(static_cast<const char *>(tab) - buf);
        int16_t stop = NextHardTabStop(static_cast<int16_t>(i + 1));
        if (stop < 0) {
            i++;
            continue;
        }
        int16_t width = static_cast<int16_t>(stop - i);
        if (*len + width > GROWTH_LIMIT)
            return; // this tab and all after stay
        std::memmove(buf + i + width - 1, buf + i, static_cast<size_t>(*len - i));
        std::memset(buf + i, ' ', static_cast<size_t>(width));
        *len = static_cast<int16_t>(*len + width - 1);
        i = stop;
    }
}
