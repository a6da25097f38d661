/*
 * Builds the texts of the status strip, with plain doubles where 8 decimals are enough and with
 * BigFloat beyond that. ViewStatusText and ViewReadout first ask how many decimals tell
 * neighbouring values apart. If the answer is 8 on both axes they use the fixed-buffer formatters,
 * otherwise they join texts from Fixed11. HeldLength turns snprintf's result into the length
 * really in the buffer, so a cut text is never read past its end.
 */
#include "window/core/status.h"

#include <cstdio>

#include "view/real_text.h"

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
    // After a failed snprintf the buffer's content cannot be relied on, so it is made an empty
    // string to match the returned 0.
    if (cch < 0) pszBuffer[0] = '\0';
    return HeldLength(cch, cbBuffer);
}

int FormatReadout(char* pszBuffer, std::size_t cbBuffer, double re, double im) {
    if (cbBuffer == 0) return 0;
    int cch = std::snprintf(pszBuffer, cbBuffer, "Mou: %#11.8f, %#11.8f", re, im);
    if (cch < 0) pszBuffer[0] = '\0';
    return HeldLength(cch, cbBuffer);
}

// The sum is formed in int and narrowed once at the end: 600 - 20 + 4 gives 584.
short StatusBaseline(short cyClient, short cyStatus, short cyDescender) {
    return short(cyClient - cyStatus + cyDescender);
}

namespace {

std::string Fixed11(const BigFloat& v, int decimals) { return FixedText(v, decimals, 11, true); }

}  // namespace

std::string ViewStatusText(const View& view, int cx, int cy) {
    const Region r = RegionOf(view, cx, cy);
    const int dx = DecimalsToTellApart(r.xLeft, r.xRight, 8);
    const int dy = DecimalsToTellApart(r.yBottom, r.yTop, 8);
    std::string text;
    // One axis needing more than 8 decimals sends both axes through the BigFloat path.
    if (dx == 8 && dy == 8) {
        const DoubleBounds b = DoubleBoundsOf(view, cx, cy);
        char sz[128];
        const int cch = FormatStatusText(sz, sizeof sz, b.xLeft, b.xRight, b.yBottom, b.yTop);
        text.assign(sz, std::size_t(cch));
    } else {
        text = " Real: " + Fixed11(r.xLeft, dx) + ", " + Fixed11(r.xRight, dx) + "  Img: " +
               Fixed11(r.yBottom, dy) + ", " + Fixed11(r.yTop, dy) + "  ";
    }
    if (view.fractal == Fractal::kJulia) {
        char sz[96];
        // The + flag writes the sign of the imaginary part, so 0.25 and -0.5 give "Julia 0.25
        // -0.5i".
        std::snprintf(sz, sizeof sz, "Julia %.17g %+.17gi  ", view.juliaRe, view.juliaIm);
        text += sz;
    }
    const BigFloat height = MulD(view.scale, cy, 64);
    if (height.ToDouble() < 1e-6) {
        const BigFloat zoom = ZoomOf(view, cy);
        // Two significant digits: mantissa and exponent of ten.
        char* s = nullptr;
        // MPFR allocates the string, so it has to go back through mpfr_free_str and not free.
        mpfr_asprintf(&s, "%.1RE", zoom.get());
        if (s != nullptr) {
            text += "Zoom ";
            text += s;
            text += "  ";
            mpfr_free_str(s);
        }
    }
    return text;
}

std::string ViewReadout(const View& view, int cx, int cy, int x, int y) {
    const BigFloat re = PelRe(view, cx, x), im = PelIm(view, cy, y);
    // The distance to the next pel sets the decimals, so the readout changes from one pel to the
    // next even in a deep zoom.
    const int dx = DecimalsToTellApart(re, PelRe(view, cx, x + 1), 8);
    const int dy = DecimalsToTellApart(im, PelIm(view, cy, y + 1), 8);
    if (dx == 8 && dy == 8) {
        char sz[64];
        const int cch = FormatReadout(sz, sizeof sz, re.ToDouble(), im.ToDouble());
        return std::string(sz, std::size_t(cch));
    }
    return "Mou: " + Fixed11(re, dx) + ", " + Fixed11(im, dy);
}
