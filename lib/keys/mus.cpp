// MUS: mouse keys from the driver's button and motion counts (see mus.h).
// Polled from the wait for a key only, never from elsewhere.
#include "keys/mus.h"

#include "keys/key.h"
#include "platform/vio.h"

int16_t mouse_flag = 0;
int16_t mickey_row = 8;
int16_t mickey_col = 8;
uint16_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
int16_t rowMickeys = 0, colMickeys = 0;
int16_t mouseDown = 0, mouseUp = 0, mouseRight = 0, mouseLeft = 0, mouseEnter = 0, mouseEsc = 0;
MouseDriver mouseDriver = {VioMouseOn, VioMouseReleases, VioMouseMotion};

namespace {

constexpr uint16_t MOUSE_RESET = 0, MOUSE_RELEASES = 6, MOUSE_MOTION = 11;
constexpr uint16_t MOUSE_PRESENT = 0xFFFF;

struct PendingKey {
    int16_t *count;
    uint8_t character;
    uint8_t scan;
};
// In the order they go out.
const PendingKey pending[] = {
    {&mouseDown, 0, 0x50}, {&mouseUp, 0, 0x48},       {&mouseRight, 0, 0x4D},
    {&mouseLeft, 0, 0x4B}, {&mouseEnter, 0x0D, 0x0D}, {&mouseEsc, 0x1B, 0x1B},
};

int16_t clip16(int32_t v) {
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

bool anyPending() {
    for (const PendingKey &k : pending)
        if (*k.count > 0)
            return true;
    return false;
}

uint16_t releases(uint16_t button) {
    m1 = MOUSE_RELEASES;
    m2 = button;
    mouse();
    return m2;
}

// Whole steps of the motion go into the counter of their direction; the
// rest stays in the remainder.
void motionKeys(int16_t *mickeys, int16_t scale, int16_t *forward, int16_t *backward) {
    if (scale < 1)
        scale = 1;
    int16_t steps = static_cast<int16_t>(*mickeys / scale);
    if (steps > 0)
        *forward = steps;
    else if (steps < 0)
        *backward = clip16(-static_cast<int32_t>(steps));
    *mickeys = static_cast<int16_t>(*mickeys - steps * scale);
}

} // namespace

int16_t init_mouse() {
    mouse_flag = 0;
    m1 = MOUSE_RESET;
    mouse();
    mouse_flag = m1 == MOUSE_PRESENT ? 1 : 0;
    for (const PendingKey &k : pending)
        *k.count = 0;
    return mouse_flag;
}

void mouse() {
    switch (m1) {
    case MOUSE_RESET:
        m1 = mouseDriver.present != nullptr && mouseDriver.present() ? MOUSE_PRESENT : 0;
        m2 = 2;
        break;
    case MOUSE_RELEASES:
        m1 = 0;
        m2 = mouseDriver.releases != nullptr ? mouseDriver.releases(m2 == 1 ? 1 : 0) : 0;
        m3 = m4 = 0;
        break;
    case MOUSE_MOTION: {
        int16_t rows = 0, cols = 0;
        if (mouseDriver.motion != nullptr)
            mouseDriver.motion(&rows, &cols);
        m3 = static_cast<uint16_t>(cols);
        m4 = static_cast<uint16_t>(rows);
        break;
    }
    default: break;
    }
}

void get_mus_key() {
    mouseEnter = clip16(static_cast<int32_t>(mouseEnter) + releases(0));
    mouseEsc = clip16(static_cast<int32_t>(mouseEsc) + releases(1));
    m1 = MOUSE_MOTION;
    mouse();
    rowMickeys = clip16(static_cast<int32_t>(rowMickeys) + static_cast<int16_t>(m4));
    colMickeys = clip16(static_cast<int32_t>(colMickeys) + static_cast<int16_t>(m3));
    motionKeys(&rowMickeys, mickey_row, &mouseDown, &mouseUp);
    motionKeys(&colMickeys, mickey_col, &mouseRight, &mouseLeft);
}

int16_t check_mouse_key() {
    if (mouse_flag == 0)
        return 0;
    if (anyPending())
        return 1;
    get_mus_key();
    return anyPending() ? 1 : 0;
}

int16_t get_mouse_key(uint8_t *scan) {
    *scan = 0;
    if (mouse_flag == 0)
        return 0;
    for (const PendingKey &k : pending) {
        if (*k.count > 0) {
            --*k.count;
            *scan = k.scan;
            return k.character;
        }
    }
    get_mus_key();
    return 0;
}

void CloseMouse() {}
