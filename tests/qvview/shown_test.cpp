// qvview prints what its window shows: a topic holding every form of
// reference phrase, malformed codes, attribute codes, a heading and tabs
// is printed (in process) and shown in the viewer on the headless screen,
// and each printed line equals the window's row for it, glyph for glyph,
// as well as the text the case table expects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../qvview/view.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "util/tab.h"
#include "qvview_e2e.h"

namespace {

using namespace qvv;

// Each case: a line of the topic Cases as written, and as shown (with tab
// stops every 8 columns).
struct Case {
    const char *written;
    const char *shown;
};
const Case CASES[] = {
    {"Press %Tenter_key=Enter%T to go on", "Press Enter to go on"},
    {"  %Tbeta:Far=Far away%T   across volumes", "  Far away   across volumes"},
    {"%TGetting started%T and %Tsee: notes%T", "Getting started and see: notes"},
    {"%Tabc unterminated", "%Tabc unterminated"},
    {"%Tabc%X and %Tabc%%Tx%T", "%Tabc%X and %Tabc%x"},
    {"100% sure, ends in %", "100% sure, ends in %"},
    {"%Bbold%B, %kblink%K, %A4Fred%V and cut %A4", "bold, blink, red and cut "},
    // A heading's 0xFF stands for its four-character attribute code when
    // tabs are expanded, and the codes before a tab count as columns.
    {"\xFFHeading\tafter a tab", "Heading     after a tab"},
    {"%TName=ab%T\tcolumn", "ab     column"},
    {"Name\tcolumn", "Name    column"},
    {"\x01 \xC9\xCD\xBB glyphs", "\u263A \u2554\u2550\u2557 glyphs"},
};

std::vector<std::vector<std::string>> shots;
void Shoot(uint8_t, uint8_t) {
    std::vector<std::string> rows;
    for (int16_t r = 0; r < 25; r++)
        rows.push_back(HeadlessRowText(r));
    shots.push_back(rows);
}

std::string Glyphs(const std::string &bytes) {
    std::string text;
    ViewAppendGlyphs(&text, bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

std::string TrimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class Shown : public ViewingHere {
protected:
    void SetUp() override {
        Viewing::SetUp();
        std::string source = "+++ Cases\n";
        for (const Case &c : CASES)
            source += std::string(c.written) + "\n";
        Write("cases.txt", source + "---\n");
        ASSERT_EQ(Qvvol({"help", "cases=CASES.QVD", "cases.txt", "/B"}).status, 0);
        std::memset(hardTabStops, 0, sizeof hardTabStops);
        for (int c = 8; c <= 248; c += 8)
            hardTabStops[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        shots.clear();
        OpenHere();
        keyHooks.journalRecord = Shoot;
    }
    void TearDown() override {
        std::memset(hardTabStops, 0, sizeof hardTabStops);
        ViewingHere::TearDown();
    }
};

TEST_F(Shown, PrintedLinesAreTheWindowsRows) {
    const ViewTarget target{"cases", "Cases"};
    std::string printed;
    ASSERT_EQ(ViewPrintText(hlp, target, &printed), QVVIEW_OK);
    ASSERT_EQ(HeadlessPushKeyNames("Esc"), 0);
    ASSERT_EQ(ViewShow(hlp, target), QVVIEW_OK);
    // The screen as the Esc was read: the window over rows 0 to 23, its
    // title on the top border, the lines from row 1 on, inside columns 1
    // to 78.
    ASSERT_EQ(shots.size(), 1u);
    const std::vector<std::string> &screen = shots[0];
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = printed.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(printed.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(CASES) + 1) << printed;
    EXPECT_NE(screen[0].find("\xCD" + lines[0] + "\xCD"), std::string::npos) << screen[0];
    for (size_t i = 0; i < std::size(CASES); i++) {
        std::string row = TrimRight(screen[i + 1].substr(1, 78));
        EXPECT_EQ(TrimRight(lines[i + 1]), Glyphs(row)) << CASES[i].written;
        EXPECT_EQ(lines[i + 1], CASES[i].shown) << CASES[i].written;
    }
    EXPECT_EQ(TrimRight(screen[std::size(CASES) + 1].substr(1, 78)), "");
}

} // namespace
