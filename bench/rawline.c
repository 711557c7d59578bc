/* The floor of the example application's start: a C program that opens
 * the terminal, puts it in raw mode, clears it and draws one line, then
 * puts the terminal back and ends. */
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 1;
    struct termios saved, raw;
    if (tcgetattr(fd, &saved) != 0)
        return 1;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    static const char line[] = "\x1b[H\x1b[2JAdd   List   Quit";
    if (write(fd, line, strlen(line)) < 0)
        return 1;
    tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return 0;
}
