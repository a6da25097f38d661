#include "dialogs/core/bound_text.h"

#include <charconv>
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
