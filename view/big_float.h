// A binary floating-point number of any precision (GNU MPFR), as a value:
// copied, moved and compared like a double. The precision (bits of the
// significand) belongs to the value; arithmetic rounds to the nearest
// number of the result's precision.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>

class BigFloat {
public:
    // Zero (or d) at prec bits.
    explicit BigFloat(long prec = 64);
    BigFloat(double d, long prec);
    BigFloat(const BigFloat& other);
    BigFloat(BigFloat&& other) noexcept;
    BigFloat& operator=(const BigFloat& other);
    BigFloat& operator=(BigFloat&& other) noexcept;
    ~BigFloat();

    // The same value rounded to prec bits.
    BigFloat WithPrecision(long prec) const;

    long Precision() const { return long(mpfr_get_prec(v_)); }
    double ToDouble() const { return mpfr_get_d(v_, MPFR_RNDN); }
    bool IsZero() const { return mpfr_zero_p(v_) != 0; }
    bool IsFinite() const { return mpfr_number_p(v_) != 0; }
    int Sign() const { return mpfr_sgn(v_); }
    // The binary exponent e with 0.5 <= |x| / 2^e < 1 (0 for zero).
    std::int64_t Exponent() const { return IsZero() ? 0 : std::int64_t(mpfr_get_exp(v_)); }

    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

private:
    mpfr_t v_;
};

// Exact equality of value and precision (two views are the same only when
// every bit is).
bool Identical(const BigFloat& a, const BigFloat& b);
int Compare(const BigFloat& a, const BigFloat& b);

// Arithmetic rounded to prec bits.
BigFloat Add(const BigFloat& a, const BigFloat& b, long prec);
BigFloat Sub(const BigFloat& a, const BigFloat& b, long prec);
BigFloat Mul(const BigFloat& a, const BigFloat& b, long prec);
BigFloat Div(const BigFloat& a, const BigFloat& b, long prec);
BigFloat MulD(const BigFloat& a, double d, long prec);
BigFloat DivD(const BigFloat& a, double d, long prec);
BigFloat AddD(const BigFloat& a, double d, long prec);
BigFloat Abs(const BigFloat& a);
