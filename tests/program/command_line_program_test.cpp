// The real korvidax binary from a shell's point of view: command lines and
// their exit codes, messages and files; pictures rendered with no display
// at all, pel for pel against the render core; the progress line on a
// terminal; the program without a display and after losing it.
#include <gtest/gtest.h>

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
    std::set<std::string> names = {"fifo", "locked.png", "plain", "ro", "sub"};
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
                               "--render FILE.png", "--size WxH", "--threads N", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    r = RunKorvidax({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "korvidax " KORVIDAX_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// With no display at all, the picture is the render core's pel for pel, in
// the three colour modes, for the default view and a deep one, upright,
// with the view in its text chunks.
TEST(Render, PicturesAreExactWithNoDisplay) {
    Folder dir;
    const View views[] = {
        {-2.25, 1.75, -1.5, 1.5, 500, 256, 320, 200},
        {-2.25, 1.75, -1.5, 1.5, 500, 16, 321, 199},
        {-2.25, 1.75, -1.5, 1.5, 500, 2, 128, 97},
        {-0.7453, -0.7433, 0.1127, 0.1142, 3000, 256, 240, 180},
        {-0.7453, -0.7433, 0.1127, 0.1142, 3000, 16, 150, 113},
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
