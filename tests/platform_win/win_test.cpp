// The window-system core on the real host (offscreen): queues and the
// pump, painting and update regions, frame creation, size changes, input
// translation, capture, the close request, the menu, the icon, modal
// loops and stale handles. Input is made through the host's own input
// path (ptest::MouseAt, ptest::TypeToFrame).
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

using namespace std::chrono_literals;

// ------------------------------------------------------------ resources

namespace {

constexpr ULONG ID_RES = 1;
constexpr USHORT IDM_ONE = 10, IDM_TWO = 11, IDM_OFF = 12, IDM_LAST = 13, IDM_BAR = 14;

const MENUITEMTEMPLATE amiTest[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, MIT_NONE, "~Test"},
    {1, MIS_TEXT, 0, IDM_ONE, "~One"},
    {1, MIS_TEXT, 0, IDM_TWO, "T~wo & more"},
    {1, MIS_SEPARATOR, MIA_DISABLED, MIT_NONE, nullptr},
    {1, MIS_TEXT, MIA_DISABLED, IDM_OFF, "O~ff"},
    {1, MIS_TEXT, 0, IDM_LAST, "~Last"},
    {0, MIS_TEXT, 0, IDM_BAR, "~Bar"},
};
const MENUTEMPLATE mtTest = {850, sizeof amiTest / sizeof amiTest[0], amiTest};

// A 64 x 64 icon in the 1,056-byte format. XOR mask (lower half of the
// bitmap): white, with a black 16 x 16 square at the lower left. AND mask
// (upper half): opaque, except a transparent 16 x 16 square at the upper
// right (XOR black there).
BYTE abIcon[1056];

bool BlackSquare(int col, int row) { return col < 16 && row < 16; }
bool Hole(int col, int row) { return col >= 48 && row >= 48; }

const bool iconMade = [] {
    BYTE* p = abIcon;
    const BYTE header[32] = {'I', 'C', 26, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,  // file header
                             12, 0, 0, 0, 64, 0, 128, 0, 1, 0, 1, 0,         // 64 x 128, 1 bit
                             0, 0, 0, 255, 255, 255};                          // black, white
    std::copy(header, header + 32, p);
    BYTE* bits = p + 32;
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 64; ++col) {
            BYTE bit = BYTE(0x80 >> (col % 8));
            if (!BlackSquare(col, row) && !Hole(col, row)) bits[row * 8 + col / 8] |= bit;
            if (Hole(col, row)) bits[(64 + row) * 8 + col / 8] |= bit;
        }
    }
    return true;
}();

}  // namespace

extern "C" const RESOURCE aresProgram[] = {
    {RT_MENU, ID_RES, &mtTest, sizeof mtTest},
    {RT_POINTER, ID_RES, abIcon, sizeof abIcon},
};
extern "C" const ULONG cresProgram = sizeof aresProgram / sizeof aresProgram[0];

// ------------------------------------------------------------ the test window

namespace {

constexpr ULONG WM_PING = WM_USER + 7;
constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;
constexpr ULONG kPaintColour = 0x3060C0;

HAB hab;
HMQ hmq;

struct Logged {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1, mp2;
};
std::vector<Logged> logged;          // every message a test window's procedure got
std::vector<RECTL> paintRects;       // what WinBeginPaint reported, per WM_PAINT
std::map<HWND, HPS> hpsOf;           // each window's presentation space
bool refuseCreate = false;
bool paintWithoutValidating = false;  // pass WM_PAINT on to WinDefWindowProc instead

MRESULT TestProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    logged.push_back({hwnd, msg, mp1, mp2});
    switch (msg) {
    case WM_CREATE: {
        if (refuseCreate) {
            // What a refusing client does first: its own graphics objects.
            SIZEL sizl{0, 0};
            HPS hps = GpiCreatePS(hab, WinOpenWindowDC(hwnd), &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
            GpiDestroyPS(hps);
            return 1;
        }
        SIZEL sizl{0, 0};
        HPS hps = GpiCreatePS(hab, WinOpenWindowDC(hwnd), &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        hpsOf[hwnd] = hps;
        return 0;
    }
    case WM_PAINT: {
        if (paintWithoutValidating) break;
        HPS hps = hpsOf[hwnd];
        RECTL rcl{};
        WinBeginPaint(hwnd, hps, &rcl);
        paintRects.push_back(rcl);
        // Fills far beyond the client: the paint region clips it.
        GpiSetColor(hps, LONG(kPaintColour));
        POINTL aptl[2] = {{-1000, -1000}, {10000, 10000}};
        GpiBitBlt(hps, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
        WinEndPaint(hps);
        return 0;
    }
    case WM_DESTROY:
        GpiDestroyPS(hpsOf[hwnd]);
        hpsOf.erase(hwnd);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class Session : public ::testing::Environment {
public:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hab, 0u);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "WinTest", TestProc, CS_SIZEREDRAW, 0));
        ASSERT_TRUE(WinRegisterClass(hab, "WinPlain", TestProc, 0, 0));
    }
    void TearDown() override {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
};
::testing::Environment* const session = ::testing::AddGlobalTestEnvironment(new Session);

// Dispatches whatever is pending (posted messages, paints, host events).
void Settle(int ms = 100) {
    ptest::PumpUntil([] { return false; }, ms);
}

bool Pump(const std::function<bool()>& cond) { return ptest::PumpUntil(cond, 3000); }

std::vector<Logged> Of(HWND hwnd, std::initializer_list<ULONG> msgs) {
    std::vector<Logged> out;
    for (const Logged& l : logged)
        if (l.hwnd == hwnd)
            for (ULONG m : msgs)
                if (l.msg == m) out.push_back(l);
    return out;
}

int Count(HWND hwnd, ULONG msg) { return int(Of(hwnd, {msg}).size()); }

SHORT X(MPARAM mp) { return SHORT(SHORT1FROMMP(mp)); }
SHORT Y(MPARAM mp) { return SHORT(SHORT2FROMMP(mp)); }

// A shown standard window of the class, painted once and settled; the log
// is empty when the test begins.
struct TestWindow {
    HWND frame = 0, client = 0;
    explicit TestWindow(const char* cls = "WinTest", ULONG fcf = kFrameFlags) {
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, cls, "Test", 0, 0, ID_RES, &client);
        EXPECT_NE(frame, 0u);
        EXPECT_NE(client, 0u);
        EXPECT_TRUE(Pump([this] { return ptest::IsShown(frame) && Count(client, WM_PAINT) > 0; }));
        Settle();
        logged.clear();
        paintRects.clear();
    }
    ~TestWindow() {
        if (frame) WinDestroyWindow(frame);
    }
    SIZEL Size() const { return ptest::WindowSurfaceSize(client); }
};

// ------------------------------------------------------------ queue and pump

TEST(Queue, PostedMessagesComeInOrderAndQuitEndsTheLoop) {
    TestWindow w;
    for (ULONG i = 0; i < 3; ++i) ASSERT_TRUE(WinPostMsg(w.client, WM_USER + i, MPFROMLONG(i), MPFROMLONG(100 + i)));
    ASSERT_TRUE(WinPostMsg(NULLHANDLE, WM_PING, MPVOID, MPVOID));  // no window: this thread's queue
    ASSERT_TRUE(WinPostMsg(w.client, WM_QUIT, MPVOID, MPVOID));
    ASSERT_TRUE(WinPostMsg(w.client, WM_USER + 9, MPVOID, MPVOID));  // behind the quit
    QMSG qmsg;
    for (ULONG i = 0; i < 3; ++i) {
        ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
        EXPECT_EQ(qmsg.hwnd, w.client);
        EXPECT_EQ(qmsg.msg, WM_USER + i);
        EXPECT_EQ(qmsg.mp1, i);
        EXPECT_EQ(qmsg.mp2, 100 + i);
        WinDispatchMsg(hab, &qmsg);
    }
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.hwnd, NULLHANDLE);
    EXPECT_EQ(qmsg.msg, WM_PING);
    EXPECT_EQ(WinDispatchMsg(hab, &qmsg), 0u);
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_USER + 9);
    // Dispatching called the procedure with each message as it was posted.
    auto got = Of(w.client, {WM_USER, WM_USER + 1, WM_USER + 2});
    ASSERT_EQ(got.size(), 3u);
    for (ULONG i = 0; i < 3; ++i) EXPECT_EQ(got[i].mp2, 100 + i);
}

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// WinGetMsg sleeps while there is nothing to do (it must not spin: the
// process uses next to no processor time) and a post from another thread
// wakes it at once.
TEST(Queue, AWaitingGetMsgSleepsUntilAnotherThreadPosts) {
    TestWindow w;
    // If the post did not wake it, a host timer ends the wait after 2 s.
    static bool armed;
    armed = true;
    ptest::Later([] { if (armed) WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID); }, 2000);
    std::thread poster([&] {
        std::this_thread::sleep_for(300ms);
        WinPostMsg(w.client, WM_PING, MPFROMLONG(7), MPFROMLONG(9));
    });
    double cpu0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    QMSG qmsg;
    BOOL got = WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
    auto waited = std::chrono::steady_clock::now() - t0;
    double cpu = CpuSeconds() - cpu0;
    armed = false;
    poster.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(qmsg.hwnd, w.client);
    EXPECT_EQ(qmsg.msg, WM_PING);
    EXPECT_EQ(qmsg.mp1, 7u);
    EXPECT_EQ(qmsg.mp2, 9u);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_LT(cpu, 0.1) << "WinGetMsg used the processor while it waited";
}

// A thread that joins after the window thread has its own anchor and its
// own queue: posts to it wake it, and it cannot make windows.
TEST(Queue, AnotherThreadHasItsOwnQueue) {
    QMSG got{};
    HWND made = 1;
    BOOL gotIt = FALSE, quit = TRUE;
    std::thread other([&] {
        HAB habOther = WinInitialize(0);
        HMQ hmqOther = WinCreateMsgQueue(habOther, 0);
        EXPECT_NE(habOther, hab);
        EXPECT_NE(hmqOther, 0u);
        EXPECT_EQ(WinCreateMsgQueue(habOther, 0), 0u) << "a second queue for one thread";
        ULONG fcf = kFrameFlags;
        HWND client = 0;
        made = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "WinTest", nullptr, 0, 0, ID_RES, &client);
        WinPostMsg(NULLHANDLE, WM_PING, MPFROMLONG(5), MPVOID);
        WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
        gotIt = WinGetMsg(habOther, &got, NULLHANDLE, 0, 0);
        QMSG q2;
        quit = WinGetMsg(habOther, &q2, NULLHANDLE, 0, 0);
        EXPECT_TRUE(WinDestroyMsgQueue(hmqOther));
        EXPECT_TRUE(WinTerminate(habOther));
    });
    other.join();
    EXPECT_EQ(made, 0u);
    EXPECT_TRUE(gotIt);
    EXPECT_EQ(got.msg, WM_PING);
    EXPECT_EQ(got.mp1, 5u);
    EXPECT_FALSE(quit);
    // The window thread's queue got none of it.
    QMSG qmsg;
    WinPostMsg(NULLHANDLE, WM_USER + 3, MPVOID, MPVOID);
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_USER + 3);
}

// ------------------------------------------------------------ painting

RECTL Whole(const TestWindow& w) { return RECTL{0, 0, w.Size().cx, w.Size().cy}; }

bool SameRect(const RECTL& a, const RECTL& b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

// An invalidated area becomes a WM_PAINT once the queue is empty; the paint
// is clipped to it and validates it.
TEST(Paint, AnInvalidAreaIsPaintedOnceAfterThePostedMessages) {
    TestWindow w;
    ASSERT_GT(w.Size().cx, 100);
    ASSERT_GT(w.Size().cy, 100);
    // Make the client white again so the paint shows where it went.
    {
        HPS hps = hpsOf[w.client];
        GpiSetColor(hps, 0xFFFFFF);
        POINTL aptl[2] = {{0, 0}, {w.Size().cx, w.Size().cy}};
        GpiBitBlt(hps, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
    }
    RECTL rcl{10, 20, 50, 70};
    ASSERT_TRUE(WinInvalidateRect(w.client, &rcl, FALSE));
    WinPostMsg(w.client, WM_PING, MPVOID, MPVOID);
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PING) << "posted messages come before the paint";
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PAINT);
    EXPECT_EQ(qmsg.hwnd, w.client);
    WinDispatchMsg(hab, &qmsg);
    ASSERT_EQ(paintRects.size(), 1u);
    EXPECT_TRUE(SameRect(paintRects[0], rcl));

    // Inside the rectangle (lower-left inclusive) the paint; outside, white.
    struct {
        LONG x, y;
        ULONG pel;
    } const cases[] = {
        {10, 20, kPaintColour}, {49, 69, kPaintColour}, {9, 20, 0xFFFFFF},
        {10, 19, 0xFFFFFF},     {50, 69, 0xFFFFFF},     {49, 70, 0xFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ptest::WindowPel(w.client, c.x, c.y), c.pel) << c.x << "," << c.y;
    // ... and the host shows it so once it has repainted.
    ASSERT_TRUE(Pump([&] { return ptest::ShownPel(w.client, 9, 20) == 0xFFFFFFu; }));
    for (const auto& c : cases) EXPECT_EQ(ptest::ShownPel(w.client, c.x, c.y), c.pel) << c.x << "," << c.y;

    // Validated: the next message is a later post, not another paint.
    WinPostMsg(w.client, WM_PING, MPVOID, MPVOID);
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PING);
}

// Update regions add up, are clipped to the client, and ignore empty and
// inverted rectangles; a null rectangle is the whole client.
TEST(Paint, UpdateRegionsAddUpAndClipToTheClient) {
    TestWindow w;
    const RECTL whole = Whole(w);
    struct {
        std::vector<std::optional<RECTL>> invalid;  // nullopt: a null rectangle
        RECTL painted;  // bounding rectangle reported; all 0: no paint
    } const cases[] = {
        {{RECTL{5, 5, 10, 10}, RECTL{20, 30, 25, 40}}, {5, 5, 25, 40}},
        {{RECTL{-50, -50, 3, 4}}, {0, 0, 3, 4}},
        {{RECTL{whole.xRight - 2, whole.yTop - 1, whole.xRight + 100, whole.yTop + 100}},
         {whole.xRight - 2, whole.yTop - 1, whole.xRight, whole.yTop}},
        {{RECTL{10, 10, 10, 20}, RECTL{30, 30, 20, 40}, RECTL{5, 9, 6, 8}}, {0, 0, 0, 0}},  // empty, inverted
        {{RECTL{3, 3, 4, 4}, std::nullopt}, whole},
    };
    for (const auto& c : cases) {
        paintRects.clear();
        for (const auto& r : c.invalid) EXPECT_TRUE(WinInvalidateRect(w.client, r ? &*r : nullptr, FALSE));
        Settle(50);
        bool expectPaint = !SameRect(c.painted, RECTL{0, 0, 0, 0});
        ASSERT_EQ(paintRects.size(), expectPaint ? 1u : 0u);
        if (expectPaint) {
            EXPECT_TRUE(SameRect(paintRects[0], c.painted))
                << paintRects[0].xLeft << "," << paintRects[0].yBottom << "," << paintRects[0].xRight << ","
                << paintRects[0].yTop;
        }
    }
}

// A procedure that passes WM_PAINT on has it validated by the default
// procedure, so the paint is not made again and again.
TEST(Paint, TheDefaultProcedureValidates) {
    TestWindow w;
    paintWithoutValidating = true;
    WinInvalidateRect(w.client, nullptr, FALSE);
    Settle();
    paintWithoutValidating = false;
    EXPECT_EQ(Count(w.client, WM_PAINT), 1);
}

// Drawing from another thread reaches the screen without the window
// thread doing anything but run its loop; drawing never waits for it.
TEST(Paint, DrawingFromAnotherThreadIsShown) {
    TestWindow w;
    HPS hps = hpsOf[w.client];
    std::thread drawer([hps] {
        for (LONG i = 0; i < 200; ++i) {  // many small touches: the repaints are coalesced
            GpiSetColor(hps, LONG(0x00FF00 + i));
            POINTL pel{5 + i % 50, 7 + i / 50};
            GpiSetPel(hps, &pel);
        }
    });
    drawer.join();  // done before the window thread has looked at anything
    EXPECT_EQ(ptest::WindowPel(w.client, 5, 7), 0x00FF00u);
    EXPECT_TRUE(Pump([&] { return ptest::ShownPel(w.client, 54, 10) == 0x00FF00u + 199; }));
    EXPECT_EQ(ptest::ShownPel(w.client, 5, 7), 0x00FF00u);
    EXPECT_EQ(ptest::ShownPel(w.client, 5, 11), kPaintColour);
}

// Drawing that streams in from another thread while the window thread runs
// its loop is shown in full: repaints follow the frame rate, and what is
// drawn within a frame, the last frame included, is shown with the next.
TEST(Paint, DrawingStreamedFromAnotherThreadIsAllShown) {
    TestWindow w;
    Settle();
    HPS hps = hpsOf[w.client];
    constexpr LONG kPels = 40;
    auto colour = [](LONG i) { return ULONG(0x0000FF + (i << 10)); };
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        for (LONG i = 0; i < kPels; ++i) {  // a pel a millisecond: several in each frame
            GpiSetColor(hps, LONG(colour(i)));
            POINTL pel{3 + i, 4};
            GpiSetPel(hps, &pel);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    bool drawn = ptest::PumpUntil([&] { return done.load(); }, 5000);
    drawer.join();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(Pump([&] {
        for (LONG i = kPels - 1; i >= 0; i -= 3)
            if (ptest::ShownPel(w.client, 3 + i, 4) != colour(i)) return false;
        return true;
    }));
}

// ------------------------------------------------------------ creation and destruction

TEST(Frame, ARefusedCreationLeavesNothing) {
    ptest::HandleCounts before = ptest::LiveHandles();
    refuseCreate = true;
    logged.clear();
    ULONG fcf = kFrameFlags;
    HWND client = 77;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "WinTest", nullptr, 0, 0, ID_RES, &client);
    refuseCreate = false;
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(client, 0u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].msg, WM_CREATE);
    HWND during = logged[0].hwnd;  // the client as its procedure saw it
    EXPECT_FALSE(ptest::IsShown(during));
    EXPECT_FALSE(WinPostMsg(during, WM_PING, MPVOID, MPVOID));
    Settle();
    EXPECT_EQ(logged.size(), 1u) << "no WM_DESTROY, no paint for a window that never was";
    ptest::HandleCounts after = ptest::LiveHandles();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.deviceContexts, before.deviceContexts) << "the window's device context is released";
    EXPECT_EQ(after.presentationSpaces, before.presentationSpaces);
}

TEST(Frame, DestroyingSendsWmDestroyAndReleasesEverything) {
    ptest::HandleCounts before = ptest::LiveHandles();
    HWND frame, client;
    {
        TestWindow w;
        frame = w.frame;
        client = w.client;
        EXPECT_EQ(ptest::FrameOf(client), frame);
        EXPECT_EQ(ptest::LiveHandles().windows, before.windows + 3) << "frame, client, menu";
        EXPECT_TRUE(ptest::IsShown(frame));
        ASSERT_TRUE(WinDestroyWindow(frame));
        w.frame = 0;
        EXPECT_EQ(Count(client, WM_DESTROY), 1) << "sent before WinDestroyWindow returns";
    }
    EXPECT_FALSE(ptest::IsShown(frame));
    ptest::HandleCounts after = ptest::LiveHandles();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    EXPECT_EQ(after.presentationSpaces, before.presentationSpaces);
    EXPECT_FALSE(WinDestroyWindow(frame)) << "only once";
}

// Every size change of the client sends WM_SIZE (old size, new size) and,
// for a CS_SIZEREDRAW class, invalidates the whole client; the surface
// keeps its pels at the same lower-left coordinates.
TEST(Frame, SizeChangesSendWmSizeAndInvalidate) {
    for (const char* cls : {"WinTest", "WinPlain"}) {
        SCOPED_TRACE(cls);
        TestWindow w(cls);
        SIZEL s0 = w.Size();
        HPS hps = hpsOf[w.client];
        GpiSetColor(hps, 0x00FF00);
        POINTL pel{2, 3};
        GpiSetPel(hps, &pel);

        ptest::ResizeClient(w.client, s0.cx + 40, s0.cy + 30);
        auto sizes = Of(w.client, {WM_SIZE});
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].mp1, MPFROM2SHORT(USHORT(s0.cx), USHORT(s0.cy)));
        EXPECT_EQ(sizes[0].mp2, MPFROM2SHORT(USHORT(s0.cx + 40), USHORT(s0.cy + 30)));
        SIZEL s1 = w.Size();
        EXPECT_EQ(s1.cx, s0.cx + 40);
        EXPECT_EQ(s1.cy, s0.cy + 30);
        EXPECT_EQ(ptest::WindowPel(w.client, 2, 3), 0x00FF00u) << "content kept at its pel position";
        EXPECT_EQ(ptest::WindowPel(w.client, s1.cx - 1, s1.cy - 1), 0xFFFFFFu) << "new area white";

        ASSERT_TRUE(Pump([&] { return !paintRects.empty(); }));
        Settle();
        ASSERT_EQ(paintRects.size(), 1u);
        // The two new strips (right, top) span the whole client either way;
        // a plain class repaints only them, so the old pel stays.
        EXPECT_TRUE(SameRect(paintRects[0], Whole(w)));
        EXPECT_EQ(ptest::WindowPel(w.client, s1.cx - 1, s1.cy - 1), kPaintColour);
        EXPECT_EQ(ptest::WindowPel(w.client, 2, 3), std::string(cls) == "WinTest" ? kPaintColour : 0x00FF00u);

        // Shrinking: WM_SIZE again; a CS_SIZEREDRAW client is all invalid,
        // a plain one has nothing new to paint.
        paintRects.clear();
        logged.clear();
        ptest::ResizeClient(w.client, s0.cx - 20, s0.cy - 10);
        sizes = Of(w.client, {WM_SIZE});
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].mp1, MPFROM2SHORT(USHORT(s1.cx), USHORT(s1.cy)));
        EXPECT_EQ(sizes[0].mp2, MPFROM2SHORT(USHORT(s0.cx - 20), USHORT(s0.cy - 10)));
        Settle();
        EXPECT_EQ(paintRects.size(), std::string(cls) == "WinTest" ? 1u : 0u);
    }
}

// The client fills the frame below the menu bar: a frame with a menu has a
// client lower by exactly the menu bar's height.
TEST(Frame, TheMenuBarTakesItsHeightFromTheClient) {
    TestWindow withMenu("WinTest", kFrameFlags);
    TestWindow without("WinTest", kFrameFlags & ~FCF_MENU);
    LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    EXPECT_GT(cyMenu, 10);
    EXPECT_EQ(withMenu.Size().cx, without.Size().cx);
    EXPECT_EQ(withMenu.Size().cy + cyMenu, without.Size().cy);
    EXPECT_EQ(ptest::MenuLayout(without.frame), "");
}

TEST(Frame, SystemValuesComeFromTheScreen) {
    // The offscreen host's screen is 800 x 800, all of it available.
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 800);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 800);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN), 800);
    LONG cyTitle = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    EXPECT_GT(cyTitle, 10);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN), 800 - cyTitle);
}

// ------------------------------------------------------------ input

// Pointer input reaches the client as queued messages in client pels,
// lower-left origin; a double-click is down, up, dblclk, up.
TEST(Input, PointerMessagesInClientPels) {
    TestWindow w;
    SIZEL s = w.Size();
    ptest::MouseAt(w.client, ptest::Mouse::Move, 30, 40);  // no button pressed
    ptest::MouseAt(w.client, ptest::Mouse::Press, 30, 40);
    ptest::MouseAt(w.client, ptest::Mouse::Release, 30, 40);
    ptest::MouseAt(w.client, ptest::Mouse::DoubleClick, 30, 40);
    ptest::MouseAt(w.client, ptest::Mouse::Release, 30, 40);
    ptest::MouseAt(w.client, ptest::Mouse::Move, 0, 0);  // the corners: y grows upward
    ptest::MouseAt(w.client, ptest::Mouse::Move, s.cx - 1, s.cy - 1);
    EXPECT_TRUE(logged.empty()) << "input is posted, not sent";
    ASSERT_TRUE(Pump([&] { return Of(w.client, {WM_MOUSEMOVE}).size() >= 3; }));
    auto got = Of(w.client, {WM_MOUSEMOVE, WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK});
    struct {
        ULONG msg;
        SHORT x, y;
    } const expected[] = {
        {WM_MOUSEMOVE, 30, 40},     {WM_BUTTON1DOWN, 30, 40}, {WM_BUTTON1UP, 30, 40},
        {WM_BUTTON1DBLCLK, 30, 40}, {WM_BUTTON1UP, 30, 40},   {WM_MOUSEMOVE, 0, 0},
        {WM_MOUSEMOVE, SHORT(s.cx - 1), SHORT(s.cy - 1)},
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].msg, expected[i].msg);
        EXPECT_EQ(X(got[i].mp1), expected[i].x);
        EXPECT_EQ(Y(got[i].mp1), expected[i].y);
    }
}

// Each key press and each release is a WM_CHAR to the client, which has
// the keyboard focus.
TEST(Input, KeysReachTheClientPressedAndReleased) {
    TestWindow w;
    ptest::TypeToFrame(w.frame, "x", false);
    ASSERT_TRUE(Pump([&] { return Count(w.client, WM_CHAR) >= 2; }));
    auto keys = Of(w.client, {WM_CHAR});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(keys[0].mp1) & KC_KEYUP, 0);
    EXPECT_NE(SHORT1FROMMP(keys[0].mp1) & KC_CHAR, 0);
    EXPECT_EQ(SHORT1FROMMP(keys[0].mp2), 'x');
    EXPECT_NE(SHORT1FROMMP(keys[1].mp1) & KC_KEYUP, 0);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), w.client);
}

// With the pointer captured, every pointer message goes to the client,
// also from outside it (negative, or beyond its size); released, none does.
TEST(Input, CapturedPointerOutsideTheClient) {
    TestWindow w;
    SIZEL s = w.Size();
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, w.client));
    ptest::MouseAt(w.client, ptest::Mouse::Move, -5, -7);
    ptest::MouseAt(w.client, ptest::Mouse::Move, s.cx + 20, s.cy + 150);  // above the menu bar
    ptest::MouseAt(w.client, ptest::Mouse::Press, -30, 10);
    ASSERT_TRUE(Pump([&] { return Count(w.client, WM_BUTTON1DOWN) == 1; }));
    auto got = Of(w.client, {WM_MOUSEMOVE, WM_BUTTON1DOWN});
    ASSERT_EQ(got.size(), 4u);  // the press at a new place comes after a move there
    EXPECT_EQ(X(got[0].mp1), -5);
    EXPECT_EQ(Y(got[0].mp1), -7);
    EXPECT_EQ(X(got[1].mp1), s.cx + 20);
    EXPECT_EQ(Y(got[1].mp1), s.cy + 150);
    EXPECT_EQ(got[3].msg, WM_BUTTON1DOWN);
    EXPECT_EQ(X(got[3].mp1), -30);
    EXPECT_EQ(Y(got[3].mp1), 10);

    ptest::MouseAt(w.client, ptest::Mouse::Release, -30, 10);
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
    Settle();
    logged.clear();
    ptest::MouseAt(w.client, ptest::Mouse::Move, -6, -8);
    ptest::MouseAt(w.client, ptest::Mouse::Move, 5, 5);  // inside again: a marker
    ASSERT_TRUE(Pump([&] { return Count(w.client, WM_MOUSEMOVE) >= 1; }));
    got = Of(w.client, {WM_MOUSEMOVE});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(X(got[0].mp1), 5);
}

// The host's close request reaches the client as a posted WM_CLOSE; the
// default procedure answers it with WM_QUIT, and the window stays.
TEST(Input, CloseRequestBecomesWmCloseThenWmQuit) {
    TestWindow w;
    ptest::RequestClose(w.frame);
    EXPECT_TRUE(ptest::IsShown(w.frame));
    bool timedOut = false;
    ptest::Later([&] { timedOut = true; WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID); }, 5000);
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(Count(w.client, WM_CLOSE), 1);
    EXPECT_TRUE(ptest::IsShown(w.frame));
}

// ------------------------------------------------------------ menu and icon

TEST(Frame, MenuFromTheTemplateAndItsChoices) {
    TestWindow w;
    EXPECT_EQ(ptest::MenuLayout(w.frame), "&Test[&One=10|T&wo && more=11|-|*O&ff=12|&Last=13]|&Bar=14");
    // Chosen by mnemonics from the keyboard, while the client has the focus.
    ptest::TypeToFrame(w.frame, "tl", true);
    ASSERT_TRUE(Pump([&] { return Count(w.client, WM_COMMAND) == 1; }));
    ptest::TypeToFrame(w.frame, "b", true);
    ASSERT_TRUE(Pump([&] { return Count(w.client, WM_COMMAND) == 2; }));
    auto commands = Of(w.client, {WM_COMMAND});
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), IDM_LAST);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_MENU);
    EXPECT_EQ(SHORT1FROMMP(commands[1].mp1), IDM_BAR);
    // The presses went to the menu (a release after the menu has closed is
    // the client's, as it would be on any host).
    for (const Logged& l : Of(w.client, {WM_CHAR})) EXPECT_NE(SHORT1FROMMP(l.mp1) & KC_KEYUP, 0);
    // The keys are the client's again.
    int before = Count(w.client, WM_CHAR);
    ptest::TypeToFrame(w.frame, "q", false);
    EXPECT_TRUE(Pump([&] { return Count(w.client, WM_CHAR) == before + 2; }));
}

// A menu opens on Alt and its letter or on F10, never on a letter alone;
// once a menu closes with Escape the keys are the client's again (the bar
// keeps no highlight that would take letters, arrows and + and -).
TEST(Frame, MenusOpenOnAltAndTheirLetterOrF10Only) {
    TestWindow w;
    // The keys that must reach the client each time: a menu's letter, an
    // arrow, a plus.
    auto keysReachTheClient = [&](const char* after) {
        SCOPED_TRACE(after);
        ptest::ActivateFrame(w.frame);
        EXPECT_EQ(ptest::OpenMenu(w.frame), "");
        logged.clear();
        for (const char* key : {"T", "Left", "+"}) ptest::PressKeysToFrame(w.frame, key);
        ASSERT_TRUE(Pump([&] { return Count(w.client, WM_CHAR) == 6; }));
        auto keys = Of(w.client, {WM_CHAR});
        EXPECT_EQ(SHORT1FROMMP(keys[0].mp2), 't');
        EXPECT_EQ(SHORT2FROMMP(keys[2].mp2), VK_LEFT);
        EXPECT_EQ(SHORT1FROMMP(keys[4].mp2), '+');
        EXPECT_EQ(ptest::OpenMenu(w.frame), "");
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), w.client);
        EXPECT_EQ(Count(w.client, WM_COMMAND), 0);
    };
    keysReachTheClient("a letter alone");
    for (const char* opener : {"Alt+T", "F10"}) {
        SCOPED_TRACE(opener);
        ptest::PressKeysToFrame(w.frame, opener);
        ASSERT_TRUE(Pump([&] { return ptest::OpenMenu(w.frame) == "&Test"; }));
        ptest::PressKeysToFrame(w.frame, "Escape");
        ASSERT_TRUE(Pump([&] { return ptest::OpenMenu(w.frame).empty(); }));
        Settle(50);  // the bar would take the keys again only after the host's own steps
        keysReachTheClient("after Escape");
    }
}

TEST(Frame, IconFromBothMasks) {
    TestWindow w;
    constexpr ULONG black = 0xFF000000, white = 0xFFFFFFFF, clear = 0x00000000;
    struct {
        LONG x, y;
        ULONG pel;
    } const cases[] = {
        {0, 0, black},  {15, 15, black}, {16, 0, white},  {0, 16, white},  {32, 32, white},
        {47, 63, white}, {48, 47, white}, {48, 48, clear}, {63, 63, clear},
    };
    for (const auto& c : cases) EXPECT_EQ(ptest::IconPel(w.frame, c.x, c.y), c.pel) << c.x << "," << c.y;
    TestWindow plain("WinTest", kFrameFlags & ~FCF_ICON);
    EXPECT_EQ(ptest::IconPel(plain.frame, 0, 0), 0u);
}

// ------------------------------------------------------------ modal loops

// Runs act on the window thread once cond holds (looking every 20 ms).
void WhenTrue(std::function<bool()> cond, std::function<void()> act, int tries = 150) {
    ptest::Later(
        [=] {
            if (cond())
                act();
            else if (tries > 0)
                WhenTrue(cond, act, tries - 1);
            else
                ADD_FAILURE() << "condition never held";
        },
        20);
}

// While a modal window runs its loop, the client still gets posted
// messages, paints and size changes; a WM_QUIT ends the modal loop and
// stays queued for the outer loop.
TEST(Modal, TheClientLivesOnAndQuitEndsTheModalLoop) {
    TestWindow w;
    SIZEL s0 = w.Size();
    bool sawAll = false, boxOpen = false;
    ptest::Later(
        [&] {
            boxOpen = ptest::ActiveModal() != 0;
            WinPostMsg(w.client, WM_PING, MPVOID, MPVOID);
            WinInvalidateRect(w.client, nullptr, FALSE);
            ptest::ResizeClient(w.client, s0.cx - 30, s0.cy - 20);
            WhenTrue([&] { return Count(w.client, WM_PING) == 1 && Count(w.client, WM_SIZE) == 1 && !paintRects.empty(); },
                     [&] {
                         sawAll = true;
                         WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
                         WinPostMsg(NULLHANDLE, WM_PING, MPVOID, MPVOID);
                     });
        },
        50);
    bool closedByWatchdog = false;
    ptest::Later(
        [&] {
            if (HWND box = ptest::ActiveModal()) {
                closedByWatchdog = true;
                ptest::CloseMessageBox(box);
            }
        },
        5000);
    WinMessageBox(HWND_DESKTOP, w.client, "Modal", "Test", 0, MB_OK | MB_INFORMATION);
    EXPECT_TRUE(boxOpen);
    EXPECT_TRUE(sawAll);
    EXPECT_FALSE(closedByWatchdog);
    EXPECT_EQ(ptest::ActiveModal(), 0u);
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) << "the quit stayed first in the queue";
    ASSERT_TRUE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PING);
}

// ------------------------------------------------------------ handles

TEST(Handles, StaleAndForeignHandlesFailHarmlessly) {
    HWND staleFrame, staleClient;
    HPS staleHps;
    {
        TestWindow w;
        staleFrame = w.frame;
        staleClient = w.client;
        staleHps = hpsOf[w.client];
    }
    const HWND handles[] = {staleFrame, staleClient, hmq, hab, 0x12345678u, 0xFFFFFFFFu, HWND_DESKTOP};
    for (HWND h : handles) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(WinPostMsg(h, WM_PING, MPVOID, MPVOID));
        EXPECT_EQ(WinSendMsg(h, WM_PING, MPVOID, MPVOID), 0u);
        QMSG qmsg{h, WM_PING, 0, 0, 0, {0, 0}};
        EXPECT_EQ(WinDispatchMsg(hab, &qmsg), 0u);
        EXPECT_FALSE(WinDestroyWindow(h));
        EXPECT_FALSE(WinInvalidateRect(h, nullptr, FALSE));
        EXPECT_EQ(WinBeginPaint(h, staleHps, nullptr), 0u);
        EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, h));
        EXPECT_EQ(WinWindowFromID(h, 1), 0u);
        EXPECT_FALSE(WinEnableWindow(h, FALSE));
        EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, h));
        EXPECT_EQ(ptest::WindowPel(h, 0, 0), 0xFFFFFFFFu);
        EXPECT_FALSE(ptest::IsShown(h));
        EXPECT_FALSE(WinEndPaint(h));
        EXPECT_FALSE(WinDestroyMsgQueue(h == hmq ? hab : h));
        EXPECT_FALSE(WinTerminate(h == hab ? hmq : h));
    }
    // Nothing was harmed: a new window works as ever.
    TestWindow w;
    WinPostMsg(w.client, WM_PING, MPVOID, MPVOID);
    EXPECT_TRUE(Pump([&] { return Count(w.client, WM_PING) == 1; }));
}

}  // namespace
