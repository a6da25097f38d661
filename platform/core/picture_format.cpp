/*
 * Picks a picture format from what follows the last dot of the file name. A name with no usable
 * extension passes as PNG, an unknown extension fails.
 */
#include "platform/core/picture_format.h"

#include <cctype>

namespace plat {

namespace {

// Only a is lowered, so b must already be in lower case.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

}  // namespace

bool PictureFormatOf(std::string_view path, PictureFormat* format, std::string* extension) {
    // The directories are cut off first, so "a.b/pic" has no extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    *format = PictureFormat::Png;
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return true;
    const std::string_view ext = name.substr(dot + 1);
    if (SameLetters(ext, "png")) return true;
    if (SameLetters(ext, "jpg") || SameLetters(ext, "jpeg")) {
        *format = PictureFormat::Jpeg;
        return true;
    }
    if (SameLetters(ext, "bmp")) {
        *format = PictureFormat::Bmp;
        return true;
    }
    // *format stays Png here; extension may be null.
    if (extension) *extension = std::string(name.substr(dot));
    return false;
}

}  // namespace plat
