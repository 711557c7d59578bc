// Fuzz target for the viewer's page over a hostile volume: byte 0 picks
// the window, byte 1 the number of keys k (up to 64), the next k bytes the
// keys (movement operations), the rest is the volume file, whose topic is
// taken to start at offset 0.  The page is set up and every key is run;
// after each one the cursor must stand inside the window (on the screen
// too), the current attribute must be the window's, and every operation
// must end (the readers move their addresses at every step).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "help/hlp.h"
#include "viewer/hlppage.h"
#include "platform/api.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "util/file.h"

namespace {

Hlp *hlp = nullptr;
char volumePath[HLP_NAME_SIZE];
char workDir[HLP_NAME_SIZE];

void RemoveScratch() {
    DOSDELETE(volumePath, 0);
    DOSRMDIR(workDir, 0);
}

bool MakeDirectory(const char *base) {
    std::snprintf(workDir, sizeof workDir, "%s/qvpage%ld", base, static_cast<long>(getpid()));
    FileParse(workDir, sizeof workDir);
    return DOSMKDIR(workDir, 0) == 0;
}

bool Init() {
    HeadlessStart(25, 80, 1);
    HeadlessSkipSleep(true);
    errPauseLen = 1; // a damaged record's message flashes without waiting
    if (!MakeDirectory("/dev/shm") && !MakeDirectory("/tmp"))
        return false;
    std::atexit(RemoveScratch);
    std::snprintf(volumePath, sizeof volumePath, "%s\\V.QVD", workDir);
    char index[HLP_NAME_SIZE];
    std::snprintf(index, sizeof index, "%s\\FUZZ", workDir);
    hlp = HlpNew(index);
    return hlp != nullptr && HlpAddVol(hlp, "v", volumePath, sizeof volumePath) == 0;
}

using Op = void (*)(Hlp *, Window *, HlpTopicPos *);
const Op ops[] = {
    HlpLineUp,
    HlpLineDown,
    HlpColLeft,
    HlpColRight,
    HlpPageUp,
    HlpPageDown,
    HlpRefRowUp,
    HlpRefRowDown,
    HlpRefPageUp,
    HlpRefPageDown,
    HlpPrevRef,
    HlpNextRef,
    [](Hlp *h, Window *w, HlpTopicPos *p) { HlpPrevRefInLine(h, w, p); },
    [](Hlp *h, Window *w, HlpTopicPos *p) { HlpNextRefInLine(h, w, p); },
    [](Hlp *h, Window *w, HlpTopicPos *p) { HlpFirstRefRow(h, w, p); },
    HlpShowPage,
};

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void CheckCursor(const Window *win) {
    const WinRect &in = win->inner;
    Check(win->curRow >= in.top && win->curRow <= in.bottom);
    Check(win->curCol >= in.left && win->curCol <= in.right);
    int16_t row, col;
    HeadlessCursor(&row, &col);
    Check(row == win->curRow && col == win->curCol);
    Check(VidGetAttr() == win->attr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    if (!ready || size < 2 || size > 0xFFFF)
        return 0;
    size_t keys = data[1] % 65;
    if (size < 2 + keys)
        return 0;
    int16_t fd = FileCreate(volumePath);
    if (fd == -1)
        return 0;
    FileWrite(fd, data + 2 + keys, static_cast<uint16_t>(size - 2 - keys));
    FileClose(fd);
    if (HlpOpenVol(hlp, 0, 0) == -1)
        return 0;
    hlp->curVol = 0;
    HeadlessStart(25, 80, data[0] & 1);
    HeadlessSkipSleep(true);
    int16_t top = data[0] % 4; // at least one row inside
    WinRect r{top, static_cast<int16_t>(data[0] % 8), static_cast<int16_t>(79 - data[0] % 40),
              static_cast<int16_t>(top + 2 + data[0] % 20)};
    Window *win = WinNew(&r, 0x17, "T", nullptr, HlpAtTopOfTopic, HlpAtEndOfTopic);
    win->refAttr = 0x1E;
    win->selAttr = 0x4F;
    win->headAttr = 0x1F;
    VidSetAttr(0x17);
    WinDisplay(win);
    HlpTopicPos pos{};
    HlpPageStart(hlp, win, &pos);
    CheckCursor(win);
    for (size_t k = 0; k < keys; k++) {
        ops[data[2 + k] % (sizeof ops / sizeof ops[0])](hlp, win, &pos);
        WinDisplayScrollBars(win, hlp, &pos);
        CheckCursor(win);
    }
    WinFree(win);
    HlpCloseVol(hlp, 0);
    return 0;
}
