// Seeded random inputs for the three text paths, a million per path, so
// that every build runs them (the libFuzzer run is the clang-built
// companion, fuzz_libfuzzer.sh). A broken contract aborts with the input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/fuzz/text_paths.h"

namespace {

constexpr int kInputsPerPath = 1'000'000;

struct Generator {
    std::mt19937_64 rng;
    explicit Generator(std::uint64_t seed) : rng(seed) {}

    unsigned Below(unsigned n) { return unsigned(rng() % n); }

    // A double as TakeDouble reads it: a selector of the special table, or
    // 0x80 and eight bytes of a value drawn from one of several spreads.
    void Double(std::vector<std::uint8_t>& out) {
        if (Below(3) == 0) {
            out.push_back(std::uint8_t(Below(0x80)));
            return;
        }
        double v;
        switch (Below(8)) {
        case 0: {  // any bit pattern: NaN payloads, subnormals, extremes
            std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4:  // the region of the set and its surroundings
            v = std::uniform_real_distribution<double>(-3.0, 3.0)(rng) * (Below(2) ? 1.0 : 50.0);
            break;
        case 5:  // any magnitude
            v = std::pow(10.0, std::uniform_real_distribution<double>(-320.0, 308.5)(rng));
            if (Below(2)) v = -v;
            break;
        default:  // near the edges of the 11-character numbers
            v = (Below(2) ? 100.0 : -10.0) + std::uniform_real_distribution<double>(-1e-7, 1e-7)(rng);
            break;
        }
        out.push_back(0x80);
        std::uint8_t raw[8];
        std::memcpy(raw, &v, sizeof raw);
        out.insert(out.end(), raw, raw + 8);
    }

    // Text that a person (or a cat on the keyboard) could put in a field:
    // mostly number-like characters, sometimes any byte, rarely very long.
    void Text(std::vector<std::uint8_t>& out) {
        static const char kNumberish[] = "0123456789012345678901234567890123456789..++--eeEE  \t\nxXinfINFaAN";
        unsigned length = Below(16) == 0 ? Below(400) : Below(48);
        bool anyByte = Below(8) == 0;
        for (unsigned i = 0; i < length; ++i)
            out.push_back(anyByte ? std::uint8_t(rng()) : std::uint8_t(kNumberish[Below(sizeof kNumberish - 1)]));
    }

    // A buffer size: mostly the caller's own, sometimes any small one.
    void Size(std::vector<std::uint8_t>& out, std::uint8_t usual, unsigned anyBelow) {
        out.push_back(Below(4) == 0 ? std::uint8_t(Below(anyBelow)) : usual);
    }
};

TEST(SeededFuzz, CoordinatesDisplayAndReading) {
    Generator gen(0xC00D5);
    std::vector<std::uint8_t> in;
    for (int i = 0; i < kInputsPerPath; ++i) {
        in.clear();
        gen.Double(in);
        gen.Size(in, 0xFF, 0x40);
        gen.Text(in);
        CheckCoordsPath(in.data(), in.size());
    }
}

TEST(SeededFuzz, IterationsConversion) {
    Generator gen(0x17E2);
    std::vector<std::uint8_t> in;
    for (int i = 0; i < kInputsPerPath; ++i) {
        in.clear();
        gen.Text(in);
        CheckIterationsPath(in.data(), in.size());
    }
    // The edges of both ranges, spelled as a user might.
    for (const char* edge : {"65535", "65536", " 00065535 ", "+1", "-0", "0", "", " ", "\t7\t",
                             "99999999999999999999999", "1 2", "32767", "-32768", "-32769", "+-1"})
        CheckIterationsPath(reinterpret_cast<const std::uint8_t*>(edge), std::strlen(edge));
}

TEST(SeededFuzz, StatusLineAndReadoutForAnyDoubles) {
    Generator gen(0x57A7);
    std::vector<std::uint8_t> in;
    for (int i = 0; i < kInputsPerPath; ++i) {
        in.clear();
        for (int k = 0; k < 4; ++k) gen.Double(in);
        gen.Size(in, 0xFF, 0xA0);
        CheckStatusPath(in.data(), in.size());
    }
}

}  // namespace
