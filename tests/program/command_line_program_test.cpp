// The real korvidax binary from a shell's point of view: command lines and
// their exit codes, messages and files; pictures rendered with no display
// at all, pel for pel against the render core; the progress line on a
// terminal; the program without a display and after losing it.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "render/smooth.h"
#include "tests/program/harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// ---- running the program

struct Options {
    std::map<std::string, std::string> env;  // set in the child ("" value: left unset if key starts with '-')
    bool dropRoot = false;                   // run as nobody when the test runs as root
    int stderrFd = -1;                       // the child's standard error, if not a pipe of ours
};

struct Result {
    int code = -1;  // exit code, or -signal
    std::string out, err;
};

// The child's environment: this one's without anything that chooses a
// display, then opts.env ("-NAME" removes NAME).
std::vector<std::string> ChildEnv(const Options& opts) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key == "DISPLAY" || key == "QT_QPA_PLATFORM" || key == "WAYLAND_DISPLAY" ||
            key == "XDG_SESSION_TYPE" || opts.env.count(key) || opts.env.count("-" + key))
            continue;
        env.push_back(kv);
    }
    for (const auto& [key, value] : opts.env)
        if (key[0] != '-') env.push_back(key + "=" + value);
    return env;
}

pid_t Start(const std::vector<std::string>& args, const Options& opts, int outFd, int errFd) {
    std::vector<std::string> argv = {KORVIDAX_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const std::vector<std::string> env = ChildEnv(opts);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const bool drop = opts.dropRoot && geteuid() == 0;
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (drop && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
}

// Runs korvidax with args to its end (killed after timeoutMs).
Result RunKorvidax(const std::vector<std::string>& args, const Options& opts = {}, int timeoutMs = 60000) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = Start(args, opts, out[1], opts.stderrFd >= 0 ? opts.stderrFd : err[1]);
    close(out[1]);
    close(err[1]);
    Result r;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && Clock::now() < deadline) {
        if (poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, std::size_t(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    if (!prog::WaitExit(pid, std::max(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - Clock::now())
                                                  .count())),
                        &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        r.code = -SIGKILL;
        return r;
    }
    r.code = status;
    return r;
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// ---- files

class Folder {
public:
    Folder() {
        char name[] = "/tmp/korvidax-cli-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0755);
    }
    ~Folder() {
        const std::string cmd = "chmod -R u+w '" + path + "' && rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::set<std::string> Names(const std::string& sub = "") const {
        std::set<std::string> names;
        if (DIR* d = opendir((sub.empty() ? path : *this / sub).c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pels of a PNG file, read by ImageMagick.
bool ReadPng(const std::string& path, prog::Image* image) {
    std::string ppm;
    if (prog::Run({"convert", "png:" + path, "ppm:-"}, &ppm) != 0) return false;
    return prog::ParsePpm(ppm, image);
}

// ---- the reference picture

// The RGB values the default colour table shows for its indices, drawn by
// the platform layer itself (joined with no display) on a memory bitmap.
std::map<LONG, ULONG> DefaultTableRgb() {
    static std::map<LONG, ULONG> table;
    if (!table.empty()) return table;
    const HAB hab = WinInitialize(WI_NODISPLAY);
    SIZEL sizl = {0, 0};
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER bmp = {12, 1, 1, 1, 32};
    const HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
    GpiSetBitmap(hps, hbm);
    GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    for (LONG i = CLR_WHITE; i <= CLR_PALEGRAY; ++i) {
        GpiSetColor(hps, i);
        POINTL ptl = {0, 0};
        GpiSetPel(hps, &ptl);
        table[i] = ptest::BitmapPel(hbm, 0, 0);
    }
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    GpiDeleteBitmap(hbm);
    return table;
}

struct View {
    double xLeft, xRight, yBottom, yTop;
    int limit, colors, cx, cy;
};

std::string Number(double v) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.17g", v);
    return sz;
}

std::vector<std::string> RenderArgs(const View& v, const std::string& file) {
    return {"--render", file,
            "--size", std::to_string(v.cx) + "x" + std::to_string(v.cy),
            "--view", Number(v.xLeft), Number(v.xRight), Number(v.yBottom), Number(v.yTop),
            "--iterations", std::to_string(v.limit), "--colors", std::to_string(v.colors)};
}

// Pels of the picture that differ from the render core's (the top row of
// the file is the image's top row).
int WrongPels(const View& v, const prog::Image& image) {
    const std::map<LONG, ULONG> table = DefaultTableRgb();
    int wrong = 0;
    for (int row = 0; row < v.cy; ++row)
        for (int column = 0; column < v.cx; ++column) {
            const double re = PelToRe(v.xLeft, v.xRight, SHORT(v.cx), SHORT(column));
            const double im = PelToIm(v.yBottom, v.yTop, SHORT(v.cy), SHORT(row));
            const auto limit = std::uint16_t(v.limit);
            const std::int32_t c =
                ColorOfCount(MandelIterate(re, im, limit), limit, std::int16_t(v.colors));
            const ULONG want = v.colors == 256 ? ULONG(c) : table.at(c);
            wrong += image.At(column, v.cy - 1 - row) != want;
        }
    return wrong;
}

// Just within the main cardioid's edge, where no orbit repeats an iterate
// within the limit, at the highest limit: minutes for a large picture
// whatever the engine, so the program is still at it when the test looks.
const std::vector<std::string> kEndless = {"--view", "0.374067", "0.374117", "0.193393", "0.193443",
                                           "--iterations", "65535", "--size", "3000x3000"};

// ---- the tests

TEST(CommandLine, UsageErrorsExit2WithOneLineAndWriteNothing) {
    Folder dir;
    const std::string file = dir / "out.png";
    struct Case {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"--bogus", "--render", file}, "--bogus"},
        {{"--render", file, "extra"}, "\"extra\""},
        {{"--render", file, "--iterations", "0"}, "--iterations"},
        {{"--render", file, "--iterations", "1000000001"}, "--iterations"},
        {{"--render", file, "--iterations", "many"}, "--iterations"},
        {{"--render", file, "--iterations"}, "--iterations"},
        {{"--render", file, "--colors", "8"}, "--colors"},
        {{"--render", file, "--view", "1", "2", "3"}, "--view"},
        {{"--render", file, "--view", "-2", "1", "abc", "1"}, "--view"},
        {{"--render", file, "--size", "0x100"}, "--size"},
        {{"--render", file, "--size", "32768x100"}, "--size"},
        {{"--render", file, "--size", "big"}, "--size"},
        {{"--render", file, "--threads", "0"}, "--threads"},
        {{"--size", "100x100"}, "--size"},
        {{"--render"}, "--render"},
        {{"--render", ""}, "--render"},
        {{"--render", file, "--iterations", "5\n6"}, "--iterations"},
    };
    for (const Case& c : cases) {
        const Result r = RunKorvidax(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("korvidax: ") + c.option + ": ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Names(), std::set<std::string>{}) << r.err;
    }
}

// A file that cannot be written: exit 1 with one line naming the file and
// the reason, nothing left behind, and no waiting for a picture that would
// take minutes (the name is checked before the work). What is not a file
// (a device, a FIFO, /dev/null itself as root) is refused as what it is
// and left as it was; so is a read-only file, which the window would ask
// about; and a name too long for its file system.
TEST(CommandLine, FileThatCannotBeWrittenExits1AtOnce) {
    Folder dir;
    { std::ofstream(dir / "plain") << "a file"; }
    { std::ofstream(dir / "locked.png") << "kept"; }
    ASSERT_EQ(chmod((dir / "locked.png").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0555), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "folder.exr").c_str(), 0755), 0);
    const bool fRoot = geteuid() == 0;
    // As root, copies of the kernel's "null" and "full" devices: a faulty
    // program would replace the real /dev/null, which root may. Anyone else
    // cannot write in /dev, so the real one is safe to name.
    if (fRoot) {
        ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    const std::string devNull = fRoot ? dir / "null" : "/dev/null";
    const std::string tooLong = dir / std::string(300, 'n') + ".png";
    const Result probe = RunKorvidax({"--version"}, {{}, true});
    if (probe.code != 0) GTEST_SKIP() << "the binary cannot be run as an unprivileged user";
    struct Case {
        std::string file;
        bool dropRoot;
        const char* reason;
    } cases[] = {
        {dir / "none/a.png", false, "No such file or directory"},
        {dir / "plain/a.png", false, "Not a directory"},
        {dir / "sub", false, "is a folder"},
        {dir / "ro/a.png", true, "Permission denied"},
        {dir / "fifo", false, "is a FIFO"},
        {dir / "locked.png", false, "is read-only"},
        {dir / "locked.png", true, "is read-only"},
        {tooLong, false, "too long"},
        {devNull, false, "is a character device"},
        {fRoot ? dir / "full" : devNull, false, "is a character device"},
        // Raw data (.exr) is checked before the work as well.
        {dir / "none/a.exr", false, "No such file or directory"},
        {dir / "ro/a.EXR", true, "Permission denied"},
        {dir / "folder.exr", false, "is a folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = kEndless;
        args.insert(args.end(), {"--render", c.file});
        const auto start = Clock::now();
        const Result r = RunKorvidax(args, {{}, c.dropRoot}, 20000);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << c.file;
        EXPECT_EQ(r.code, 1) << c.file << ": " << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("korvidax: --render " + c.file + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    std::set<std::string> names = {"fifo", "folder.exr", "locked.png", "plain", "ro", "sub"};
    if (fRoot) names.insert({"full", "null"});
    EXPECT_EQ(dir.Names(), names);
    EXPECT_EQ(dir.Names("ro"), std::set<std::string>{});
    EXPECT_EQ(dir.Names("sub"), std::set<std::string>{});
    EXPECT_EQ(ReadFile(dir / "plain"), "a file");
    EXPECT_EQ(ReadFile(dir / "locked.png"), "kept");
    struct stat st;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const std::string& device : {devNull, fRoot ? dir / "full" : devNull}) {
        ASSERT_EQ(lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device << " was replaced";
    }
}

// A write that fails (the file size limit stands in for a full disk): one
// line on standard error, the program's, with nothing of the libraries
// under it (the PNG library printed "libpng error: Write Error" of its
// own), exit 1 and nothing left in the folder.
TEST(Render, FailedWriteIsOneLine) {
    Folder dir;
    const std::string file = dir / "a.png";
    const std::string script = "trap '' XFSZ; ulimit -f 16; exec \"$0\" --render \"$1\" --size 400x400";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        // A sanitized build: the host's PNG writer leaves its buffers behind
        // when the PNG library gives up on a failed write (it jumps out of
        // the writer), which the leak report would add to standard error.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl("/bin/sh", "sh", "-c", script.c_str(), KORVIDAX_BINARY, file.c_str(), nullptr);
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(text, "korvidax: --render " + file + ": cannot write: File too large\n");
    EXPECT_EQ(dir.Names(), std::set<std::string>{});
}

// An encode interrupted by SIGINT, SIGTERM or SIGHUP: the hidden file it was
// writing is removed, and the program ends by the signal (the shell's 128 +
// signal), leaving nothing in the folder. The picture is quick to compute
// (one step per point) and large, so that its encoding is under way when the
// hidden file has its first bytes.
TEST(Render, InterruptedEncodeLeavesNothing) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Folder dir;
        const int devnull = open("/dev/null", O_WRONLY);
        const pid_t pid = Start({"--render", dir / "big.png", "--size", "8000x8000", "--iterations", "1"},
                                {}, devnull, devnull);
        close(devnull);
        // The encoding has begun once the hidden file holds something.
        auto writing = [&] {
            for (const std::string& name : dir.Names()) {
                struct stat st;
                if (name.rfind(".korvidax-", 0) == 0 && stat((dir / name).c_str(), &st) == 0 && st.st_size > 0)
                    return true;
            }
            return false;
        };
        bool fWriting = false;
        while (!(fWriting = writing()) && prog::Running(pid)) std::this_thread::yield();
        ASSERT_TRUE(fWriting) << "the program ended before its encoding was seen";
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(dir.Names(), std::set<std::string>{});
    }
}

TEST(CommandLine, HelpAndVersion) {
    Result r = RunKorvidax({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: korvidax [OPTION]...\n", 0), 0u) << r.out;
    for (const char* option : {"--view XL XR YB YT", "--iterations N", "--colors 2|16|256",
                               "--render FILE.png", "--size WxH", "--threads N", "--supersample N", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    r = RunKorvidax({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "korvidax " KORVIDAX_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// With no display at all, the picture is the render core's pel for pel, in
// the three colour modes, for the default view and a deep one, upright,
// with the view in its text chunks; also a picture larger than the rows of
// counts the engine holds at once.
TEST(Render, PicturesAreExactWithNoDisplay) {
    Folder dir;
    const View views[] = {
        {-2.25, 1.75, -1.5, 1.5, 500, 256, 320, 200},
        {-2.25, 1.75, -1.5, 1.5, 500, 16, 321, 199},
        {-2.25, 1.75, -1.5, 1.5, 500, 2, 128, 97},
        {-0.7453, -0.7433, 0.1127, 0.1142, 3000, 256, 240, 180},
        {-0.7453, -0.7433, 0.1127, 0.1142, 3000, 16, 150, 113},
        // More pels than the engine holds the counts of at once (a ring of
        // rows) for a picture with no window.
        {-2.25, 1.75, -1.5, 1.5, 100, 256, 4100, 1100},
    };
    int n = 0;
    for (const View& v : views) {
        const std::string file = dir / ("p" + std::to_string(n++) + ".png");
        std::vector<std::string> args = RenderArgs(v, file);
        if (n == 2) args.insert(args.end(), {"--threads", "3"});
        const Result r = RunKorvidax(args, {{{"-DISPLAY", ""}}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        prog::Image image;
        ASSERT_TRUE(ReadPng(file, &image)) << file;
        ASSERT_EQ(image.width, v.cx);
        ASSERT_EQ(image.height, v.cy);
        // The view drawn is the one asked for, fitted to the picture with
        // square pels: centred on it, all of it in view, one direction as
        // asked. Its bounds are in the chunks, and the pels are exactly
        // theirs.
        const std::map<std::string, std::string> texts = prog::TextChunks(ReadFile(file));
        View drawn = v;
        drawn.xLeft = std::stod(texts.at("xLeft"));
        drawn.xRight = std::stod(texts.at("xRight"));
        drawn.yBottom = std::stod(texts.at("yBottom"));
        drawn.yTop = std::stod(texts.at("yTop"));
        EXPECT_EQ(WrongPels(drawn, image), 0) << file;
        const double w = v.xRight - v.xLeft, h = v.yTop - v.yBottom;
        const double dw = drawn.xRight - drawn.xLeft, dh = drawn.yTop - drawn.yBottom;
        EXPECT_NEAR((drawn.xLeft + drawn.xRight) / 2, (v.xLeft + v.xRight) / 2, 1e-12 * w) << file;
        EXPECT_NEAR((drawn.yBottom + drawn.yTop) / 2, (v.yBottom + v.yTop) / 2, 1e-12 * h) << file;
        EXPECT_GE(dw, w * (1 - 1e-12)) << file;
        EXPECT_GE(dh, h * (1 - 1e-12)) << file;
        EXPECT_TRUE(std::fabs(dw - w) <= 1e-12 * w || std::fabs(dh - h) <= 1e-12 * h) << file;
        EXPECT_NEAR(dw / v.cx, dh / v.cy, 1e-12 * dw / v.cx) << file;
        EXPECT_EQ(texts.at("Iterations"), std::to_string(v.limit));
        EXPECT_EQ(texts.at("Colors"), std::to_string(v.colors));
        EXPECT_EQ(texts.at("Software"), "KORVIDAX");
    }
    EXPECT_EQ(dir.Names().size(), std::size(views));  // no temporary file left

    // The defaults: 1920 x 1080, the default view, 500 iterations, 256 colours.
    const Result r = RunKorvidax({"--render", dir / "default.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    prog::Image image;
    ASSERT_TRUE(ReadPng(dir / "default.png", &image));
    const std::map<std::string, std::string> texts = prog::TextChunks(ReadFile(dir / "default.png"));
    EXPECT_EQ(texts.at("yBottom"), "-1.5");  // 16:9: the imaginary range as asked, the real one grown
    EXPECT_EQ(WrongPels({std::stod(texts.at("xLeft")), std::stod(texts.at("xRight")), -1.5, 1.5, 500, 256, 1920, 1080},
                        image),
              0);
}

// --supersample 2 changes a picture only at pels whose count differs from
// one of its eight neighbours' (and changes many of them), in 256 colours
// and with a palette; the 16-colour picture stays as it is. The file says
// how it was antialiased.
TEST(Render, SupersampleChangesOnlyPelsThatAlias) {
    Folder dir;
    struct Case {
        View v;
        std::vector<std::string> more;
    } cases[] = {
        {{-0.7453, -0.7433, 0.1127, 0.1142, 3000, 256, 240, 180}, {}},
        {{-0.7453, -0.7433, 0.1127, 0.1142, 3000, 256, 240, 180}, {"--palette", "classic"}},
        {{-2.25, 1.75, -1.5, 1.5, 500, 16, 160, 120}, {}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        prog::Image images[2];
        std::map<std::string, std::string> texts[2];
        for (int i = 0; i < 2; ++i) {
            const std::string file = dir / ("s" + std::to_string(k) + "_" + std::to_string(i) + ".png");
            std::vector<std::string> args = RenderArgs(c.v, file);
            args.insert(args.end(), c.more.begin(), c.more.end());
            args.insert(args.end(), {"--supersample", i == 0 ? "1" : "2"});
            const Result r = RunKorvidax(args, {{{"-DISPLAY", ""}}});
            ASSERT_EQ(r.code, 0) << r.err;
            ASSERT_TRUE(ReadPng(file, &images[i])) << file;
            texts[i] = prog::TextChunks(ReadFile(file));
        }
        ++k;
        EXPECT_EQ(texts[0].count("Antialias"), 0u);
        EXPECT_EQ(texts[1]["Antialias"], "2");
        EXPECT_NE(texts[1]["Location"].find("Antialias: 2"), std::string::npos);
        const double xl = std::stod(texts[1].at("xLeft")), xr = std::stod(texts[1].at("xRight"));
        const double yb = std::stod(texts[1].at("yBottom")), yt = std::stod(texts[1].at("yTop"));
        const int cx = c.v.cx, cy = c.v.cy;
        std::vector<std::uint32_t> counts(std::size_t(cx) * cy);
        for (int row = 0; row < cy; ++row)
            for (int column = 0; column < cx; ++column)
                counts[std::size_t(row) * cx + column] = MandelIterate(
                    PelToRe(xl, xr, SHORT(cx), SHORT(column)), PelToIm(yb, yt, SHORT(cy), SHORT(row)), c.v.limit);
        int cChanged = 0, cWrong = 0;
        for (int row = 0; row < cy; ++row)
            for (int column = 0; column < cx; ++column) {
                if (images[0].At(column, cy - 1 - row) == images[1].At(column, cy - 1 - row)) continue;
                ++cChanged;
                bool aliases = false;
                for (int y = row - 1; y <= row + 1; ++y)
                    for (int x = column - 1; x <= column + 1; ++x)
                        aliases |= x >= 0 && y >= 0 && x < cx && y < cy &&
                                   counts[std::size_t(y) * cx + x] != counts[std::size_t(row) * cx + column];
                cWrong += !aliases;
            }
        EXPECT_EQ(cWrong, 0) << "changed pels whose neighbours share their count";
        if (c.v.colors == 256)
            EXPECT_GT(cChanged, cx * cy / 10);
        else
            EXPECT_EQ(cChanged, 0);
    }
}

// The process benchmark's writers (KORVIDAX_PNG_WRITER): the host's and
// stored output write the same pels as the program's own, and the same
// texts (the host's writer keeps a text with newlines, the location, in a
// compressed chunk, which is not compared); stored output is not
// compressed (its image data is the rows themselves, 3 bytes a pel and a
// filter byte a row, and more).
TEST(Render, BenchmarkWritersWriteTheSamePicture) {
    Folder dir;
    const View v = {-0.7453, -0.7433, 0.1127, 0.1142, 3000, 256, 240, 180};
    std::map<std::string, prog::Image> images;
    std::map<std::string, std::size_t> bytes;
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const char* writer : {"", "qt", "stored"}) {
        SCOPED_TRACE(writer);
        const std::string file = dir / (std::string("w") + writer + ".png");
        const Result r = RunKorvidax(RenderArgs(v, file), {{{"KORVIDAX_PNG_WRITER", writer}}});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_TRUE(ReadPng(file, &images[writer]));
        bytes[writer] = ReadFile(file).size();
        texts[writer] = prog::TextChunks(ReadFile(file));
    }
    for (const char* writer : {"qt", "stored"}) {
        SCOPED_TRACE(writer);
        EXPECT_EQ(images[writer].width, v.cx);
        EXPECT_EQ(images[writer].height, v.cy);
        EXPECT_TRUE(images[writer].pels == images[""].pels);
        EXPECT_EQ(texts[writer].size(), texts[""].size() - (writer == std::string("qt") ? 1 : 0));
        for (const auto& [key, text] : texts[writer]) EXPECT_EQ(text, texts[""][key]) << key;
    }
    EXPECT_GT(bytes["stored"], std::size_t(v.cx * 3 + 1) * std::size_t(v.cy));
    EXPECT_LT(bytes[""], bytes["stored"] / 4);
}

// Reads from fd until pattern has matched `times` times or the time is up;
// returns what was read.
std::string ReadUntil(int fd, const std::regex& pattern, int times, int timeoutMs) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, std::size_t(n));
        const auto count = std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                         std::sregex_iterator());
        if (count >= times) break;
    }
    return text;
}

// --render FILE.exr (any case) writes the engine's raw data with no display:
// N is the count, NF the smooth value's fraction and DE the distance
// estimate of the render core's references, pel for pel, the top row first;
// the view is in the attributes at full precision. A Julia set has its
// constant there; without --distance there is no DE. A deep view has no
// distance estimate: the file has no DE and the program says why.
template <class T>
std::vector<T> ReadExrChannel(Imf::InputFile& file, const char* name, Imf::PixelType type) {
    const Imath::Box2i w = file.header().dataWindow();
    const int width = w.max.x - w.min.x + 1, height = w.max.y - w.min.y + 1;
    std::vector<T> out(std::size_t(width) * std::size_t(height));
    Imf::FrameBuffer frame;
    frame.insert(name, Imf::Slice(type, reinterpret_cast<char*>(out.data()), sizeof(T), sizeof(T) * width));
    file.setFrameBuffer(frame);
    file.readPixels(w.min.y, w.max.y);
    return out;
}

std::string ExrText(const Imf::Header& h, const std::string& name) {
    const auto* a = h.findTypedAttribute<Imf::StringAttribute>(name);
    return a ? a->value() : "<none: " + name + ">";
}

TEST(Render, RawDataIsTheReferencesPelForPel) {
    Folder dir;
    struct Case {
        std::vector<std::string> args;
        int cx, cy;
        bool julia, distance;
    } cases[] = {
        {{"--view", "-0.7453", "-0.7433", "0.1127", "0.1142", "--iterations", "800", "--size", "96x64", "--distance"},
         96, 64, false, true},
        {{"--julia", "-0.8", "0.156", "--iterations", "300", "--size", "64x48"}, 64, 48, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = dir / ("raw" + std::to_string(n++) + ".EXR");
        std::vector<std::string> args = {"--render", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunKorvidax(args, {{{"-DISPLAY", ""}}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Imf::InputFile in(file.c_str());
        const Imf::Header& h = in.header();
        const int cx = c.cx, cy = c.cy;
        ASSERT_EQ(h.dataWindow().min.x, 0);
        ASSERT_EQ(h.dataWindow().min.y, 0);
        ASSERT_EQ(h.dataWindow().max.x, cx - 1);
        ASSERT_EQ(h.dataWindow().max.y, cy - 1);
        EXPECT_EQ(h.lineOrder(), Imf::INCREASING_Y);
        std::vector<std::pair<std::string, Imf::PixelType>> channels;
        for (auto ch = h.channels().begin(); ch != h.channels().end(); ++ch)
            channels.emplace_back(ch.name(), ch.channel().type);
        std::vector<std::pair<std::string, Imf::PixelType>> want = {{"N", Imf::UINT}, {"NF", Imf::FLOAT}};
        if (c.distance) want.insert(want.begin(), {"DE", Imf::FLOAT});
        EXPECT_EQ(channels, want);
        // The view: its bounds (those the pels are computed from), limit,
        // centre and scale at full precision, what is drawn.
        const double xLeft = std::stod(ExrText(h, "xLeft")), xRight = std::stod(ExrText(h, "xRight"));
        const double yBottom = std::stod(ExrText(h, "yBottom")), yTop = std::stod(ExrText(h, "yTop"));
        const std::uint32_t limit = std::uint32_t(std::stoul(ExrText(h, "Iterations")));
        EXPECT_EQ(limit, c.julia ? 300u : 800u);
        EXPECT_NEAR(std::stod(ExrText(h, "Re")), (xLeft + xRight) / 2, 1e-12);
        EXPECT_NEAR(std::stod(ExrText(h, "Im")), (yBottom + yTop) / 2, 1e-12);
        EXPECT_NEAR(std::stod(ExrText(h, "Scale")), (xRight - xLeft) / cx, 1e-12 * (xRight - xLeft) / cx);
        EXPECT_NE(ExrText(h, "Zoom").find_first_of("0123456789"), std::string::npos);
        EXPECT_EQ(ExrText(h, "Fractal"), c.julia ? "Julia" : "Mandelbrot");
        EXPECT_EQ(ExrText(h, "Julia"), c.julia ? "-0.8 0.156" : "<none: Julia>");
        EXPECT_EQ(ExrText(h, "DistanceUnit").rfind(c.distance ? "plane" : "<none", 0), 0u);
        EXPECT_NE(ExrText(h, "Location").find("Iterations: "), std::string::npos);

        const std::vector<std::uint32_t> counts = ReadExrChannel<std::uint32_t>(in, "N", Imf::UINT);
        const std::vector<float> fractions = ReadExrChannel<float>(in, "NF", Imf::FLOAT);
        const std::vector<float> distances =
            c.distance ? ReadExrChannel<float>(in, "DE", Imf::FLOAT) : std::vector<float>();
        int wrongN = 0, wrongNF = 0, wrongDE = 0, escaped = 0;
        for (int line = 0; line < cy; ++line)
            for (int column = 0; column < cx; ++column) {
                const double re = PelToRe(xLeft, xRight, cx, column);
                const double im = PelToIm(yBottom, yTop, cy, cy - 1 - line);  // the first line is the top
                const EscapeValue e = c.julia ? JuliaSmooth(re, im, -0.8, 0.156, limit)
                                              : MandelSmoothDistance(re, im, limit);
                const std::uint32_t count =
                    c.julia ? JuliaIterate(re, im, -0.8, 0.156, limit) : MandelIterate(re, im, limit);
                const std::size_t at = std::size_t(line) * std::size_t(cx) + std::size_t(column);
                escaped += count < limit;
                wrongN += counts[at] != count || e.count != count;
                wrongNF += fractions[at] != (count == limit ? 0.0f : float(e.mu - double(count)));
                if (c.distance) wrongDE += distances[at] != float(e.distance);
            }
        EXPECT_EQ(wrongN, 0) << file;
        EXPECT_EQ(wrongNF, 0) << file;
        EXPECT_EQ(wrongDE, 0) << file;
        EXPECT_GT(escaped, cx * cy / 4) << "a view with escaping pels";
        EXPECT_LT(escaped, cx * cy) << "and with pels inside";
    }

    // Too deep for doubles: counts and smooth fractions from the deep
    // engine, no DE, and a note.
    const std::string deep = dir / "deep.exr";
    const Result r = RunKorvidax({"--render", deep, "--center", "-1.768610493014677", "0.001266613503868",
                                  "--zoom", "1e15", "--size", "40x30", "--iterations", "3000", "--distance"},
                                 {{{"-DISPLAY", ""}}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "korvidax: --render " + deep +
                         ": no distance estimate at this depth (the deep engine carries no derivative): no DE channel\n");
    Imf::InputFile in(deep.c_str());
    EXPECT_EQ(in.header().channels().findChannel("DE"), nullptr);
    const std::vector<std::uint32_t> counts = ReadExrChannel<std::uint32_t>(in, "N", Imf::UINT);
    EXPECT_EQ(counts.size(), 40u * 30u);
    EXPECT_GT(*std::max_element(counts.begin(), counts.end()), *std::min_element(counts.begin(), counts.end()))
        << "the deep view is not one colour";
    const std::vector<float> fractions = ReadExrChannel<float>(in, "NF", Imf::FLOAT);
    ASSERT_EQ(fractions.size(), counts.size());
    std::size_t cFractional = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) cFractional += counts[i] != 3000 && fractions[i] != 0.0f;
    EXPECT_GT(cFractional, counts.size() / 4) << "the deep view's escaping pels have smooth fractions";
}

// On a terminal, a long picture shows its percentage and time, from half a
// second on; a short one shows nothing; off a terminal, nothing at all.
TEST(Render, ProgressLineOnATerminalOnly) {
    Folder dir;
    const std::regex update(R"(\r *([0-9]+) %  ([0-9]+\.[0-9]) s)");
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args = kEndless;
    args.insert(args.end(), {"--render", dir / "long.png"});
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = Start(args, {}, out[1], slave);
    close(slave);
    close(out[1]);
    const std::string shown = ReadUntil(master, update, 3, 30000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    close(out[0]);
    std::vector<double> seconds;
    std::vector<int> percents;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), update);
         it != std::sregex_iterator(); ++it) {
        percents.push_back(std::stoi((*it)[1]));
        seconds.push_back(std::stod((*it)[2]));
    }
    ASSERT_GE(seconds.size(), 3u) << shown;
    EXPECT_GE(seconds.front(), 0.5);
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        EXPECT_GE(seconds[i], seconds[i - 1]);
        EXPECT_GE(percents[i], percents[i - 1]);
        EXPECT_LT(percents[i], 100);
    }
    EXPECT_EQ(dir.Names(), std::set<std::string>{});  // killed before it wrote anything

    // Standard error a pipe: not a byte while it works.
    const Result piped = RunKorvidax(args, {}, 2000);
    EXPECT_EQ(piped.code, -SIGKILL);  // still at work when killed
    EXPECT_EQ(piped.err, "");

    // A picture done within half a second shows nothing, also on a terminal.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const Result quick = RunKorvidax({"--render", dir / "quick.png", "--size", "64x48"}, {{}, false, slave});
    close(slave);
    EXPECT_EQ(quick.code, 0);
    std::string text;
    char buf[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(master);
    EXPECT_EQ(text, "");
}

// Without a display: one line that says so with DISPLAY's value, exit code
// 1, no abort and nothing of the host's.
TEST(NoDisplay, OneLineAndExitCode1) {
    // A display number nobody serves.
    int free = 4321;
    while (access(("/tmp/.X11-unix/X" + std::to_string(free)).c_str(), F_OK) == 0) ++free;
    const std::string nowhere = ":" + std::to_string(free);
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{{"-DISPLAY", ""}}, {}, "korvidax: cannot open the display: DISPLAY is not set\n"},
        {{{"DISPLAY", nowhere}}, {}, "korvidax: cannot open the display: DISPLAY is \"" + nowhere + "\"\n"},
        {{{"DISPLAY", ""}}, {}, "korvidax: cannot open the display: DISPLAY is \"\"\n"},
        {{{"-DISPLAY", ""}}, {"--view", "-1", "1", "-1", "1", "--iterations", "100"},
         "korvidax: cannot open the display: DISPLAY is not set\n"},
    };
    for (const Case& c : cases) {
        const Result r = RunKorvidax(c.args, {c.env});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

// The display going away under the running program: one line, exit code 1.
TEST(NoDisplay, LosingItWhileRunningGivesOneLineAndExitCode1) {
    ASSERT_TRUE(prog::StartXvfb());
    const std::string display = prog::DisplayName();
    int err[2], out[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(out), 0);
    std::vector<std::string> args = {"--view", "0.374067", "0.374117", "0.193393", "0.193443",
                                     "--iterations", "65535"};
    const pid_t pid = Start(args, {{{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}}}, out[1], err[1]);
    close(err[1]);
    close(out[1]);
    const bool shown = prog::WaitUntil([&] { return !prog::SearchWindows(pid).empty(); }, 20000);
    prog::StopXvfb();
    int code = -1;
    const bool ended = prog::WaitExit(pid, 20000, &code);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(err[0]);
    close(out[0]);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text, "korvidax: lost the display: DISPLAY is \"" + display + "\"\n");
}

}  // namespace
