// Colouring beyond the three table modes: a cyclic gradient, how counts run
// along it (density, linear or logarithmic, offset), the inside colour, the
// smooth value on or off, distance shading on or off; its one-line text form;
// the built-in gradients; and the per-pel colour function over a table
// precomputed from a colouring.
//
// Colours are RGB values 0x00RRGGBB throughout.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One control point of a gradient: a colour at a position in [0, 1).
struct GradientStop {
    double position = 0;
    std::uint32_t rgb = 0;
    bool operator==(const GradientStop&) const = default;
};

// How colours blend between stops: straight lines, or a monotone cubic per
// channel (smooth through the stops, never overshooting them).
enum class Blend { Linear, Smooth };

// A cyclic gradient: stops by ascending position (equal positions make a
// hard edge); past the last stop the colour blends into the first stop's at
// position 1. One stop is a single colour; no stops is black.
struct Gradient {
    std::vector<GradientStop> stops;
    Blend blend = Blend::Smooth;
    bool operator==(const Gradient&) const = default;
};

// Where a count (or smooth value) v lies along the gradient, in cycles:
// Linear: v / density; Logarithmic: log2(1 + v / density), one cycle per
// doubling of 1 + v / density, so the first cycle spans density iterations,
// the next twice as many, and so on. The offset (in cycles) is added; the
// fraction of the sum picks the colour.
enum class CountMapping { Linear, Logarithmic };

// The colours of the built-in "classic", the colouring's default.
Gradient ClassicGradient();

inline constexpr double kDensityMin = 1e-3;
inline constexpr double kDensityMax = 1e12;

struct Colouring {
    std::string palette = "classic";  // a built-in gradient's name, or the file the gradient came from
    Gradient gradient = ClassicGradient();  // its colours (a built-in's own for a built-in name)
    double density = 32;              // iterations per cycle, kDensityMin to kDensityMax
    CountMapping mapping = CountMapping::Linear;
    double offset = 0;                // in cycles, any finite value
    std::uint32_t inside = 0x000000;  // the colour of points that did not escape
    bool smooth = true;               // colour by the smooth value mu, not the count
    bool distance = false;            // darken towards the boundary by the distance estimate
    bool operator==(const Colouring&) const = default;
};

// The built-in gradients, by name ("classic" first: blue, gold and white).
const std::vector<std::string>& BuiltInPaletteNames();
// The named built-in, or nullptr.
const Gradient* BuiltInGradient(std::string_view name);

// "classic" with the defaults above (the same as Colouring{}).
Colouring DefaultColouring();

// The one-line text form, for saved text chunks, location files and the
// command line:
//   palette=classic density=32 mapping=linear offset=0 inside=000000 smooth=on distance=off
// The palette is quoted ("...", with \" and \\) when it holds a space, a
// quote, a backslash or '=' or is empty. A gradient that is not the named
// built-in's (one read from a file) follows as
//   stops=linear:0/1a2b3c,0.5/ffffff
// (blend, then position/RRGGBB per stop), so the text reads back without
// the file. Numbers are written in their shortest form that reads back to
// the same double.
std::string ColouringText(const Colouring& colouring);

// Reads the text form back into colouring. Keys may come in any order and
// may be left out (they keep DefaultColouring's values); an unknown or
// repeated key, a bad value, or a palette that is neither built in nor
// given by stops is an error. Returns "" on success, else one message, and
// then colouring is left as it was.
[[nodiscard]] std::string ParseColouringText(std::string_view text, Colouring& colouring);

// The colour of any position t in [0, 1) of a gradient (outside, t wraps).
std::uint32_t GradientColour(const Gradient& gradient, double t);

// A colouring made ready for the per-pel calls below: the gradient sampled
// at kColourTableSize positions i / kColourTableSize, and the mapping's
// constants. Built once per colouring (a few hundred microseconds); then
// shared read-only by any number of threads.
inline constexpr int kColourTableSize = 4096;

struct ColourMap {
    std::array<std::uint32_t, kColourTableSize> table{};
    double cyclesPerUnit = 0;  // 1 / density
    double offset = 0;         // the colouring's offset wrapped into [0, 1)
    bool logarithmic = false;
    bool smooth = true;
    std::uint32_t inside = 0;
};

ColourMap MakeColourMap(const Colouring& colouring);

// The colour of a pel with count n (limit: did not escape) and smooth value
// mu (ignored unless the map is smooth).
inline std::uint32_t ColourOf(const ColourMap& map, std::uint32_t n, double mu, std::uint32_t limit) {
    if (n == limit) return map.inside;
    double v = map.smooth ? mu : double(n);
    double t;
    if (map.logarithmic)
        t = std::log2(1.0 + (v > 0.0 ? v : 0.0) * map.cyclesPerUnit) + map.offset;
    else
        t = v * map.cyclesPerUnit + map.offset;
    // The fraction of t by truncation (exact for |t| < 2^53; beyond that,
    // and for a NaN, no fraction is left to show, and position 0 is used).
    double f = 0.0;
    if (t > -4.0e15 && t < 4.0e15) {
        f = t - double(std::int64_t(t));
        if (f < 0.0) f += 1.0;
    }
    return map.table[unsigned(f * double(kColourTableSize)) & unsigned(kColourTableSize - 1)];
}

// Distance shading: a colour scaled towards black where the distance
// estimate d is under kShadeSpacings pel spacings, by sqrt(d / (that
// distance)); so a filament of the set narrower than a pel shows as a dark
// line instead of being missed between pels. A distance already in pels
// (the deep engine's) goes with a pelSpacing of 1.
inline constexpr double kShadeSpacings = 1.0;
std::uint32_t ShadeByDistance(std::uint32_t rgb, double distance, double pelSpacing);
