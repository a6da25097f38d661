/*
 * Builds and releases the window, the two presentation spaces and the bitmap that a render job
 * draws with. OpenRenderWindow fills a RenderWindow, and BindJob then lends its handles to a job
 * without passing on ownership. CloseRenderWindow invalidates those handles, so the job must be
 * finished with them by then.
 */
#include "tests/support/render_window.h"

#include "platform/testing/testing.h"

bool OpenRenderWindow(RenderWindow* prw, const RenderWindowSetup& setup) {
    RenderWindow& rw = *prw;
    rw.hab = WinInitialize(0);
    rw.hmq = WinCreateMsgQueue(rw.hab, 0);
    if (!WinRegisterClass(rw.hab, setup.pszClass, setup.pfnWndProc, setup.flClassStyle, 0))
        return false;
    ULONG flFrame = FCF_TITLEBAR;
    rw.hwndFrame = WinCreateStdWindow(HWND_DESKTOP, setup.fVisible ? WS_VISIBLE : 0, &flFrame,
                                      setup.pszClass, "", 0, 0, 0, &rw.hwndClient);
    if (!rw.hwndFrame) return false;
    if (setup.cxClient > 0) ptest::ResizeClient(rw.hwndClient, setup.cxClient, setup.cyClient);

    SIZEL sizl = {0, 0};
    rw.hdcWindow = WinOpenWindowDC(rw.hwndClient);
    rw.hpsWindow = GpiCreatePS(rw.hab, rw.hdcWindow, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    rw.hdcMemory = DevOpenDC(rw.hab, OD_MEMORY, "*", 0, nullptr, 0);
    rw.hpsMemory = GpiCreatePS(rw.hab, rw.hdcMemory, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (!rw.hpsWindow || !rw.hpsMemory) return false;
    LONG alFormats[2] = {1, 32};
    // The first pair of planes and bits per pel reported is the one that suits the device best; 1
    // and 32 are only starting values.
    GpiQueryDeviceBitmapFormats(rw.hpsWindow, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(setup.cxImage), USHORT(setup.cyImage), USHORT(alFormats[0]),
                            USHORT(alFormats[1])};
    rw.hbmImage = GpiCreateBitmap(rw.hpsMemory, &bmp, 0, nullptr, nullptr);
    if (!rw.hbmImage) return false;
    GpiSetBitmap(rw.hpsMemory, rw.hbmImage);
    return true;
}

void CloseRenderWindow(RenderWindow* prw) {
    RenderWindow& rw = *prw;
    // A bitmap cannot be deleted while it is selected into a device context, so it is taken out
    // first.
    GpiSetBitmap(rw.hpsMemory, 0);
    GpiDeleteBitmap(rw.hbmImage);
    GpiDestroyPS(rw.hpsMemory);
    DevCloseDC(rw.hdcMemory);
    GpiDestroyPS(rw.hpsWindow);
    // The window's device context goes with the window and is not closed with DevCloseDC, which is
    // why only hdcMemory is closed above.
    WinDestroyWindow(rw.hwndFrame);
    WinDestroyMsgQueue(rw.hmq);
    WinTerminate(rw.hab);
    rw = RenderWindow{};
}

std::map<LONG, ULONG> DrawnIndexColours(const RenderWindow& rw) {
    std::map<LONG, ULONG> rgbOfIndex;
    // Resetting to the default table gives the indices their standard meaning; each one then
    // overwrites the same pel and is read back before the next.
    GpiCreateLogColorTable(rw.hpsMemory, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    POINTL ptl = {0, 0};
    for (LONG lIndex = CLR_WHITE; lIndex <= CLR_PALEGRAY; ++lIndex) {
        GpiSetColor(rw.hpsMemory, lIndex);
        GpiSetPel(rw.hpsMemory, &ptl);
        rgbOfIndex[lIndex] = ptest::BitmapPel(rw.hbmImage, 0, 0);
    }
    return rgbOfIndex;
}

void BindJob(RenderJob* pjob, const RenderWindow& rw, SHORT cxImage, SHORT cyImage, SHORT cyStatus) {
    pjob->hpsWindow = rw.hpsWindow;
    pjob->hpsMemory = rw.hpsMemory;
    pjob->hwndClient = rw.hwndClient;
    pjob->cxImage = cxImage;
    pjob->cyImage = cyImage;
    pjob->cyStatus = cyStatus;
    pjob->colors.f16Colors = 1;
    pjob->colors.f256Colors = 1;
}
