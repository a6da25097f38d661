// The whole program as a process, timed from outside: from the exec to the
// exit of `korvidax --render` for five views at 1920 x 1080, with the
// program's PNG writer against the host's (KORVIDAX_PNG_WRITER=qt, the
// writer the program used before its own) and against stored output
// (KORVIDAX_PNG_WRITER=stored, no compression: the floor of the writing);
// then the start-up: from the exec to the first completed picture of the
// default view in the window (KORVIDAX_EXIT_AFTER_FIRST_PICTURE=1, under
// the offscreen platform and, where Xvfb is installed, on a private X
// server) and to the exit of `--render` of the default view, against the
// floor of any run of the binary (`--version`: loading and linking it,
// nothing of its own) and against the targets. Each figure is the median of
// interleaved rounds, all in one run. Given another build of the program
// (an earlier one, say), it measures that one too, in the same rounds, and
// prints the ratios of the two.
//
//   process_bench [rounds] [other-korvidax]   (5 rounds by default; the start-up takes twice as many)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The binaries measured: this build's, and another one if given.
std::vector<std::string> binaries = {KORVIDAX_BINARY};

// The targets the start-up is held to, in milliseconds.
constexpr double kWindowTargetMs = 50;
constexpr double kRenderTargetMs = 60;

struct View {
    const char* name;
    std::vector<std::string> args;
};

// The 1e-13 view is the one the PNG benchmark draws (a boundary view
// 1.4e-13 wide at the limit 5000).
const View kViews[] = {
    {"default", {}},
    {"seahorse", {"--view", "-0.7453", "-0.7433", "0.1127", "0.1142", "--iterations", "3000"}},
    {"heavy", {"--view", "-0.24", "-0.04", "0.63", "0.81", "--iterations", "1400"}},
    {"cardioid", {"--view", "-0.04866", "-0.04066", "0.6416", "0.6461", "--iterations", "65535"}},
    {"1e-13",
     {"--view", "-0.743643887037151", "-0.743643887037011", "0.131825904205274", "0.131825904205379",
      "--iterations", "5000"}},
};

double NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run of the binary with these arguments and environment settings
// ("NAME=value"; "NAME=" removes NAME): its exit status and its standard
// output; the time from just before the exec to its exit in *exitMs. A
// run still going after kRunLimitMs is ended (status -1): a binary without
// the first-picture hook, an older build, would otherwise keep its window
// open for ever.
constexpr double kRunLimitMs = 30000;
struct Outcome {
    int status = -1;
    std::string out;
    double startMs = 0, exitMs = 0;
};

Outcome RunBinary(const std::string& binary, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return {};
    Outcome o;
    o.startMs = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const std::string& e : env) {
            const std::size_t eq = e.find('=');
            const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        dup2(pipefd[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execv(binary.c_str(), cargv.data());
        _exit(127);
    }
    close(pipefd[1]);
    char buf[512];
    ssize_t n;
    bool killed = false;
    for (;;) {
        const double left = kRunLimitMs - (NowMs() - o.startMs);
        pollfd pfd = {pipefd[0], POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, int(left) + 1) == 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if ((n = read(pipefd[0], buf, sizeof buf)) <= 0) break;
        o.out.append(buf, std::size_t(n));
    }
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.exitMs = NowMs() - o.startMs;
    o.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// The time from the exec to the first completed picture that the hook
// printed, or -1; its image size in *size.
double FirstPictureMs(const Outcome& o, std::string* size) {
    const char* const prefix = "korvidax: first picture at ";
    const std::size_t at = o.out.find(prefix);
    if (o.status != 0 || at == std::string::npos) return -1;
    const char* p = o.out.c_str() + at + std::strlen(prefix);
    char* end = nullptr;
    const double seconds = std::strtod(p, &end);
    if (end == p) return -1;
    if (const char* comma = std::strstr(end, ", ")) {
        *size = comma + 2;
        size->erase(size->find_last_not_of("\n") + 1);
    }
    return seconds * 1e3 - o.startMs;
}

// ---- the X server

pid_t xvfb = -1;

// Starts Xvfb (1280 x 1024, 24 bits) on a display number it picks; its
// name, or "" when there is no Xvfb.
std::string StartXvfb() {
    int pipefd[2];
    if (pipe(pipefd) != 0) return "";
    xvfb = fork();
    if (xvfb == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(pipefd[0]);
        const std::string fd = std::to_string(pipefd[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    std::string number;
    char c;
    while (read(pipefd[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipefd[0]);
    if (number.empty()) {
        if (xvfb > 0) waitpid(xvfb, nullptr, 0);
        xvfb = -1;
        return "";
    }
    return ":" + number;
}

void StopXvfb() {
    if (xvfb <= 0) return;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
}

// ---- the two parts

void RenderWholeProcess(int rounds, const std::string& folder) {
    const char* const writers[] = {"", "qt", "stored"};
    const std::size_t cViews = std::size(kViews), cBinaries = binaries.size();
    // By binary, view and writer.
    std::vector<std::vector<double>> ms(cBinaries * cViews * 3);
    auto at = [&](std::size_t b, std::size_t v, std::size_t w) -> std::vector<double>& {
        return ms[(b * cViews + v) * 3 + w];
    };
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t v = 0; v < cViews; ++v) {
            for (std::size_t w = 0; w < 3; ++w) {
                for (std::size_t b = 0; b < cBinaries; ++b) {
                    const std::string file = folder + "/picture.png";
                    std::vector<std::string> args = {"--render", file};
                    args.insert(args.end(), kViews[v].args.begin(), kViews[v].args.end());
                    const Outcome o =
                        RunBinary(binaries[b], args, {std::string("KORVIDAX_PNG_WRITER=") + writers[w]});
                    unlink(file.c_str());
                    if (o.status != 0) failed = true;
                    at(b, v, w).push_back(o.exitMs);
                }
            }
        }
    }
    for (std::size_t b = 0; b < cBinaries; ++b) {
        std::printf("%s --render, whole process, 1920x1080, median of %d interleaved rounds (ms):\n",
                    binaries[b].c_str(), rounds);
        std::printf("%-10s %9s %9s %9s %11s %12s\n", "view", "ours", "qt", "stored", "qt / ours", "ours/stored");
        for (std::size_t v = 0; v < cViews; ++v) {
            const double ours = Median(at(b, v, 0)), qt = Median(at(b, v, 1)), stored = Median(at(b, v, 2));
            std::printf("%-10s %9.1f %9.1f %9.1f %11.2f %12.2f\n", kViews[v].name, ours, qt, stored, qt / ours,
                        ours / stored);
        }
        std::printf("\n");
    }
    if (cBinaries > 1) {
        std::printf("this build / the other, our writer:");
        for (std::size_t v = 0; v < cViews; ++v)
            std::printf("  %s %.2f", kViews[v].name, Median(at(0, v, 0)) / Median(at(1, v, 0)));
        std::printf("\n");
    }
    if (failed) std::printf("  (some runs failed: their times count all the same)\n");
}

// The start-up figures of one binary, by round.
struct StartUpTimes {
    std::vector<double> floor, render, offscreen, offscreenExit, x, xExit;
    std::string offscreenSize, xSize;
    int failures = 0;
    bool noHook = false;  // a window run had to be ended: the binary has no first-picture hook
};

void StartUp(int rounds, const std::string& folder) {
    const std::string display = StartXvfb();
    std::vector<StartUpTimes> times(binaries.size());
    const std::string file = folder + "/default.png";
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t b = 0; b < binaries.size(); ++b) {
            StartUpTimes& t = times[b];
            t.floor.push_back(RunBinary(binaries[b], {"--version"}, {}).exitMs);
            const Outcome render = RunBinary(binaries[b], {"--render", file}, {});
            unlink(file.c_str());
            t.render.push_back(render.exitMs);
            if (t.noHook) continue;
            const Outcome off =
                RunBinary(binaries[b], {}, {"QT_QPA_PLATFORM=offscreen", "KORVIDAX_EXIT_AFTER_FIRST_PICTURE=1"});
            if (off.status == -1 && off.out.empty()) {
                t.noHook = true;
                continue;
            }
            const double offFirst = FirstPictureMs(off, &t.offscreenSize);
            if (offFirst < 0)
                ++t.failures;
            else
                t.offscreen.push_back(offFirst);
            t.offscreenExit.push_back(off.exitMs);
            if (!display.empty()) {
                const Outcome x = RunBinary(binaries[b], {},
                                            {"DISPLAY=" + display, "QT_QPA_PLATFORM=", "KORVIDAX_EXIT_AFTER_FIRST_PICTURE=1"});
                const double xFirst = FirstPictureMs(x, &t.xSize);
                if (xFirst < 0)
                    ++t.failures;
                else
                    t.x.push_back(xFirst);
                t.xExit.push_back(x.exitMs);
            }
        }
    }
    StopXvfb();
    for (std::size_t b = 0; b < binaries.size(); ++b) {
        const StartUpTimes& t = times[b];
        std::printf("%s start-up, median of %d interleaved rounds (ms):\n", binaries[b].c_str(), rounds);
        const double floor = Median(t.floor);
        std::printf("%-44s %9s %12s %12s", "", "median", "/ --version", "/ target");
        if (b > 0) std::printf(" %14s", "this / other");
        std::printf("\n%-44s %9.1f\n", "exec -> exit, --version (the floor)", floor);
        auto line = [&](const std::string& what, const std::vector<double>& v, const std::vector<double>& mine,
                        double target) {
            const double m = Median(v);
            std::printf("%-44s %9.1f %12.2f", what.c_str(), m, m / floor);
            if (target > 0)
                std::printf(" %12.2f", m / target);
            else if (b > 0)
                std::printf(" %12s", "");
            if (b > 0 && m > 0) std::printf(" %14.2f", Median(mine) / m);
            std::printf("\n");
        };
        const StartUpTimes& mine = times[0];
        line("exec -> exit, --render default view", t.render, mine.render, kRenderTargetMs);
        line("exec -> first picture, offscreen " + t.offscreenSize, t.offscreen, mine.offscreen, kWindowTargetMs);
        line("exec -> exit, offscreen", t.offscreenExit, mine.offscreenExit, 0);
        if (!display.empty()) {
            line("exec -> first picture, Xvfb " + t.xSize, t.x, mine.x, kWindowTargetMs);
            line("exec -> exit, Xvfb", t.xExit, mine.xExit, 0);
        } else {
            std::printf("(no Xvfb: the window on an X server is not measured)\n");
        }
        if (t.failures > 0) std::printf("  (%d window runs printed no first picture)\n", t.failures);
        if (t.noHook) std::printf("  (no first-picture hook in this binary: its window is not measured)\n");
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each table line as it is made
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char folder[] = "/tmp/korvidax-process-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    if (argc > 2) binaries.push_back(argv[2]);
    RenderWholeProcess(rounds, folder);
    StartUp(2 * rounds, folder);
    rmdir(folder);
    return 0;
}
