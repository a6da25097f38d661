#include "tests/program/probe.h"

#include <cstdio>
#include <sstream>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "tests/program/harness.h"
#include "tests/support/render_window.h"
#include "window/core/status.h"

namespace prog {

int RunProbe() {
    // What bounds the program's image: the screen's size, and the status
    // text's box, measured on a window presentation space as the client
    // measures it at creation (a window of our own that is never shown);
    // the menu bar's height places the client in the frame.
    // Its bitmap, in the display's format, gives the default colour table
    // as this platform draws it, and the erased colour.
    RenderWindow rw;
    if (!OpenRenderWindow(&rw, {.pszClass = "ProgramTestProbe",
                                .pfnWndProc = WinDefWindowProc,
                                .fVisible = false,
                                .cxImage = 32,
                                .cyImage = 2}))
        return 1;
    LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    char sz[80];
    int cch = FormatStatusText(sz, sizeof sz, 0.0, 0.0, 0.0, 0.0);
    POINTL aptl[TXTBOX_COUNT] = {};
    GpiQueryTextBox(rw.hpsWindow, cch, sz, TXTBOX_COUNT, aptl);
    SHORT cyDescender = SHORT(-aptl[TXTBOX_BOTTOMLEFT].y);
    SHORT cyStatus = SHORT(aptl[TXTBOX_TOPLEFT].y + cyDescender);
    LONG lColors = 0;
    DevQueryCaps(rw.hdcWindow, CAPS_COLORS, 1, &lColors);

    GpiErase(rw.hpsMemory);
    std::printf("cxScreen %d\ncyScreen %d\ncyMenu %d\ncyStatus %d\ncxStatusText %d\n"
                "colors %d\nerased %u\n",
                int(cx), int(cy), int(cyMenu), int(cyStatus), int(aptl[TXTBOX_CONCAT].x),
                int(lColors), unsigned(ptest::BitmapPel(rw.hbmImage, 0, 1)));
    for (const auto& [lIndex, rgb] : DrawnIndexColours(rw))
        std::printf("index %d %u\n", int(lIndex), unsigned(rgb));
    CloseRenderWindow(&rw);
    std::fflush(stdout);
    return 0;
}

bool QuerySystemFacts(const std::string& self, SystemFacts* f) {
    std::string out;
    if (Run({self, "--probe"}, &out) != 0) return false;
    std::stringstream lines(out);
    std::string key;
    int fields = 0;
    while (lines >> key) {
        if (key == "index") {
            int i;
            unsigned rgb;
            lines >> i >> rgb;
            f->rgbOfIndex[i] = rgb;
            continue;
        }
        long v;
        lines >> v;
        ++fields;
        if (key == "cxScreen") f->cxScreen = int(v);
        else if (key == "cyScreen") f->cyScreen = int(v);
        else if (key == "cyMenu") f->cyMenu = int(v);
        else if (key == "cyStatus") f->cyStatus = int(v);
        else if (key == "cxStatusText") f->cxStatusText = int(v);
        else if (key == "colors") f->colors = v;
        else if (key == "erased") f->rgbErased = std::uint32_t(v);
        else --fields;
    }
    return fields == 7 && f->rgbOfIndex.size() == 18 && f->cxScreen > 0 && f->cyScreen > f->cyStatus;
}

}  // namespace prog
