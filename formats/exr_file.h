// Raw per-pel data as an OpenEXR file, for tools that colour and assemble
// deep zooms themselves.
//
// Channels, one value per pel, scan lines from the top row of the picture
// down (row 0 of the arrays is the top, as in the file):
//   N   UINT   the iteration count; the limit for a pel that did not escape
//   NF  FLOAT  the smooth value's excess over the count, mu - N (so N + NF
//              is the continuous count; a float fraction keeps its precision
//              at any count, where a float mu would not); 0 inside
//   DE  FLOAT  the distance estimate in plane units, 0 inside (written only
//              when the caller hands it)
// The view (centre, scale, limit, colouring, ...) goes in as string
// attributes under the caller's names. Lossless ZIP compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExrPels {
    int width = 0;
    int height = 0;
    const std::uint32_t* counts = nullptr;  // width * height, row-major, row 0 = top
    const float* fractions = nullptr;       // the same layout
    const float* distances = nullptr;       // the same layout, or nullptr for no DE channel
};

struct ExrAttribute {
    std::string name;
    std::string value;
};

// Writes the file; returns "" on success, else one message (a file the call
// had begun to write is removed again).
[[nodiscard]] std::string WriteExrFile(const std::string& path, const ExrPels& pels,
                                       const std::vector<ExrAttribute>& attributes);
