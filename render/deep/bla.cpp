/*
 * Builds a table of linear steps over a reference orbit, each standing for a run of iterations as
 * delta -> a * delta + b * c, with r2 the square of the radius for delta. BuildBla makes the
 * one-iteration runs, merges neighbours in pairs level by level until a single run is left, and
 * then copies the runs to doubles. If it finds the restart flag set it returns false, and the
 * table may be incomplete.
 */
#include "render/deep/bla.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kRestartPoll = 1u << 14;

FloatExp Clip0(const FloatExp& x) { return x.m < 0.0 ? FloatExp{0.0, kZeroExp} : x; }

// Applies x, then y. The radius is x's own or, if smaller, the one from which x still lands within
// y's: with rx = 0.3, ry = 0.5, |x.a| = 2, |x.b| = 1 and deltaMax = 0.1 it is (0.5 - 0.1) / 2 =
// 0.2, so r2 = 0.04.
BlaRun Merge(const BlaRun& x, const BlaRun& y, const FloatExp& deltaMax) {
    BlaRun r;
    r.a = Mul(y.a, x.a);
    r.b = Add(Mul(y.a, x.b), y.b);
    FloatExp rx = Sqrt(x.r2), ry = Sqrt(y.r2);
    FloatExp ax = Abs(x.a), bx = Abs(x.b);
    FloatExp room = Clip0(Add(ry, Neg(Mul(bx, deltaMax))));
    FloatExp rr = ax.m == 0.0 ? rx : Min(rx, Div(room, ax));
    r.r2 = Mul(rr, rr);
    return r;
}

}  // namespace

bool BuildBla(const ReferenceOrbit& orbit, FloatExp deltaMax, double tolerance, BlaTable* table,
              const std::atomic<std::uint16_t>* restart) {
    auto stopped = [&] { return restart != nullptr && restart->load(std::memory_order_relaxed) != 0; };
    table->levels.clear();
    table->tolerance = tolerance;
    table->deltaMax = deltaMax;
    const std::uint32_t length = orbit.length;
    table->pairR2.assign(std::size_t(length) + 1, 0.0);
    if (length < 2) return !stopped();

    // Level 0: runs [m, m + 1) for 1 <= m < length.
    std::vector<BlaRun> level(length - 1);
    for (std::uint32_t m = 1; m < length; ++m) {
        if (m % kRestartPoll == 0 && stopped()) return false;
        double zr = orbit.re[m], zi = orbit.im[m];
        double az = std::sqrt(zr * zr + zi * zi);
        // 2 - |Z_m| = (4 - |Z_m|^2) / (2 + |Z_m|), from the full-precision
        // |Z_m|^2 - 4: near 2 the doubles' |Z_m| would round it away.
        FloatExp room = Div(Neg(orbit.escape[m]), ToFloatExp(2.0 + az));
        FloatExp r = Min(ToFloatExp(tolerance * az), Mul(room, ToFloatExp(0.5)));
        if (!(r.m > 0.0)) r = {0.0, kZeroExp};
        BlaRun& run = level[m - 1];
        run.a = ToComplexExp(2.0 * zr, 2.0 * zi);
        run.b = ToComplexExp(1.0, 0.0);
        run.r2 = Mul(r, r);
    }
    table->levels.push_back(std::move(level));
    for (;;) {
        const std::vector<BlaRun>& below = table->levels.back();
        if (below.size() < 2) break;
        // Run i of level j covers 2^j iterations from m = 1 + i * 2^j. An odd last run gets no
        // parent: 5 runs make 2.
        std::vector<BlaRun> up(below.size() / 2);
        for (std::size_t i = 0; i < up.size(); ++i) {
            if (i % kRestartPoll == 0 && stopped()) return false;
            up[i] = Merge(below[2 * i], below[2 * i + 1], deltaMax);
        }
        table->levels.push_back(std::move(up));
    }
    // The same in doubles, where they are doubles.
    table->deltaExp = deltaMax.m == 0.0 ? 0 : deltaMax.e;
    table->levelsD.resize(table->levels.size());
    for (std::size_t j = 0; j < table->levels.size(); ++j) {
        const std::vector<BlaRun>& level = table->levels[j];
        std::vector<BlaRunD>& d = table->levelsD[j];
        d.resize(level.size());
        for (std::size_t i = 0; i < level.size(); ++i) {
            const BlaRun& r = level[i];
            // b takes on deltaMax's exponent here, so it goes with a c scaled down by that power
            // of two. A run with an exponent out of range gets r2 = 0, like one with no usable
            // radius.
            ComplexExp b = {r.b.re, r.b.im, r.b.e + table->deltaExp};
            bool inRange = r.a.e < 900 && b.e < 900 && b.e > -900 && r.a.e > -900 && r.r2.e > -1000;
            BlaRunD& x = d[i];
            ToDoubles(r.a, &x.ar, &x.ai);
            ToDoubles(b, &x.br, &x.bi);
            x.r2 = inRange ? ToDouble(r.r2) : 0.0;
        }
    }
    const std::vector<BlaRun>& pairs = table->levels[1];
    for (std::size_t i = 0; i < pairs.size(); ++i) table->pairR2[1 + 2 * i] = ToDouble(pairs[i].r2);
    return !stopped();
}
