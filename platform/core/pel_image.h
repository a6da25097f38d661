// A picture held as plain pels: a bitmap's, and the pieces of a surface
// that the host paints, draws text into or encodes. Rows run top-down as
// the host stores pictures (row 0 is the top; pel row r of a picture of
// height h is image row h - 1 - r), stride pels apart.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/gfx_model.h"

namespace plat {

// A view of pels someone else owns.
struct PelArea {
    int width = 0, height = 0;
    std::ptrdiff_t stride = 0;  // pels from one row to the next
    gfx::Pixel* pels = nullptr;

    gfx::Pixel* Row(int y) const { return pels + std::ptrdiff_t(y) * stride; }
};

// Pels of its own, rows packed (stride = width).
struct PelImage {
    int width = 0, height = 0;
    std::vector<gfx::Pixel> pels;

    // Makes the picture w x h, every pel px; false if the memory is not there.
    bool Make(int w, int h, gfx::Pixel px);
    std::ptrdiff_t Stride() const { return width; }
    gfx::Pixel* Row(int y) { return pels.data() + std::ptrdiff_t(y) * width; }
    const gfx::Pixel* Row(int y) const { return pels.data() + std::ptrdiff_t(y) * width; }
    PelArea View() { return PelArea{width, height, width, pels.data()}; }
};

}  // namespace plat
