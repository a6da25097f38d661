/*
 * Scans the text once, left to right, and writes the result only after every check has passed.
 */
#include "platform/core/dlg_number.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ParseItemShort(std::string_view s, bool fSigned, long* pValue) {
    size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (!fSigned) return false;
        negative = s[i] == '-';
        ++i;
    }
    size_t firstDigit = i;
    long value = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // The cap lies outside both ranges, and one more digit gives at most 10000009 before
        // capping again, so any digit count fits.
        if (value > 1000000) value = 1000000;  // already out of range; no overflow
    }
    // Catches blank text and a lone sign.
    if (i == firstDigit) return false;
    while (i < n && IsBlank(s[i])) ++i;
    if (i != n) return false;
    if (negative) value = -value;
    if (fSigned ? (value < -32768 || value > 32767) : value > 65535) return false;
    *pValue = value;
    return true;
}

}  // namespace plat
