// The iteration kernel against a branch-free loop with the same dependency
// chain, and the floor of one whole progressive image (bare loop, no
// platform). Prints times and the ratio measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/render/floor.h"
#include "render/mandel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The recurrence without the escape test: x2 = (x*x - y*y) + re and
// y2 = (y*x)*2 + im, the same chain of dependent operations per step.
__attribute__((noinline)) double ReferenceLoop(double re, double im, std::uint32_t limit) {
    double x = re, y = im;
    for (std::uint32_t n = 0; n < limit; ++n) {
        double ysq = y * y;
        double xsq = x * x;
        y = (y * x) * 2.0 + im;
        x = (xsq - ysq) + re;
    }
    return x + y;
}

__attribute__((noinline)) std::uint32_t Kernel(double re, double im, std::uint32_t limit) {
    return MandelIterate(re, im, limit);
}

template <class Fn>
double BestSeconds(int rounds, Fn fn) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    // Keep the point unknown to the compiler. -0.75 is on the set's boundary
    // and outside the shortcuts: its orbit creeps toward -0.5 and repeats no
    // iterate within the limit, so every step is taken (0+1i, which cycles
    // at once, would measure the periodicity test).
    volatile double vre = -0.75, vim = 0.0;
    const std::uint32_t limit = 65535;
    const int reps = 200;
    double sink = 0;

    // Interleave the two measurements so that a noisy machine hits both alike.
    double kernel = 1e30, reference = 1e30;
    for (int round = 0; round < 15; ++round) {
        kernel = std::min(kernel, BestSeconds(1, [&] {
                              for (int i = 0; i < reps; ++i) sink += Kernel(vre, vim, limit);
                          }));
        reference = std::min(reference, BestSeconds(1, [&] {
                                 for (int i = 0; i < reps; ++i) sink += ReferenceLoop(vre, vim, limit);
                             }));
    }
    double perIterKernel = kernel / (double(reps) * limit) * 1e9;
    double perIterRef = reference / (double(reps) * limit) * 1e9;
    std::printf("kernel  MandelIterate(-0.75, 65535): %.3f ns/iteration\n", perIterKernel);
    std::printf("kernel  branch-free reference loop : %.3f ns/iteration\n", perIterRef);
    std::printf("kernel  ratio (target <= 1.05)      : %.3f\n", kernel / reference);

    std::vector<std::int32_t> pels;
    const int cx = 1920, cy = 1050;
    std::uint64_t counts = 0;
    double floor = BestSeconds(5, [&] { counts += BareProgressiveImage(kDefaultView, cx, cy, pels); });
    double points = double(PointsPerPass(cx, cy));
    std::printf("floor   default view %dx%d limit %u: %.1f ms per image, %.1f M points/s, %.1f ns/point\n",
                cx, cy, unsigned(kDefaultView.limit), floor * 1e3, points / floor / 1e6,
                floor / points * 1e9);
    std::printf("(checksum %g %llu)\n", sink, (unsigned long long)counts);
    return 0;
}
