// Fuzz target for the topic text codes: the first four bytes choose the
// window's width, the cursor column, the adapter and the tab stops; the
// rest is one topic line.  The line is drawn and scanned on the cursor row
// and off it, and its shown text and its manual text are made into buffers
// of several sizes.  Checked: the phrase map of a drawing and of a scan
// agree, every phrase number in it is a phrase of the line, the targets lie
// in the work line, the shown text is the drawn row (cut at the window's
// edge) and leaves the work line alone, the printed texts fit their
// buffers, and nothing outside the window is drawn.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "viewer/hlptext.h"
#include "platform/headless.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "util/tab.h"

static void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

static bool InWorkLine(const char *p, int16_t n) {
    if (p == nullptr)
        return n == 0;
    return p >= szWorkLine && n >= 0 && p + n <= szWorkLine + HLP_WORK_LINE;
}

static void Analyze(Window *win, const std::string &line) {
    int16_t len = static_cast<int16_t>(line.size());
    HlpShowLine(win, win->curRow, win->inner.left, len, line.data());
    uint8_t drawn[HLP_WORK_LINE];
    std::memcpy(drawn, abRefMap, sizeof drawn);
    int16_t count = iTopicCount;
    Check(InWorkLine(pszCurTopic, iCurTopicLen) && InWorkLine(pszCurSymbol, iCurSymbolLen));
    HlpScanLine(win, win->curRow, win->inner.left, len, line.data());
    Check(iTopicCount == count && std::memcmp(drawn, abRefMap, sizeof drawn) == 0);
    for (uint8_t k : drawn)
        Check(k <= count);
    HlpShowLine(win, win->inner.top, win->inner.left, len, line.data());
    Check(iTopicCount == count && std::memcmp(drawn, abRefMap, sizeof drawn) == 0);
}

// The row the line was last drawn on (inside top) against its shown text.
static void CheckShown(Window *win, const std::string &line) {
    char before[HLP_WORK_LINE];
    std::memcpy(before, szWorkLine, sizeof before);
    char shown[256];
    int16_t n = HlpShownText(line.data(), static_cast<int16_t>(line.size()), shown, sizeof shown);
    Check(std::memcmp(before, szWorkLine, sizeof before) == 0);
    size_t width = static_cast<size_t>(win->inner.right - win->inner.left + 1);
    std::string want(shown, static_cast<size_t>(n));
    want.resize(width > want.size() ? width : want.size(), ' ');
    Check(HeadlessRowText(win->inner.top)
              .compare(static_cast<size_t>(win->inner.left), width, want, 0, width) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    HeadlessStart(25, 80, data[2] & 1);
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (int c = 1 + data[3] % 16; data[3] >= 16 && c < 255; c += 1 + data[3] % 16)
        hardTabStops[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    WinRect r{2, 5, static_cast<int16_t>(7 + data[0] % 73), 10};
    Window *win = WinNew(&r, 0x17, nullptr, nullptr, nullptr, nullptr);
    win->refAttr = 0x1E;
    win->selAttr = 0x4F;
    win->headAttr = static_cast<uint8_t>(data[2]);
    win->curRow = 5;
    win->curCol =
        static_cast<int16_t>(win->inner.left + data[1] % (win->inner.right - win->inner.left + 1));
    VidSetAttr(0x17);
    std::string before = HeadlessRowText(5);
    std::string line(reinterpret_cast<const char *>(data + 4), size - 4);
    Analyze(win, line);
    std::string after = HeadlessRowText(5);
    Check(after.compare(0, size_t(win->inner.left), before, 0, size_t(win->inner.left)) == 0);
    Check(after.compare(size_t(win->inner.right + 1), std::string::npos, before,
                        size_t(win->inner.right + 1), std::string::npos) == 0);
    Check(VidGetAttr() == 0x17);
    CheckShown(win, line);
    for (int16_t outSize : {1, 2, 17, 256}) {
        char out[256];
        int16_t n = HlpRemoveCodes(line.data(), static_cast<int16_t>(line.size()), out, outSize);
        Check(n >= 0 && n < outSize && out[n] == '\0');
        n = HlpShownText(line.data(), static_cast<int16_t>(line.size()), out, outSize);
        Check(n >= 0 && n < outSize && out[n] == '\0');
    }
    WinFree(win);
    return 0;
}
