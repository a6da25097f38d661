// What the test needs to know of the system the program runs on, asked of
// the same platform layer on the same X display in a child process of its
// own (so that the test process itself holds no connection to the server):
// the screen's size and the status text's box that bound the image, the
// display's colour count, and the RGB values that the default colour table
// shows for its indices.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace prog {

struct SystemFacts {
    int cxScreen = 0, cyScreen = 0;  // SV_CXSCREEN, SV_CYSCREEN
    int cyMenu = 0;
    int cyStatus = 0;       // full height of the status text's box
    int cxStatusText = 0;   // its advance width
    long colors = 0;        // CAPS_COLORS of the window's device context
    std::uint32_t rgbErased = 0;
    std::map<int, std::uint32_t> rgbOfIndex;  // CLR_WHITE (-2) .. CLR_PALEGRAY (15)

    // The largest image: the screen below the status line (the bitmap the
    // client makes at creation).
    int CxLargestImage() const { return cxScreen; }
    int CyLargestImage() const { return cyScreen - cyStatus > 1 ? cyScreen - cyStatus : 1; }
};

// In the child: asks the platform layer and prints the facts on stdout.
int RunProbe();
// In the test: runs `self --probe` and parses what it prints.
bool QuerySystemFacts(const std::string& self, SystemFacts* facts);

}  // namespace prog
