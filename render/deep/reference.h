// The reference orbit: Z_0 = 0, Z_{k+1} = Z_k^2 + C at one point C of the
// view, computed with MPFR and kept as doubles, from which every pel's
// orbit is iterated as a difference. It ends at the first step that
// escapes (|Z|^2 >= 4), at the first step that comes back close to 0
// (|Z| < 2^-30 in both parts: the orbit of a point near a minibrot's
// nucleus returns there once per period; a pel rebased there starts over
// with Z_0 = 0, so every pel of a minibrot rebases once per period, and
// every reference value kept is far inside the doubles' range), at the
// limit it was asked for, or at kMaxReferenceSteps. A pel that reaches the
// end rebases, so any end is valid; a longer orbit only lets pels skip
// further, and a periodic one lets the pels inside a minibrot be found in
// a cycle (perturb.h).
#pragma once

#include <mpfr.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/deep/floatexp.h"
#include "render/deep/mpfr_number.h"

// The longest orbit kept (the memory of the orbit and its tables grows
// with it; pels rebase at its end as at any other end).
inline constexpr std::uint32_t kMaxReferenceSteps = std::uint32_t(1) << 22;
// Below this magnitude (in both parts) a value is kept as a ComplexExp.
inline constexpr double kDoubleFloor = 0x1p-400;
// The orbit ends at a value below 2^-kReturnExponent in both parts.
inline constexpr int kReturnExponent = 30;

enum class OrbitEnd { kLimit, kEscaped, kReturned, kCapped };

struct ReferenceOrbit {
    int precision = 0;
    MpfrNumber cre{64}, cim{64};  // the point C, exactly as iterated
    // Z_0 ... Z_length as doubles (Z_length rounded; see last).
    std::vector<double> re, im;
    // What the doubles leave out (Z - its double, as a double): a rebase
    // adds it, so that z = Z + eps is exact to a rounding of z itself even
    // where it is far smaller than Z.
    std::vector<double> reLow, imLow;
    // |Z_k|^2 - 4 from the full-precision value: the escape test of a pel
    // whose |Z + eps|^2 is too close to 4 for doubles is decided with it.
    std::vector<FloatExp> escape;
    // The same as doubles, NaN where that would lose bits to underflow.
    std::vector<double> escapeD;
    std::uint32_t length = 0;  // the index of the last value
    OrbitEnd end = OrbitEnd::kLimit;
    ComplexExp last = {0.0, 0.0, kZeroExp};  // Z_length at full range
    MpfrNumber lastRe{64}, lastIm{64};        // Z_length at full precision, to extend the orbit
};

// An MPFR number rounded to the nearest FloatExp or ComplexExp.
FloatExp FromMpfr(mpfr_srcptr x);
ComplexExp FromMpfr(mpfr_srcptr re, mpfr_srcptr im);

// Starts the orbit of (cre, cim) rounded to `precision` bits: just Z_0.
ReferenceOrbit StartOrbit(mpfr_srcptr cre, mpfr_srcptr cim, int precision);

// A copy of an orbit, to be extended while the original stays in use.
ReferenceOrbit CopyOrbit(const ReferenceOrbit& orbit);

// Iterates the orbit on until it ends or has `steps` values past Z_0, on
// the calling thread. Looks at restart every few iterations (a few
// microseconds at a few thousand bits) and returns false as soon as it is
// non-zero; calls progress (if any) with the share done, now and then.
bool ExtendOrbit(ReferenceOrbit& orbit, std::uint32_t steps, const std::atomic<std::uint16_t>* restart,
                 const std::function<void(double)>& progress);
