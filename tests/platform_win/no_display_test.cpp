// A join without a display, in a process of its own (no host application
// object made before it): memory bitmaps work with no application object
// at all; the first window makes one (on the offscreen platform), and its
// messages, size and system values come as with a display; the end of the
// join takes it down again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

constexpr ULONG WM_TESTPOST = WM_USER + 7;
int cCreates, cSizes, cPosts;
SHORT cxLastSize;

MRESULT TestProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        ++cCreates;
        return 0;
    case WM_SIZE:
        ++cSizes;
        cxLastSize = SHORT1FROMMP(mp2);
        return 0;
    case WM_TESTPOST:
        ++cPosts;
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST(NoDisplayJoin, MakesTheApplicationObjectOnlyForTheFirstWindow) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const HAB hab = WinInitialize(WI_NODISPLAY);
    ASSERT_NE(hab, 0u);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);

    // A memory bitmap, drawn and read, with the display's colours (32
    // bits deep) and no application object.
    SIZEL sizl = {0, 0};
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    LONG lColors = 0;
    ASSERT_TRUE(DevQueryCaps(hdc, CAPS_COLORS, 1, &lColors));
    EXPECT_EQ(lColors, 1L << 24);
    BITMAPINFOHEADER bmp = {12, 4, 3, 1, 32};
    const HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
    ASSERT_NE(hbm, 0u);
    GpiSetBitmap(hps, hbm);
    GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(hps, 0x123456);
    const POINTL ptl = {2, 1};
    GpiSetPel(hps, &ptl);
    EXPECT_EQ(ptest::BitmapPel(hbm, 2, 1) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the bitmap made the host's application object";

    // The first window makes it, offscreen, and is created, sized and
    // reached through the queue as anywhere.
    ASSERT_TRUE(WinRegisterClass(hab, "NoDisplayTest", TestProc, 0, 0));
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION;
    HWND hwndClient = 0;
    const HWND hwndFrame =
        WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "NoDisplayTest", "Test", 0, 0, 0, &hwndClient);
    ASSERT_NE(hwndFrame, 0u);
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(cCreates, 1);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 0);
    ASSERT_TRUE(WinPostMsg(hwndClient, WM_TESTPOST, MPVOID, MPVOID));
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
    EXPECT_EQ(cPosts, 1);
    EXPECT_GE(cSizes, 1);
    EXPECT_GT(cxLastSize, 0);

    WinDestroyWindow(hwndFrame);
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    WinDestroyMsgQueue(hmq);
    EXPECT_TRUE(WinTerminate(hab));
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
