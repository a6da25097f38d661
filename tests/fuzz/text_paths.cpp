#include "tests/fuzz/text_paths.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/core/bound_text.h"
#include "platform/core/dlg_number.h"
#include "window/core/status.h"

namespace {

[[noreturn]] void Fail(const char* path, const char* what, const std::string& input) {
    std::fprintf(stderr, "%s: %s\n  input:", path, what);
    for (unsigned char c : input) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

#define EXPECT_OR_FAIL(cond, path, input) \
    do {                                  \
        if (!(cond)) Fail(path, #cond, input); \
    } while (0)

const double kSpecial[] = {
    0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN,
    DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, -DBL_MIN, 1e-310, -4.9e-320,
    DBL_MAX, -DBL_MAX, 1e308, -1e308, 1e29, -1e30, 1e31,
    -2.25, 1.75, -1.5, 1.5,
    // Just inside and just outside the values that print in 11 characters.
    99.999999994, 99.999999995, -9.999999994, -9.999999995, 100.0, -10.0,
    0.000000005, -0.000000005, 123456789.0,
};
constexpr int kSpecials = sizeof kSpecial / sizeof kSpecial[0];

// Guard bytes after a caller's buffer: a write beyond the buffer changes them.
constexpr std::size_t kGuard = 32;
constexpr unsigned char kGuardByte = 0xA5;

struct GuardedBuffer {
    std::vector<char> bytes;
    std::size_t cb;
    explicit GuardedBuffer(std::size_t n) : bytes(n + kGuard, char(kGuardByte)), cb(n) {}
    char* data() { return bytes.data(); }
    bool GuardIntact() const {
        for (std::size_t i = cb; i < bytes.size(); ++i)
            if ((unsigned char)bytes[i] != kGuardByte) return false;
        return true;
    }
    // A NUL at or before index cb - 1, and where it is.
    std::size_t TerminatorAt() const {
        for (std::size_t i = 0; i < cb; ++i)
            if (bytes[i] == '\0') return i;
        return cb;  // none
    }
};

std::string Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string OfDouble(double v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// ------------------------------------------------------------ reading a bound

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithNoCase(const char* s, const char* word) {
    for (; *word; ++s, ++word)
        if (*s == '\0' || (*s | 0x20) != *word) return false;
    return true;
}

// What the decimal conversion must give for text: the longest prefix of the
// form  blanks, sign, digits with at most one point (at least one digit),
// optional exponent  -- evaluated by the library's other, independent
// decimal reader (from_chars). Returns false where the text starts with a
// form the conversion may read beyond that (hexadecimal, inf, nan); *word is
// then the form's first letter.
bool ExpectedBound(const char* text, double* expected, char* word) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* start = p;
    int digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    const char* intEnd = p;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) ++p, ++digits;
    }
    *word = 0;
    if (digits == 0) {
        if (StartsWithNoCase(start, "inf")) *word = 'i';
        else if (StartsWithNoCase(start, "nan")) *word = 'n';
        if (*word) return false;
        *expected = 0.0;  // no number at all
        return true;
    }
    if (intEnd - start == 1 && *start == '0' && (start[1] == 'x' || start[1] == 'X')) {
        *word = 'x';
        return false;
    }
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            end = q;
        }
    }
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(start, end, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives an infinity; too small rounds to zero or a
        // subnormal. Which of the two: the decimal exponent of the first
        // non-zero digit.
        long exponent = 0;
        const char* e = start;
        while (e < end && *e != 'e' && *e != 'E') ++e;
        if (e < end) exponent = std::strtol(e + 1, nullptr, 10);
        if (exponent > 1000000000L) exponent = 1000000000L;
        if (exponent < -1000000000L) exponent = -1000000000L;
        long position = 0;  // 10^position is the first non-zero digit's weight
        const char* d = start;
        while (d < e && (*d == '0' || *d == '.')) ++d;
        if (d < intEnd) position = long(intEnd - d) - 1;
        else position = -long(d - intEnd);  // d is after the point
        v = position + exponent > 0 ? INFINITY : 0.0;
    } else if (ec != std::errc() || ptr != end) {
        Fail("coords", "reference reader disagrees with its own grammar", text);
    }
    *expected = negative ? -v : v;
    return true;
}

void CheckParse(const std::string& text) {
    double got = ParseBound(text.c_str());
    double expected = 0.0;
    char word = 0;
    if (ExpectedBound(text.c_str(), &expected, &word)) {
        if (expected == 0.0 && std::isinf(got)) Fail("coords", "tiny number read as infinity", text);
        // An underflow may round to a subnormal rather than zero.
        if (expected == 0.0 && got != 0.0 && std::fabs(got) >= DBL_MIN)
            Fail("coords", "text read as a different number", text);
        if (expected != 0.0 || got == 0.0)
            EXPECT_OR_FAIL(SameDouble(got, expected), "coords", text);
    } else if (word == 'i') {
        EXPECT_OR_FAIL(std::isinf(got), "coords", text);
    } else if (word == 'n') {
        EXPECT_OR_FAIL(std::isnan(got), "coords", text);
    }
    // Hexadecimal: any value will do, but it must be one.
}

// -------------------------------------------------------------- showing a bound

void CheckFormat(double v, std::size_t cb) {
    GuardedBuffer buf(cb);
    FormatBound(v, buf.data(), cb);
    std::string input = OfDouble(v) + char(cb);
    EXPECT_OR_FAIL(buf.GuardIntact(), "coords", input);
    if (cb == 0) return;
    std::size_t n = buf.TerminatorAt();
    EXPECT_OR_FAIL(n < cb, "coords", input);
    if (cb < 25) return;  // room for the shortest exact form of any double

    // Pressing OK without editing reads the text back: at most a rounding to
    // seven decimals for a bound that has a fixed-point text, none otherwise.
    double back = ParseBound(buf.data());
    if (std::isnan(v)) {
        EXPECT_OR_FAIL(std::isnan(back), "coords", input);
    } else if (std::isinf(v)) {
        EXPECT_OR_FAIL(SameDouble(back, v), "coords", input);
    } else {
        char fixed[400];
        int cchFixed = std::snprintf(fixed, sizeof fixed, "%10.7f", v);
        if (std::size_t(cchFixed) < cb) {
            EXPECT_OR_FAIL(std::strcmp(fixed, buf.data()) == 0, "coords", input);
            EXPECT_OR_FAIL(std::fabs(back - v) <= 0.5e-7 + std::fabs(v) * 0x1p-52, "coords", input);
        } else {
            EXPECT_OR_FAIL(SameDouble(back, v), "coords", input);
        }
    }
}

// --------------------------------------------------------- status and readout

bool PrintsIn11(double v) {
    // Rounded to 8 decimals, above -10 and below 100.
    return std::isfinite(v) && v > -9.999999995 && v < 99.999999995;
}

std::string Fixed8(double v) {
    char s[400];
    std::snprintf(s, sizeof s, "%#11.8f", v);
    return s;
}

void CheckCut(const char* path, GuardedBuffer& buf, int n, const std::string& full,
              const std::string& input) {
    EXPECT_OR_FAIL(buf.GuardIntact(), path, input);
    if (buf.cb == 0) {
        EXPECT_OR_FAIL(n == 0, path, input);
        return;
    }
    EXPECT_OR_FAIL(n >= 0 && std::size_t(n) < buf.cb, path, input);
    EXPECT_OR_FAIL(buf.TerminatorAt() == std::size_t(n), path, input);
    // The text held is the whole text, or as much of its start as fits.
    std::size_t want = full.size() < buf.cb ? full.size() : buf.cb - 1;
    EXPECT_OR_FAIL(std::size_t(n) == want, path, input);
    EXPECT_OR_FAIL(full.compare(0, want, buf.data(), want) == 0, path, input);
}

}  // namespace

double TakeDouble(const std::uint8_t*& p, const std::uint8_t* end) {
    if (p >= end) return 0.0;
    std::uint8_t selector = *p++;
    if (selector < 0x80) return kSpecial[selector % kSpecials];
    std::uint8_t raw[8] = {};
    for (int i = 0; i < 8 && p < end; ++i) raw[i] = *p++;
    double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
}

void CheckCoordsPath(const std::uint8_t* data, std::size_t size) {
    // Showing: a double and a buffer size (the dialog's own 40 unless the
    // byte says otherwise).
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    double v = TakeDouble(p, end);
    std::size_t cb = 40;
    if (p < end) {
        if (*p < 0x40) cb = *p;
        ++p;
    }
    CheckFormat(v, cb);

    // Reading: the rest as the field's text (up to a NUL, as a C string
    // ends), and the 39 characters that the dialog's buffer takes of it.
    std::string text = Bytes(p, std::size_t(end - p));
    text = text.substr(0, text.find('\0'));
    CheckParse(text);
    if (text.size() > 39) CheckParse(text.substr(0, 39));
}

// -------------------------------------------------------------- the Iterations field

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ExpectedItemShort(const std::string& s, bool fSigned, long* value) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (fSigned && i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return false;
    std::string number = s.substr(digits, i - digits);
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i != s.size()) return false;
    number.erase(0, number.find_first_not_of('0'));  // leading zeros
    if (number.size() > 6) return false;             // far out of range
    long v = number.empty() ? 0 : std::stol(number);
    if (negative) v = -v;
    if (fSigned ? (v < -32768 || v > 32767) : v > 65535) return false;
    *value = v;
    return true;
}

void CheckIterationsPath(const std::uint8_t* data, std::size_t size) {
    // The field's text: up to a NUL, as a C string ends.
    std::string text = Bytes(data, size);
    text = text.substr(0, text.find('\0'));
    for (bool fSigned : {false, true}) {
        long expected = 0, got = 0x5A5A;
        bool expectOk = ExpectedItemShort(text, fSigned, &expected);
        bool ok = plat::ParseItemShort(text, fSigned, &got);
        EXPECT_OR_FAIL(ok == expectOk, fSigned ? "iterations (signed)" : "iterations", text);
        if (ok) EXPECT_OR_FAIL(got == expected, fSigned ? "iterations (signed)" : "iterations", text);
        else EXPECT_OR_FAIL(got == 0x5A5A, "iterations: a failed conversion wrote its result", text);
    }
}

void CheckStatusPath(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    double v[4];
    for (double& d : v) d = TakeDouble(p, end);
    // The window's buffer of 80 most of the time, any size up to 160 else.
    std::size_t cb = p < end && *p < 0xA0 ? *p : 80;
    std::string input = Bytes(data, size);

    std::string f[4] = {Fixed8(v[0]), Fixed8(v[1]), Fixed8(v[2]), Fixed8(v[3])};
    std::string full = " Real: " + f[0] + ", " + f[1] + "  Img: " + f[2] + ", " + f[3] + "  ";
    GuardedBuffer status(cb);
    int n = FormatStatusText(status.data(), cb, v[0], v[1], v[2], v[3]);
    CheckCut("status", status, n, full, input);
    if (cb > 64 && PrintsIn11(v[0]) && PrintsIn11(v[1]) && PrintsIn11(v[2]) && PrintsIn11(v[3]))
        EXPECT_OR_FAIL(n == 64, "status", input);

    std::string readout = "Mou: " + f[0] + ", " + f[1];
    GuardedBuffer mou(cb);
    n = FormatReadout(mou.data(), cb, v[0], v[1]);
    CheckCut("readout", mou, n, readout, input);
    if (cb > 29 && PrintsIn11(v[0]) && PrintsIn11(v[1])) EXPECT_OR_FAIL(n == 29, "readout", input);
}
