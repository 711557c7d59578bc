// Topic lookup and line reading: reading forwards and backwards with the
// switches, damaged volumes, a property test over generated volumes
// (backwards is the reverse of forwards), topic headers, the lookup with
// its choice menu on the headless screen, and deleting one entry.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "help/xbtree_fixture.h"

using namespace xbt;

namespace {

class Reading : public Database {
protected:
    // Makes the volume with these bytes the open current volume.
    void Use(const std::string &bytes) {
        int16_t vol = AddVolume("v" + std::to_string(hlp->volCount), bytes);
        ASSERT_NE(HlpOpenVol(hlp, vol, 0), -1);
        hlp->curVol = vol;
    }

    struct Line {
        std::string text;
        int32_t start;
    };
    // Reads forwards from the address until -1; every line delivered.
    std::vector<Line> Forward(int32_t at, const HlpLocation *topic) {
        std::vector<Line> lines;
        for (int guard = 0; at != -1 && guard < 100000; guard++) {
            char buf[HLP_TITLE_BUFFER];
            buf[0] = '\x01';
            buf[1] = '\0';
            at = HlpGetNextLine(hlp, at, buf, topic);
            if (std::strcmp(buf, "\x01") != 0)
                lines.push_back({buf, lLastAddr});
        }
        return lines;
    }
    // Reads backwards from the address until -1.
    std::vector<Line> Backward(int32_t at, const HlpLocation *topic) {
        std::vector<Line> lines;
        for (int guard = 0; guard < 100000; guard++) {
            char buf[HLP_TITLE_BUFFER];
            at = HlpGetPrevLine(hlp, at, buf, topic);
            if (at == -1)
                break;
            lines.push_back({buf, at});
        }
        return lines;
    }
    static std::vector<std::string> Texts(const std::vector<Line> &lines) {
        std::vector<std::string> t;
        for (const Line &l : lines)
            t.push_back(l.text);
        return t;
    }
};

using Strings = std::vector<std::string>;

// Two topics: A with the alias B and three lines (one empty), then C.
struct TwoTopics {
    std::string bytes;
    uint32_t a, c, endA, endC;
    TwoTopics() {
        a = 0;
        bytes = Hdr(1, "A", SRC, 1) + Hdr(2, "B", SRC, 2) + Txt("one") + Txt("") + Txt("three");
        endA = static_cast<uint32_t>(bytes.size());
        bytes += End;
        c = static_cast<uint32_t>(bytes.size());
        bytes += Hdr(1, "C", SRC, 9) + Txt("four");
        endC = static_cast<uint32_t>(bytes.size());
        bytes += End;
    }
};

TEST_F(Reading, ForwardsFromTheHeaderWithAllSwitchesOff) {
    TwoTopics v;
    Use(v.bytes);
    HlpLocation topic{v.a, 0, 0, 0};
    EXPECT_EQ(Texts(Forward(v.a, &topic)), (Strings{"one", "", "three"}));
    EXPECT_EQ(Texts(Forward(v.a, nullptr)), (Strings{"one", "", "three"}));
    HlpLocation second{v.c, 0, 0, 0};
    EXPECT_EQ(Texts(Forward(v.c, &second)), (Strings{"four"}));

    // The last line comes with -1; the empty line is a line, not the end.
    char buf[HLP_LINE_BUFFER];
    int32_t at = HlpGetNextLine(hlp, static_cast<int32_t>(v.a), buf, &topic);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(topicIndicator, 2); // the headers stepped over: the alias came last
    at = HlpGetNextLine(hlp, at, buf, &topic);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(topicIndicator, 3);
    EXPECT_NE(at, -1);
    at = HlpGetNextLine(hlp, at, buf, &topic);
    EXPECT_STREQ(buf, "three");
    EXPECT_EQ(at, -1);
}

TEST_F(Reading, BackwardsFromTheEndAndFromTheFirstLine) {
    TwoTopics v;
    Use(v.bytes);
    HlpLocation topic{v.a, 0, 0, 0};
    std::vector<Line> back = Backward(static_cast<int32_t>(v.endA), &topic);
    EXPECT_EQ(Texts(back), (Strings{"three", "", "one"}));
    // From the first line: the own header and the alias are skipped, the
    // start of the file ends it.
    EXPECT_EQ(HlpGetPrevLine(hlp, back.back().start, nullptr, &topic), -1);
    // C's first line: its header, then the end of A.
    HlpLocation second{v.c, 0, 0, 0};
    std::vector<Line> backC = Backward(static_cast<int32_t>(v.endC), &second);
    EXPECT_EQ(Texts(backC), (Strings{"four"}));
    EXPECT_EQ(HlpGetPrevLine(hlp, 0, nullptr, nullptr), -1);
}

TEST_F(Reading, BackwardsStopsAtTheOwnHeaderBeforeLooseLines) {
    // Lines outside any topic (between an end and the next header, as a
    // blank line between two topics of a source) are not the topic's.
    std::string bytes = Hdr(1, "A", SRC, 1) + Txt("a") + End + Txt("") + Txt("loose");
    uint32_t c = static_cast<uint32_t>(bytes.size());
    bytes += Hdr(1, "C", SRC, 9) + Hdr(2, "D", SRC, 10);
    int32_t first = static_cast<int32_t>(bytes.size());
    bytes += Txt("four") + End;
    Use(bytes);
    HlpLocation topic{c, 0, 0, 0};
    EXPECT_EQ(HlpGetPrevLine(hlp, first, nullptr, &topic), -1);
    EXPECT_EQ(Texts(Backward(first + 6, &topic)), (Strings{"four"}));
    // Without a topic position the reader still steps back over headers.
    EXPECT_EQ(Texts(Backward(first, nullptr)), (Strings{"loose", ""}));
}

TEST_F(Reading, WholeVolumeWithEveryHeaderAsATitle) {
    TwoTopics v;
    Use(v.bytes);
    hlpIgnoreEndOfTopic = 1;
    displayHlpTopic = 1;
    EXPECT_EQ(Texts(Forward(0, nullptr)), (Strings{"\xFF"
                                                   "A",
                                                   "one", "", "three",
                                                   "\xFF"
                                                   "C",
                                                   "four"}));
    displayHlpSubTopic = 1;
    Strings all = {"\xFF"
                   "A",
                   "\xFF"
                   "B",
                   "one",
                   "",
                   "three",
                   "\xFF"
                   "C",
                   "four"};
    std::vector<Line> fwd = Forward(0, nullptr);
    EXPECT_EQ(Texts(fwd), all);
    EXPECT_EQ(fwd[0].start, 0);
    EXPECT_EQ(fwd[5].start, static_cast<int32_t>(v.c));
    displayHlpTitleFilename = 1;
    Strings named = {"\xFF"
                     "A C:\\DOCS\\SRC.TXT(1)",
                     "\xFF"
                     "B C:\\DOCS\\SRC.TXT(2)",
                     "one",
                     "",
                     "three",
                     "\xFF"
                     "C C:\\DOCS\\SRC.TXT(9)",
                     "four"};
    EXPECT_EQ(Texts(Forward(0, nullptr)), named);
    std::vector<Line> back = Backward(static_cast<int32_t>(v.bytes.size()), nullptr);
    EXPECT_EQ(Texts(back), Strings(named.rbegin(), named.rend()));
    // The topic's own header stays out even with titles on.
    HlpLocation second{v.c, 0, 0, 0};
    EXPECT_EQ(Texts(Forward(static_cast<int32_t>(v.c), &second)), (Strings{"four"}));
}

TEST_F(Reading, IndicatorAndCurrentLine) {
    TwoTopics v;
    Use(v.bytes);
    displayHlpTopic = 1;
    displayHlpSubTopic = 1;
    char buf[HLP_LINE_BUFFER];
    int32_t at = HlpGetNextLine(hlp, 0, buf, nullptr);
    EXPECT_EQ(topicIndicator, 1);
    at = HlpGetNextLine(hlp, at, buf, nullptr);
    EXPECT_EQ(topicIndicator, 2);
    EXPECT_STREQ(buf, "\xFF"
                      "B");
    // Without a buffer the line is only stepped over.
    int32_t next = HlpGetNextLine(hlp, at, nullptr, nullptr);
    EXPECT_GT(next, at);
    EXPECT_EQ(HlpGetCurLine(hlp, at, buf, nullptr), at);
    EXPECT_STREQ(buf, "one");
    uint8_t first = 0;
    EXPECT_EQ(FileRead(hlp->volumes[hlp->curVol].handle, &first, 1), 1);
    EXPECT_EQ(first, 3); // the length byte of "one": the file stands at the address
}

// A damaged volume ends the reading with -1, writes nothing past the line
// buffer and never loops.
TEST_F(Reading, DamagedVolumes) {
    struct Case {
        const char *what;
        std::string bytes;
        bool forwards;
        int16_t display;
    };
    std::string longHdr = Hdr(1, std::string(120, 'S'), SRC, 1);
    longHdr[4] = static_cast<char>(200); // S past the key limit
    std::string shortHdr = Hdr(1, "A", SRC, 1).substr(0, 12);
    std::string badR = std::string("\x00\x00", 2) + std::string("\x10\x00\x01\xFF", 4);
    std::string lieR = Txt("abcdefghijklmnopqrstuvw") + std::string("\x16\x00\x01\xFF", 4);
    const Case cases[] = {
        {"text past the end",
         "\x05"
         "ab",
         true, 0},
        {"symbol too long for the buffers", longHdr, true, 1},
        {"header past the end", shortHdr, true, 1},
        {"header past the end, skipped", shortHdr, true, 0},
        {"length before the start", badR, false, 1},
        {"length bytes differ",
         "\x03"
         "abc\x02",
         false, 0},
        {"trailer without its header", lieR, false, 1},
        {"symbol too long, backwards", longHdr, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.bytes);
        displayHlpTopic = c.display;
        hlpIgnoreEndOfTopic = 1;
        char buf[HLP_TITLE_BUFFER + 16];
        std::memset(buf, 'Z', sizeof buf);
        int32_t at = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(c.forwards ? HlpGetNextLine(hlp, 0, buf, nullptr)
                             : HlpGetPrevLine(hlp, at, buf, nullptr),
                  -1);
        EXPECT_EQ(buf[0], 'Z');
        HlpCloseVol(hlp, hlp->curVol);
    }
}

// A record whose copies of its length or marker at the two ends differ is
// reported (naming the volume) instead of delivered, in either direction
// and also where the reader only passes over it.
TEST_F(Reading, CopiesAtBothEndsMustAgree) {
    struct Case {
        const char *what;
        std::string bytes;
        bool forwards;
        int16_t display;
    };
    std::string text = Hdr(1, "A", SRC, 1) + Txt("hello") + End;
    std::string trail = text, lead = text, r2 = text, k2 = text, end = text;
    trail[HlpHeaderSize(1, 15) + 6] = 4; // the text's second length byte
    lead[HlpHeaderSize(1, 15)] = 4;      // the first one, read backwards
    r2[HlpHeaderSize(1, 15) - 4] = 9;    // the header's second R
    k2[HlpHeaderSize(1, 15) - 2] = 2;    // the header's second K
    end[end.size() - 2] = 1;             // the end record's second 3
    const Case cases[] = {
        {"text length at the end", trail, true, 0},
        {"text length at the start", lead, false, 0},
        {"header length, header passed over", r2, true, 0},
        {"header length, header delivered", r2, true, 1},
        {"header length, backwards", r2, false, 1},
        {"header marker, passed over", k2, true, 0},
        {"end record", end, true, 0},
        {"end record, backwards", end, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.bytes);
        displayHlpTopic = c.display;
        hlpIgnoreEndOfTopic = 1;
        testing::internal::CaptureStderr();
        std::vector<Line> lines = c.forwards
                                      ? Forward(0, nullptr)
                                      : Backward(static_cast<int32_t>(c.bytes.size()), nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        // The text line is delivered only where its own record is whole.
        bool textWhole = c.bytes == r2 || c.bytes == k2 || c.bytes == end;
        for (const Line &l : lines)
            EXPECT_TRUE(textWhole || l.text != "hello");
        // Named as the host knows it: relative to the working directory.
        const char *file = hlp->volumes[hlp->curVol].file;
        EXPECT_NE(
            err.find(std::string("The volume ") + (std::strrchr(file, '\\') + 1) + " is damaged"),
            std::string::npos)
            << err;
        HlpCloseVol(hlp, hlp->curVol);
    }
}

TEST_F(Reading, UnknownMarkerCode) {
    Use(Txt("x") + std::string("\xFF\x07\x07\xFF", 4) + Txt("y"));
    testing::internal::CaptureStderr();
    char buf[HLP_LINE_BUFFER];
    int32_t at = HlpGetNextLine(hlp, 0, buf, nullptr);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(HlpGetNextLine(hlp, at, buf, nullptr), -1);
    EXPECT_EQ(HlpGetPrevLine(hlp, at + 4, buf, nullptr), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Invalid code encountered 7"), std::string::npos) << err;
}

TEST_F(Reading, LongestTitleFitsItsBuffer) {
    std::string hdr = Hdr(1, std::string(HLP_MAX_SYMBOL, 's'), std::string(255, 'f'), 4294967295u);
    Use(hdr + Txt("x"));
    displayHlpTopic = 1;
    displayHlpTitleFilename = 1;
    char buf[HLP_TITLE_BUFFER + 16];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_NE(HlpGetNextLine(hlp, 0, buf, nullptr), -1);
    std::string want =
        "\xFF" + std::string(HLP_MAX_SYMBOL, 's') + " " + std::string(255, 'f') + "(4294967295)";
    EXPECT_EQ(std::string(buf), want);
    EXPECT_LE(want.size() + 1, static_cast<size_t>(HLP_TITLE_BUFFER));
    for (size_t i = want.size() + 1; i < sizeof buf; i++)
        ASSERT_EQ(buf[i], 'Z');
}

// Generated volumes as the compiler writes them: topics with aliases and
// lines of any length and byte (but NUL), each closed by an end-of-topic
// record except perhaps the last.
struct Generated {
    std::string bytes;
    std::vector<uint32_t> topics, ends; // header offsets; offsets where their lines end
};

Generated Generate(std::mt19937 &rng) {
    Generated g;
    int topics = 1 + static_cast<int>(rng() % 6);
    for (int t = 0; t < topics; t++) {
        g.topics.push_back(static_cast<uint32_t>(g.bytes.size()));
        g.bytes += Hdr(1, "T" + std::to_string(t), SRC, static_cast<uint32_t>(rng()));
        for (int a = static_cast<int>(rng() % 3); a > 0; a--)
            g.bytes +=
                Hdr(2, "Alias" + std::to_string(rng() % 100), std::string(rng() % 40, 'p'), 0);
        for (int l = static_cast<int>(rng() % 9); l > 0; l--) {
            std::string text(rng() % 255, ' ');
            for (char &ch : text)
                ch = static_cast<char>(1 + rng() % 255);
            g.bytes += Txt(text);
        }
        g.ends.push_back(static_cast<uint32_t>(g.bytes.size()));
        if (t + 1 < topics || rng() % 2)
            g.bytes += End;
    }
    return g;
}

TEST_F(Reading, BackwardsIsTheReverseOfForwards) {
    std::mt19937 rng(7);
    for (int round = 0; round < 150; round++) {
        Generated g = Generate(rng);
        Use(g.bytes);
        for (size_t t = 0; t < g.topics.size(); t++) {
            ResetSwitches();
            HlpLocation topic{g.topics[t], hlp->curVol, 0, 0};
            std::vector<Line> fwd = Forward(static_cast<int32_t>(g.topics[t]), &topic);
            std::vector<Line> back = Backward(static_cast<int32_t>(g.ends[t]), &topic);
            ASSERT_EQ(fwd.size(), back.size()) << "round " << round << " topic " << t;
            for (size_t i = 0; i < fwd.size(); i++) {
                EXPECT_EQ(fwd[i].text, back[back.size() - 1 - i].text);
                EXPECT_EQ(fwd[i].start, back[back.size() - 1 - i].start);
            }
        }
        // The whole volume with every header as a title, both ways.
        hlpIgnoreEndOfTopic = displayHlpTopic = displayHlpSubTopic = 1;
        displayHlpTitleFilename = static_cast<int16_t>(round % 2);
        std::vector<Line> fwd = Forward(0, nullptr);
        std::vector<Line> back = Backward(static_cast<int32_t>(g.bytes.size()), nullptr);
        ASSERT_EQ(fwd.size(), back.size()) << "round " << round;
        for (size_t i = 0; i < fwd.size(); i++) {
            EXPECT_EQ(fwd[i].text, back[back.size() - 1 - i].text);
            EXPECT_EQ(fwd[i].start, back[back.size() - 1 - i].start);
        }
        HlpCloseVol(hlp, hlp->curVol);
    }
}

TEST_F(Reading, TopicInfo) {
    TwoTopics v;
    Use(v.bytes);
    char *symbol = nullptr, *file = nullptr;
    uint32_t line = 0;
    ASSERT_EQ(HlpAllocTopicInfo(hlp, v.c, &symbol, &file, &line), 1);
    EXPECT_STREQ(symbol, "C");
    EXPECT_EQ(std::string(file), SRC);
    EXPECT_EQ(line, 9u);
    MemFree(symbol);
    MemFree(file);
    EXPECT_EQ(HlpAllocTopicInfo(hlp, v.endA, &symbol, &file, &line), 0); // the end record
    EXPECT_EQ(HlpAllocTopicInfo(hlp, v.c + 1, &symbol, &file, &line), 0);
    EXPECT_EQ(HlpAllocTopicInfo(hlp, static_cast<uint32_t>(v.bytes.size()), &symbol, &file, &line),
              0);
    EXPECT_EQ(symbol, nullptr);
    Use(v.bytes.substr(0, 10)); // a header cut short
    EXPECT_EQ(HlpAllocTopicInfo(hlp, 0, &symbol, &file, &line), 0);
}

// ---------------------------------------------------------------- lookup

class Lookup : public Reading {
protected:
    uint32_t soloAt = 0;
    void SetUp() override {
        Reading::SetUp();
        // "Shared" in three volumes, its header spelt differently in each;
        // "Solo" only in beta.
        const char *names[] = {"alpha", "beta", "gamma"};
        const char *spellings[] = {"Shared", "SHARED", "shared"};
        for (int16_t k = 0; k < 3; k++) {
            std::string bytes = Hdr(1, "Other", SRC, 1) + Txt("o") + End;
            uint32_t shared = static_cast<uint32_t>(bytes.size());
            bytes += Hdr(1, spellings[k], SRC, 5) + Txt(std::string("in ") + names[k]) + End;
            if (k == 1) {
                soloAt = static_cast<uint32_t>(bytes.size());
                bytes += Hdr(1, "Solo", SRC, 9) + Txt("solo") + End;
            }
            ASSERT_EQ(AddVolume(names[k], bytes), k);
            Insert(spellings[k], MakeDataPtr(k, shared, 0, 0));
            Insert("Other", MakeDataPtr(k, 0, 0, 0));
        }
        Insert("Solo", MakeDataPtr(1, soloAt, 0, 0));
    }
    // The rows of the screen shown at the first key read.
    std::vector<std::string> MenuRows(const std::string &needle) const {
        std::vector<std::string> rows;
        if (screens.empty())
            return rows;
        for (const std::string &r : screens[0])
            if (r.find(needle) != std::string::npos)
                rows.push_back(r);
        return rows;
    }
};

TEST_F(Lookup, OneVolumeNeedsNoMenu) {
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "solo", BTREE_EXACT, &loc), 0);
    EXPECT_EQ(loc.volume, 1);
    EXPECT_EQ(loc.offset, soloAt);
    EXPECT_EQ(loc.flagA, 0);
    EXPECT_NE(hlp->volumes[1].handle, -1); // open for the reader
    EXPECT_TRUE(screens.empty());
    hlp->curVol = loc.volume;
    char buf[HLP_LINE_BUFFER];
    EXPECT_EQ(HlpGetNextLine(hlp, static_cast<int32_t>(loc.offset), buf, &loc), -1);
    EXPECT_STREQ(buf, "solo");
}

TEST_F(Lookup, ThreeVolumesOfferAMenuAndEscGivesTwo) {
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Shared", BTREE_EXACT, &loc), 2);
    ASSERT_FALSE(screens.empty());
    // Title, then one entry per volume: the header's symbol and the
    // volume's symbol.
    EXPECT_EQ(MenuRows("Shared").size(), 2u); // the title and alpha's entry
    std::vector<std::string> alpha = MenuRows("alpha"), beta = MenuRows("beta"),
                             gamma = MenuRows("gamma");
    ASSERT_EQ(alpha.size(), 1u);
    ASSERT_EQ(beta.size(), 1u);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_NE(alpha[0].find("Shared"), std::string::npos);
    EXPECT_NE(beta[0].find("SHARED"), std::string::npos);
    EXPECT_NE(gamma[0].find("shared"), std::string::npos);
    EXPECT_FALSE(AnyOpen());
    for (int16_t r = 0; r < 25; r++)
        EXPECT_EQ(HeadlessRowText(r), std::string(80, ' '));
}

TEST_F(Lookup, AChoiceOpensItsVolume) {
    HeadlessPushKeyNames("Down,Down,Enter");
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "shared", BTREE_EXACT, &loc), 0);
    EXPECT_EQ(loc.volume, 2);
    EXPECT_NE(hlp->volumes[2].handle, -1);
    EXPECT_EQ(hlp->volumes[0].handle, -1);
    hlp->curVol = loc.volume;
    char buf[HLP_LINE_BUFFER];
    HlpGetNextLine(hlp, static_cast<int32_t>(loc.offset), buf, &loc);
    EXPECT_STREQ(buf, "in gamma");
}

TEST_F(Lookup, WithoutAChooserTheChoiceIsCancelled) {
    hlpTopicChooser = nullptr;
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Shared", BTREE_EXACT, &loc), 2);
    EXPECT_TRUE(screens.empty());
    EXPECT_FALSE(AnyOpen());
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Solo", BTREE_EXACT, &loc), 0) << "one needs no choice";
    hlpTopicChooser = MenuChooseTopic;
}

TEST_F(Lookup, GivenVolume) {
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, "BETA", "shared", BTREE_EXACT, &loc), 0);
    EXPECT_EQ(loc.volume, 1);
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(HlpLookupTopic(hlp, "alpha", "Solo", BTREE_EXACT, &loc), 1);
    EXPECT_EQ(HlpLookupTopic(hlp, "nosuch", "Solo", BTREE_EXACT, &loc), 1);
}

// An entry whose data pointer leads to a topic that does not carry its
// key (a damaged key or pointer) is reported, never shown: the alias
// headers of the topic count, the next topic's do not.
TEST_F(Lookup, TheTopicMustCarryTheKey) {
    Insert("Stray", MakeDataPtr(1, soloAt, 0, 0));
    Insert("Aliased", MakeDataPtr(0, 0, 0, 0));
    int16_t v = AddVolume("delta", Hdr(1, "First", SRC, 1) + Hdr(2, "Second", SRC, 2) + Txt("d") +
                                       End + Hdr(2, "Third", SRC, 3));
    Insert("second", MakeDataPtr(v, 0, 0, 0));
    Insert("Third", MakeDataPtr(v, 0, 0, 0));
    struct Case {
        const char *volume, *symbol;
        int16_t result;
    } cases[] = {
        {nullptr, "Stray", 1}, {"beta", "Stray", 1},   {nullptr, "Aliased", 1},
        {"delta", "Third", 1}, {"delta", "SECOND", 0}, {nullptr, "second", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        HlpLocation loc{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(HlpLookupTopic(hlp, c.volume, c.symbol, BTREE_EXACT, &loc), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("The help index is damaged"), c.result == 0 ? std::string::npos : 0u)
            << err;
    }
}

TEST_F(Lookup, NotInTheIndex) {
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, "alpha", "Missing", BTREE_EXACT, &loc), 1);
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Missing", BTREE_EXACT, &loc), 2);
    EXPECT_EQ(HlpLookupTopic(hlp, "", "Missing", BTREE_EXACT, &loc), 2);
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "", BTREE_EXACT, &loc), 2);
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, std::string(200, 'x').c_str(), BTREE_EXACT, &loc), 2);
    EXPECT_TRUE(screens.empty());
}

TEST_F(Lookup, AVolumeThatCannotBeOpened) {
    std::filesystem::remove(dir + "/BETA.QVD");
    HlpLocation loc{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Solo", BTREE_EXACT, &loc), 1);
    EXPECT_EQ(HlpLookupTopic(hlp, "beta", "Solo", BTREE_EXACT, &loc), 1);
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Shared", BTREE_EXACT, &loc), 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string want = "Unable to open Volume: 1 BETA.QVD\n";
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_FALSE(AnyOpen());
}

TEST_F(Lookup, TextFileEntryOpensNothing) {
    Insert("Line", MakeDataPtr(0, 42, 0, 1));
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "line", BTREE_EXACT, &loc), 0);
    EXPECT_EQ(loc.flagA, 1);
    EXPECT_EQ(loc.offset, 42u);
    EXPECT_FALSE(AnyOpen());
}

TEST_F(Lookup, AnOpenVolumeStaysOpenAndCurrent) {
    ASSERT_NE(HlpOpenVol(hlp, 0, 0), -1);
    hlp->curVol = 0;
    int16_t handle = hlp->volumes[0].handle;
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, nullptr, "Shared", BTREE_EXACT, &loc), 2);
    EXPECT_EQ(hlp->volumes[0].handle, handle);
    EXPECT_EQ(hlp->curVol, 0);
}

TEST_F(Lookup, DeleteOneEntry) {
    EXPECT_EQ(HlpBtreeDelete(hlp->index, "shared", 6, 1), 1);
    EXPECT_EQ(HlpBtreeDelete(hlp->index, "shared", 6, 1), 0);
    EXPECT_EQ(HlpBtreeDelete(hlp->index, "Missing", 7, 0), 0);
    EXPECT_EQ(HlpBtreeDelete(hlp->index, "", 0, 0), 1);
    HlpLocation loc{};
    EXPECT_EQ(HlpLookupTopic(hlp, "beta", "Shared", BTREE_EXACT, &loc), 1);
    EXPECT_EQ(HlpLookupTopic(hlp, "gamma", "Shared", BTREE_EXACT, &loc), 0);
    EXPECT_EQ(loc.volume, 2);
}

} // namespace
