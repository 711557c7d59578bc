// The maintenance form on a real terminal (tmux): drawn with its frame,
// title, list, key help line and colours; a volume added with ^A by typing
// its fields; the form left with Esc, the Contents volume made and the
// terminal put back as it was.
#include <set>

#include "platform/tmux_util.h"
#include "qvvol/e2e.h"

namespace {

// The SGR parameters used on the screen (capture-pane -e).
std::set<int> SgrParams(const std::string &s) {
    std::set<int> params;
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 2)) {
        size_t end = s.find('m', at);
        if (end == std::string::npos)
            break;
        std::string body = s.substr(at + 2, end - at - 2);
        if (body.find_first_not_of("0123456789;") != std::string::npos)
            continue;
        size_t p = 0;
        while (p <= body.size()) {
            size_t q = body.find(';', p);
            std::string n = body.substr(p, q == std::string::npos ? std::string::npos : q - p);
            if (!n.empty())
                params.insert(std::stoi(n));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
    }
    return params;
}

class FormTerminal : public TmuxPane {
protected:
    std::string Sh(const std::string &s) { return e2e::Quote(s); }
};

TEST_F(FormTerminal, AddsAVolumeWithCtrlA) {
    e2e::Spit(dir.path + "/one.txt", "+++ First\ntext\n---\n");
    std::string build = "cd " + Sh(dir.path) + " && QV_SCREEN=headless " + Sh(e2e::Bin("qvvol")) +
                        " help one=one.qvd one.txt /B >/dev/null 2>&1 && cp ONE.QVD COPY.QVD";
    ASSERT_EQ(std::system(build.c_str()), 0);
    type("cd " + Sh(dir.path) + " && echo before-marker");
    ASSERT_TRUE(promptAfter("\nbefore-marker")) << screen();
    type(Sh(e2e::Bin("qvvol")) + " help; echo after-marker $?");
    ASSERT_TRUE(waitFor([&] { return showsText("Esc = Quit"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // the whole form, list and colours

    std::string s = screen();
    EXPECT_NE(s.find("╔"), std::string::npos) << s;
    EXPECT_NE(s.find("Volume Maintenance"), std::string::npos) << s;
    EXPECT_NE(s.find("Volume Name " + e2e::DosName(dir.path) + "\\HELP.QVX"), std::string::npos)
        << s;
    EXPECT_NE(s.find("Symbol= Location"), std::string::npos) << s;
    EXPECT_NE(s.find("one= " + e2e::DosName(dir.path) + "\\ONE.QVD"), std::string::npos) << s;
    EXPECT_NE(s.find("╚Enter = Edit; ^D = Delete; ^A = Add; ^B = Build; F10 = Done; Esc = Quit"),
              std::string::npos)
        << s;
    EXPECT_FALSE(showsText("before-marker")); // the alternate screen
    std::set<int> sgr = SgrParams(screen(true));
    EXPECT_TRUE(sgr.count(47)) << "light grey form background";
    EXPECT_TRUE(sgr.count(34)) << "blue frame";
    EXPECT_TRUE(sgr.count(44)) << "blue key help and title";
    EXPECT_TRUE(sgr.count(46)) << "cyan field colour";

    ASSERT_TRUE(keys("C-a", "Volume ID")) << screen();
    tmux("send-keys -l copy");
    tmux("send-keys Tab");
    tmux("send-keys -l copy.qvd");
    ASSERT_TRUE(waitFor([&] { return showsText("copy.qvd"); })) << screen();
    ASSERT_TRUE(keys("F10", "copy= " + e2e::DosName(dir.path) + "\\COPY.QVD")) << screen();
    tmux("send-keys Escape");
    ASSERT_TRUE(promptAfter("\nafter-marker ")) << screen();
    EXPECT_TRUE(showsText("\nafter-marker 0")) << screen();
    EXPECT_TRUE(showsText("\nbefore-marker\n")) << screen();
    EXPECT_EQ(tmux("display -p '#{alternate_on}'"), "0\n");
    EXPECT_EQ(e2e::TableLines(e2e::Slurp(dir.path + "/HELP.QVV")),
              (std::vector<std::string>{"one=" + e2e::DosName(dir.path) + "\\ONE.QVD",
                                        "Contents=" + e2e::DosName(dir.path) + "\\CTS00000.QVD",
                                        "copy=" + e2e::DosName(dir.path) + "\\COPY.QVD"}));
    type("echo alive-$((6*7))");
    EXPECT_TRUE(waitFor([&] { return showsText("\nalive-42"); })) << screen();
}

} // namespace
