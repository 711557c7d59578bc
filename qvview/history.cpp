// HISTORY: visits and the forward list (see history.h).
#include "history.h"

// Logs visits without consecutive repeats and stacks the places left; HistoryForward pops one and
// sets restoring, which makes the next HistoryVisit spare the stack once.
static bool SameTarget(const ViewTarget &a, const ViewTarget &b) {
    return a.volume == b.volume && a.topic == b.topic;
}

void HistoryVisit(History *h, const ViewTarget &target) {
    if (!h->restoring)
        h->forward.clear();
    h->restoring = false;
    if (h->visits.empty() || !SameTarget(h->visits.back(), target))
        h->visits.push_back(target);
}

void HistoryLeave(History *h, const HistoryPlace &place) {
    h->forward.push_back(place);
}

bool HistoryForward(History *h) {
    if (h->forward.empty())
        return false;
    // Copied before the pop, which destroys the element back() refers to.
    h->restore = h->forward.back();
    h->forward.pop_back();
    h->restoring = true;
    return true;
}
