#include "window/core/status.h"

#include <cstdio>

namespace {

// snprintf reports the length the whole text would have had; the buffer
// holds at most cbBuffer - 1 characters of it.
int HeldLength(int cchWanted, std::size_t cbBuffer) {
    if (cchWanted < 0 || cbBuffer == 0) return 0;
    std::size_t cchMax = cbBuffer - 1;
    return std::size_t(cchWanted) < cchMax ? cchWanted : int(cchMax);
}

}  // namespace

int FormatStatusText(char* pszBuffer, std::size_t cbBuffer, double xLeft, double xRight,
                     double yBottom, double yTop) {
    if (cbBuffer == 0) return 0;
    int cch = std::snprintf(pszBuffer, cbBuffer,
                            " Real: %#11.8f, %#11.8f  Img: %#11.8f, %#11.8f  ", xLeft, xRight,
                            yBottom, yTop);
    if (cch < 0) pszBuffer[0] = '\0';
    return HeldLength(cch, cbBuffer);
}

int FormatReadout(char* pszBuffer, std::size_t cbBuffer, double re, double im) {
    if (cbBuffer == 0) return 0;
    int cch = std::snprintf(pszBuffer, cbBuffer, "Mou: %#11.8f, %#11.8f", re, im);
    if (cch < 0) pszBuffer[0] = '\0';
    return HeldLength(cch, cbBuffer);
}

short StatusBaseline(short cyClient, short cyStatus, short cyDescender) {
    return short(cyClient - cyStatus + cyDescender);
}
