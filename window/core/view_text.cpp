// The text chunks of a view's picture file.
#include "window/core/view_text.h"

#include <cstdio>

void FormatViewText(VIEWTEXT* pvt, double xLeft, double xRight, double yBottom, double yTop,
                    unsigned short usIterations, short sColors) {
    static const char* const apszKey[VIEWTEXT_COUNT] = {"xLeft",      "xRight", "yBottom", "yTop",
                                                        "Iterations", "Colors", "Software"};
    const double bounds[4] = {xLeft, xRight, yBottom, yTop};
    for (int i = 0; i < VIEWTEXT_COUNT; ++i) pvt->aItem[i].pszKey = apszKey[i];
    // "%.17g" of any double is at most 24 characters ("-2.2250738585072014e-308").
    for (int i = 0; i < 4; ++i)
        std::snprintf(pvt->aItem[i].szText, sizeof pvt->aItem[i].szText, "%.17g", bounds[i]);
    std::snprintf(pvt->aItem[4].szText, sizeof pvt->aItem[4].szText, "%u", unsigned(usIterations));
    std::snprintf(pvt->aItem[5].szText, sizeof pvt->aItem[5].szText, "%d", int(sColors));
    std::snprintf(pvt->aItem[6].szText, sizeof pvt->aItem[6].szText, "KORVIDAX");
}
