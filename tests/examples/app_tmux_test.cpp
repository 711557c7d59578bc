// The example application (examples/app, built against the installed
// package by Install.ExampleAppBuildsAgainstThePackage into example-app/)
// on a real terminal in tmux: F1 on a menu entry opens that entry's topic,
// a reference phrase is followed and Esc comes back through it to the
// application with its screen as before; F1 and Alt+H in a form field open
// the field's topic; the application ends with the terminal as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/tmux_util.h"

namespace {

class ExampleApp : public TmuxPane {
protected:
    void SetUp() override {
        TmuxPane::SetUp();
        if (IsSkipped())
            return;
        app = std::string(QV_BINARY_DIR) + "/example-app";
        ASSERT_EQ(access((app + "/contacts").c_str(), X_OK), 0) << "the example was not built";
    }
    void key(const std::string &name) { tmux("send-keys " + name); }
    // Waits until the pane shows want, and not gone.
    bool shows(const std::string &want, const std::string &gone = "") {
        return waitFor([&] {
            std::string t = text();
            return t.find(want) != std::string::npos &&
                   (gone.empty() || t.find(gone) == std::string::npos);
        });
    }
    std::string app;
};

TEST_F(ExampleApp, HelpFromMenuAndFieldsAndTheTerminalPutBack) {
    type("cd '" + app + "' && stty -g > " + dir.path + "/before");
    type("./contacts; echo \"status $?\"; stty -g > " + dir.path + "/after");
    ASSERT_TRUE(shows("F1 Help  Enter Choose")) << text();
    ASSERT_TRUE(settled()) << text(); // the whole screen, to come back to
    std::string start = screen(true);

    key("F1"); // the entry Add: help number 110
    ASSERT_TRUE(shows("Add opens the contact form")) << text();
    key("Enter"); // its first reference phrase
    ASSERT_TRUE(shows("Three fields:", "Add opens")) << text();
    key("Escape");
    ASSERT_TRUE(shows("Add opens", "Three fields:")) << text();
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return screen(true) == start; })) << text();

    key("Right");
    key("F1"); // the entry List: help number 111
    ASSERT_TRUE(shows("List shows every contact")) << text();
    key("Escape");
    ASSERT_TRUE(shows("F1 Help", "List shows every contact")) << text();

    key("Left");
    key("Enter"); // Add: the form
    ASSERT_TRUE(shows("New contact")) << text();
    tmux("send-keys -l Ada");
    key("F1"); // the field Name: help number 200
    ASSERT_TRUE(shows("The contact's name")) << text();
    key("Escape");
    ASSERT_TRUE(shows("Name  Ada", "The contact's name")) << text();
    key("Down");
    key("M-h"); // Alt+H in the field Phone: help number 201
    ASSERT_TRUE(shows("The contact's phone number")) << text();
    key("Escape");
    ASSERT_TRUE(shows("New contact", "The contact's phone number")) << text();
    key("F10");
    ASSERT_TRUE(shows("Added Ada")) << text();

    key("Right");
    key("Right");
    key("Enter"); // Quit
    ASSERT_TRUE(shows("status 0")) << text();
    type("cmp " + dir.path + "/before " + dir.path + "/after && echo same-modes");
    EXPECT_TRUE(shows("same-modes")) << text();
}

} // namespace
