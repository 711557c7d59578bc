// qvview's tests on a real terminal (tmux): a pane of its own whose
// directory holds the example help (QUORVANE, its guide and programs
// volumes); skipped where tmux is not installed.
#pragma once
#include <gtest/gtest.h>

#include "platform/tmux_util.h"
#include "qvview_e2e.h"

class ExampleHelpPane : public TmuxPane {
protected:
    void SetUp() override {
        TmuxPane::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(qvv::BuildExampleHelp(dir.path));
    }
};
