// The number conversion of dialog items (WinQueryDlgItemShort): the text of
// an entry field as a 16-bit value.
#pragma once

#include <string_view>

namespace plat {

// Reads a whole decimal number: optional blanks, then (signed only) an
// optional "+" or "-", then at least one digit, then optional blanks, and
// nothing else; the value must lie in the range of the 16-bit type asked
// for (0 to 65535, or -32768 to 32767). True and *pValue set if it does;
// false and *pValue untouched for any other text.
bool ParseItemShort(std::string_view text, bool fSigned, long* pValue);

}  // namespace plat
