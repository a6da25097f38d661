// What a viewer's users expect, against the real client window procedure,
// platform layer and render thread on the offscreen host (a 1000 x 700
// screen): the frame opens showing the whole image; every change of view
// goes into the history that Back and Forward walk; the wheel zooms about
// the pointer and gathers fast notches into one change; + - and the arrows
// zoom and pan; a drag marks the same rectangle as the two clicks; Copy
// puts the image on the clipboard; dialogs show their texts whole and
// carry the frame's title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <chrono>
#include <cmath>
#include <filesystem>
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
#include "render/job_requests.h"
#include "render/mandel.h"
#include "resources/ids.h"
#include "tests/support/client_window.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/plane.h"
#include "window/core/view_moves.h"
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

VIEW ZoomedAbout(VIEW v, LONG x, LONG y, double factor) {
    PlaneRange re = ZoomAbout(v.xLeft, v.xRight, x, rjob.cxImage, factor);
    PlaneRange im = ZoomAbout(v.yBottom, v.yTop, y, rjob.cyImage, factor);
    v.xLeft = re.lower, v.xRight = re.upper, v.yBottom = im.lower, v.yTop = im.upper;
    return v;
}

::testing::AssertionResult SameBounds(const VIEW& got, const VIEW& want) {
    if (SameView(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "view " << got.xLeft << " " << got.xRight << " " << got.yBottom << " " << got.yTop
           << " / " << got.usIterations << " / " << got.sColors << ", expected " << want.xLeft << " "
           << want.xRight << " " << want.yBottom << " " << want.yTop << " / " << want.usIterations
           << " / " << want.sColors;
}

class Viewer : public ::testing::Test {
protected:
    ULONG flFrame = 0x4C3F;
    HWND hwndFrame = 0;
    HWND hwndClient = 0;
    std::shared_ptr<BoxWatch> watch = std::make_shared<BoxWatch>();
    std::set<std::string> tidsOpened;  // threads the window's creation started

    void SetUp() override {
        rjob.bounds.xLeft = -2.25;
        rjob.bounds.xRight = 1.75;
        rjob.bounds.yBottom = -1.5;
        rjob.bounds.yTop = 1.5;
        WatchBoxes(watch);
        std::set<std::string> before = Threads();
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "Korvidax", "KORVIDAX", 0,
                                       0, 1, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        for (const std::string& tid : Threads())
            if (!before.count(tid)) tidsOpened.insert(tid);
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsShown(hwndFrame) && rjob.cxClient > 0; }, kWait));
        ASSERT_TRUE(AwaitBoxes(1)) << "the first image";
        // The frame takes the keyboard (its menu keys only work then).
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsActive(hwndFrame); }, kWait));
    }

    void TearDown() override {
        watch->stop = true;
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        // The render thread may still be on its way out; the next test's
        // window must not meet it (it would take the next pass request as
        // its own).
        auto gone = [&] {
            std::set<std::string> now = Threads();
            for (const std::string& tid : tidsOpened)
                if (now.count(tid)) return false;
            return true;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!gone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(gone()) << "the render thread did not end";
    }

    static std::set<std::string> Threads() {
        std::set<std::string> tids;
        for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) tids.insert(e.path().filename());
        return tids;
    }

    bool AwaitBoxes(size_t n) {
        return ptest::PumpUntil([&] { return watch->boxes.size() >= n; }, kWait);
    }
    void Idle(int ms) { ptest::PumpUntil([] { return false; }, ms); }

    // Runs one change and checks that it starts exactly one new pass: one
    // completion follows and nothing after it, and the finished image is
    // that of the view the change should give.
    void Step(const std::function<void()>& change, const VIEW& want) {
        size_t n = watch->boxes.size();
        change();
        ASSERT_TRUE(ptest::PumpUntil([&] { return SameView(CurrentView(), want); }, kWait))
            << SameBounds(CurrentView(), want).message();
        ASSERT_TRUE(AwaitBoxes(n + 1)) << "no completed pass";
        Idle(250);
        EXPECT_EQ(watch->boxes.size(), n + 1) << "more than one pass";
        EXPECT_TRUE(ImageIs(want));
    }

    // A sample of the off-screen image against the render core's colours.
    ::testing::AssertionResult ImageIs(const VIEW& v) {
        for (LONG x : {0, 1, rjob.cxImage / 3, rjob.cxImage - 1})
            for (LONG y : {0, 7, rjob.cyImage / 2, rjob.cyImage - 1}) {
                double re = PelToRe(v.xLeft, v.xRight, rjob.cxImage, x);
                double im = PelToIm(v.yBottom, v.yTop, rjob.cyImage, y);
                ULONG want = ULONG(ColorOfCount(MandelIterate(re, im, v.usIterations), v.usIterations, v.sColors));
                if (v.sColors == 256 && ptest::BitmapPel(hbmImage, x, y) != want)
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
    VIEW v1 = v0;
    PlaneRange re = ZoomRange(v0.xLeft, v0.xRight, x1, x2, rjob.cxImage);
    PlaneRange im = ZoomRange(v0.yBottom, v0.yTop, y1, y2, rjob.cyImage);
    v1.xLeft = re.lower, v1.xRight = re.upper, v1.yBottom = im.lower, v1.yTop = im.upper;
    Step([&] { TwoClickZoom(x1, y1, x2, y2); }, v1);
    ExpectMenu(true, false, true);

    VIEW v2 = v1;
    v2.usIterations = 200;
    Step(
        [&] {
            WhenDialog([](HWND dlg) {
                ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "200");
                ptest::ClickItem(dlg, DID_OK);
            });
            Command(IDM_ITERATIONS);
        },
        v2);

    VIEW v3 = ZoomedAbout(v2, 300, 200, 0.5);
    Step([&] { ptest::WheelAt(hwndClient, 300, 200, 1); }, v3);
    ExpectMenu(true, false, true);

    Step([&] { Command(IDM_BACK); }, v2);
    ExpectMenu(true, true, true);
    Step([&] { ptest::PressKeysToFrame(hwndFrame, "Alt+Left"); }, v1);
    Step([&] { Command(IDM_FORWARD); }, v2);
    ExpectMenu(true, true, true);

    // A new change clears Forward; Default View is a change like any other
    // and can be gone back from.
    VIEW v4 = v2;
    v4.sColors = 16;
    Step(
        [&] {
            WhenDialog([](HWND dlg) {
                ptest::ClickItem(dlg, IDC_16COLORS);
                ptest::ClickItem(dlg, DID_OK);
            });
            Command(IDM_COLORS);
        },
        v4);
    ExpectMenu(true, false, true);
    Step([&] { ptest::PressKeysToFrame(hwndFrame, "Home"); }, v0);
    ExpectMenu(true, false, false);
    Step([&] { Command(IDM_BACK); }, v4);

    // A dialog closed without a change, or cancelled, records nothing.
    size_t n = watch->boxes.size();
    WhenDialog([](HWND dlg) { ptest::ClickItem(dlg, DID_CANCEL); });
    Command(IDM_COORDS);
    Idle(300);
    EXPECT_EQ(watch->boxes.size(), n);
    Step([&] { Command(IDM_BACK); }, v2);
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

// The point under the pointer stays there; fast notches are one change.
TEST_F(Viewer, TheWheelZoomsAboutThePointer) {
    const VIEW v0 = CurrentView();
    const LONG x = 731, y = 123;
    double re0 = PelToPlane(x, v0.xLeft, v0.xRight, rjob.cxImage);
    double im0 = PelToPlane(y, v0.yBottom, v0.yTop, rjob.cyImage);
    ptest::WheelAt(hwndClient, x, y, 1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), v0); }, kWait));
    VIEW v1 = CurrentView();
    EXPECT_DOUBLE_EQ(v1.xRight - v1.xLeft, (v0.xRight - v0.xLeft) / 2);
    EXPECT_NEAR(PelToPlane(x, v1.xLeft, v1.xRight, rjob.cxImage), re0, 1e-15);
    EXPECT_NEAR(PelToPlane(y, v1.yBottom, v1.yTop, rjob.cyImage), im0, 1e-15);

    // One back: twice as far again, about the same point.
    ptest::WheelAt(hwndClient, x, y, -1);
    ASSERT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), v1); }, kWait));
    VIEW v2 = CurrentView();
    EXPECT_DOUBLE_EQ(v2.xRight - v2.xLeft, v0.xRight - v0.xLeft);
    EXPECT_NEAR(PelToPlane(x, v2.xLeft, v2.xRight, rjob.cxImage), re0, 1e-15);

    // Three fast notches: one change straight to the view of all three, one
    // pass, one entry in the history.
    AwaitBoxes(watch->boxes.size() + 1);
    Idle(200);
    size_t n = watch->boxes.size();
    VIEW want = ZoomedAbout(ZoomedAbout(ZoomedAbout(v2, x, y, 0.5), x, y, 0.5), x, y, 0.5);
    std::vector<VIEW> seen;
    ptest::WheelAt(hwndClient, x, y, 3);
    ptest::PumpUntil(
        [&] {
            VIEW now = CurrentView();
            if (!SameView(now, seen.empty() ? v2 : seen.back())) seen.push_back(now);
            return watch->boxes.size() > n;
        },
        kWait);
    Idle(300);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(SameBounds(seen[0], want));
    EXPECT_EQ(watch->boxes.size(), n + 1);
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
    ASSERT_TRUE(ptest::PumpUntil([&] { return rjob.cxClient == 600 && rjob.cyClient == 400; }, kWait));
    const LONG cx = 600, cy = 400 - rjob.cyStatus;
    struct {
        const char* key;
        std::function<VIEW(VIEW)> move;
    } const cases[] = {
        {"+", [&](VIEW v) { return ZoomedAbout(v, cx / 2, cy / 2, 0.5); }},
        {"-", [&](VIEW v) { return ZoomedAbout(v, cx / 2, cy / 2, 2.0); }},
        {"Right", [&](VIEW v) { PlaneRange r = PanBy(v.xLeft, v.xRight, cx, rjob.cxImage, 0.25); v.xLeft = r.lower, v.xRight = r.upper; return v; }},
        {"Left", [&](VIEW v) { PlaneRange r = PanBy(v.xLeft, v.xRight, cx, rjob.cxImage, -0.25); v.xLeft = r.lower, v.xRight = r.upper; return v; }},
        {"Up", [&](VIEW v) { PlaneRange r = PanBy(v.yBottom, v.yTop, cy, rjob.cyImage, 0.25); v.yBottom = r.lower, v.yTop = r.upper; return v; }},
        {"Down", [&](VIEW v) { PlaneRange r = PanBy(v.yBottom, v.yTop, cy, rjob.cyImage, -0.25); v.yBottom = r.lower, v.yTop = r.upper; return v; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        VIEW want = c.move(CurrentView());
        Step([&] { ptest::PressKeysToFrame(hwndFrame, c.key); }, want);
    }
    // A quarter of the visible part: with the default view's 4.0 over 1000
    // pels, 600 of them shown, Right moves by 0.6.
    EXPECT_NEAR(cases[2].move({-2.25, 1.75, -1.5, 1.5, 500, 256}).xLeft, -1.65, 1e-12);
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
// the field's own font; the dialog carries the frame's title.
TEST_F(Viewer, DialogFieldsShowTheirTextsWhole) {
    DosEnterCritSec();
    rjob.bounds.xLeft = -8.8888888;
    rjob.bounds.xRight = 1.75;
    rjob.bounds.yBottom = -0.0000001;
    rjob.bounds.yTop = 8.8888888;
    rjob.usIterations = 65535;
    DosExitCritSec();
    struct {
        USHORT idm;
        std::vector<USHORT> fields;
    } const cases[] = {
        {IDM_COORDS, {IDC_REAL_MIN, IDC_REAL_MAX, IDC_IMAG_MIN, IDC_IMAG_MAX}},
        {IDM_ITERATIONS, {IDC_ITERATIONS}},
    };
    for (const auto& c : cases) {
        bool fSeen = false;
        WhenDialog([&](HWND dlg) {
            fSeen = true;
            EXPECT_EQ(ptest::HostTitle(dlg), "KORVIDAX");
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
    EXPECT_EQ(image.text("xLeft").toStdString(), "-2.25");
    EXPECT_EQ(image.text("xRight").toStdString(), "1.75");
    EXPECT_EQ(image.text("yBottom").toStdString(), "-1.5");
    EXPECT_EQ(image.text("yTop").toStdString(), "1.5");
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

// Saving during a pass saves the image as it stands and the pass goes on.
TEST_F(Viewer, SaveDuringAPassLeavesThePassRunning) {
    // A view that takes far longer than the test: across the main
    // cardioid's edge, slow pels that repeat no iterate within the limit
    // among escaping ones of many colours, where the finer passes keep
    // changing the picture.
    DosEnterCritSec();
    rjob.bounds = {0.374088, 0.374288, 0.193311, 0.193511};
    rjob.usIterations = 65535;
    RequestNewPass(&rjob, hwndClient);
    DosExitCritSec();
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
