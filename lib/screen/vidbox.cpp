// VIDBOX: multi-line texts shown in framed boxes.  The screen under a box
// is saved and handed to the caller; the box is drawn in the current
// attribute.
#include "screen/vidbox.h"

#include <cstring>

#include "platform/api.h"
#include "screen/vid.h"

namespace {

// Length of the line that starts at p: up to its newline or the text's end.
int16_t lineLen(const char *p) {
    const char *nl = strchr(p, '\n');
    size_t len = nl != nullptr ? static_cast<size_t>(nl - p) : strlen(p);
    return static_cast<int16_t>(len > 0x7FFF ? 0x7FFF : len);
}

} // namespace

// Every piece up to a newline (or the end) is a line; a newline at the very
// end adds none.
void VidSizeMessage(const char *text, int16_t *lines, int16_t *width) {
    *lines = 0;
    *width = 0;
    if (text == nullptr)
        return;
    for (const char *p = text; *p != '\0';) {
        int16_t len = lineLen(p);
        (*lines)++;
        if (len > *width)
            *width = len;
        p += len;
        if (*p == '\n')
            p++;
    }
}

// The box is top = row - 1 (at most rows - lines - 2, compared unsigned, so
// that it ends on the last row at the lowest) and left = col (moved left so
// that it ends on the last column).  A text too large for the screen is cut
// to fit instead of giving a box outside it.
uint8_t *VidXYBoxMessage(int16_t row, int16_t col, const char *text, int16_t set) {
    int16_t lines, width, rows, cols;
    VidSizeMessage(text, &lines, &width);
    VidScreenSize(&rows, &cols);
    if (lines > rows - 2)
        lines = static_cast<int16_t>(rows - 2);
    if (width > cols - 2)
        width = static_cast<int16_t>(cols - 2);
    uint16_t top = static_cast<uint16_t>(row - 1);
    uint16_t lowest = static_cast<uint16_t>(rows - lines - 2);
    if (top > lowest)
        top = lowest;
    int16_t left = col;
    if (col + width + 2 > cols - 1)
        left = static_cast<int16_t>(cols - width - 2);
    if (left < 0)
        left = 0;
    int16_t boxTop = static_cast<int16_t>(top);
    int16_t bottom = static_cast<int16_t>(boxTop + lines + 1);
    int16_t right = static_cast<int16_t>(left + width + 1);
    uint8_t *save = VidAllocSaveWindow(boxTop, left, bottom, right);
    VidClrWindow(boxTop, left, bottom, right);
    VidDrawBox(boxTop, left, bottom, right, set);
    const char *p = text;
    for (int16_t i = 0; i < lines; i++) {
        int16_t len = lineLen(p);
        VidXYPutStrN(static_cast<int16_t>(boxTop + 1 + i), static_cast<int16_t>(left + 1),
                     len < width ? len : width, p);
        p += len;
        if (*p == '\n')
            p++;
    }
    VIOSETCURPOS(static_cast<uint16_t>(boxTop + 1), static_cast<uint16_t>(left + 1), 0);
    return save;
}

// Centred: the text one column right of the exact centre, the box one row
// above its text.
uint8_t *VidBoxMessage(const char *text, int16_t set) {
    int16_t lines, width, rows, cols;
    VidSizeMessage(text, &lines, &width);
    VidScreenSize(&rows, &cols);
    return VidXYBoxMessage(static_cast<int16_t>((rows - lines) / 2),
                           static_cast<int16_t>((cols - width) / 2), text, set);
}
