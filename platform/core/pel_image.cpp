/*
 * Fills the pels before recording the size; a non-positive size changes nothing, while running out
 * of memory empties the picture.
 */
#include "platform/core/pel_image.h"

#include <new>

namespace plat {

bool PelImage::Make(int w, int h, gfx::Pixel px) {
    if (w <= 0 || h <= 0) return false;
    try {
        pels.assign(std::size_t(w) * std::size_t(h), px);
    } catch (const std::bad_alloc&) {
        pels.clear();
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace plat
