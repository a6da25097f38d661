// The text that a picture file of a view carries with it: the four bounds,
// the iteration limit, the colour count and the program's name, so that the
// view can be read back from the file and shown again exactly.
#pragma once

inline constexpr int VIEWTEXT_COUNT = 7;

struct VIEWTEXTITEM {
    const char* pszKey;  // the chunk's keyword (static text)
    char szText[32];     // the value as text
};

struct VIEWTEXT {
    VIEWTEXTITEM aItem[VIEWTEXT_COUNT];
};

// Fills pvt with, in this order: "xLeft", "xRight", "yBottom", "yTop" (each
// with 17 significant digits, so the text reads back to the same double;
// inf and nan as the C library prints them), "Iterations" (the limit),
// "Colors" (2, 16 or 256) and "Software" ("KORVIDAX").
void FormatViewText(VIEWTEXT* pvt, double xLeft, double xRight, double yBottom, double yTop,
                    unsigned short usIterations, short sColors);

#include <string>
#include <vector>

#include "view/view.h"

// The text chunks of a picture of view on a cx x cy image: the four bounds
// at full precision (for a view doubles hold, the same "%.17g" texts as
// FormatViewText), "Iterations", "Colors", "Colouring" (a palette's text)
// and "Antialias" (its N) when the view has them, "Software", and
// "Location", the view as a location text (view/location.h) that Open
// Location reads back.
struct ViewChunk {
    const char* pszKey;
    std::string text;
};
std::vector<ViewChunk> ViewChunks(const View& view, int cx, int cy);
