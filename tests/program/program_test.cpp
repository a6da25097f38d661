// The real program under a private X server, used as a person at the
// screen would use it: started as a process, driven only with xdotool
// (keyboard and mouse through XTEST) and the window manager's close
// request, and read only from screenshots of the whole screen. The images
// it must show are computed here from the render core for the view that the
// user's actions set, made with the view's own functions (the start-up
// view fitted to the image, a selection, the wheel, typed bounds) for the
// image the client has: its area below the status line, at most the
// screen's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "tests/program/harness.h"
#include "tests/program/probe.h"
#include "view/real_text.h"
#include "view/view.h"
#include "window/core/view_text.h"

namespace {

using namespace prog;
using Clock = std::chrono::steady_clock;

SystemFacts facts;
std::string selfPath;

// The region the program starts with, fitted to the image.
constexpr DoubleBounds kDefaultBounds = {-2.25, 1.75, -1.5, 1.5};
constexpr int kPassTimeoutMs = 30000;

// What the render core draws for a view on a cx x cy image: the view's
// double bounds for that size, its limit and its colour mode.
struct Picture {
    DoubleBounds bounds;
    int cx, cy;
    std::uint32_t limit;
    std::int16_t colors;
};

Picture PictureOf(const View& view, int cx, int cy) {
    return {DoubleBoundsOf(view, cx, cy), cx, cy, view.iterations, view.colors};
}

// The colour the render core gives image pel (column, row) of p, as the
// screen shows it.
std::uint32_t ExpectedPel(const Picture& p, int column, int row) {
    double re = PelToRe(p.bounds.xLeft, p.bounds.xRight, p.cx, column);
    double im = PelToIm(p.bounds.yBottom, p.bounds.yTop, p.cy, row);
    std::int32_t c = ColorOfCount(MandelIterate(re, im, p.limit), p.limit, p.colors);
    return p.colors == 256 ? std::uint32_t(c) : facts.rgbOfIndex.at(c);
}

// view with another limit or colour mode.
View WithIterations(View view, std::uint32_t iterations) {
    view.iterations = iterations;
    return view;
}
View WithColors(View view, std::int16_t colors) {
    view.colors = colors;
    return view;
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
    // The image: the client below the status line, at most the screen's
    // size below it, in the client's lower-left corner.
    int CxImage() const { return std::min(CxClient(), facts.CxLargestImage()); }
    int CyImage() const { return std::min(CyClient() - facts.cyStatus, facts.CyLargestImage()); }

    // The view the program starts with on the image the client has.
    View StartView() const {
        View view;
        EXPECT_TRUE(FitDoubleBounds(kDefaultBounds, CxImage(), CyImage(), View(), &view));
        return view;
    }
    // The view four bounds typed into the Coordinates dialog give when
    // base is the view shown: each text read as the dialog reads it (to
    // the bits of its own digits), the region fitted to the image, the
    // rest of base kept.
    View TypedView(const View& base, const std::string (&text)[4]) const {
        Region r;
        BigFloat* bound[4] = {&r.xLeft, &r.xRight, &r.yBottom, &r.yTop};
        for (int i = 0; i < 4; ++i) {
            std::optional<BigFloat> value = ReadReal(text[i]);
            EXPECT_TRUE(value.has_value()) << text[i];
            if (value) *bound[i] = *value;
        }
        View view;
        EXPECT_TRUE(FitRegion(r, CxImage(), CyImage(), base, &view));
        return view;
    }
    Picture PictureOf(const View& view) const { return ::PictureOf(view, CxImage(), CyImage()); }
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

    // The render core's image for view, rows from the bottom; the rows
    // shared out over the hardware threads, so that a check of a slow view
    // takes no longer than the program's pass.
    std::vector<std::uint32_t> ExpectedImage(const View& view) const {
        const Picture p = PictureOf(view);
        std::vector<std::uint32_t> v(std::size_t(p.cy) * p.cx);
        const int n = int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t)
            threads.emplace_back([&, t] {
                for (int y = t; y < p.cy; y += n)
                    for (int x = 0; x < p.cx; ++x) v[std::size_t(y) * p.cx + x] = ExpectedPel(p, x, y);
            });
        for (std::thread& th : threads) th.join();
        return v;
    }

    // The client's image on the screen against the render core's image.
    // Only the part on the screen can be compared (all of it, unless the
    // frame reaches past the screen's edges).
    ::testing::AssertionResult Shows(const Image& shot, const std::vector<std::uint32_t>& expected) const {
        long wrong = 0, compared = 0;
        std::string first;
        for (int y = 0; y < CyImage(); ++y) {
            if (ScreenY(y) < 0 || ScreenY(y) >= shot.height) continue;
            for (int x = 0; x < CxImage() && ScreenX(x) < shot.width; ++x) {
                if (ScreenX(x) < 0) continue;
                ++compared;
                std::uint32_t want = expected[std::size_t(y) * CxImage() + x];
                std::uint32_t got = ClientPel(shot, x, y);
                if (got != want && wrong++ == 0) {
                    char sz[160];
                    std::snprintf(sz, sizeof sz, "first at client pel (%d, %d): 0x%06X, expected 0x%06X",
                                  x, y, unsigned(got), unsigned(want));
                    first = sz;
                }
            }
        }
        if (compared == 0) return ::testing::AssertionFailure() << "no pel of the image is on the screen";
        if (wrong == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong << " of " << compared << " pels differ; " << first;
    }

    // The screen shows p's image, allowing the program a moment to repaint
    // what a box that has just closed uncovered (no window manager keeps
    // the pels under it). The last screenshot is kept in *last.
    ::testing::AssertionResult ShowsNow(const View& view, Image* last = nullptr) const {
        const std::vector<std::uint32_t> expected = ExpectedImage(view);
        Image shot;
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "no screenshot";
        WaitUntil(
            [&] {
                if (!Screenshot(&shot)) return false;
                result = Shows(shot, expected);
                return bool(result);
            },
            kPassTimeoutMs, 100);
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
// the exact default image, of the client's size from the first pass on.
TEST_F(Program, FirstPassCompletesAndIsExact) {
    unsigned long box = WaitForMessageBox({frame}, kPassTimeoutMs);
    ASSERT_NE(box, 0u) << "no \"The image is completed.\" box";
    PressOn(box, "Return");
    Image final;
    EXPECT_TRUE(ShowsNow(StartView(), &final));
    // One pass: the first size was taken before it, not after.
    EXPECT_EQ(WaitForMessageBox({frame}, 1500), 0u) << "a second pass followed the first";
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
    const std::string text[4] = {"-0.24", "-0.04", "0.63", "0.81"};
    const View slow = WithIterations(TypedView(StartView(), text), kWatchedLimit);
    const Picture slowPicture = PictureOf(slow);
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    SetIterations(std::to_string(kWatchedLimit));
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
        for (int y = 0; y < CyImage(); ++y)
            for (int x = 0; x < CxImage(); ++x)
                if (ClientPel(a, x, y) != ClientPel(b, x, y)) return false;
        return true;
    };
    // A block of size s at (bx, by), uniform in the shot in the colour of
    // its lower-left pel, where the final picture is not uniform.
    auto showsCoarseBlock = [&](const Image& shot) {
        for (int s = 64; s >= 2; s /= 2)
            for (int by = 0; by + s <= CyImage(); by += s)
                for (int bx = 0; bx + s <= CxImage(); bx += s) {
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
                    if (uniform && !finalUniform && c == ExpectedPel(slowPicture, bx, by)) return true;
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
    EXPECT_TRUE(ShowsNow(WithColors(StartView(), 16)));
}

TEST_F(Program, IterationsFifty) {
    CompleteAndDismiss({frame});
    SetIterations("50");
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(WithIterations(StartView(), 50)));
}

// A limit beyond 16 bits is taken as typed (the counts of the points that
// do not escape, and the colours of the counts, are those of that limit).
TEST_F(Program, IterationsBeyondSixteenBits) {
    CompleteAndDismiss({frame});
    SetIterations("100000");
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(WithIterations(StartView(), 100000)));
}

TEST_F(Program, TypedCoordinates) {
    CompleteAndDismiss({frame});
    const std::string text[4] = {"-0.8", "-0.7", "0.05", "0.15"};
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(TypedView(StartView(), text)));
}

// Confirmed without an edit, the Coordinates dialog keeps the view exactly,
// one 2e-9 wide among them, whose bounds no short text tells apart.
TEST_F(Program, CoordinatesConfirmedWithoutAnEditKeepTheView) {
    CompleteAndDismiss({frame});
    const std::string text[4] = {"-0.7436438870", "-0.7436438850", "0.1318259040", "0.1318259060"};
    const View view = TypedView(StartView(), text);
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    ASSERT_TRUE(ShowsNow(view));
    unsigned long dialog = OpenFromMenu("c");
    ASSERT_NE(dialog, 0u) << "no Coordinates dialog";
    PressOn(dialog, "Return");
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(view));
}

TEST_F(Program, RubberBandZoomGivesThePredictedView) {
    CompleteAndDismiss({frame});
    // Double-click fixes one corner, the pointer moves, a click fixes the
    // other; marked from upper right to lower left.
    const int x1 = std::min(700, CxImage() - 10), y1 = std::min(520, CyImage() - 10);
    const int x2 = 300, y2 = 200;
    Focus(frame);
    MouseMove(ScreenX(x1), ScreenY(y1));
    Click(2);
    MouseMove(ScreenX((x1 + x2) / 2), ScreenY((y1 + y2) / 2));
    MouseMove(ScreenX(x2), ScreenY(y2));
    Click(1);
    CompleteAndDismiss({frame});
    EXPECT_TRUE(ShowsNow(Selected(StartView(), CxImage(), CyImage(), x1, y1, x2, y2)));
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
    // The history's passes end with a note in the status line, not a box.
    Focus(frame);
    Keys({"alt+Left"});
    EXPECT_TRUE(ShowsNow(StartView()));
    // The View menu has Back disabled now and Forward enabled: Forward
    // (alt+Right) shows the zoom again.
    Focus(frame);
    Keys({"alt+Right"});
    EXPECT_TRUE(ShowsNow(Selected(StartView(), CxImage(), CyImage(), x1, y1, x2, y2)));
}

// One notch of the wheel zooms in twice about the pointer.
TEST_F(Program, TheWheelZoomsAboutThePointer) {
    CompleteAndDismiss({frame});
    const int x = 500, y = 300;
    Focus(frame);
    MouseMove(ScreenX(x), ScreenY(y));
    prog::Run({"xdotool", "click", "4"});  // the wheel turned away from the user
    // The wheel's pass ends with a note in the status line, not a box.
    EXPECT_TRUE(ShowsNow(ZoomedAbout(StartView(), CxImage(), CyImage(), x, y, 0.5)));
}

// Ctrl+S, a path typed into the file dialog: the file holds the image the
// screen shows, all of it, and the text of the view it shows.
TEST_F(Program, SavedFileHoldsThePictureOnTheScreen) {
    CompleteAndDismiss({frame});
    Image shot;
    ASSERT_TRUE(ShowsNow(StartView(), &shot));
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
    EXPECT_EQ(saved.width, CxImage());
    EXPECT_EQ(saved.height, CyImage());
    long wrong = 0;
    for (int y = 0; y < CyImage(); ++y)
        for (int x = 0; x < CxImage(); ++x)
            wrong += saved.At(x, saved.height - 1 - y) != ClientPel(shot, x, y);
    EXPECT_EQ(wrong, 0) << "pels of the file unlike the screen";
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, std::string> texts =
        TextChunks(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    const std::vector<ViewChunk> chunks = ViewChunks(StartView(), CxImage(), CyImage());
    EXPECT_EQ(texts.size(), chunks.size());
    for (const ViewChunk& c : chunks) {
        auto it = texts.find(c.pszKey);
        if (it == texts.end()) ADD_FAILURE() << "no " << c.pszKey << " chunk";
        else EXPECT_EQ(it->second, c.text) << c.pszKey;
    }
    // The bounds of a shallow view are the doubles the pels were drawn from.
    const DoubleBounds b = DoubleBoundsOf(StartView(), CxImage(), CyImage());
    EXPECT_EQ(std::strtod(texts["xLeft"].c_str(), nullptr), b.xLeft);
    EXPECT_EQ(std::strtod(texts["yTop"].c_str(), nullptr), b.yTop);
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
    EXPECT_TRUE(ShowsNow(StartView()));
}

// Zero ("Zero Iterations?  Get real!") and a limit past 1000000000 are
// refused, each with a box, and the dialog stays open.
TEST_F(Program, IterationsOutOfRangeAreRefused) {
    CompleteAndDismiss({frame});
    unsigned long dialog = OpenFromMenu("i");
    ASSERT_NE(dialog, 0u) << "no Iterations dialog";
    for (const char* text : {"0", "1000000001"}) {
        SCOPED_TRACE(text);
        Focus(dialog);
        Keys({"ctrl+a"});
        TypeText(text);
        Keys({"Return"});
        unsigned long box = WaitForMessageBox({frame, dialog}, 5000);
        ASSERT_NE(box, 0u) << "no refusal";
        PressOn(box, "Return");
        std::vector<unsigned long> w = Windows();
        ASSERT_NE(std::find(w.begin(), w.end(), dialog), w.end()) << "the dialog closed";
    }
    // Escape leaves it with the limit unchanged and no new image.
    PressOn(dialog, "Escape");
    EXPECT_EQ(WaitForMessageBox({frame}, 1500), 0u) << "Cancel started a new image";
    EXPECT_TRUE(ShowsNow(StartView()));
}

// Views that must not hurt: the widest view the program reaches, one
// mirrored, and one enormously far out render within normal time, exactly
// as the arithmetic says (uniform where it says so), and the program goes
// on answering. Infinite, undefined and equal bounds, and views wider than
// the program reaches, are refused by the Coordinates dialog, which stays
// open.
TEST_F(Program, AwkwardViewsRenderAndTheProgramStaysResponsive) {
    CompleteAndDismiss({frame});
    struct Case {
        std::string text[4];
        bool uniform;
    };
    const Case cases[] = {
        // 800000 wide, the image wider than high: every point but those
        // near 0 escapes at once.
        {{"-4e5", "4e5", "-1", "1"}, false},
        // Bounds typed in reverse: the default region mirrored both ways.
        {{"1.75", "-2.25", "1.5", "-1.5"}, false},
        // An enormous real part, 1e5 wide: every pel's point is the same
        // double, whose square is infinite; every point escapes at once.
        // (Both bounds have all 304 digits: a text is read to the bits of
        // its own digits, and "1e308" alone would be 3e288 off.)
        {{"1." + std::string(303, '0') + "e308", "1." + std::string(302, '0') + "1e308", "-1.5", "1.5"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text[0].substr(0, 12) + " " + c.text[1].substr(0, 12) + " " + c.text[2] + " " +
                     c.text[3]);
        const View expected = TypedView(StartView(), c.text);
        TypeCoordinates(c.text);
        Clock::time_point t0 = Clock::now();
        CompleteAndDismiss({frame});
        EXPECT_LT(ElapsedMs(t0), 15000);
        Image shot;
        EXPECT_TRUE(ShowsNow(expected, &shot));
        if (c.uniform) {
            std::uint32_t c0 = ClientPel(shot, 0, 0);
            bool uniform = true;
            for (int y = 0; y < CyImage() && uniform; ++y)
                for (int x = 0; x < CxImage() && uniform; ++x) uniform = ClientPel(shot, x, y) == c0;
            EXPECT_TRUE(uniform);
        }
        ASSERT_TRUE(Running(pid));
    }
    const std::string refused[][4] = {
        // Wider than the program reaches (the first as wide as doubles
        // hold, the second with a width of 7e307).
        {"-1e308", "1e308", "-1e308", "1e308"},
        {"1e308", "1.7e308", "-1.5", "1.5"},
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
    // shortcut applies and no orbit repeats an iterate within the limit,
    // then the largest limit: every pel iterates a billion times, a pass of
    // days.
    const std::string text[4] = {"0.374067", "0.374117", "0.193393", "0.193443"};
    TypeCoordinates(text);
    CompleteAndDismiss({frame});
    SetIterations("1000000000");
    EXPECT_EQ(WaitForMessageBox({frame}, 200), 0u) << "the pass ended already";
    CloseAndExpectExit0WithinASecond();
}

// The image follows the window: each new size, once settled, is drawn in
// one pass for the same centre and scale, the image as large as the client
// below the status line; a client larger than the screen has the screen's
// width and height less the status line, in its lower-left corner (the
// frame is moved up so that corner is on the screen). Back at the first
// size, the picture is the first.
TEST_F(Program, TheImageFollowsTheWindow) {
    CompleteAndDismiss({frame});
    const View view = StartView();
    const Geometry first = g;
    const Geometry sizes[] = {{0, 0, 900, 700}, {0, -300, 1500, 1300}, first};
    for (const Geometry& to : sizes) {
        SCOPED_TRACE(std::to_string(to.width) + " x " + std::to_string(to.height));
        prog::Run({"xdotool", "windowmove", std::to_string(frame), std::to_string(to.x), std::to_string(to.y),
                   "windowsize", std::to_string(frame), std::to_string(to.width), std::to_string(to.height)});
        ASSERT_TRUE(WaitUntil(
            [&] {
                return WindowGeometry(frame, &g) && g.x == to.x && g.y == to.y && g.width == to.width &&
                       g.height == to.height;
            },
            5000))
            << "the frame did not take the place and size";
        if (to.width > facts.cxScreen) {
            EXPECT_EQ(CxImage(), facts.cxScreen);
            EXPECT_EQ(CyImage(), facts.cyScreen - facts.cyStatus);
        }
        // A resize's pass ends with a note in the status line, not a box.
        EXPECT_TRUE(ShowsNow(view));
        EXPECT_EQ(WaitForMessageBox({frame}, 1500), 0u) << "a box after a resize";
    }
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
    const Picture start = PictureOf(StartView());
    int inverted = 0, inside = 0;
    WaitUntil(
        [&] {
            Image shot;
            if (!Screenshot(&shot)) return false;
            inverted = inside = 0;
            for (int y = 205; y < 305; y += 7)
                for (int x = 205; x < 415; x += 7, ++inside)
                    inverted += ClientPel(shot, x, y) == (ExpectedPel(start, x, y) ^ 0xFFFFFFu);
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
