// qvman in process on the headless screen: a complete run leaves the
// banner on the last two rows and the rest of the screen as it was, and
// writes the manual to standard output only.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "qvman/man_e2e.h"

int qvman_main(int argc, char **argv);

namespace {

using Screen = mane2e::Man;

TEST_F(Screen, BannerOnTheLastTwoRows) {
    Volume("XE", "XE.QVD", "+++Page Up\nUp a page.\n---\n");
    Write("XE.MAN", ".Manual\nPage Up\n");
    HeadlessStart(25, 80, 1);
    std::string format = Dos("XE.MAN"), help = Dos("XE.QVD"), key = Dos("NONE.KEY");
    char *argv[] = {const_cast<char *>("qvman"), format.data(), help.data(), key.data(), nullptr};
    testing::internal::CaptureStdout();
    int rc = qvman_main(4, argv);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "Manual\nPage Up\nKey binding: PgUp\nMenu: Cursor Movement\nUp a page.\n");
    auto row = [](int16_t r) {
        std::string text = HeadlessRowText(r);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    for (int16_t r = 0; r < 23; r++)
        EXPECT_EQ(row(r), "") << "row " << r;
    EXPECT_EQ(row(23), "Quorvane Documentation Generator 2.0");
    EXPECT_EQ(row(24), "A plain-text manual from help topics, key bindings and menus");
}

} // namespace
