// The platform's clock, memory and interrupt-key calls on a Linux host
// (see dos.h), and the end of a program for a call misused.
#include "platform/dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bytes.h"
#include "platform/dosint.h"
#include "platform/seam.h"

void DosPrintAndExit(const char *text, int status) {
    fputs(text, stdout);
    fflush(stdout);
    exit(status);
}

// ---------------------------------------------------------------- process and environment

uint16_t DOSGETDATETIME(DATETIME *dateTime) {
    if (dateTime == nullptr)
        return DOS_ERR_PARAM;
    if (SeamClockRead(dateTime->b))
        return NO_ERROR;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm tm;
    time_t t = now.tv_sec;
    if (localtime_r(&t, &tm) == nullptr)
        memset(&tm, 0, sizeof tm);
    uint8_t *b = dateTime->b;
    b[DT_HOURS] = static_cast<uint8_t>(tm.tm_hour);
    b[DT_MINUTES] = static_cast<uint8_t>(tm.tm_min);
    b[DT_SECONDS] = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    b[DT_HUNDREDTHS] = static_cast<uint8_t>(now.tv_nsec / 10000000);
    b[DT_DAY] = static_cast<uint8_t>(tm.tm_mday);
    b[DT_MONTH] = static_cast<uint8_t>(tm.tm_mon + 1);
    put2(b + DT_YEAR, static_cast<uint16_t>(tm.tm_year + 1900));
    put2(b + DT_WEEKDAY, static_cast<uint16_t>(tm.tm_wday));
    return NO_ERROR;
}

namespace {

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
uint64_t MemInfoAvailable() {
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    uint32_t got = 0;
    bool ok = DosPreadAll(fd, reinterpret_cast<uint8_t *>(text), sizeof text - 1, 0, &got);
    close(fd);
    if (!ok)
        return 0;
    text[got] = 0;
    const char *p = strstr(text, "MemAvailable:");
    if (p == nullptr)
        return 0;
    return strtoull(p + strlen("MemAvailable:"), nullptr, 10) * 1024;
}

} // namespace

uint16_t DOSMEMAVAIL(uint32_t *size) {
    if (size == nullptr)
        return DOS_ERR_PARAM;
    uint64_t avail = MemInfoAvailable();
    if (avail == 0) {
        long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        avail =
            pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : 0;
    }
    *size = avail > DOS_MAX_POS ? 0xFFFFFFFFu : static_cast<uint32_t>(avail);
    return NO_ERROR;
}

uint16_t DOSSETSIGHANDLER(PFNSIGHANDLER, PFNSIGHANDLER *, uint16_t *, uint16_t action,
                          uint16_t signal) {
    static bool saved = false;
    static struct sigaction original;
    char text[64];
    if (signal != 1) {
        snprintf(text, sizeof text, "DosSetSigHandler invalid sig %u\n", signal);
        DosPrintAndExit(text, 1);
    }
    if (action > 1) {
        snprintf(text, sizeof text, "DosSetSigHandler invalid option %u\n", action);
        DosPrintAndExit(text, 1);
    }
    if (!saved) {
        sigaction(SIGINT, nullptr, &original);
        saved = true;
    }
    if (action == 1) {
        struct sigaction ignore;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, nullptr);
    } else {
        sigaction(SIGINT, &original, nullptr);
    }
    return NO_ERROR;
}
