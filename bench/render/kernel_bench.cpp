// The vector kernel (periodicity, deferred escape test) against the lane
// loop as it was before them (bench/render/reference_lanes.h) and against
// the bare loop of the same point-iterations, in the same run, on five views
// of 1920x1080 points: the iterations each computed, the time and the
// ratios, on one core and on all cores. Every count is checked against the
// reference's.
//
//   kernel_bench            every view, the best level; one core on every
//                           4th point of each row and column, all cores on
//                           the whole grid; then each level on one core
//   kernel_bench --quick    one core only, every 8th point
//   kernel_bench --view NAME [STEP [ROUNDS [LEVEL]]]  one view on one core,
//                           every STEP-th point (4), ROUNDS rounds (5), at
//                           LEVEL (portable, SSE2, AVX2, AVX-512; the best)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "bench/render/floor.h"
#include "bench/render/reference_kernel.h"
#include "render/kernel.h"
#include "render/pass_plan.h"
#include "render/shortcuts.h"

namespace {

using Clock = std::chrono::steady_clock;

const BenchView kViews[] = {
    kDefaultView,
    {"heavy", -0.24, -0.04, 0.63, 0.81, 1400},
    {"seahorse", -0.7453, -0.7433, 0.1127, 0.1142, 3000},
    {"cardioid", -0.04866, -0.04066, 0.6416, 0.6461, 65535},
    // Inside the period-3 bulb: every point in the set, none in a shortcut.
    {"all inside", -0.13, -0.115, 0.74, 0.75, 5000},
};

constexpr int kCx = 1920, kCy = 1080;
constexpr int kBatch = 480;  // a quarter of a row, as the engine's chunks are of that order

// The points of a view and the batches they are computed in.
struct Grid {
    std::vector<double> re, im;
    std::vector<std::pair<std::size_t, int>> batches;  // first point, number of points
};

// The view's 1920x1080 grid, every `step`-th point of each row and column,
// row by row, in batches of `batch` points.
Grid MakeGrid(const BenchView& v, int step, int batch) {
    Grid g;
    for (int y = 0; y < kCy; y += step)
        for (int x = 0; x < kCx; x += step) {
            g.re.push_back(PelToRe(v.xLeft, v.xRight, kCx, x));
            g.im.push_back(PelToIm(v.yBottom, v.yTop, kCy, y));
        }
    for (std::size_t i = 0; i < g.re.size(); i += std::size_t(batch))
        g.batches.emplace_back(i, int(std::min<std::size_t>(std::size_t(batch), g.re.size() - i)));
    return g;
}

// The view's 1920x1080 grid as the engine computes a pass of it on
// `threads` threads: the pass plan's points in its order, its chunks the
// batches.
Grid MakePlanGrid(const BenchView& v, int threads) {
    Grid g;
    const PassPlan plan = MakePassPlan(kCx, kCy, threads);
    for (const PassChunk& c : plan.chunks) {
        g.batches.emplace_back(g.re.size(), c.count);
        ForEachPointOfChunk(c, kCx, [&](int column, int row) {
            g.re.push_back(PelToRe(v.xLeft, v.xRight, kCx, column));
            g.im.push_back(PelToIm(v.yBottom, v.yTop, kCy, row));
        });
    }
    return g;
}

// Runs work(k) on `threads` threads (k = 0 on this one) and returns the
// seconds from the moment all of them are running to the moment the last
// one is done: the making and joining of the threads are not counted.
template <class Work>
double OnThreads(int threads, Work work) {
    if (threads == 1) {
        const Clock::time_point t0 = Clock::now();
        work(0);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    std::atomic<int> ready{0}, running{threads};
    std::atomic<bool> go{false};
    Clock::time_point t0, t1;
    auto body = [&](int k) {
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) {
        }
        work(k);
        if (running.fetch_sub(1) == 1) t1 = Clock::now();
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k) pool.emplace_back(body, k);
    while (ready.load() < threads - 1) {
    }
    t0 = Clock::now();
    go.store(true, std::memory_order_release);
    body(0);
    for (std::thread& t : pool) t.join();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Runs fn over the grid's batches on `threads` threads, each taking the
// next batch not yet taken (as the engine's workers take chunks); returns
// seconds.
double RunBatches(const Grid& g, std::vector<std::uint32_t>& counts, int threads, KernelFn fn,
                  std::uint32_t limit) {
    counts.assign(g.re.size(), 0);
    std::atomic<std::size_t> next{0};
    return OnThreads(threads, [&](int) {
        for (std::size_t b; (b = next.fetch_add(1)) < g.batches.size();) {
            const auto [i, n] = g.batches[b];
            fn(&g.re[i], &g.im[i], &counts[i], n, limit, nullptr);
        }
    });
}

// The bare loop of pointSteps point-iterations on `threads` threads, in
// parts taken as the batches are (a thread slowed by another program does
// fewer of them), so that it is measured as the kernels are.
double RunBare(KernelLevel level, std::uint64_t pointSteps, int threads) {
    const std::uint64_t parts = threads == 1 ? 1 : std::uint64_t(threads) * 16;
    std::vector<double> sums(std::size_t(threads), 0.0);
    std::atomic<std::uint64_t> next{0};
    const double s = OnThreads(threads, [&](int k) {
        for (std::uint64_t p; (p = next.fetch_add(1)) < parts;)
            sums[std::size_t(k)] += BareLoopOf(level, pointSteps / parts);
    });
    if (sums[0] == 12345.678) std::printf("!");  // keeps the sums alive
    return s;
}

// The grid a measurement runs over: every `step`-th point in batches of
// `batch` points, or (batch 0) the whole grid in the engine's pass plan.
struct GridChoice {
    int step, batch;
};

// One view at one level on `threads` threads: the best of `rounds`
// interleaved rounds of the reference, the kernel and the bare loop, or of
// as many more as make about a second of the reference (a short view is
// measured often, so that a busy machine shows less in its best time).
void Measure(const BenchView& v, KernelLevel level, GridChoice choice, int threads, int rounds) {
    const Grid g = choice.batch > 0 ? MakeGrid(v, choice.step, choice.batch) : MakePlanGrid(v, threads);
    std::vector<std::uint32_t> want, got;
    KernelFn reference = ReferenceKernelOf(level), kernel = KernelOf(level);
    double tRef = 1e30, tNew = 1e30, tBare = 1e30;
    std::uint64_t plain = 0, computed = 0, inside = 0;
    bool exact = true;
    for (int r = 0; r < rounds; ++r) {
        tRef = std::min(tRef, RunBatches(g, want, threads, reference, v.limit));
        const std::uint64_t before = KernelStepsRun();
        tNew = std::min(tNew, RunBatches(g, got, threads, kernel, v.limit));
        computed = KernelStepsRun() - before;
        if (r == 0) {
            const int more = int(1.0 / std::max(tRef, 1e-4));
            rounds = std::max(rounds, std::min(more, 60));
            // The reference iterates every point but those of the shortcut
            // regions, each to its count.
            plain = inside = 0;
            for (std::size_t i = 0; i < want.size(); ++i) {
                if (!InShortcutRegion(g.re[i], g.im[i])) plain += want[i];
                inside += want[i] == v.limit;
            }
            exact = got == want;
        }
        tBare = std::min(tBare, RunBare(level, plain, threads));
    }
    char grid[48];
    if (choice.batch > 0)
        std::snprintf(grid, sizeof grid, "%dx%d /%d", (kCx + choice.step - 1) / choice.step,
                      (kCy + choice.step - 1) / choice.step, choice.batch);
    else
        std::snprintf(grid, sizeof grid, "%dx%d plan", kCx, kCy);
    std::printf("  %-12s %-8s %-15s %2d thr  iterations %.3g -> %.3g (%.2fx)  in set %5.1f%%  "
                "ref %8.4f s  new %8.4f s  bare %8.4f s  new/ref %.3f  new/bare %.3f  ref/bare %.3f%s\n",
                v.name, KernelLevelName(level), grid, threads, double(plain), double(computed),
                double(computed) / double(plain), 100.0 * double(inside) / double(g.re.size()), tRef, tNew,
                tBare, tNew / tRef, tNew / tBare, tRef / tBare, exact ? "" : "  COUNTS DIFFER");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const KernelLevel best = BestKernelLevel();
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (argc > 2 && std::strcmp(argv[1], "--view") == 0) {
        KernelLevel level = best;
        for (KernelLevel l : kKernelLevels)
            if (argc > 5 && std::strcmp(KernelLevelName(l), argv[5]) == 0) level = l;
        const int threads = argc > 6 ? std::max(1, std::atoi(argv[6])) : 1;
        GridChoice choice = {argc > 3 ? std::max(1, std::atoi(argv[3])) : 4, kBatch};
        if (argc > 7) choice.batch = std::strcmp(argv[7], "plan") == 0 ? 0 : std::max(1, std::atoi(argv[7]));
        if (choice.batch == 0) choice.step = 1;
        for (const BenchView& v : kViews)
            if (std::strcmp(v.name, argv[2]) == 0) Measure(v, level, choice, threads, argc > 4 ? std::atoi(argv[4]) : 5);
        return 0;
    }
    std::printf("ref: the lane loop as it was (an escape test every step, no periodicity); new: the "
                "kernel; bare: the bare loop of ref's iterations.\niterations: ref's (the counts of the "
                "points outside the shortcut regions) -> those the kernel computed.\n"
                "grid: its points, and /N: in batches of N points, or plan: the engine's chunks in its "
                "order.\n");
    std::printf("One core, %s:\n", KernelLevelName(best));
    for (const BenchView& v : kViews) Measure(v, best, {quick ? 8 : 4, kBatch}, 1, quick ? 2 : 3);
    if (quick) return 0;
    std::printf("All %d cores, %s:\n", cores, KernelLevelName(best));
    for (const BenchView& v : kViews) Measure(v, best, {1, kBatch}, cores, 3);
    std::printf("All %d cores, %s, the engine's pass plan:\n", cores, KernelLevelName(best));
    for (const BenchView& v : kViews) Measure(v, best, {1, 0}, cores, 3);
    std::printf("Each level, one core, every 8th point:\n");
    for (KernelLevel level : kKernelLevels) {
        if (!KernelLevelRuns(level) || level == best) continue;
        for (const BenchView& v : kViews)
            if (v.limit <= 5000) Measure(v, level, {8, kBatch}, 1, 2);
    }
    return 0;
}
