// HLPHELP: finding, opening and checking the help database on the first
// help request; the help window of zk_help and the general entries HlpHelp
// and HlpHlp.  Layout of the help index header in btree/btree.h.
#include "viewer/hlphelp.h"

#include <cstdio>
#include <cstring>

#include "viewer/hlptext.h"
#include "viewer/hlpview.h"
#include "help/xbtree.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"

Hlp *hlpHandle = nullptr;
const char *hlpFilename = nullptr;
const char *ZKHLP = nullptr;
const char *ZKDIR = nullptr;
char hbuf[HLP_HBUF_SIZE];

const HlpAttrs hlpColourAttrs = {0x17, 0x13, 0x31, 0x1E};
const HlpAttrs hlpMonoAttrs = {0x07, 0x70, 0xF0, 0x70};

// Offset of the header data's length in the index (btree/btree.h).
constexpr int32_t INDEX_HEADER_LENGTH_AT = 10;

const HlpAttrs &HlpAdapterAttrs() {
    VIOCONFIGINFO cfg{};
    cfg.length = sizeof cfg;
    VidGetConfig(&cfg);
    return cfg.adapter != 0 ? hlpColourAttrs : hlpMonoAttrs;
}

// ---------------------------------------------------------------- the help file

int16_t HlpVersionOk(Hlp *hlp) {
    hbuf[0] = '\0';
    int16_t fd = hlp->index != nullptr ? hlp->index->handle : -1;
    uint8_t len[2];
    if (fd == -1 || FileLseek(fd, INDEX_HEADER_LENGTH_AT, 0) != 0 || FileRead(fd, len, 2) != 2)
        return 0;
    // The header data is read no further than hbuf holds.
    uint16_t want = get2(len);
    if (want > HLP_HBUF_SIZE - 1)
        want = HLP_HBUF_SIZE - 1;
    uint16_t got = want > 0 ? FileRead(fd, hbuf, want) : 0;
    hbuf[got] = '\0';
    if (got < HLP_VERSION_LEN)
        return 0;
    return AsciiSameBytes(hbuf, HLP_VERSION, HLP_VERSION_LEN) ? 1 : 0;
}

// Copies text into hbuf, cut to fit.
static void SetHbuf(const char *text) {
    std::strncpy(hbuf, text, HLP_HBUF_SIZE - 1);
    hbuf[HLP_HBUF_SIZE - 1] = '\0';
}

void HelpFileOpen() {
    // No help file named (the volume manager): no help, nothing reported.
    if (hlpHandle != nullptr || hlpFilename == nullptr)
        return;
    SetHbuf(hlpFilename);
    if (FileEnvFind(hbuf, ZKHLP, ZKDIR) == 0) {
        ErrMessagePrintf("Unable to locate help index: %s or %s or %s", hlpFilename,
                         ZKHLP != nullptr ? ZKHLP : "", ZKDIR != nullptr ? ZKDIR : "");
        return;
    }
    hlpHandle = HlpOpenReadOnly(hbuf);
    if (hlpHandle == nullptr) {
        ErrMessagePrintf("Unable to open help index %s", FileShownName(hbuf).c_str());
        return;
    }
    if (HlpVersionOk(hlpHandle) == 0) {
        HlpClose(hlpHandle);
        hlpHandle = nullptr;
        ErrMessage("Out of date help file");
    }
}

// ---------------------------------------------------------------- showing help

int16_t hlpHelpResult = 0;

int16_t HlpHlp(Hlp *hlp, const char *volumeSymbol, const char *topicSymbol, int16_t top,
               int16_t left, int16_t bottom, int16_t right, uint8_t attr, uint8_t refAttr,
               uint8_t selAttr, uint8_t headAttr) {
    WinRect rect{top, left, right, bottom};
    int16_t result =
        HlpViewTopic(hlp, &rect, volumeSymbol, topicSymbol, attr, refAttr, selAttr, headAttr, 0);
    if (result == HLP_VIEW_FAILED)
        ErrMessagePrintf("%s not found", topicSymbol);
    return result;
}

uint8_t HlpHelp(Hlp *hlp, const char *volumeSymbol, const char *topicSymbol, int16_t top,
                int16_t left, int16_t bottom, int16_t right, uint8_t attr, uint8_t refAttr,
                uint8_t selAttr, uint8_t headAttr) {
    uint8_t saved = VidGetAttr();
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    uint8_t *screen =
        VidAllocSaveWindow(0, 0, static_cast<int16_t>(rows - 1), static_cast<int16_t>(cols - 1));
    // The help window draws its rows into the shared row table: a page
    // under it (a viewer whose prompt asked for help) has its own again.
    int16_t pageRows[HLP_MAX_ROWS];
    std::memcpy(pageRows, aiRowRefCount, sizeof pageRows);
    hlpHelpResult = HlpHlp(hlp, volumeSymbol, topicSymbol, top, left, bottom, right, attr, refAttr,
                           selAttr, headAttr);
    std::memcpy(aiRowRefCount, pageRows, sizeof pageRows);
    VidRestoreWindow(screen);
    MemFree(screen);
    VidSetAttr(saved);
    return saved;
}

void zk_help(int16_t number) {
    HelpFileOpen();
    if (hlpHandle == nullptr)
        return;
    std::snprintf(hbuf, sizeof hbuf, "%d", number);
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    uint16_t row = 0, col = 0;
    VIOGETCURPOS(&row, &col, 0);
    int16_t r = static_cast<int16_t>(row), top = 0, bottom = static_cast<int16_t>(r - 2);
    // The window keeps the cursor's own row visible: below it when the
    // cursor is in the upper part of the screen, else above it.
    if (r < (rows - 3) / 2) {
        top = static_cast<int16_t>(r + 1);
        bottom = static_cast<int16_t>(rows - 3);
    }
    int16_t keepFilename = displayHlpTitleFilename;
    displayHlpTitleFilename = 0;
    const HlpAttrs &a = HlpAdapterAttrs();
    HlpHelp(hlpHandle, "", hbuf, top, 0, bottom, static_cast<int16_t>(cols - 1), a.attr, a.refAttr,
            a.selAttr, a.headAttr);
    displayHlpTitleFilename = keepFilename;
}
