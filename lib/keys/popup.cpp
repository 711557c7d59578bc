// POPUP: pop-up messages and their stack (see popup.h).  Draws through the
// screen module only; the one key it waits for is read from the keyboard
// itself (KeyGetPC), past any playback and recording.
#include "keys/popup.h"

#include <cstring>

#include "keys/key.h"
#include "platform/api.h"
#include "platform/bytes.h"
#include "screen/vid.h"
#include "util/memapi.h"

int16_t (*popUpGetKey)(uint8_t *scan) = KeyGetPC;

namespace {

const char pressEnter[] = "Press Enter to continue";
constexpr int16_t PRESS_ENTER_LEN = sizeof pressEnter - 1;
constexpr uint8_t PRESS_ENTER_ATTR = 0x07;

int16_t lineCount(const char *const *lines) {
    int16_t n = 0;
    while (lines != nullptr && lines[n] != nullptr && n < INT16_MAX)
        n++;
    return n;
}

int16_t textWidth(const char *text) {
    size_t len = std::strlen(text);
    return static_cast<int16_t>(len < INT16_MAX ? len : INT16_MAX);
}

int16_t longestLine(const char *const *lines, int16_t n) {
    int16_t width = 0;
    for (int16_t i = 0; i < n; i++)
        if (textWidth(lines[i]) > width)
            width = textWidth(lines[i]);
    return width;
}

// The first of length cells starting at pos such that they end inside a
// screen of size cells, never before 0.
int16_t fitStart(int16_t pos, int32_t length, int16_t size) {
    if (pos > size - length)
        pos = static_cast<int16_t>(size - length);
    return pos < 0 ? 0 : pos;
}

int32_t showingTime(const char *const *lines, int16_t n) {
    int32_t total = 0;
    for (int16_t i = 0; i < n; i++)
        total += textWidth(lines[i]);
    return total / 30 * 1000 + 2000;
}

// Writes the prompt on its row, saved first; the save record, or null when
// no memory was had to save the row (the prompt is then not drawn).
uint8_t *showPrompt(int16_t promptRow, int16_t col, int16_t cols) {
    uint8_t *saved = VidAllocSaveLine(promptRow);
    if (saved != nullptr) {
        int16_t room = static_cast<int16_t>(cols - col);
        VidXYAttrPutStrN(promptRow, col, PRESS_ENTER_ATTR,
                         room < PRESS_ENTER_LEN ? room : PRESS_ENTER_LEN, pressEnter);
    }
    return saved;
}

// A new top for the stack, holding the save record of the screen under it.
PopUpEntry *push(PopUpEntry *top, uint8_t *screen) {
    PopUpEntry *entry = static_cast<PopUpEntry *>(MemMallocExit(sizeof(PopUpEntry), "pop_up_msg"));
    entry->screen = screen;
    entry->above = nullptr;
    entry->below = top;
    if (top != nullptr)
        top->above = entry;
    return entry;
}

// Puts the cursor where it stood when the message's screen was saved.
void cursorOfMessage(const PopUpEntry *entry) {
    const uint8_t *s = entry->screen;
    if (s == nullptr)
        return;
    VIOSETCURPOS(get2(s), get2(s + 2), 0);
}

} // namespace

uint8_t *VidDisplayWindow(int16_t row, int16_t col, const char *const *lines) {
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    if (row < 0 || col < 0 || row >= rows || col >= cols)
        return nullptr;
    int16_t n = lineCount(lines);
    if (n > rows - row)
        n = static_cast<int16_t>(rows - row);
    int16_t width = longestLine(lines, n);
    if (width > cols - col)
        width = static_cast<int16_t>(cols - col);
    if (n == 0 || width == 0)
        return nullptr;
    uint8_t *save = VidAllocSaveWindow(row, col, static_cast<int16_t>(row + n - 1),
                                       static_cast<int16_t>(col + width - 1));
    if (save == nullptr)
        return nullptr;
    for (int16_t i = 0; i < n; i++) {
        int16_t len = textWidth(lines[i]);
        VidXYClrNPutStrN(static_cast<int16_t>(row + i), col, width, len < width ? len : width,
                         lines[i]);
    }
    return save;
}

PopUpEntry *PopUpMessage(PopUpEntry *top, int16_t row, int16_t col, const char *const *lines,
                         int16_t type) {
    VIOCURSORINFO shape{};
    VIOGETCURTYPE(&shape, 0);
    int16_t n = lineCount(lines);
    int32_t ms = type == POPUP_TIMED ? showingTime(lines, n) : 0;
    int16_t rows, cols;
    VidScreenSize(&rows, &cols);
    int16_t width = longestLine(lines, n);
    if (type == POPUP_WAIT && width < PRESS_ENTER_LEN)
        width = PRESS_ENTER_LEN;
    row = fitStart(row, n + (type == POPUP_WAIT ? 1 : 0), rows);
    col = fitStart(col, width, cols);

    top = push(top, VidDisplayWindow(row, col, lines));

    uint8_t *prompt = nullptr;
    if (type == POPUP_WAIT)
        prompt = showPrompt(row + n < rows ? static_cast<int16_t>(row + n)
                                           : static_cast<int16_t>(rows - 1),
                            col, cols);
    DOSBEEP(250, 2);
    if (type == POPUP_WAIT) {
        uint8_t scan;
        popUpGetKey(&scan);
        VidRestoreWindow(prompt);
        MemFree(prompt);
    } else if (type == POPUP_TIMED) {
        DOSSLEEP(ms);
    }
    if (type == POPUP_TIMED || type == POPUP_WAIT)
        top = PopUpRemove(top);
    if (top != nullptr)
        cursorOfMessage(top);
    VIOSETCURTYPE(&shape, 0);
    return top;
}

PopUpEntry *PopUpRemove(PopUpEntry *top) {
    if (top == nullptr)
        return nullptr;
    VidRestoreWindow(top->screen);
    MemFree(top->screen);
    PopUpEntry *below = top->below;
    if (below != nullptr)
        below->above = nullptr;
    MemFree(top);
    return below;
}
