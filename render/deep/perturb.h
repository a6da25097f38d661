// One pel's count by perturbation: its difference eps from the reference
// orbit, iterated in doubles while |eps| is within their range and as a
// ComplexExp below it, skipping runs of steps through the table while
// |eps| is small, and rebased onto the orbit's start (eps := Z_m + eps,
// m := 0) when |Z_m + eps| < |eps| or at the orbit's end, so that no pel
// needs glitch detection. Shared by the scalar path and the lanes.
#pragma once

#include <cstdint>

#include "render/deep/bla.h"
#include "render/deep/deep.h"
#include "render/deep/floatexp.h"
#include "render/deep/reference.h"

// Steps (counted with the skipped ones) between two looks at the stop.
inline constexpr std::uint32_t kDeepPollSteps = 1u << 16;
// |eps|^2 below which the difference is iterated as a ComplexExp: with
// every reference value at least 2^-30 (reference.h), each term of a step
// in doubles is then at least 2^-830, far from the doubles' underflow.
inline constexpr double kFloorSq = kDoubleFloor * kDoubleFloor;
// Within this of 4, |Z + eps|^2 from the rounded Z and the rounded sum
// cannot tell escape from not (their errors are below 2^-50 of 4).
inline constexpr double kNearFour = 0x1p-40;

// True when stop says to end.
bool DeepStopped(const DeepStop* stop);

// Brent's cycle detection over the states after each rebase: the state
// then is eps alone (m = 0), and the iteration from a state is a fixed
// function of it (no step depends on the count, but for runs that would
// pass the limit). A state seen before means the iteration as computed
// has entered a cycle and will never escape: iterating on to the limit
// would give the limit, so it is given now. The pels inside a minibrot
// come to such a cycle within some periods of their attracting cycle.
class CycleWatch {
public:
    bool Repeats(const ComplexExp& state) {
        if (seen_ == power_) {
            saved_ = state;
            power_ *= 2;
            seen_ = 0;
        }
        ++seen_;
        return state.re == saved_.re && state.im == saved_.im && state.e == saved_.e && seen_ > 1;
    }

private:
    ComplexExp saved_ = {0.0, 0.0, kZeroExp};
    std::uint64_t power_ = 1, seen_ = 1;
};

// One pel's iteration, resumable: eps, n and m as described above; while
// it stands at a plain step in doubles, its difference is (er, ei).
struct PelState {
    ComplexExp delta, eps;
    double dr, di;  // delta as doubles (0 where it underflows)
    double sr, si;  // delta * 2^-deltaExp of the table, as doubles
    double er, ei;
    // Once done: the count, and the pel's iterate at its escape step,
    // z = Z_m + eps as the escape test formed it, rounded to doubles (NaN
    // for a pel that did not escape).
    double zRe, zIm;
    std::uint32_t n, m, pollAt, count;
    CycleWatch cycle;
};

// A plain step: in doubles, no escape near (|Z + eps|^2 < 4 - kNearFour),
// n below the limit, no rebase (|Z + eps| >= |eps|), no skip to try
// (|eps|^2 >= the two-step run's R^2), |eps|^2 >= kFloorSq, and m below the
// orbit's last value. It is eps' = (2 Z_m + eps) eps + delta, computed as
// tr = 2 Z_m.re + er, ti = 2 Z_m.im + ei, er' = (tr er - ti ei) + dr,
// ei' = (tr ei + ti er) + di, then m and n go up by one: the lanes compute
// it the same way, so their counts are the scalar path's, bit for bit.
enum class PelRun { kDone, kPlainStep, kStopped };

PelState StartPel(const BlaTable& table, const ComplexExp& delta);

// Iterates the pel until it is done (its count in s.count), or, with
// atPlainStep, until it stands at a plain step (s.er, s.ei, s.n, s.m hold
// it: the lanes take it from there, and hand it back with
// ResumeInDoubles at the first step that is not plain).
PelRun Advance(const ReferenceOrbit& orbit, const BlaTable& table, std::uint32_t limit, PelState& s,
               const DeepStop* stop, bool atPlainStep);
void ResumeInDoubles(PelState& s);

// The count of the pel at delta from the reference point, on this thread
// alone, and (where escRe is not null) its escaping iterate in *escRe,
// *escIm (PelState's zRe, zIm). When stop ends it first, sets *stopped and
// returns 0.
std::uint32_t PelCount(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp& delta,
                       std::uint32_t limit, const DeepStop* stop, bool* stopped, double* escRe = nullptr,
                       double* escIm = nullptr);
