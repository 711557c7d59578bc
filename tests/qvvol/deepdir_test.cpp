// Every program end to end in a working directory of 200 characters, as
// deep as Linux users keep their help: the volume manager's directives and
// its form, the viewer, the manual writer and the checker give the same
// statuses and make the same files as in a short directory.  A name past
// what a volume table line holds is refused, with its name, and nothing is
// changed.
#include <set>

#include "qvvol/e2e.h"

using namespace e2e;

namespace {

const char *const kTopics = "+++ Contents\nSee %TRow Up%T.\n---\n+++ Row Up\nOne row up.\n---\n";
const char *const kMore = "+++ Far Away\nFar.\n---\n";

class DeepDir : public Scratch {
protected:
    std::string root; // the scratch directory; dir is the deep one below it

    void SetUp() override {
        Scratch::SetUp();
        root = dir;
        std::string deep = root;
        while (deep.size() < 200)
            deep += "/" + std::string(std::min<size_t>(40, 200 - deep.size() - 1), 'd');
        ASSERT_EQ(deep.size(), 200u);
        std::filesystem::create_directories(deep);
        dir = deep;
        dosDir = DosName(dir);
    }
    void TearDown() override {
        dir = root;
        Scratch::TearDown();
    }

    // The statuses of every program on one small database, in order.
    std::vector<int> Scenario() {
        Write("topics.txt", kTopics);
        Write("more-topics.txt", kMore);
        Write("XE.MAN", ".The manual\nRow Up\n");
        std::vector<int> statuses;
        auto run = [&](const std::string &prog, const std::vector<std::string> &args,
                       const std::string &env = "") {
            Result r = Program(prog, args, env);
            statuses.push_back(r.status);
            EXPECT_EQ(r.err.find(" is too long"), std::string::npos) << prog << ": " << r.err;
            return r;
        };
        run("qvvol", {"help", "main=main.qvd", "topics.txt", "/B"});
        run("qvvol", {"help", "more=more.qvd", "more*.txt", "/B"});
        std::filesystem::copy_file(Path("MORE.QVD"), Path("COPY.QVD"));
        run("qvvol", {"help", "copy=copy.qvd", "/A"});
        run("qvvol", {"help", "copy", "/D"});
        run("qvvol", {"help", "more", "moved.qvd", "/M"});
        run("qvvol", {"help"}, "QV_KEYS=Esc");
        Result printed = run("qvview", {"--print", "help", "Row Up"});
        EXPECT_NE(printed.out.find("\nOne row up.\n"), std::string::npos) << printed.err;
        Result manual = run("qvman", {"XE.MAN", "HELP.QVX"});
        EXPECT_NE(manual.out.find("The manual\nRow Up\n"), std::string::npos) << manual.err;
        run("qvcheck", {"help"});
        run("qvcheck", {"--rebuild", "help"});
        return statuses;
    }
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto &[name, bytes] : Snapshot())
            names.insert(name);
        return names;
    }
};

TEST_F(DeepDir, EveryProgramWorksAsInAShortDirectory) {
    std::vector<int> deep = Scenario();
    std::set<std::string> deepFiles = Files();
    CheckDatabase();
    // The table names the volumes by their whole names.
    std::vector<std::string> table = TableLines(Read("HELP.QVV"));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], "main=" + Dos("MAIN.QVD"));
    EXPECT_EQ(table[2], "more=" + Dos("MOVED.QVD"));
    EXPECT_GT(table[2].size(), 200u);
    EXPECT_EQ(table[3], "") << "the deleted volume's slot";

    dir = root + "/short";
    std::filesystem::create_directories(dir);
    dosDir = DosName(dir);
    std::vector<int> shallow = Scenario();
    EXPECT_EQ(deep, shallow);
    EXPECT_EQ(deep, (std::vector<int>(10, 0)));
    EXPECT_EQ(deepFiles, Files());
}

// A name that a volume table line cannot hold is refused whole, named as
// typed; nothing is made or changed.
TEST_F(DeepDir, ANamePastTheLimitIsRefused) {
    Write("topics.txt", kTopics);
    ASSERT_EQ(Qvvol({"help", "main=main.qvd", "topics.txt", "/B"}).status, 0);
    std::map<std::string, std::string> before = Snapshot();
    // 2 + 200 + 1 + 48 = 251 characters completed: with "v=" 253 fit.
    const std::string fits(48, 'f'), over(49, 'o');
    struct Case {
        std::vector<std::string> args;
        std::string name;
        size_t length, most;
    } cases[] = {
        {{"help", "v=" + over + ".q", "topics.txt", "/B"}, over + ".q", 254, 253},
        {{"help", "main", over + ".q", "/M"}, over + ".q", 254, 250},
        {{"help", "v=" + fits + "x.q", "/A"}, fits + "x.q", 254, 253},
        {{std::string(60, 'i'), "v", "topics.txt", "/B"}, std::string(60, 'i'), 267, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Qvvol(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, Banner());
        EXPECT_EQ(r.err, "The name " + c.name + " is too long: " + std::to_string(c.length) +
                             " characters when completed, at most " + std::to_string(c.most) +
                             "\n");
        EXPECT_EQ(Snapshot(), before);
    }
    Result r = Qvvol({"help", "v=" + fits + ".q", "topics.txt", "/B"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TableLines(Read("HELP.QVV")).back(), "v=" + Dos(fits + ".Q"));
}

} // namespace
