// The views the user has left, for Back and Forward. A view is what a pass
// is computed from: the four bounds, the iteration limit and the colour
// mode. Plain records, no platform.
#pragma once

#include <cstdint>

struct VIEW {
    double xLeft;
    double xRight;
    double yBottom;
    double yTop;
    std::uint16_t usIterations;
    std::int16_t sColors;
};

// Two views are the same when every field holds the same bits (a NaN bound
// is the same as itself, -0.0 differs from 0.0).
bool SameView(const VIEW& a, const VIEW& b);

// The history: views to go back to (oldest first) and views to go forward
// to (the next one last). Each holds at most CVIEW_HISTORY views; when the
// back list is full its oldest view is dropped.
inline constexpr int CVIEW_HISTORY = 128;

struct VIEWHISTORY {
    VIEW aviewBack[CVIEW_HISTORY];
    int cBack;
    VIEW aviewForward[CVIEW_HISTORY];
    int cForward;
};

void ClearHistory(VIEWHISTORY* ph);
// A new change leaves viewLeft: it goes onto the back list, and the
// forward list is cleared.
void RecordView(VIEWHISTORY* ph, const VIEW& viewLeft);
// Back and Forward from viewNow: false when there is nowhere to go;
// otherwise *pviewTo is the view to show, and viewNow goes onto the
// other list.
bool HistoryBack(VIEWHISTORY* ph, const VIEW& viewNow, VIEW* pviewTo);
bool HistoryForward(VIEWHISTORY* ph, const VIEW& viewNow, VIEW* pviewTo);
