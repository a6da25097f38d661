#include "tests/program/probe.h"

#include <cstdio>
#include <sstream>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "tests/program/harness.h"
#include "window/core/status.h"

namespace prog {

int RunProbe() {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // The program's own arithmetic for the image size: full-screen client
    // width, full-screen client height less the menu bar and the status
    // text's box, measured on a window presentation space as the client
    // measures it at creation (a window of our own that is never shown).
    LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
    LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
    WinRegisterClass(hab, "ProgramTestProbe", WinDefWindowProc, 0, 0);
    ULONG flFrame = 0;
    HWND hwndClient = 0;
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flFrame, "ProgramTestProbe", nullptr, 0,
                                        0, 0, &hwndClient);
    HDC hdcWindow = WinOpenWindowDC(hwndClient);
    SIZEL sizl = {0, 0};
    HPS hpsWindow = GpiCreatePS(hab, hdcWindow, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    char sz[80];
    int cch = FormatStatusText(sz, sizeof sz, 0.0, 0.0, 0.0, 0.0);
    POINTL aptl[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hpsWindow, cch, sz, TXTBOX_COUNT, aptl);
    SHORT cyDescender = SHORT(-aptl[TXTBOX_BOTTOMLEFT].y);
    SHORT cyStatus = SHORT(aptl[TXTBOX_TOPLEFT].y + cyDescender);
    LONG lColors = 0;
    DevQueryCaps(hdcWindow, CAPS_COLORS, 1, &lColors);

    // The default colour table as this platform draws it, and the erased
    // colour, on a bitmap in the display's format.
    HDC hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
    HPS hpsMemory = GpiCreatePS(hab, hdcMemory, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    LONG alFormats[2] = {1, 32};
    GpiQueryDeviceBitmapFormats(hpsWindow, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, 32, 2, USHORT(alFormats[0]), USHORT(alFormats[1])};
    HBITMAP hbm = GpiCreateBitmap(hpsMemory, &bmp, 0, nullptr, nullptr);
    GpiSetBitmap(hpsMemory, hbm);
    GpiErase(hpsMemory);
    std::printf("cxFullScreen %d\ncyFullScreen %d\ncyMenu %d\ncyStatus %d\ncxStatusText %d\n"
                "colors %d\nerased %u\n",
                int(cx), int(cy), int(cyMenu), int(cyStatus), int(aptl[TXTBOX_CONCAT].x),
                int(lColors), unsigned(ptest::BitmapPel(hbm, 0, 1)));
    GpiCreateLogColorTable(hpsMemory, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    for (LONG i = CLR_WHITE; i <= CLR_PALEGRAY; ++i) {
        GpiSetColor(hpsMemory, i);
        POINTL ptl = {i - CLR_WHITE, 0};
        GpiSetPel(hpsMemory, &ptl);
        std::printf("index %d %u\n", int(i), unsigned(ptest::BitmapPel(hbm, i - CLR_WHITE, 0)));
    }
    GpiSetBitmap(hpsMemory, 0);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(hpsMemory);
    DevCloseDC(hdcMemory);
    GpiDestroyPS(hpsWindow);
    WinDestroyWindow(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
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
        if (key == "cxFullScreen") f->cxFullScreen = int(v);
        else if (key == "cyFullScreen") f->cyFullScreen = int(v);
        else if (key == "cyMenu") f->cyMenu = int(v);
        else if (key == "cyStatus") f->cyStatus = int(v);
        else if (key == "cxStatusText") f->cxStatusText = int(v);
        else if (key == "colors") f->colors = v;
        else if (key == "erased") f->rgbErased = std::uint32_t(v);
        else --fields;
    }
    return fields == 7 && f->rgbOfIndex.size() == 18 && f->cxFullScreen > 0 && f->CyImage() > 0;
}

}  // namespace prog
