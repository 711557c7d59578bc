// HLPVIEW: the viewer's key loop, following reference phrases, writing a
// topic to a file and window titles with key bindings.  The page and its
// moves are hlppage's; the codes of a line are hlptext's.
#include "help/hlpview.h"

#include <cstdio>

#include "forms/menu.h"
#include "keys/zkkb.h"

int16_t iMaxExploreDepth = 10;
int16_t lookupKeyBinding = 1;

void HlpTitleWithBinding(const char *title, char *out, size_t size) {
    if (size == 0)
        return;
    const char *binding = "";
    if (lookupKeyBinding != 0)
        binding = lookup_function(lookup_func_name(title));
    if (binding[0] != '\0')
        std::snprintf(out, size, "%s (Key Binding: %s)", title, binding);
    else
        std::snprintf(out, size, "%s", title);
}

void HlpLineReferenceText(Hlp *hlp, const char *topic, const HlpLocation *loc, char *out,
                          size_t size) {
    // The volume number comes from the index: a number the table does not
    // hold names no file.
    const char *file = "";
    if (loc->volume >= 0 && loc->volume < static_cast<int16_t>(hlp->volCount))
        file = hlp->volumes[loc->volume].file;
    std::snprintf(out, size, "Title: %s\nFile: %s\nLine: %lu\n", topic, file,
                  static_cast<unsigned long>(loc->offset));
}
