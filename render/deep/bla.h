// The bilinear approximation table over a reference orbit: for a run of
// steps from reference step m, a pel's difference after the run is
// A * eps + B * delta, valid while |eps| < R at the run's start (for every
// delta of the view up to deltaMax).
//
// One step from m (1 <= m < length) is eps' = 2 Z_m eps + eps^2 + delta;
// its run has A = 2 Z_m, B = 1, and drops eps^2. R = tolerance * |Z_m|
// bounds the dropped square by tolerance/2 of the kept term |2 Z_m eps|.
// R is also at most (2 - |Z_m|) / 2, so within a run no pel's |Z + eps|
// reaches 2 (no escape is skipped) and none is smaller than |eps| (no
// rebase is skipped): a run takes exactly the steps the pel would take one
// by one, but for the dropped squares.
//
// Two neighbouring runs x then y merge into A = A_y A_x,
// B = A_y B_x + B_y, R = min(R_x, max(0, (R_y - |B_x| deltaMax) / |A_x|)):
// a start inside R gives an eps inside R_y where y begins.
//
// Level j holds the runs of 2^j steps starting at 1 + i 2^j (i = 0, 1,
// ...) that end at or before the orbit's last value; a pel at step m can
// use the levels j with 2^j dividing m - 1. R only shrinks from a level to
// the next at the same start, so the longest valid run is found going up.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "render/deep/floatexp.h"
#include "render/deep/reference.h"

struct BlaRun {
    ComplexExp a, b;
    FloatExp r2;  // R^2, compared with |eps|^2
};

// A run for the iteration in doubles: A, B * 2^deltaExp and R^2 as
// doubles, for pels whose delta is taken as delta * 2^-deltaExp (at most
// 1); r2 is 0 where these would leave the doubles' range.
struct BlaRunD {
    double ar, ai, br, bi, r2;
};

struct BlaTable {
    std::vector<std::vector<BlaRun>> levels;
    std::vector<std::vector<BlaRunD>> levelsD;
    std::int64_t deltaExp = 0;  // the exponent of deltaMax
    // R^2 of the two-step run from m as a double (0 where there is none):
    // the iteration in doubles looks here before it tries a skip.
    std::vector<double> pairR2;
    double tolerance = 0.0;
    FloatExp deltaMax = {0.0, kZeroExp};
};

// The tolerance: R = tolerance * |Z_m| keeps the dropped square below
// tolerance/2 of the kept term, here half a unit in the last place of a
// double, so a skipped step is as exact as a step taken in doubles.
// Measured against direct MPFR iteration (the full-precision check), a
// spiral of the seahorse valley at 1e-20 with counts near 9,000 had
// 97.25 % of its pels exact at 2^-30, 99.25 % at 2^-40 and 100 % at
// 2^-53, while the benchmark's pictures took no measurably longer.
inline constexpr double kBlaTolerance = 0x1p-53;

// Builds the table; null-equivalent (false) when restart was found set.
bool BuildBla(const ReferenceOrbit& orbit, FloatExp deltaMax, double tolerance, BlaTable* table,
              const std::atomic<std::uint16_t>* restart);
