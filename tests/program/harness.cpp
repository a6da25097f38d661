/*
 * Starts a private X server and drives a program on it through child processes, with command-line
 * tools for input, window queries and screenshots. Every child comes from one fork-and-exec
 * helper, and the tool calls collect standard output through a pipe and turn it into window ids,
 * geometry or pels. Only the close request talks to the server from this process, over a short
 * Xlib connection. StartXvfb must succeed first, because it sets DISPLAY, which later children
 * inherit, and the display name that the Xlib connection opens. Each pid can be reaped once, so
 * the waiting, killing and polling functions compete for its exit status.
 */
#include "tests/program/harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace prog {

namespace {

// -1 means that no server is held. StartXvfb restores it on failure, and StopXvfb resets it so
// that a second stop does nothing.
pid_t xvfbPid = -1;
std::string displayName;

// The executable's path, looked up in PATH before forking (the child only
// calls async-signal-safe functions).
std::string Resolve(const std::string& file) {
    // As in a shell, a name with a slash is taken as a path and not searched for.
    if (file.find('/') != std::string::npos) return file;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory, so "" with "tool" gives "./tool".
        std::string candidate = (dir.empty() ? "." : dir) + "/" + file;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Nothing was found: execv then fails on the bare name unless the current directory has it,
    // and the child exits with 127.
    return file;
}

// Forks and execs argv. stdoutFd (or -1: inherited) becomes the child's
// standard output, extraFd (or -1) is passed on as descriptor 3, stderrFd
// (or -1: inherited) becomes its standard error.
pid_t ForkExec(const std::vector<std::string>& argv, int stdoutFd, int extraFd, int stderrFd = -1) {
    std::string exe = Resolve(argv[0]);
    std::vector<char*> args;
    // The pointers refer to argv's own strings. They stay valid in the child, which has a copy of
    // the memory, and execv does not write through them despite the cast.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: dies with the test process, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If the parent was gone by then,
    // the child has been handed to another process and must end by itself.
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    if (extraFd >= 0) dup2(extraFd, 3);
    if (stderrFd >= 0) dup2(stderrFd, 2);
    execv(exe.c_str(), args.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
}

std::string Trim(const std::string& s) {
    // For " 12\n", a is 1 and b is 2, which gives "12". Text of blanks alone has no first position
    // and gives "".
    std::size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // -noreset keeps the server from resetting when its last client leaves, which happens often
    // here because each xdotool call connects and disconnects.
    xvfbPid = ForkExec({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                        "tcp", "-noreset", "-ac"},
                       -1, fds[1]);
    // With the parent's write end closed, read returns 0 if the server dies; otherwise the loop
    // would run to its deadline.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A blocking read could wait past the deadline on a server that stays silent.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        ssize_t n = read(fds[0], &c, 1);
        if (n == 1) {
            if (c == '\n') break;
            number += c;
        } else if (n == 0) {
            break;  // the server ended
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    close(fds[0]);
    if (number.empty()) {
        Kill(xvfbPid);
        xvfbPid = -1;
        return false;
    }
    displayName = ":" + number;
    // Children take their environment from this process, so this directs the tools and the tested
    // program to the private server.
    setenv("DISPLAY", displayName.c_str(), 1);
    return true;
}

void StopXvfb() {
    if (xvfbPid > 0) Kill(xvfbPid);
    xvfbPid = -1;
}

const std::string& DisplayName() { return displayName; }

pid_t Spawn(const std::vector<std::string>& argv) { return ForkExec(argv, -1, -1); }

pid_t SpawnWithStderr(const std::vector<std::string>& argv, int stderrFd) {
    return ForkExec(argv, -1, -1, stderrFd);
}

int Run(const std::vector<std::string>& argv, std::string* out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = ForkExec(argv, fds[1], -1);
    // The parent's copy of the write end must go, or the read loop below would never see the end
    // of the output.
    close(fds[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds blocks
    // in write, and waiting for it first would deadlock. A signal that interrupts the wait only
    // repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out) *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitExit(pid_t pid, int timeoutMs, int* exitStatus) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. The check comes before the deadline, so even a
        // timeout of 0 looks once.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        // There is no such child to wait for, for instance because Running or Kill has already
        // reaped it.
        if (r < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Kill(pid_t pid) {
    // To kill(), 0 means the own process group and -1 every process it may signal, so an unset pid
    // must not get through.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

bool Running(pid_t pid) {
    int status;
    // A child found to have ended is reaped here and its status dropped. A WaitExit on the same
    // pid afterwards returns false.
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, int pollMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The condition is tried at least once, and its own running time is not cut short by the
        // timeout.
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

std::vector<unsigned long> SearchWindows(pid_t pid, const std::string& name) {
    // --all: the pid and the name must both match (xdotool's default is any).
    std::string out;
    // --maxdepth 1 keeps to the root's direct children. The exit status is ignored, so a search
    // without matches simply gives an empty list.
    Run({"xdotool", "search", "--all", "--onlyvisible", "--maxdepth", "1", "--pid",
         std::to_string(pid), "--name", name},
        &out);
    std::vector<unsigned long> ids;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!Trim(line).empty()) ids.push_back(std::stoul(Trim(line)));
    return ids;
}

bool WindowGeometry(unsigned long window, Geometry* g) {
    std::string out;
    if (Run({"xwininfo", "-id", std::to_string(window)}, &out) != 0) return false;
    // Reads the number after the first occurrence of label; atoi skips the blanks between, so
    // "Width: 900" gives 900. The labels are case-sensitive, which keeps "Width:" apart from
    // "Border width:".
    auto field = [&](const char* label, int* value) {
        std::size_t at = out.find(label);
        if (at == std::string::npos) return false;
        *value = std::atoi(out.c_str() + at + std::strlen(label));
        return true;
    };
    // The fields are filled in turn up to the first one missing, so *g may be partly written when
    // the result is false.
    return field("Absolute upper-left X:", &g->x) && field("Absolute upper-left Y:", &g->y) &&
           field("Width:", &g->width) && field("Height:", &g->height);
}

std::string WindowName(unsigned long window) {
    std::string out;
    Run({"xdotool", "getwindowname", std::to_string(window)}, &out);
    return Trim(out);
}

bool SendCloseRequest(unsigned long window) {
    // What a window manager does for the close button: a WM_PROTOCOLS client
    // message carrying WM_DELETE_WINDOW, sent to the window itself. xdotool
    // has no such command (its windowclose destroys the window under the
    // client, windowkill ends the client's connection).
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (!dpy) return false;
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Atom* atoms = nullptr;
    int count = 0;
    bool takesPart = false;
    if (XGetWMProtocols(dpy, window, &atoms, &count)) {
        for (int i = 0; i < count; ++i) takesPart |= atoms[i] == deleteWindow;
        XFree(atoms);
    }
    if (takesPart) {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(deleteWindow);
        ev.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(dpy, window, False, NoEventMask, &ev);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return takesPart;
}

void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
}

void TypeText(const std::string& text) {
    // xdotool would take a leading '-' for one of its options.
    std::string rest = text;
    if (!rest.empty() && rest[0] == '-') {
        // "-0.24" becomes the key minus followed by the typed text "0.24".
        Keys({"minus"});
        rest.erase(0, 1);
    }
    if (!rest.empty()) Run({"xdotool", "type", "--delay", "20", rest});
}

void MouseMove(int x, int y) {
    // --sync waits until the pointer has moved, so it would wait in vain
    // for a move to where the pointer already is.
    std::string out;
    Run({"xdotool", "getmouselocation", "--shell"}, &out);
    // The newline closes the number, so that a wanted X=50 does not match X=500.
    if (out.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
        out.find("Y=" + std::to_string(y) + "\n") != std::string::npos)
        return;
    Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

void Click(int repeat) {
    // Two clicks 60 ms apart are how the tests make a double-click.
    Run({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "60", "1"});
}

bool ParsePpm(const std::string& bytes, Image* image) {
    // "P6" <ws> width <ws> height <ws> maxval <one ws> pels; comments start
    // with '#' and run to the end of the line.
    std::size_t at = 0;
    auto skip = [&] {
        for (;;) {
            while (at < bytes.size() && std::isspace((unsigned char)bytes[at])) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                // Blanks and comments may alternate, so the loop ends only at a byte that is
                // neither, or at the end of the data.
                return;
            }
        }
    };
    auto number = [&](int* v) {
        skip();
        if (at >= bytes.size() || !std::isdigit((unsigned char)bytes[at])) return false;
        long n = 0;
        // Stops once n has seven digits, so the value is at most 9999999 and fits an int.
        while (at < bytes.size() && std::isdigit((unsigned char)bytes[at]) && n < 1000000)
            n = n * 10 + (bytes[at++] - '0');
        *v = int(n);
        return true;
    };
    if (bytes.compare(0, 2, "P6") != 0) return false;
    at = 2;
    int w, h, maxval;
    if (!number(&w) || !number(&h) || !number(&maxval) || maxval != 255) return false;
    if (at >= bytes.size() || !std::isspace((unsigned char)bytes[at])) return false;
    // Exactly one byte is passed over here, not a run of blanks: the first pel byte may itself
    // have the value of a blank.
    ++at;
    std::size_t n = std::size_t(w) * h;
    // A 2 x 1 image needs 6 bytes. *image is written only after this last check, so a failed parse
    // leaves it as it was.
    if (w <= 0 || h <= 0 || bytes.size() - at < 3 * n) return false;
    image->width = w;
    image->height = h;
    image->pels.resize(n);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    for (std::size_t i = 0; i < n; ++i, p += 3)
        image->pels[i] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    return true;
}

bool Screenshot(Image* image) {
    std::string out;
    // -depth 8 asks for one byte per sample, the maxval of 255 that ParsePpm insists on.
    if (Run({"import", "-window", "root", "-depth", "8", "ppm:-"}, &out) != 0) return false;
    return ParsePpm(out, image);
}

bool SavePng(const Image& image, const Geometry& part, const std::string& path) {
    std::string ppm = "P6\n" + std::to_string(part.width) + " " + std::to_string(part.height) + "\n255\n";
    for (int y = part.y; y < part.y + part.height; ++y)
        for (int x = part.x; x < part.x + part.width; ++x) {
            // At does not check its arguments, so part must lie wholly inside image.
            std::uint32_t v = image.At(x, y);
            // Each char keeps the low 8 bits of its shift: 0x123456 gives the bytes 0x12, 0x34,
            // 0x56.
            ppm += {char(v >> 16), char(v >> 8), char(v)};
        }
    std::string tmp = path + ".ppm";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    std::fwrite(ppm.data(), 1, ppm.size(), f);
    std::fclose(f);
    int rc = Run({"convert", tmp, "-strip", path});
    std::remove(tmp.c_str());
    return rc == 0;
}

std::map<std::string, std::string> TextChunks(const std::string& png) {
    std::map<std::string, std::string> texts;
    // The first 8 bytes are the PNG signature. A chunk has 12 bytes besides its data: length, type
    // and checksum, 4 each.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
        // The length is stored with the highest byte first and counts the data alone.
        const std::size_t length = std::size_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        if (png.compare(at + 4, 4, "tEXt") == 0) {
            const std::string body = png.substr(at + 8, length);
            const std::size_t nul = body.find('\0');
            // A zero byte separates keyword and text. If a keyword occurs twice, the later text
            // replaces the earlier.
            if (nul != std::string::npos) texts[body.substr(0, nul)] = body.substr(nul + 1);
        }
        // A chunk with 5 bytes of data moves at on by 17, to the next chunk's length.
        at += 12 + length;
    }
    return texts;
}

}  // namespace prog
