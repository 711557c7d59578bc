// DAMAGE: what a reader found wrong in a file, and where, kept with the
// tree, volume or table it makes damaged so that the message reporting the
// damage can say it ("keys out of order in the block at byte 4620").
// One function marks; the first fault found is the one kept, since what
// follows from it explains nothing more.  Keeps the last reason marked in
// the process for the tests' tallies, nothing else.
#pragma once
#include <cstdint>

constexpr int DAMAGE_TEXT = 100; // bytes of a reason, its NUL included

// Marks a tree, volume or table damaged: *flag becomes 1 and, when why is
// still empty, the reason (printf format: what was wrong and where) is
// written into it.  why may be null where no reason is kept.
void DamageMark(int16_t *flag, char *why, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The reason of the last DamageMark in this process, "" before any (or
// since DamageForget).
const char *DamageLast();
void DamageForget();
