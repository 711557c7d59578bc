// Ends through the fatal paths of the screen module, for the tests that
// check the exit status and standard output.  Usage: screen_fatal MODE
//   abend   ErrAbend("fatal error %d in %s", 42, "test")
//   ulr ulc lrr lrc   VidSaveWindow with the named bound outside the screen
//   rows50  the same as lrr on a 50-row screen (bottom 50)
#include <cstdio>
#include <cstring>

#include "platform/headless.h"
#include "screen/err.h"
#include "screen/vid.h"

int main(int argc, char **argv) {
    if (argc != 2)
        return 1;
    const char *mode = argv[1];
    if (strcmp(mode, "rows50") == 0)
        HeadlessStart(50, 80, 1);
    VidInit();
    ErrInit();
    VidXYPutStr(0, 0, "drawn before the error");
    printf("before ");
    if (strcmp(mode, "abend") == 0)
        ErrAbend("fatal error %d in %s", 42, "test");
    if (strcmp(mode, "ulr") == 0)
        VidSaveWindow(-2, 0, 3, 3, nullptr);
    if (strcmp(mode, "ulc") == 0)
        VidAllocSaveWindow(0, -1, 3, 3);
    if (strcmp(mode, "lrr") == 0)
        VidAllocSaveWindow(20, 0, 25, 79);
    if (strcmp(mode, "lrc") == 0)
        VidAllocSaveWindow(0, 0, 3, 80);
    if (strcmp(mode, "rows50") == 0)
        VidAllocSaveWindow(40, 0, 50, 79);
    printf("not reached");
    return 0;
}
