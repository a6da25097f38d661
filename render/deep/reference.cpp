/*
 * Iterates the reference orbit in MPFR and rounds each value into parallel arrays indexed by step.
 * StartOrbit lays down Z_0 and ExtendOrbit appends from there; it can be called again to go on,
 * because lastRe and lastIm carry the full-precision value between calls. Index k means Z_k in
 * every array, so each holds length + 1 entries however the loop ends.
 */
#include "render/deep/reference.h"

#include <algorithm>
#include <cmath>

namespace {

// Iterations between two looks at the restart flag, and between two
// progress reports.
constexpr std::uint32_t kRestartPoll = 32;
constexpr std::uint32_t kProgressEvery = 8192;

// Zero is tested first because MPFR defines no exponent for it.
bool Small(mpfr_srcptr x) { return mpfr_zero_p(x) || mpfr_get_exp(x) < -kReturnExponent; }

}  // namespace

FloatExp FromMpfr(mpfr_srcptr x) {
    if (mpfr_zero_p(x)) return {0.0, kZeroExp};
    long e = 0;
    // Mantissa and exponent come out separately, so a value far below the doubles' range does not
    // underflow to zero.
    double m = mpfr_get_d_2exp(&e, x, MPFR_RNDN);
    return Normalized(m, e);
}

ComplexExp FromMpfr(mpfr_srcptr re, mpfr_srcptr im) {
    long er = 0, ei = 0;
    double mr = mpfr_zero_p(re) ? 0.0 : mpfr_get_d_2exp(&er, re, MPFR_RNDN);
    double mi = mpfr_zero_p(im) ? 0.0 : mpfr_get_d_2exp(&ei, im, MPFR_RNDN);
    // A ComplexExp has one exponent for both parts, so each part is normalized with its own and
    // Add aligns them.
    return Add(Normalized(mr, 0.0, er), Normalized(0.0, mi, ei));
}

namespace {

}  // namespace

ReferenceOrbit StartOrbit(mpfr_srcptr cre, mpfr_srcptr cim, int precision) {
    ReferenceOrbit o;
    o.precision = precision;
    o.cre = MpfrNumber(cre, precision);
    o.cim = MpfrNumber(cim, precision);
    o.lastRe = MpfrNumber(precision);
    o.lastIm = MpfrNumber(precision);
    mpfr_set_zero(o.lastRe.get(), 1);
    mpfr_set_zero(o.lastIm.get(), 1);
    o.re.assign(1, 0.0);
    o.im.assign(1, 0.0);
    o.reLow.assign(1, 0.0);
    o.imLow.assign(1, 0.0);
    // |Z_0|^2 - 4 = -4, written as -1 * 2^2.
    o.escape.assign(1, FloatExp{-1.0, 2});
    o.escapeD.assign(1, -4.0);
    o.length = 0;
    o.end = OrbitEnd::kLimit;
    o.last = {0.0, 0.0, kZeroExp};
    return o;
}

// Copies field by field: a field added to ReferenceOrbit must be added here too, or the copy keeps
// its default.
ReferenceOrbit CopyOrbit(const ReferenceOrbit& orbit) {
    ReferenceOrbit o;
    o.precision = orbit.precision;
    o.cre = MpfrNumber(orbit.cre.get(), orbit.precision);
    o.cim = MpfrNumber(orbit.cim.get(), orbit.precision);
    o.re = orbit.re;
    o.im = orbit.im;
    o.reLow = orbit.reLow;
    o.imLow = orbit.imLow;
    o.escape = orbit.escape;
    o.escapeD = orbit.escapeD;
    o.length = orbit.length;
    o.end = orbit.end;
    o.last = orbit.last;
    o.lastRe = MpfrNumber(orbit.lastRe.get(), orbit.precision);
    o.lastIm = MpfrNumber(orbit.lastIm.get(), orbit.precision);
    return o;
}

bool ExtendOrbit(ReferenceOrbit& o, std::uint32_t steps, const std::atomic<std::uint16_t>* restart,
                 const std::function<void(double)>& progress) {
    // Capped first, so that steps + 1 below cannot wrap.
    steps = std::min(steps, kMaxReferenceSteps);
    if (o.end != OrbitEnd::kLimit || o.length >= steps) return true;
    const mpfr_prec_t p = o.precision;
    MpfrNumber xx(p), yy(p), xy(p), sum(p);
    mpfr_ptr x = o.lastRe.get(), y = o.lastIm.get();
    mpfr_srcptr cr = o.cre.get(), ci = o.cim.get();
    o.re.reserve(steps + 1);
    o.im.reserve(steps + 1);
    o.escape.reserve(steps + 1);
    // The squares are not kept in the orbit, so a resumed call forms them again before its first
    // step.
    mpfr_sqr(xx.get(), x, MPFR_RNDN);
    mpfr_sqr(yy.get(), y, MPFR_RNDN);
    const std::uint32_t first = o.length;
    for (std::uint32_t k = o.length; k < steps; ++k) {
        if ((k - first) % kRestartPoll == 0 && restart != nullptr &&
            restart->load(std::memory_order_relaxed) != 0) {
            o.length = k;  // Z_k stays consistent with lastRe/lastIm
            return false;
        }
        if (progress && (k - first) % kProgressEvery == 0)
            progress(double(k - first) / double(steps - first));
        // The squares of Z_k are at hand from the last step's escape test.
        mpfr_mul(xy.get(), x, y, MPFR_RNDN);
        // This overwrites x, so the product x y must be taken before it.
        mpfr_sub(x, xx.get(), yy.get(), MPFR_RNDN);
        mpfr_add(x, x, cr, MPFR_RNDN);
        mpfr_mul_2ui(xy.get(), xy.get(), 1, MPFR_RNDN);
        mpfr_add(y, xy.get(), ci, MPFR_RNDN);
        mpfr_sqr(xx.get(), x, MPFR_RNDN);
        mpfr_sqr(yy.get(), y, MPFR_RNDN);
        mpfr_add(sum.get(), xx.get(), yy.get(), MPFR_RNDN);
        mpfr_sub_ui(sum.get(), sum.get(), 4, MPFR_RNDN);
        o.re.push_back(mpfr_get_d(x, MPFR_RNDN));
        o.im.push_back(mpfr_get_d(y, MPFR_RNDN));
        // xy is free again here and serves as scratch for what the rounding to doubles left out.
        mpfr_sub_d(xy.get(), x, o.re.back(), MPFR_RNDN);
        o.reLow.push_back(mpfr_get_d(xy.get(), MPFR_RNDN));
        mpfr_sub_d(xy.get(), y, o.im.back(), MPFR_RNDN);
        o.imLow.push_back(mpfr_get_d(xy.get(), MPFR_RNDN));
        o.escape.push_back(FromMpfr(sum.get()));
        // The NaN makes a vector lane hand its pel to the scalar path.
        o.escapeD.push_back(o.escape.back().e < -1000 ? std::nan("") : ToDouble(o.escape.back()));
        o.length = k + 1;
        if (mpfr_sgn(sum.get()) >= 0) {
            o.end = OrbitEnd::kEscaped;
            break;
        }
        // With C = -1 the values run 0, -1, 0, so the orbit ends here as kReturned with length 2.
        if (Small(x) && Small(y)) {
            o.end = OrbitEnd::kReturned;
            break;
        }
    }
    if (o.end == OrbitEnd::kLimit && o.length == kMaxReferenceSteps) o.end = OrbitEnd::kCapped;
    o.last = FromMpfr(x, y);
    if (progress) progress(1.0);
    return true;
}
