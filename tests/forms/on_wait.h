// Test helper: runs an action while a key read waits.  OnNextWait queues a
// "no key" answer for the headless keyboard; the key read that reaches it
// runs the background callbacks, and with them the action, once.
#pragma once
#include "keys/key.h"
#include "platform/headless.h"

inline void (*waitAction)() = nullptr;

inline void RunWaitAction() {
    void (*action)() = waitAction;
    waitAction = nullptr;
    if (action != nullptr)
        action();
}

// Call between the keys queued before the wait and those after it.
inline void OnNextWait(void (*action)()) {
    static bool installed = false; // callbacks cannot be taken back out
    if (!installed)
        KeySetWDBack(RunWaitAction);
    installed = true;
    KeyWDBackOn();
    waitAction = action;
    HeadlessPushIdle(1);
}
