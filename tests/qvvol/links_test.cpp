// No write through a link: each file name of a database planted as a
// symbolic link to a victim outside it, and as a dangling link, for a
// build of a new volume, an add, a delete, a move, a delete in the
// interactive form and an index rebuild.
// The victim stays byte for byte, nothing appears at a dangling link's
// target, and a link at one of the database's own names is refused with
// a message before anything is done.
#include <map>

#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class Links : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        Write("a.txt", "+++ A\na text\n---\n");
        Write("n.txt", "+++ N\nn text\n---\n");
        ASSERT_EQ(Qvvol({"help", "a=a.qvd", "a.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "b=b.qvd", "a.txt", "/B"}).status, 0);
        Write("outside/victim", "the victim's bytes");
    }
};

TEST_F(Links, NothingIsWrittenThroughALink) {
    std::map<std::string, std::string> base = Snapshot();
    const char *own[] = {"HELP.QVX", "HELP.QVV", "HELP.QV$", "HELP.QVJ"};
    const char *names[] = {"HELP.QVX", "HELP.QVV", "HELP.QV$", "HELP.QVJ",
                           "HELP.QX$", "NEW.QVD",  "MOVED.QVD"};
    struct Run {
        std::vector<std::string> args;
        std::string env;
    };
    const std::vector<Run> runs = {
        {{"qvvol", "help", "new=new.qvd", "n.txt", "/B"}, ""},
        {{"qvvol", "help", "new=new.qvd", "/A"}, ""},
        {{"qvvol", "help", "b=b.qvd", "/D"}, ""},
        {{"qvvol", "help", "b=b.qvd", "moved.qvd", "/M"}, ""},
        {{"qvvol", "help"}, "QV_KEYS=" + Quote("Down,Down,Ctrl-D,Enter,Esc")}, // deletes b
        {{"qvcheck", "--rebuild", "help"}, ""},
    };
    int refused = 0;
    for (const char *name : names) {
        for (bool dangling : {false, true}) {
            for (const Run &each : runs) {
                const std::vector<std::string> &run = each.args;
                SCOPED_TRACE(std::string(name) + (dangling ? " dangling " : " victim ") + run[1] +
                             " " + run.back() + " " + each.env);
                for (const auto &e : std::filesystem::directory_iterator(dir))
                    std::filesystem::remove_all(e.path());
                for (const auto &[file, bytes] : base)
                    Write(file, bytes);
                std::string target = dir + (dangling ? "/outside/none" : "/outside/victim");
                std::filesystem::remove(Path(name));
                std::filesystem::create_symlink(target, Path(name));
                Result r =
                    Program(run[0], std::vector<std::string>(run.begin() + 1, run.end()), each.env);
                EXPECT_EQ(Read("outside/victim"), "the victim's bytes");
                EXPECT_FALSE(std::filesystem::exists(Path("outside/none")));
                bool isOwn = false;
                for (const char *o : own)
                    isOwn = isOwn || std::string(o) == name;
                if (isOwn && run[0] == "qvvol") {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_NE(r.err.find(Dos(name) + " is a symbolic link: nothing is done"),
                              std::string::npos)
                        << r.err;
                    refused++;
                }
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_EQ(refused, 40);
}

} // namespace
