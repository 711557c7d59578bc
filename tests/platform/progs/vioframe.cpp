// A small program for the terminal tests: draws a framed window with a
// title through the screen calls, waits for a key and ends.  Modes:
//   frame     the window, then a key, then the terminal put back
//   controls  the same with the bytes 0x00-0x1F, 0x7F and 0x9B in cells
//   exit      leaves with exit(3) after the key, while the grid is shown
//   segv      dies of SIGSEGV after the key, while the grid is shown
//   term      waits for a key with its pid in $QV_TEST_PIDFILE (for kill)
//   keys      prints every key it reads until the keys are used up
//   typed     shows the window, reads keys up to Enter (counting them in
//             the window), then prints them
//   poll      shows the window from a loop of peeks, then reads the key
//   mouse     the same with mouse reporting on; prints what the mouse did
// Standard output written while the grid is shown must appear afterwards.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/vio.h"

namespace {

void putText(int row, int col, const char *s, size_t n, uint8_t attr) {
    VIOWRTCHARSTRATT(s, uint16_t(n), uint16_t(row), uint16_t(col), &attr, 0);
}

void putCells(int row, int col, uint8_t ch, int n, uint8_t attr) {
    const uint8_t cell[2] = {ch, attr};
    VIOWRTNCELL(cell, uint16_t(n), uint16_t(row), uint16_t(col), 0);
}

// A double frame over rows top..bottom, columns left..right, with the
// title centred in its top line.
void drawWindow(int top, int left, int bottom, int right, const char *title, uint8_t frame,
                uint8_t titleAttr) {
    const uint8_t fill[2] = {' ', frame};
    VIOSCROLLUP(uint16_t(top), uint16_t(left), uint16_t(bottom), uint16_t(right), -1, fill, 0);
    putCells(top, left, 0xC9, 1, frame);
    putCells(top, left + 1, 0xCD, right - left - 1, frame);
    putCells(top, right, 0xBB, 1, frame);
    for (int r = top + 1; r < bottom; r++) {
        putCells(r, left, 0xBA, 1, frame);
        putCells(r, right, 0xBA, 1, frame);
    }
    putCells(bottom, left, 0xC8, 1, frame);
    putCells(bottom, left + 1, 0xCD, right - left - 1, frame);
    putCells(bottom, right, 0xBC, 1, frame);
    size_t n = strlen(title);
    putText(top, left + (right - left + 1 - int(n)) / 2, title, n, titleAttr);
}

int readKeys() {
    KBDKEYINFO k{};
    for (int i = 0; i < 1000 && !VioKeysExhausted(); i++) {
        KBDCHARIN(&k, 0, 0);
        printf("%02x %02x %04x\n", k.ch, k.scan, k.shift);
    }
    for (int i = 0; i < 2; i++) {
        KBDCHARIN(&k, 0, 0);
        printf("%02x %02x %04x\n", k.ch, k.scan, k.shift);
    }
    return 0;
}

} // namespace

// Reads keys up to Enter while the window is shown, then prints them.
// The window counts the keys read so far ("keys read: NN"), so that a test
// can wait for one key to be taken before it sends the next.
int readTyped(uint8_t attr) {
    KBDKEYINFO keys[64];
    int n = 0;
    do {
        char count[16];
        int len = snprintf(count, sizeof count, "keys read: %02d", n);
        putText(8, 14, count, size_t(len), attr);
        KBDCHARIN(&keys[n], 0, 0);
    } while (keys[n++].ch != 0x0D && n < 64);
    VioRestoreTerminal();
    for (int i = 0; i < n; i++)
        printf("%02x %02x %04x\n", keys[i].ch, keys[i].scan, keys[i].shift);
    return 0;
}

int VioProgMain(const char *mode) {
    if (strcmp(mode, "keys") == 0)
        return readKeys();
    VIOCONFIGINFO cfg{10, 0, 0, 0};
    VIOGETCONFIG(0, &cfg, 0);
    VIOMODEINFO m{14, 0, 0, 0, 0, 0, 0, 0, 0};
    VIOGETMODE(&m, 0);
    bool colour = cfg.adapter != 0;
    const uint8_t screen[2] = {' ', uint8_t(colour ? 0x17 : 0x07)};
    VIOSCROLLUP(0, 0, uint16_t(m.rows - 1), uint16_t(m.cols - 1), -1, screen, 0);
    drawWindow(3, 10, 12, 59, " Quorvane ", colour ? 0x1F : 0x07, colour ? 0x1E : 0x70);
    putText(6, 14, "Press a key", 11, colour ? 0x1F : 0x0F);
    if (strcmp(mode, "controls") == 0) {
        char bytes[34];
        for (int i = 0; i < 32; i++)
            bytes[i] = char(i);
        bytes[32] = char(0x7F);
        bytes[33] = char(0x9B);
        putText(8, 12, bytes, sizeof bytes, colour ? 0x1F : 0x07);
    }
    VIOSETCURPOS(6, 26, 0);
    if (strcmp(mode, "typed") == 0)
        return readTyped(colour ? 0x1F : 0x0F);
    if (strcmp(mode, "mouse") == 0) { // mouse reports while waiting for a key
        bool on = VioMouseOn();
        KBDKEYINFO k{};
        do {
            KBDPEEK(&k, 0);
        } while (!(k.status & KBD_STATUS_WAITING));
        int16_t rows = 0, cols = 0;
        VioMouseMotion(&rows, &cols);
        unsigned left = VioMouseReleases(0), right = VioMouseReleases(1);
        KBDCHARIN(&k, 0, 0);
        VioRestoreTerminal();
        printf("mouse %d releases %u %u motion %d %d key %02x\n", on, left, right, rows, cols,
               k.ch);
        return 0;
    }
    if (strcmp(mode, "poll") == 0) { // a polling loop: peeks until a key is waiting
        KBDKEYINFO k{};
        long peeks = 0;
        do
            KBDPEEK(&k, 0), peeks++;
        while (!(k.status & KBD_STATUS_WAITING));
        KBDCHARIN(&k, 0, 0);
        VioRestoreTerminal();
        printf("polled key %02x %02x after %s peeks\n", k.ch, k.scan,
               peeks > 1 ? "several" : "one");
        return 0;
    }
    DOSSLEEP(55); // the first wait: the terminal shows the grid from here on
    printf("kept-output-line\n");
    fflush(stdout);
    if (strcmp(mode, "term") == 0) {
        const char *pidFile = getenv("QV_TEST_PIDFILE");
        if (FILE *f = pidFile ? fopen(pidFile, "w") : nullptr) {
            fprintf(f, "%d\n", int(getpid()));
            fclose(f);
        }
    }
    KBDKEYINFO k{};
    KBDCHARIN(&k, 0, 0);
    if (strcmp(mode, "exit") == 0)
        exit(3);
    if (strcmp(mode, "segv") == 0)
        raise(SIGSEGV);
    printf("key %02x %02x\n", k.ch, k.scan);
    VioRestoreTerminal();
    printf("after-restore\n");
    return 0;
}

#ifndef QV_PROG_IN_TEST
int main(int argc, char **argv) {
    return VioProgMain(argc > 1 ? argv[1] : "frame");
}
#endif
