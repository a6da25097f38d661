// The three text paths of the program, each as one check that takes any
// bytes: the Coordinates dialog's display and reading of a bound, the
// Iterations dialog's reading of a limit, and the status line and pointer
// readout for any four (two) doubles. Each check verifies the path's
// contract and aborts with a message when it is broken, so the same bodies
// serve the seeded random driver and libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A double and a buffer size for FormatBound (and back), then text for
// ParseBound.
void CheckCoordsPath(const std::uint8_t* data, std::size_t size);
// Bytes -> text for the 16-bit conversion of the Iterations field
// (plat::ParseItemShort), unsigned and signed.
void CheckIterationsPath(const std::uint8_t* data, std::size_t size);
// Bytes -> doubles and a buffer size for the status text and the readout.
void CheckStatusPath(const std::uint8_t* data, std::size_t size);

// The Iterations conversion's contract, written out on its own: a whole
// decimal number (blanks around it allowed, a sign only when signed) in the
// 16-bit type's range gives true and its value; any other text false.
bool ExpectedItemShort(const std::string& s, bool fSigned, long* value);

// Reads the next double from the input: one selector byte picks a value of
// the special table (zeros, infinities, NaN, subnormals, extremes, the
// default bounds) or says that eight raw bytes follow. Past the end: 0.0.
double TakeDouble(const std::uint8_t*& p, const std::uint8_t* end);
