// The limits of the help database and the exits in the middle of a
// compile: a symbol too long for the index, a volume past what a data
// pointer can address, a full volume table, a symbol that cannot be
// inserted.  A run that ends with an error is put back as a whole: the
// database is byte for byte as before it, and a later run goes on from
// there.
#include <sys/resource.h>

#include <fstream>

#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class Limits : public Scratch {
protected:
    // Every batch run that ends normally rebuilds the Contents volume; the
    // first such run makes it, with the next free number.
    std::string ContentsLine() const { return "Contents=" + Dos("CTS00000.QVD"); }
};

TEST_F(Limits, UnableToInsertPutsTheRunBack) {
    Write("base.txt", "+++ Base\nbase\n---\n");
    ASSERT_EQ(Qvvol({"help", "base=base.qvd", "base.txt", "/B"}).status, 0);
    const std::vector<std::string> files = {"HELP.QVX", "HELP.QVV", "BASE.QVD", "CTS00000.QVD"};
    std::vector<std::string> before;
    for (const std::string &f : files)
        before.push_back(Read(f));
    // Enough topics before the failure that the index has split and has
    // dirty blocks in the cache when the program ends.
    std::string text;
    for (int t = 0; t < 2000; t++)
        text += "+++ Topic " + std::to_string(t * 37 % 2000) + "\ntext\n---\n";
    text += "+++ Same\n+++ Same\nbody\n---\n+++ After\n---\n";
    Write("src.txt", text);
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 8);
    const std::string last = "Unable to insert Same\n";
    EXPECT_EQ(r.out, Banner());
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(Read(files[i]), before[i]) << files[i];
    EXPECT_FALSE(Exists("VOL.QVD"));
    EXPECT_FALSE(Exists("HELP.QVJ"));
    // The next volume takes the number the put-back run had taken.
    Write("more.txt", "+++ More\n---\n");
    ASSERT_EQ(Qvvol({"help", "two=two.qvd", "more.txt", "/B"}).status, 0);
    EXPECT_EQ(TableLines(Read("HELP.QVV")),
              (std::vector<std::string>{"base=" + Dos("base.qvd"), ContentsLine(),
                                        "two=" + Dos("two.qvd")}));
    std::vector<Entry> entries = CheckDatabase();
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), Entry{"More", MakeDataPtr(2, 0, 0, 0)}),
              1);
}

TEST_F(Limits, SymbolLongerThanTheIndexTakes) {
    std::string s127(127, 'k'), s128(128, 'L');
    Write("src.txt", "+++ " + s128 +
                         "\nleft out\n---\n" // lines 1-3: a topic left out
                         "+++ " +
                         s127 +
                         "\nkept\n---\n" // lines 4-6
                         "+++ Keep\n+++ " +
                         s128 + "\n+++ Also\nbody\n---\n"); // alias left out
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.err.find("Topic symbol of 128 characters (at most 127) in line 1 of src.txt: left out"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("in line 8 of"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 3 entries added"), std::string::npos);
    std::string src = Dos("src.txt");
    EXPECT_EQ(Read("VOL.QVD"), Hdr(1, s127, src, 4) + Txt("kept") + End + Hdr(1, "Keep", src, 7) +
                                   Hdr(2, "Also", src, 9) + Txt("body") + End);
    CheckDatabase();
}

TEST_F(Limits, VolumePastTheLastAddressableOffset) {
    // 4,200 lines of 250 characters: the topic after them would start past
    // byte 1,048,575, which a data pointer cannot hold.
    std::string text = "+++ Big\n";
    std::string line(250, 'x');
    for (int i = 0; i < 4200; i++)
        text += line + "\n";
    text += "---\n+++ TooFar\nnever\n---\n";
    Write("src.txt", text);
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, Banner());
    EXPECT_NE(r.err.find("Volume [VOL.QVD] is full: the topic TooFar in line 4203 of src.txt"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The run made the database: put back, none is left.
    for (const char *f : {"HELP.QVX", "HELP.QVV", "HELP.QVJ", "VOL.QVD"})
        EXPECT_FALSE(Exists(f)) << f;
}

// A source of 2 GB (a hole after its first topics) is read in parts: the
// volume is refused when it fills, and the run's memory stays that of a
// small source.
TEST_F(Limits, HugeSourceRefusedWhenTheVolumeFills) {
    Write("src.txt", "+++ Big\n");
    {
        std::fstream f(Path("src.txt"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1200000);
        f << "\n---\n+++ TooFar\nnever\n---\n";
    }
    std::filesystem::resize_file(Path("src.txt"), 2147483648u - 1);
    Result r = Qvvol({"help", "vol=vol.qvd", "src.txt", "/B"});
    EXPECT_EQ(r.status, 8);
    EXPECT_NE(r.err.find("Volume [VOL.QVD] is full: the topic TooFar in line "), std::string::npos)
        << r.err;
    rusage use{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &use), 0);
    std::printf("peak memory of the run: %ld kB\n", use.ru_maxrss);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer keeps what is freed for a while
    EXPECT_LT(use.ru_maxrss, 16 * 1024);
#endif
    EXPECT_FALSE(Exists("VOL.QVD"));
}

TEST_F(Limits, FullVolumeTable) {
    Write("src.txt", "+++ A\n---\n");
    ASSERT_EQ(Qvvol({"help", "v0=v0.qvd", "src.txt", "/B"}).status, 0);
    std::string table;
    for (int k = 0; k < HLP_MAX_VOLUMES; k++)
        table += "v" + std::to_string(k) + "=" + Dos("v" + std::to_string(k) + ".qvd") + "\r\n";
    Write("HELP.QVV", table);
    // Neither compiling nor adding makes a volume the table cannot list.
    for (const char *directive : {"/B", "/A"}) {
        SCOPED_TRACE(directive);
        Result r = Qvvol({"help", "new=new.qvd", "src.txt", directive});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("The volume table is full (1024 volumes): [new] not added"),
                  std::string::npos);
        EXPECT_EQ(Read("HELP.QVV"), table);
        EXPECT_FALSE(Exists("NEW.QVD"));
    }
    // An existing volume can still be compiled into.
    ASSERT_EQ(Qvvol({"help", "v1023=v1023.qvd", "src.txt", "/B"}).status, 0);
    EXPECT_EQ(Read("HELP.QVV"), table);
}

TEST_F(Limits, VolumeTableEntries) {
    Write("src.txt", "+++ A\n---\n");
    Write("empty.txt", "");
    ASSERT_EQ(Qvvol({"help", "a=a.qvd", "src.txt", "/B"}).status, 0);
    ASSERT_EQ(Qvvol({"help", "b=b.qvd", "empty.txt", "/B"}).status, 0);
    ASSERT_EQ(Qvvol({"help", "=alone.qvd", "src.txt", "/B"}).status, 0);
    const std::string contents = ContentsLine() + "\r\n";
    EXPECT_EQ(Read("HELP.QVV"), "a=" + Dos("a.qvd") + "\r\n" + contents + "b=" + Dos("b.qvd") +
                                    "\r\n" + Dos("alone.qvd") + "\r\n");
    // Volume 2 (b, without entries) deleted, its slot left free, and a
    // name alone read back.
    Write("HELP.QVV", "a=" + Dos("a.qvd") + "\r\n" + contents + "\r\n" + Dos("alone.qvd") + "\r\n");
    ASSERT_EQ(Qvvol({"help", "d=d.qvd", "src.txt", "/B"}).status, 0);
    EXPECT_EQ(Read("HELP.QVV"), "a=" + Dos("a.qvd") + "\r\n" + contents + "d=" + Dos("d.qvd") +
                                    "\r\n" + Dos("alone.qvd") + "\r\n");
    // The same symbol in another case, or the same file, names the volume.
    std::string a = Read("A.QVD");
    ASSERT_EQ(Qvvol({"help", "A=other.qvd", "src.txt", "/B"}).status, 0);
    EXPECT_EQ(Read("A.QVD").size(), 2 * a.size());
    ASSERT_EQ(Qvvol({"help", "x=" + Dos("alone.qvd"), "empty.txt", "/B"}).status, 0);
    EXPECT_EQ(TableLines(Read("HELP.QVV")).size(), 4u);
    EXPECT_FALSE(Exists("OTHER.QVD"));
    CheckDatabase();
}

} // namespace
