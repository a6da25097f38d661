// The whole program, main's own sequence, in a child process each time:
// the two refusals at creation and closing from idle, in the middle of a
// pass and in the middle of a zoom selection. The child runs the program
// exactly as main does and exits with its result; what it observes on the
// way it writes to a pipe as "key=value" lines for the parent to check.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/testing/testing.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "window/client_internal.h"
#include "window/program.h"

namespace {

// ---- the child's side

int fdReport = -1;

void Report(const std::string& key, const std::string& value) {
    std::string line = key + "=" + value + "\n";
    ssize_t n = write(fdReport, line.data(), line.size());
    (void)n;
}

// Polls from inside whatever loop runs until a message box is open,
// reports it, clicks it shut and runs then().
void OnMessageBox(const std::string& name, std::function<void()> then) {
    HWND hwnd = ptest::ActiveModal();
    ptest::MessageBoxInfo info;
    if (hwnd && ptest::QueryMessageBox(hwnd, &info)) {
        Report(name + ".text", info.text);
        Report(name + ".caption", info.caption);
        Report(name + ".style", std::to_string(info.style));
        Report(name + ".owned", info.owner ? "1" : "0");
        ptest::CloseMessageBox(hwnd);
        if (then) ptest::Later(then, 0);
        return;
    }
    ptest::Later([name, then] { OnMessageBox(name, then); }, 10);
}

// Runs the program in a child process. setUp runs in the child before the
// program starts (it schedules, through ptest::Later, what the child does
// once a loop runs).
struct Outcome {
    bool fExited = false;   // ended by itself, not killed by the parent
    int code = -1;          // its exit code, or -signal
    std::map<std::string, std::string> report;
};

Outcome RunProgram(const std::function<void()>& setUp) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        fdReport = fds[1];
        // Joining here first lets setUp schedule work for the loops to
        // come; main's own WinInitialize then finds this thread joined and
        // returns the same anchor block, and main leaves it at the end.
        WinInitialize(0);
        setUp();
        std::exit(ProgramMain());
    }
    close(fds[1]);

    Outcome out;
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool fEof = false;
    while (!fEof && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                fEof = true;
            else
                text.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    int status = 0;
    out.fExited = true;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);  // hung: it did not end by itself
            waitpid(pid, &status, 0);
            out.fExited = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) out.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Something that must never run: a callback scheduled long after the
// program should have ended. If it runs, a loop was still going.
void NoLoopAfter(int ms) {
    ptest::Later(
        [] {
            Report("loop", "still running");
            std::_Exit(3);
        },
        ms);
}

std::string Str(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? "<none>" : it->second;
}

// A view just within the main cardioid's edge, which the iteration has no
// shortcut for and whose orbits repeat no iterate within the limit, at the
// highest limit: a pass that takes far longer than the test.
void RequestSlowPass() {
    DosEnterCritSec();
    rjob.bounds.xLeft = 0.374067;
    rjob.bounds.xRight = 0.374117;
    rjob.bounds.yBottom = 0.193393;
    rjob.bounds.yTop = 0.193443;
    rjob.ulIterations = 65535;
    RequestNewPass(&rjob, rjob.hwndClient);
    DosExitCritSec();
}

// ---- the tests

TEST(Program, RefusedCreationShowsItsBoxAndEndsWithZero) {
    struct Case {
        void (*arm)();
        const char* text;
    } cases[] = {
        {ptest::FailNextBitmap, "Could not create bitmap for storing image."},
        {ptest::FailNextThreadStart, "Could not create second thread."},
    };
    for (const Case& c : cases) {
        Outcome out = RunProgram([&] {
            c.arm();
            OnMessageBox("box", [] { NoLoopAfter(5000); });
        });
        EXPECT_TRUE(out.fExited) << c.text;
        EXPECT_EQ(out.code, 0) << c.text;
        EXPECT_EQ(Str(out.report, "box.text"), c.text);
        EXPECT_EQ(Str(out.report, "box.caption"), "Korvidax Set");
        EXPECT_EQ(Str(out.report, "box.style"), std::to_string(0x4020));
        EXPECT_EQ(Str(out.report, "box.owned"), "1");
        EXPECT_EQ(out.report.count("loop"), 0u) << c.text;
    }
}

TEST(Program, ClosingWhenIdleEndsWithZero) {
    Outcome out = RunProgram([] {
        OnMessageBox("done", [] {
            Report("closing", "1");
            ptest::RequestClose(ptest::FrameOf(rjob.hwndClient));
        });
    });
    EXPECT_TRUE(out.fExited);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(Str(out.report, "done.text"), "The image is completed.");
    EXPECT_EQ(Str(out.report, "closing"), "1");
}

// File, Exit (its key too) ends the program as the close button does.
TEST(Program, ExitEndsWithZero) {
    for (const char* how : {"menu", "key"}) {
        Outcome out = RunProgram([how] {
            OnMessageBox("done", [how] {
                Report("exiting", how);
                HWND hwndFrame = ptest::FrameOf(rjob.hwndClient);
                // The keys reach the frame once the host has made it active again.
                ptest::PumpUntil([&] { return ptest::IsActive(hwndFrame); }, 10000);
                if (std::string(how) == "key")
                    ptest::PressKeysToFrame(hwndFrame, "Alt+F4");
                else
                    ptest::TypeToFrame(hwndFrame, "fx", /*alt=*/true);
            });
        });
        EXPECT_TRUE(out.fExited) << how;
        EXPECT_EQ(out.code, 0) << how;
        EXPECT_EQ(Str(out.report, "exiting"), how);
    }
}

TEST(Program, ClosingMidPassReleasesNothingBeforeTheRenderThreadIsOut) {
    Outcome out = RunProgram([] {
        OnMessageBox("done", [] {
            RequestSlowPass();
            // The new pass has begun when the render thread has cleared
            // fRestart for it.
            ptest::PumpUntil([] { return rjob.fRestart == 0 && rjob.semBusy.load() != 0; },
                             10000);
            Report("inpass", rjob.semBusy.load() ? "1" : "0");

            // A third thread holds the render thread still inside its pass
            // while the window is destroyed; the destruction must wait.
            auto held = std::make_shared<std::atomic<bool>>(false);
            std::thread([held] {
                DosEnterCritSec();
                held->store(true);
                // The destruction's end request waits for this hold: from
                // then on until the hold ends, the window must keep what the
                // render thread draws on.
                while (ptest::CritSecWaiters() == 0) std::this_thread::yield();
                Report("held.ending", "1");
                Report("held.busy", rjob.semBusy.load() ? "1" : "0");
                Report("held.bitmap", ptest::BitmapPel(hbmImage, 0, 0) != 0xFFFFFFFF ? "alive" : "gone");
                // A presentation space that is gone fails every call.
                LONG al[2];
                bool fSpaces = GpiQueryDeviceBitmapFormats(rjob.hpsWindow, 2, al) &&
                               GpiQueryDeviceBitmapFormats(rjob.hpsMemory, 2, al);
                Report("held.spaces", fSpaces ? "alive" : "gone");
                DosExitCritSec();
            }).detach();
            while (!held->load()) std::this_thread::yield();
            ptest::RequestClose(ptest::FrameOf(rjob.hwndClient));
        });
    });
    EXPECT_TRUE(out.fExited);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(Str(out.report, "inpass"), "1");
    EXPECT_EQ(Str(out.report, "held.ending"), "1");
    EXPECT_EQ(Str(out.report, "held.busy"), "1");
    EXPECT_EQ(Str(out.report, "held.bitmap"), "alive");
    EXPECT_EQ(Str(out.report, "held.spaces"), "alive");
}

// A selection holds the critical section; made in the middle of a pass,
// it leaves the render thread standing inside that pass, so a destruction
// that waited for it without ending the selection first would never end.
TEST(Program, ClosingMidSelectionEndsWithZero) {
    Outcome out = RunProgram([] {
        OnMessageBox("done", [] {
            HWND hwnd = rjob.hwndClient;
            RequestSlowPass();
            ptest::PumpUntil([] { return rjob.fRestart == 0 && rjob.semBusy.load() != 0; },
                             10000);
            Report("inpass", rjob.semBusy.load() ? "1" : "0");
            ptest::MouseAt(hwnd, ptest::Mouse::Press, 40, 40);
            ptest::MouseAt(hwnd, ptest::Mouse::Release, 40, 40);
            ptest::MouseAt(hwnd, ptest::Mouse::DoubleClick, 40, 40);
            ptest::MouseAt(hwnd, ptest::Mouse::Release, 40, 40);
            ptest::PumpUntil([] { return fSelecting != 0; }, 10000);
            ptest::MouseAt(hwnd, ptest::Mouse::Move, 90, 70);
            ptest::PumpUntil([] { return ptlCurrent.x == 90; }, 10000);
            Report("selecting", fSelecting ? "1" : "0");
            ptest::RequestClose(ptest::FrameOf(hwnd));
        });
    });
    EXPECT_TRUE(out.fExited);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(Str(out.report, "inpass"), "1");
    EXPECT_EQ(Str(out.report, "selecting"), "1");
}

}  // namespace
