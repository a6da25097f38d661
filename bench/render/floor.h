// The floor of one whole progressive image: every point of the seven block
// sizes computed in a bare loop into a buffer (no platform, no lock, no
// drawing). The render-thread benchmark measures the real thread against
// this in the same run.
#pragma once

#include <cstdint>
#include <vector>

#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "render/schedule.h"

struct BenchView {
    const char* name;
    double xLeft, xRight, yBottom, yTop;
    std::uint32_t limit;
};

inline constexpr BenchView kDefaultView = {"default view", -2.25, 1.75, -1.5, 1.5, 500};

// Computes every scheduled point of a cx x cy image of the view and stores
// each point's colour (of the 256-colour mode) over its clipped block in
// pels (row-major, cx wide). Returns the sum of the counts, so the work
// cannot be optimised away.
inline std::uint64_t BareProgressiveImage(const BenchView& v, int cx, int cy,
                                          std::vector<std::int32_t>& pels) {
    pels.assign(std::size_t(cx) * cy, 0);
    std::uint64_t sum = 0;
    ForEachScheduledPoint(
        cx, cy,
        [&](int s, int column, int row, const Block& b) {
            double re = PelToRe(v.xLeft, v.xRight, cx, column);
            double im = PelToIm(v.yBottom, v.yTop, cy, row);
            std::uint32_t n = MandelIterate(re, im, v.limit);
            sum += n;
            std::int32_t c = ColorOfCount(n, v.limit, 256);
            if (s == 1) {
                pels[std::size_t(row) * cx + column] = c;
            } else {
                for (int y = b.y0; y < b.y1; ++y)
                    for (int x = b.x0; x < b.x1; ++x) pels[std::size_t(y) * cx + x] = c;
            }
        },
        [](int, int) {});
    return sum;
}

// The drawing alone of one whole progressive image: the colours of every
// pel are given (colors, row-major, cx wide, one per pel), and each
// scheduled point's colour is stored over its clipped block in pels,
// bottom row last as in a bitmap, in a bare loop (no calls, no lock, no
// band copies). The stores the render thread makes through the platform,
// without anything else: when this floor is slow, the machine is.
inline std::uint32_t BareProgressiveDrawing(const std::vector<std::uint32_t>& colors, int cx, int cy,
                                            std::vector<std::uint32_t>& pels) {
    pels.resize(std::size_t(cx) * cy);
    std::uint32_t* const bottom = pels.data() + std::size_t(cy - 1) * cx;
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) {
        for (int row = 0; row < cy; row += s) {
            for (int column = 0; column < cx; column += s) {
                const Block b = ClipBlock(column, row, s, cx, cy);
                const std::uint32_t c = colors[std::size_t(row) * cx + column];
                for (int y = b.y0; y < b.y1; ++y) {
                    std::uint32_t* p = bottom - std::ptrdiff_t(y) * cx;
                    for (int x = b.x0; x < b.x1; ++x) p[x] = c;
                }
            }
            // Keeps the compiler from merging the rows of one size with
            // those of the next (the real thread cannot either).
            asm volatile("" ::: "memory");
        }
    }
    return pels[std::size_t(cx) * cy / 2];
}
