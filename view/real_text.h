// Numbers of any precision as text: fixed-point forms for the status line
// and the Coordinates dialog, the shortest text that reads back to the same
// value (files, the clipboard, the command line), and a strict reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "view/big_float.h"

// printf's "%*.*f" of the value: fixed point with `decimals` digits after
// the point, right-aligned in at least `width` characters; "%#" keeps the
// point when decimals is 0 ("alternate").
std::string FixedText(const BigFloat& value, int decimals, int width, bool alternate = false);

// The fewest decimals, at least `least`, with which the fixed-point texts of
// a and b differ (at most `most`; equal values give least).
int DecimalsToTellApart(const BigFloat& a, const BigFloat& b, int least, int most = 100000);

// The shortest decimal text that reads back (ReadReal at the value's
// precision) to exactly the value: plain ("-0.7453") for exponents of ten
// from -5 to 20, scientific ("1.5E-57") otherwise.
std::string ShortestText(const BigFloat& value);

// Reads a number strictly: the whole text, blanks before and after aside,
// one finite decimal number in the C locale's form (an optional sign, digits
// with at most one point and at least one digit, an optional exponent of E
// or e with an optional sign and digits), of any length. Rounded to prec
// bits; prec 0 takes enough bits for every digit given. Anything else (no
// number, trailing text, inf, nan, hexadecimal, an exponent beyond MPFR's
// range) gives nullopt.
std::optional<BigFloat> ReadReal(std::string_view text, long prec = 0);

// The bits that hold every digit of a text ReadReal takes (at least 64).
long PrecisionOfText(std::string_view text);

// Reads the four bounds of a region (xLeft, xRight, yBottom, yTop), each as
// ReadReal reads it, at one precision that holds every digit of each text
// and tells each range's two bounds apart: a short "0.1" beside a long
// "0.10000000000000000000001" is read as finely as the long one, and
// "1e308" beside a bound 1e5 from it well enough to give their difference.
// At least precAtLeast bits. False (and *pbad = the index of the first) if
// a text is not a number.
bool ReadBounds(const std::string_view (&texts)[4], long precAtLeast, BigFloat (&out)[4], int* pbad);
