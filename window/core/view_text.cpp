// The text chunks of a view's picture file.
#include "window/core/view_text.h"

#include <cstdio>

void FormatViewText(VIEWTEXT* pvt, double xLeft, double xRight, double yBottom, double yTop,
                    unsigned short usIterations, short sColors) {
    // The position in this table ties a key to its value: the writes below use the same indexes,
    // so a new item needs its place in both. The strings are static, so pszKey stays valid after
    // the call.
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

#include "view/location.h"
#include "view/real_text.h"

std::vector<ViewChunk> ViewChunks(const View& view, int cx, int cy) {
    const Region r = RegionOf(view, cx, cy);
    const DoubleBounds b = DoubleBoundsOf(view, cx, cy);
    // In the order of the first four items of VIEWTEXT, since the loop below uses one index for
    // both.
    const BigFloat* exact[4] = {&r.xLeft, &r.xRight, &r.yBottom, &r.yTop};
    // Doubles hold the view when the region's bounds tell the pels apart as
    // well in double as at full precision.
    const bool fDoubles = DecimalsToTellApart(r.xLeft, r.xRight, 8) <= 15 &&
                          DecimalsToTellApart(r.yBottom, r.yTop, 8) <= 15;
    VIEWTEXT vt;
    // Just the four bounds of vt are used below. The limit is passed as 0 because the parameter is
    // an unsigned short, which ends at 65535; the real one is written from view.iterations.
    FormatViewText(&vt, b.xLeft, b.xRight, b.yBottom, b.yTop, 0, view.colors);
    std::vector<ViewChunk> chunks;
    for (int i = 0; i < 4; ++i)
        chunks.push_back({vt.aItem[i].pszKey, fDoubles ? std::string(vt.aItem[i].szText)
                                                       : ShortestText(*exact[i])});
    chunks.push_back({"Iterations", std::to_string(view.iterations)});
    chunks.push_back({"Colors", std::to_string(view.colors)});
    // Written only when set, so a view without a colouring, or with antialias 1 or less, has no
    // such chunk.
    if (!view.colouring.empty()) chunks.push_back({"Colouring", view.colouring});
    if (view.antialias > 1) chunks.push_back({"Antialias", std::to_string(view.antialias)});
    chunks.push_back({"Software", "KORVIDAX"});
    chunks.push_back({"Location", FormatLocation(view, cy)});
    return chunks;
}
