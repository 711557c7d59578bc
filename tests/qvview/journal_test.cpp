// qvview's journal and mouse options: journals that cannot be had, and
// (once the viewer reads keys) keys recorded and played back.
#include <gtest/gtest.h>

#include "qvview_e2e.h"

namespace {

using namespace qvv;

TEST_F(Viewing, JournalsThatCannotBeHad) {
    Result play = Qvview({"--play", "missing.jou", "help"});
    EXPECT_EQ(play.status, 2);
    EXPECT_EQ(play.err, "qvview: cannot open the journal missing.jou\n");
    Result record = Qvview({"--record", "no/such/dir.jou", "help"});
    EXPECT_EQ(record.status, 2);
    EXPECT_EQ(record.err, "qvview: cannot create the journal no/such/dir.jou\n");
    Result value = Qvview({"help", "--play"});
    EXPECT_EQ(value.status, 2);
    // Printing reads no keys: the journals are not touched.
    Result printed = Qvview({"--print", "--play", "missing.jou", "--record", "new.jou", "help"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_FALSE(Exists("new.jou"));
}

} // namespace
