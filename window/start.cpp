// The program's entry: the command line, then the window or the picture.
#include "window/start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/job.h"
#include "window/client.h"
#include "window/notice.h"
#include "window/program.h"
#include "window/render_file.h"

// Zero or empty in the parsed command line means the option was not given, so the matching global
// keeps the value it already had.
void ApplyStartOptions(const CommandLine& cl) {
    if (cl.haveView) startRequest = cl.start;
    if (cl.iterations > 0) ulStartIterations = ULONG(cl.iterations);
    // Set in both cases, so a limit given explicitly can be told from the default even when the
    // two numbers are equal.
    fStartIterationsGiven = cl.iterations > 0;
    if (cl.colors > 0) sStartColors = SHORT(cl.colors);
    if (cl.noNotice) fCompletionNotice = FALSE;
    if (!cl.colouring.empty()) startColouring = cl.colouring;
    if (cl.supersample > 0) startSupersample = cl.supersample;
    // The final 1 replaces a value inherited from the environment; without a thread count, the
    // inherited one stays.
    if (cl.threads > 0) setenv("KORVIDAX_THREADS", std::to_string(cl.threads).c_str(), 1);
}

int StartProgram(int argc, const char* const* argv) {
    const CommandLine cl = ParseCommandLine(argc, argv);
    switch (cl.action) {
    case CommandLine::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("korvidax %s\n", KORVIDAX_VERSION);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "korvidax: %s\n", cl.error.c_str());
        return 2;
    case CommandLine::Action::Render:
        // Must come first: the next call reads ulStartIterations, which this may change.
        ApplyStartOptions(cl);
        // The colour mode comes straight from the command line, so 0 still reaches RenderToFile
        // when none was given.
        return RenderToFile(cl.renderFile.c_str(), LONG(cl.cx), LONG(cl.cy), ulStartIterations,
                            SHORT(cl.colors));
    case CommandLine::Action::Window:
        break;
    }
    ApplyStartOptions(cl);
    return ProgramMain();
}
