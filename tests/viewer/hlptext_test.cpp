// Topic text codes on the headless grid: what a line shows, in which
// attributes, which columns its phrases take on the cursor row and which
// target the selected one names; the text a row shows, as printed by the
// reader; and the manual's plain text of a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "viewer/hlptext.h"
#include "platform/headless.h"
#include "screen/vid.h"
#include "screen/win.h"
#include "util/tab.h"

namespace {

// Runs marked-up topic lines through the viewer's drawing, scanning and text-extracting calls and
// compares what they leave behind. The window tests share a fixture: Start puts a framed window on
// the headless screen, Show or Scan feeds it a line, and small readers turn the screen cells and
// the viewer's globals into strings that can be compared at a glance. Those globals (the tab
// stops, the phrase map, the current target and the phrase count) outlive a test, so whatever
// depends on them has to be set first. The later tests use the drawn row as the reference for the
// calls that give text, runs or phrases without drawing.
constexpr uint8_t ATTR = 0x17, REF = 0x1E, SEL = 0x4F, HEAD = 0x3E;

// Strips the codes from one line and checks that the returned length matches the terminated text.
// outSize may not exceed the 300 bytes of out, and must be at least 1: with 0 nothing is written
// and strlen would read an unset buffer, so that case calls HlpRemoveCodes directly.
std::string Plain(const std::string &line, int16_t outSize = 256) {
    char out[300];
    int16_t n = HlpRemoveCodes(line.data(), static_cast<int16_t>(line.size()), out, outSize);
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(out)));
    return out;
}

// The stops are a bit map with one bit per column counted from 0, highest bit first. Column 8 is
// bit 0x80 of byte 1 and column 248 is bit 0x80 of byte 31, so bytes 1 to 31 each end up as 0x80.
void SetStopsEvery8() {
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (int c = 8; c <= 248; c += 8)
        hardTabStops[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
}

TEST(RemoveCodes, PrintsTheTextOfEachForm) {
    // A raw line and the text expected once its codes are gone. A phrase keeps its whole inner
    // text here, target included, unlike the drawn row, which shows what follows the equals sign.
    struct Case {
        std::string line, printed;
    } cases[] = {
        {"Press %Tenter_key=Enter%T to go on", "Press enter_key=Enter to go on"},
        {"%Tkeys:enter_key=Enter%T", "keys:enter_key=Enter"},
        {"%TGetting started%T", "Getting started"},
        {"%Bthick%B and %A1Ecolour%V", "thick and colour"},
        {"%bthin%b %kblink%K %a4fred%v", "thin blink red"},
        {"100% sure", "100 sure"}, // every format character goes
        {"ends in %", "ends in "},
        {"%%B", ""}, // the second one starts a code
        {"%Tabc", "abc"},
        {"%Tabc%X", "abcX"},
        {"cut %A4", "cut "},
        {"\xFFTitle of it", "Title of it"},
        {"\xFF", ""},
        {"", ""},
        {"a\tb", "a\tb"}, // no hard tab stops
    };
    // The stops are global and may still be set by an earlier test; the last case needs them empty
    // for its tab to survive.
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (const Case &c : cases)
        EXPECT_EQ(Plain(c.line), c.printed) << c.line;
}

TEST(RemoveCodes, ExpandsTabsAtTheStopsAndKeepsToTheBuffers) {
    SetStopsEvery8();
    // The tab at column 3 becomes five blanks, up to column 8.
    EXPECT_EQ(Plain("abc\tx"), "abc     x");
    // The raw line has six characters before the tab, so the tab becomes two blanks to reach
    // column 8; once the two codes are removed, ab is followed by those two blanks.
    EXPECT_EQ(Plain("%Bab%B\tx"), "ab  x"); // codes count as columns: tabs go first
    std::memset(hardTabStops, 0, sizeof hardTabStops);

    // A size of 4 leaves room for three characters and the terminator.
    EXPECT_EQ(Plain("abcdef", 4), "abc");
    char out[4] = {'x', 'x', 'x', 'x'};
    // With no room at all, not even a terminator is written, which the untouched x shows. A
    // negative length, below, counts as an empty line and does write the terminator.
    EXPECT_EQ(HlpRemoveCodes("abc", 3, out, 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(HlpRemoveCodes("abc", -5, out, 4), 0);
    EXPECT_STREQ(out, "");

    // The line is 255 bytes long: dropping the heading mark leaves all 254 letters. The 400-letter
    // line below is cut to 255 although the output has room for 299, so that limit does not come
    // from outSize.
    std::string heading = "\xFF" + std::string(254, 'h');
    EXPECT_EQ(Plain(heading), std::string(254, 'h'));
    std::string tooLong(400, 'z');
    EXPECT_EQ(Plain(tooLong, 300).size(), 255u);
}

// A window over rows 2 to 12, columns 0 to 79: inside rows 3 to 11,
// columns 1 to 78.  Lines are drawn at inside left.
class Text : public ::testing::Test {
protected:
    Window *win = nullptr;
    // Adapter 1 gives the colour screen and 0 the monochrome one. The win pointer is overwritten
    // without freeing, so a test that calls this again must first free the window SetUp made. The
    // attributes go back to the constants above, and the cursor to row 3, column 1, which makes
    // row 3 the cursor row and the others plain rows.
    void Start(int16_t adapter, int16_t left = 0, int16_t right = 79) {
        HeadlessStart(25, 80, adapter);
        std::memset(hardTabStops, 0, sizeof hardTabStops);
        WinRect r{2, left, right, 12};
        win = WinNew(&r, ATTR, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(win, nullptr);
        win->refAttr = REF;
        win->selAttr = SEL;
        win->headAttr = HEAD;
        win->curRow = 3;
        win->curCol = 1;
        VidSetAttr(ATTR);
        WinDisplay(win);
    }
    void SetUp() override { Start(1); }
    // Expects win to hold a live window, so a test that frees it has to call Start again before it
    // ends.
    void TearDown() override {
        WinFree(win);
        HeadlessReset();
    }
    // Draws the line from the inside's left column and returns its number of phrases. The length
    // is passed separately, so zero bytes inside the line are handed over too.
    int16_t Show(int16_t row, const std::string &line) {
        return HlpShowLine(win, row, win->inner.left, static_cast<int16_t>(line.size()),
                           line.data());
    }
    // Takes the same arguments as Show, but works out the phrase map and target without touching
    // the screen.
    int16_t Scan(int16_t row, const std::string &line) {
        return HlpScanLine(win, row, win->inner.left, static_cast<int16_t>(line.size()),
                           line.data());
    }
    // The row's inside as characters.
    std::string Row(int16_t row, int16_t n = 78) {
        return HeadlessRowText(row).substr(static_cast<size_t>(win->inner.left),
                                           static_cast<size_t>(n));
    }
    // The row's inside as one letter per cell: . window, r phrase, s
    // selected, h heading, anything else as two hex digits in brackets.
    std::string Looks(int16_t row, int16_t n) {
        // A cell with another attribute adds four characters, such as [1F], so the result can be
        // longer than n.
        std::string out;
        for (int16_t c = win->inner.left; c < win->inner.left + n; c++) {
            uint8_t a = HeadlessAttr(row, c);
            if (a == ATTR)
                out += '.';
            else if (a == REF)
                out += 'r';
            else if (a == SEL)
                out += 's';
            else if (a == HEAD)
                out += 'h';
            else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "[%02X]", a);
                out += hex;
            }
        }
        return out;
    }
    // One digit per inside column: 0 for no phrase, otherwise the phrase's number in the line. It
    // is readable up to nine phrases; beyond that, tests look at abRefMap itself.
    std::string Map(int16_t n) {
        std::string out;
        for (int16_t c = win->inner.left; c < win->inner.left + n; c++)
            out += static_cast<char>('0' + abRefMap[c]);
        return out;
    }
    // The target points into a longer text and has no terminator of its own, so its length must be
    // used. A null pointer reads as (none), which keeps "nothing selected" apart from a selected
    // phrase whose topic is empty.
    static std::string Target() {
        return pszCurTopic == nullptr ? "(none)" : std::string(pszCurTopic, size_t(iCurTopicLen));
    }
    // Reads (none) both when no phrase is selected and when the selected one names no volume.
    static std::string Volume() {
        return pszCurSymbol == nullptr ? "(none)"
                                       : std::string(pszCurSymbol, size_t(iCurSymbolLen));
    }
};

TEST_F(Text, PhraseAwayFromTheCursorShowsInRefAttr) {
    // Recognisable values are planted in the map and the target so that a write by the drawing
    // below would show.
    std::memset(abRefMap, 7, sizeof abRefMap);
    pszCurTopic = szWorkLine;
    iCurTopicLen = 3;
    EXPECT_EQ(Show(5, "Press %Tenter_key=Enter%T to go on"), 1);
    EXPECT_EQ(Row(5, 22), "Press Enter to go on  ");
    EXPECT_EQ(Looks(5, 22), "......rrrrr...........");
    EXPECT_EQ(iTopicCount, 1);
    EXPECT_EQ(aiRowRefCount[5], 1);
    // Drawing a phrase changes the current attribute, and it must be back at the window's for
    // whatever is drawn next.
    EXPECT_EQ(VidGetAttr(), ATTR);
    // Another row than the cursor's leaves the map and the targets alone.
    EXPECT_EQ(abRefMap[1], 7);
    EXPECT_EQ(pszCurTopic, szWorkLine);
    EXPECT_EQ(iCurTopicLen, 3);
}

TEST_F(Text, PhraseUnderTheCursorIsSelectedAndNamesItsTarget) {
    win->curCol = 8; // on the n of Enter
    EXPECT_EQ(Show(3, "Press %Tenter_key=Enter%T to go on"), 1);
    EXPECT_EQ(Row(3, 20), "Press Enter to go on");
    EXPECT_EQ(Looks(3, 20), "......sssss.........");
    // "Press " fills columns 1 to 6, so Enter takes columns 7 to 11, which are positions 6 to 10
    // of this string.
    EXPECT_EQ(Map(20), "00000011111000000000");
    EXPECT_EQ(Target(), "enter_key");
    EXPECT_EQ(Volume(), "(none)");

    // The target from the first drawing is still set here. Redrawing with the cursor off the
    // phrase has to clear it, while the map stays the same because it depends on the row and not
    // on the column.
    win->curCol = 2; // on the row, not on the phrase
    Show(3, "Press %Tenter_key=Enter%T to go on");
    EXPECT_EQ(Looks(3, 20), "......rrrrr.........");
    EXPECT_EQ(Map(20), "00000011111000000000");
    EXPECT_EQ(Target(), "(none)");
}

TEST_F(Text, TargetsOfEachForm) {
    // The first equals sign parts the target from the shown text, and the first colon before it
    // parts the volume from the topic: v:w:t=x gives volume v, topic w:t and text x. Without an
    // equals sign the colon belongs to the topic, as in "see: notes".
    struct Case {
        std::string line, shown, topic, volume;
    } cases[] = {
        {"%Tkeys:enter_key=Enter%T", "Enter", "enter_key", "keys"},
        {"%TGetting started%T", "Getting started", "Getting started", "(none)"},
        {"%Tsee: notes%T", "see: notes", "see: notes", "(none)"},
        {"%Ta=b=c%T", "b=c", "a", "(none)"},
        {"%Tv:w:t=x%T", "x", "w:t", "v"},
        {"%T=empty%T", "empty", "", "(none)"},
        {"%tlower%t", "lower", "lower", "(none)"},
    };
    for (const Case &c : cases) {
        // The phrase starts the line, so column 1 puts the cursor on it and selects it.
        win->curCol = 1;
        EXPECT_EQ(Show(3, c.line), 1) << c.line;
        EXPECT_EQ(Row(3, int16_t(c.shown.size() + 1)), c.shown + " ") << c.line;
        EXPECT_EQ(Looks(3, int16_t(c.shown.size())), std::string(c.shown.size(), 's')) << c.line;
        EXPECT_EQ(Target(), c.topic) << c.line;
        EXPECT_EQ(Volume(), c.volume) << c.line;
    }
}

TEST_F(Text, MalformedCodesShowAsText) {
    // A percent sign that begins no complete code is drawn as it stands, where HlpRemoveCodes
    // drops it. In %Tabc%%Tx%T the first %T finds no closing one before another code, so it stays
    // text, and x becomes the line's one phrase. An attribute code cut short by the end of the
    // line is not shown.
    struct Case {
        std::string line, shown;
    } cases[] = {
        {"100% sure", "100% sure"}, {"ends in %", "ends in %"}, {"%Tabc", "%Tabc"},
        {"%Tabc%X", "%Tabc%X"},     {"%Ta=bc", "%Ta=bc"},       {"%Tabc%%Tx%T", "%Tabc%x"},
        {"%Q%%Bz", "%Q%z"},         {"cut %A4", "cut "},
    };
    for (const Case &c : cases) {
        int16_t n = Show(4, c.line);
        // The two extra blanks show that nothing of the line follows the expected text.
        EXPECT_EQ(Row(4, int16_t(c.shown.size() + 2)), c.shown + "  ") << c.line;
        EXPECT_EQ(n, c.line == "%Tabc%%Tx%T" ? 1 : 0) << c.line;
    }
}

TEST_F(Text, BoldFlipsAndPhrasesEndOnTheBaseAttribute) {
    // Bold flips bit 0x08, turning 0x17 into 0x1F. The phrase ends on 0x17 and not on the bold it
    // interrupted, so " after" is plain and the second %B switches bold on for " plain".
    Show(4, "%Bstrong %Tx%T after%B plain");
    EXPECT_EQ(Row(4, 22), "strong x after plain  ");
    EXPECT_EQ(Looks(4, 22), "[1F][1F][1F][1F][1F][1F][1F]r......[1F][1F][1F][1F][1F][1F]..");
    // Blink flips bit 0x80, so 0x17 becomes 0x97 for the b, and %V brings the window's attribute
    // back.
    Show(5, "a%Kb%Vc");
    EXPECT_EQ(Looks(5, 3), ".[97].");
    EXPECT_EQ(VidGetAttr(), ATTR);
}

TEST_F(Text, AttributeCodesTakeEffectOnColourOnly) {
    // Two hex digits follow the code letter: 4F is taken from "4Fred", leaving red, and 1e from
    // "1ey", leaving y.
    Show(4, "x%A4Fred%a1ey");
    EXPECT_EQ(Row(4, 6), "xredy ");
    EXPECT_EQ(Looks(4, 6), ".sssr."); // 0x4F is SEL
    // On the monochrome adapter the code and its digits still vanish from the text, but the
    // attribute does not change.
    WinFree(win);
    Start(0);
    Show(4, "x%A4Fred");
    EXPECT_EQ(Row(4, 5), "xred ");
    EXPECT_EQ(Looks(4, 5), ".....");
    EXPECT_EQ(VidGetAttr(), ATTR);
}

TEST_F(Text, HeadingsOnColourAndMonochrome) {
    win->headAttr = 0x1E;
    Show(4, "\xFFIntroduction");
    EXPECT_EQ(Row(4, 14), "Introduction  ");
    EXPECT_EQ(Looks(4, 12), "rrrrrrrrrrrr"); // 0x1E, the same byte as REF
    WinFree(win);
    Start(0);
    // Start has put HEAD back, so the heading attribute is set again; on this adapter the heading
    // is still drawn in the window's own attribute.
    win->headAttr = 0x1E;
    Show(4, "\xFFIntroduction");
    EXPECT_EQ(Row(4, 14), "Introduction  ");
    EXPECT_EQ(Looks(4, 14), "..............");
}

TEST_F(Text, TabsExpandOnlyAtHardStops) {
    // With no stops set, the tab is drawn as one cell holding the tab character.
    Show(4, "ab\tcd");
    EXPECT_EQ(Row(4, 6), "ab\tcd ");
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    for (int c = 8; c <= 248; c += 8)
        hardTabStops[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    // The tab widens ab to eight cells, which puts cd on columns 9 and 10 and the cursor on its
    // first letter.
    win->curCol = 9;
    Show(3, "ab\t%Tcd%T");
    EXPECT_EQ(Row(3, 11), "ab      cd ");
    EXPECT_EQ(Map(11), "00000000110");
    std::memset(hardTabStops, 0, sizeof hardTabStops);
}

TEST_F(Text, DrawnRowIsClearedToTheInsideEdgeOnly) {
    // Fills the whole row, frame included, so that cells the drawing leaves alone stay visible as
    // Z: columns 0 and 79 keep theirs, and 1 to 78 are overwritten.
    VidXYPutCharN(4, 0, 'Z', 80);
    Show(4, "short");
    std::string row = HeadlessRowText(4);
    EXPECT_EQ(row.substr(0, 8), "Zshort  ");
    EXPECT_EQ(row.substr(78, 2), " Z");
}

TEST_F(Text, ScanGivesTheMapOfTheDrawing) {
    const std::string line = "one %Ta%T two %Tbb=B%T three %Tc%T";
    // Column 11 is the first cell of bb: "one " ends at 4, a is at 5 and " two " ends at 10.
    win->curCol = 11;
    Show(3, line);
    std::string drawn = Map(30);
    std::string screen = Row(3, 30);
    EXPECT_EQ(Target(), "bb");
    // Blanks the drawn row, so that anything the scan put on the screen would be seen.
    VidClrWindow(3, 1, 3, 78);
    win->curCol = 11;
    EXPECT_EQ(Scan(3, line), 3);
    EXPECT_EQ(Map(30), drawn);
    EXPECT_EQ(Target(), "bb");
    EXPECT_EQ(Row(3, 30), std::string(30, ' ')); // nothing drawn
    EXPECT_EQ(aiRowRefCount[3], 3);
}

// A narrow window: inside columns 11 to 20.
TEST_F(Text, PhrasesPastTheRightEdgeAreCutThere) {
    WinFree(win);
    Start(1, 10, 21);
    // The digits take columns 11 to 18, leaving 19 and 20 for the first two letters of abcd. The
    // phrases after it find no room and do not take column 20 from it.
    win->curCol = 20;
    Show(3, "12345678%Tabcd%T%Tfar%T%Tfarther%T");
    EXPECT_EQ(HeadlessRowText(3).substr(11, 11), "12345678ab"
                                                 "\xBA");
    EXPECT_EQ(Map(10), "0000000011");
    EXPECT_EQ(Target(), "abcd");
    // Wholly beyond the edge: the first such phrase takes the edge column.
    Show(3, "1234567890%Tfar%T%Tfarther%T");
    EXPECT_EQ(HeadlessRowText(3).substr(11, 11), "1234567890"
                                                 "\xBA");
    EXPECT_EQ(Map(10), "0000000001");
    EXPECT_EQ(Target(), "far");
    EXPECT_EQ(abRefMap[21], 0);
    EXPECT_EQ(iTopicCount, 2);
}

TEST_F(Text, LongLinesStayInTheBuffers) {
    std::string heading = "\xFF" + std::string(254, 'h');
    win->curCol = 1;
    Show(3, heading);
    EXPECT_EQ(Row(3, 78), std::string(78, 'h'));
    // The work line is full at 255 characters plus its terminator, though the window shows 78 of
    // them.
    EXPECT_EQ(std::strlen(szWorkLine), 255u);
    std::string phrases;
    for (int i = 0; i < 40; i++)
        phrases += "%Tx%T";
    // Each phrase is one cell wide, so phrase number k sits on column k; the numbers pass 9, hence
    // the direct look at the map.
    EXPECT_EQ(Scan(3, phrases), 40);
    for (int c = 1; c <= 40; c++)
        EXPECT_EQ(abRefMap[c], c);
}

// The counterpart of Plain for HlpShownText, which gives the text as drawn. outSize has the same
// limits, 1 to 300.
std::string Shown(const std::string &line, int16_t outSize = 256) {
    char out[300];
    int16_t n = HlpShownText(line.data(), static_cast<int16_t>(line.size()), out, outSize);
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(out)));
    return out;
}

// The shown text of a line is the drawn row, cell for cell, whatever the
// codes, on the cursor row or off it; making it changes no viewer global.
TEST_F(Text, ShownTextIsTheDrawnRow) {
    // The line with zero bytes is built with length 19, which takes in the one after nul and the
    // literal's own terminator; built from the pointer alone it would stop after nul.
    const std::string lines[] = {
        "Press %Tenter_key=Enter%T to go on",
        "%Tkeys:enter_key=Enter%T, %TGetting started%T, %Tsee: notes%T, %Ta=b=c%T",
        "%T=empty%T %tlower%t %Tv:w:t=x%T",
        "100% sure, ends in %",
        "%Tabc",
        "%Tabc%X %Ta=bc",
        "%Tabc%%Tx%T %Q%%Bz",
        "%Bbold %Tx%T%B %kk%K %A4Fred%V %a1e%v cut %A4",
        "%%",
        "\xFFHeading %Thead=H%T",
        "\xFF\tab\t%Tc=d%T\te",
        "a\tb %Tx=yz%T\tc",
        "\x01\xC9\xCD\xBB",
        std::string("nul\0 run%Tx%Tafter", 19),
        "",
    };
    SetStopsEvery8();
    for (const std::string &line : lines) {
        // Row 3 holds the cursor and row 4 does not, so both ways of drawing are compared with the
        // same text.
        for (int16_t row : {int16_t(3), int16_t(4)}) {
            Show(row, line);
            // Copies of the work line and the phrase count as the drawing left them, to be
            // compared after HlpShownText has run.
            char before[HLP_WORK_LINE];
            std::memcpy(before, szWorkLine, sizeof szWorkLine);
            int16_t count = iTopicCount;
            std::string shown = Shown(line);
            // This must stop the test, since the subtraction below is unsigned and would wrap
            // round for a text longer than 78.
            ASSERT_LE(shown.size(), 78u) << line;
            EXPECT_EQ(Row(row), shown + std::string(78 - shown.size(), ' ')) << line;
            EXPECT_EQ(std::memcmp(before, szWorkLine, sizeof szWorkLine), 0) << line;
            EXPECT_EQ(iTopicCount, count) << line;
        }
    }
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    Show(4, "a\tb");
    EXPECT_EQ(Shown("a\tb"), "a\tb"); // no stops: the tab stays, as drawn
    EXPECT_EQ(Row(4, 4), "a\tb ");
}

// The runs a line is handed out in are the drawn row away from the cursor,
// cell for cell and attribute for attribute, and a phrase's run names its
// number and targets.
TEST_F(Text, RunsAreTheDrawnRow) {
    const std::string lines[] = {
        "Press %Tenter_key=Enter%T to go on",
        "%Tkeys:enter_key=Enter%T, %TGetting started%T, %Tsee: notes%T",
        "%Bbold %Tx%T%B %kk%K %A4Fred%V %a1e%v cut %A4",
        "100% sure %Tabc%X %Q%%Bz",
        "\xFFHeading %Thead=H%T",
        "a\tb %Tx=yz%T\tc",
        std::string("nul\0 run%Tx%Tafter", 19),
    };
    SetStopsEvery8();
    struct Cell {
        char c;
        uint8_t attr;
    };
    for (const std::string &line : lines) {
        Show(4, line);
        std::vector<Cell> cells;
        std::vector<std::string> phrases;
        // The callback is a plain function with one context pointer, so it cannot capture the two
        // lists; they travel in this struct.
        struct Ctx {
            std::vector<Cell> *cells;
            std::vector<std::string> *phrases;
        } ctx{&cells, &phrases};
        HlpEachRun(
            line.data(), static_cast<int16_t>(line.size()), ATTR, REF, HEAD,
            [](void *p, const HlpRun &r) {
                Ctx *c = static_cast<Ctx *>(p);
                // Runs must arrive in order without gap or overlap: each starts at the column,
                // counted from 0, where the cells gathered so far end.
                EXPECT_EQ(r.col, static_cast<int16_t>(c->cells->size()));
                for (int16_t i = 0; i < r.len; i++)
                    c->cells->push_back(Cell{r.text[i], r.attr});
                // Phrase number 0 marks a run outside any phrase. The target's parts are pointer
                // and length pairs, so the strings are built with both.
                if (r.phrase != 0)
                    c->phrases->push_back(std::to_string(r.phrase) + " " +
                                          std::string(r.target.volume, r.target.volumeLen) + ":" +
                                          std::string(r.target.topic, r.target.topicLen));
            },
            &ctx);
        std::string text;
        for (size_t i = 0; i < cells.size(); i++) {
            text += cells[i].c;
            // Cell i of the runs lies at inside left plus i on the screen. The line was drawn on
            // row 4, away from the cursor, so no cell has the selected attribute, which HlpEachRun
            // is not given either.
            EXPECT_EQ(cells[i].attr, HeadlessAttr(4, static_cast<int16_t>(win->inner.left + i)))
                << line << " at " << i;
        }
        EXPECT_EQ(text, Shown(line)) << line;
        EXPECT_EQ(phrases.size(), static_cast<size_t>(iTopicCount)) << line;
    }
    std::vector<std::string> phrases;
    std::string line = "%Tkeys:enter_key=Enter%T, %TGetting started%T";
    HlpEachRun(
        line.data(), static_cast<int16_t>(line.size()), ATTR, REF, HEAD,
        [](void *p, const HlpRun &r) {
            if (r.phrase != 0)
                static_cast<std::vector<std::string> *>(p)->push_back(
                    std::to_string(r.phrase) + " " + std::string(r.text, r.len) + " " +
                    std::string(r.target.volume, r.target.volumeLen) + ":" +
                    std::string(r.target.topic, r.target.topicLen));
        },
        &phrases);
    // Spelled out here, since the loop above compares only how many phrases there are. A phrase
    // without a volume leaves the part before the colon empty.
    EXPECT_EQ(phrases, (std::vector<std::string>{"1 Enter keys:enter_key",
                                                 "2 Getting started :Getting started"}));
}

TEST(ShownText, KeepsToItsBuffers) {
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    EXPECT_EQ(Shown("abcdef", 4), "abc");
    // The size limits the shown text and not the raw line: the target t and the codes use up none
    // of the four characters.
    EXPECT_EQ(Shown("x%Tt=phrase%T", 5), "xphr");
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(HlpShownText("abc", 3, out, 0), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(HlpShownText("abc", -5, out, 4), 0);
    EXPECT_STREQ(out, "");
    // Cut at the work buffer as the window cuts: a heading keeps room for
    // its attribute code in front.
    EXPECT_EQ(Shown("\xFF" + std::string(254, 'h')), std::string(251, 'h'));
    EXPECT_EQ(Shown(std::string(400, 'z'), 300).size(), 255u);
    // The unclosed %T is text and counts towards the limit: 2 characters and 253 letters make 255.
    EXPECT_EQ(Shown("%T" + std::string(300, 'u')), "%T" + std::string(253, 'u'));
}

} // namespace

// The phrases a line lists are those the viewer would follow: the same
// targets as the selected phrase, for each phrase of the line in turn.
TEST_F(Text, LinePhrasesAreThePhrasesTheViewerFollows) {
    const std::string lines[] = {
        "%Tkeys:enter_key=Enter%T and %TGetting started%T, %Tsee: notes%T",
        "%Ta=b=c%T%Tv:w:t=x%T %T=empty%T %tlower%t",
        "%Tabc%%Tx%T %A4F%Tafter=colour%T%Bb%B%Tt%T",
        "100% sure %Tabc%X %Ta=bc",
        "\xFFheading %Thead=H%T",
        "tab\t%Tin\tphrase%T",
    };
    SetStopsEvery8();
    for (const std::string &line : lines) {
        std::vector<HlpPhrase> phrases =
            HlpLinePhrases(line.data(), static_cast<int16_t>(line.size()));
        // Every column of the cursor row that starts a phrase, in order.
        win->curCol = -1;
        // With the cursor on the row but at column -1 no phrase is selected, yet the map is filled
        // in, and that is what the search for starts reads. Comparing a column with its left
        // neighbour also separates phrases that touch: b=c on columns 1 to 3 is number 1, and x on
        // column 4 is number 2.
        Show(3, line);
        std::vector<int16_t> starts;
        for (int16_t c = 0; c < HLP_WORK_LINE; c++)
            if (abRefMap[c] != 0 && (c == 0 || abRefMap[c - 1] != abRefMap[c]))
                starts.push_back(c);
        // Has to stop the test on a mismatch, because the loop below uses the positions of starts
        // to index phrases.
        ASSERT_EQ(phrases.size(), starts.size()) << line;
        for (size_t i = 0; i < starts.size(); i++) {
            // Redrawing with the cursor on the phrase's first column selects it, so Target and
            // Volume then read that phrase.
            win->curCol = starts[i];
            Show(3, line);
            EXPECT_EQ(phrases[i].topic, Target()) << line << " #" << i;
            EXPECT_EQ(phrases[i].volume.empty() ? "(none)" : phrases[i].volume, Volume()) << line;
        }
    }
    std::memset(hardTabStops, 0, sizeof hardTabStops);
    // 9 is the length of the whole line with both codes. The written field keeps everything
    // between them: volume, topic and shown text.
    std::vector<HlpPhrase> p = HlpLinePhrases("%Tv:t=x%T", 9);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].written, "v:t=x");
}
