// The failure of an invariant check (qvassert.h): one line on standard
// error, written with a single write so that it is never interleaved, then
// abort, which leaves a core and the sanitizers' report.
#include "platform/qvassert.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void QvAssertFailed(const char *condition, const char *file, int line) {
    char text[512];
    int n =
        std::snprintf(text, sizeof text, "assertion failed: %s at %s:%d\n", condition, file, line);
    if (n > 0) {
        size_t len =
            static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
        ssize_t written = write(2, text, len);
        static_cast<void>(written);
    }
    std::abort();
}
