// ERR: messages to the user (flashed on the last row or boxed at the bottom
// of the screen until a key is pressed) and fatal errors (text on standard
// error, exit status 8).  Also shows the file layer's messages once started.
#include "screen/err.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api.h"
#include "screen/vid.h"
#include "util/file.h"
#include "util/memapi.h"
#include "util/str.h"

uint8_t byErrColor = 0x47;
int32_t errPauseLen = 400;
int16_t errBeepFlag = 1;
const char *errKeyPrompt = "Press a key to continue";
void (*errWaitHook)() = nullptr;
int16_t errLineOnly = 0;

namespace {

constexpr uint16_t BEEP_HZ = 100;
constexpr uint16_t BEEP_MS = 200;

bool errStarted = false; // ErrInit has run: file messages are shown

void beep() {
    if (errBeepFlag != 0)
        DOSBEEP(BEEP_HZ, BEEP_MS);
}

// The status-line form: the last row shows the text for errPauseLen ms and
// is then as before.
void flashMessage(const char *text) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    int16_t last = static_cast<int16_t>(rows - 1);
    uint8_t *save = VidAllocSaveLine(last);
    VidXYClrLnPutStrN(last, 0, cols, text);
    ErrLine(text);
    beep();
    DOSSLEEP(errPauseLen);
    VidRestoreWindow(save);
    MemFree(save);
}

} // namespace

void ErrInit() {
    VIOCONFIGINFO cfg{};
    VidGetConfig(&cfg);
    byErrColor = cfg.adapter == 0 ? 0x70 : 0x47;
    errStarted = true;
}

void ErrFileMessage(const char *text) {
    if (errStarted)
        ErrMessage(text);
    else
        FileMessageToStderr(text);
}

// Line ends inside the text become blanks, those at its end go: one
// message, one line, and no blank it did not have.
void ErrLine(const char *text) {
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
        len--;
    // One write for the line: standard error is unbuffered.
    std::string line(text, len);
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line.push_back('\n');
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void ErrLinePrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StringVFormat(format, args);
    va_end(args);
    ErrLine(text.c_str());
}

uint8_t ErrMessage(const char *text) {
    if (text == nullptr)
        text = "";
    if (errLineOnly != 0) {
        ErrLine(text);
        return VidGetAttr();
    }
    uint8_t saved = VidGetAttr();
    VidSetAttr(byErrColor);
    if (errPauseLen > 0)
        flashMessage(text);
    else
        ErrBoxMessage(text, 1);
    VidSetAttr(saved);
    return saved;
}

// The whole text, however long: a message that names a file in a deep
// directory keeps the name whole on standard error (the box is cut to the
// screen).
uint8_t ErrMessagePrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StringVFormat(format, args);
    va_end(args);
    return ErrMessage(text.c_str());
}

// The box covers the last three rows from column 0 to the longer of text and
// key prompt plus 1 (cut at the last column: the text is then cut too).
void ErrBoxMessage(const char *text, int16_t set) {
    if (text == nullptr)
        text = "";
    uint8_t saved = VidGetAttr();
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    int16_t len = StringLength(text), promptLen = StringLength(errKeyPrompt);
    int16_t right = static_cast<int16_t>((len > promptLen ? len : promptLen) + 1);
    if (right > cols - 1)
        right = static_cast<int16_t>(cols - 1);
    int16_t top = static_cast<int16_t>(rows - 3), bottom = static_cast<int16_t>(rows - 1);
    uint8_t *save = VidAllocSaveWindow(top, 0, bottom, right);
    VidClrWindow(top, 0, bottom, right);
    VidDrawBox(top, 0, bottom, right, set);
    VidXYPutStrN(bottom, 1, static_cast<int16_t>(right - 1), errKeyPrompt);
    VidSetAttr(byErrColor);
    VidXYPutStrN(static_cast<int16_t>(rows - 2), 1, static_cast<int16_t>(right - 1), text);
    VIOSETCURPOS(static_cast<uint16_t>(rows - 2), 1, 0);
    beep();
    if (errWaitHook != nullptr)
        errWaitHook();
    // After the wait: while the terminal shows the grid it keeps standard
    // error, and writes it out once it is put back.
    ErrLine(text);
    VidSetAttr(saved);
    VidRestoreWindow(save);
    MemFree(save);
}

// The fatal line goes to standard error whole, with its line end, so that a
// run whose standard output is redirected still tells why it ended.
void ErrAbend(const char *format, ...) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    VIOSETCURPOS(static_cast<uint16_t>(rows - 1), 0, 0);
    va_list args;
    va_start(args, format);
    std::string text = StringVFormat(format, args);
    va_end(args);
    fflush(stdout);
    ErrLine(text.c_str());
    exit(8);
}

const char *TovErrList(int16_t code) {
    switch (code) {
    case 0: return "Success";
    case 1: return "Error reading file";
    case 2: return "Error writing file";
    default: return "Error code out of bounds";
    }
}
