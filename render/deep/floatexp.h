// Numbers of any magnitude for the deep engine: a double mantissa with an
// exponent of its own, as a real (FloatExp) and as a complex number whose
// two parts share one exponent (ComplexExp). A shared exponent costs one
// normalisation per operation instead of two, and loses nothing that
// matters here: a part smaller than 2^-1022 of the other is below the
// rounding error of the larger one.
//
// A value is m * 2^e with the larger part's magnitude in [1, 2), or zero
// with the exponent kZeroExp. Every operation rounds its mantissa as IEEE
// double arithmetic does, in the order written (no fused multiply-add).
//
// Static functions, so that each unit that uses them (the scalar iteration
// and each instruction-set build of the lanes) has its own copy compiled
// with its own instruction set.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

struct FloatExp {
    double m;
    std::int64_t e;
};

struct ComplexExp {
    double re, im;
    std::int64_t e;
};

// The exponent of zero: far below any value's, far from overflow however
// values are multiplied before they are normalised again.
inline constexpr std::int64_t kZeroExp = -(std::int64_t(1) << 40);

// 2^k for -1022 <= k <= 1023, built from its bits.
static inline double Pow2(std::int64_t k) {
    std::uint64_t bits = std::uint64_t(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// floor(log2 |x|) for a normal x; -1023 for zero and subnormals.
static inline std::int64_t BinaryExponent(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return std::int64_t((bits >> 52) & 0x7ff) - 1023;
}

// x * 2^k for any k and |x| < 2^1000 (in two steps where one power is out
// of range).
static inline double ScaleBy2(double x, std::int64_t k) {
    if (k >= -1022 && k <= 1023) return x * Pow2(k);
    if (k < -2044) return 0.0 * x;
    if (k > 2046) return x * HUGE_VAL;
    return k < 0 ? x * Pow2(-1022) * Pow2(k + 1022) : x * Pow2(1023) * Pow2(k - 1023);
}

static inline FloatExp Normalized(double m, std::int64_t e) {
    if (m == 0.0) return {0.0, kZeroExp};
    std::int64_t k = BinaryExponent(m);
    if (k == -1023) {  // subnormal: bring it into range first
        m *= Pow2(600);
        e -= 600;
        k = BinaryExponent(m);
    }
    return {m * Pow2(-k), e + k};
}

static inline ComplexExp Normalized(double re, double im, std::int64_t e) {
    double a = std::fabs(re) > std::fabs(im) ? std::fabs(re) : std::fabs(im);
    if (a == 0.0) return {0.0, 0.0, kZeroExp};
    std::int64_t k = BinaryExponent(a);
    if (k == -1023) {
        re *= Pow2(600);
        im *= Pow2(600);
        e -= 600;
        k = BinaryExponent(a * Pow2(600));
    }
    double s = Pow2(-k);
    return {re * s, im * s, e + k};
}

static inline FloatExp ToFloatExp(double x) { return Normalized(x, 0); }
static inline ComplexExp ToComplexExp(double re, double im) { return Normalized(re, im, 0); }

static inline double ToDouble(const FloatExp& a) { return ScaleBy2(a.m, a.e); }
static inline void ToDoubles(const ComplexExp& a, double* re, double* im) {
    if (a.e >= -1022 && a.e <= 1023) {
        double s = Pow2(a.e);
        *re = a.re * s;
        *im = a.im * s;
    } else {
        *re = ScaleBy2(a.re, a.e);
        *im = ScaleBy2(a.im, a.e);
    }
}

static inline FloatExp Mul(const FloatExp& a, const FloatExp& b) {
    return Normalized(a.m * b.m, a.e + b.e);
}

// a / b for b != 0.
static inline FloatExp Div(const FloatExp& a, const FloatExp& b) {
    return Normalized(a.m / b.m, a.e - b.e);
}

static inline FloatExp Sqrt(const FloatExp& a) {
    if (a.m == 0.0) return a;
    if (a.e & 1) return Normalized(std::sqrt(a.m * 2.0), (a.e - 1) / 2);
    return Normalized(std::sqrt(a.m), a.e / 2);
}

// a + b, both of any sign.
static inline FloatExp Add(const FloatExp& a, const FloatExp& b) {
    if (a.e < b.e) return Add(b, a);
    std::int64_t d = b.e - a.e;
    if (d < -1022) return a;
    return Normalized(a.m + b.m * Pow2(d), a.e);
}

static inline FloatExp Neg(const FloatExp& a) { return {-a.m, a.e}; }

// a < b.
static inline bool Less(const FloatExp& a, const FloatExp& b) {
    if (a.m < 0.0 || b.m < 0.0) {
        if ((a.m < 0.0) != (b.m < 0.0)) return a.m < 0.0;
        return Less(Neg(b), Neg(a));
    }
    if (a.m == 0.0 || b.m == 0.0) return a.m < b.m;
    return a.e < b.e || (a.e == b.e && a.m < b.m);
}

static inline FloatExp Max(const FloatExp& a, const FloatExp& b) { return Less(a, b) ? b : a; }
static inline FloatExp Min(const FloatExp& a, const FloatExp& b) { return Less(a, b) ? a : b; }

static inline ComplexExp Mul(const ComplexExp& a, const ComplexExp& b) {
    double re = a.re * b.re - a.im * b.im;
    double im = a.re * b.im + a.im * b.re;
    return Normalized(re, im, a.e + b.e);
}

static inline ComplexExp Sqr(const ComplexExp& a) {
    double re = a.re * a.re - a.im * a.im;
    double im = (a.re * a.im) * 2.0;
    return Normalized(re, im, a.e + a.e);
}

static inline ComplexExp Add(const ComplexExp& a, const ComplexExp& b) {
    if (a.e < b.e) return Add(b, a);
    std::int64_t d = b.e - a.e;
    if (d < -1022) return a;
    double s = Pow2(d);
    return Normalized(a.re + b.re * s, a.im + b.im * s, a.e);
}

// |a|^2.
static inline FloatExp Norm(const ComplexExp& a) {
    return Normalized(a.re * a.re + a.im * a.im, a.e + a.e);
}

// |a|.
static inline FloatExp Abs(const ComplexExp& a) {
    return Normalized(std::sqrt(a.re * a.re + a.im * a.im), a.e);
}
