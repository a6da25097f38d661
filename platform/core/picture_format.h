// The format of a picture file, chosen by its name's extension.
#pragma once

#include <string>
#include <string_view>

namespace plat {

enum class PictureFormat { Png, Jpeg, Bmp };

// The format the extension of path's file name asks for, case ignored:
// ".png" PNG, ".jpg" and ".jpeg" JPEG, ".bmp" BMP; a name without one
// (none, a dot that starts the name or ends it) PNG. False for any other
// extension, which then is in *extension (with its dot, as written).
bool PictureFormatOf(std::string_view path, PictureFormat* format, std::string* extension);

}  // namespace plat
