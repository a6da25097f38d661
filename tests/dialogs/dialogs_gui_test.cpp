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
#include "view/real_text.h"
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

// Puts the view of these bounds (fitted to the image) into the job with
// the limit, as the window's one function does, without a pass request.
// Caller holds the critical section (or the window is not made yet).
void SetView(const double (&v)[4], ULONG limit = 65535) {
    View view = rjob.view;
    view.iterations = limit;
    const int cx = rjob.cxImage > 0 ? int(rjob.cxImage) : 800, cy = rjob.cyImage > 0 ? int(rjob.cyImage) : 600;
    if (!FitDoubleBounds({v[0], v[1], v[2], v[3]}, cx, cy, view, &view)) return;
    rjob.view = view;
    const DoubleBounds b = DoubleBoundsOf(view, cx, cy);
    rjob.bounds = {b.xLeft, b.xRight, b.yBottom, b.yTop};
    rjob.ulIterations = limit;
    rjob.usIterations = USHORT(limit < 65535 ? limit : 65535);
}

// The iteration limit of the job's view, as the window's one function sets
// it. Caller holds the critical section.
void SetLimit(ULONG limit) {
    rjob.view.iterations = limit;
    rjob.ulIterations = limit;
    rjob.usIterations = USHORT(limit < 65535 ? limit : 65535);
}

// The job shows the region typed (texts of any length): centred on it, the
// whole of it in view, one direction exactly, mirrored where it is reversed.
::testing::AssertionResult ShowsRegion(const std::string (&texts)[4]) {
    BigFloat b[4];
    for (int i = 0; i < 4; ++i) {
        std::optional<BigFloat> v = ReadReal(texts[i]);
        if (!v) return ::testing::AssertionFailure() << "not a number: " << texts[i];
        b[i] = *v;
    }
    const View& view = rjob.view;
    const Region r = RegionOf(view, int(rjob.cxImage), int(rjob.cyImage));
    const long prec = 4 * view.re.Precision();
    auto mid = [&](const BigFloat& lo, const BigFloat& hi) { return DivD(Add(lo, hi, prec), 2, prec); };
    auto far = [&](const BigFloat& a, const BigFloat& c) {  // more than a thousandth of a pel apart
        BigFloat d = Abs(Sub(a, c, prec));
        return !d.IsZero() && d.Exponent() > view.scale.Exponent() - 10;
    };
    if (far(mid(r.xLeft, r.xRight), mid(b[0], b[1])) || far(mid(r.yBottom, r.yTop), mid(b[2], b[3])))
        return ::testing::AssertionFailure() << "not centred on the region typed";
    const BigFloat wx = Abs(Sub(r.xRight, r.xLeft, prec)), wy = Abs(Sub(r.yTop, r.yBottom, prec));
    const BigFloat tx = Abs(Sub(b[1], b[0], prec)), ty = Abs(Sub(b[3], b[2], prec));
    const bool fxExact = !far(wx, tx), fyExact = !far(wy, ty);
    if (!(fxExact || fyExact) || (!fxExact && Compare(wx, tx) < 0) || (!fyExact && Compare(wy, ty) < 0))
        return ::testing::AssertionFailure() << "the region typed is not fitted with square pels";
    if ((Compare(b[1], b[0]) < 0) != view.flipX || (Compare(b[3], b[2]) < 0) != view.flipY)
        return ::testing::AssertionFailure() << "not mirrored as typed";
    return ::testing::AssertionSuccess();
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
// (The limit only ends a test that has failed: the pass begins at once.)
void AwaitPass() { ASSERT_TRUE(WaitUntil([] { return rjob.fRestart == 0; }, 60000ms)) << "no new pass"; }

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
        rjob.ulIterations = 65535;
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

// Inks the image and waits until the render thread has painted over some
// of it (how soon depends on the machine, so there is no limit but one
// that only ends a failed test); returns the pels painted over.
long PelsPaintedOverOnceItDraws() {
    DosEnterCritSec();
    ULONG ulInk = InkImage();
    DosExitCritSec();
    PelCount n = {};
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        DosEnterCritSec();
        n = CountPels(ulInk);
        DosExitCritSec();
        if (n.black + n.erased + n.other > 0) break;
        std::this_thread::sleep_for(1ms);
    }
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

    // The render thread takes the request up: it abandons its pass and
    // prepares a new one, which clears fRestart. (What a new pass draws,
    // from the erased image on, is the render thread's own behaviour:
    // tests/render_thread checks it against the real thread.)
    AwaitPass();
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
    // Seven decimals where they tell the bounds apart (the form " 1.7500000"),
    // and as many as it takes where they do not: a view 1e-20 wide.
    const double kDefault[4] = {-2.25, 1.75, -1.5, 1.5};
    for (int deep = 0; deep < 2; ++deep) {
        AwaitPass();
        DosEnterCritSec();  // the render thread never sees these views
        SetView(kDefault);
        if (deep) rjob.view.scale = ReadReal("1e-23").value();
        rjob.view = Normalised(rjob.view);
        const Region r = RegionOf(rjob.view, int(rjob.cxImage), int(rjob.cyImage));
        Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
            std::string texts[4];
            for (int i = 0; i < 4; i++) texts[i] = ItemText(dlg, IDC_REAL_MIN + i);
            if (!deep) {
                char sz[40];
                std::snprintf(sz, sizeof sz, "%10.7f", r.xLeft.ToDouble());
                EXPECT_EQ(texts[0], sz);
                std::snprintf(sz, sizeof sz, "%10.7f", r.yTop.ToDouble());
                EXPECT_EQ(texts[3], sz);
            } else {
                EXPECT_NE(texts[0], texts[1]);
                EXPECT_NE(texts[2], texts[3]);
                EXPECT_GT(texts[0].size(), 20u) << texts[0];
                // The text shown is the bound to within a pel.
                BigFloat d = Abs(Sub(ReadReal(texts[0]).value(), r.xLeft, 400));
                EXPECT_LT(d.Exponent(), rjob.view.scale.Exponent()) << texts[0];
            }
            ptest::ClickItem(dlg, DID_CANCEL);
        });
        ExpectNoRestart(o);
        SetView(kSlowView);
        DosExitCritSec();
    }
}

// Each row is one opening: the four texts typed; OK shows the region they
// make, fitted to the image with square pels. Only whole finite numbers in
// the C locale's form are taken, of any length; reversed bounds are, and
// mirror the picture.
TEST_F(Options, CoordinatesOkStoresWhatTheTextsRead) {
    const std::string deepRe = "-0.743643887037158704752191506114774";
    struct {
        std::string texts[4];
    } const cases[] = {
        {{"1.5E2", "-0.75", ".5", "-.5"}},
        {{"  2. ", "+4", "1e-400", "   -3"}},
        {{deepRe + "1", deepRe + "9", "0.131825904205311970493132056385139", "0.131825904205311970493132056385145"}},
    };
    for (const auto& c : cases) {
        AwaitPass();
        DosEnterCritSec();  // these views are fast: the render thread never sees them
        Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
            for (int i = 0; i < 4; i++) ptest::ReplaceItemText(dlg, IDC_REAL_MIN + i, c.texts[i]);
            ptest::ClickItem(dlg, DID_OK);
        });
        EXPECT_TRUE(ShowsRegion(c.texts)) << c.texts[0];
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
        const View viewBefore = rjob.view;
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
        EXPECT_TRUE(SameView(rjob.view, viewBefore));
    }
}

TEST_F(Options, CoordinatesOkAfterAnEditRestarts) {
    const std::string kOther[4] = {"-0.13", "-0.11", "0.735", "0.755"};
    Outcome o = RunHeld(IDM_COORDS, [&](HWND dlg) {
        for (int i = 0; i < 4; i++) ptest::ReplaceItemText(dlg, IDC_REAL_MIN + i, kOther[i]);
        ptest::ClickItem(dlg, DID_OK);
    });
    EXPECT_TRUE(ShowsRegion(kOther));
    ExpectRestart(o);
}

// Opening and pressing OK without an edit keeps the view exactly (a zoom's
// bounds carry more decimals than the fields show) and starts a new pass.
TEST_F(Options, CoordinatesOkWithoutAnEditKeepsTheView) {
    // A real zoom: double-click one corner, click the other.
    const View before = rjob.view;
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
    ASSERT_FALSE(SameView(rjob.view, before)) << "no zoom";
    ptest::PumpUntil([] { return false; }, 50);  // its repaint
    AwaitPass();

    for (int deep = 0; deep < 2; ++deep) {
        DosEnterCritSec();
        if (deep) {
            rjob.view.scale = ReadReal("3.3e-40").value();
            rjob.view = Normalised(rjob.view);
        }
        const View zoomed = rjob.view;
        Outcome o = RunHeld(IDM_COORDS, [](HWND dlg) { ptest::ClickItem(dlg, DID_OK); });
        EXPECT_TRUE(SameView(rjob.view, zoomed)) << deep;
        DosExitCritSec();
        ExpectRestart(o);
        AwaitPass();
    }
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
        const View viewBefore = rjob.view;
        ULONG ulInk = InkImage();
        Outcome o = RunHeld(c.idm, [&](HWND dlg) {
            c.edit(dlg);
            ptest::ClickItem(dlg, DID_CANCEL);
        });
        DosExitCritSec();
        ExpectNoRestart(o);
        EXPECT_TRUE(SameView(rjob.view, viewBefore));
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
        const View before = rjob.view;
        Outcome o = RunHeld(idm, [](HWND dlg) { ptest::ClickItem(dlg, DID_OK); });
        EXPECT_TRUE(SameView(rjob.view, before));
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
            // The About box holds nothing: the thread draws on. An editing
            // dialog holds the thread: nothing is drawn while it is open
            // (looked at for a while; a slow machine only looks less hard).
            cPainted = idm == IDM_ABOUT ? PelsPaintedOverOnceItDraws() : PelsPaintedOver(300ms);
            ptest::ClickItem(dlg, idm == IDM_ABOUT ? DID_OK : DID_CANCEL);
        });
        if (idm == IDM_ABOUT)
            EXPECT_GT(cPainted, 0);
        else
            EXPECT_EQ(cPainted, 0);
        // Closed again, the thread runs on.
        EXPECT_GT(PelsPaintedOverOnceItDraws(), 0);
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

TEST_F(Options, IterationsShowTheLimitAndTakeTenCharacters) {
    DosEnterCritSec();
    SetLimit(500);
    Outcome o = RunHeld(IDM_ITERATIONS, [](HWND dlg) {
        EXPECT_EQ(ItemText(dlg, IDC_ITERATIONS), "500");
        ptest::ReplaceItemText(dlg, IDC_ITERATIONS, "12345678901");
        EXPECT_EQ(ItemText(dlg, IDC_ITERATIONS), "1234567890");
        ptest::ClickItem(dlg, DID_CANCEL);
    });
    ExpectNoRestart(o);
    EXPECT_EQ(rjob.usIterations, 500);
    SetLimit(65535);
    DosExitCritSec();
}

// A plain zero keeps its own message; every other text that is not a whole
// number from 1 to 1000000000 is told so. The dialog stays open with the text as
// typed and selected, and then a following Cancel or a valid OK ends it.
TEST_F(Options, IterationsRefuseZeroAndWhatIsNotANumber) {
    const char* kZero = "Zero Iterations?  Get real!";
    const char* kNotANumber = "Iterations must be a whole number from 1 to 1000000000.";
    struct {
        const char* text;
        const char* message;
    } const cases[] = {{"0", kZero},           {"000", kZero},        {"", kNotANumber},
                       {"abc", kNotANumber},   {"-5", kNotANumber},   {"12x", kNotANumber},
                       {"1000000001", kNotANumber}, {"2000000000", kNotANumber}};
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
            EXPECT_EQ(rjob.ulIterations, 65535u);
            ExpectNoRestart(o);
        } else {
            EXPECT_EQ(rjob.usIterations, 250);
            EXPECT_TRUE(o.fRestart && o.semStartCleared && o.repainted);
        }
        DosEnterCritSec();
        SetLimit(65535);
        DosExitCritSec();
    }
}

TEST_F(Options, IterationsAcceptEveryLimitFromOneToABillion) {
    struct {
        const char* text;
        ULONG limit;
    } const cases[] = {{"1", 1},         {"500", 500},       {"0042", 42},
                       {"65535", 65535}, {"65536", 65536},   {"1000000000", 1000000000}};
    for (const auto& c : cases) {
        AwaitPass();
        Outcome o = RunHeld(IDM_ITERATIONS, [&](HWND dlg) {
            ptest::ReplaceItemText(dlg, IDC_ITERATIONS, c.text);
            ptest::PressKey(ptest::Key::Enter);
        });
        EXPECT_EQ(rjob.ulIterations, c.limit) << c.text;
        EXPECT_EQ(rjob.view.iterations, c.limit) << c.text;
        DosEnterCritSec();
        SetLimit(65535);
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
    for (USHORT id : {USHORT(0), USHORT(9), USHORT(15), USHORT(30), USHORT(0xFFFF)}) {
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
