// The terminal device (see term.h): the controlling terminal that the
// renderer's bytes are written to, and the keys read from it.
//
// The device state is one static record; the signal handlers touch only
// its plain fields and call only async-signal-safe functions.
#include "platform/term.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int escTimeoutMs = 50; // Esc alone, or the start of a sequence
constexpr int keyQueueSize = 64;
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT,  SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL, SIGABRT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int nHandled = sizeof handledSignals / sizeof handledSignals[0];

const char enterSeq[] = "\x1b[?1049h\x1b[?7l\x1b=";
const char mouseSeq[] = "\x1b[?1003h\x1b[?1006h"; // every motion and button, SGR reports
const char leaveSeq[] = "\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b>\x1b[?1049l";
const char leaveSeqLinux[] =
    "\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?0c\x1b[?7h\x1b>";

struct Device {
    int fd = -1;
    bool opened = false;
    bool shown = false;  // the grid owns the terminal (start to TermRestore)
    bool active = false; // raw mode and alternate screen in effect now
    bool dead = false;   // the terminal went away: no output, keys are Esc
    bool linuxConsole = false;
    bool mono = false;
    struct termios saved {};
    struct termios raw {};
    TermView view{};
    int wake[2] = {-1, -1};     // self-pipe: signals wake the waits
    int kept[3] = {-1, -1, -1}; // fds 1 and 2 as they were while captured
    int captureFd = -1;         // holds standard output while the grid is shown
    uint8_t in[512] = {};
    size_t inLen = 0;
    int64_t lastInputNs = 0;
    KeySeqKey keys[keyQueueSize] = {};
    int keyHead = 0, keyCount = 0;
    KeySeqOptions opt{false, 0x7F};
    struct sigaction oldActions[nHandled] = {};
    bool handlers = false;
    bool mouseOn = false;   // mouse reporting wanted
    bool mouseSeen = false; // lastRow/lastCol hold the last reported place
    int lastRow = 0, lastCol = 0;
    int32_t motionRows = 0, motionCols = 0;
    uint16_t releases[2] = {0, 0};
    int32_t wheel = 0;
    bool followResize = false; // a resize waits for TermTakeResize
    bool resizePending = false;
};

constinit Device dev;
volatile sig_atomic_t sigResized = 0, sigContinued = 0, sigExit = 0, inWait = 0;

void writeAll(const char *p, size_t n) {
    while (n > 0 && !dev.dead) {
        ssize_t w = write(dev.fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = {dev.fd, POLLOUT, 0};
            poll(&pf, 1, 100);
        } else {
            dev.dead = true;
        }
    }
}

void wakeUp() {
    if (dev.wake[1] >= 0) {
        char b = 1;
        ssize_t ignored = write(dev.wake[1], &b, 1);
        (void)ignored;
    }
}

void drainWake() {
    char b[64];
    while (dev.wake[0] >= 0 && read(dev.wake[0], b, sizeof b) > 0) {
    }
}

// True when fd is the controlling terminal (the one /dev/tty opened).
bool sameTerminal(int fd) {
    return isatty(fd) && tcgetsid(fd) >= 0;
}

// Standard output and standard error that go to this terminal are kept in
// an unlinked temporary file while the grid is shown.
void startCapture() {
    fflush(stdout);
    fflush(stderr);
    for (int fd = 1; fd <= 2; fd++) {
        if (!sameTerminal(fd))
            continue;
        if (dev.captureFd < 0) {
            const char *dir = getenv("TMPDIR");
            char path[4096];
            snprintf(path, sizeof path, "%s/qv-outXXXXXX", dir && *dir ? dir : "/tmp");
            dev.captureFd = mkostemp(path, O_CLOEXEC);
            if (dev.captureFd < 0)
                return;
            unlink(path);
        }
        dev.kept[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (dev.kept[fd] >= 0)
            dup2(dev.captureFd, fd);
    }
}

// Puts fds 1 and 2 back and writes out what they received.  Signal-safe.
void endCapture() {
    int target = -1;
    for (int fd = 1; fd <= 2; fd++) {
        if (dev.kept[fd] < 0)
            continue;
        dup2(dev.kept[fd], fd);
        close(dev.kept[fd]);
        dev.kept[fd] = -1;
        target = target < 0 ? fd : target;
    }
    if (dev.captureFd < 0)
        return;
    char b[4096];
    ssize_t n;
    lseek(dev.captureFd, 0, SEEK_SET);
    while (target >= 0 && (n = read(dev.captureFd, b, sizeof b)) > 0)
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(target, b + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            off += w;
        }
    close(dev.captureFd);
    dev.captureFd = -1;
}

// Leaves the grid: the terminal as it was, captured output written out.
// Signal-safe.
void leaveTerminal(bool keepCapture) {
    if (!dev.active)
        return;
    dev.active = false;
    if (dev.linuxConsole)
        writeAll(leaveSeqLinux, sizeof leaveSeqLinux - 1);
    else
        writeAll(leaveSeq, sizeof leaveSeq - 1);
    tcsetattr(dev.fd, TCSANOW, &dev.saved);
    if (!keepCapture)
        endCapture();
}

void enterTerminal() {
    tcsetattr(dev.fd, TCSANOW, &dev.raw);
    writeAll(enterSeq, sizeof enterSeq - 1);
    if (dev.mouseOn)
        writeAll(mouseSeq, sizeof mouseSeq - 1);
    dev.active = true;
}

void setHandler(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void onResize(int) {
    int e = errno;
    sigResized = 1;
    wakeUp();
    errno = e;
}

void onContinue(int) {
    int e = errno;
    if (dev.shown) {
        enterTerminal(); // back from a stop: take the terminal again
        sigContinued = 1;
        wakeUp();
    }
    errno = e;
}

void onStop(int) {
    int e = errno;
    leaveTerminal(true);
    signal(SIGTSTP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    raise(SIGTSTP); // stops here; SIGCONT takes the terminal again
    setHandler(SIGTSTP, onStop);
    errno = e;
}

// Termination and faults: while the program waits for a key or a pause it
// ends through exit() (so every exit handler runs); otherwise the terminal
// is put back here and the signal takes its default course.
void onFatal(int sig) {
    bool polite = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
    if (polite && inWait) {
        sigExit = sig;
        wakeUp();
        return;
    }
    leaveTerminal(false);
    signal(sig, SIG_DFL);
    raise(sig);
}

void installHandlers() {
    if (dev.handlers)
        return;
    for (int i = 0; i < nHandled; i++) {
        int sig = handledSignals[i];
        struct sigaction sa {};
        sa.sa_handler = sig == SIGWINCH  ? onResize
                        : sig == SIGTSTP ? onStop
                        : sig == SIGCONT ? onContinue
                                         : onFatal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &dev.oldActions[i]);
    }
    dev.handlers = true;
}

void removeHandlers() {
    if (!dev.handlers)
        return;
    for (int i = 0; i < nHandled; i++)
        sigaction(handledSignals[i], &dev.oldActions[i], nullptr);
    dev.handlers = false;
}

bool start(bool mono) {
    if (!TermOpen() || dev.dead)
        return false;
    if (tcgetattr(dev.fd, &dev.saved) != 0) {
        dev.dead = true;
        return false;
    }
    uint8_t erase = dev.saved.c_cc[VERASE];
    dev.opt.erase = erase == 0x08 ? 0x08 : 0x7F;
    dev.raw = dev.saved;
    dev.raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    dev.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    dev.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    dev.raw.c_cflag = (dev.raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    dev.raw.c_cc[VMIN] = 1;
    dev.raw.c_cc[VTIME] = 0;
    if (dev.wake[0] < 0 && pipe2(dev.wake, O_NONBLOCK | O_CLOEXEC) != 0)
        dev.wake[0] = dev.wake[1] = -1;
    int16_t rows = 24, cols = 80;
    TermSize(&rows, &cols);
    dev.mono = mono;
    TermViewInit(&dev.view, rows, cols, mono, dev.linuxConsole);
    startCapture();
    installHandlers();
    enterTerminal();
    dev.shown = true;
    return true;
}

void sendUpdate(const TermGrid *g) {
    std::string out;
    TermViewUpdate(&dev.view, g, &out);
    writeAll(out.data(), out.size());
}

// Resizes, returns from a stop and termination requests noted by the
// signal handlers; repaints g when the terminal needs it.
void serviceSignals(const TermGrid *g) {
    drainWake();
    if (sigExit)
        exit(128 + sigExit);
    bool repaint = false;
    if (sigContinued || sigResized) {
        sigContinued = 0;
        sigResized = 0;
        int16_t rows = dev.view.termRows, cols = dev.view.termCols;
        bool changed =
            TermSize(&rows, &cols) && (rows != dev.view.termRows || cols != dev.view.termCols);
        TermViewResize(&dev.view, rows, cols);
        repaint = true;
        if (changed && dev.followResize) {
            dev.resizePending = true;
            repaint = false; // the program lays the grid out again first
        }
    }
    if (repaint && dev.active && g)
        sendUpdate(g);
}

// Waits up to timeoutMs (-1: no limit) for terminal input or a signal;
// true when bytes were read.
bool readInput(int timeoutMs) {
    struct pollfd p[2] = {{dev.fd, POLLIN, 0}, {dev.wake[0], POLLIN, 0}};
    inWait = 1;
    int n = sigExit ? 0 : poll(p, dev.wake[0] >= 0 ? 2 : 1, timeoutMs);
    inWait = 0;
    if (n <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        return false;
    if (dev.inLen == sizeof dev.in)
        return false;
    ssize_t r = read(dev.fd, dev.in + dev.inLen, sizeof dev.in - dev.inLen);
    if (r > 0) {
        dev.inLen += static_cast<size_t>(r);
        dev.lastInputNs = TermNowNs();
        return true;
    }
    if (r == 0 || (errno != EINTR && errno != EAGAIN))
        dev.dead = true; // hung up
    return false;
}

void noteMouse(const KeySeqMouse &m) {
    if (dev.mouseSeen) {
        dev.motionRows += (m.row - dev.lastRow) * 8;
        dev.motionCols += (m.col - dev.lastCol) * 8;
    }
    dev.mouseSeen = true;
    dev.lastRow = m.row;
    dev.lastCol = m.col;
    if ((m.button & 64) != 0 && !m.release && !m.motion) {
        dev.wheel += (m.button & 1) != 0 ? 1 : -1;
        return;
    }
    int button = m.button & 3;
    if (m.release && !m.motion && (button == 0 || button == 2) && dev.releases[button / 2] < 0xFFFF)
        dev.releases[button / 2]++;
}

// Decodes the buffered input into the key queue.
void decodeInput(bool timedOut) {
    size_t pos = 0;
    while (pos < dev.inLen && dev.keyCount < keyQueueSize) {
        KeySeqKey k;
        size_t used = 0;
        KeySeqResult r = KeySeqDecode(dev.in + pos, dev.inLen - pos, timedOut, &dev.opt, &k, &used);
        if (r == KEYSEQ_PARTIAL)
            break;
        KeySeqMouse m;
        if (r == KEYSEQ_KEY)
            dev.keys[(dev.keyHead + dev.keyCount++) % keyQueueSize] = k;
        else if (dev.mouseOn && KeySeqMouseReport(dev.in + pos, used, &m))
            noteMouse(m);
        pos += used ? used : 1;
    }
    memmove(dev.in, dev.in + pos, dev.inLen - pos);
    dev.inLen -= pos;
}

} // namespace

int64_t TermNowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool TermOpen() {
    if (dev.opened)
        return dev.fd >= 0;
    dev.opened = true;
    const char *term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0)
        return false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    dev.fd = fd;
    dev.linuxConsole = term && strcmp(term, "linux") == 0;
    dev.opt.linuxConsole = dev.linuxConsole;
    return true;
}

bool TermSize(int16_t *rows, int16_t *cols) {
    struct winsize ws {};
    if (dev.fd < 0 || ioctl(dev.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    *rows = static_cast<int16_t>(ws.ws_row > 999 ? 999 : ws.ws_row);
    *cols = static_cast<int16_t>(ws.ws_col > 999 ? 999 : ws.ws_col);
    return true;
}

bool TermWithoutColour() {
    const char *t = getenv("TERM");
    if (!t || !*t)
        return true;
    static const char *const plain[] = {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420"};
    for (const char *p : plain)
        if (strcmp(t, p) == 0)
            return true;
    size_t n = strlen(t);
    return strstr(t, "-mono") != nullptr || (n > 2 && strcmp(t + n - 2, "-m") == 0);
}

void TermShow(const TermGrid *g, bool mono) {
    if (!dev.active && !start(mono))
        return;
    if (dev.mono != mono) {
        dev.mono = mono;
        dev.view.mono = mono;
        TermViewResize(&dev.view, dev.view.termRows, dev.view.termCols);
    }
    serviceSignals(nullptr);
    sendUpdate(g);
}

bool TermActive() {
    return dev.active;
}

static TermView *watchedView = nullptr;

void TermNoteScroll(int16_t top, int16_t bottom, int16_t lines, bool up) {
    if (dev.active)
        TermViewNoteScroll(&dev.view, top, bottom, lines, up);
    if (watchedView != nullptr)
        TermViewNoteScroll(watchedView, top, bottom, lines, up);
}

void TermWatchScrolls(TermView *v) {
    watchedView = v;
}

bool TermNextKey(const TermGrid *g, KeySeqKey *key, bool remove, int waitMs) {
    int64_t deadline = waitMs > 0 ? TermNowNs() + static_cast<int64_t>(waitMs) * 1000000 : 0;
    for (;;) {
        serviceSignals(g);
        if (dev.resizePending)
            return false;
        if (dev.keyCount > 0) {
            *key = dev.keys[dev.keyHead];
            if (remove) {
                dev.keyHead = (dev.keyHead + 1) % keyQueueSize;
                dev.keyCount--;
            }
            return true;
        }
        if (dev.dead || dev.fd < 0) {
            *key = KeySeqKey{0x1B, 0x01, 0};
            return true;
        }
        int64_t now = TermNowNs();
        int64_t escLeft = dev.lastInputNs + static_cast<int64_t>(escTimeoutMs) * 1000000 - now;
        if (dev.inLen > 0 && escLeft <= 0) {
            decodeInput(true);
            continue;
        }
        int timeout = -1;
        if (waitMs >= 0)
            timeout = deadline > now ? static_cast<int>((deadline - now + 999999) / 1000000) : 0;
        if (dev.inLen > 0) {
            int esc = static_cast<int>((escLeft + 999999) / 1000000);
            timeout = timeout < 0 || esc < timeout ? esc : timeout;
        }
        if (readInput(timeout))
            decodeInput(false);
        else if (waitMs >= 0 && dev.inLen == 0 && dev.keyCount == 0 && TermNowNs() >= deadline)
            return false;
    }
}

void TermFlushKeys() {
    while (!dev.dead && dev.fd >= 0 && readInput(0))
        dev.inLen = 0;
    dev.inLen = 0;
    dev.keyCount = 0;
}

void TermSleepUntil(const TermGrid *g, int64_t deadlineNs) {
    for (;;) {
        serviceSignals(g);
        int64_t left = deadlineNs - TermNowNs();
        if (left <= 0)
            return;
        struct pollfd p = {dev.wake[0], POLLIN, 0};
        inWait = 1;
        if (!sigExit)
            poll(&p, dev.wake[0] >= 0 ? 1 : 0, static_cast<int>((left + 999999) / 1000000));
        inWait = 0;
    }
}

void TermMouseOn() {
    if (dev.mouseOn)
        return;
    dev.mouseOn = true;
    if (dev.active)
        writeAll(mouseSeq, sizeof mouseSeq - 1);
}

// Reads what the terminal has sent so far, without waiting.
static void readPending() {
    if (!dev.active || dev.dead)
        return;
    while (readInput(0))
        decodeInput(false);
}

uint16_t TermMouseReleases(int button) {
    readPending();
    uint16_t n = dev.releases[button ? 1 : 0];
    dev.releases[button ? 1 : 0] = 0;
    return n;
}

void TermMouseMotion(int16_t *rows, int16_t *cols) {
    readPending();
    auto clip = [](int32_t v) {
        return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    };
    *rows = clip(dev.motionRows);
    *cols = clip(dev.motionCols);
    dev.motionRows = 0;
    dev.motionCols = 0;
}

bool TermMousePointer(int16_t *row, int16_t *col) {
    readPending();
    if (!dev.mouseSeen)
        return false;
    *row = static_cast<int16_t>(dev.lastRow - 1);
    *col = static_cast<int16_t>(dev.lastCol - 1);
    return true;
}

int16_t TermMouseWheel() {
    readPending();
    int32_t w = std::clamp<int32_t>(dev.wheel, -32768, 32767);
    dev.wheel = 0;
    return static_cast<int16_t>(w);
}

void TermFollowResize(bool on) {
    dev.followResize = on;
    if (!on)
        dev.resizePending = false;
}

bool TermTakeResize(int16_t *rows, int16_t *cols) {
    if (!dev.resizePending)
        return false;
    dev.resizePending = false;
    *rows = dev.view.termRows;
    *cols = dev.view.termCols;
    return true;
}

void TermBell() {
    if (dev.active)
        writeAll("\a", 1);
}

void TermRestore() {
    if (!dev.active)
        return;
    fflush(stdout);
    fflush(stderr);
    leaveTerminal(false);
    dev.shown = false;
    removeHandlers();
    TermViewResize(&dev.view, dev.view.termRows, dev.view.termCols);
}
