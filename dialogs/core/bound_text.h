// Text of a view bound in the Coordinates dialog: how a bound is shown in
// its entry field, and how the field's text is read back.
#pragma once

#include <cstddef>

// Writes the text of a bound into buf (cb bytes, NUL included). The usual
// form is "%10.7f"; a bound whose fixed-point text does not fit in cb - 1
// characters (a magnitude of about 1e30 or more with the 40-byte field
// buffer) is written in the shortest form that reads back to the same
// value, so that reading the text back never changes such a bound.
// Infinities and NaN come out as the C library prints them ("inf", "-inf",
// "nan"), which ParseBound reads back. Never writes beyond cb bytes.
void FormatBound(double value, char* buf, std::size_t cb);

// The value of a field's text, read as the C library's decimal conversion
// reads it: leading blanks skipped, an optional sign, digits with at most
// one point, an optional exponent; reading stops at the first character
// that does not fit; no number at all gives 0.0, a magnitude beyond the
// range of a double gives an infinity of the number's sign. "inf" and
// "nan" are read too.
double ParseBound(const char* text);

// Reads a bound strictly: the whole text, blanks before and after aside,
// must be one finite decimal number in the C locale's form (an optional
// sign, digits with at most one point and at least one digit, an optional
// exponent of E or e, an optional sign and digits). Anything else (no
// number, a comma, trailing letters, "inf", "nan", hexadecimal, a value
// beyond the range of a double) gives false and leaves *pd alone.
bool ReadBound(const char* text, double* pd);
