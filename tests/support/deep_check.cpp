/*
 * Checks the deep engine's iteration counts against plain MPFR arithmetic. TipMinibrotView and
 * PointView build a DeepView whose centre carries enough bits for its depth, the first through
 * FindNucleus, and MoveView can shift that centre afterwards. CheckDeepFrame draws random pels,
 * takes the engine's counts, then finds each pel's point with PelPoint and counts it with
 * DirectCount at two precisions. Pels on which the two disagree are left out; the rest fill the
 * figures that FiguresLine turns into text. DirectSmooth shares DirectSteps with DirectCount but
 * carries the orbit further.
 */
#include "tests/support/deep_check.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include "render/deep/floatexp.h"
#include "render/smooth.h"

namespace {

// Steps z <- z^2 + c from (x, y) until |z|^2 >= 2^boundExp (the sum of
// squares then left in sum) or after maxSteps steps; the steps taken.
std::uint32_t DirectSteps(mpfr_ptr x, mpfr_ptr y, mpfr_srcptr cr, mpfr_srcptr ci, long boundExp,
                          std::uint32_t maxSteps, mpfr_ptr sum) {
    const mpfr_prec_t precision = mpfr_get_prec(x);
    MpfrNumber xsq(precision), ysq(precision);
    std::uint32_t n = 0;
    for (;;) {
        mpfr_sqr(xsq.get(), x, MPFR_RNDN);
        mpfr_sqr(ysq.get(), y, MPFR_RNDN);
        mpfr_add(sum, xsq.get(), ysq.get(), MPFR_RNDN);
        // The test comes before each step, so a point already outside counts 0, and sum belongs to
        // the z left in x and y. For c = 1 and bound 2^2, the starting z = 1 gives sum 1, one step
        // makes z = 2 with sum 4, and the count is 1.
        if (n == maxSteps || mpfr_cmp_ui_2exp(sum, 1, boundExp) >= 0) break;
        // y changes first because 2xy needs the old x; the new x then comes from the squares saved
        // above.
        mpfr_mul(y, y, x, MPFR_RNDN);
        mpfr_mul_2ui(y, y, 1, MPFR_RNDN);
        mpfr_add(y, y, ci, MPFR_RNDN);
        mpfr_sub(x, xsq.get(), ysq.get(), MPFR_RNDN);
        mpfr_add(x, x, cr, MPFR_RNDN);
        ++n;
    }
    return n;
}

}  // namespace

std::uint32_t DirectCount(mpfr_srcptr re, mpfr_srcptr im, std::uint32_t limit, mpfr_prec_t precision) {
    MpfrNumber x(re, precision), y(im, precision), cr(re, precision), ci(im, precision), sum(precision);
    return DirectSteps(x.get(), y.get(), cr.get(), ci.get(), 2, limit, sum.get());
}

double DirectSmooth(mpfr_srcptr re, mpfr_srcptr im, std::uint32_t limit, mpfr_prec_t precision,
                    std::uint32_t* count) {
    MpfrNumber x(re, precision), y(im, precision), cr(re, precision), ci(im, precision), sum(precision);
    const std::uint32_t n = DirectSteps(x.get(), y.get(), cr.get(), ci.get(), 2, limit, sum.get());
    *count = n;
    if (n == limit) return double(n);
    // x and y still hold the z where the count ended, so this carries the same orbit on. Out there
    // a further step nearly doubles log2 |z|^2 and adds 1 to k, which cancel in the result, so the
    // stopping point hardly matters. For c = 1, n = 1 and, if kSmoothMaxSteps allows it, k = 5
    // with log2 |z|^2 about 75.22, giving 8 - 6.23 = 1.77.
    const std::uint32_t k = DirectSteps(x.get(), y.get(), cr.get(), ci.get(), 64, kSmoothMaxSteps, sum.get());
    mpfr_log2(sum.get(), sum.get(), MPFR_RNDN);
    mpfr_log2(sum.get(), sum.get(), MPFR_RNDN);
    return double(n) + double(k) + 2.0 - mpfr_get_d(sum.get(), MPFR_RNDN);
}

// With cx = 800, column 400 lies on the centre and column 0 lies 400 scales below it in re; im
// grows with the row. The result is rounded only in the final additions, to the precision re and
// im already have.
void PelPoint(mpfr_ptr re, mpfr_ptr im, const DeepParams& v, int column, int row) {
    // (column - cx/2) * scale is exact with 64 bits more than the scale.
    MpfrNumber t(mpfr_get_prec(v.scale) + 64);
    mpfr_mul_d(t.get(), v.scale, column - 0.5 * v.cx, MPFR_RNDN);
    mpfr_add(re, v.cre, t.get(), MPFR_RNDN);
    mpfr_mul_d(t.get(), v.scale, row - 0.5 * v.cy, MPFR_RNDN);
    mpfr_add(im, v.cim, t.get(), MPFR_RNDN);
}

double FindNucleus(mpfr_ptr re, mpfr_ptr im, int period, mpfr_prec_t precision, double* log2Size) {
    const mpfr_prec_t p = precision;
    MpfrNumber zr(p), zi(p), dr(p), di(p), t(p), u(p), q(p), nr(p), ni(p);
    mpfr_prec_round(re, p, MPFR_RNDN);
    mpfr_prec_round(im, p, MPFR_RNDN);
    double lastStep = 0.0;
    for (int iter = 0; iter < 64; ++iter) {
        mpfr_set_zero(zr.get(), 1);
        mpfr_set_zero(zi.get(), 1);
        mpfr_set_zero(dr.get(), 1);
        mpfr_set_zero(di.get(), 1);
        // dz is updated before z because its formula needs the z of the step before, and both
        // parts of the product are formed before dr is overwritten.
        for (int k = 0; k < period; ++k) {
            // dz = 2 z dz + 1, z = z^2 + c
            mpfr_mul(t.get(), zr.get(), dr.get(), MPFR_RNDN);
            mpfr_mul(u.get(), zi.get(), di.get(), MPFR_RNDN);
            mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
            mpfr_mul(u.get(), zr.get(), di.get(), MPFR_RNDN);
            mpfr_mul(q.get(), zi.get(), dr.get(), MPFR_RNDN);
            mpfr_add(u.get(), u.get(), q.get(), MPFR_RNDN);
            mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
            mpfr_add_ui(dr.get(), t.get(), 1, MPFR_RNDN);
            mpfr_mul_2ui(di.get(), u.get(), 1, MPFR_RNDN);
            mpfr_sqr(t.get(), zr.get(), MPFR_RNDN);
            mpfr_sqr(u.get(), zi.get(), MPFR_RNDN);
            mpfr_mul(q.get(), zr.get(), zi.get(), MPFR_RNDN);
            mpfr_sub(zr.get(), t.get(), u.get(), MPFR_RNDN);
            mpfr_add(zr.get(), zr.get(), re, MPFR_RNDN);
            mpfr_mul_2ui(q.get(), q.get(), 1, MPFR_RNDN);
            mpfr_add(zi.get(), q.get(), im, MPFR_RNDN);
        }
        // c -= z / dz
        mpfr_sqr(t.get(), dr.get(), MPFR_RNDN);
        mpfr_sqr(u.get(), di.get(), MPFR_RNDN);
        mpfr_add(q.get(), t.get(), u.get(), MPFR_RNDN);  // |dz|^2
        mpfr_mul(t.get(), zr.get(), dr.get(), MPFR_RNDN);
        mpfr_mul(u.get(), zi.get(), di.get(), MPFR_RNDN);
        mpfr_add(nr.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_mul(t.get(), zi.get(), dr.get(), MPFR_RNDN);
        mpfr_mul(u.get(), zr.get(), di.get(), MPFR_RNDN);
        mpfr_sub(ni.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_div(nr.get(), nr.get(), q.get(), MPFR_RNDN);
        mpfr_div(ni.get(), ni.get(), q.get(), MPFR_RNDN);
        mpfr_sub(re, re, nr.get(), MPFR_RNDN);
        mpfr_sub(im, im, ni.get(), MPFR_RNDN);
        // Converged when the step is below the precision of c.
        long e1 = mpfr_zero_p(nr.get()) ? LONG_MIN / 2 : mpfr_get_exp(nr.get());
        // Zero has no exponent to read, so a zero part gets a hugely negative one and the other
        // part decides.
        long e2 = mpfr_zero_p(ni.get()) ? LONG_MIN / 2 : mpfr_get_exp(ni.get());
        lastStep = double(std::max(e1, e2));
        // At 548 bits the loop ends once the exponent is below -540. After 64 rounds it stops
        // regardless and the size is still estimated, so the returned exponent is what tells
        // whether it converged.
        if (lastStep < -double(p) + 8) break;
    }
    // Size estimate: l = prod 2 z_k, b = sum 1 / prod, size = 1 / |b l^2|.
    ComplexExp z = {0, 0, kZeroExp}, l = {1, 0, 0}, b = {1, 0, 0};
    MpfrNumber x(p), y(p);
    mpfr_set(x.get(), re, MPFR_RNDN);
    mpfr_set(y.get(), im, MPFR_RNDN);
    // x and y start at z_1 = c, because z_0 = 0 would wipe out the product. Period 1 skips the
    // loop and gets size 1.
    for (int k = 1; k < period; ++k) {
        long ex, ey;
        // Mantissa and exponent are kept apart because an orbit value may be too small for a
        // double. For a zero part ex or ey is never set, so 0 is passed instead.
        double mx = mpfr_zero_p(x.get()) ? 0.0 : mpfr_get_d_2exp(&ex, x.get(), MPFR_RNDN);
        double my = mpfr_zero_p(y.get()) ? 0.0 : mpfr_get_d_2exp(&ey, y.get(), MPFR_RNDN);
        z = Add(Normalized(mx, 0.0, mpfr_zero_p(x.get()) ? 0 : ex), Normalized(0.0, my, mpfr_zero_p(y.get()) ? 0 : ey));
        l = Mul(l, Mul(z, ComplexExp{2.0, 0.0, 0}));
        // 1 / l = conj(l) / |l|^2
        FloatExp n2 = Norm(l);
        ComplexExp inv = Normalized(l.re / n2.m, -l.im / n2.m, l.e - n2.e);
        b = Add(b, inv);
        mpfr_sqr(t.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(u.get(), y.get(), MPFR_RNDN);
        mpfr_mul(q.get(), x.get(), y.get(), MPFR_RNDN);
        mpfr_sub(x.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_add(x.get(), x.get(), re, MPFR_RNDN);
        mpfr_mul_2ui(q.get(), q.get(), 1, MPFR_RNDN);
        mpfr_add(y.get(), q.get(), im, MPFR_RNDN);
    }
    // For period 2, c = -1 gives l = -2 and b = 1 - 1/2, so the size is 1 / (0.5 * 4) = 0.5 and
    // log2Size is -1.
    FloatExp size = Div(ToFloatExp(1.0), Mul(Abs(b), Norm(l)));
    *log2Size = std::log2(size.m) + double(size.e);
    return lastStep;
}

DeepView TipMinibrotView(const std::string& name, int period, double heightInSizes, int cx, int cy,
                         std::uint32_t limit) {
    // The tip minibrots sit near -2 + (3 pi^2 / 2) 4^-period; their sizes
    // shrink about 16 times per period.
    mpfr_prec_t p = mpfr_prec_t(4.2 * period) + 128;
    // Shrinking 16 times costs 4 bits per period, which 4.2 covers with 128 to spare: period 100
    // works with 548 bits.
    DeepView v;
    v.name = name;
    v.cre = MpfrNumber(p);
    v.cim = MpfrNumber(p);
    const double pi = 3.14159265358979323846;
    // eta = c + 2 from the asymptote, then bisection on the sign of
    // z_period(-2 + eta) between eta / 2 and 2 eta (the real orbits stay in
    // [-2, 2]), then Newton's method.
    MpfrNumber lo(p), hi(p), mid(p), z(p), c(p);
    auto f = [&](mpfr_srcptr eta) {
        mpfr_sub_ui(c.get(), eta, 2, MPFR_RNDN);
        mpfr_set_zero(z.get(), 1);
        for (int k = 0; k < period; ++k) {
            mpfr_sqr(z.get(), z.get(), MPFR_RNDN);
            mpfr_add(z.get(), z.get(), c.get(), MPFR_RNDN);
        }
        return mpfr_sgn(z.get());
    };
    // For period 3 this is 14.80 / 64 = 0.231, and the bracket from 0.116 to 0.463 holds the true
    // eta of about 0.245.
    mpfr_set_d(mid.get(), 1.5 * pi * pi, MPFR_RNDN);
    mpfr_div_2ui(mid.get(), mid.get(), 2 * period, MPFR_RNDN);
    mpfr_div_2ui(lo.get(), mid.get(), 1, MPFR_RNDN);
    mpfr_mul_2ui(hi.get(), mid.get(), 1, MPFR_RNDN);
    int sLo = f(lo.get());
    // Without a sign change there is nothing to bisect, and mid keeps the asymptote's value as
    // Newton's starting guess.
    if (sLo != f(hi.get())) {
        for (int i = 0; i < 64; ++i) {
            mpfr_add(mid.get(), lo.get(), hi.get(), MPFR_RNDN);
            mpfr_div_2ui(mid.get(), mid.get(), 1, MPFR_RNDN);
            if (f(mid.get()) == sLo)
                mpfr_set(lo.get(), mid.get(), MPFR_RNDN);
            else
                mpfr_set(hi.get(), mid.get(), MPFR_RNDN);
        }
    }
    mpfr_sub_ui(v.cre.get(), mid.get(), 2, MPFR_RNDN);
    mpfr_set_zero(v.cim.get(), 1);
    double log2Size = 0.0;
    FindNucleus(v.cre.get(), v.cim.get(), period, p, &log2Size);
    v.cx = cx;
    v.cy = cy;
    v.limit = limit;
    v.scale = MpfrNumber(64);
    mpfr_set_d(v.scale.get(), heightInSizes / cy, MPFR_RNDN);
    // 2^log2Size may underflow a double, so the whole part goes into the MPFR exponent and only a
    // factor from 1 up to 2 passes through one: -2000.25 splits into 2^-2001 and 2^0.75.
    long e = long(std::floor(log2Size));
    mpfr_mul_2si(v.scale.get(), v.scale.get(), e, MPFR_RNDN);
    mpfr_mul_d(v.scale.get(), v.scale.get(), std::exp2(log2Size - double(e)), MPFR_RNDN);
    return v;
}

DeepView PointView(const std::string& name, const char* re, const char* im, double log10Height, int cx, int cy,
                   std::uint32_t limit) {
    // A decimal digit takes about 3.32 bits, so a height of 1e-300 gets about 999 bits plus 64 to
    // place points within the view.
    mpfr_prec_t p = mpfr_prec_t(-log10Height * 3.33) + 64;
    DeepView v;
    v.name = name;
    v.cre = MpfrNumber(p);
    v.cim = MpfrNumber(p);
    mpfr_set_str(v.cre.get(), re, 10, MPFR_RNDN);
    mpfr_set_str(v.cim.get(), im, 10, MPFR_RNDN);
    v.cx = cx;
    v.cy = cy;
    v.limit = limit;
    mpfr_set_ui(v.scale.get(), 10, MPFR_RNDN);
    mpfr_pow_si(v.scale.get(), v.scale.get(), long(std::floor(log10Height)), MPFR_RNDN);
    mpfr_mul_d(v.scale.get(), v.scale.get(), std::pow(10.0, log10Height - std::floor(log10Height)) / cy, MPFR_RNDN);
    return v;
}

void MoveView(DeepView& v, double dx, double dy) {
    MpfrNumber t(64);
    // Both offsets use cy, so dx = 1 moves the centre sideways by one view height, not one width.
    mpfr_mul_d(t.get(), v.scale.get(), dx * v.cy, MPFR_RNDN);
    mpfr_add(v.cre.get(), v.cre.get(), t.get(), MPFR_RNDN);
    mpfr_mul_d(t.get(), v.scale.get(), dy * v.cy, MPFR_RNDN);
    mpfr_add(v.cim.get(), v.cim.get(), t.get(), MPFR_RNDN);
}

DeepFigures CheckDeepFrame(const DeepFrame& frame, const DeepParams& view, int samples, unsigned seed,
                           int threads) {
    std::mt19937 rng(seed);
    const std::size_t count = std::size_t(samples);
    std::vector<int> cols(count), rows(count);
    for (int i = 0; i < samples; ++i) {
        cols[std::size_t(i)] = int(rng() % unsigned(view.cx));
        rows[std::size_t(i)] = int(rng() % unsigned(view.cy));
    }
    std::vector<std::uint32_t> engine(count), low(count), high(count);
    DeepCounts(frame, cols.data(), rows.data(), samples, engine.data(), nullptr);

    const mpfr_prec_t bits = DeepViewBits(view.cre, view.cim, view.scale, view.cx, view.cy);
    std::atomic<int> next{0};
    auto work = [&] {
        // Each index is claimed by one thread, which writes only that index's slots, so the
        // results need no lock. The calling thread works too, and the joins below come before the
        // slots are read.
        for (int i; (i = next.fetch_add(1)) < samples;) {
            MpfrNumber re(bits + 128), im(bits + 128);
            PelPoint(re.get(), im.get(), view, cols[std::size_t(i)], rows[std::size_t(i)]);
            high[std::size_t(i)] = DirectCount(re.get(), im.get(), view.limit, bits + 128);
            // The rounding is done in place, so the count at the higher precision has to be taken
            // first.
            mpfr_prec_round(re.get(), bits + 64, MPFR_RNDN);
            mpfr_prec_round(im.get(), bits + 64, MPFR_RNDN);
            low[std::size_t(i)] = DirectCount(re.get(), im.get(), view.limit, bits + 64);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    DeepFigures f;
    f.sampled = samples;
    for (std::size_t i = 0; i < std::size_t(samples); ++i) {
        if (low[i] != high[i]) {
            ++f.precisionDependent;
            continue;
        }
        std::uint32_t want = low[i], got = engine[i];
        if (got == want) {
            ++f.exact;
        } else if (f.misses.size() < 8) {
            f.misses.push_back("pel (" + std::to_string(cols[i]) + ", " + std::to_string(rows[i]) + "): " +
                               std::to_string(got) + ", direct " + std::to_string(want));
        }
        // The counts are unsigned, so the smaller is subtracted from the larger; misses beyond the
        // eight listed still count here.
        f.worstOff = std::max(f.worstOff, got > want ? got - want : want - got);
        if (want < view.limit && got == view.limit) ++f.escapingReportedInside;
        if (want == view.limit && got < view.limit) ++f.insideReportedEscaping;
    }
    return f;
}

std::string FiguresLine(const std::string& name, const DeepFigures& f, std::uint32_t limit) {
    char line[256];
    // Text beyond 255 characters is cut off. The exact share leaves out precision-dependent pels:
    // 95 exact of 100 sampled with 4 left out is 95 / 96, or 98.96 %. A limit of 0 is taken as 1
    // in the division.
    std::snprintf(line, sizeof line,
                  "%-10s sampled %d, exact %.2f %% (%d), precision-dependent %d, worst off %u (%.4f %% of limit %u), "
                  "escaping reported inside %d, inside reported escaping %d",
                  name.c_str(), f.sampled, 100.0 * f.ExactShare(), f.exact, f.precisionDependent, f.worstOff,
                  100.0 * f.worstOff / std::max<std::uint32_t>(limit, 1), limit, f.escapingReportedInside,
                  f.insideReportedEscaping);
    return line;
}
