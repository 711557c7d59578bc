// Opens a new help database in the working directory, compiles topics
// into one volume by hand (headers written, symbols inserted) and ends
// with exit status 7 without closing anything: the exit handlers must
// leave the index, the volume table and the volume consistent.
//   hlp_exit <topics>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "btree/btree.h"
#include "help/hlp.h"
#include "platform/api.h"

int main(int argc, char **argv) {
    int topics = argc > 1 ? std::atoi(argv[1]) : 100;
    Hlp *hlp = HlpCreate("help");
    if (hlp == nullptr)
        return 1;
    char file[HLP_NAME_SIZE] = "vol";
    int16_t vol = HlpAddVol(hlp, "vol", file);
    hlp->curVol = vol;
    int16_t fd = HlpCreateVol(hlp, vol);
    if (fd == -1)
        return 1;
    hlp->changed = 1;
    uint32_t offset = 0;
    for (int t = 0; t < topics; t++) {
        char symbol[32];
        int len = std::snprintf(symbol, sizeof symbol, "Topic %d", (t * 7919) % topics);
        BtreeInsert(hlp->index, symbol, static_cast<int16_t>(len), MakeDataPtr(vol, offset, 0, 0));
        HlpWriteHeader(fd, symbol, static_cast<int16_t>(len), 1, "SRC",
                       static_cast<uint32_t>(t + 1));
        HlpWriteLine(fd, "text", 4);
        HlpWriteEndOfTopic(fd);
        offset += HlpHeaderSize(len, 3) + 6 + 4;
    }
    std::exit(7);
}
