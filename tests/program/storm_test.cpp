// The real program under a private X server, stormed the way users and bad
// luck do it, for about thirty seconds: random keys, clicks and
// double-clicks on the client, rubber-band zooms, Options dialogs opened and
// cancelled (now and then confirmed), resizes (now and then far past the
// screen), unmapping and mapping, and pointer movement, all while passes
// run. Then every open box is dismissed and the window manager's close
// request is sent. The program must end with exit code 0, write nothing on
// standard error, and have a resident size within a few MB of what it had
// after the warm-up.
//
// The storm is seeded: the seed is printed, and KORVIDAX_STORM_SEED repeats
// a run; KORVIDAX_STORM_SECONDS changes its length.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/harness.h"

namespace {

using namespace prog;
using Clock = std::chrono::steady_clock;

// The resident size of a process in KB (VmRSS), or -1.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned SeedFromEnvironment() {
    if (const char* s = std::getenv("KORVIDAX_STORM_SEED")) return unsigned(std::strtoul(s, nullptr, 10));
    return unsigned(std::random_device{}());
}

int SecondsFromEnvironment() {
    if (const char* s = std::getenv("KORVIDAX_STORM_SECONDS")) return std::max(1, std::atoi(s));
    return 30;
}

class Storm : public ::testing::Test {
protected:
    pid_t pid = -1;
    unsigned long frame = 0;
    std::mt19937 rng;
    std::string stderrPath;

    struct Counts {
        int keys = 0, clicks = 0, zooms = 0, dialogs = 0, confirmed = 0, resizes = 0, huge = 0,
            unmaps = 0, moves = 0;
    } n;

    void SetUp() override {
        ASSERT_TRUE(StartXvfb()) << "Xvfb did not start";
        // The host warns on standard error without a runtime folder; give
        // it one, so that whatever the program writes there is its own.
        char runtime[] = "/tmp/korvidax-storm-XXXXXX";
        ASSERT_NE(mkdtemp(runtime), nullptr);
        chmod(runtime, 0700);
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        stderrPath = std::string(runtime) + "/stderr";
    }
    void TearDown() override {
        if (Running(pid)) Kill(pid);
        StopXvfb();
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool OneIn(int k) { return Uniform(1, k) == 1; }

    // One xdotool run with a chain of commands.
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        prog::Run(args);
    }

    // The client's area on the screen (no window manager: the frame has no
    // decorations and sits where the host put it).
    bool ClientArea(Geometry* g) {
        if (!WindowGeometry(frame, g)) return false;
        return g->width > 0 && g->height > 0;
    }

    // A random point of the client that lies on the screen.
    void RandomPoint(const Geometry& g, int* x, int* y) {
        *x = Uniform(std::max(0, g.x), std::max(0, std::min(1279, g.x + g.width - 1)));
        *y = Uniform(std::max(0, g.y + 30), std::max(0, std::min(1023, g.y + g.height - 1)));
    }

    std::string RandomKey() {
        static const char* const keys[] = {"a", "b", "c", "e", "g", "k", "m", "q", "r", "s", "t",
                                           "x", "z", "Escape", "Return", "Tab", "space", "Up",
                                           "Down", "Left", "Right", "BackSpace", "shift+Tab"};
        return keys[Uniform(0, int(std::size(keys)) - 1)];
    }

    // Where the frame is: looked up again after the steps that change it.
    Geometry g;
    bool fStale = true;

    void Step() {
        if (fStale && !ClientArea(&g)) return;
        fStale = false;
        int x, y, x2, y2;
        switch (Uniform(0, 9)) {
        case 0:
        case 1: {
            std::vector<std::string> args = {"key", "--delay", "5"};
            for (int i = Uniform(1, 4); i > 0; --i, ++n.keys) args.push_back(RandomKey());
            Xdo(args);
            break;
        }
        case 2:
            RandomPoint(g, &x, &y);
            Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                 std::to_string(Uniform(1, 3)), "--delay", "40", "1"});
            ++n.clicks;
            break;
        case 3:
        case 4:
            // A whole selection: double-click, move, click (a triple-click
            // now and then).
            RandomPoint(g, &x, &y);
            RandomPoint(g, &x2, &y2);
            if (OneIn(8)) x2 = x, y2 = y;
            Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2",
                 "--delay", "40", "1", "mousemove", std::to_string((x + x2) / 2),
                 std::to_string((y + y2) / 2), "mousemove", std::to_string(x2), std::to_string(y2),
                 "click", "1"});
            ++n.zooms;
            break;
        case 5:
        case 6: {
            // An Options dialog (or the About box), left with Escape; now
            // and then confirmed with Enter instead.
            static const char* const letters[] = {"c", "l", "i", "a"};
            const bool confirm = OneIn(6);
            Xdo({"key", "alt+o", "sleep", "0.05", "key", letters[Uniform(0, 3)], "sleep",
                 std::to_string(Uniform(0, 150) / 1000.0), "key", confirm ? "Return" : "Escape"});
            ++n.dialogs;
            n.confirmed += confirm;
            break;
        }
        case 7: {
            int cx = Uniform(120, 1400), cy = Uniform(120, 1100);
            if (OneIn(8) && !getenv("NOHUGE")) {
                cx = OneIn(2) ? 32767 : Uniform(2000, 32767);
                cy = OneIn(2) ? 32767 : Uniform(100, 32767);
                ++n.huge;
            }
            Xdo({"windowsize", std::to_string(frame), std::to_string(cx), std::to_string(cy)});
            ++n.resizes;
            fStale = true;
            break;
        }
        case 8:
            if (OneIn(6)) {
                Xdo({"windowunmap", std::to_string(frame), "sleep", "0.05", "windowmap",
                     std::to_string(frame)});
                ++n.unmaps;
                fStale = true;
                break;
            }
            [[fallthrough]];
        default:
            RandomPoint(g, &x, &y);
            Xdo({"mousemove", std::to_string(x), std::to_string(y)});
            ++n.moves;
            break;
        }
        if (OneIn(3)) usleep(useconds_t(Uniform(0, 60)) * 1000);
    }

    // Brings the program to rest: the frame at a fixed size, every box and
    // dialog dismissed, no selection. Returns whether only the frame is left.
    bool Settle() {
        Xdo({"windowsize", std::to_string(frame), "900", "700"});
        fStale = true;
        for (int i = 0; i < 40; ++i) {
            usleep(150 * 1000);
            if (SearchWindows(pid).size() == 1) {
                // A selection in progress has no window of its own: a key
                // ends it too.
                Xdo({"key", "Escape"});
                usleep(300 * 1000);
                if (SearchWindows(pid).size() == 1) return true;
            }
            Xdo({"key", "Escape"});
        }
        return false;
    }
};

TEST_F(Storm, RandomInputMidRenderThenCloseEndsCleanly) {
    const unsigned seed = SeedFromEnvironment();
    const int seconds = SecondsFromEnvironment();
    std::printf("storm seed %u (KORVIDAX_STORM_SEED=%u repeats it), %d s\n", seed, seed, seconds);
    std::fflush(stdout);
    rng.seed(seed);

    std::FILE* err = std::fopen(stderrPath.c_str(), "w");
    ASSERT_NE(err, nullptr);
    pid = SpawnWithStderr({KORVIDAX_BINARY}, fileno(err));
    std::fclose(err);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (unsigned long w : SearchWindows(pid))
                if (WindowName(w) != "Korvidax Set") frame = w;
            return frame != 0;
        },
        10000))
        << "no window appeared";

    // Warm-up: a fifth of the storm, then the resident size at rest. It
    // begins with the largest sizes, so that the memory allocator has met
    // its largest demands before the size is taken (what it keeps free for
    // reuse afterwards is not growth).
    const auto start = Clock::now();
    const auto warmEnd = start + std::chrono::seconds(seconds) / 5;
    const auto end = start + std::chrono::seconds(seconds);
    for (const char* size : {"32767 32767", "32767 700", "900 32767"}) {
        std::vector<std::string> args = {"windowsize", std::to_string(frame)};
        std::stringstream wh(size);
        for (std::string v; wh >> v;) args.push_back(v);
        Xdo(args);
        usleep(300 * 1000);
        ++n.resizes;
        ++n.huge;
    }
    while (Clock::now() < warmEnd && Running(pid)) Step();
    ASSERT_TRUE(Running(pid)) << "the program ended during the warm-up (seed " << seed << ")";
    ASSERT_TRUE(Settle()) << "boxes stayed open after the warm-up (seed " << seed << ")";
    const long warmKb = ResidentKb(pid);

    while (Clock::now() < end && Running(pid)) Step();
    ASSERT_TRUE(Running(pid)) << "the program ended during the storm (seed " << seed << ")";
    ASSERT_TRUE(Settle()) << "boxes stayed open after the storm (seed " << seed << ")";
    const long finalKb = ResidentKb(pid);
    std::printf("storm: %d keys, %d clicks, %d zooms, %d dialogs (%d confirmed), %d resizes "
                "(%d far past the screen), %d unmaps, %d moves; resident %ld KB after the "
                "warm-up, %ld KB at the end\n",
                n.keys, n.clicks, n.zooms, n.dialogs, n.confirmed, n.resizes, n.huge, n.unmaps,
                n.moves, warmKb, finalKb);
    std::fflush(stdout);

    // The close request, on a connection synchronised before it closes.
    const auto closing = Clock::now();
    int status = -2;
    ASSERT_TRUE(SendCloseRequest(frame));
    ASSERT_TRUE(WaitExit(pid, 10000, &status)) << "the close request was not honoured (seed " << seed << ")";
    pid = -1;
    std::printf("ended %ld ms after the close request\n",
                long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing).count()));
    EXPECT_EQ(status, 0) << "seed " << seed;
    EXPECT_EQ(Slurp(stderrPath), "") << "seed " << seed;
#if !defined(__SANITIZE_ADDRESS__)
    // (A sanitizer's quarantine grows the resident size by design.)
    EXPECT_LT(finalKb - warmKb, 6 * 1024) << "seed " << seed;
#endif
}

}  // namespace
