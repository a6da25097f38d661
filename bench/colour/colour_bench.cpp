// The per-pel colour function against the 256-colour table lookup
// (ColorOfCount) over the counts and smooth values of the default view, in
// the same run; and the smooth reference (MandelSmooth, with and without
// the distance) against MandelIterate on the same points. Single thread,
// best of several rounds taken in turn, nanoseconds per pel.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/render/floor.h"
#include "render/colors.h"
#include "render/mandel.h"
#include "render/palette.h"
#include "render/smooth.h"

namespace {

using Clock = std::chrono::steady_clock;

// The best time of each function over rounds that take them in turn, so a
// machine whose load changes during the run slows all of them alike.
std::vector<double> BestOfEach(int rounds, const std::vector<std::function<void()>>& fns) {
    std::vector<double> best(fns.size(), 1e30);
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < fns.size(); ++k) {
            Clock::time_point t0 = Clock::now();
            fns[k]();
            best[k] = std::min(best[k], std::chrono::duration<double>(Clock::now() - t0).count());
        }
    return best;
}

template <class Fn>
double Best(int rounds, Fn fn) {
    return BestOfEach(rounds, {fn})[0];
}

// Keeps a result alive without a cost inside the timed loop.
volatile std::uint32_t sink;

}  // namespace

int main() {
    const BenchView& v = kDefaultView;
    constexpr int cx = 1920, cy = 1080;
    const std::uint32_t limit = v.limit;
    std::vector<double> re, im;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            re.push_back(PelToRe(v.xLeft, v.xRight, cx, x));
            im.push_back(PelToIm(v.yBottom, v.yTop, cy, y));
        }
    const std::size_t pels = re.size();
    std::vector<std::uint32_t> counts(pels);
    std::vector<double> mu(pels), distance(pels);
    std::vector<std::uint32_t> out(pels);

    std::printf("%s, %dx%d pels, limit %u, one thread\n\n", v.name, cx, cy, unsigned(limit));

    // The iteration: the smooth reference against the count alone.
    std::vector<std::uint32_t> expected(pels);
    std::vector<double> t = BestOfEach(
        5, {[&] {
                for (std::size_t i = 0; i < pels; ++i) expected[i] = MandelIterate(re[i], im[i], std::uint16_t(limit));
            },
            [&] {
                for (std::size_t i = 0; i < pels; ++i) {
                    EscapeValue e = MandelSmooth(re[i], im[i], limit);
                    counts[i] = e.count;
                    mu[i] = e.mu;
                }
            },
            [&] {
                for (std::size_t i = 0; i < pels; ++i) distance[i] = MandelSmoothDistance(re[i], im[i], limit).distance;
            }});
    double iterate = t[0], smooth = t[1], withDistance = t[2];
    bool same = counts == expected;
    std::printf("iteration per pel:\n");
    std::printf("  %-34s %7.2f ns\n", "MandelIterate (count)", iterate * 1e9 / pels);
    std::printf("  %-34s %7.2f ns  %.2fx%s\n", "MandelSmooth (count and mu)", smooth * 1e9 / pels,
                smooth / iterate, same ? "" : "  (COUNTS DIFFER)");
    std::printf("  %-34s %7.2f ns  %.2fx\n\n", "MandelSmoothDistance (and d)", withDistance * 1e9 / pels,
                withDistance / iterate);

    // The colour of a pel from its count (and mu): each variant in turn
    // with the table lookup.
    auto table = [&] {
        for (std::size_t i = 0; i < pels; ++i) out[i] = std::uint32_t(ColorOfCount(counts[i], limit, 256));
        sink = out[pels / 2];
    };
    std::printf("colour per pel:\n");
    std::printf("  %-34s %7.2f ns\n", "ColorOfCount, 256 colours", Best(20, table) * 1e9 / pels);

    struct Variant {
        const char* name;
        bool smooth;
        CountMapping mapping;
        bool shade;
    };
    const Variant variants[] = {
        {"ColourOf, counts, linear", false, CountMapping::Linear, false},
        {"ColourOf, smooth, linear", true, CountMapping::Linear, false},
        {"ColourOf, smooth, logarithmic", true, CountMapping::Logarithmic, false},
        {"ColourOf + ShadeByDistance", true, CountMapping::Linear, true},
    };
    const double spacing = (v.xRight - v.xLeft) / cx;
    for (const Variant& var : variants) {
        Colouring c = DefaultColouring();
        c.smooth = var.smooth;
        c.mapping = var.mapping;
        ColourMap map = MakeColourMap(c);
        std::vector<double> pair = BestOfEach(20, {table, [&] {
                                                       if (var.shade) {
                                                           for (std::size_t i = 0; i < pels; ++i)
                                                               out[i] = ShadeByDistance(
                                                                   ColourOf(map, counts[i], mu[i], limit),
                                                                   distance[i], spacing);
                                                       } else {
                                                           for (std::size_t i = 0; i < pels; ++i)
                                                               out[i] = ColourOf(map, counts[i], mu[i], limit);
                                                       }
                                                       sink = out[pels / 2];
                                                   }});
        std::printf("  %-34s %7.2f ns  %.2fx the table lookup\n", var.name, pair[1] * 1e9 / pels,
                    pair[1] / pair[0]);
    }
    double build = Best(20, [&] { sink = MakeColourMap(DefaultColouring()).table[7]; });
    std::printf("\nMakeColourMap (a %d-entry table): %.1f us\n", kColourTableSize, build * 1e6);
    return 0;
}
