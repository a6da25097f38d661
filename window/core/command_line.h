// The program's command line: what it asks for, read from the arguments
// before any window exists.
#pragma once

#include <string>
#include <string_view>

#include "window/core/start_view.h"

// The largest picture --size accepts in each direction: the largest
// bitmap side the platform makes.
inline constexpr int kMaxPictureSide = 32767;

// text with its control characters written as escapes (\n, \t, \r, \xNN,
// and a backslash doubled), so that an argument echoed in a message keeps
// the message on one line.
std::string EscapedText(std::string_view text);

struct CommandLine {
    enum class Action {
        Window,   // open the window (the default)
        Render,   // write the picture to renderFile, no window
        Help,     // print the usage to standard output
        Version,  // print the version to standard output
        Error,    // a usage error: error holds "OPTION: REASON"
    };
    Action action = Action::Window;
    std::string error;

    // The first view: --view XL XR YB YT (numbers of any length), --center
    // RE IM with --zoom Z, or --location FILE (read when the line is read).
    bool haveView = false;
    StartRequest start;
    long long iterations = 0;  // --iterations, 1 to 1000000000; 0 when not given
    int colors = 0;         // --colors, 2, 16 or 256; 0 when not given
    std::string renderFile; // --render
    int cx = 1920, cy = 1080;  // --size (with --render)
    int threads = 0;        // --threads, 1 to kMaxThreads (render/engine_threads.h); 0 when not given
    bool noNotice = false;  // --no-notice: no completion box
    // --palette NAME|FILE, --density D, --offset O, --distance: the
    // colouring's text form (render/palette.h); empty when none of them is
    // given.
    std::string colouring;
    int supersample = 0;    // --supersample, 1 (off) to 4; 0 when not given
};

// Reads argv[1] to argv[argc - 1]. Options may come in any order; a later
// one overrides an earlier one of the same name. A value follows its option
// as the next argument or after "=" ("--iterations=800"); --view takes the
// next four arguments, which may begin with "-". --help and --version act
// when they are met, so an error before them is reported instead.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text for --help (several lines, ending with a newline).
std::string UsageText();
