// The real program under a private X server, used as a person at the
// screen would use it: started as a process, driven only with xdotool
// (keyboard and mouse through XTEST) and the window manager's close
// request, and read only from screenshots of the whole screen. The images
// it must show are computed here from the render core for the view, limit
// and colour mode that the user's actions set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/core/bound_text.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "tests/program/harness.h"
#include "tests/program/probe.h"
#include "window/core/plane.h"
#include "window/core/view_moves.h"

namespace {

using namespace prog;
using Clock = std::chrono::steady_clock;

SystemFacts facts;
std::string selfPath;

struct View {
    double xLeft, xRight, yBottom, yTop;
};
struct Params {
    View view;
    int limit;
    int colors;
};
constexpr View kDefaultView = {-2.25, 1.75, -1.5, 1.5};
constexpr Params kDefault = {kDefaultView, 500, 256};
constexpr int kPassTimeoutMs = 30000;

// The colour the render core gives image pel (column, row) for p, as the
// screen shows it.
std::uint32_t ExpectedPel(const Params& p, int column, int row) {
    double re = PelToRe(p.view.xLeft, p.view.xRight, facts.CxImage(), column);
    double im = PelToIm(p.view.yBottom, p.view.yTop, facts.CyImage(), row);
    std::uint16_t limit = std::uint16_t(p.limit);
    std::int32_t c = ColorOfCount(MandelIterate(re, im, limit), limit, std::int16_t(p.colors));
    return p.colors == 256 ? std::uint32_t(c) : facts.rgbOfIndex.at(c);
}

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(StartXvfb()) << "Xvfb did not start";
        ASSERT_TRUE(QuerySystemFacts(selfPath, &facts)) << "the platform probe failed";
    }
    void TearDown() override { StopXvfb(); }
};

class Program : public ::testing::Test {
protected:
    pid_t pid = -1;
    unsigned long frame = 0;
    Geometry g;  // the frame window on the screen

    void SetUp() override {
        ASSERT_GT(facts.colors, 255) << "the test expects the 24-bit display's 256-colour mode";
        Launch();
    }
    // Every run ends with the close request, so that the program's own end
    // (and, in a sanitizer build, its leak and error checks) is part of
    // every test.
    void TearDown() override {
        if (!Running(pid)) return;
        int status = -2;
        bool ended = SendCloseRequest(frame) && WaitExit(pid, 10000, &status);
        if (!ended) {
            Kill(pid);
            ADD_FAILURE() << "the program did not end on the close request";
        } else {
            EXPECT_EQ(status, 0) << "the program ended with exit code " << status;
        }
        pid = -1;
    }

    void Launch() {
        pid = Spawn({KORVIDAX_BINARY});
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The frame: the largest window; the completion box may
                // already be there too, under the same title.
                long area = 0;
                for (unsigned long w : SearchWindows(pid)) {
                    Geometry wg;
                    if (WindowGeometry(w, &wg) && long(wg.width) * wg.height > area) {
                        area = long(wg.width) * wg.height;
                        frame = w;
                    }
                }
                return frame != 0 && area > 400L * 300;
            },
            10000))
            << "no window appeared";
        EXPECT_EQ(WindowName(frame), "KORVIDAX");
        ASSERT_TRUE(WindowGeometry(frame, &g));
        // No window manager: the frame has no decorations, and the client
        // is the frame's area below the menu bar.
        ASSERT_GT(g.height, facts.cyMenu + facts.cyStatus);
        ASSERT_GE(g.x, 0);
        ASSERT_GE(g.y, 0);
        ASSERT_LE(g.x + g.width, 1280);
        ASSERT_LE(g.y + g.height, 1024);
    }

    // Client geometry, in client pels (origin lower left).
    int CxClient() const { return g.width; }
    int CyClient() const { return g.height - facts.cyMenu; }
    int VisibleColumns() const { return std::min(CxClient(), facts.CxImage()); }
    int VisibleRows() const { return std::min(CyClient() - facts.cyStatus, facts.CyImage()); }
    int ScreenX(int x) const { return g.x + x; }
    int ScreenY(int y) const { return g.y + g.height - 1 - y; }
    std::uint32_t ClientPel(const Image& shot, int x, int y) const {
        return shot.At(ScreenX(x), ScreenY(y));
    }

    std::vector<unsigned long> Windows() const { return SearchWindows(pid); }

    // A window of the program that was not there before.
    unsigned long WaitForNewWindow(const std::vector<unsigned long>& before, int timeoutMs,
                                   const std::string& name = "") {
        unsigned long found = 0;
        WaitUntil(
            [&] {
                for (unsigned long w : SearchWindows(pid, name))
                    if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
                return found != 0;
            },
            timeoutMs, 30);
        return found;
    }
    bool WaitGone(unsigned long window, int timeoutMs) {
        return WaitUntil(
            [&] {
                std::vector<unsigned long> w = Windows();
                return std::find(w.begin(), w.end(), window) == w.end();
            },
            timeoutMs, 30);
    }

    // Message boxes carry the frame's title (their caption heads the box).
    unsigned long WaitForMessageBox(const std::vector<unsigned long>& before, int timeoutMs) {
        return WaitForNewWindow(before, timeoutMs, "^KORVIDAX$");
    }

    void Focus(unsigned long window) {
        prog::Run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    }

    // Closes a message box or dialog with the key, as its user would.
    void PressOn(unsigned long window, const std::string& key) {
        Focus(window);
        Keys({key});
        ASSERT_TRUE(WaitGone(window, 5000)) << key << " did not close the window";
    }

    // Waits for "The image is completed." and dismisses it with Enter.
    void CompleteAndDismiss(const std::vector<unsigned long>& before) {
        unsigned long box = WaitForMessageBox(before, kPassTimeoutMs);
        ASSERT_NE(box, 0u) << "no completion box";
        PressOn(box, "Return");
    }

    // Opens a dialog from the Options menu with its mnemonic.
    unsigned long OpenFromMenu(const std::string& mnemonic) {
        std::vector<unsigned long> before = Windows();
        Focus(frame);
        Keys({"alt+o"});
        WaitForNewWindow(before, 3000);  // the pull-down
        Keys({mnemonic});
        // The dialog: a window that was not there before the menu opened
        // and stays after the pull-down has closed.
        unsigned long dialog = 0;
        WaitUntil(
            [&] {
                std::vector<unsigned long> now = Windows();
                dialog = 0;
                int fresh = 0;
                for (unsigned long w : now)
                    if (std::find(before.begin(), before.end(), w) == before.end()) dialog = w, ++fresh;
                return fresh == 1;
            },
            5000, 30);
        return dialog;
    }

    // Types the four bounds into the Coordinates dialog and presses Enter.
    void TypeCoordinates(const std::string (&text)[4]) {
        unsigned long dialog = OpenFromMenu("c");
        ASSERT_NE(dialog, 0u) << "no Coordinates dialog";
        Focus(dialog);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) Keys({"Tab"});
            Keys({"ctrl+a"});
            TypeText(text[i]);
        }
        Keys({"Return"});
        ASSERT_TRUE(WaitGone(dialog, 5000)) << "the Coordinates dialog stayed open";
    }

    void SetIterations(const std::string& text) {
        unsigned long dialog = OpenFromMenu("i");
        ASSERT_NE(dialog, 0u) << "no Iterations dialog";
        Focus(dialog);
        Keys({"ctrl+a"});
        TypeText(text);
        Keys({"Return"});
        ASSERT_TRUE(WaitGone(dialog, 5000)) << "the Iterations dialog stayed open";
    }

    // Ends the program started for the test (once its first image is
    // complete and the box dismissed) and starts it again with
    // KORVIDAX_THREADS set to threads.
    void RelaunchWithThreads(const char* threads) {
        CompleteAndDismiss({frame});
        int status = -2;
        ASSERT_TRUE(SendCloseRequest(frame) && WaitExit(pid, 10000, &status)) << "the first run did not end";
        EXPECT_EQ(status, 0);
        pid = -1;
        frame = 0;
        setenv("KORVIDAX_THREADS", threads, 1);
        Launch();
        unsetenv("KORVIDAX_THREADS");
    }

    // The render core's image for p over the visible part of the client,
    // rows from the bottom; the rows shared out over the hardware threads,
    // so that a check of a slow view takes no longer than the program's pass.
    std::vector<std::uint32_t> ExpectedImage(const Params& p) const {
        std::vector<std::uint32_t> v(std::size_t(VisibleRows()) * VisibleColumns());
        const int n = int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t)
            threads.emplace_back([&, t] {
                for (int y = t; y < VisibleRows(); y += n)
                    for (int x = 0; x < VisibleColumns(); ++x)
                        v[std::size_t(y) * VisibleColumns() + x] = ExpectedPel(p, x, y);
            });
        for (std::thread& th : threads) th.join();
        return v;
    }

    // The client's image area on the screen against the render core's image.
    ::testing::AssertionResult Shows(const Image& shot, const std::vector<std::uint32_t>& expected) const {
        long wrong = 0;
        std::string first;
        for (int y = 0; y < VisibleRows(); ++y)
            for (int x = 0; x < VisibleColumns(); ++x) {
                std::uint32_t want = expected[std::size_t(y) * VisibleColumns() + x];
                std::uint32_t got = ClientPel(shot, x, y);
                if (got != want && wrong++ == 0) {
                    char sz[160];
                    std::snprintf(sz, sizeof sz, "first at client pel (%d, %d): 0x%06X, expected 0x%06X",
                                  x, y, unsigned(got), unsigned(want));
                    first = sz;
                }
            }
        if (wrong == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << wrong << " of " << long(VisibleRows()) * VisibleColumns() << " pels differ; " << first;
    }

    // The screen shows p's image, allowing the program a moment to repaint
    // what a box that has just closed uncovered (no window manager keeps
    // the pels under it). The last screenshot is kept in *last.
    ::testing::AssertionResult ShowsNow(const Params& p, Image* last = nullptr) const {
        const std::vector<std::uint32_t> expected = ExpectedImage(p);
        Image shot;
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "no screenshot";
        WaitUntil(
            [&] {
                if (!Screenshot(&shot)) return false;
                result = Shows(shot, expected);
                return bool(result);
            },
            3000, 100);
        if (last) *last = std::move(shot);
        return result;
    }

    // Sends the close request and measures how long the process takes to end.
    void CloseAndExpectExit0WithinASecond() {
        Clock::time_point t0 = Clock::now();
        ASSERT_TRUE(SendCloseRequest(frame)) << "the frame takes no close request";
        int status = -2;
        bool ended = WaitExit(pid, 1000, &status);
        long ms = ElapsedMs(t0);
        EXPECT_TRUE(ended) << "still running " << ms << " ms after the close request";
        if (ended) {
            pid = -1;
            EXPECT_EQ(status, 0);
        }
    }
};

// The first run: the window with its menu, the completion box, and then
// the exact default image.
TEST_F(Program, FirstPassCompletesAndIsExact) {
    unsigned long box = WaitForMessageBox({frame}, kPassTimeoutMs);
    ASSERT_NE(box, 0u) << "no \"The image is completed.\" box";
    PressOn(box, "Return");
    Image final;
    EXPECT_TRUE(ShowsNow(kDefault, &final));
    // The picture for the README.
    EXPECT_TRUE(SavePng(final, g, "screenshot.png"));

    // The menu bar's Options pull-down opens with its mnemonic and closes
    // with Escape.
    std::vector<unsigned long> now = Windows();
    Focus(frame);
    Keys({"alt+o"});
    unsigned long menu = WaitForNewWindow(now, 3000);
    ASSERT_NE(menu, 0u) << "alt+o opened no menu";
    Geometry m;
    ASSERT_TRUE(WindowGeometry(menu, &m));
    EXPECT_GE(m.y, g.y) << "the pull-down does not hang from the menu bar";
    EXPECT_LE(m.y, g.y + facts.cyMenu + 2);
    Keys({"Escape"});
    EXPECT_TRUE(WaitGone(menu, 3000));
}

// Screenshots taken while a pass runs show the picture as it is being
// refined: each unlike the final picture and unlike the others, with blocks
// of one colour -- the colour of the block's lower-left pel -- where the
// final picture has detail. A pass on all cores is over in a moment, so
// the program watched computes on its render thread alone, and the pass
// watched is the edge of the period-3 bulb at a limit of 5000 (about a
// second there; in the unoptimised sanitizer build, which computes some
// forty times slower, at a limit of 600).
#ifdef NDEBUG
constexpr int kWatchedLimit = 5000;
#else
constexpr int kWatchedLimit = 600;
#endif
TEST_F(Program, PictureSharpensBandByBand) {
    RelaunchWithThreads("1");
    CompleteAndDismiss({frame});
    const Params slow = {{-0.24, -0.04, 0.63, 0.81}, kWatchedLimit, 256};
    const std::string text[4] = {"-0.24", "-0.04", "0.63", "0.81"};
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    SetIterations(std::to_string(slow.limit));
    std::vector<Image> during;
    unsigned long box = 0;
    Clock::time_point t0 = Clock::now();
    while (box == 0 && ElapsedMs(t0) < kPassTimeoutMs) {
        Image shot;
        if (during.size() < 16 && Screenshot(&shot)) during.push_back(std::move(shot));
        for (unsigned long w : SearchWindows(pid, "^KORVIDAX$"))
            if (w != frame) box = w;
    }
    ASSERT_NE(box, 0u) << "no completion box";
    PressOn(box, "Return");
    Image final;
    EXPECT_TRUE(ShowsNow(slow, &final));

    auto sameImageArea = [&](const Image& a, const Image& b) {
        for (int y = 0; y < VisibleRows(); ++y)
            for (int x = 0; x < VisibleColumns(); ++x)
                if (ClientPel(a, x, y) != ClientPel(b, x, y)) return false;
        return true;
    };
    // A block of size s at (bx, by), uniform in the shot in the colour of
    // its lower-left pel, where the final picture is not uniform.
    auto showsCoarseBlock = [&](const Image& shot) {
        for (int s = 64; s >= 2; s /= 2)
            for (int by = 0; by + s <= VisibleRows(); by += s)
                for (int bx = 0; bx + s <= VisibleColumns(); bx += s) {
                    std::uint32_t c = ClientPel(shot, bx, by), f = ClientPel(final, bx, by);
                    // Cheap test first: the opposite corner has the same colour.
                    if (ClientPel(shot, bx + s - 1, by + s - 1) != c) continue;
                    bool uniform = true, finalUniform = true;
                    for (int y = by; y < by + s && uniform; ++y)
                        for (int x = bx; x < bx + s; ++x) {
                            if (ClientPel(shot, x, y) != c) {
                                uniform = false;
                                break;
                            }
                            finalUniform = finalUniform && ClientPel(final, x, y) == f;
                        }
                    if (uniform && !finalUniform && c == ExpectedPel(slow, bx, by)) return true;
                }
        return false;
    };
    std::vector<const Image*> refining;
    if (std::getenv("PROGRAM_TEST_DUMP"))
        for (std::size_t i = 0; i < during.size(); ++i)
            SavePng(during[i], g, "during" + std::to_string(i) + ".png");
    for (const Image& shot : during) {
        if (sameImageArea(shot, final) || !showsCoarseBlock(shot)) continue;
        if (!refining.empty() && sameImageArea(shot, *refining.back())) continue;
        refining.push_back(&shot);
    }
    std::printf("%zu screenshots during the pass, %zu distinct ones with coarse blocks\n", during.size(),
                refining.size());
    EXPECT_GE(refining.size(), 2u) << "the picture was not seen sharpening";
}

TEST_F(Program, SixteenColoursByKeyboardOnly) {
    CompleteAndDismiss({frame});
    unsigned long dialog = OpenFromMenu("l");
    ASSERT_NE(dialog, 0u) << "no Colors dialog";
    // The 256-colour button has the focus; the one above it is 16 colours.
    Focus(dialog);
    Keys({"Up"});
    Keys({"Return"});
    ASSERT_TRUE(WaitGone(dialog, 5000));
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow({kDefaultView, 500, 16}));
}

TEST_F(Program, IterationsFifty) {
    CompleteAndDismiss({frame});
    SetIterations("50");
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow({kDefaultView, 50, 256}));
}

TEST_F(Program, TypedCoordinates) {
    CompleteAndDismiss({frame});
    const std::string text[4] = {"-0.8", "-0.7", "0.05", "0.15"};
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    View v = {ParseBound(text[0].c_str()), ParseBound(text[1].c_str()), ParseBound(text[2].c_str()),
              ParseBound(text[3].c_str())};
    EXPECT_TRUE(ShowsNow({v, 500, 256}));
}

TEST_F(Program, RubberBandZoomGivesThePredictedView) {
    CompleteAndDismiss({frame});
    // Double-click fixes one corner, the pointer moves, a click fixes the
    // other; marked from upper right to lower left.
    const int x1 = std::min(700, VisibleColumns() - 10), y1 = std::min(520, VisibleRows() - 10);
    const int x2 = 300, y2 = 200;
    Focus(frame);
    MouseMove(ScreenX(x1), ScreenY(y1));
    Click(2);
    MouseMove(ScreenX((x1 + x2) / 2), ScreenY((y1 + y2) / 2));
    MouseMove(ScreenX(x2), ScreenY(y2));
    Click(1);
    PlaneRange re = ZoomRange(kDefaultView.xLeft, kDefaultView.xRight, x1, x2, facts.CxImage());
    PlaneRange im = ZoomRange(kDefaultView.yBottom, kDefaultView.yTop, y1, y2, facts.CyImage());
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow({{re.lower, re.upper, im.lower, im.upper}, 500, 256}));
}

// Back after a zoom shows the view before it again, exactly.
TEST_F(Program, BackReturnsToTheViewBeforeAZoom) {
    CompleteAndDismiss({frame});
    const int x1 = 200, y1 = 150, x2 = 600, y2 = 450;
    Focus(frame);
    MouseMove(ScreenX(x1), ScreenY(y1));
    Click(2);
    MouseMove(ScreenX(x2), ScreenY(y2));
    Click(1);
    CompleteAndDismiss({frame});
    Focus(frame);
    Keys({"alt+Left"});
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(kDefault));
    // The View menu has Back disabled now and Forward enabled: Forward
    // (alt+Right) shows the zoom again.
    Focus(frame);
    Keys({"alt+Right"});
    CompleteAndDismiss({frame});
    PlaneRange re = ZoomRange(kDefaultView.xLeft, kDefaultView.xRight, x1, x2, facts.CxImage());
    PlaneRange im = ZoomRange(kDefaultView.yBottom, kDefaultView.yTop, y1, y2, facts.CyImage());
    EXPECT_TRUE(ShowsNow({{re.lower, re.upper, im.lower, im.upper}, 500, 256}));
}

// One notch of the wheel zooms in twice about the pointer.
TEST_F(Program, TheWheelZoomsAboutThePointer) {
    CompleteAndDismiss({frame});
    const int x = 500, y = 300;
    Focus(frame);
    MouseMove(ScreenX(x), ScreenY(y));
    prog::Run({"xdotool", "click", "4"});  // the wheel turned away from the user
    CompleteAndDismiss({frame});
    PlaneRange re = ZoomAbout(kDefaultView.xLeft, kDefaultView.xRight, x, facts.CxImage(), 0.5);
    PlaneRange im = ZoomAbout(kDefaultView.yBottom, kDefaultView.yTop, y, facts.CyImage(), 0.5);
    EXPECT_TRUE(ShowsNow({{re.lower, re.upper, im.lower, im.upper}, 500, 256}));
}

// Ctrl+S, a path typed into the file dialog: the file holds the image the
// screen shows (all of it, and the screen the lower-left part of it).
TEST_F(Program, SavedFileHoldsThePictureOnTheScreen) {
    CompleteAndDismiss({frame});
    Image shot;
    ASSERT_TRUE(ShowsNow(kDefault, &shot));
    char szFolder[] = "/tmp/korvidax-program-XXXXXX";
    ASSERT_NE(mkdtemp(szFolder), nullptr);
    const std::string file = std::string(szFolder) + "/saved.png";

    std::vector<unsigned long> before = Windows();
    Focus(frame);
    Keys({"ctrl+s"});
    unsigned long dialog = WaitForNewWindow(before, 5000, "^Save Image$");
    ASSERT_NE(dialog, 0u) << "no file dialog";
    Focus(dialog);
    Keys({"ctrl+a"});
    TypeText(file);
    Keys({"Return"});
    EXPECT_TRUE(WaitGone(dialog, 5000));
    ASSERT_TRUE(WaitUntil([&] { return access(file.c_str(), F_OK) == 0; }, 10000)) << "no file";

    std::string ppm;
    ASSERT_EQ(prog::Run({"convert", file, "ppm:-"}, &ppm), 0);
    Image saved;
    ASSERT_TRUE(ParsePpm(ppm, &saved));
    EXPECT_EQ(saved.width, facts.CxImage());
    EXPECT_EQ(saved.height, facts.CyImage());
    long wrong = 0;
    for (int y = 0; y < VisibleRows(); ++y)
        for (int x = 0; x < VisibleColumns(); ++x)
            wrong += saved.At(x, saved.height - 1 - y) != ClientPel(shot, x, y);
    EXPECT_EQ(wrong, 0) << "pels of the file unlike the screen";
    std::string out;
    prog::Run({"rm", "-rf", szFolder}, &out);
}

TEST_F(Program, AboutBoxClosesWithEscape) {
    CompleteAndDismiss({frame});
    unsigned long about = OpenFromMenu("a");
    ASSERT_NE(about, 0u) << "no About box";
    Geometry a;
    ASSERT_TRUE(WindowGeometry(about, &a));
    EXPECT_GT(a.width, 0);
    PressOn(about, "Escape");
    EXPECT_TRUE(Running(pid));
    // Nothing was restarted: no completion box follows.
    EXPECT_EQ(WaitForMessageBox({frame}, 1500), 0u);
    EXPECT_TRUE(ShowsNow(kDefault));
}

TEST_F(Program, ZeroIterationsAreRefused) {
    CompleteAndDismiss({frame});
    unsigned long dialog = OpenFromMenu("i");
    ASSERT_NE(dialog, 0u) << "no Iterations dialog";
    Focus(dialog);
    Keys({"ctrl+a"});
    TypeText("0");
    Keys({"Return"});
    unsigned long box = WaitForMessageBox({frame, dialog}, 5000);
    ASSERT_NE(box, 0u) << "no \"Zero Iterations?  Get real!\" box";
    PressOn(box, "Return");
    // The dialog stays open; Escape leaves it with the limit unchanged and
    // no new image.
    std::vector<unsigned long> w = Windows();
    EXPECT_NE(std::find(w.begin(), w.end(), dialog), w.end()) << "the dialog closed";
    PressOn(dialog, "Escape");
    EXPECT_EQ(WaitForMessageBox({frame}, 1500), 0u) << "Cancel started a new image";
    EXPECT_TRUE(ShowsNow(kDefault));
}

// Views that must not hurt: enormous bounds render within normal time,
// exactly as the arithmetic says (uniform where it says so), and the
// program goes on answering. Infinite, undefined and equal bounds are
// refused by the Coordinates dialog, which stays open.
TEST_F(Program, AwkwardViewsRenderAndTheProgramStaysResponsive) {
    CompleteAndDismiss({frame});
    struct Case {
        std::string text[4];
        bool uniform;
    };
    const Case cases[] = {
        // The widths overflow to infinity: column 0 and row 0 are undefined
        // (infinity times 0) and black, every other point is infinite and
        // escapes at once.
        {{"-1e308", "1e308", "-1e308", "1e308"}, false},
        // An enormous real part: every point escapes at once.
        {{"1e308", "1.7e308", "-1.5", "1.5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text[0] + " " + c.text[1] + " " + c.text[2] + " " + c.text[3]);
        TypeCoordinates(c.text);
        Clock::time_point t0 = Clock::now();
        CompleteAndDismiss({frame});
        EXPECT_LT(ElapsedMs(t0), 15000);
        View v = {ParseBound(c.text[0].c_str()), ParseBound(c.text[1].c_str()),
                  ParseBound(c.text[2].c_str()), ParseBound(c.text[3].c_str())};
        Params p = {v, 500, 256};
        Image shot;
        EXPECT_TRUE(ShowsNow(p, &shot));
        if (c.uniform) {
            std::uint32_t c0 = ClientPel(shot, 0, 0);
            bool uniform = true;
            for (int y = 0; y < VisibleRows() && uniform; ++y)
                for (int x = 0; x < VisibleColumns() && uniform; ++x) uniform = ClientPel(shot, x, y) == c0;
            EXPECT_TRUE(uniform);
        }
        ASSERT_TRUE(Running(pid));
    }
    const std::string refused[][4] = {
        {"-1e400", "1e400", "-1.5", "1.5"},
        {"nan", "1", "-1", "1"},
        {"-1", "-1", "0.3", "0.4"},
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text[0] + " " + text[1]);
        unsigned long dialog = OpenFromMenu("c");
        ASSERT_NE(dialog, 0u) << "no Coordinates dialog";
        EXPECT_EQ(WindowName(dialog), "Coordinates");
        Focus(dialog);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) Keys({"Tab"});
            Keys({"ctrl+a"});
            TypeText(text[i]);
        }
        std::vector<unsigned long> before = Windows();
        Keys({"Return"});
        unsigned long box = WaitForMessageBox(before, 5000);
        ASSERT_NE(box, 0u) << "no refusal";
        PressOn(box, "Return");
        std::vector<unsigned long> w = Windows();
        EXPECT_NE(std::find(w.begin(), w.end(), dialog), w.end()) << "the dialog closed";
        PressOn(dialog, "Escape");
    }
    // Still answering: the About box opens and closes.
    unsigned long about = OpenFromMenu("a");
    ASSERT_NE(about, 0u);
    PressOn(about, "Escape");
    CloseAndExpectExit0WithinASecond();
}

TEST_F(Program, CloseWhenIdleEndsWithExitCode0) {
    CompleteAndDismiss({frame});
    CloseAndExpectExit0WithinASecond();
}

// The window manager's close of the main window while the completion box
// is up closes the box and ends the program (the host drops a close to a
// window under a modal one; the platform takes it first).
TEST_F(Program, CloseWhileTheCompletionBoxIsUpEndsTheProgram) {
    unsigned long box = WaitForMessageBox({frame}, kPassTimeoutMs);
    ASSERT_NE(box, 0u) << "no \"The image is completed.\" box";
    ASSERT_TRUE(SendCloseRequest(frame));
    int status = -2;
    ASSERT_TRUE(WaitExit(pid, 10000, &status)) << "the close request was lost";
    pid = -1;
    EXPECT_EQ(status, 0);
}

// While a dialog that takes input is open, the close is refused: the
// dialog stays and keeps the keyboard; once it has closed, a close ends
// the program (the fixture's own close).
TEST_F(Program, CloseWhileADialogIsOpenIsRefused) {
    CompleteAndDismiss({frame});
    unsigned long dialog = OpenFromMenu("c");
    ASSERT_NE(dialog, 0u) << "no Coordinates dialog";
    ASSERT_TRUE(SendCloseRequest(frame));
    EXPECT_FALSE(WaitGone(dialog, 1500)) << "the dialog went";
    EXPECT_TRUE(Running(pid));
    PressOn(dialog, "Escape");
    EXPECT_TRUE(WaitGone(dialog, 3000));
}

TEST_F(Program, CloseInTheMiddleOfAPassEndsWithExitCode0) {
    CompleteAndDismiss({frame});
    // A view wholly inside the main cardioid just within its edge, where no
    // shortcut applies and no orbit repeats an iterate within the limit, and
    // the largest limit: every pel iterates 65535 times, a pass of minutes.
    // (About a second on 15 cores; the default view at this limit is over
    // in a moment.)
    SetIterations("65535");
    CompleteAndDismiss({frame});
    const std::string text[4] = {"0.374067", "0.374117", "0.193393", "0.193443"};
    TypeCoordinates(text);
    EXPECT_EQ(WaitForMessageBox({frame}, 200), 0u) << "the pass ended already";
    CloseAndExpectExit0WithinASecond();
}

TEST_F(Program, CloseInTheMiddleOfASelectionEndsWithExitCode0) {
    CompleteAndDismiss({frame});
    Focus(frame);
    MouseMove(ScreenX(200), ScreenY(200));
    Click(2);
    MouseMove(ScreenX(400), ScreenY(300));
    MouseMove(ScreenX(420), ScreenY(310));
    // The selection is in progress: the band from the anchor to the pointer
    // is shown inverted (once the program has seen the last movement).
    int inverted = 0, inside = 0;
    WaitUntil(
        [&] {
            Image shot;
            if (!Screenshot(&shot)) return false;
            inverted = inside = 0;
            for (int y = 205; y < 305; y += 7)
                for (int x = 205; x < 415; x += 7, ++inside)
                    inverted += ClientPel(shot, x, y) == (ExpectedPel(kDefault, x, y) ^ 0xFFFFFFu);
            return inverted == inside;
        },
        3000, 50);
    EXPECT_EQ(inverted, inside) << "no inverted band on the screen";
    CloseAndExpectExit0WithinASecond();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return prog::RunProbe();
    selfPath = "/proc/self/exe";
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) selfPath.assign(path, std::size_t(n));
    // The program and the probe talk to the X server, not to the offscreen host.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServer);
    return RUN_ALL_TESTS();
}
