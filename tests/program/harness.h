// Driving the real program from outside, as a person at the screen would:
// a private X server, processes, xdotool for input, screenshots with
// ImageMagick's `import`, and the window manager's close request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace prog {

// ---- the X server

// Starts Xvfb (1280 x 1024, 24 bits) on a display number the server picks
// itself (-displayfd), and points DISPLAY at it. The server dies with this
// process whatever happens (parent-death signal), and StopXvfb kills it.
bool StartXvfb();
void StopXvfb();
const std::string& DisplayName();

// ---- processes (all children get SIGKILL if this process dies)

pid_t Spawn(const std::vector<std::string>& argv);
// The same with the child's standard error going to stderrFd.
pid_t SpawnWithStderr(const std::vector<std::string>& argv, int stderrFd);
// Runs to completion; returns the exit status (-1 if it did not exit
// normally) and, when out is given, its standard output.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);
// Waits up to timeoutMs for pid to end. Returns true and its exit status
// (-1 for death by a signal) when it ended.
bool WaitExit(pid_t pid, int timeoutMs, int* exitStatus);
// Kills (SIGKILL) and reaps pid if it still runs.
void Kill(pid_t pid);
// Whether pid is still running (not yet reaped).
bool Running(pid_t pid);

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, int pollMs = 20);

// ---- windows (X window ids)

// The visible top-level windows of process pid whose name matches the
// regular expression (all of them for "").
std::vector<unsigned long> SearchWindows(pid_t pid, const std::string& name = "");
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;  // screen pels, top-left origin
};
bool WindowGeometry(unsigned long window, Geometry* g);
std::string WindowName(unsigned long window);

// Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW
// client message) to a top-level window, as a title bar's close button or
// a task list does. Returns false if the window does not take part in the
// protocol.
bool SendCloseRequest(unsigned long window);

// ---- input (XTEST, through xdotool)

void Keys(const std::vector<std::string>& keys);  // e.g. {"alt+o", "l"}
void TypeText(const std::string& text);
void MouseMove(int x, int y);  // screen pels
void Click(int repeat = 1);    // button 1 at the pointer

// ---- screenshots

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pels;  // 0x00RRGGBB, rows top down
    std::uint32_t At(int x, int y) const { return pels[std::size_t(y) * width + x]; }
};
// The whole screen, read from outside (`import -window root ppm:-`).
bool Screenshot(Image* image);
// Parses a binary (P6) PPM with maxval 255.
bool ParsePpm(const std::string& bytes, Image* image);
// Writes the part of image (x, y, width, height) as a PNG (via `convert`).
bool SavePng(const Image& image, const Geometry& part, const std::string& path);

// ---- files

// The tEXt chunks of a PNG file's bytes, by keyword.
std::map<std::string, std::string> TextChunks(const std::string& png);

}  // namespace prog
