// What a viewer's users expect, against the real client window procedure,
// platform layer and render thread on the offscreen host (a 1000 x 700
// screen): the frame opens showing the whole image; every change of view
// goes into the history that Back and Forward walk; the wheel zooms about
// the pointer and gathers fast notches into one change; + - and the arrows
// zoom and pan; a drag marks the same rectangle as the two clicks; Copy
// puts the image on the clipboard; dialogs show their texts whole and
// carry their names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/testing.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/job.h"
#include "view/location.h"
#include "view/real_text.h"
#include "render/job_requests.h"
#include "render/mandel.h"
#include "render/palette.h"
#include "render/smooth.h"
#include "resources/ids.h"
#include "tests/support/client_window.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/status.h"
#include "window/notice.h"
#include "window/view.h"

namespace {

constexpr int kWait = 30000;  // ms; only ever reached when something hangs
constexpr ULONG RGB_WHITE = 0xFFFFFF;

[[maybe_unused]] ::testing::Environment* const windowSystem =
    ::testing::AddGlobalTestEnvironment(new ClientWindowSystem);

// Runs act once a modal window that is not a message box is open.
void WhenDialog(std::function<void(HWND)> act, int tries = 2000) {
    ptest::Later(
        [=] {
            HWND h = ptest::ActiveModal();
            ptest::MessageBoxInfo info;
            if (h && !ptest::QueryMessageBox(h, &info))
                act(h);
            else if (tries > 0)
                WhenDialog(act, tries - 1);
        },
        5);
}

// Runs act once the file dialog is open.
void WhenFileDialog(std::function<void(HWND, const ptest::FileDialogInfo&)> act, int tries = 2000) {
    ptest::Later(
        [=] {
            HWND h = ptest::ActiveModal();
            ptest::FileDialogInfo info;
            if (h && ptest::QueryFileDialog(h, &info))
                act(h, info);
            else if (tries > 0)
                WhenFileDialog(act, tries - 1);
        },
        5);
}

// A folder of the test's own, removed with what is in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char sz[] = "/tmp/korvidax-save-XXXXXX";
        path = mkdtemp(sz);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

VIEW ZoomedAboutPel(const VIEW& v, LONG x, LONG y, double factor) {
    return ZoomedAbout(v, int(rjob.cxImage), int(rjob.cyImage), x, y, factor);
}

std::string Text(const VIEW& v) {
    return ShortestText(v.re) + " " + ShortestText(v.im) + " scale " + ShortestText(v.scale) + " / " +
           std::to_string(v.iterations) + " / " + std::to_string(v.colors);
}

::testing::AssertionResult SameBounds(const VIEW& got, const VIEW& want) {
    if (SameView(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "view " << Text(got) << ", expected " << Text(want);
}

// The distance of two numbers in pels of scale.
double Pels(const BigFloat& a, const BigFloat& b, const BigFloat& scale) {
    return Div(Sub(a, b, 200), scale, 200).ToDouble();
}

class Viewer : public ::testing::Test {
protected:
    ULONG flFrame = 0x4C3F;
    HWND hwndFrame = 0;
    HWND hwndClient = 0;
    std::shared_ptr<BoxWatch> watch = std::make_shared<BoxWatch>();

    void SetUp() override {
        rjob.bounds.xLeft = -2.25;
        rjob.bounds.xRight = 1.75;
        rjob.bounds.yBottom = -1.5;
        rjob.bounds.yTop = 1.5;
        WatchBoxes(watch);
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "Korvidax", "KORVIDAX", 0,
                                       0, 1, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsShown(hwndFrame) && rjob.cxClient > 0; }, kWait));
        ASSERT_TRUE(AwaitBoxes(1)) << "the first image";
        // The frame takes the keyboard (its menu keys only work then).
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsActive(hwndFrame); }, kWait));
    }

    void TearDown() override {
        watch->stop = true;
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        // The window waited for its render thread's end as it went, so the
        // next test's window cannot meet it (it would take the next pass
        // request as its own).
        EXPECT_EQ(ptest::ThreadsNotWaitedFor(), 0) << "the render thread was not waited for";
    }


    bool AwaitBoxes(size_t n) {
        return ptest::PumpUntil([&] { return watch->boxes.size() >= n; }, kWait);
    }
    void Idle(int ms) { ptest::PumpUntil([] { return false; }, ms); }

    // Runs one change and checks that it starts exactly one new pass: one
    // completion follows and nothing after it, and the finished image is
    // that of the view the change should give.
    // Runs one change and checks that it starts exactly one new pass: one
    // completion follows and nothing after it, it ends with the box (the
    // specified actions) or with the note in the status line (the
    // navigation added since), and the finished image is that of the view
    // the change should give.
    enum class Ends { kBox, kNote };
    void Step(const std::function<void()>& change, const VIEW& want, Ends ends) {
        const size_t n = watch->boxes.size();
        const ULONG c = cCompletions;
        change();
        ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), want); }, kWait))
            << SameBounds(CurrentView(), want).message();
        ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > c; }, kWait)) << "no completed pass";
        if (ends == Ends::kBox) {
            ASSERT_TRUE(AwaitBoxes(n + 1)) << "no box";
        }
        Idle(250);
        EXPECT_EQ(cCompletions, c + 1) << "more than one pass";
        EXPECT_EQ(watch->boxes.size(), n + (ends == Ends::kBox ? 1 : 0));
        EXPECT_TRUE(ImageIs(want));
    }

    // The count of pel (x, y) of view v on the image.
    static ULONG CountAt(const VIEW& v, LONG x, LONG y) {
        const DoubleBounds b = DoubleBoundsOf(v, int(rjob.cxImage), int(rjob.cyImage));
        return MandelIterate(PelToRe(b.xLeft, b.xRight, rjob.cxImage, x),
                             PelToIm(b.yBottom, b.yTop, rjob.cyImage, y), v.iterations);
    }
    // An antialiased view blends pel (x, y): its count differs from a neighbour's.
    static bool Blends(const VIEW& v, LONG x, LONG y) {
        const ULONG n = CountAt(v, x, y);
        for (LONG dy = -1; dy <= 1; ++dy)
            for (LONG dx = -1; dx <= 1; ++dx) {
                const LONG nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < rjob.cxImage && ny < rjob.cyImage && CountAt(v, nx, ny) != n)
                    return true;
            }
        return false;
    }

    // A sample of the off-screen image against the render core's colours
    // (of an antialiased view, the pels it leaves as they are).
    ::testing::AssertionResult ImageIs(const VIEW& v) {
        for (LONG x : {0, 1, rjob.cxImage / 3, rjob.cxImage - 1})
            for (LONG y : {0, 7, rjob.cyImage / 2, rjob.cyImage - 1}) {
                if (v.antialias > 1 && Blends(v, x, y)) continue;
                ULONG want = ULONG(ColorOfCount(CountAt(v, x, y), v.iterations, v.colors));
                if (v.colors == 256 && ptest::BitmapPel(hbmImage, x, y) != want)
                    return ::testing::AssertionFailure() << "pel " << x << "," << y;
            }
        return ::testing::AssertionSuccess();
    }

    // Whether the menu shows the command as enabled.
    bool Enabled(USHORT id) {
        std::string layout = ptest::MenuLayout(hwndFrame);
        std::string tail = "=" + std::to_string(id);
        size_t end = layout.find(tail);
        if (end == std::string::npos) return false;
        size_t start = layout.find_last_of("|[", end);
        return layout[start + 1] != '*';
    }
    void ExpectMenu(bool fBack, bool fForward, bool fDefault) {
        EXPECT_EQ(Enabled(IDM_BACK), fBack);
        EXPECT_EQ(Enabled(IDM_FORWARD), fForward);
        EXPECT_EQ(Enabled(IDM_DEFAULTVIEW), fDefault);
    }

    void Command(USHORT id) {
        WinPostMsg(hwndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }

    void DoubleClickAt(LONG x, LONG y) {
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::DoubleClick, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x, y);
    }

    void TwoClickZoom(LONG x1, LONG y1, LONG x2, LONG y2) {
        DoubleClickAt(x1, y1);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
        ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, y2);
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptlCurrent.x == x2 && ptlCurrent.y == y2; }, kWait));
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, x2, y2);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x2, y2);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    }
};

TEST_F(Viewer, TheFrameOpensShowingTheWholeImage) {
    // The client is as large as the image and its status strip, the size a
    // maximised window's client has; the frame lies on the screen.
    EXPECT_EQ(rjob.cxImage, 1000);
    EXPECT_EQ(rjob.cxClient, rjob.cxImage);
    EXPECT_EQ(rjob.cyClient, rjob.cyImage + rjob.cyStatus);
    // Its top-left corner, decorations included, is the screen's.
    RECTL rcl = ptest::FrameRect(hwndFrame);
    EXPECT_EQ(rcl.xLeft, 0);
    EXPECT_EQ(rcl.yBottom, 0);  // the top edge, y down
    EXPECT_LE(rcl.yTop, 700);
    EXPECT_EQ(ptest::HostTitle(hwndFrame), "KORVIDAX");
    // The completion box carries the frame's title; its caption heads it.
    ASSERT_EQ(watch->titles.size(), 1u);
    EXPECT_EQ(watch->titles[0], "KORVIDAX");
    EXPECT_EQ(watch->boxes[0].caption, "Korvidax Set");
    ExpectMenu(false, false, false);
}

// Zoom, a dialog's change, the wheel, then Back, Back, Forward: each gives
// the view the arithmetic says, starts one pass, and leaves the View
// commands enabled as far as they can act.
TEST_F(Viewer, HistoryWalksBackAndForwardOverEveryKindOfChange) {
    const VIEW v0 = CurrentView();
    LONG x1 = 100, y1 = 80, x2 = 500, y2 = 400;
    VIEW v1 = Selected(v0, int(rjob.cxImage), int(rjob.cyImage), x1, y1, x2, y2);
    Step([&] { TwoClickZoom(x1, y1, x2, y2); }, v1, Ends::kBox);
    ExpectMenu(true, false, true);

    VIEW v2 = v1;
    v2.iterations = 200;
    Step(
        [&] {
            WhenDialog([](HWND dlg) {
                ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "200");
                ptest::ClickItem(dlg, DID_OK);
            });
            Command(IDM_ITERATIONS);
        },
        v2, Ends::kBox);

    VIEW v3 = ZoomedAboutPel(v2, 300, 200, 0.5);
    Step([&] { ptest::WheelAt(hwndClient, 300, 200, 1); }, v3, Ends::kNote);
    ExpectMenu(true, false, true);

    Step([&] { Command(IDM_BACK); }, v2, Ends::kNote);
    ExpectMenu(true, true, true);
    Step([&] { ptest::PressKeysToFrame(hwndFrame, "Alt+Left"); }, v1, Ends::kNote);
    Step([&] { Command(IDM_FORWARD); }, v2, Ends::kNote);
    ExpectMenu(true, true, true);

    // A new change clears Forward; Default View is a change like any other
    // and can be gone back from.
    VIEW v4 = v2;
    v4.colors = 16;
    Step(
        [&] {
            WhenDialog([](HWND dlg) {
                ptest::ClickItem(dlg, IDC_16COLORS);
                ptest::ClickItem(dlg, DID_OK);
            });
            Command(IDM_COLORS);
        },
        v4, Ends::kBox);
    ExpectMenu(true, false, true);
    // Default View: the start-up view with the limit and colours as they are.
    VIEW v0now = v0;
    v0now.iterations = v4.iterations;
    v0now.colors = v4.colors;
    Step([&] { ptest::PressKeysToFrame(hwndFrame, "Home"); }, v0now, Ends::kNote);
    ExpectMenu(true, false, false);
    Step([&] { Command(IDM_BACK); }, v4, Ends::kNote);

    // A dialog closed without a change, or cancelled, records nothing.
    size_t n = watch->boxes.size();
    WhenDialog([](HWND dlg) { ptest::ClickItem(dlg, DID_CANCEL); });
    Command(IDM_COORDS);
    Idle(300);
    EXPECT_EQ(watch->boxes.size(), n);
    Step([&] { Command(IDM_BACK); }, v2, Ends::kNote);
}

TEST_F(Viewer, TheHistoryKeepsAtLeastAHundredViews) {
    const VIEW v0 = CurrentView();
    // 130 changes by the keyboard (no pass awaited in between).
    for (int i = 0; i < 130; i++) ptest::PressKeysToFrame(hwndFrame, i % 2 ? "Right" : "Up");
    Idle(100);
    int cBack = 0;
    VIEW v = CurrentView();
    while (Enabled(IDM_BACK) && cBack < 200) {
        Command(IDM_BACK);
        ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), v); }, kWait));
        v = CurrentView();
        cBack++;
    }
    EXPECT_GE(cBack, 100);
    EXPECT_EQ(cBack, CVIEW_HISTORY);
    EXPECT_FALSE(SameView(v, v0)) << "the oldest views were dropped";
}

// View -> Completion Notice turns the box off for the specified actions
// too (the note stays), and back on; the menu shows the state.
TEST_F(Viewer, TheCompletionNoticeCanBeTurnedOff) {
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find("[x]Completion &Notice=104"), std::string::npos);
    Command(IDM_NOTICE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return fCompletionNotice == FALSE; }, kWait));
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find("[ ]Completion &Notice=104"), std::string::npos);
    const VIEW v0 = CurrentView();
    VIEW v1 = Selected(v0, int(rjob.cxImage), int(rjob.cyImage), 100, 80, 500, 400);
    Step([&] { TwoClickZoom(100, 80, 500, 400); }, v1, Ends::kNote);
    Command(IDM_NOTICE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return fCompletionNotice == TRUE; }, kWait));
    Step([&] { TwoClickZoom(100, 80, 500, 400); }, Selected(v1, int(rjob.cxImage), int(rjob.cyImage), 100, 80, 500, 400),
         Ends::kBox);
}

// The point under the pointer stays there; fast notches are one change.
TEST_F(Viewer, TheWheelZoomsAboutThePointer) {
    const VIEW v0 = CurrentView();
    const LONG x = 731, y = 123;
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    ptest::WheelAt(hwndClient, x, y, 1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), v0); }, kWait));
    VIEW v1 = CurrentView();
    EXPECT_EQ(v1.scale.ToDouble(), v0.scale.ToDouble() / 2);
    EXPECT_NEAR(Pels(PelRe(v1, cx, x), PelRe(v0, cx, x), v1.scale), 0, 1e-9);
    EXPECT_NEAR(Pels(PelIm(v1, cy, y), PelIm(v0, cy, y), v1.scale), 0, 1e-9);

    // One back: twice as far again, about the same point.
    ptest::WheelAt(hwndClient, x, y, -1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), v1); }, kWait));
    VIEW v2 = CurrentView();
    EXPECT_EQ(v2.scale.ToDouble(), v0.scale.ToDouble());
    EXPECT_NEAR(Pels(PelRe(v2, cx, x), PelRe(v0, cx, x), v2.scale), 0, 1e-9);

    // Three fast notches: one change straight to the view of all three, one
    // pass, one entry in the history.
    ptest::PumpUntil([] { return rjob.semStart.load() != 0; }, kWait);
    Idle(200);
    const ULONG n = cCompletions;
    const size_t nBoxes = watch->boxes.size();
    VIEW want = ZoomedAboutPel(ZoomedAboutPel(ZoomedAboutPel(v2, x, y, 0.5), x, y, 0.5), x, y, 0.5);
    std::vector<VIEW> seen;
    ptest::WheelAt(hwndClient, x, y, 3);
    ptest::PumpUntil(
        [&] {
            VIEW now = CurrentView();
            if (!SameView(now, seen.empty() ? v2 : seen.back())) seen.push_back(now);
            return cCompletions > n;
        },
        kWait);
    Idle(300);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(SameBounds(seen[0], want));
    EXPECT_EQ(cCompletions, n + 1);
    EXPECT_EQ(watch->boxes.size(), nBoxes) << "the wheel's pass ends with a note, not a box";
    Command(IDM_BACK);
    EXPECT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), v2); }, kWait));

    // During a selection the wheel does nothing; a key still cancels.
    DoubleClickAt(200, 200);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
    ptest::WheelAt(hwndClient, 200, 200, 2);
    Idle(300);
    EXPECT_TRUE(SameView(CurrentView(), v2));
    EXPECT_EQ(fSelecting, 1);
    ptest::PressKey(ptest::Key::X);
    EXPECT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    Idle(300);
    EXPECT_TRUE(SameView(CurrentView(), v2));
}

// + and - zoom about the centre of the visible part, the arrows pan by a
// quarter of it.
TEST_F(Viewer, KeysZoomAndPanTheVisiblePart) {
    ptest::ResizeClient(hwndClient, 600, 400);
    // The image follows the client once its size has settled, with a pass of its own.
    ASSERT_TRUE(ptest::PumpUntil([&] { return rjob.cxImage == 600 && rjob.cyImage == 400 - rjob.cyStatus; }, kWait));
    const ULONG nBefore = cCompletions;
    ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > nBefore; }, kWait));
    const LONG cx = 600, cy = 400 - rjob.cyStatus;
    struct {
        const char* key;
        std::function<VIEW(VIEW)> move;
    } const cases[] = {
        {"+", [&](VIEW v) { return ZoomedAboutPel(v, cx / 2, cy / 2, 0.5); }},
        {"-", [&](VIEW v) { return ZoomedAboutPel(v, cx / 2, cy / 2, 2.0); }},
        {"Right", [&](VIEW v) { return MovedBy(v, 0.25 * cx, 0); }},
        {"Left", [&](VIEW v) { return MovedBy(v, -0.25 * cx, 0); }},
        {"Up", [&](VIEW v) { return MovedBy(v, 0, 0.25 * cy); }},
        {"Down", [&](VIEW v) { return MovedBy(v, 0, -0.25 * cy); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        VIEW want = c.move(CurrentView());
        Step([&] { ptest::PressKeysToFrame(hwndFrame, c.key); }, want, Ends::kNote);
    }
    // A quarter of the visible part: 600 pels shown, Right moves by 150 of them.
    const VIEW v = CurrentView();
    EXPECT_NEAR(Pels(cases[2].move(v).re, v.re, v.scale), 150, 1e-9);
}

// Press, drag, release marks the same rectangle as double-click and click.
TEST_F(Viewer, DragZoomGivesTheViewOfTheTwoClicks) {
    const VIEW v0 = CurrentView();
    const LONG x1 = 120, y1 = 90, x2 = 610, y2 = 430;
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, x1, y1);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x1 + 3, y1 + 3);  // not yet a drag
    Idle(50);
    EXPECT_EQ(fSelecting, 0);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, y2);
    ASSERT_TRUE(ptest::PumpUntil([&] { return fSelecting != 0 && ptlCurrent.x == x2; }, kWait));
    EXPECT_EQ(ptlAnchor.x, x1);
    EXPECT_EQ(ptlAnchor.y, y1);
    // The band is shown inverted while dragging.
    EXPECT_EQ(ptest::WindowPel(hwndClient, x1 + 5, y1 + 5), ptest::BitmapPel(hbmImage, x1 + 5, y1 + 5) ^ RGB_WHITE);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, x2, y2);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    VIEW dragged = CurrentView();
    EXPECT_FALSE(SameView(dragged, v0));

    Command(IDM_BACK);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), v0); }, kWait));
    TwoClickZoom(x1, y1, x2, y2);
    EXPECT_TRUE(SameBounds(CurrentView(), dragged));

    // A key cancels a drag; moving on with the button still held starts
    // nothing, and the release zooms nowhere.
    VIEW v1 = CurrentView();
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, x1, y1);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, y2);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
    ptest::PressKey(ptest::Key::Escape);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2 + 40, y2 - 40);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, x2 + 40, y2 - 40);
    Idle(200);
    EXPECT_EQ(fSelecting, 0);
    EXPECT_TRUE(SameView(CurrentView(), v1));
}

TEST_F(Viewer, CopyPutsTheWholeImageOnTheClipboard) {
    ptest::ResizeClient(hwndClient, 400, 300);  // the copy is not only the visible part
    ptest::PressKeysToFrame(hwndFrame, "Ctrl+C");
    LONG cx = 0, cy = 0;
    std::vector<ULONG> pels;
    ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::ClipboardImage(&cx, &cy, &pels); }, kWait));
    ASSERT_EQ(cx, rjob.cxImage);
    ASSERT_EQ(cy, rjob.cyImage);
    long wrong = 0;
    for (LONG y = 0; y < cy; y++)
        for (LONG x = 0; x < cx; x++) wrong += pels[size_t(y) * cx + x] != ptest::BitmapPel(hbmImage, x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(watch->boxes.size() == 1u) << "no message";
}

// Each field shows the texts the program puts in it whole, measured with
// the field's own font; the dialog's title bar carries its name.
TEST_F(Viewer, DialogFieldsShowTheirTextsWhole) {
    DosEnterCritSec();
    rjob.bounds.xLeft = -8.8888888;
    rjob.bounds.xRight = 1.75;
    rjob.bounds.yBottom = -0.0000001;
    rjob.bounds.yTop = 8.8888888;
    rjob.ulIterations = 65535;
    DosExitCritSec();
    struct {
        USHORT idm;
        const char* title;
        std::vector<USHORT> fields;
    } const cases[] = {
        {IDM_COORDS, "Coordinates", {IDC_REAL_MIN, IDC_REAL_MAX, IDC_IMAG_MIN, IDC_IMAG_MAX}},
        {IDM_ITERATIONS, "Iterations", {IDC_ITERATIONS}},
    };
    for (const auto& c : cases) {
        bool fSeen = false;
        WhenDialog([&](HWND dlg) {
            fSeen = true;
            EXPECT_EQ(ptest::HostTitle(dlg), c.title);
            for (USHORT id : c.fields) {
                int cxText = 0, cxRoom = 0;
                ASSERT_TRUE(ptest::ItemTextRoom(dlg, id, &cxText, &cxRoom));
                EXPECT_LE(cxText, cxRoom) << "field " << id;
                EXPECT_GT(cxText, 0);
            }
            ptest::ClickItem(dlg, DID_CANCEL);
        });
        WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(c.idm), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        EXPECT_TRUE(fSeen);
    }
}

// Save Image: the standard file dialog proposes korvidax.png in the home
// folder, then in the last folder used; the file holds the whole image's
// pels upright with the view in its text chunks.
TEST_F(Viewer, SaveWritesTheWholeImageWithItsView) {
    ptest::ResizeClient(hwndClient, 300, 200);  // the file is not only the visible part
    TempFolder folder;
    const std::string file = (folder.path / "picture.png").string();
    ptest::FileDialogInfo shown;
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo& info) {
        shown = info;
        ptest::AnswerFileDialog(dlg, file);
    });
    ptest::PressKeysToFrame(hwndFrame, "Ctrl+S");
    ASSERT_TRUE(ptest::PumpUntil([&] { return std::filesystem::exists(file); }, kWait));
    EXPECT_EQ(shown.title, "Save Image");
    EXPECT_EQ(shown.fileName, "korvidax.png");
    EXPECT_EQ(std::filesystem::path(shown.folder), std::filesystem::path(getenv("HOME") ? getenv("HOME") : "/"));

    QImageReader reader(QString::fromStdString(file));
    EXPECT_EQ(reader.format(), "png");
    QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), rjob.cxImage);
    ASSERT_EQ(image.height(), rjob.cyImage);
    long wrong = 0;
    for (LONG y = 0; y < rjob.cyImage; y++)
        for (LONG x = 0; x < rjob.cxImage; x++)
            wrong += (ULONG(image.pixel(x, rjob.cyImage - 1 - y)) & 0xFFFFFF) != ptest::BitmapPel(hbmImage, x, y);
    EXPECT_EQ(wrong, 0) << "the top row of the file is the image's top row";
    // The bounds of the view drawn: the default region fitted to the image
    // with square pels, fully in view, one direction exactly as asked.
    const DoubleBounds b = DoubleBoundsOf(CurrentView(), int(rjob.cxImage), int(rjob.cyImage));
    EXPECT_EQ(std::stod(image.text("xLeft").toStdString()), b.xLeft);
    EXPECT_EQ(std::stod(image.text("xRight").toStdString()), b.xRight);
    EXPECT_EQ(std::stod(image.text("yBottom").toStdString()), b.yBottom);
    EXPECT_EQ(std::stod(image.text("yTop").toStdString()), b.yTop);
    EXPECT_TRUE((b.xLeft == -2.25 && b.xRight == 1.75) || (b.yBottom == -1.5 && b.yTop == 1.5));
    EXPECT_LE(b.xLeft, -2.25);
    EXPECT_GE(b.xRight, 1.75);
    EXPECT_LE(b.yBottom, -1.5);
    EXPECT_GE(b.yTop, 1.5);
    EXPECT_EQ(image.text("Location").toStdString().rfind("Re: -0.25", 0), 0u) << image.text("Location").toStdString();
    EXPECT_EQ(image.text("Iterations").toStdString(), "500");
    EXPECT_EQ(image.text("Colors").toStdString(), "256");
    EXPECT_EQ(watch->boxes.size(), 1u) << "no message";

    // The next save proposes the folder used last; Cancel writes nothing.
    WhenFileDialog([&](HWND, const ptest::FileDialogInfo& info) {
        shown = info;
        ptest::PressKey(ptest::Key::Escape);
    });
    Command(IDM_SAVE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return shown.folder == folder.path.string(); }, kWait));
    Idle(100);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
}

// A folder the program may not write in: a message box with the reason,
// no file, and nothing else changes.
TEST_F(Viewer, SaveIntoAFolderWithoutWritePermissionSaysWhy) {
    // Root may write in any folder of an ordinary file system, but not in
    // /proc; anyone else not in a folder without write permission.
    TempFolder folder;
    std::filesystem::path where = folder.path;
    if (geteuid() == 0)
        where = "/proc";
    else
        std::filesystem::permissions(folder.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string file = (where / "korvidax.png").string();
    const VIEW v0 = CurrentView();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_SAVE);
    ASSERT_TRUE(AwaitBoxes(2));
    EXPECT_EQ(watch->boxes[1].text.rfind("Could not save the image as " + file + ": ", 0), 0u)
        << watch->boxes[1].text;
    EXPECT_GT(watch->boxes[1].text.size(), ("Could not save the image as " + file + ": ").size());
    EXPECT_EQ(watch->boxes[1].style, 0x4020u);
    EXPECT_FALSE(std::filesystem::exists(file));
    for (auto& e : std::filesystem::directory_iterator(where))
        EXPECT_EQ(e.path().filename().string().find("korvidax"), std::string::npos) << e.path();
    EXPECT_TRUE(SameView(CurrentView(), v0));
    std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all);
}

// A failure names the path as it is: UTF-8 from the dialog to the box the
// host shows.
TEST_F(Viewer, SaveFailureShowsAUtf8PathAsItIs) {
    TempFolder folder;
    // In a folder that is not there.
    const std::string file = (folder.path / "n\xc3\xb6ne" / "\xe5\x9b\xbe.png").string();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_SAVE);
    ASSERT_TRUE(AwaitBoxes(2));
    const std::string want = "Could not save the image as " + file + ": ";
    EXPECT_EQ(watch->boxes[1].text.rfind(want, 0), 0u) << watch->boxes[1].text;
    EXPECT_EQ(watch->shown[1].rfind(want, 0), 0u) << watch->shown[1];
}

// Answers the host file dialog's own "already exists. Replace?" with Yes,
// from inside the loop it runs, once it is open.
void WhenHostQuestion(int tries = 2000) {
    ptest::Later(
        [=] {
            if (!ptest::AnswerHostQuestion(true) && tries > 0) WhenHostQuestion(tries - 1);
        },
        5);
}

// A read-only file: after the dialog's own question about replacing a file,
// the window asks whether to replace a read-only one. No keeps it as it
// is; Yes replaces it, read-only as it was.
TEST_F(Viewer, SaveOverAReadOnlyFileAsksAndKeepsItsMode) {
    TempFolder folder;
    const std::string file = (folder.path / "locked.png").string();
    { std::ofstream(file) << "old"; }
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    for (bool fYes : {false, true}) {
        SCOPED_TRACE(fYes ? "Yes" : "No");
        watch->fYes = fYes;
        const size_t n = watch->boxes.size();
        WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) {
            WhenHostQuestion();
            ptest::AnswerFileDialog(dlg, file);
        });
        Command(IDM_SAVE);
        ASSERT_TRUE(AwaitBoxes(n + 1));
        EXPECT_EQ(watch->boxes[n].text, file + " is read-only.\nDo you want to replace it?");
        EXPECT_EQ(watch->boxes[n].style & 0x00FF, MB_YESNO | MB_ICONQUESTION);
        Idle(50);
        EXPECT_EQ(watch->boxes.size(), n + 1) << "a box after the answer";
        std::ifstream in(file, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.rfind(fYes ? "\x89PNG" : "old", 0), 0u);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
}

// A path of more than 1,024 bytes that the file system takes is saved.
TEST_F(Viewer, SaveTakesALongPath) {
    TempFolder folder;
    std::filesystem::path where = folder.path;
    while (where.string().size() < 1100) where /= std::string(200, 'd');
    std::filesystem::create_directories(where);
    const std::string file = (where / "picture.png").string();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_SAVE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return std::filesystem::exists(file); }, kWait)) << file.size() << " bytes";
    EXPECT_EQ(watch->boxes.size(), 1u) << watch->boxes.back().text;
}

// Saving during a pass saves the image as it stands and the pass goes on.
TEST_F(Viewer, SaveDuringAPassLeavesThePassRunning) {
    // A view that takes far longer than the test: across the main
    // cardioid's edge, slow pels that repeat no iterate within the limit
    // among escaping ones of many colours, where the finer passes keep
    // changing the picture.
    View slow;
    ASSERT_TRUE(FitDoubleBounds({0.374088, 0.374288, 0.193311, 0.193511}, int(rjob.cxImage), int(rjob.cyImage), CurrentView(),
                                &slow));
    slow.iterations = 65535;
    SetView(hwndClient, slow, ViewCause::kDialog);
    ASSERT_TRUE(ptest::PumpUntil([] { return rjob.fRestart == 0 && rjob.semBusy.load() != 0; }, kWait));
    TempFolder folder;
    const std::string file = (folder.path / "mid-pass.png").string();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_SAVE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return std::filesystem::exists(file); }, kWait));
    QImage image(QString::fromStdString(file));
    ASSERT_EQ(image.width(), rjob.cxImage);
    // The pass goes on from where it was: no new pass was requested, and
    // the image still changes.
    EXPECT_EQ(rjob.fRestart, 0);
    EXPECT_EQ(rjob.semStart.load(), 0u);
    EXPECT_TRUE(ptest::PumpUntil(
        [&] {
            DosEnterCritSec();
            long differ = 0;
            for (LONG y = 0; y < rjob.cyImage; y += 3)
                for (LONG x = 0; x < rjob.cxImage; x += 3)
                    differ += (ULONG(image.pixel(x, rjob.cyImage - 1 - y)) & 0xFFFFFF) != ptest::BitmapPel(hbmImage, x, y);
            DosExitCritSec();
            return differ > 0;
        },
        kWait));
    EXPECT_EQ(image.text("Iterations").toStdString(), "65535");
    EXPECT_EQ(watch->boxes.size(), 1u);
}

}  // namespace

namespace {

// A deep view survives the history and Save + Open Location digit for
// digit; a file that is not a location gets one message and changes nothing.
TEST_F(Viewer, ADeepViewSurvivesTheHistoryAndLocations) {
    View deep = CurrentView();
    deep.re = ReadReal("-1.74972192974233857179620080004649423056083333333333333333333333333").value();
    deep.im = ReadReal("0.0000000000000000000000000000001212121212121212121212121212121").value();
    deep.scale = ReadReal("3.3e-58").value();
    deep = Normalised(deep);
    const ULONG c0 = cCompletions;
    SetView(hwndClient, deep, ViewCause::kDialog);
    ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > c0; }, kWait)) << "the deep view's pass";
    AwaitBoxes(watch->boxes.size() + 1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), deep); }, kWait));

    // Away with a key and back through the history.
    ptest::PressKeysToFrame(hwndFrame, "+");
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), deep); }, kWait));
    Command(IDM_BACK);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), deep); }, kWait));

    // Save Location writes the view as the common location format.
    TempFolder folder;
    const std::string file = (folder.path / "deep.txt").string();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_SAVELOCATION);
    ASSERT_TRUE(ptest::PumpUntil([&] { return std::filesystem::exists(file); }, kWait));
    ptest::PumpUntil([] { return ptest::ActiveModal() == 0; }, kWait);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), FormatLocation(deep, int(rjob.cyImage)));
    EXPECT_NE(text.str().find("Re: -1.7497219297423385717962008000464942305608333333"), std::string::npos)
        << text.str();

    // Elsewhere, then Open Location brings the very same view back.
    Command(IDM_DEFAULTVIEW);
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), deep); }, kWait));
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    Command(IDM_OPENLOCATION);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), deep); }, kWait));

    // A file that is not a location: one message, the view as it was.
    const std::string bad = (folder.path / "bad.txt").string();
    std::ofstream(bad) << "hello, world\n";
    const size_t nBoxes = watch->boxes.size();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, bad); });
    Command(IDM_OPENLOCATION);
    ASSERT_TRUE(AwaitBoxes(nBoxes + 1));
    EXPECT_EQ(watch->boxes[nBoxes].text.rfind("Could not open the location " + bad + ": This is not a location", 0), 0u)
        << watch->boxes[nBoxes].text;
    Idle(200);
    EXPECT_TRUE(SameView(CurrentView(), deep));
}

}  // namespace

namespace {

// J takes the point under the pointer as the Julia set's constant and
// draws that set; the constant is in the status line, survives Back and
// the location text, and J again goes back to the Mandelbrot view.
TEST_F(Viewer, JuliaSetOfThePointUnderThePointer) {
    const View v0 = CurrentView();
    const LONG x = 333, y = 222;
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x, y);
    Idle(50);
    Command(IDM_JULIA);
    ASSERT_TRUE(ptest::PumpUntil([] { return CurrentView().fractal == Fractal::kJulia; }, kWait));
    const View julia = CurrentView();
    EXPECT_EQ(julia.juliaRe, PelRe(v0, int(rjob.cxImage), x).ToDouble());
    EXPECT_EQ(julia.juliaIm, PelIm(v0, int(rjob.cyImage), y).ToDouble());
    EXPECT_NE(ViewStatusText(julia, int(rjob.cxImage), int(rjob.cyImage)).find("Julia "), std::string::npos);
    View back;
    std::string message;
    ASSERT_TRUE(ParseLocation(FormatLocation(julia, int(rjob.cyImage)), int(rjob.cyImage), View{}, &back, &message))
        << message;
    EXPECT_TRUE(SameView(back, julia)) << "the location carries the constant";
    // The picture is the Julia set's, pel for pel (the render core's scalar Julia iteration).
    ASSERT_TRUE(ptest::PumpUntil([] { return rjob.semStart.load() != 0; }, kWait));
    const DoubleBounds b = DoubleBoundsOf(julia, int(rjob.cxImage), int(rjob.cyImage));
    for (LONG px : {LONG(0), LONG(rjob.cxImage / 3), LONG(rjob.cxImage - 1)})
        for (LONG py : {LONG(0), LONG(rjob.cyImage / 2), LONG(rjob.cyImage - 1)}) {
            const double re = PelToRe(b.xLeft, b.xRight, rjob.cxImage, px);
            const double im = PelToIm(b.yBottom, b.yTop, rjob.cyImage, py);
            const std::uint32_t n = JuliaIterate(re, im, julia.juliaRe, julia.juliaIm, julia.iterations);
            if (rjob.colors.sColors == 256) {
                EXPECT_EQ(ptest::BitmapPel(hbmImage, px, py), ULONG(ColorOfCount(n, julia.iterations, 256)))
                    << px << "," << py;
            }
        }
    Command(IDM_JULIA);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), v0); }, kWait));
    Command(IDM_BACK);
    ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), julia); }, kWait)) << "the history keeps it";
}

}  // namespace

namespace {

// View -> Antialias: a change of view like any other, one pass ending with
// the note and one history entry, with the check mark following the view
// through Back and Forward; the picture differs from the plain one only
// where pels alias (and does there), and Save writes it as shown.
TEST_F(Viewer, AntialiasIsAViewChangeAndTheMenuFollowsIt) {
    const std::string kOff = "[ ]&Antialias=106", kOn = "[x]&Antialias=106";
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find(kOff), std::string::npos);
    const VIEW v0 = CurrentView();
    VIEW v1 = v0;
    v1.antialias = 3;
    Step([&] { Command(IDM_ANTIALIAS); }, v1, Ends::kNote);
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find(kOn), std::string::npos);
    ExpectMenu(true, false, false);  // the default view keeps the antialiasing, as it keeps the colours

    long cDiffer = 0, cWrong = 0;
    for (LONG y = 0; y < rjob.cyImage; y += 3)
        for (LONG x = 0; x < rjob.cxImage; ++x) {
            const ULONG plain = ULONG(ColorOfCount(CountAt(v1, x, y), v1.iterations, v1.colors));
            if (ptest::BitmapPel(hbmImage, x, y) == plain) continue;
            ++cDiffer;
            cWrong += !Blends(v1, x, y);
        }
    EXPECT_GT(cDiffer, 100);
    EXPECT_EQ(cWrong, 0) << "pels blended where nothing aliases";

    TempFolder folder;
    const std::string file = (folder.path / "smooth.png").string();
    WhenFileDialog([&](HWND dlg, const ptest::FileDialogInfo&) { ptest::AnswerFileDialog(dlg, file); });
    ptest::PressKeysToFrame(hwndFrame, "Ctrl+S");
    ASSERT_TRUE(ptest::PumpUntil([&] { return std::filesystem::exists(file); }, kWait));
    QImage image = QImageReader(QString::fromStdString(file)).read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), rjob.cxImage);
    ASSERT_EQ(image.height(), rjob.cyImage);
    long cSaved = 0;
    for (LONG y = 0; y < rjob.cyImage; y++)
        for (LONG x = 0; x < rjob.cxImage; x++)
            cSaved += (ULONG(image.pixel(x, rjob.cyImage - 1 - y)) & 0xFFFFFF) != ptest::BitmapPel(hbmImage, x, y);
    EXPECT_EQ(cSaved, 0) << "saved pels that are not the ones shown";
    EXPECT_EQ(image.text("Antialias").toStdString(), "3");
    EXPECT_NE(image.text("Location").toStdString().find("Antialias: 3\n"), std::string::npos);

    Step([&] { Command(IDM_BACK); }, v0, Ends::kNote);
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find(kOff), std::string::npos);
    ExpectMenu(false, true, false);
    Step([&] { Command(IDM_FORWARD); }, v1, Ends::kNote);
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find(kOn), std::string::npos);
    Step([&] { Command(IDM_ANTIALIAS); }, v0, Ends::kNote);
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find(kOff), std::string::npos);
    ExpectMenu(true, false, false);
}

// The pels of a palette view's image as the render core's colouring makes
// them: the distance reference's count and smooth value through the
// palette, shaded by the estimate (both as the engine keeps them, in
// floats) where the colouring says so, with the pel spacing the render
// thread uses (the double bounds' width over the image's). Counts how many
// of the sampled pels the shading darkened.
::testing::AssertionResult PaletteImageIs(const View& v, int* pcShaded) {
    Colouring colouring;
    if (!ParseColouringText(v.colouring, colouring).empty()) return ::testing::AssertionFailure() << v.colouring;
    const ColourMap map = MakeColourMap(colouring);
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    const DoubleBounds b = DoubleBoundsOf(v, cx, cy);
    const double spacing = std::fabs(b.xRight - b.xLeft) / double(cx);
    *pcShaded = 0;
    for (LONG x = 3; x < cx; x += 37)
        for (LONG y = 2; y < cy; y += 29) {
            const EscapeValue e = MandelSmoothDistance(PelToRe(b.xLeft, b.xRight, cx, x),
                                                       PelToIm(b.yBottom, b.yTop, cy, y), v.iterations);
            const std::uint32_t plain = ColourOf(map, e.count, double(float(e.mu)), v.iterations);
            std::uint32_t want = plain;
            if (colouring.distance && e.count != v.iterations)
                want = ShadeByDistance(plain, double(float(e.distance)), spacing);
            *pcShaded += want != plain;
            if (ptest::BitmapPel(hbmImage, x, y) != want)
                return ::testing::AssertionFailure() << "pel " << x << "," << y << ": " << std::hex
                                                     << ptest::BitmapPel(hbmImage, x, y) << ", expected " << want;
        }
    return ::testing::AssertionSuccess();
}

// View -> Boundary Detail (and its key B) turns distance shading on and off
// in the view's colouring: each toggle is one change of view with one pass
// that ends with a note, the image is the shaded palette's pel for pel, and
// the check mark follows the view through Back. Without a palette the
// command is greyed.
TEST_F(Viewer, BoundaryDetailShadesThePaletteByTheDistance) {
    const std::string item = "Boundary De&tail\tB=107";
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find("*[ ]" + item), std::string::npos) << "greyed without a palette";

    // A stretch of the seahorse valley in the classic palette.
    View plain = CurrentView();
    plain.re = BigFloat(-0.7443, 64);
    plain.im = BigFloat(0.1135, 64);
    plain.scale = BigFloat(2.0e-6, 64);
    plain.colouring = ColouringText(DefaultColouring());
    View shaded = plain;
    Colouring c = DefaultColouring();
    c.distance = true;
    shaded.colouring = ColouringText(c);

    // One change of view, one pass, a note and no box; the menu after it.
    auto change = [&](const std::function<void()>& act, const View& want, const char* mark) {
        const size_t boxes = watch->boxes.size();
        const ULONG completions = cCompletions;
        act();
        ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), want); }, kWait)) << want.colouring;
        ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > completions; }, kWait)) << "no completed pass";
        Idle(250);
        EXPECT_EQ(cCompletions, completions + 1) << "more than one pass";
        EXPECT_EQ(watch->boxes.size(), boxes) << "a box instead of the note";
        EXPECT_NE(ptest::MenuLayout(hwndFrame).find(std::string(mark) + item), std::string::npos)
            << ptest::MenuLayout(hwndFrame);
        int cShaded = 0;
        EXPECT_TRUE(PaletteImageIs(want, &cShaded));
        Colouring wantColouring;
        ASSERT_EQ(ParseColouringText(want.colouring, wantColouring), "");
        if (wantColouring.distance) {
            EXPECT_GT(cShaded, 10) << "the view shows no shading";
        }
    };
    change([&] { SetView(hwndClient, plain, ViewCause::kKeys); }, plain, "|[ ]");
    change([&] { Command(IDM_DISTANCE); }, shaded, "|[x]");
    change([&] { ptest::PressKeysToFrame(hwndFrame, "B"); }, plain, "|[ ]");
    change([&] { Command(IDM_BACK); }, shaded, "|[x]");
    change([&] { Command(IDM_BACK); }, plain, "|[ ]");
}

}  // namespace
