// A journal's pause on a real terminal (tmux): qvview plays a journal that
// moves the cursor and then pauses for a minute; a key typed during the
// pause ends it and is taken at once (q: the program ends), long before
// the minute is over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "qvview_tmux.h"

namespace {

class PauseTmux : public ExampleHelpPane {
protected:
    int cursorRow() { return std::atoi(tmux("display -p '#{cursor_y}'").c_str()); }
};

TEST_F(PauseTmux, AKeyEndsAPlayingPause) {
    e2e::Spit(dir.path + "/tour.jou", "2,2,2,pause,60,3,");
    type("cd '" + dir.path + "' && " + e2e::Bin("qvview") +
         " --play tour.jou quorvane \"Using the viewer\"; echo after-marker $?");
    ASSERT_TRUE(waitFor([&] { return showsText("Reading help in the viewer"); })) << screen();
    // The three moves played (the cursor from line 4 to line 7): the
    // journal stands in its pause.
    ASSERT_TRUE(waitFor([&] { return showsText("line 7 of 64"); })) << screen();
    ASSERT_TRUE(settled()) << screen(); // the cursor put after the status row
    int row = cursorRow();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(cursorRow(), row) << screen();

    auto sent = std::chrono::steady_clock::now();
    tmux("send-keys q");
    // The wait gives up after some seconds, so the program ending within
    // it ends the pause well before its minute.
    bool ended = false;
    for (int i = 0; i < 1500 && !ended; i++) {
        ended = showsText("\nafter-marker 0");
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended) << screen();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::printf("the pause ended %lld ms after the key\n", static_cast<long long>(took.count()));
    RecordProperty("pause_end_ms", static_cast<int>(took.count()));
}

} // namespace
