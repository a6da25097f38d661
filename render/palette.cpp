/*
 * Turns gradients and colour settings into lookup tables and colours, and carries the settings to
 * and from key=value text. MakeColourMap samples GradientColour once per table entry and brings
 * the numeric settings into range, while ShadeByDistance darkens an already chosen colour.
 * ParseColouringText splits its text with Tokenise, hands the values to the Read helpers and
 * settles the gradient last, from explicit stops or by name from the built-in table. Parsers that
 * explain a failure return a message, and an empty string means success. The only shared state is
 * constant tables built on first use.
 */
#include "render/palette.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace {

// --- Built-in gradients --------------------------------------------------

struct BuiltIn {
    std::string name;
    Gradient gradient;
};

Gradient Smooth(std::initializer_list<GradientStop> stops) { return Gradient{stops, Blend::Smooth}; }

const std::vector<BuiltIn>& BuiltIns() {
    // Built once, on the first call, and never changed, so references and pointers into it stay
    // valid while the program runs. Stops ascend within [0, 1); none sits at 1, because the last
    // segment runs on to the first stop of the next cycle. The first entry must stay first:
    // ClassicGradient takes it by place.
    static const std::vector<BuiltIn> all = {
        // Deep blue through sky blue to white, then gold and a dark brown.
        {"classic", Smooth({{0.0, 0x000764}, {0.16, 0x206bcb}, {0.42, 0xedffff}, {0.6425, 0xffaa00},
                            {0.8575, 0x000200}})},
        // Black to white and back, so the cycle has no seam.
        {"grey", Smooth({{0.0, 0x000000}, {0.5, 0xffffff}})},
        {"fire", Smooth({{0.0, 0x000000}, {0.2, 0x5a0a00}, {0.4, 0xd23200}, {0.6, 0xffa000},
                         {0.8, 0xfff0a0}})},
        {"ocean", Smooth({{0.0, 0x001020}, {0.25, 0x003c78}, {0.5, 0x0096b4}, {0.7, 0xa0e6f0},
                          {0.85, 0x2878a0}})},
        {"sunset", Smooth({{0.0, 0x1a0533}, {0.25, 0x6a1b6e}, {0.5, 0xd8424f}, {0.7, 0xf99e3c},
                           {0.85, 0xffe08a}})},
        {"forest", Smooth({{0.0, 0x0a1f0a}, {0.3, 0x2e5e1e}, {0.55, 0x8cb43c}, {0.75, 0xe6dca0},
                           {0.9, 0x6e5028}})},
        {"ice", Smooth({{0.0, 0xffffff}, {0.3, 0xa8d8f0}, {0.6, 0x2060a8}, {0.8, 0x081830}})},
        {"rainbow", Smooth({{0.0, 0xff0000}, {1.0 / 6, 0xffff00}, {2.0 / 6, 0x00ff00},
                            {3.0 / 6, 0x00ffff}, {4.0 / 6, 0x0000ff}, {5.0 / 6, 0xff00ff}})},
        {"neon", Smooth({{0.0, 0x000000}, {0.25, 0x00e0ff}, {0.5, 0xffffff}, {0.75, 0xff30c0}})},
        {"copper", Smooth({{0.0, 0x000000}, {0.4, 0xb05a28}, {0.7, 0xffc896}, {0.85, 0xfff0e0}})},
    };
    return all;
}

// --- Gradient evaluation -------------------------------------------------

int Channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xffu); }

// The slope at a stop of the monotone cubic (the harmonic mean of the
// neighbouring secants, weighted by the segments' lengths; zero at a local
// extreme or beside a hard edge), for segments of length h0 and h1 and
// secants d0 and d1.
double MonotoneSlope(double h0, double h1, double d0, double d1) {
    // Besides flattening extremes, this keeps zero secants out of the divisions below.
    if (h0 <= 0 || h1 <= 0 || d0 * d1 <= 0) return 0;
    // With h0 = h1 = 1, d0 = 1 and d1 = 3 this is 6 / (3 + 1) = 1.5, nearer the gentler secant
    // than the plain mean of 2, which keeps the curve from overshooting the stops.
    return 3 * (h0 + h1) / ((2 * h1 + h0) / d0 + (h1 + 2 * h0) / d1);
}

// Rounds to nearest, halves away from zero, before clamping, so 127.5 becomes 128.
std::uint8_t ToByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// --- Text form -----------------------------------------------------------

std::string Number(double v) {
    char buffer[64];
    // Without a precision to_chars writes the shortest text that reads back to the same double,
    // and it ignores the locale, so the decimal point stays a point.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

bool ReadNumber(std::string_view s, double& v) {
    if (s.empty()) return false;
    auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "1.5x" fails, and isfinite turns away the "inf" and
    // "nan" that from_chars accepts. v may already be overwritten when this returns false.
    return result.ec == std::errc() && result.ptr == s.data() + s.size() && std::isfinite(v);
}

std::string Hex6(std::uint32_t rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%06x", unsigned(rgb & 0xffffffu));
    return buffer;
}

bool ReadHex6(std::string_view s, std::uint32_t& rgb) {
    // The length check refuses short forms such as "fff"; the end check below refuses "0x12ab",
    // where parsing stops at the x. rgb is written only on success.
    if (s.size() != 6) return false;
    unsigned v = 0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
    rgb = v;
    return true;
}

std::string Quoted(const std::string& s) {
    // An empty value is quoted too, so that it stays visible as a value. Inside quotes only the
    // quote and the backslash are escaped: a"b is written "a\"b", which Tokenise undoes.
    bool plain = !s.empty() && s.find_first_of(" \t\"\\=") == std::string::npos;
    if (plain) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + '"';
}

std::string StopsText(const Gradient& g) {
    std::string s = g.blend == Blend::Linear ? "linear:" : "smooth:";
    for (std::size_t i = 0; i < g.stops.size(); ++i) {
        if (i) s += ',';
        s += Number(g.stops[i].position) + '/' + Hex6(g.stops[i].rgb);
    }
    return s;
}

// Reads the form StopsText writes, for example "linear:0/000000,0.5/ffffff". The result is
// gathered in a local gradient and moved to g only at the end, so g is untouched after an error.
std::string ReadStops(std::string_view s, Gradient& g) {
    Gradient out;
    std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) return "stops: expected linear: or smooth: before the stops";
    std::string_view blend = s.substr(0, colon);
    if (blend == "linear")
        out.blend = Blend::Linear;
    else if (blend == "smooth")
        out.blend = Blend::Smooth;
    else
        return "stops: the blend is linear or smooth, not '" + std::string(blend) + "'";
    std::string_view rest = s.substr(colon + 1);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        // When no comma is left, comma is npos and substr takes the whole remainder as the last
        // item.
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::size_t slash = item.find('/');
        GradientStop stop;
        if (slash == std::string_view::npos || !ReadNumber(item.substr(0, slash), stop.position) ||
            !ReadHex6(item.substr(slash + 1), stop.rgb))
            return "stops: '" + std::string(item) + "' is not position/RRGGBB";
        // Position 1 is refused because it is position 0 of the next cycle.
        if (stop.position < 0 || stop.position >= 1)
            return "stops: position " + Number(stop.position) + " is outside 0 to 1";
        // Equal positions pass: two stops at one place make a hard edge. GradientColour relies on
        // the order when it looks for a segment.
        if (!out.stops.empty() && stop.position < out.stops.back().position)
            return "stops: positions must not decrease";
        out.stops.push_back(stop);
        // Leaving here after the last item keeps the next check for a real trailing comma; rest is
        // empty in both cases.
        if (comma == std::string_view::npos) break;
        if (rest.empty()) return "stops: a stop is missing after the last comma";
    }
    if (out.stops.empty()) return "stops: no stops";
    g = std::move(out);
    return "";
}

// Splits the text into key=value items; a value may be quoted. Returns ""
// or a message.
std::string Tokenise(std::string_view text, std::vector<std::pair<std::string, std::string>>& items) {
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (;;) {
        while (i < text.size() && space(text[i])) ++i;
        if (i == text.size()) return "";
        // The key ends at the first '=' or space, so later '=' signs belong to the value: a=b=c
        // gives key a and value b=c.
        std::size_t eq = i;
        while (eq < text.size() && text[eq] != '=' && !space(text[eq])) ++eq;
        if (eq == text.size() || text[eq] != '=')
            return "'" + std::string(text.substr(i, eq - i)) + "' is not key=value";
        std::string key(text.substr(i, eq - i));
        if (key.empty()) return "a value without a key";
        i = eq + 1;
        std::string value;
        // A quote opens a quoted value only as its first character; further in, it is an ordinary
        // character of an unquoted value.
        if (i < text.size() && text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash makes the next character literal, whatever it is, so an escaped
                // quote does not close the value.
                if (c == '\\' && i < text.size()) c = text[i++];
                value += c;
            }
            if (!closed) return key + ": the quoted value is not closed";
            if (i < text.size() && !space(text[i])) return key + ": text after the closing quote";
        } else {
            while (i < text.size() && !space(text[i])) value += text[i++];
        }
        items.emplace_back(std::move(key), std::move(value));
    }
}

std::string ReadSwitch(const std::string& key, const std::string& value, bool& b) {
    if (value == "on")
        b = true;
    else if (value == "off")
        b = false;
    else
        return key + ": on or off, not '" + value + "'";
    return "";
}

}  // namespace

const std::vector<std::string>& BuiltInPaletteNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const BuiltIn& b : BuiltIns()) v.push_back(b.name);
        return v;
    }();
    return names;
}

// The match is exact, case included. The pointer refers into the static table: the caller does not
// own it, and nullptr means that no built-in has the name.
const Gradient* BuiltInGradient(std::string_view name) {
    for (const BuiltIn& b : BuiltIns())
        if (b.name == name) return &b.gradient;
    return nullptr;
}

Gradient ClassicGradient() { return BuiltIns().front().gradient; }

Colouring DefaultColouring() { return Colouring{}; }

std::uint32_t GradientColour(const Gradient& g, double t) {
    const std::vector<GradientStop>& s = g.stops;
    if (s.empty()) return 0;
    if (s.size() == 1) return s[0].rgb & 0xffffffu;
    // Wraps t into one cycle, so -0.25 becomes 0.75.
    t -= std::floor(t);
    // A tiny negative t can round up to exactly 1 in the wrap, and an infinite or NaN t leaves
    // NaN; the negated test catches both.
    if (!(t >= 0 && t < 1)) t = 0;
    std::size_t n = s.size();
    // The segment [p(j), p(j + 1)) that holds t, counting stops cyclically:
    // stop n + i is stop i one cycle on (and stop -1 the last one cycle back).
    auto pos = [&](std::ptrdiff_t j) {
        std::ptrdiff_t m = std::ptrdiff_t(n);
        // Division rounded down for negative j as well. With five stops, j = -1 gives cycle -1 and
        // index 4, so a last stop at 0.8575 is seen at -0.1425.
        std::ptrdiff_t cycle = j >= 0 ? j / m : -((-j + m - 1) / m);
        return s[std::size_t(j - cycle * m)].position + double(cycle);
    };
    auto rgb = [&](std::ptrdiff_t j) {
        std::ptrdiff_t m = std::ptrdiff_t(n);
        return s[std::size_t(((j % m) + m) % m)].rgb;
    };
    // The scan keeps the last stop at or before t, so on a hard edge the later of the two stops
    // wins. If no stop qualifies, j stays -1.
    std::ptrdiff_t j = -1;
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n); ++k)
        if (s[std::size_t(k)].position <= t) j = k;
    // Below the first stop: the segment from the last stop (one cycle back).
    double p0 = pos(j), p1 = pos(j + 1);
    double h = p1 - p0;
    double u = h > 0 ? (t - p0) / h : 0;
    std::uint32_t c0 = rgb(j), c1 = rgb(j + 1);
    std::uint32_t out = 0;
    // Each channel is interpolated by itself. For smooth stops 0 (black) and 0.5 (white), t = 0.25
    // gives u = 0.5; both neighbouring secants change sign, so both slopes are 0 and v is 127.5,
    // stored as 0x80.
    for (int shift : {16, 8, 0}) {
        double v0 = Channel(c0, shift), v1 = Channel(c1, shift);
        double v;
        if (g.blend == Blend::Linear || h <= 0) {
            v = v0 + (v1 - v0) * u;
        } else {
            // The outer neighbours are also taken cyclically, which keeps the slope continuous
            // where one cycle meets the next. A zero length here means a hard edge beside the
            // segment, and MonotoneSlope then answers 0.
            double hPrev = p0 - pos(j - 1), hNext = pos(j + 2) - p1;
            double vPrev = Channel(rgb(j - 1), shift), vNext = Channel(rgb(j + 2), shift);
            double d = (v1 - v0) / h;
            double dPrev = hPrev > 0 ? (v0 - vPrev) / hPrev : 0;
            double dNext = hNext > 0 ? (vNext - v1) / hNext : 0;
            double m0 = MonotoneSlope(hPrev, h, dPrev, d);
            double m1 = MonotoneSlope(h, hNext, d, dNext);
            // Cubic Hermite on [0, 1] with the slopes scaled to the segment.
            double u2 = u * u, u3 = u2 * u;
            v = (2 * u3 - 3 * u2 + 1) * v0 + (u3 - 2 * u2 + u) * h * m0 + (-2 * u3 + 3 * u2) * v1 +
                (u3 - u2) * h * m1;
        }
        out |= std::uint32_t(ToByte(v)) << shift;
    }
    return out;
}

ColourMap MakeColourMap(const Colouring& c) {
    ColourMap map;
    // The samples stop one step short of t = 1, whose colour is that of entry 0, so a cyclic walk
    // through the table does not meet the same sample twice at the seam.
    for (int i = 0; i < kColourTableSize; ++i)
        map.table[std::size_t(i)] = GradientColour(c.gradient, double(i) / kColourTableSize);
    // A NaN must be replaced before the clamp, whose comparisons would let it through. Density is
    // the length of one gradient cycle, hence the reciprocal: 32 gives 0.03125 cycles per unit.
    double density = std::clamp(std::isfinite(c.density) ? c.density : 32.0, kDensityMin, kDensityMax);
    map.cyclesPerUnit = 1.0 / density;
    map.offset = std::isfinite(c.offset) ? c.offset - std::floor(c.offset) : 0.0;
    // The subtraction above can round up to 1 for a tiny negative offset; this keeps the offset in
    // [0, 1).
    if (map.offset >= 1.0) map.offset = 0.0;
    map.logarithmic = c.mapping == CountMapping::Logarithmic;
    map.smooth = c.smooth;
    map.inside = c.inside & 0xffffffu;
    return map;
}

std::uint32_t ShadeByDistance(std::uint32_t rgb, double distance, double pelSpacing) {
    double reach = kShadeSpacings * pelSpacing;
    if (!(distance < reach)) return rgb;  // far enough, or a NaN
    // Brightness follows the square root of the distance: a quarter of the reach gives f = 0.5 and
    // scale 128, so a channel of 255 becomes 127. A distance of zero or less gives black, and near
    // the reach the scale is close to full, so little step shows at the border.
    double f = distance > 0 ? std::sqrt(distance / reach) : 0.0;
    unsigned scale = unsigned(f * 256.0);
    unsigned r = ((rgb >> 16) & 0xffu) * scale >> 8;
    unsigned g = ((rgb >> 8) & 0xffu) * scale >> 8;
    unsigned b = (rgb & 0xffu) * scale >> 8;
    return (r << 16) | (g << 8) | b;
}

std::string ColouringText(const Colouring& c) {
    std::string s = "palette=" + Quoted(c.palette);
    s += " density=" + Number(c.density);
    s += c.mapping == CountMapping::Logarithmic ? " mapping=log" : " mapping=linear";
    s += " offset=" + Number(c.offset);
    s += " inside=" + Hex6(c.inside);
    s += c.smooth ? " smooth=on" : " smooth=off";
    s += c.distance ? " distance=on" : " distance=off";
    const Gradient* builtIn = BuiltInGradient(c.palette);
    // Stops are written only when the name alone would not restore the gradient: for a palette
    // that is not built in, or one that keeps a built-in name with changed stops.
    if (!builtIn || !(*builtIn == c.gradient)) s += " stops=" + StopsText(c.gradient);
    return s;
}

// Keys may come in any order, and those left out keep their default. The work is done on a local
// copy, so colouring is unchanged when a message is returned.
std::string ParseColouringText(std::string_view text, Colouring& colouring) {
    std::vector<std::pair<std::string, std::string>> items;
    if (std::string error = Tokenise(text, items); !error.empty()) return error;
    Colouring c = DefaultColouring();
    bool havePalette = false, haveStops = false;
    std::map<std::string, bool> seen;
    for (const auto& [key, value] : items) {
        // Looking up a new key inserts it as false, so only a second occurrence gets here as true.
        if (seen[key]) return key + ": given twice";
        seen[key] = true;
        std::string error;
        if (key == "palette") {
            if (value.empty()) return "palette: empty name";
            c.palette = value;
            havePalette = true;
        } else if (key == "density") {
            // Out-of-range densities are refused here, while MakeColourMap clamps those set by
            // other means.
            if (!ReadNumber(value, c.density) || c.density < kDensityMin || c.density > kDensityMax)
                return "density: '" + value + "' is not a number from " + Number(kDensityMin) + " to " +
                       Number(kDensityMax);
        } else if (key == "mapping") {
            if (value == "linear")
                c.mapping = CountMapping::Linear;
            else if (value == "log")
                c.mapping = CountMapping::Logarithmic;
            else
                return "mapping: linear or log, not '" + value + "'";
        } else if (key == "offset") {
            if (!ReadNumber(value, c.offset)) return "offset: '" + value + "' is not a number";
        } else if (key == "inside") {
            if (!ReadHex6(value, c.inside)) return "inside: '" + value + "' is not RRGGBB";
        } else if (key == "smooth") {
            error = ReadSwitch(key, value, c.smooth);
        } else if (key == "distance") {
            error = ReadSwitch(key, value, c.distance);
        } else if (key == "stops") {
            error = ReadStops(value, c.gradient);
            haveStops = true;
        } else {
            return "unknown key '" + key + "'";
        }
        if (!error.empty()) return error;
    }
    // Decided after the loop because palette and stops may appear in either order. Explicit stops
    // take precedence even under a built-in name; without them the name must be a built-in one.
    if (!haveStops) {
        const Gradient* builtIn = BuiltInGradient(c.palette);
        if (!builtIn) return "palette '" + c.palette + "' is not built in and no stops are given";
        c.gradient = *builtIn;
    } else if (!havePalette) {
        return "stops given without a palette name";
    }
    colouring = std::move(c);
    return "";
}
