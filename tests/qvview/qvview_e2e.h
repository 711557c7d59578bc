// End-to-end support for qvview: a scratch directory with a small help
// database of two volumes compiled by the built qvvol, and runs of the
// built qvview in it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../qvview/view.h"
#include "help/hlp.h"
#include "keys/key.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "qvvol/e2e.h"

namespace qvv {

using namespace e2e;

// The two volumes' sources.  "Printed" holds every kind of code and bytes
// that would be control characters on a terminal.
inline const std::string ALPHA_SOURCE = "+++ Contents\n"
                                        "%BAlpha contents%B\n"
                                        "  %TPrinted%T   codes and glyphs\n"
                                        "  %Tbeta:Far=Far away%T\n"
                                        "---\n"
                                        "+++ Printed\n"
                                        "Plain line\n"
                                        "%Bbold%B and %A4Fred%V, 100% sure %\n"
                                        "See %TContents%T and %Tbeta:Far=there%T.\n"
                                        "\n"
                                        "Box \xC9\xCD\xBB, smile \x01, escape \x1B[2J, tab\tend\n"
                                        "---\n"
                                        "+++ see: notes\n"
                                        "A symbol with a colon.\n"
                                        "---\n"
                                        "+++ Page Down\n"
                                        "The editor function of that name.\n"
                                        "---\n"
                                        "+++ Empty\n"
                                        "---\n";
inline const std::string BETA_SOURCE = "+++ Contents\n"
                                       "Beta contents\n"
                                       "---\n"
                                       "+++ Far\n"
                                       "Far in beta.  Back to %Talpha:Printed=Printed%T.\n"
                                       "---\n";

class Viewing : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        Write("alpha.txt", ALPHA_SOURCE);
        Write("beta.txt", BETA_SOURCE);
        ASSERT_EQ(Qvvol({"help", "alpha=ALPHA.QVD", "alpha.txt", "/B"}).status, 0);
        ASSERT_EQ(Qvvol({"help", "beta=BETA.QVD", "beta.txt", "/B"}).status, 0);
    }

    // Runs qvview in the scratch directory on the headless screen, or with
    // no terminal at all (a new session without a controlling terminal).
    Result Qvview(const std::vector<std::string> &args, const std::string &env = "",
                  bool noTerminal = false) const {
        if (noTerminal)
            return Program("qvview", args, env, "-u QV_SCREEN", "setsid -w");
        return Program("qvview", args, env);
    }
};

// The database "help" opened in this process, from the scratch directory,
// on a headless screen of 25 rows of 80 columns: a suite compiles its own
// volumes, then calls OpenHere.  The key hooks are put back at the end.
class ViewingHere : public Viewing {
protected:
    std::string oldCwd;
    KeyHooks keepHooks{};
    Hlp *hlp = nullptr;

    void OpenHere() {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        unsetenv("QV_DRIVES");
        HostFsReset();
        HeadlessStart(25, 80, 1);
        keepHooks = keyHooks;
        ASSERT_TRUE(ViewBindings(nullptr));
        hlp = ViewOpen("help");
        ASSERT_NE(hlp, nullptr);
    }
    void TearDown() override {
        if (hlp != nullptr)
            HlpClose(hlp);
        keyHooks = keepHooks;
        HeadlessReset();
        std::filesystem::current_path(oldCwd);
        Viewing::TearDown();
    }
};

// Compiles the example help (examples/build.sh) into dir: the database
// QUORVANE with the guide and programs volumes.
inline bool BuildExampleHelp(const std::string &dir) {
    std::string cmd = "env -u QV_DRIVES " +
                      Quote(std::string(QV_SOURCE_DIR) + "/examples/build.sh") + " " +
                      Quote(Bin("qvvol")) + " " + Quote(dir) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace qvv
