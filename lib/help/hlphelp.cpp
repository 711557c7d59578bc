// HLPHELP: finding, opening and checking the help database on the first
// help request; the help window of zk_help and the general entries HlpHelp
// and HlpHlp.  Layout of the help index header in btree/btree.h.
#include "help/hlphelp.h"

#include <cstdio>
#include <cstring>

#include "forms/menu.h"
#include "help/hlpview.h"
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
    hlpHandle = HlpOpen(hbuf);
    if (hlpHandle == nullptr) {
        ErrMessagePrintf("Unable to open help index %s", hbuf);
        return;
    }
    if (HlpVersionOk(hlpHandle) == 0) {
        HlpClose(hlpHandle);
        hlpHandle = nullptr;
        ErrMessage("Out of date help file");
    }
}
