// Power cuts in the middle of qvcheck --rebuild: every crash state of the
// rebuild of a damaged index opens with the damaged index as it was or
// with the rebuilt one, whole (qvvol/powercut.h).
#include "qvvol/powercut.h"

int qvcheck_main(int argc, char **argv);

using namespace e2e;

namespace {

TEST_F(PowerCut, Rebuild) {
    for (int v = 0; v < 3; v++) {
        std::string text = "+++ Contents\nVolume " + std::to_string(v) + "\n---\n";
        for (int t = 0; t < 60; t++)
            text += "+++ Topic " + std::to_string(v) + "." + std::to_string(t * 7 % 60) +
                    "\n+++ Alias " + std::to_string(t) + "\nline " + std::to_string(t) + "\n---\n";
        Write("v" + std::to_string(v) + ".txt", text);
        std::string vol = "v" + std::to_string(v) + "=V" + std::to_string(v) + ".QVD";
        ASSERT_EQ(Program("qvvol", {"help", vol, "v" + std::to_string(v) + ".txt", "/B"}).status,
                  0);
    }
    // The index to mend: cut in a block.
    std::string index = Read("HELP.QVX");
    Write("HELP.QVX", index.substr(0, index.size() / 2));
    Tally t = Cut({qvcheck_main, {"qvcheck", "--rebuild", "help"}});
    EXPECT_EQ(t.neither, 0u);
}

} // namespace
