/*
 * Converts between BigFloat and decimal text. Reading checks the form by hand before MPFR sees the
 * text, since mpfr_set_str also takes forms such as "inf" and "nan". Writing either leaves the
 * layout to mpfr_snprintf or takes bare digits and an exponent from MPFR and places the point
 * itself. ShortestText and ReadReal belong together: the text of a finite value gives that value
 * back only when it is read at the value's own precision.
 */
#include "view/real_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number's own characters (blanks around it removed) if it has the
// strict form; the count of its significant digits in *pcDigits.
std::optional<std::string> StrictForm(std::string_view text, std::size_t* pcDigits) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    const std::string_view t = text.substr(b, e - b);
    // Leading zeros are counted too, so "0.001" gives 4; the precision made from the count then
    // errs towards more bits.
    std::size_t i = 0, cDigits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++cDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++cDigits;
    }
    // Refuses "", "+" and ".", while "5." and ".5" pass.
    if (cDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t cExp = 0;
        while (i < t.size() && IsDigit(t[i])) ++i, ++cExp;
        // An exponent of more than 18 digits is beyond every range.
        if (cExp == 0 || cExp > 18) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    *pcDigits = cDigits;
    return std::string(t);
}

// mpfr_get_str's digits and exponent: value = 0.DIGITS * 10^exp.
std::string Digits(const BigFloat& v, std::size_t n, mpfr_exp_t* pexp) {
    // The string is MPFR's own and must go back through mpfr_free_str. A negative value has a
    // minus in front that n does not count; callers strip it.
    char* s = mpfr_get_str(nullptr, pexp, 10, n, v.get(), MPFR_RNDN);
    std::string r = s ? s : "";
    mpfr_free_str(s);
    return r;
}

// The text of sign, digits and decimal exponent (0.DIGITS * 10^exp).
std::string Compose(bool negative, std::string digits, mpfr_exp_t exp) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    const long point = long(exp);  // digits before the point
    // The exponent of ten is point - 1, so this range is -5 to 20. Digits "15" with point -4 give
    // "0.000015".
    if (point >= -4 && point <= 21) {
        if (point <= 0) {
            out += "0." + std::string(std::size_t(-point), '0') + digits;
        } else if (std::size_t(point) >= digits.size()) {
            // The digits end before the point, so zeros fill the gap: "12" with point 4 gives
            // "1200".
            out += digits + std::string(std::size_t(point) - digits.size(), '0');
        } else {
            out += digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    // One digit stands before the point here, not none, so the exponent drops by one: "15" with
    // point -56 gives "1.5E-57".
    out += "E" + std::string(point - 1 < 0 ? "-" : "+") + std::to_string(std::labs(point - 1));
    return out;
}

}  // namespace

std::string FixedText(const BigFloat& value, int decimals, int width, bool alternate) {
    const char* fmt = alternate ? "%#*.*Rf" : "%*.*Rf";
    // The first call only measures. Its count leaves out the closing NUL, hence the extra byte in
    // the buffer.
    const int n = mpfr_snprintf(nullptr, 0, fmt, width, decimals, value.get());
    if (n < 0) return {};
    std::vector<char> buf(std::size_t(n) + 1);
    mpfr_snprintf(buf.data(), buf.size(), fmt, width, decimals, value.get());
    return std::string(buf.data(), std::size_t(n));
}

int DecimalsToTellApart(const BigFloat& a, const BigFloat& b, int least, int most) {
    if (mpfr_equal_p(a.get(), b.get())) return least;
    // A first guess from the difference's size, then step until they differ.
    BigFloat d = Sub(a, b, std::max(a.Precision(), b.Precision()) + 2);
    // 0.30103 is log10(2) and turns bits into decimals. For 0.124 and 0.123 the difference has
    // exponent -9, so the guess is 2 - 1 = 1; the steps below then go up to 3, the first count at
    // which the texts differ.
    long guess = long(-double(d.Exponent()) * 0.30103) - 1;
    // least must not be above most, as std::clamp requires.
    int n = int(std::clamp<long>(guess, least, most));
    while (n > least && FixedText(a, n - 1, 0) != FixedText(b, n - 1, 0)) --n;
    while (n < most && FixedText(a, n, 0) == FixedText(b, n, 0)) ++n;
    return n;
}

std::string ShortestText(const BigFloat& value) {
    // Zero has no digits to search for, and its sign is kept.
    if (value.IsZero()) return mpfr_signbit(value.get()) ? "-0" : "0";
    if (!value.IsFinite()) return mpfr_nan_p(value.get()) ? "nan" : (value.Sign() < 0 ? "-inf" : "inf");
    const long prec = value.Precision();
    BigFloat back(prec);
    auto readsBack = [&](std::size_t n, std::string* pdigits, mpfr_exp_t* pexp) {
        *pdigits = Digits(value, n, pexp);
        std::string t = *pdigits;
        const bool neg = !t.empty() && t[0] == '-';
        if (neg) t.erase(0, 1);
        const std::string text = (neg ? "-0." : "0.") + t + "e" + std::to_string(long(*pexp));
        mpfr_set_str(back.get(), text.c_str(), 10, MPFR_RNDN);
        return mpfr_equal_p(back.get(), value.get()) != 0;
    };
    // Enough digits always read back; search down for the fewest.
    std::size_t hi = std::size_t(mpfr_get_str_ndigits(10, mpfr_prec_t(prec))), lo = 1;
    std::string digits;
    mpfr_exp_t exp = 0;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (readsBack(mid, &digits, &exp))
            hi = mid;
        else
            lo = mid + 1;
    }
    // The last try may have been a shorter text that failed, so the digits and exponent are made
    // again for the count that was found.
    readsBack(hi, &digits, &exp);
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    return Compose(negative, digits, exp);
}

std::optional<BigFloat> ReadReal(std::string_view text, long prec) {
    std::size_t cDigits = 0;
    const std::optional<std::string> form = StrictForm(text, &cDigits);
    if (!form) return std::nullopt;
    // Has to come before v is made, since a BigFloat gets its precision when it is constructed.
    if (prec <= 0) prec = PrecisionOfText(text);
    BigFloat v(prec);
    if (mpfr_set_str(v.get(), form->c_str(), 10, MPFR_RNDN) != 0) return std::nullopt;
    // An exponent of the right form can still overflow to infinity.
    if (!v.IsFinite()) return std::nullopt;
    return v;
}

long PrecisionOfText(std::string_view text) {
    std::size_t cDigits = 0;
    if (!StrictForm(text, &cDigits)) return 64;
    // log2(10) bits a digit, and some to spare.
    return std::max<long>(64, long(double(cDigits) * 3.3219280948873623) + 16);
}

bool ReadBounds(const std::string_view (&texts)[4], long precAtLeast, BigFloat (&out)[4], int* pbad) {
    long prec = precAtLeast;
    for (int i = 0; i < 4; ++i) {
        // This reading only tests the text. All four pass before any result is used, so the later
        // readings can be dereferenced and out is unchanged on failure.
        if (!ReadReal(texts[i], 64)) {
            *pbad = i;
            return false;
        }
        prec = std::max(prec, PrecisionOfText(texts[i]));
    }
    // A first reading gives the magnitudes; the bits from the largest bound
    // down to the narrower range's width are added so the widths come out
    // right, then every bound is read again at that precision.
    BigFloat approx[4];
    for (int i = 0; i < 4; ++i) approx[i] = *ReadReal(texts[i], prec);
    // Starting at 0 treats bounds smaller than 1 as if they were of size 1, which can only add
    // bits.
    std::int64_t top = 0;
    for (const BigFloat& a : approx)
        if (!a.IsZero()) top = std::max(top, a.Exponent());
    std::int64_t narrow = INT64_MAX;
    for (int r = 0; r < 2; ++r) {
        // r = 0 takes the pair xLeft, xRight and r = 1 the pair yBottom, yTop. A range without
        // width is left out, as zero has no exponent to measure.
        const BigFloat d = Sub(approx[2 * r + 1], approx[2 * r], prec + 8);
        if (!d.IsZero()) narrow = std::min(narrow, d.Exponent());
    }
    // For 1e308 and a bound 1e5 away, top is 1024 and narrow is 17, so 1007 bits are added. If
    // both ranges have no width, narrow keeps its start value and nothing is added.
    if (narrow != INT64_MAX && top > narrow) prec += long(top - narrow);
    for (int i = 0; i < 4; ++i) out[i] = *ReadReal(texts[i], prec);
    return true;
}
