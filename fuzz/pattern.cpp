// Fuzz target for the pattern engine: the input is a pattern text and a
// line, separated by the first NUL byte.  The pattern is compiled (syntax
// errors are fine) and matched at every position of the line.  Patterns
// and lines are kept short and repetitions few, because the matcher
// backtracks and a long run of nested repetitions takes exponential time
// by design; what is looked for is memory safety, not speed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "forms/iou.h"
#include "platform/headless.h"
#include "screen/err.h"

static void Once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    HeadlessStart(25, 80, 3);
    errPauseLen = -1;
    errBeepFlag = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Once();
    const char *text = reinterpret_cast<const char *>(data);
    size_t split = strnlen(text, size);
    std::string pattern(text, split);
    std::string line = split < size ? std::string(text + split + 1, size - split - 1) : "";
    if (pattern.size() > 300 || line.size() > 32)
        return 0;
    size_t repeats = 0;
    for (char c : pattern)
        repeats += c == '*' || c == '+' || c == '-';
    if (repeats > 4)
        return 0;
    line = line.substr(0, strnlen(line.c_str(), line.size()));
    patbufmaxlen = static_cast<int16_t>(pattern.size() % 2 == 0 ? 255 : 16 + pattern.size() % 64);
    char patbuf[256];
    std::memset(patbuf, 0, sizeof patbuf);
    for (int16_t fold = 0; fold <= 1; fold++) {
        case_search_flag = fold;
        if (compile(pattern.c_str(), patbuf) < 0)
            break;
        const char *start = line.c_str();
        const char *end = start + line.size();
        for (const char *at = start; at <= end; at++) {
            const char *after = pmatch(at, patbuf, end, start);
            if (after != nullptr && (after < at || after > end))
                __builtin_trap();
        }
    }
    patbufmaxlen = 255;
    case_search_flag = 1;
    return 0;
}
