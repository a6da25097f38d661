// The views the user has left, for Back and Forward. A view is the view
// value (view/view.h): centre, scale, limit, colours and what is drawn.
// Plain records, no platform.
#pragma once

#include <vector>

#include "view/view.h"

using VIEW = View;

// The history: views to go back to (oldest first) and views to go forward
// to (the next one last). Each holds at most CVIEW_HISTORY views; when the
// back list is full its oldest view is dropped.
inline constexpr int CVIEW_HISTORY = 128;

struct VIEWHISTORY {
    std::vector<View> aviewBack;
    std::vector<View> aviewForward;
};

void ClearHistory(VIEWHISTORY* ph);
// A new change leaves viewLeft: it goes onto the back list, and the
// forward list is cleared.
void RecordView(VIEWHISTORY* ph, const View& viewLeft);
// Back and Forward from viewNow: false when there is nowhere to go;
// otherwise *pviewTo is the view to show, and viewNow goes onto the
// other list.
bool HistoryBack(VIEWHISTORY* ph, const View& viewNow, View* pviewTo);
bool HistoryForward(VIEWHISTORY* ph, const View& viewNow, View* pviewTo);
