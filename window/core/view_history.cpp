/*
 * Keeps two stacks of views, each with its top at the end of the vector. A recorded view goes onto
 * the back stack and empties the forward one. A step pops one stack and pushes the current view
 * onto the other.
 */
#include "window/core/view_history.h"

namespace {

// Pushes view onto a list of at most CVIEW_HISTORY views, dropping the
// oldest when it is full.
void Push(std::vector<View>* plist, const View& view) {
    if (plist->size() == std::size_t(CVIEW_HISTORY)) plist->erase(plist->begin());
    plist->push_back(view);
}

}  // namespace

void ClearHistory(VIEWHISTORY* ph) {
    ph->aviewBack.clear();
    ph->aviewForward.clear();
}

void RecordView(VIEWHISTORY* ph, const View& viewLeft) {
    Push(&ph->aviewBack, viewLeft);
    ph->aviewForward.clear();
}

bool HistoryBack(VIEWHISTORY* ph, const View& viewNow, View* pviewTo) {
    if (ph->aviewBack.empty()) return false;
    *pviewTo = ph->aviewBack.back();
    ph->aviewBack.pop_back();
    // viewNow is read after *pviewTo is written, so the two must not be the same object.
    Push(&ph->aviewForward, viewNow);
    return true;
}

bool HistoryForward(VIEWHISTORY* ph, const View& viewNow, View* pviewTo) {
    if (ph->aviewForward.empty()) return false;
    *pviewTo = ph->aviewForward.back();
    ph->aviewForward.pop_back();
    Push(&ph->aviewBack, viewNow);
    return true;
}
