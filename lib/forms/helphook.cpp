// The forms layer's help hook (see helphook.h).
#include "forms/helphook.h"

void (*formsHelpHook)(int16_t number) = nullptr;

void FormsHelp(int16_t number) {
    if (formsHelpHook != nullptr)
        formsHelpHook(number);
}
