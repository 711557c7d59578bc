// The messages of the command line: usage errors on standard error, the
// usage and the version line on standard output.
#include "util/args.h"

#include <cstdio>

int ArgUsageError(const char *program, int status, const char *format, const char *what) {
    std::fprintf(stderr, "%s: ", program);
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
    return status;
}

int ArgAnswer(const char *program, const char *version, const char *usage, bool help) {
    if (help)
        std::fputs(usage, stdout);
    else
        std::printf("%s (Quorvane) %s\n", program, version);
    return 0;
}
