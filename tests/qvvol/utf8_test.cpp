// Help sources in UTF-8: a source that is valid UTF-8 with characters
// outside ASCII is stored as code page 437 bytes ('?' for characters the
// code page lacks, reported once per file with the first line); any other
// source byte for byte, as before.
#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class Utf8 : public Scratch {
protected:
    Result Compile(const std::string &text) {
        Write("src.txt", text);
        return Qvvol({"help", "vol=vol.qvd", "src.txt", "/B"});
    }
    std::string Src() const { return Dos("src.txt"); }
};

TEST_F(Utf8, CharactersBecomeTheirCodePageBytes) {
    // é is 0x82 and → 0x1A in code page 437; neither — nor € is in it.
    Result r = Compile("+++ Caf\xC3\xA9\n"
                       "caf\xC3\xA9 \xE2\x86\x92 here\n"
                       "plain line\n"
                       "a \xE2\x80\x94 b \xE2\x82\xAC\n"
                       "\xE2\x82\xAC again\n"
                       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA\xC2\xA0\n"
                       "---\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "Caf\x82", Src(), 1) + Txt("caf\x82 \x1A here") +
                                   Txt("plain line") + Txt("a ? b ?") + Txt("? again") +
                                   Txt("\xC9\xCD\xBB \x01\xFF") + End);
    // Reported once, with the first line where it happened.
    std::string msg =
        "Characters that code page 437 lacks are stored as ?, the first in line 4 of src.txt\n";
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n" + msg + " 1 entries added\n");
    CheckDatabase();
}

TEST_F(Utf8, LinesAreCutByCharactersAndLineEndsStay) {
    // 300 characters of two bytes each: cut after 254 characters, the
    // 255th lost, as a line of single bytes is.  A byte order mark goes;
    // CR LF is one line end; a glyph whose byte is a control byte (◙ is
    // 0x0A) stays inside its line.
    std::string e300;
    for (int i = 0; i < 300; i++)
        e300 += "\xC3\xA9";
    Result r = Compile("\xEF\xBB\xBF+++ T\r\n" + e300 + "\r\nx\xE2\x97\x99y\n---\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, "T", Src(), 1) + Txt(std::string(254, '\x82')) +
                                   Txt(std::string(45, '\x82')) + Txt("x\x0Ay") + End);
    EXPECT_EQ(r.err, Creating() + "Compiling src.txt\n 1 entries added\n");
}

TEST_F(Utf8, OtherSourcesStayByteForByte) {
    // Code page 437 box characters (not valid UTF-8), an invalid sequence
    // among valid ones, an overlong form, and plain ASCII: stored as written.
    const std::string sources[] = {
        "+++ Box\n\xC9\xCD\xBB \x82t\xE9\n---\n",
        "+++ Mixed\ncaf\xC3\xA9 and \xFF\n---\n",
        "+++ Overlong\n\xC0\xAF\n---\n",
        "+++ Ascii\nplain\n---\n",
    };
    for (const std::string &src : sources) {
        Result r = Compile(src);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string sym = src.substr(4, src.find('\n') - 4);
        std::string text = src.substr(src.find('\n') + 1);
        text = text.substr(0, text.find('\n'));
        EXPECT_EQ(Read("VOL.QVD"), Hdr(1, sym, Src(), 1) + Txt(text) + End) << sym;
        std::filesystem::remove(Path("VOL.QVD"));
    }
}

} // namespace
