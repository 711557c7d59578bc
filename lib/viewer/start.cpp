// START: the one start-up of every program and application (see start.h).
#include "viewer/start.h"

#include "forms/helphook.h"
#include "forms/menu.h"
#include "help/xbtree.h"
#include "keys/key.h"
#include "keys/zkkb.h"
#include "screen/err.h"
#include "screen/vid.h"
#include "util/file.h"
#include "viewer/hlphelp.h"

// Turns a QvHooks choice into the library's global hook pointers, and brackets an application's
// run between QvStart and QvEnd.
const QvHooks qvAppHooks = {QV_WAIT_KEY, QV_CHOOSE_MENU, 1};

static int16_t ChooseFirst(const char *, const HlpTopicChoice *, int16_t) {
    return 0;
}

static HlpTopicChooser Chooser(int16_t chooser) {
    switch (chooser) {
    case QV_CHOOSE_MENU: return MenuChooseTopic;
    case QV_CHOOSE_FIRST: return ChooseFirst;
    // QV_CHOOSE_NONE and unknown values both end here, leaving the hook null.
    default: return nullptr;
    }
}

void QvInstallHooks(const QvHooks *hooks) {
    // Any other value clears the hook, so a later call replaces an earlier choice.
    errWaitHook = hooks->wait == QV_WAIT_KEY ? KeyErrWait : nullptr;
    hlpTopicChooser = Chooser(hooks->chooser);
    formsHelpHook = hooks->help != 0 ? zk_help : nullptr;
    fileMessageHook = ErrFileMessage;
    KeyInstallHooks();
}

void QvStart(const char *helpFile, const char *helpVar, const char *dirVar) {
    // Installed first, so the hooks are already set while the screen and messages start.
    QvInstallHooks(&qvAppHooks);
    hlpFilename = helpFile;
    ZKHLP = helpVar;
    ZKDIR = dirVar;
    VidInit();
    ErrInit();
    errPauseLen = -1;
    init_zk_kb();
}

void QvEnd() {
    if (hlpHandle != nullptr) {
        HlpClose(hlpHandle);
        // Cleared so that a second QvEnd does not close the same handle again.
        hlpHandle = nullptr;
    }
    VidFinish();
}
