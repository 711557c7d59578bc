// The one start-up: each hooks record installs every upward hook as it
// asks, and a key source installed by it answers while idle as if absent.
#include <gtest/gtest.h>

#include "forms/helphook.h"
#include "forms/menu.h"
#include "help/xbtree.h"
#include "keys/jou.h"
#include "keys/key.h"
#include "keys/mac.h"
#include "keys/mus.h"
#include "platform/headless.h"
#include "screen/err.h"
#include "util/file.h"
#include "viewer/hlphelp.h"
#include "viewer/start.h"

namespace {

void Reset() {
    errWaitHook = nullptr;
    hlpTopicChooser = nullptr;
    formsHelpHook = nullptr;
    fileMessageHook = FileMessageToStderr;
    keyHooks = KeyHooks{};
}

TEST(Start, EachRecordInstallsEveryHookItAsksFor) {
    struct Case {
        QvHooks hooks;
        void (*wait)();
        bool chooser, first;
        void (*help)(int16_t);
    };
    const Case cases[] = {
        {qvAppHooks, KeyErrWait, true, false, zk_help},
        {{QV_WAIT_NONE, QV_CHOOSE_FIRST, 1}, nullptr, true, true, zk_help},
        {{QV_WAIT_KEY, QV_CHOOSE_NONE, 0}, KeyErrWait, false, false, nullptr},
    };
    HeadlessStart(25, 80, 1);
    HlpTopicChoice two[2] = {{nullptr, "A", 0}, {nullptr, "B", 1}};
    for (const Case &c : cases) {
        Reset();
        QvInstallHooks(&c.hooks);
        EXPECT_EQ(errWaitHook, c.wait);
        EXPECT_EQ(formsHelpHook, c.help);
        EXPECT_EQ(fileMessageHook, &ErrFileMessage);
        ASSERT_EQ(hlpTopicChooser != nullptr, c.chooser);
        if (c.first) {
            EXPECT_EQ(hlpTopicChooser("t", two, 2), 0);
        } else if (c.chooser) {
            EXPECT_EQ(hlpTopicChooser, &MenuChooseTopic);
        }
        EXPECT_EQ(keyHooks.journalRecord, &KeyJournalRecord);
        EXPECT_EQ(keyHooks.journalKeyGet, &KeyJournalKeyGet);
        EXPECT_EQ(keyHooks.macRecord, &MacRecord);
        EXPECT_EQ(keyHooks.macKeyGet, &MacKeyGet);
        EXPECT_EQ(keyHooks.checkMouseKey, &check_mouse_key);
        EXPECT_EQ(keyHooks.getMouseKey, &get_mouse_key);
    }
    Reset();
    HeadlessReset();
}

// Installed but idle, the journal, macro and mouse sources leave a key read
// to the keyboard and record nothing.
TEST(Start, IdleKeySourcesLeaveTheKeyboardAlone) {
    HeadlessStart(25, 80, 1);
    Reset();
    QvInstallHooks(&qvAppHooks);
    HeadlessPushKey('a', 0x1E);
    EXPECT_EQ(KeyChk(), 1);
    uint8_t scan = 0;
    EXPECT_EQ(KeyGet(&scan), 'a');
    EXPECT_EQ(scan, 0x1E);
    EXPECT_EQ(MacStopRecord(), 0);
    Reset();
    HeadlessReset();
}

} // namespace
