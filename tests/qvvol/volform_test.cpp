// The interactive maintenance form end to end: qvvol run on the index name
// alone, headless, with scripted keys, on small databases made by the
// directives; the files are compared byte for byte afterwards and the
// database checked (index, table and volumes agree).
#include <filesystem>
#include <map>

#include "qvvol/e2e.h"

using namespace e2e;

namespace {

class VolForm : public Scratch {
protected:
    // one, Contents, two, three: volumes 0, 2 and 3 with one topic each.
    void Base() {
        for (const char *name : {"one", "two", "three"}) {
            Write(std::string(name) + ".txt",
                  std::string("+++ Topic ") + name + "\ntext of " + name + "\n---\n");
            ASSERT_EQ(Qvvol({"help", std::string(name) + "=" + name + ".qvd",
                             std::string(name) + ".txt", "/B"})
                          .status,
                      0);
        }
        ASSERT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD",
                                  "three=THREE.QVD"}));
    }
    // Table lines with the scratch directory's DOS name before each file.
    std::vector<std::string> Lines(const std::vector<std::string> &short_) const {
        std::vector<std::string> lines;
        for (const std::string &l : short_) {
            size_t eq = l.find('=');
            lines.push_back(eq == std::string::npos ? l
                                                    : l.substr(0, eq + 1) + Dos(l.substr(eq + 1)));
        }
        return lines;
    }
    std::vector<std::string> Table() const { return TableLines(Read("HELP.QVV")); }

    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            files[e.path().filename().string()] = Slurp(e.path().string());
        return files;
    }

    // The form with the keys; it must end normally.
    Result Session(const std::string &keys) {
        Result r = Qvvol({"help"}, keys.empty() ? "" : "QV_KEYS=" + Quote(keys));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, Banner());
        return r;
    }
    // The files that a session of the keys leaves on the database as it
    // is now, which is put back afterwards.
    std::map<std::string, std::string> SessionAlone(const std::string &keys) {
        std::map<std::string, std::string> now = Files();
        Session(keys);
        std::map<std::string, std::string> after = Files();
        Restore(now);
        return after;
    }
};

// Renames volume two to deux (the table alone changes).
const char RENAME_TWO[] = "Down,Down,Enter,End,Backspace,Backspace,Backspace,d,e,u,x,F10,";

// A text of about 1 MB whose second topic would start past the last
// offset a data pointer holds.
std::string PastTheLastOffset() {
    std::string text = "+++ Big\n", line(250, 'x');
    for (int i = 0; i < 4200; i++)
        text += line + "\n";
    return text + "---\n+++ TooFar\nnever\n---\n";
}

// With no keys the form ends at once as Esc ends it; F10 and Esc end it
// the same way: the Contents volume made (again), the database otherwise
// as it was.
TEST_F(VolForm, EndingKeysLeaveTheDatabaseAsItWas) {
    Base();
    std::map<std::string, std::string> before = Files();
    for (const char *keys : {"", "Esc", "F10", "Down,Down,Up,Tab,Left,F2,Esc"}) {
        SCOPED_TRACE(keys);
        Session(keys);
        EXPECT_EQ(Files(), before);
    }
    // The Contents rebuild: a lost Contents volume is there again.
    for (const char *keys : {"Esc", "F10"}) {
        std::filesystem::remove(Path("CTS00000.QVD"));
        Session(keys);
        EXPECT_EQ(Files(), before) << keys;
    }
}

TEST_F(VolForm, EnterChangingOnlyTheSymbol) {
    Base();
    std::map<std::string, std::string> before = Files();
    // The symbol field holds "two"; the file name is left alone.
    Session("Down,Down,Enter,End,Backspace,Backspace,Backspace,d,e,u,x,F10,Esc");
    EXPECT_EQ(Table(),
              Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "deux=TWO.QVD", "three=THREE.QVD"}));
    std::map<std::string, std::string> after = Files();
    EXPECT_EQ(after["HELP.QVX"], before["HELP.QVX"]);
    EXPECT_EQ(after["TWO.QVD"], before["TWO.QVD"]);
    CheckDatabase();
    // Only the case changed: nothing is written.
    before = Files();
    Session("Down,Down,Enter,Ctrl-D,D,E,U,X,F10,Esc");
    EXPECT_EQ(Files(), before);
    // Esc in the edit form changes nothing.
    Session("Down,Down,Enter,Ctrl-D,z,Esc,Esc");
    EXPECT_EQ(Files(), before);
}

TEST_F(VolForm, EnterChangingTheFileNameAsksBeforeMoving) {
    Base();
    std::map<std::string, std::string> before = Files();
    std::string edit = "Down,Down,Down,Enter,Tab,End,Backspace,Backspace,Backspace,x,y,z,F10,";
    // "No" (Down, Enter): the table keeps the old name, nothing moves.
    Session(edit + "Down,Enter,Esc");
    EXPECT_EQ(Files(), before);
    // "Yes" (preselected): the file moves, the table follows.
    Session(edit + "Enter,Esc");
    EXPECT_EQ(Table(),
              Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD", "three=THREE.XYZ"}));
    EXPECT_FALSE(Exists("THREE.QVD"));
    EXPECT_EQ(Read("THREE.XYZ"), before["THREE.QVD"]);
    EXPECT_EQ(Read("HELP.QVX"), before["HELP.QVX"]);
    CheckDatabase();
}

// A move that cannot be made (onto another volume of the database) says so
// and leaves everything as it was.
TEST_F(VolForm, FailedMoveKeepsTheTable) {
    Base();
    std::map<std::string, std::string> before = Files();
    Result r = Session("Down,Down,Down,Enter,Tab,Ctrl-D,o,n,e,.,q,v,d,F10,Enter,Esc");
    EXPECT_NE(r.err.find("is a file of the help database"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unable to move file"), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before);
}

TEST_F(VolForm, CtrlDDeletesAfterYes) {
    Base();
    std::map<std::string, std::string> before = Files();
    Session("Down,Down,Ctrl-D,Down,Enter,Esc"); // "No"
    EXPECT_EQ(Files(), before);
    Session("Down,Down,Ctrl-D,Enter,Esc"); // "Yes"
    EXPECT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "", "three=THREE.QVD"}));
    EXPECT_FALSE(Exists("TWO.QVD"));
    std::vector<Entry> entries = CheckDatabase();
    for (const Entry &e : entries)
        EXPECT_NE(e.first, "Topic two");
    // ^D and Enter on the free slot do nothing.
    before = Files();
    Session("Down,Down,Ctrl-D,Enter,Enter,Tab,x,F10,Esc");
    EXPECT_EQ(Files(), before);
}

TEST_F(VolForm, CtrlAAddsAVolume) {
    Base();
    std::filesystem::copy_file(Path("TWO.QVD"), Path("COPY.QVD"));
    std::map<std::string, std::string> before = Files();
    Session("Ctrl-A,c,o,p,y,Tab,c,o,p,y,.,q,v,d,Esc,Esc"); // Esc in the form
    EXPECT_EQ(Files(), before);
    Session("Ctrl-A,c,o,p,y,Tab,c,o,p,y,.,q,v,d,F10,Esc");
    EXPECT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD",
                              "three=THREE.QVD", "copy=COPY.QVD"}));
    EXPECT_EQ(Read("COPY.QVD"), before["COPY.QVD"]);
    std::vector<Entry> entries = CheckDatabase();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const Entry &e) { return e.first == "Topic two"; }),
              2);
}

const char CONTENTS_KEPT[] =
    "The Contents volume is made anew by every run: it cannot be renamed, edited or deleted\n";

// Names the operations cannot take are refused in a message before
// anything changes.
TEST_F(VolForm, RefusedNames) {
    Base();
    std::map<std::string, std::string> before = Files();
    struct Case {
        const char *keys, *message;
    } cases[] = {
        {"Ctrl-A,c,o,n,t,e,n,t,s,Tab,x,.,q,v,d,F10,Esc", "kept for the Contents volume"},
        {"Ctrl-A,a,F10,Esc", "needs a symbol and a file name"},
        {"Ctrl-A,a,=,b,Tab,x,.,q,v,d,F10,Esc", "cannot hold"},
        {"Enter,Ctrl-D,t,w,o,F10,Esc", "is in use"},
        {"Ctrl-B,b,Tab,b,.,q,v,d,Tab,m,i,s,s,i,n,g,.,t,x,t,F10,Esc", "could not open"},
        {"Ctrl-A,x,Tab,n,o,d,i,r,/,x,.,q,v,d,F10,Esc", "Could not create volume [x]"},
        // The Contents entry: every run makes it anew.
        {"Down,Enter,C,O,N,T,2,F10,Esc", CONTENTS_KEPT},
        {"Down,Ctrl-D,Enter,Esc", CONTENTS_KEPT},
        {"Ctrl-A,x,Tab,c,t,s,0,0,0,0,0,.,q,v,d,F10,Esc", CONTENTS_KEPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Result r = Session(c.keys);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Files(), before);
    }
}

// ^A of a volume whose symbols are indexed already, and ^B of sources
// with aliases that differ only in case, are refused with the messages
// before anything changes, and the list runs on: the next step is done.
TEST_F(VolForm, RefusedStepsReturnToTheList) {
    Base();
    Write("clash.txt", "+++ Fine\ntext\n---\n+++ printf-b\n+++ printf-B\nbody\n---\n");
    std::filesystem::copy_file(Path("TWO.QVD"), Path("COPY.QVD"));
    std::map<std::string, std::string> before = Files();
    Result r = Session("Ctrl-A,t,w,o,Tab,t,w,o,.,q,v,d,F10,Space,Space,"
                       "Ctrl-B,Ctrl-D,b,Tab,Ctrl-D,b,.,q,v,d,Tab,c,l,a,s,h,.,t,x,t,F10,Space,"
                       "Space,Esc");
    EXPECT_EQ(Files(), before);
    EXPECT_NE(r.err.find("TWO.TXT:1: Topic two is in the index already\n"
                         "Unable to insert Topic two\n"
                         "CLASH.TXT:5: printf-B is the same as printf-b (line 4)\n"
                         "Unable to insert printf-B\n"),
              std::string::npos)
        << r.err;
    // After a refused ^A the list takes the next one; two topics whose
    // symbols differ only in case are no refusal (each has its pointer).
    Write("cases.txt", "+++ Same\none\n---\n+++ SAME\ntwo\n---\n");
    Session("Ctrl-A,t,w,o,Tab,t,w,o,.,q,v,d,F10,Space,Space,"
            "Ctrl-A,Ctrl-D,c,o,p,y,Tab,Ctrl-D,c,o,p,y,.,q,v,d,F10,"
            "Ctrl-B,Ctrl-D,c,Tab,Ctrl-D,c,.,q,v,d,Tab,Ctrl-D,c,a,s,e,s,.,t,x,t,F10,Esc");
    EXPECT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD",
                              "three=THREE.QVD", "copy=COPY.QVD", "c=C.QVD"}));
    CheckDatabase();
}

// ^B with edited delimiters builds the volume; the delimiters stay for the
// rest of the run (the second build's form starts with them).
TEST_F(VolForm, CtrlBBuildsWithEditedDelimiters) {
    Base();
    Write("four.txt", "@@ Four\nline four\n!!\n");
    Write("five.txt", "@@ Five\nline five\n!!\n+++ Not a topic\n");
    std::string build = "Ctrl-B,Ctrl-D,f,o,u,r,Tab,Ctrl-D,f,o,u,r,.,q,v,d,Tab,Ctrl-D,f,o,u,r,.,t,x,"
                        "t,Tab,Ctrl-D,@,@,Tab,Ctrl-D,!,!,F10,";
    std::string again = "Ctrl-B,Ctrl-D,f,i,v,e,Tab,Ctrl-D,f,i,v,e,.,q,v,d,Tab,Ctrl-D,f,i,v,e,.,t,"
                        "x,t,F10,Esc";
    Session(build + again);
    EXPECT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD",
                              "three=THREE.QVD", "four=FOUR.QVD", "five=FIVE.QVD"}));
    EXPECT_EQ(Read("FOUR.QVD"), Hdr(1, "Four", Dos("four.txt"), 1) + Txt("line four") + End);
    EXPECT_EQ(Read("FIVE.QVD"),
              Hdr(1, "Five", Dos("five.txt"), 1) + Txt("line five") + End + Txt("+++ Not a topic"));
    CheckDatabase();
}

// Each step is a run of its own: a step that ends the program (here a
// volume that cannot be written, the files limited in size) is put back
// alone, and the step before it stays, byte for byte as a session of that
// step alone leaves it.
TEST_F(VolForm, FatalStepKeepsTheStepsBeforeIt) {
    Base();
    Write("big.txt", PastTheLastOffset());
    std::map<std::string, std::string> before = Files();
    std::map<std::string, std::string> renamed = SessionAlone(std::string(RENAME_TWO) + "Esc");
    ASSERT_NE(renamed, before);
    // SIGXFSZ ignored: a write past the limit fails instead of ending the program.
    const std::string limited = "sh -c 'trap \"\" XFSZ; ulimit -f 256; exec \"$0\" \"$@\"'";
    Result r = Program("qvvol", {"help"},
                       "QV_KEYS=" + Quote(std::string(RENAME_TWO) +
                                          "Ctrl-B,b,i,g,Tab,b,i,g,.,q,v,d,Tab,b,i,g,.,t,x,t,F10,"
                                          "Space,Space,Space,Esc"),
                       "QV_SCREEN=headless", limited);
    EXPECT_EQ(r.status, 8) << r.err;
    EXPECT_NE(r.err.find("Unable to write volume [BIG.QVD]"), std::string::npos) << r.err;
    EXPECT_EQ(Files(), renamed);
    EXPECT_EQ(Table(),
              Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "deux=TWO.QVD", "three=THREE.QVD"}));
    CheckDatabase();
}

// A step that the index refuses on the way (an index entry left for a
// volume number the table no longer lists, met by ^A), that fills its
// volume (^B) or that adds a volume too large to index (^A) shows its
// messages and is put back, and the list runs on: the session ends
// normally with the other steps done, as a session of those alone leaves
// the database.
TEST_F(VolForm, StepRefusedOnTheWayIsPutBack) {
    Base();
    Write("big.txt", PastTheLastOffset());
    std::string huge = Hdr(1, "Big", "BIG.TXT", 1);
    while (huge.size() <= HLP_MAX_OFFSET)
        huge += Txt(std::string(250, 'x'));
    Write("huge.qvd", huge + End + Hdr(1, "Far", "BIG.TXT", 4203) + End);
    // Volume three's line taken out of the table: its entry stays in the index.
    Write("HELP.QVV", Read("HELP.QVV").substr(0, Read("HELP.QVV").find("three=")));
    ASSERT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "two=TWO.QVD"}));
    std::map<std::string, std::string> renamed = SessionAlone(std::string(RENAME_TWO) + "Esc");
    Result r = Session(std::string(RENAME_TWO) +
                       "Ctrl-A,t,h,r,e,e,Tab,t,h,r,e,e,.,q,v,d,F10,Space,Space,"
                       "Ctrl-B,Ctrl-D,b,i,g,Tab,Ctrl-D,b,i,g,.,q,v,d,Tab,Ctrl-D,b,i,g,.,t,x,t,F10,"
                       "Space,Ctrl-A,Ctrl-D,h,u,g,e,Tab,Ctrl-D,h,u,g,e,.,q,v,d,F10,Space,Esc");
    EXPECT_NE(r.err.find("THREE.TXT:1: Topic three is in the index already\n"
                         "Unable to insert Topic three\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Volume [BIG.QVD] is full: the topic TooFar in line 4203 of "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Volume [huge.qvd] is too large: the topic Far starts past byte 1048575"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Files(), renamed);
    EXPECT_FALSE(Exists("BIG.QVD"));
    EXPECT_EQ(Table(), Lines({"one=ONE.QVD", "Contents=CTS00000.QVD", "deux=TWO.QVD"}));
}

} // namespace
