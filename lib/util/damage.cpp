// DAMAGE: marking a tree, volume or table damaged with its reason (see
// damage.h).
#include "util/damage.h"

#include <cstdarg>
#include <cstdio>

static char lastReason[DAMAGE_TEXT] = "";

void DamageMark(int16_t *flag, char *why, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(lastReason, sizeof lastReason, format, ap);
    va_end(ap);
    if (flag != nullptr)
        *flag = 1;
    if (why != nullptr && why[0] == '\0')
        snprintf(why, DAMAGE_TEXT, "%s", lastReason);
}

const char *DamageLast() {
    return lastReason;
}

void DamageForget() {
    lastReason[0] = '\0';
}
