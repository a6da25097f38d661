#include "dialogs/core/bound_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void FormatBound(double value, char* buf, std::size_t cb) {
    if (cb == 0) return;
    int cch = std::snprintf(buf, cb, "%10.7f", value);
    if (cch >= 0 && std::size_t(cch) < cb) return;

    // Too long for the buffer: the shortest text that reads back exactly.
    // A finite double needs at most 24 characters this way.
    auto [end, ec] = std::to_chars(buf, buf + (cb - 1), value);
    if (ec != std::errc()) end = buf;  // a buffer too small even for that
    *end = '\0';
}

double ParseBound(const char* text) {
    return std::strtod(text, nullptr);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReadBound(const char* text, double* pd) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int cDigits = 0;
    while (IsDigit(*p)) ++p, ++cDigits;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) ++p, ++cDigits;
    }
    if (cDigits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!IsDigit(*p)) return false;
        while (IsDigit(*p)) ++p;
    }
    const char* end = p;
    while (IsBlank(*p)) ++p;
    if (*p != '\0') return false;

    char* stop = nullptr;
    double value = std::strtod(start, &stop);
    if (stop != end || !std::isfinite(value)) return false;
    *pd = value;
    return true;
}
