// Fuzz target: arbitrary bytes read as a volume file.  Every combination
// of the reading switches, forwards from offset 0 and backwards from the
// end of the file; the topic header at a few offsets; the copy of a topic's
// body.  Each step must move the address (forwards up, backwards down), so
// a walk takes at most one step per two bytes of the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "help/contents.h"
#include "help/hlp.h"
#include "help/xbtree.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "util/file.h"
#include "util/memapi.h"

static Hlp *hlp = nullptr;
static char volumePath[HLP_NAME_SIZE];
static char dumpPath[HLP_NAME_SIZE];

static char workDir[HLP_NAME_SIZE];

// The scratch files go when the fuzzer ends.
static void RemoveScratch() {
    DOSDELETE(volumePath, 0);
    DOSDELETE(dumpPath, 0);
    DOSRMDIR(workDir, 0);
}

static bool MakeDirectory(const char *base, char *dir, size_t size) {
    std::snprintf(dir, size, "%s/qvfuzz%ld", base, static_cast<long>(getpid()));
    FileParse(dir, size);
    return DOSMKDIR(dir, 0) == 0;
}

static bool Init() {
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    errPauseLen = 1; // messages flash (without waiting) instead of going to stderr
    char *dir = workDir;
    if (!MakeDirectory("/dev/shm", dir, sizeof workDir) &&
        !MakeDirectory("/tmp", dir, sizeof workDir))
        return false;
    std::atexit(RemoveScratch);
    std::snprintf(volumePath, sizeof volumePath, "%s\\V.QVD", dir);
    std::snprintf(dumpPath, sizeof dumpPath, "%s\\D.QVD", dir);
    char index[HLP_NAME_SIZE];
    std::snprintf(index, sizeof index, "%s\\FUZZ", dir);
    hlp = HlpNew(index);
    return hlp != nullptr && HlpAddVol(hlp, "v", volumePath, sizeof volumePath) == 0;
}

static void Walk(size_t size) {
    size_t limit = size / 2 + 2;
    char buf[HLP_TITLE_BUFFER];
    int32_t at = 0;
    for (size_t steps = 0; at != -1; steps++) {
        int32_t next = HlpGetNextLine(hlp, at, buf, nullptr);
        if (steps > limit || (next != -1 && next <= at))
            __builtin_trap();
        at = next;
    }
    at = static_cast<int32_t>(size);
    for (size_t steps = 0; at != -1; steps++) {
        int32_t prev = HlpGetPrevLine(hlp, at, buf, nullptr);
        if (steps > limit || (prev != -1 && prev >= at))
            __builtin_trap();
        at = prev;
    }
}

static void Headers(const uint8_t *data, size_t size) {
    uint32_t offsets[3] = {0, size > 1 ? data[1] : 0u, static_cast<uint32_t>(size / 2)};
    for (uint32_t offset : offsets) {
        char *symbol = nullptr, *file = nullptr;
        uint32_t line = 0;
        if (HlpAllocTopicInfo(hlp, offset, &symbol, &file, &line) == 1) {
            MemFree(symbol);
            MemFree(file);
        }
    }
}

static void Dump(const uint8_t *data, size_t size) {
    int16_t fd = FileCreate(dumpPath);
    if (fd == -1)
        return;
    HlpLocation loc{size > 2 ? data[2] : 0u, 0, 0, 0};
    HlpDumpTopic(fd, hlp, &loc);
    FileClose(fd);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    if (!ready || size > 0xFFFF)
        return 0;
    int16_t fd = FileCreate(volumePath);
    if (fd == -1)
        return 0;
    FileWrite(fd, data, static_cast<uint16_t>(size));
    FileClose(fd);
    if (HlpOpenVol(hlp, 0, 0) == -1)
        return 0;
    hlp->curVol = 0;
    HlpLocation topic{0, 0, 0, 0};
    for (int mask = 0; mask < 16; mask++) {
        hlpIgnoreEndOfTopic = mask & 1;
        displayHlpTopic = (mask >> 1) & 1;
        displayHlpSubTopic = (mask >> 2) & 1;
        displayHlpTitleFilename = (mask >> 3) & 1;
        Walk(size);
        char buf[HLP_TITLE_BUFFER];
        HlpGetCurLine(hlp, 0, buf, &topic);
    }
    Headers(data, size);
    Dump(data, size);
    HlpCloseVol(hlp, 0);
    return 0;
}
