// Palette files people share, read into gradients: Fractint/XaoS map files
// (.map) and Ultra Fractal gradient files (.ugr). Each reader returns either
// a gradient or one message that says what is wrong and where.
#pragma once

#include <string>
#include <string_view>

#include "render/palette.h"

struct PaletteRead {
    Gradient gradient;   // valid when error is empty
    std::string title;   // a .ugr gradient's title (else empty)
    std::string error;   // "" on success
};

// Both readers ignore a UTF-8 byte-order mark before the text and a DOS
// end-of-file mark (Ctrl+Z) after it.
//
// .map: one entry per line, "R G B" as whole numbers 0-255 separated by
// blanks, anything after the third number ignored; blank lines skipped.
// Entry i of n sits at position i / n; the entries blend linearly.
[[nodiscard]] PaletteRead ParseMapText(std::string_view text);

// .ugr: entries "name { gradient: title="..." smooth=yes index=N color=D
// ... }", of which the first is read. index is 0-399 (position index / 400),
// color a decimal 0xBBGGRR; smooth=yes blends smoothly, else linearly.
// Other keys are ignored, and so is everything from the next section
// ("opacity:" and the like) to the closing brace; ';' starts a comment to
// the end of the line outside quotes.
[[nodiscard]] PaletteRead ParseUgrText(std::string_view text);

// The file at path: .ugr by its extension or when it has a '{', else .map.
[[nodiscard]] PaletteRead ReadPaletteFile(const std::string& path);

// Sets the colouring's palette from nameOrPath: a built-in's name, or else
// a palette file. Returns "" on success, else the message, and then the
// colouring is unchanged.
[[nodiscard]] std::string SetPalette(Colouring& colouring, const std::string& nameOrPath);
