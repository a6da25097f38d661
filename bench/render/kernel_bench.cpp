// The vector kernel at each instruction-set level this processor runs,
// against MandelIterate point by point, on one thread, in the same run:
// nanoseconds per point-iteration (the sum of all counts) over a grid of
// the heavy view (no shortcut reaches it) and of the default view (many
// short escapes, so the refilling of lanes shows).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/render/floor.h"
#include "render/kernel.h"
#include "render/mandel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr BenchView kHeavy = {"heavy view", -0.24, -0.04, 0.63, 0.81, 1400};

struct Grid {
    std::vector<double> re, im;
    std::vector<std::uint32_t> counts;
};

Grid MakeGrid(const BenchView& v, int cx, int cy) {
    Grid g;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            g.re.push_back(PelToRe(v.xLeft, v.xRight, cx, x));
            g.im.push_back(PelToIm(v.yBottom, v.yTop, cy, y));
        }
    g.counts.resize(g.re.size());
    return g;
}

template <class Fn>
double Best(int reps, Fn fn) {
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        Clock::time_point t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void Measure(const BenchView& v, int cx, int cy, int batch) {
    Grid g = MakeGrid(v, cx, cy);
    std::uint64_t iterations = 0;
    double scalar = Best(3, [&] {
        iterations = 0;
        for (std::size_t i = 0; i < g.re.size(); ++i) {
            g.counts[i] = MandelIterate(g.re[i], g.im[i], v.limit);
            iterations += g.counts[i];
        }
    });
    std::vector<std::uint32_t> expected = g.counts;
    std::printf("%s, %dx%d points, limit %u, %.0f iterations per point, batches of %d:\n", v.name,
                cx, cy, unsigned(v.limit), double(iterations) / double(g.re.size()), batch);
    std::printf("  %-10s %7.3f ns per point-iteration\n", "scalar", scalar * 1e9 / double(iterations));
    for (KernelLevel level : kKernelLevels) {
        if (!KernelLevelRuns(level)) continue;
        KernelFn fn = KernelOf(level);
        double t = Best(15, [&] {
            for (std::size_t i = 0; i < g.re.size(); i += std::size_t(batch)) {
                int n = int(std::min<std::size_t>(std::size_t(batch), g.re.size() - i));
                fn(&g.re[i], &g.im[i], &g.counts[i], n, v.limit, nullptr);
            }
        });
        bool exact = g.counts == expected;
        std::printf("  %-10s %7.3f ns per point-iteration, %5.1fx the scalar loop%s\n",
                    KernelLevelName(level), t * 1e9 / double(iterations), scalar / t,
                    exact ? "" : "  (COUNTS DIFFER)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int batch = argc > 1 ? std::max(1, std::atoi(argv[1])) : 512;
    Measure(kHeavy, 480, 262, batch);
    Measure(kDefaultView, 480, 262, batch);
    return 0;
}
