// The Options commands and their dialogs, run through the real client
// window procedure, the real platform layer and the real render thread.
// The test acts inside the modal loops with ptest::Later callbacks and
// drives the dialogs with real mouse and key events.
//
// The render thread works on a view that lies wholly inside the set but
// outside the shortcut regions, with the highest iteration limit, so that
// every point costs the full 65535 iterations and no image completes while
// the tests run. Its progress is made visible by "ink": the test fills the
// off-screen image with a colour the view never produces and watches the
// render thread paint over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/command.h"
#include "platform/testing/testing.h"
#include "render/job.h"
#include "resources/ids.h"
#include "window/client.h"
#include "window/client_internal.h"

namespace {

using namespace std::chrono_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Just within the main cardioid's edge, outside the shortcut's box, where
// no orbit repeats an iterate within 65535 steps: a slow pass.
constexpr double kSlowView[4] = {0.374067, 0.374117, 0.193393, 0.193443};

HWND hwndFrame;
HWND hwndClient;
ULONG ulErased;  // the off-screen image's pel value after GpiErase
constexpr ULONG kBlack = 0x000000;

void SetView(const double (&v)[4]) {
    rjob.bounds.xLeft = v[0];
    rjob.bounds.xRight = v[1];
    rjob.bounds.yBottom = v[2];
    rjob.bounds.yTop = v[3];
}

// A restart request as the zoom and the dialogs make it. Caller holds the
// critical section.
void RequestPass() {
    rjob.fRestart = 1;
    DosSemClear(&rjob.semStart);
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Waits until the render thread has taken up the last request and a pass
// is under way (it clears fRestart as it begins one).
void AwaitPass() { ASSERT_TRUE(WaitUntil([] { return rjob.fRestart == 0; }, 2000ms)) << "no new pass"; }

// ------------------------------------------------------------ the window

class ProgramWindow : public ::testing::Environment {
public:
    void SetUp() override {
        // The tests need a pass that lasts for the whole run (minutes at
        // the slow view) and that is seen going on block by block after a
        // dialog: the render thread computes alone, without the workers that
        // would finish the pass in a second.
        setenv("KORVIDAX_THREADS", "1", 1);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "Korvidax", ClientWndProc, CS_SIZEREDRAW, 0));
        SetView(kSlowView);
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                   FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "Korvidax", nullptr, 0, 0,
                                       ID_RESOURCE, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_NE(hwndClient, 0u);

        // The slowest limit, and the erase colour of the off-screen image.
        DosEnterCritSec();
        rjob.usIterations = 65535;
        GpiErase(rjob.hpsMemory);
        ulErased = ptest::BitmapPel(hbmImage, 0, 0);
        RequestPass();
        DosExitCritSec();
        ASSERT_NE(ulErased, kBlack) << "the erased image must differ from the set's colour";
        ASSERT_TRUE(ptest::PumpUntil([] { return rjob.cxClient > 64 && rjob.cyClient > 64; }, 5000));
        ptest::PumpUntil([] { return false; }, 200);  // the first paints
    }
    void TearDown() override {
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

private:
    HMQ hmq = 0;
};

::testing::Environment* const envWindow = ::testing::AddGlobalTestEnvironment(new ProgramWindow);

// ------------------------------------------------------------ ink

// Fills the whole off-screen image with the ink colour and returns the pel
// value it took. Caller holds the critical section.
ULONG InkImage() {
    GpiSetColor(rjob.hpsMemory, rjob.colors.sColors == 256 ? 0x00FF00FF : CLR_PINK);
    POINTL aptl[2] = {{0, 0}, {rjob.cxImage, rjob.cyImage}};
    GpiBitBlt(rjob.hpsMemory, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
    ULONG ulInk = ptest::BitmapPel(hbmImage, 0, 0);
    EXPECT_NE(ulInk, kBlack);
    EXPECT_NE(ulInk, ulErased);
    return ulInk;
}

struct PelCount {
    long ink = 0, black = 0, erased = 0, other = 0;
};

// Counts the image's pels by kind over every row and every fourth column.
// Caller holds the critical section.
PelCount CountPels(ULONG ulInk) {
    PelCount n;
    for (LONG y = 0; y < rjob.cyImage; y++) {
        for (LONG x = 0; x < rjob.cxImage; x += 4) {
            ULONG p = ptest::BitmapPel(hbmImage, x, y);
            if (p == ulInk) n.ink++;
            else if (p == kBlack) n.black++;
            else if (p == ulErased) n.erased++;
            else n.other++;
        }
    }
    return n;
}

// Inks the image and reports how many sampled pels the render thread has
// painted over after the given time. Runs on the window thread, from a
// test or from inside a modal loop: whatever holds the critical section
// around it stays in force.
long PelsPaintedOver(std::chrono::milliseconds wait) {
    DosEnterCritSec();
    ULONG ulInk = InkImage();
    DosExitCritSec();
    std::this_thread::sleep_for(wait);
    DosEnterCritSec();
    PelCount n = CountPels(ulInk);
    DosExitCritSec();
    EXPECT_EQ(n.other, 0);
    return n.black + n.erased + n.other;
}

// Inverts a patch of the client's image area; only a repaint (which copies
// the off-screen image) makes it match the image again. Caller holds the
// critical section, so no band copy touches it meanwhile.
constexpr RECTL kPatch = {0, 0, 8, 8};
void InvertPatch() { WinInvertRect(rjob.hpsWindow, &kPatch); }
// Shows the image's pels in the patch first, as a band copy would, so that
// the inverted patch differs from the image in every pel.
void CopyAndInvertPatch() {
    POINTL aptl[3] = {{kPatch.xLeft, kPatch.yBottom}, {kPatch.xRight, kPatch.yTop}, {kPatch.xLeft, kPatch.yBottom}};
    GpiBitBlt(rjob.hpsWindow, rjob.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_OR);
    InvertPatch();
}
bool PatchShowsImage() {
    for (LONG y = kPatch.yBottom; y < kPatch.yTop; y++)
        for (LONG x = kPatch.xLeft; x < kPatch.xRight; x++)
            if (ptest::WindowPel(hwndClient, x, y) != ptest::BitmapPel(hbmImage, x, y)) return false;
    return true;
}

// ------------------------------------------------------------ modal steps

int generation = 0;  // of the current command; stale steps and watchdogs give up

// Runs act(hwnd) inside the modal loop once the innermost modal window is
// a dialog (msgBox false) or a message box (msgBox true).
void WhenModal(bool msgBox, std::function<void(HWND)> act, int tries = 1000) {
    int gen = generation;
    ptest::Later(
        [=] {
            if (gen != generation) return;
            HWND h = ptest::ActiveModal();
            ptest::MessageBoxInfo info;
            if (h && ptest::QueryMessageBox(h, &info) == msgBox) {
                act(h);
            } else if (tries > 0) {
                WhenModal(msgBox, act, tries - 1);
            } else {
                ADD_FAILURE() << "no " << (msgBox ? "message box" : "dialog") << " appeared";
            }
        },
        5);
}

// Runs the Options command idm as the menu sends it and returns the client
// procedure's result. inDialog runs inside the dialog's modal loop and
// must close it (a watchdog cancels a dialog left open).
MRESULT RunCommand(USHORT idm, std::function<void(HWND)> inDialog) {
    int gen = ++generation;
    WhenModal(false, inDialog);
    ptest::Later(
        [gen] {
            if (gen != generation) return;
            ADD_FAILURE() << "the dialog was left open";
            while (HWND h = ptest::ActiveModal()) {
                ptest::MessageBoxInfo info;
                if (ptest::QueryMessageBox(h, &info)) ptest::CloseMessageBox(h);
                else WinDismissDlg(h, FALSE);
            }
        },
        10000);
    MRESULT mr = WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(idm), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    ++generation;
    return mr;
}

std::string ItemText(HWND hwndDlg, ULONG id) {
    char sz[64];
    WinQueryDlgItemText(hwndDlg, id, sizeof sz, sz);
    return sz;
}

bool Checked(HWND hwndDlg, ULONG id) {
    return WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID) != 0;
}

// ------------------------------------------------------------ restart signal

struct Outcome {
    MRESULT mr = 1;
    bool fRestart = false;        // flag set when the command returned
    bool semStartCleared = false; // semStart released
    bool repainted = false;       // the whole client was repainted
};

// Runs a command while the test holds the critical section as well, so the
// render thread is still held when the command returns and the signal can
// be read before the thread acts on it. semStart is set first, as after a
// completed image, so that its release shows.
Outcome RunHeld(USHORT idm, std::function<void(HWND)> inDialog) {
    Outcome o;
    DosEnterCritSec();
    EXPECT_EQ(rjob.fRestart, 0) << "a pass must be running";
    DosSemSet(&rjob.semStart);
    CopyAndInvertPatch();
    EXPECT_FALSE(PatchShowsImage());
    o.mr = RunCommand(idm, std::move(inDialog));
    o.fRestart = rjob.fRestart == 1;
    o.semStartCleared = rjob.semStart.load() == 0;
    o.repainted = ptest::PumpUntil(PatchShowsImage, 300);
    if (!o.repainted) InvertPatch();
    DosSemClear(&rjob.semStart);  // as it is while a pass runs
    DosExitCritSec();
    return o;
}

void ExpectRestart(const Outcome& o) {
    EXPECT_EQ(o.mr, 0u);
    EXPECT_TRUE(o.fRestart);
    EXPECT_TRUE(o.semStartCleared);
    EXPECT_TRUE(o.repainted);

    // The render thread abandons its pass and begins a new one on an
    // erased image with blocks of 64. Caught early in that first size, the
    // image is a run of whole 64-pel blocks in raster order (bands from the
    // bottom, each from the left) followed by erased blocks only. The first
    // size takes a few milliseconds even on one computing thread, so a look
    // that a loaded machine delays finds it complete: the request is then
    // made again, as the commands make it, until a look comes in time.
    int cDrawn = 0, cErased = 0, cMixed = 0;
    bool fOrdered = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            DosEnterCritSec();
            RequestPass();
            DosExitCritSec();
        }
        // Looks as soon as the pass is prepared: polls under the section,
        // with a short busy pause between polls (a yield on a loaded
        // machine can sleep through the whole first size).
        for (auto end = std::chrono::steady_clock::now() + 2000ms;;) {
            DosEnterCritSec();
            if (rjob.fRestart == 0 || std::chrono::steady_clock::now() > end) break;
            DosExitCritSec();
            for (auto t = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t < 20us;) {
            }
        }
        EXPECT_EQ(rjob.fRestart, 0) << "no new pass";
        cDrawn = cErased = cMixed = 0;
        fOrdered = true;
        for (LONG y = 0; y < rjob.cyImage; y += 64) {
            for (LONG x = 0; x < rjob.cxImage; x += 64) {
                LONG x1 = std::min<LONG>(x + 63, rjob.cxImage - 1);
                LONG y1 = std::min<LONG>(y + 63, rjob.cyImage - 1);
                ULONG p = ptest::BitmapPel(hbmImage, x, y);
                bool fWhole = ptest::BitmapPel(hbmImage, x1, y) == p && ptest::BitmapPel(hbmImage, x, y1) == p &&
                              ptest::BitmapPel(hbmImage, x1, y1) == p &&
                              ptest::BitmapPel(hbmImage, (x + x1) / 2, (y + y1) / 2) == p;
                if (!fWhole || (p != kBlack && p != ulErased)) cMixed++;
                else if (p == ulErased) cErased++;
                else if (cErased) fOrdered = false;
                else cDrawn++;
            }
        }
        DosExitCritSec();
        if (cErased > 0 || cMixed > 0 || !fOrdered) break;  // caught in the first size, or wrong
    }
    EXPECT_EQ(cMixed, 0);
    EXPECT_TRUE(fOrdered) << "a block drawn after an erased one";
    EXPECT_GT(cErased, 0) << "the image was not erased (or the new pass was caught too late)";
}

void ExpectNoRestart(const Outcome& o) {
    EXPECT_EQ(o.mr, 0u);
    EXPECT_FALSE(o.fRestart);
    EXPECT_FALSE(o.semStartCleared);
    EXPECT_FALSE(o.repainted);
}

// ------------------------------------------------------------ fixture

class Options : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ptest::ActiveModal(), 0u);
        DosEnterCritSec();
        SetView(kSlowView);
        rjob.usIterations = 65535;
        rjob.colors.f16Colors = 1;
        rjob.colors.f256Colors = 1;
        rjob.colors.sColors = 256;
        RequestPass();
        DosExitCritSec();
        AwaitPass();
    }
};

// ------------------------------------------------------------ Coordinates

TEST_F(Options, CoordinatesShowTheBoundsAtOpening) {
    struct {
        double bounds[4];
        const char* texts[4];
    } const cases[] = {
        {{-2.25, 1.75, -1.5, 1.5}, {"-2.2500000", " 1.7500000", "-1.5000000", " 1.5000000"}},
        {{0.123456789, -1e31, kInf, -kInf}, {" 0.1234568", "-1e+31", "       inf", "      -inf"}},
    };
    for (const auto& c : cases) {
        AwaitPass();
        DosEnterCritSec();  // the render thread never sees these bounds
        SetView(c.bounds);
        Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
            for (int i = 0; i < 4; i++) EXPECT_EQ(ItemText(dlg, IDC_REAL_MIN + i), c.texts[i]);
            ptest::ClickItem(dlg, DID_CANCEL);
        });
        ExpectNoRestart(o);
        SetView(kSlowView);
        DosExitCritSec();
    }
}

// Each row is one opening: the four texts typed, the four bounds OK stores.
// Only whole finite numbers in the C locale's form are taken; reversed
// bounds are, and mirror the picture.
TEST_F(Options, CoordinatesOkStoresWhatTheTextsRead) {
    const std::string over39 = "1" + std::string(38, '0') + "5";  // 40th character not read
    struct {
        std::string texts[4];
        double bounds[4];
    } const cases[] = {
        {{"1.5E2", "-0.75", ".5", "-.5"}, {150.0, -0.75, 0.5, -0.5}},
        {{"  2. ", "+4", "1e-400", "   -3"}, {2.0, 4.0, 0.0, -3.0}},
        {{over39, "-1e+31", "0.1", "-0.7436438870371"}, {1e38, -1e31, 0.1, -0.7436438870371}},
    };
    for (const auto& c : cases) {
        AwaitPass();
        DosEnterCritSec();  // these views are fast: the render thread never sees them
        Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
            for (int i = 0; i < 4; i++) ptest::ReplaceItemText(dlg, IDC_REAL_MIN + i, c.texts[i]);
            ptest::ClickItem(dlg, DID_OK);
        });
        EXPECT_EQ(rjob.bounds.xLeft, c.bounds[0]) << c.texts[0];
        EXPECT_EQ(rjob.bounds.xRight, c.bounds[1]) << c.texts[1];
        EXPECT_EQ(rjob.bounds.yBottom, c.bounds[2]) << c.texts[2];
        EXPECT_EQ(rjob.bounds.yTop, c.bounds[3]) << c.texts[3];
        SetView(kSlowView);
        DosExitCritSec();
        EXPECT_EQ(o.mr, 0u);
        EXPECT_TRUE(o.fRestart && o.semStartCleared && o.repainted);
    }
}

// What a refused OK leaves: the message box that said why, and the dialog
// still open with the focus on the field in question, its text selected.
struct Refusal {
    ptest::MessageBoxInfo box;
    bool fOpenAfter = false;
    bool fFocused = false;
    std::string selected;
    std::string shown;
};

// Types the texts into the fields from idFirst on, presses OK, closes the
// message box that follows, looks at field idField and then cancels (or,
// with then, runs it to end the dialog).
Refusal RunRefused(USHORT idm, USHORT idFirst, const std::vector<std::string>& texts, USHORT idField,
                   Outcome* po, std::function<void(HWND)> then = nullptr) {
    Refusal r;
    *po = RunHeld(idm, [&](HWND dlg) {
        for (size_t i = 0; i < texts.size(); i++) ptest::ReplaceItemText(dlg, USHORT(idFirst + i), texts[i]);
        WhenModal(true, [&](HWND box) {
            ptest::QueryMessageBox(box, &r.box);
            ptest::CloseMessageBox(box);
        });
        ptest::ClickItem(dlg, DID_OK);  // returns once the box has closed
        r.fOpenAfter = ptest::ActiveModal() == dlg;
        // The dialog is active again once the host has handed it back the keyboard.
        r.fFocused = ptest::PumpUntil(
            [&] { return WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(dlg, idField); }, 2000);
        r.selected = ptest::ItemSelectedText(dlg, idField);
        r.shown = ItemText(dlg, idField);
        if (then)
            then(dlg);
        else
            ptest::ClickItem(dlg, DID_CANCEL);
    });
    return r;
}

// A field that is not a finite number, or bounds without width or height,
// are refused: nothing is written, and the dialog stays open.
TEST_F(Options, CoordinatesRefuseWhatIsNotAView) {
    struct {
        std::vector<std::string> texts;  // for the fields from Real Min on
        USHORT idField;                  // the field selected afterwards
        const char* message;
    } const cases[] = {
        {{"abc"}, IDC_REAL_MIN, "Not a finite number: abc"},
        {{""}, IDC_REAL_MIN, "Not a finite number: "},
        {{"-2", "1,5"}, IDC_REAL_MAX, "Not a finite number: 1,5"},
        {{"-2", "1", "2x"}, IDC_IMAG_MIN, "Not a finite number: 2x"},
        {{"-2", "1", "-1", "inf"}, IDC_IMAG_MAX, "Not a finite number: inf"},
        {{"nan"}, IDC_REAL_MIN, "Not a finite number: nan"},
        {{"1e400"}, IDC_REAL_MIN, "Not a finite number: 1e400"},
        {{"0x10"}, IDC_REAL_MIN, "Not a finite number: 0x10"},
        {{"1.5", "1.50"}, IDC_REAL_MAX, "The view has no width"},
        {{"-2", "1", "0.25", " 0.25"}, IDC_IMAG_MAX, "The view has no height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        AwaitPass();
        Outcome o;
        Refusal r = RunRefused(IDM_COORDS, IDC_REAL_MIN, c.texts, c.idField, &o);
        EXPECT_EQ(r.box.text, c.message);
        EXPECT_EQ(r.box.caption, "Korvidax Set");
        EXPECT_EQ(r.box.style, 0x4020u);
        EXPECT_TRUE(r.fOpenAfter);
        EXPECT_TRUE(r.fFocused);
        EXPECT_FALSE(r.shown.empty() && !r.selected.empty());
        EXPECT_EQ(r.selected, r.shown);
        ExpectNoRestart(o);
        EXPECT_EQ(rjob.bounds.xLeft, kSlowView[0]);
        EXPECT_EQ(rjob.bounds.xRight, kSlowView[1]);
        EXPECT_EQ(rjob.bounds.yBottom, kSlowView[2]);
        EXPECT_EQ(rjob.bounds.yTop, kSlowView[3]);
    }
}

TEST_F(Options, CoordinatesOkAfterAnEditRestarts) {
    const double kOther[4] = {-0.13, -0.11, 0.735, 0.755};
    Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
        for (int i = 0; i < 4; i++) ptest::ReplaceItemText(dlg, IDC_REAL_MIN + i, std::to_string(kOther[i]));
        ptest::ClickItem(dlg, DID_OK);
    });
    EXPECT_EQ(rjob.bounds.xLeft, kOther[0]);
    EXPECT_EQ(rjob.bounds.xRight, kOther[1]);
    EXPECT_EQ(rjob.bounds.yBottom, kOther[2]);
    EXPECT_EQ(rjob.bounds.yTop, kOther[3]);
    ExpectRestart(o);
}

// Opening and pressing OK re-reads the shown texts: after a zoom the bounds
// come back rounded to seven decimals; huge bounds survive, infinite ones
// are refused.
TEST_F(Options, CoordinatesOkWithoutAnEditRoundsToSevenDecimals) {
    // A real zoom: double-click one corner, click the other.
    double before[4] = {rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop};
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, 101, 77);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, 101, 77);
    ptest::MouseAt(hwndClient, ptest::Mouse::DoubleClick, 101, 77);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, 101, 77);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, 2000)) << "no selection";
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 203, 161);
    ASSERT_TRUE(ptest::PumpUntil([] { return ptlCurrent.x == 203; }, 2000));
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, 233, 181);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, 233, 181);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, 2000));
    ASSERT_NE(rjob.bounds.xLeft, before[0]) << "no zoom";
    ptest::PumpUntil([] { return false; }, 50);  // its repaint
    AwaitPass();

    double zoomed[4] = {rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop};
    Outcome o = RunHeld(IDM_COORDS, [](HWND dlg) { ptest::ClickItem(dlg, DID_OK); });
    double after[4] = {rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop};
    int cChanged = 0;
    for (int i = 0; i < 4; i++) {
        EXPECT_LE(std::abs(after[i] - zoomed[i]), 0.5e-7) << i;
        double scaled = after[i] * 1e7;
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6) << after[i];
        cChanged += after[i] != zoomed[i];
    }
    EXPECT_GT(cChanged, 0) << "the zoom gave bounds with more than seven decimals";
    ExpectRestart(o);

    // Bounds too large for fixed point are kept exactly.
    const double kHuge[4] = {-1e31, 1.2345678901234567e300, -1.5, 1.5};
    DosEnterCritSec();
    SetView(kHuge);
    RunHeld(IDM_COORDS, [](HWND dlg) { ptest::PressKey(ptest::Key::Enter); (void)dlg; });
    EXPECT_EQ(rjob.bounds.xLeft, kHuge[0]);
    EXPECT_EQ(rjob.bounds.xRight, kHuge[1]);
    EXPECT_EQ(rjob.bounds.yBottom, kHuge[2]);
    EXPECT_EQ(rjob.bounds.yTop, kHuge[3]);
    SetView(kSlowView);
    DosExitCritSec();
    // An infinite bound shows as "inf", which OK refuses.
    AwaitPass();
    const double kInfinite[4] = {-1.0, 1.0, -kInf, kInf};
    DosEnterCritSec();
    SetView(kInfinite);
    Outcome o2;
    Refusal r = RunRefused(IDM_COORDS, IDC_REAL_MIN, {}, IDC_IMAG_MIN, &o2);
    EXPECT_EQ(r.box.text, "Not a finite number: -inf");
    EXPECT_TRUE(r.fOpenAfter && r.fFocused);
    ExpectNoRestart(o2);
    EXPECT_EQ(rjob.bounds.yBottom, -kInf);
    SetView(kSlowView);
    DosExitCritSec();
}

// Cancel writes nothing and requests nothing: the pass that was under way
// goes on from where it stopped (no erase: the ink is painted over only
// where the thread draws next).
TEST_F(Options, CancelAfterAnEditChangesNothing) {
    struct {
        USHORT idm;
        std::function<void(HWND)> edit;
    } const cases[] = {
        {IDM_COORDS,
         [](HWND dlg) {
             for (int i = 0; i < 4; i++) ptest::ReplaceItemText(dlg, IDC_REAL_MIN + i, "0.25");
         }},
        {IDM_COLORS, [](HWND dlg) { ptest::ClickItem(dlg, IDC_2COLORS); }},
        {IDM_ITERATIONS, [](HWND dlg) { ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "77"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idm);
        ptest::PumpUntil([] { return false; }, 30);  // let the pass get going
        DosEnterCritSec();
        ULONG ulInk = InkImage();
        Outcome o = RunHeld(c.idm, [&](HWND dlg) {
            c.edit(dlg);
            ptest::ClickItem(dlg, DID_CANCEL);
        });
        DosExitCritSec();
        ExpectNoRestart(o);
        EXPECT_EQ(rjob.bounds.xLeft, kSlowView[0]);
        EXPECT_EQ(rjob.bounds.xRight, kSlowView[1]);
        EXPECT_EQ(rjob.bounds.yBottom, kSlowView[2]);
        EXPECT_EQ(rjob.bounds.yTop, kSlowView[3]);
        EXPECT_EQ(rjob.colors.sColors, 256);
        EXPECT_EQ(rjob.usIterations, 65535);

        // Soon after the release: a new pass would have erased all ink at
        // once; the pass that goes on paints over it block by block.
        PelCount n;
        for (int i = 0; i < 400 && n.black == 0; i++) {
            std::this_thread::sleep_for(2ms);
            DosEnterCritSec();
            n = CountPels(ulInk);
            DosExitCritSec();
        }
        EXPECT_EQ(n.erased, 0) << "the image was erased: a new pass began";
        EXPECT_GT(n.black, 0) << "the pass did not go on";
        EXPECT_GT(n.ink, 0);
    }
}

// ------------------------------------------------------------ all three

TEST_F(Options, OkWithoutAnEditWritesTheSameAndRestarts) {
    for (USHORT idm : {IDM_COORDS, IDM_COLORS, IDM_ITERATIONS}) {
        SCOPED_TRACE(idm);
        AwaitPass();
        Outcome o = RunHeld(idm, [](HWND dlg) { ptest::ClickItem(dlg, DID_OK); });
        EXPECT_EQ(rjob.bounds.xLeft, kSlowView[0]);
        EXPECT_EQ(rjob.bounds.xRight, kSlowView[1]);
        EXPECT_EQ(rjob.bounds.yBottom, kSlowView[2]);
        EXPECT_EQ(rjob.bounds.yTop, kSlowView[3]);
        EXPECT_EQ(rjob.colors.sColors, 256);
        EXPECT_EQ(rjob.usIterations, 65535);
        ExpectRestart(o);
    }
}

// The editing dialogs hold the render thread for as long as they are open;
// the About box does not.
TEST_F(Options, OnlyTheEditingDialogsHoldTheRenderThread) {
    for (USHORT idm : {IDM_COORDS, IDM_COLORS, IDM_ITERATIONS, IDM_ABOUT}) {
        SCOPED_TRACE(idm);
        long cPainted = -1;
        RunCommand(idm, [&](HWND dlg) {
            cPainted = PelsPaintedOver(300ms);
            ptest::ClickItem(dlg, idm == IDM_ABOUT ? DID_OK : DID_CANCEL);
        });
        if (idm == IDM_ABOUT)
            EXPECT_GT(cPainted, 0);
        else
            EXPECT_EQ(cPainted, 0);
        // Closed again, the thread runs on.
        EXPECT_GT(PelsPaintedOver(300ms), 0);
    }
}

// ------------------------------------------------------------ Colors

TEST_F(Options, ColorsOpenWithTheCurrentModeCheckedAndFocused) {
    struct {
        SHORT sColors;
        USHORT idChecked;
    } const cases[] = {{2, IDC_2COLORS}, {16, IDC_16COLORS}, {256, IDC_256COLORS}};
    for (const auto& c : cases) {
        AwaitPass();
        DosEnterCritSec();
        rjob.colors.sColors = c.sColors;
        Outcome o = RunHeld(IDM_COLORS, [&](HWND dlg) {
            for (USHORT id : {IDC_2COLORS, IDC_16COLORS, IDC_256COLORS})
                EXPECT_EQ(Checked(dlg, id), id == c.idChecked) << c.sColors << " " << id;
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, c.idChecked));
            ptest::PressKey(ptest::Key::Escape);
        });
        ExpectNoRestart(o);
        EXPECT_EQ(rjob.colors.sColors, c.sColors);
        rjob.colors.sColors = 256;
        DosExitCritSec();
    }
}

// A click on a disabled mode changes nothing; OK writes the mode of the
// button clicked last.
TEST_F(Options, ColorsOfferOnlyTheDisplaysModes) {
    struct {
        USHORT f16Colors, f256Colors;
        SHORT sColors;
        USHORT clicks[3];
        SHORT written;
    } const cases[] = {
        {0, 0, 2, {IDC_16COLORS, IDC_256COLORS, 0}, 2},
        {1, 0, 2, {IDC_256COLORS, 0, 0}, 2},
        {1, 0, 2, {IDC_16COLORS, IDC_256COLORS, 0}, 16},
        {1, 1, 2, {IDC_256COLORS, IDC_16COLORS, 0}, 16},
        {1, 1, 16, {IDC_2COLORS, IDC_256COLORS, IDC_2COLORS}, 2},
        {1, 1, 2, {IDC_256COLORS, 0, 0}, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f16Colors << c.f256Colors << " from " << c.sColors);
        AwaitPass();
        DosEnterCritSec();
        rjob.colors.f16Colors = c.f16Colors;
        rjob.colors.f256Colors = c.f256Colors;
        rjob.colors.sColors = c.sColors;
        Outcome o = RunHeld(IDM_COLORS, [&](HWND dlg) {
            for (USHORT id : c.clicks)
                if (id) ptest::ClickItem(dlg, id);
            for (USHORT id : {IDC_2COLORS, IDC_16COLORS, IDC_256COLORS}) {
                SHORT mode = id == IDC_2COLORS ? 2 : id == IDC_16COLORS ? 16 : 256;
                EXPECT_EQ(Checked(dlg, id), mode == c.written) << id;
            }
            ptest::ClickItem(dlg, DID_OK);
        });
        EXPECT_EQ(rjob.colors.sColors, c.written);
        EXPECT_TRUE(o.fRestart && o.semStartCleared && o.repainted);
        rjob.colors.f16Colors = rjob.colors.f256Colors = 1;
        rjob.colors.sColors = 256;
        DosExitCritSec();
    }
}

// ------------------------------------------------------------ Iterations

TEST_F(Options, IterationsShowTheLimitAndTakeNineCharacters) {
    DosEnterCritSec();
    rjob.usIterations = 500;
    Outcome o = RunHeld(IDM_ITERATIONS, [](HWND dlg) {
        EXPECT_EQ(ItemText(dlg, IDC_ITERATIONS), "500");
        ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "1234567890");
        EXPECT_EQ(ItemText(dlg, IDC_ITERATIONS), "123456789");
        ptest::ClickItem(dlg, DID_CANCEL);
    });
    ExpectNoRestart(o);
    EXPECT_EQ(rjob.usIterations, 500);
    rjob.usIterations = 65535;
    DosExitCritSec();
}

// A plain zero keeps its own message; every other text that is not a whole
// number from 1 to 65535 is told so. The dialog stays open with the text as
// typed and selected, and then a following Cancel or a valid OK ends it.
TEST_F(Options, IterationsRefuseZeroAndWhatIsNotANumber) {
    const char* kZero = "Zero Iterations?  Get real!";
    const char* kNotANumber = "Iterations must be a whole number from 1 to 65535.";
    struct {
        const char* text;
        const char* message;
    } const cases[] = {{"0", kZero},           {"000", kZero},        {"", kNotANumber},
                       {"abc", kNotANumber},   {"-5", kNotANumber},   {"12x", kNotANumber},
                       {"65536", kNotANumber}, {"999999999", kNotANumber}};
    bool fThenCancel = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fThenCancel = !fThenCancel;
        AwaitPass();
        Outcome o;
        Refusal r = RunRefused(IDM_ITERATIONS, IDC_ITERATIONS, {c.text}, IDC_ITERATIONS, &o,
                               [&](HWND dlg) {
                                   if (fThenCancel) {
                                       ptest::ClickItem(dlg, DID_CANCEL);
                                   } else {
                                       ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "250");
                                       ptest::ClickItem(dlg, DID_OK);
                                   }
                               });
        EXPECT_EQ(r.box.text, c.message);
        EXPECT_EQ(r.box.caption, "Korvidax Set");
        EXPECT_EQ(r.box.style, 0x4020u);
        EXPECT_NE(r.box.owner, 0u);
        EXPECT_TRUE(r.fOpenAfter);
        EXPECT_TRUE(r.fFocused);
        EXPECT_EQ(r.shown, c.text);
        EXPECT_EQ(r.selected, c.text);
        if (fThenCancel) {
            EXPECT_EQ(rjob.usIterations, 65535);
            ExpectNoRestart(o);
        } else {
            EXPECT_EQ(rjob.usIterations, 250);
            EXPECT_TRUE(o.fRestart && o.semStartCleared && o.repainted);
        }
        DosEnterCritSec();
        rjob.usIterations = 65535;
        DosExitCritSec();
    }
}

TEST_F(Options, IterationsAcceptEveryLimitFromOneTo65535) {
    struct {
        const char* text;
        USHORT limit;
    } const cases[] = {{"1", 1}, {"500", 500}, {"0042", 42}, {"65534", 65534}, {"65535", 65535}};
    for (const auto& c : cases) {
        AwaitPass();
        Outcome o = RunHeld(IDM_ITERATIONS, [&](HWND dlg) {
            ptest::ReplaceItemText(dlg, IDC_ITERATIONS, c.text);
            ptest::PressKey(ptest::Key::Enter);
        });
        EXPECT_EQ(rjob.usIterations, c.limit) << c.text;
        DosEnterCritSec();
        rjob.usIterations = 65535;
        DosExitCritSec();
        EXPECT_TRUE(o.fRestart && o.semStartCleared && o.repainted) << c.text;
    }
    AwaitPass();
    Outcome o = RunHeld(IDM_ITERATIONS, [](HWND dlg) {
        ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "60000");
        ptest::ClickItem(dlg, DID_OK);
    });
    EXPECT_EQ(rjob.usIterations, 60000);
    ExpectRestart(o);
}

// ------------------------------------------------------------ About

// Enter, Escape and OK all close the box; the image is neither stopped nor
// restarted by it.
TEST_F(Options, AboutClosesWithEnterEscapeAndOk) {
    const std::function<void(HWND)> closers[] = {
        [](HWND) { ptest::PressKey(ptest::Key::Enter); },
        [](HWND) { ptest::PressKey(ptest::Key::Escape); },
        [](HWND dlg) { ptest::ClickItem(dlg, DID_OK); },
    };
    for (const auto& close : closers) {
        DosEnterCritSec();
        ULONG ulInk = InkImage();
        DosExitCritSec();
        bool fShown = false;
        MRESULT mr = RunCommand(IDM_ABOUT, [&](HWND dlg) {
            fShown = ptest::IsShown(dlg);
            close(dlg);
        });
        EXPECT_EQ(mr, 0u);
        EXPECT_TRUE(fShown);
        EXPECT_EQ(ptest::ActiveModal(), 0u);
        EXPECT_EQ(rjob.fRestart, 0);
        DosEnterCritSec();
        PelCount n = CountPels(ulInk);
        DosExitCritSec();
        EXPECT_EQ(n.erased, 0) << "the About box restarted the image";
    }
}

// ------------------------------------------------------------ other ids

// A command that is none of the four goes to the default window procedure:
// no dialog, no restart, and the default procedure's result.
TEST_F(Options, OtherCommandsGoToTheDefaultProcedure) {
    for (USHORT id : {USHORT(0), USHORT(9), USHORT(14), USHORT(30), USHORT(0xFFFF)}) {
        MPARAM mp1 = MPFROM2SHORT(id, 0x1234), mp2 = MPFROM2SHORT(CMDSRC_MENU, FALSE);
        bool fDialog = false;
        ptest::Later([&] {
            if (HWND h = ptest::ActiveModal()) {
                fDialog = true;
                WinDismissDlg(h, FALSE);
            }
        });
        DosEnterCritSec();
        MRESULT mr = WinSendMsg(hwndClient, WM_COMMAND, mp1, mp2);
        bool fRestart = rjob.fRestart == 1;
        DosExitCritSec();
        ptest::PumpUntil([] { return false; }, 20);
        EXPECT_FALSE(fDialog) << id;
        EXPECT_FALSE(fRestart) << id;
        EXPECT_EQ(mr, WinDefWindowProc(hwndClient, WM_COMMAND, mp1, mp2)) << id;
    }
}

// The default path hands on the message as it came: given a WM_CLOSE with
// an id that is no command, the command handler does what default
// processing does with WM_CLOSE, which is to post WM_QUIT.
TEST_F(Options, OtherCommandsReachTheDefaultProcedureUnchanged) {
    EXPECT_EQ(ClientCommand(hwndClient, WM_CLOSE, MPFROMSHORT(99), MPVOID), 0u);
    WinPostMsg(hwndClient, WM_NULL, MPVOID, MPVOID);  // so that the next call cannot block
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) << "no WM_QUIT";
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    ptest::PumpUntil([] { return false; }, 10);  // the WM_NULL
}

}  // namespace
