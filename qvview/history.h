// HISTORY: where the reader has been in this run of qvview.  Every topic
// opened is a visit (in the order of opening, a topic again only when it
// was not the last one); leaving a topic with Esc keeps its place on the
// forward list, so that forward goes back into it at the same line, and
// opening any topic by other means than forward empties that list, as in
// a web browser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "view.h"

// A place in a topic: the page as the viewer left it.
struct HistoryPlace {
    ViewTarget target;
    int32_t topLine, curLine;
    int16_t rowOffset, colOffset; // cursor from the inside's top left
};

struct History {
    std::vector<ViewTarget> visits;
    std::vector<HistoryPlace> forward; // the last one is the next forward
    bool restoring = false;            // the topic being opened is the next forward
    HistoryPlace restore{};            // its place, while restoring
};

// A topic opened (after restoring was dealt with).
void HistoryVisit(History *h, const ViewTarget &target);
// A topic left with Esc at its place.
void HistoryLeave(History *h, const HistoryPlace &place);
// Takes the next forward place into restore; false when there is none.
bool HistoryForward(History *h);
