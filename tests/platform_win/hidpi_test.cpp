// On a screen with a device pixel ratio of 2 (the offscreen host
// configured by hidpi_screen.json: 600 x 400 logical pixels, and a second
// screen of ratio 1 to its right), one pel is one device pixel: system
// values, sizes, surfaces and pointer positions.
// (The offscreen host keeps its backing store in logical pixels, so what
// it shows cannot be compared pel for pel here.)
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

HAB hab;
HPS hps;
std::vector<std::pair<ULONG, MPARAM>> logged;  // message, mp1 (mp2 for WM_SIZE)

MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    logged.push_back({msg, msg == WM_SIZE ? mp2 : mp1});
    switch (msg) {
    case WM_CREATE: {
        SIZEL sizl{0, 0};
        hps = GpiCreatePS(hab, WinOpenWindowDC(hwnd), &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        return 0;
    }
    case WM_PAINT:
        WinBeginPaint(hwnd, hps, nullptr);
        GpiErase(hps);
        WinEndPaint(hps);
        return 0;
    case WM_DESTROY:
        GpiDestroyPS(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::vector<MPARAM> Of(ULONG msg) {
    std::vector<MPARAM> out;
    for (auto& l : logged)
        if (l.first == msg) out.push_back(l.second);
    return out;
}

TEST(HiDpi, OnePelIsOneDevicePixel) {
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "HiDpi", Proc, CS_SIZEREDRAW, 0));

    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1200);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 800);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN), 1200);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) % 2, 0) << "whole logical pixels, doubled";

    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_SHELLPOSITION;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "HiDpi", nullptr, 0, 0, 0, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsShown(frame) && !Of(WM_PAINT).empty(); }, 3000));

    // The shell position fills the screen's width: 600 logical, 1200 device pixels.
    SIZEL s = ptest::WindowSurfaceSize(client);
    EXPECT_EQ(s.cx, 1200);
    ASSERT_FALSE(Of(WM_SIZE).empty());
    EXPECT_EQ(Of(WM_SIZE).back(), MPFROM2SHORT(USHORT(s.cx), USHORT(s.cy)));

    // Neighbouring pels, odd ones included, stay apart in the surface.
    GpiSetColor(hps, 0xFF0000);
    POINTL red{101, 51};
    GpiSetPel(hps, &red);
    EXPECT_EQ(ptest::WindowPel(client, 101, 51), 0xFF0000u);
    EXPECT_EQ(ptest::WindowPel(client, 100, 51), 0xFFFFFFu);
    EXPECT_EQ(ptest::WindowPel(client, 101, 52), 0xFFFFFFu);

    // Pointer positions in device pixels. (The host routes a pointer event
    // by its position rounded to whole logical pixels, so the bottom row of
    // device pixels belongs to the window below; row 1 is the lowest here.)
    logged.clear();
    ptest::MouseAt(client, ptest::Mouse::Move, 100, 50);
    ptest::MouseAt(client, ptest::Mouse::Move, 101, 51);
    ptest::MouseAt(client, ptest::Mouse::Move, 0, 1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return Of(WM_MOUSEMOVE).size() == 3; }, 3000));
    auto moves = Of(WM_MOUSEMOVE);
    EXPECT_EQ(moves[0], MPFROM2SHORT(100, 50));
    EXPECT_EQ(moves[1], MPFROM2SHORT(101, 51));
    EXPECT_EQ(moves[2], MPFROM2SHORT(0, 1));

    // Resized in device pixels.
    logged.clear();
    ptest::ResizeClient(client, 300, 200);
    ASSERT_EQ(Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(WM_SIZE)[0], MPFROM2SHORT(300, 200));
    s = ptest::WindowSurfaceSize(client);
    EXPECT_EQ(s.cx, 300);
    EXPECT_EQ(s.cy, 200);

    // Moved to the screen of ratio 1, the same logical size is half the
    // pels: a size change like any other.
    logged.clear();
    ptest::MoveFrame(frame, 700, 50);
    ASSERT_EQ(Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(WM_SIZE)[0], MPFROM2SHORT(150, 100));
    s = ptest::WindowSurfaceSize(client);
    EXPECT_EQ(s.cx, 150);
    EXPECT_EQ(s.cy, 100);

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

}  // namespace
