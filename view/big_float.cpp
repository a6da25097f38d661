/*
 * Each constructor initialises v_ before anything else uses it, so the assignments, the swap and
 * the final mpfr_clear can count on a live MPFR number. The arithmetic functions make a result at
 * the precision the caller names and let MPFR write into it directly, so each result is rounded
 * once, whatever the operands' precisions are.
 */
#include "view/big_float.h"

BigFloat::BigFloat(long prec) {
    mpfr_init2(v_, mpfr_prec_t(prec));
    // mpfr_init2 leaves a NaN, so the zero must be set. The 1 makes it +0, which Identical tells
    // from -0.
    mpfr_set_zero(v_, 1);
}

BigFloat::BigFloat(double d, long prec) {
    mpfr_init2(v_, mpfr_prec_t(prec));
    mpfr_set_d(v_, d, MPFR_RNDN);
}

BigFloat::BigFloat(const BigFloat& other) {
    mpfr_init2(v_, mpfr_get_prec(other.v_));
    mpfr_set(v_, other.v_, MPFR_RNDN);
}

BigFloat::BigFloat(BigFloat&& other) noexcept {
    // The moved-from value keeps a valid number of the same precision.
    mpfr_init2(v_, mpfr_get_prec(other.v_));
    mpfr_swap(v_, other.v_);
}

BigFloat& BigFloat::operator=(const BigFloat& other) {
    if (this != &other) {
        // mpfr_set_prec throws the old value away, so without the test above a self-assignment
        // would lose the number. Taking over the precision makes the copy exact.
        mpfr_set_prec(v_, mpfr_get_prec(other.v_));
        mpfr_set(v_, other.v_, MPFR_RNDN);
    }
    return *this;
}

BigFloat& BigFloat::operator=(BigFloat&& other) noexcept {
    // Value and precision change hands together; the old number is freed when other is destroyed.
    mpfr_swap(v_, other.v_);
    return *this;
}

BigFloat::~BigFloat() { mpfr_clear(v_); }

BigFloat BigFloat::WithPrecision(long prec) const {
    BigFloat r(prec);
    mpfr_set(r.v_, v_, MPFR_RNDN);
    return r;
}

bool Identical(const BigFloat& a, const BigFloat& b) {
    if (a.Precision() != b.Precision()) return false;
    // A NaN is not equal even to itself for mpfr_equal_p, so NaNs are matched here, whatever their
    // signs.
    if (mpfr_nan_p(a.get()) || mpfr_nan_p(b.get())) return mpfr_nan_p(a.get()) && mpfr_nan_p(b.get());
    // mpfr_equal_p takes +0 and -0 as equal; the sign bits tell them apart.
    return mpfr_equal_p(a.get(), b.get()) && mpfr_signbit(a.get()) == mpfr_signbit(b.get());
}

// A NaN on either side gives 0, the same answer as for equal values.
int Compare(const BigFloat& a, const BigFloat& b) { return mpfr_cmp(a.get(), b.get()); }

BigFloat Add(const BigFloat& a, const BigFloat& b, long prec) {
    BigFloat r(prec);
    mpfr_add(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}

BigFloat Sub(const BigFloat& a, const BigFloat& b, long prec) {
    BigFloat r(prec);
    mpfr_sub(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}

BigFloat Mul(const BigFloat& a, const BigFloat& b, long prec) {
    BigFloat r(prec);
    mpfr_mul(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}

BigFloat Div(const BigFloat& a, const BigFloat& b, long prec) {
    BigFloat r(prec);
    mpfr_div(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}

// d enters as the exact double it is: 0.1 brings its 53-bit rounding along, however large prec is.
BigFloat MulD(const BigFloat& a, double d, long prec) {
    BigFloat r(prec);
    mpfr_mul_d(r.get(), a.get(), d, MPFR_RNDN);
    return r;
}

BigFloat DivD(const BigFloat& a, double d, long prec) {
    BigFloat r(prec);
    mpfr_div_d(r.get(), a.get(), d, MPFR_RNDN);
    return r;
}

BigFloat AddD(const BigFloat& a, double d, long prec) {
    BigFloat r(prec);
    mpfr_add_d(r.get(), a.get(), d, MPFR_RNDN);
    return r;
}

BigFloat Abs(const BigFloat& a) {
    BigFloat r(a.Precision());
    mpfr_abs(r.get(), a.get(), MPFR_RNDN);
    return r;
}
