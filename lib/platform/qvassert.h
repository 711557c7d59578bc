// QV_ASSERT, the check of a stated invariant in memory.  The sanitizer and
// fuzz builds compile the checks in (QV_ASSERTS is defined there); a
// normal or Release build compiles them out, and the condition is not
// evaluated, so a check may walk a whole structure.  A failed check writes
// "assertion failed: CONDITION at FILE:LINE" as one line to standard error
// and aborts: an invariant that does not hold is a bug of ours, never a
// damaged file (damage is found by the readers and reported as an error).
// Header and one function; usable from every layer, keeps no state.
#pragma once

[[noreturn]] void QvAssertFailed(const char *condition, const char *file, int line);

#ifdef QV_ASSERTS
#define QV_ASSERT(condition)                                                                       \
    ((condition) ? static_cast<void>(0) : QvAssertFailed(#condition, __FILE__, __LINE__))
#else
#define QV_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif

// True in a build that checks its invariants (tests that plant a broken
// one skip themselves elsewhere).
inline constexpr bool qvAssertsOn =
#ifdef QV_ASSERTS
    true;
#else
    false;
#endif
