// The forms layer's way to help.  Menus (their help key) and the line
// editor (Alt+H) ask for help by help number through this one hook; the
// viewer sits above this layer and installs its entry (zk_help) here, so
// nothing in lib/forms includes the viewer.
#pragma once
#include <cstdint>

// Shows help for a help number: called by the menus with the current
// entry's help number (never -1) and by the line editor with help_msg_num
// as it stands.  Null (the default) shows nothing, as when no help file is
// named.  The callee puts the screen back before it returns.
extern void (*formsHelpHook)(int16_t number);

// Calls formsHelpHook with number when one is installed.
void FormsHelp(int16_t number);
