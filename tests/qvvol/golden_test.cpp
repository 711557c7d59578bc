// The example help compiled by qvvol, compared byte by byte with the
// outputs of the volume manager as it stood before the library was split
// into its layers (tests/qvvol/golden/expected).  The sources are a copy of
// the example help of that time (tests/qvvol/golden/src), so the example
// itself may grow.  The two runs are those of examples/build.sh.
//
// The outputs name the scratch directory (the volume table, the source
// names in the volume headers, the messages); its names are replaced by
// placeholders of the same length, so the records keep their sizes.
// QV_GOLDEN_WRITE=<dir> writes the outputs there instead of comparing.
#include "qvvol/e2e.h"

using namespace e2e;

namespace {

const std::string kGolden = std::string(QV_SOURCE_DIR) + "/tests/qvvol/golden";

// Every occurrence of from replaced by to.
std::string Replace(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

class Golden : public Scratch {
protected:
    // The scratch directory's names as the placeholders (same lengths).
    std::string Normal(const std::string &bytes) const {
        std::string host = "/tmp/qvtestXXXXXX";
        EXPECT_EQ(dir.size(), host.size());
        return Replace(Replace(bytes, dosDir, DosName(host)), dir, host);
    }
    void Copy(const std::string &sub) const {
        std::filesystem::copy(kGolden + "/src/" + sub, Path(sub));
    }
};

TEST_F(Golden, ExampleHelpAsBefore) {
    Copy("guide");
    Copy("programs");
    std::vector<std::pair<std::string, std::string>> outputs;
    Result guide =
        Qvvol({"quorvane", "guide=GUIDE.QVD", Path("guide/*.txt"), "@@topic", "@@end", "/B"});
    Result programs = Qvvol({"quorvane", "programs=PROGRAMS.QVD", Path("programs/*.txt"), "/B"});
    EXPECT_EQ(guide.status, 0);
    EXPECT_EQ(programs.status, 0);
    outputs = {{"guide.out", guide.out},
               {"guide.err", guide.err},
               {"programs.out", programs.out},
               {"programs.err", programs.err}};
    for (const char *file :
         {"QUORVANE.QVX", "QUORVANE.QVV", "GUIDE.QVD", "PROGRAMS.QVD", "CTS00000.QVD"}) {
        EXPECT_TRUE(Exists(file)) << file;
        outputs.emplace_back(file, Read(file));
    }
    if (const char *write = std::getenv("QV_GOLDEN_WRITE")) {
        for (const auto &[name, bytes] : outputs)
            Spit(std::string(write) + "/" + name, Normal(bytes));
        return;
    }
    for (const auto &[name, bytes] : outputs) {
        std::string expected = Slurp(kGolden + "/expected/" + name);
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(Normal(bytes) == expected) << name << " differs from its golden copy";
    }
}

} // namespace
