// Power cuts in the middle of the volume manager's runs (/B, /A, /D, /M
// and the interactive form): every crash state of each run opens as the
// database was before the run or as the run left it, or, for the form, as
// one of its steps left it (qvvol/powercut.h).
#include "qvvol/powercut.h"

int qvvol_main(int argc, char **argv);

using namespace e2e;

namespace {

class VolumeCut : public PowerCut {
protected:
    void BuildBase() {
        std::string one =
            "+++ Alpha\n+++ First\none\n\n---\n+++ Beta\ntwo\n---\n+++ Contents\nSee Alpha\n---\n";
        std::string two;
        for (int i = 0; i < 60; i++)
            two += "+++ Second topic " + std::to_string(i) + "\nline of topic " +
                   std::to_string(i) + "\n" + std::string(40, 'x') + "\n---\n";
        Write("one.txt", one);
        Write("two.txt", two);
        ASSERT_EQ(
            RunChild({qvvol_main, {"qvvol", "help", "one=one.qvd", "one.txt", "/B"}, ""}, false), 0)
            << Slurp(out);
        ASSERT_EQ(
            RunChild({qvvol_main, {"qvvol", "help", "two=two.qvd", "two.txt", "/B"}, ""}, false), 0)
            << Slurp(out);
    }
};

TEST_F(VolumeCut, Compile) {
    BuildBase();
    std::string three;
    for (int i = 0; i < 50; i++)
        three += "+++ Third " + std::to_string(i) + "\n+++ Alias " + std::to_string(i) + "\n" +
                 std::string(100, 't') + "\n---\n";
    Write("three.txt", three);
    Tally t = Cut({qvvol_main, {"qvvol", "help", "three=three.qvd", "three.txt", "/B"}, ""});
    EXPECT_EQ(t.neither, 0u);
}

// A compile that rewrites many blocks of a larger index: the journal's
// unsynced tail spans pages, so its torn states are tried too.
TEST_F(VolumeCut, CompileIntoALargerIndex) {
    BuildBase();
    std::string many;
    for (int i = 0; i < 600; i++)
        many += "+++ Many " + std::to_string(i * 7919 % 600) + "\ntext\n---\n";
    Write("many.txt", many);
    ASSERT_EQ(RunChild({qvvol_main, {"qvvol", "help", "many=many.qvd", "many.txt", "/B"}}, false),
              0);
    std::string more;
    for (int i = 0; i < 300; i++)
        more += "+++ Many " + std::to_string(i * 7919 % 600) + "b\ntext\n---\n";
    Write("more.txt", more);
    Tally t = Cut({qvvol_main, {"qvvol", "help", "more=more.qvd", "more.txt", "/B"}});
    EXPECT_EQ(t.neither, 0u);
}

TEST_F(VolumeCut, CompileIntoAnExistingVolume) {
    BuildBase();
    Tally t = Cut({qvvol_main, {"qvvol", "help", "one", "one.txt", "/B"}, ""});
    EXPECT_EQ(t.neither, 0u);
}

TEST_F(VolumeCut, Add) {
    BuildBase();
    std::filesystem::copy_file(Path("ONE.QVD"), Path("COPY.QVD"));
    Tally t = Cut({qvvol_main, {"qvvol", "help", "copy", "/A"}, ""});
    EXPECT_EQ(t.neither, 0u);
}

TEST_F(VolumeCut, Delete) {
    BuildBase();
    Tally t = Cut({qvvol_main, {"qvvol", "help", "two", "/D"}, ""});
    EXPECT_EQ(t.neither, 0u);
}

TEST_F(VolumeCut, Move) {
    BuildBase();
    Tally t = Cut({qvvol_main, {"qvvol", "help", "one", "new.qvd", "/M"}, ""});
    EXPECT_EQ(t.neither, 0u);
}

TEST_F(VolumeCut, MoveToAnotherDriveIntoANewDirectory) {
    BuildBase();
    std::filesystem::create_directories(Path("d"));
    Tally t =
        Cut({qvvol_main, {"qvvol", "help", "two", "D:\\NEW\\TWO.QVD", "/M"}, "Enter,Enter", true});
    EXPECT_EQ(t.neither, 0u);
}

// The interactive form: volume one renamed and moved, a copy of two added,
// then one deleted, each step a run of its own.
TEST_F(VolumeCut, InteractiveSession) {
    BuildBase();
    std::filesystem::copy_file(Path("TWO.QVD"), Path("COPY.QVD"));
    std::string move = "Enter,Ctrl-D,u,n,o,Tab,Ctrl-D,n,e,w,.,q,v,d,F10,Enter,";
    std::string add = "Ctrl-A,c,o,p,y,Tab,c,o,p,y,.,q,v,d,F10,";
    std::string keys = move + add + "Ctrl-PgUp,Ctrl-D,Enter,Esc";
    Tally t =
        Cut({qvvol_main, {"qvvol", "help"}, keys, false, 0, {move + "Esc", move + add + "Esc"}});
    EXPECT_EQ(t.neither, 0u);
    EXPECT_GT(t.between, 0u); // a cut between steps keeps those done
}

} // namespace
