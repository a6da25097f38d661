// The full-precision check of the deep engine, shared by its tests and its
// benchmark: a direct MPFR iteration with MandelIterate's definition at a
// pel's exact point, deep views found by Newton's method, and the figures
// of sampled pels compared with what the engine gives.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/deep/deep.h"
#include "render/deep/mpfr_number.h"

// The count of the point (re, im) iterated directly with MPFR at
// `precision` bits: z starts at the point, steps of z <- z^2 + point until
// |z|^2 >= 4, up to limit.
std::uint32_t DirectCount(mpfr_srcptr re, mpfr_srcptr im, std::uint32_t limit, mpfr_prec_t precision);
// The smooth value of the point as render/smooth.h defines it, from the
// same iteration continued to |z|^2 >= 2^64 and its logarithms taken in
// MPFR; the count in *count. The count itself for a point that does not
// escape.
double DirectSmooth(mpfr_srcptr re, mpfr_srcptr im, std::uint32_t limit, mpfr_prec_t precision,
                    std::uint32_t* count);

// The exact point of pel (column, row) of a view, rounded to `precision`.
void PelPoint(mpfr_ptr re, mpfr_ptr im, const DeepParams& view, int column, int row);

// A view with storage for its numbers.
struct DeepView {
    std::string name;
    MpfrNumber cre{64}, cim{64}, scale{64};
    int cx = 0, cy = 0;
    std::uint32_t limit = 0;
    DeepParams Params() const { return {cre.get(), cim.get(), scale.get(), cx, cy, limit}; }
};

// Newton's method for the nucleus of period `period` (z_period(c) = 0,
// z from 0) from the guess in (re, im), at `precision` bits, in place.
// Also returns the usual estimate of the size of the minibrot there.
double FindNucleus(mpfr_ptr re, mpfr_ptr im, int period, mpfr_prec_t precision, double* log2Size);

// The minibrot of period `period` nearest the tip of the real antenna
// (-2), centred in a view of cx x cy whose height is `heightInSizes` times
// the minibrot's estimated size.
DeepView TipMinibrotView(const std::string& name, int period, double heightInSizes, int cx, int cy,
                         std::uint32_t limit);

// A view of cx x cy centred at (re, im) (decimal text), 10^log10Height
// high.
DeepView PointView(const std::string& name, const char* re, const char* im, double log10Height, int cx, int cy,
                   std::uint32_t limit);

// The same view moved by (dx, dy) times its height: off the nucleus.
void MoveView(DeepView& view, double dx, double dy);

struct DeepFigures {
    int sampled = 0;
    int precisionDependent = 0;  // the two MPFR precisions disagree: left out
    int exact = 0;
    std::uint32_t worstOff = 0;  // the largest |engine - MPFR| among the rest
    int escapingReportedInside = 0;
    int insideReportedEscaping = 0;
    std::vector<std::string> misses;  // the first few wrong pels, as text
    double ExactShare() const {
        int n = sampled - precisionDependent;
        return n > 0 ? double(exact) / n : 1.0;
    }
};

// Samples pels of the view (seeded), counts them with the engine's frame
// and directly at the view's bits + 64 and + 128, on `threads` threads.
DeepFigures CheckDeepFrame(const DeepFrame& frame, const DeepParams& view, int samples, unsigned seed,
                           int threads);

// One line of figures for the output.
std::string FiguresLine(const std::string& name, const DeepFigures& f, std::uint32_t limit);
