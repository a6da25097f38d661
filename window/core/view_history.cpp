#include "window/core/view_history.h"

#include <cstring>

namespace {

// Pushes view onto a list of at most CVIEW_HISTORY views, dropping the
// oldest when it is full.
void Push(VIEW* aview, int* pc, const VIEW& view) {
    if (*pc == CVIEW_HISTORY) {
        std::memmove(&aview[0], &aview[1], sizeof(VIEW) * (CVIEW_HISTORY - 1));
        --*pc;
    }
    aview[(*pc)++] = view;
}

}  // namespace

bool SameView(const VIEW& a, const VIEW& b) {
    return std::memcmp(&a.xLeft, &b.xLeft, sizeof a.xLeft) == 0 &&
           std::memcmp(&a.xRight, &b.xRight, sizeof a.xRight) == 0 &&
           std::memcmp(&a.yBottom, &b.yBottom, sizeof a.yBottom) == 0 &&
           std::memcmp(&a.yTop, &b.yTop, sizeof a.yTop) == 0 && a.usIterations == b.usIterations &&
           a.sColors == b.sColors;
}

void ClearHistory(VIEWHISTORY* ph) {
    ph->cBack = 0;
    ph->cForward = 0;
}

void RecordView(VIEWHISTORY* ph, const VIEW& viewLeft) {
    Push(ph->aviewBack, &ph->cBack, viewLeft);
    ph->cForward = 0;
}

bool HistoryBack(VIEWHISTORY* ph, const VIEW& viewNow, VIEW* pviewTo) {
    if (ph->cBack == 0) return false;
    *pviewTo = ph->aviewBack[--ph->cBack];
    Push(ph->aviewForward, &ph->cForward, viewNow);
    return true;
}

bool HistoryForward(VIEWHISTORY* ph, const VIEW& viewNow, VIEW* pviewTo) {
    if (ph->cForward == 0) return false;
    *pviewTo = ph->aviewForward[--ph->cForward];
    Push(ph->aviewBack, &ph->cBack, viewNow);
    return true;
}
