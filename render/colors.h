// Mapping of iteration counts to colour values.
#pragma once

#include <array>
#include <cstdint>

// 15 indices of the default colour table (not 16: the background, the
// neutral colour and black are left out; black is the inside colour).
extern const std::array<std::int32_t, 15> alColor16;
// 255 RGB values 0x00RRGGBB (code k + 1 split 3-3-2; black is left out).
extern const std::array<std::int32_t, 255> alColor256;

// The colour value of count n under limit (usIterations) in mode sColors
// (2, 16 or 256): indices of the default table in modes 2 and 16, RGB in 256.
std::int32_t ColorOfCount(std::uint32_t n, std::uint32_t limit, std::int16_t sColors);
