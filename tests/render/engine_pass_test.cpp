// The render engine's passes of every kind against the scalar references,
// pel for pel, on the real worker pool: the counts of a Mandelbrot pass, the
// counts and smooth values of a smooth pass (each escaping pel's from its
// iterate at the escape step), a Julia set's, and the distance estimates of
// a distance pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "render/engine.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "render/schedule.h"
#include "render/smooth.h"

namespace {

constexpr int kCx = 160, kCy = 120;

// Runs a whole pass of fields and checks every pel with want(re, im).
template <class Want>
void ExpectPass(const PassFields& f, Want want) {
    std::atomic<std::uint16_t> restart{0};
    std::unique_ptr<RenderEngine> engine = RenderEngine::Create(kCx, kCy, 4, &restart);
    ASSERT_NE(engine, nullptr);
    engine->BeginPass(f);
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s))
        for (int row = 0; row < kCy; row += s) ASSERT_TRUE(engine->RowReady(s, row));
    int wrongCounts = 0, wrongSmooth = 0, wrongDistance = 0;
    for (int row = 0; row < kCy; ++row)
        for (int column = 0; column < kCx; ++column) {
            const double re = PelToRe(f.xLeft, f.xRight, kCx, column);
            const double im = PelToIm(f.yBottom, f.yTop, kCy, row);
            const EscapeValue e = want(re, im);
            wrongCounts += engine->RowCounts(row)[column] != e.count;
            if (f.smooth) {
                const float mu = float(e.mu);
                wrongSmooth += std::memcmp(&engine->RowSmooth(row)[column], &mu, sizeof mu) != 0;
            }
            if (f.distance) {
                const float d = float(e.distance);
                wrongDistance += std::memcmp(&engine->RowDistance(row)[column], &d, sizeof d) != 0;
            }
        }
    EXPECT_EQ(wrongCounts, 0);
    EXPECT_EQ(wrongSmooth, 0);
    EXPECT_EQ(wrongDistance, 0);
}

}  // namespace

TEST(EnginePass, CountsAndSmoothValuesAreTheScalarReferences) {
    const std::uint32_t limit = 700;
    PassFields plain = {-2.25, 1.75, -1.5, 1.5, limit};
    ExpectPass(plain, [&](double re, double im) { return EscapeValue{MandelIterate(re, im, limit), 0, 0}; });
    PassFields smooth = {-0.7453, -0.7433, 0.1127, 0.1142, limit};
    smooth.smooth = true;
    ExpectPass(smooth, [&](double re, double im) { return MandelSmooth(re, im, limit); });
}

TEST(EnginePass, JuliaSetsAreTheScalarReferences) {
    const std::uint32_t limit = 900;
    for (bool fSmooth : {false, true}) {
        PassFields f = {-2.0, 2.0, -1.5, 1.5, limit};
        f.julia = true;
        f.juliaRe = -0.8;
        f.juliaIm = 0.156;
        f.smooth = fSmooth;
        ExpectPass(f, [&](double re, double im) {
            EscapeValue e = JuliaSmooth(re, im, f.juliaRe, f.juliaIm, limit);
            EXPECT_EQ(e.count, JuliaIterate(re, im, f.juliaRe, f.juliaIm, limit));
            return e;
        });
    }
}

// A boundary view where most pels escape close to the set: the distance
// pass gives the reference's estimate pel for pel, with its smooth value
// (smooth on) or without it, for the Mandelbrot set and a Julia set; the
// reference's count with the derivative is the plain iteration's.
TEST(EnginePass, DistanceEstimatesAreTheScalarReferences) {
    const std::uint32_t limit = 600;
    int escaped = 0, nearer = 0;
    for (bool fSmooth : {true, false}) {
        PassFields f = {-0.7453, -0.7433, 0.1127, 0.1142, limit};
        f.smooth = fSmooth;
        f.distance = true;
        const double spacing = (f.xRight - f.xLeft) / kCx;
        ExpectPass(f, [&](double re, double im) {
            const EscapeValue e = MandelSmoothDistance(re, im, limit);
            EXPECT_EQ(e.count, MandelIterate(re, im, limit));
            escaped += e.count < limit;
            nearer += e.count < limit && e.distance < spacing;
            return e;
        });
        PassFields j = {-2.0, 2.0, -1.5, 1.5, limit};
        j.julia = true;
        j.juliaRe = -0.8;
        j.juliaIm = 0.156;
        j.smooth = fSmooth;
        j.distance = true;
        ExpectPass(j, [&](double re, double im) {
            const EscapeValue e = JuliaSmoothDistance(re, im, j.juliaRe, j.juliaIm, limit);
            EXPECT_EQ(e.count, JuliaIterate(re, im, j.juliaRe, j.juliaIm, limit));
            return e;
        });
    }
    // The view is one the shading shows: many escaping pels lie within a
    // pel of the set.
    EXPECT_GT(escaped, kCx * kCy / 2);
    EXPECT_GT(nearer, kCx * kCy / 20);
}
