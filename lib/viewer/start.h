// START: how a program built on the library starts and ends.  Every call
// that goes up from a lower layer to a higher one (the message box's key
// wait, the help lookup's topic chooser, the forms' help key, the file
// layer's messages, the key sources of journal, macros and mouse) is a
// hook, and a program installs them all with one call, QvInstallHooks,
// before it does anything else; no hook is set before main runs or on a
// first use.
//
// Applications call QvStart instead, which also starts the screen, the
// messages and the key bindings as the programs of this system do, and
// QvEnd before they exit, which puts the terminal back.
//
//   QvHooks   wait     int16   QV_WAIT_KEY: a message box waits for a key
//                              (KeyErrWait); QV_WAIT_NONE: it does not wait
//             chooser  int16   several volumes hold a topic: QV_CHOOSE_MENU
//                              offers them in a pop-up menu, QV_CHOOSE_FIRST
//                              takes the first, QV_CHOOSE_NONE finds none
//             help     int16   1: the menus' and the line editor's help key
//                              open zk_help; 0: the help key does nothing
#pragma once
#include <cstdint>

constexpr int16_t QV_WAIT_NONE = 0;
constexpr int16_t QV_WAIT_KEY = 1;

constexpr int16_t QV_CHOOSE_NONE = 0;
constexpr int16_t QV_CHOOSE_MENU = 1;
constexpr int16_t QV_CHOOSE_FIRST = 2;

struct QvHooks {
    int16_t wait;
    int16_t chooser;
    int16_t help;
};

// The hooks of an application: a key ends a message box, the choice of
// volumes is a menu, the help key shows help.
extern const QvHooks qvAppHooks;

// Installs every upward hook as hooks asks: errWaitHook, hlpTopicChooser,
// formsHelpHook, fileMessageHook (ErrFileMessage) and the key sources
// (KeyInstallHooks).  journalCommandHook and memFailHook stay the
// application's own.
void QvInstallHooks(const QvHooks *hooks);

// Starts an application: the screen (VidInit, the terminal in raw mode),
// messages in a box that waits for a key (ErrInit), the default key
// bindings (Alt+H is the help key), the hooks of qvAppHooks, and the help
// file zk_help looks for: helpFile, else the file named by the environment
// variable helpVar, else helpFile in the directory named by dirVar (each
// may be null; the texts must outlive the program).
void QvStart(const char *helpFile, const char *helpVar, const char *dirVar);

// Ends what QvStart began: closes the help database if it was opened and
// puts the terminal back as it was before QvStart.
void QvEnd();
