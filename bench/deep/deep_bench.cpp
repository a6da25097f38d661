// The deep engine on full pictures: 1920 x 1080 on every hardware thread,
// from the new view to the completed picture, split into the reference
// orbit, the tables and the pels; the pels' effective iterations per
// second (the sum of the counts over the wall time) against the double
// kernel's iterations per second on a double view in the same run; and
// the sampled accuracy against direct MPFR iteration.
//
//   deep_bench [--view NAME] [--tolerance T] [--samples N] [--cx W --cy H]
//              [--level scalar|AVX2|AVX-512] [--both 1]  (--both 1: the scalar level after)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/kernel.h"
#include "tests/support/deep_check.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int Threads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// Runs work(i) for i < count on every thread, taken in order.
template <class Fn>
void OverRows(int rows, Fn work) {
    std::atomic<int> next{0};
    auto run = [&] {
        for (int r; (r = next.fetch_add(1)) < rows;) work(r);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < Threads(); ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// The double kernel's iterations per second on a view whose pels all
// iterate (no shortcut reaches it), on every thread.
double DoubleKernelRate(int cx, int cy) {
    KernelFn kernel = KernelOf(BestKernelLevel());
    const double xl = -0.24, xr = -0.04, yb = 0.63, yt = 0.81;
    const std::uint16_t limit = 1400;
    std::atomic<std::uint64_t> total{0};
    Clock::time_point t0 = Clock::now();
    OverRows(cy, [&](int row) {
        std::vector<double> re(static_cast<std::size_t>(cx)), im(static_cast<std::size_t>(cx));
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(cx));
        for (int c = 0; c < cx; ++c) {
            re[std::size_t(c)] = xl + (xr - xl) * c / cx;
            im[std::size_t(c)] = yb + (yt - yb) * row / cy;
        }
        kernel(re.data(), im.data(), counts.data(), cx, limit, nullptr);
        std::uint64_t sum = 0;
        for (std::uint32_t k : counts) sum += k;
        total += sum;
    });
    return double(total.load()) / Seconds(t0, Clock::now());
}

struct BenchView {
    const char* name;
    const char* re;   // a point view's centre, or null for a tip minibrot
    const char* im;
    double log10Height;
    int period;       // the tip minibrot at the centre
    double height;    // the view's height in minibrot sizes
    std::uint32_t limit;
    double target;    // seconds
};

// Deep views: zoom Z means a view 4/Z high.
constexpr BenchView kViews[] = {
    {"1e50", nullptr, nullptr, 0, 43, 3.0, 263010, 4.7},
    {"4e533", nullptr, nullptr, 0, 444, 3.0, 120000, 5.1},
    {"1e1086", nullptr, nullptr, 0, 903, 3.0, 600100, 9.0},
    // A spiral of the seahorse valley, no minibrot in view: most steps are
    // plain steps in doubles.
    {"seahorse", "-0.74364388703715870475219150611477", "0.13182590420531197049", -20, 0, 0, 20000, 0},
};

void Run(const BenchView& b, int cx, int cy, double tolerance, int samples, double doubleRate, DeepLevel level) {
    DeepView view = b.re != nullptr ? PointView(b.name, b.re, b.im, b.log10Height, cx, cy, b.limit)
                                    : TipMinibrotView(b.name, b.period, b.height, cx, cy, b.limit);
    DeepParams params = view.Params();
    params.blaTolerance = tolerance;

    Clock::time_point t0 = Clock::now(), orbitDone = t0;
    auto frame = PrepareDeepFrame(params, nullptr, nullptr, [&](double share) {
        if (share >= 1.0) orbitDone = Clock::now();
    });
    Clock::time_point t1 = Clock::now();
    // Chunks of kChunk pels in reading order, taken by the threads in turn
    // (the cost of a pel varies by thousands from one part to another).
    constexpr int kChunk = 128;
    const int pels = cx * cy;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(pels));
    OverRows((pels + kChunk - 1) / kChunk, [&](int chunk) {
        int first = chunk * kChunk, n = std::min(kChunk, pels - first);
        int cols[kChunk], rows[kChunk];
        for (int i = 0; i < n; ++i) {
            cols[i] = (first + i) % cx;
            rows[i] = (first + i) / cx;
        }
        DeepCountsAt(level, *frame, cols, rows, n, &counts[std::size_t(first)], nullptr);
    });
    Clock::time_point t2 = Clock::now();

    double sum = 0.0;
    std::size_t inside = 0;
    for (std::uint32_t k : counts) {
        sum += k;
        inside += k == b.limit;
    }
    long e = mpfr_get_exp(view.scale.get());
    double zoom = -(double(e) + std::log2(double(cy))) * 0.30103 + std::log10(4.0);
    std::printf("%-7s zoom about 1e%.1f, limit %u, %dx%d, %d threads, %s, %d bits, reference %u steps\n", b.name,
                zoom, b.limit, cx, cy, Threads(), DeepLevelName(level), frame->precision + 96, frame->orbit->length);
    char target[32] = "";
    if (b.target > 0.0) std::snprintf(target, sizeof target, " (target %.1f s)", b.target);
    std::printf("        reference %.3f s, tables %.3f s, pels %.3f s, total %.3f s%s\n", Seconds(t0, orbitDone),
                Seconds(orbitDone, t1), Seconds(t1, t2), Seconds(t0, t2), target);
    std::printf("        mean count %.0f, at the limit %.1f %%, %.3g effective iterations/s = %.1f x the double "
                "kernel's %.3g\n",
                sum / double(counts.size()), 100.0 * double(inside) / double(counts.size()), sum / Seconds(t1, t2),
                sum / Seconds(t1, t2) / doubleRate, doubleRate);
    if (samples > 0) {
        Clock::time_point t3 = Clock::now();
        DeepFigures f = CheckDeepFrame(*frame, params, samples, 19, Threads());
        std::printf("        %s (%.1f s)\n", FiguresLine("accuracy", f, b.limit).c_str(), Seconds(t3, Clock::now()));
        for (const std::string& miss : f.misses) std::printf("            %s\n", miss.c_str());
    }
    std::fflush(stdout);
}

// A new view at 1e-100 with limit 100,000 whose reference runs the whole
// limit (a point inside the main cardioid, whose orbit never comes near 0):
// the orbit and the table, then a coarse pass of one pel in 16 x 16.
void FirstCoarsePass(int cx, int cy) {
    DeepView view = PointView("coarse", "-0.7499", "0.0001", -100, cx, cy, 100000);
    Clock::time_point t0 = Clock::now();
    auto frame = PrepareDeepFrame(view.Params(), nullptr, nullptr, nullptr);
    Clock::time_point t1 = Clock::now();
    const int across = (cx + 15) / 16, down = (cy + 15) / 16;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(across * down));
    OverRows(down, [&](int r) {
        std::vector<int> cols(static_cast<std::size_t>(across)), rows(static_cast<std::size_t>(across), r * 16);
        for (int c = 0; c < across; ++c) cols[std::size_t(c)] = c * 16;
        DeepCounts(*frame, cols.data(), rows.data(), across, &counts[std::size_t(r * across)], nullptr);
    });
    Clock::time_point t2 = Clock::now();
    std::printf("first pass, 1e-100, limit 100000: reference %u steps (%s), orbit and table %.3f s, coarse pass of "
                "%d pels %.3f s, together %.3f s (target 1 s)\n",
                frame->orbit->length, frame->orbit->end == OrbitEnd::kLimit ? "to the limit" : "ended early",
                Seconds(t0, t1), across * down, Seconds(t1, t2), Seconds(t0, t2));
}

}  // namespace

int main(int argc, char** argv) {
    const char* only = nullptr;
    double tolerance = kBlaTolerance;
    int samples = 100, cx = 1920, cy = 1080;
    DeepLevel level = BestDeepLevel();
    bool both = false;  // the pels at the scalar level too, in the same run
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--view")) only = argv[i + 1];
        if (!std::strcmp(argv[i], "--tolerance")) tolerance = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--samples")) samples = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cx")) cx = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cy")) cy = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--level"))
            for (DeepLevel l : kDeepLevels)
                if (!std::strcmp(argv[i + 1], DeepLevelName(l))) level = l;
        if (!std::strcmp(argv[i], "--both")) both = std::atoi(argv[i + 1]) != 0;
    }
    double doubleRate = DoubleKernelRate(1920, 1080);
    std::printf("double kernel (%s): %.3g iterations/s on %d threads; table tolerance %g\n",
                KernelLevelName(BestKernelLevel()), doubleRate, Threads(), tolerance);
    if (only == nullptr || !std::strcmp(only, "coarse")) FirstCoarsePass(cx, cy);
    for (const BenchView& b : kViews)
        if (only == nullptr || !std::strcmp(only, b.name)) {
            Run(b, cx, cy, tolerance, samples, doubleRate, level);
            if (both && level != DeepLevel::kScalar) Run(b, cx, cy, tolerance, 0, doubleRate, DeepLevel::kScalar);
        }
}
