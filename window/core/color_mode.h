// The colour modes a display allows, from the number of colours it reports.
#pragma once

#include <cstdint>

struct ColorMode {
    std::uint16_t f16Colors;   // the 16-colour mode may be chosen
    std::uint16_t f256Colors;  // the 256-colour mode may be chosen
    std::int16_t sColors;      // the mode to start in: 2, 16 or 256
};

// Exactly 2 colours: only mode 2. 16 to 255: mode 16. Anything else (0, 1,
// 3 to 15, 256 and more) is treated as a display with 256 colours or more.
ColorMode ColorModeFromCount(std::int32_t n);

// The mode to start in when sRequested (2, 16 or 256; 0 for none) is asked
// for: that mode if the display offers it, else the most colours it offers
// below it, as the Colors dialog offers only what the display can show.
// With 0, the display's own start mode.
std::int16_t StartColorMode(ColorMode offered, std::int16_t sRequested);
