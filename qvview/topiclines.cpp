// TOPICLINES: line addresses of a topic and the search in its shown text
// (see topiclines.h).
#include "topiclines.h"

#include <algorithm>
#include <cstring>

#include "help/xbtree.h"
#include "platform/bytes.h"
#include "viewer/hlptext.h"

namespace {

// The shown text of a line as read, lower-cased.
std::string ShownLower(const char *line) {
    char shown[HLP_WORK_LINE];
    int16_t n = HlpShownText(line, static_cast<int16_t>(std::strlen(line)), shown,
                             static_cast<int16_t>(sizeof shown));
    std::string s(shown, static_cast<size_t>(n));
    for (char &c : s)
        c = AsciiLower(c);
    return s;
}

} // namespace

void TopicLinesRead(Hlp *hlp, HlpTopicPos *pos, TopicLines *lines) {
    lines->at.clear();
    lines->lower.clear();
    char buf[HLP_TITLE_BUFFER];
    // The reader writes a NUL into the buffer whenever it delivers a line:
    // a buffer without one means the topic has no (further) line.
    for (int32_t at = HlpTopicFirstLine(hlp, pos); at != -1;) {
        std::memset(buf, 1, sizeof buf);
        int32_t next = HlpGetNextLine(hlp, at, buf, &pos->location);
        if (std::memchr(buf, 0, sizeof buf) == nullptr)
            break;
        lines->at.push_back(at);
        lines->lower.push_back(ShownLower(buf));
        at = next > at ? next : -1;
    }
}

int32_t TopicLineIndex(const TopicLines &lines, int32_t address) {
    auto it = std::upper_bound(lines.at.begin(), lines.at.end(), address);
    return it == lines.at.begin() ? 0 : static_cast<int32_t>(it - lines.at.begin() - 1);
}

namespace {

// The first match at a column of at least lo and below hi, or (last) the
// last one; -1 when none.
int16_t MatchIn(const std::string &text, const std::string &word, int32_t lo, int32_t hi,
                bool last) {
    int32_t found = -1;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        auto c = static_cast<int32_t>(at);
        if (c >= hi)
            break;
        if (c < lo)
            continue;
        found = c;
        if (!last)
            break;
    }
    return static_cast<int16_t>(found);
}

} // namespace

TopicMatch TopicFind(const TopicLines &lines, const std::string &word, int32_t from, int16_t col,
                     bool forward) {
    auto n = static_cast<int32_t>(lines.lower.size());
    if (n == 0 || word.empty())
        return {-1, 0, false};
    from = std::clamp(from, 0, n - 1);
    std::string key = word;
    for (char &c : key)
        c = AsciiLower(c);
    constexpr int32_t NONE = -1, END = 0x7FFF;
    // The start line is looked at twice: its part after the cursor first,
    // its part before it last (and the other way round backwards).
    for (int32_t k = 0; k <= n; k++) {
        int32_t i = forward ? (from + k) % n : ((from - k) % n + n) % n;
        int32_t lo = 0, hi = END;
        if (k == 0)
            (forward ? lo : hi) = col;
        else if (k == n)
            (forward ? hi : lo) = col;
        int16_t c = MatchIn(lines.lower[static_cast<size_t>(i)], key, lo, hi, !forward);
        if (c != NONE)
            return {i, c, forward ? i < from || (k == n) : i > from || (k == n)};
    }
    return {-1, 0, false};
}
