// The command line's parser and its usage text (against the engine's
// default), the progress of a pass from its bands, the progress line's
// text and the start colour mode: plain functions, no platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "render/engine_threads.h"
#include "render/palette.h"
#include "render/schedule.h"
#include "window/core/color_mode.h"
#include "view/real_text.h"
#include "window/core/command_line.h"
#include "window/core/progress.h"

namespace {

using Action = CommandLine::Action;

CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "korvidax");
    return ParseCommandLine(int(args.size()), args.data());
}

// Each bad command line: a usage error whose message names the option
// (the start of the message) and says why.
TEST(CommandLine, BadInputNamesTheOptionAndTheReason) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "--bogus: unknown option (see --help)"},
        {{"-x"}, "-x: unknown option (see --help)"},
        {{"picture.png"}, "\"picture.png\": unexpected argument (see --help)"},
        {{"--iterations"}, "--iterations: needs a number"},
        {{"--iterations="}, "--iterations: needs a number"},
        {{"--iterations", "abc"}, "--iterations: \"abc\" is not a whole number"},
        {{"--iterations", "12x"}, "--iterations: \"12x\" is not a whole number"},
        {{"--iterations", "+5"}, "--iterations: \"+5\" is not a whole number"},
        {{"--iterations", "1.5"}, "--iterations: \"1.5\" is not a whole number"},
        {{"--iterations", "0"}, "--iterations: 0 is not from 1 to 1000000000"},
        {{"--iterations", "-5"}, "--iterations: -5 is not from 1 to 1000000000"},
        {{"--iterations", "1000000001"}, "--iterations: 1000000001 is not from 1 to 1000000000"},
        {{"--iterations=99999999999999999999999"},
         "--iterations: 99999999999999999999999 is not from 1 to 1000000000"},
        {{"--colors", "8"}, "--colors: \"8\" is not 2, 16 or 256"},
        {{"--colors", "many"}, "--colors: \"many\" is not 2, 16 or 256"},
        {{"--colors"}, "--colors: needs 2, 16 or 256"},
        {{"--view", "1", "2", "3"}, "--view: needs four numbers: --view XL XR YB YT"},
        {{"--view", "-1", "1", "x", "1"}, "--view: \"x\" is not a number"},
        {{"--view", "-1", "1", "2x", "1"}, "--view: \"2x\" is not a number"},
        {{"--view", "-1", "1", "", "1"}, "--view: \"\" is not a number"},
        {{"--view=1"}, "--view: takes four numbers as separate arguments: --view XL XR YB YT"},
        {{"--render"}, "--render: needs a file name"},
        {{"--render", "a.png", "--size"}, "--size: needs a size WxH"},
        {{"--render", "a.png", "--size", "0x100"},
         "--size: 0x100: width and height must be from 1 to 32767"},
        {{"--render", "a.png", "--size", "100x0"},
         "--size: 100x0: width and height must be from 1 to 32767"},
        {{"--render", "a.png", "--size", "32768x10"},
         "--size: 32768x10: width and height must be from 1 to 32767"},
        {{"--render", "a.png", "--size", "100"}, "--size: \"100\" is not WIDTHxHEIGHT"},
        {{"--render", "a.png", "--size", "100x"}, "--size: \"100x\" is not WIDTHxHEIGHT"},
        {{"--render", "a.png", "--size", "-5x10"}, "--size: -5x10: width and height must be from 1 to 32767"},
        {{"--size", "100x100"}, "--size: is for --render only"},
        {{"--threads", "0"}, "--threads: 0 is not from 1 to 256"},
        {{"--threads", "257"}, "--threads: 257 is not from 1 to 256"},
        {{"--supersample", "0"}, "--supersample: 0 is not from 1 to 4"},
        {{"--supersample", "5"}, "--supersample: 5 is not from 1 to 4"},
        {{"--supersample", "3x3"}, "--supersample: \"3x3\" is not a whole number"},
        {{"--supersample"}, "--supersample: needs a number"},
        {{"--distance=on"}, "--distance: takes no value"},
        // An empty file name is no file name (it does not open the window).
        {{"--render", ""}, "--render: needs a file name, not an empty one"},
        {{"--render="}, "--render: needs a file name"},
        // Arguments are echoed with their control characters escaped, so
        // the message stays one line.
        {{"--iterations", "5\n6"}, "--iterations: \"5\\n6\" is not a whole number"},
        {{"--colors", "\t\x1b[2J"}, "--colors: \"\\t\\x1b[2J\" is not 2, 16 or 256"},
        {{"--bogus\r\\"}, "--bogus\\r\\\\: unknown option (see --help)"},
        {{"stray\n"}, "\"stray\\n\": unexpected argument (see --help)"},
        // The first error is the one reported, even before --help.
        {{"--iterations", "0", "--help"}, "--iterations: 0 is not from 1 to 1000000000"},
    };
    for (const Case& c : cases) {
        const CommandLine cl = Parse(c.args);
        EXPECT_EQ(cl.action, Action::Error) << c.error;
        EXPECT_EQ(cl.error, c.error);
    }
}

TEST(CommandLine, GoodInput) {
    CommandLine cl = Parse({});
    EXPECT_EQ(cl.action, Action::Window);
    EXPECT_FALSE(cl.haveView);
    EXPECT_EQ(cl.iterations, 0);
    EXPECT_EQ(cl.colors, 0);
    EXPECT_EQ(cl.threads, 0);
    EXPECT_EQ(cl.supersample, 0);

    // Negative bounds are values, not options; numbers of any length in the
    // strict form the Coordinates dialog reads.
    cl = Parse({"--view", "-0.75", "1.5E2", ".5", "-1.000000000000000000000000000001", "--iterations=65535",
                "--colors", "16", "--threads", "3", "--supersample", "2"});
    EXPECT_EQ(cl.action, Action::Window);
    EXPECT_TRUE(cl.haveView);
    EXPECT_EQ(cl.start.kind, StartRequest::Kind::kRegion);
    EXPECT_EQ(cl.start.region.xLeft.ToDouble(), -0.75);
    EXPECT_EQ(cl.start.region.xRight.ToDouble(), 150.0);
    EXPECT_EQ(cl.start.region.yBottom.ToDouble(), 0.5);
    EXPECT_EQ(ShortestText(cl.start.region.yTop), "-1.000000000000000000000000000001");
    EXPECT_EQ(cl.iterations, 65535);
    EXPECT_EQ(cl.colors, 16);
    EXPECT_EQ(cl.threads, 3);
    EXPECT_EQ(cl.supersample, 2);
    // 1 is off, given as such; the last one given counts.
    EXPECT_EQ(Parse({"--supersample=4", "--supersample", "1"}).supersample, 1);

    cl = Parse({"--center", "-0.75", "0.1", "--zoom", "1E50", "--iterations", "1000000000"});
    EXPECT_EQ(cl.action, Action::Window);
    EXPECT_EQ(cl.start.kind, StartRequest::Kind::kCentre);
    EXPECT_EQ(ShortestText(cl.start.zoom), "1E+50");
    EXPECT_EQ(cl.iterations, 1000000000);

    // What the Coordinates dialog refuses, the command line refuses too.
    for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
             {"--view", "nan", "1", "0", "1"},
             {"--view", "1", "1", "0", "1"},
             {"--view", "0", "1", "2", "2"},
             {"--view", "1e400", "1", "0", "1"},
             {"--view", "-1e300", "1e300", "0", "1"},
             {"--view", "0x10", "1", "0", "1"},
             {"--center", "0", "0"},
             {"--zoom", "5"},
             {"--center", "x", "0", "--zoom", "5"},
             {"--center", "0", "0", "--zoom", "-5"},
             {"--iterations", "1000000001"},
             {"--location", "/nonexistent/korvidax-location"},
         }) {
        cl = Parse(bad);
        EXPECT_EQ(cl.action, Action::Error) << bad[0] << " " << bad[1];
        EXPECT_FALSE(cl.error.empty());
    }

    cl = Parse({"--render", "out.png"});
    EXPECT_EQ(cl.action, Action::Render);
    EXPECT_EQ(cl.renderFile, "out.png");
    EXPECT_EQ(cl.cx, 1920);
    EXPECT_EQ(cl.cy, 1080);

    // Any order; a later option overrides an earlier one; the file name may
    // begin with "-".
    cl = Parse({"--size", "32767X1", "--iterations", "7", "--render=-odd.png", "--iterations", "8",
                "--colors=2"});
    EXPECT_EQ(cl.action, Action::Render);
    EXPECT_EQ(cl.renderFile, "-odd.png");
    EXPECT_EQ(cl.cx, 32767);
    EXPECT_EQ(cl.cy, 1);
    EXPECT_EQ(cl.iterations, 8);
    EXPECT_EQ(cl.colors, 2);

    // --distance turns the shading on in the colouring, whichever palette
    // options come before or after it; alone it shades the default palette.
    // An EXR target is a render like any other (its extension chooses the format).
    for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
             {"--distance", "--palette", "fire", "--render", "raw.EXR"},
             {"--palette", "fire", "--density", "40", "--render", "raw.EXR", "--distance"}}) {
        cl = Parse(args);
        EXPECT_EQ(cl.action, Action::Render);
        EXPECT_EQ(cl.renderFile, "raw.EXR");
        Colouring c;
        ASSERT_EQ(ParseColouringText(cl.colouring, c), "") << cl.colouring;
        EXPECT_TRUE(c.distance);
        EXPECT_EQ(c.palette, "fire");
    }
    cl = Parse({"--distance"});
    EXPECT_EQ(cl.action, Action::Window);
    Colouring shaded = DefaultColouring();
    shaded.distance = true;
    EXPECT_EQ(cl.colouring, ColouringText(shaded));
    EXPECT_EQ(Parse({"--palette", "fire"}).colouring.find("distance=on"), std::string::npos);

    EXPECT_EQ(Parse({"--help"}).action, Action::Help);
    EXPECT_EQ(Parse({"-h"}).action, Action::Help);
    EXPECT_EQ(Parse({"--version", "--bogus"}).action, Action::Version);
    EXPECT_EQ(Parse({"--colors", "256", "--help", "--bogus"}).action, Action::Help);
    const std::string usage = UsageText();
    for (const char* option : {"--view", "--iterations", "--colors", "--render", "--size",
                               "--threads", "--distance", "FILE.exr", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// --help gives the engine's default number of computing threads: the rule its words
// state is the engine's (checked against the engine for this machine's
// hardware threads), and the number it names is the one the engine would
// start with, KORVIDAX_THREADS included.
TEST(CommandLine, HelpGivesTheEnginesDefaultThreads) {
    const char* saved = std::getenv("KORVIDAX_THREADS");
    const std::string before = saved ? saved : "";
    unsetenv("KORVIDAX_THREADS");
    const unsigned hardware = std::thread::hardware_concurrency();
    const int rule = hardware <= 1 ? 1 : std::min(256, std::max(3, int(hardware)));
    EXPECT_EQ(EngineThreads(), rule);
    // The text is cut into lines; compare it as one run of words.
    auto words = [](std::string text) {
        std::string out;
        for (char c : text)
            if (c != ' ' && c != '\n') out += c;
        return out;
    };
    const std::string usage = words(UsageText());
    EXPECT_NE(usage.find(words("(default: KORVIDAX_THREADS if set, else one for each hardware thread and "
                               "at least three; " + std::to_string(rule) + " here)")),
              std::string::npos)
        << UsageText();
    setenv("KORVIDAX_THREADS", "7", 1);
    EXPECT_NE(words(UsageText()).find(words("; 7 here)")), std::string::npos);
    if (saved)
        setenv("KORVIDAX_THREADS", before.c_str(), 1);
    else
        unsetenv("KORVIDAX_THREADS");
}

// The share of the pass after each band, walked along the schedule itself:
// exact at every band, 1 only after the last.
TEST(Progress, ShareOfThePassFromItsBands) {
    for (auto [cx, cy] : {std::pair{97, 61}, std::pair{1920, 1080}, std::pair{1, 1}, std::pair{64, 65}}) {
        const long long total = PointsPerPass(cx, cy);
        long long points = 0, bands = 0;
        int wrong = 0;
        double last = 0;
        ForEachScheduledPoint(
            cx, cy, [&](int, int, int, Block) { ++points; },
            [&](int, int) {
                ++bands;
                const double share = PassShare(bands, cx, cy);
                wrong += share != double(points) / double(total);
                wrong += share < last;
                last = share;
            });
        EXPECT_EQ(wrong, 0) << cx << "x" << cy;
        EXPECT_EQ(PassShare(0, cx, cy), 0.0);
        EXPECT_EQ(PassShare(bands, cx, cy), 1.0);
        EXPECT_EQ(PassShare(bands + 100, cx, cy), 1.0);
        EXPECT_LT(PassShare(bands - 1, cx, cy), 1.0);
    }
}

// A pass of the 1-pel size alone: a band a row.
TEST(Progress, ShareOfAFinalPassFromItsRows) {
    EXPECT_EQ(FinalPassShare(0, 1080), 0.0);
    EXPECT_EQ(FinalPassShare(270, 1080), 0.25);
    EXPECT_LT(FinalPassShare(1079, 1080), 1.0);
    EXPECT_EQ(FinalPassShare(1080, 1080), 1.0);
    EXPECT_EQ(FinalPassShare(5000, 1080), 1.0);
}

TEST(Progress, LineText) {
    char sz[64];
    EXPECT_EQ(FormatProgress(sz, sizeof sz, 0.374, 12.34), 14);
    EXPECT_STREQ(sz, "\r 37 %  12.3 s");
    FormatProgress(sz, sizeof sz, 0.9999, 0.5);
    EXPECT_STREQ(sz, "\r 99 %  0.5 s");
    FormatProgress(sz, sizeof sz, 1.0, 100.0);
    EXPECT_STREQ(sz, "\r100 %  100.0 s");
    FormatProgress(sz, sizeof sz, std::nan(""), 1.0);
    EXPECT_STREQ(sz, "\r  0 %  1.0 s");
    FormatProgress(sz, sizeof sz, 7.0, 1.0);
    EXPECT_STREQ(sz, "\r100 %  1.0 s");
    char small[6] = "xxxxx";
    EXPECT_EQ(FormatProgress(small, 5, 0.5, 1.0), 4);
    EXPECT_STREQ(small, "\r 50");
    EXPECT_EQ(small[5], '\0');
}

TEST(ColorMode, StartModeIsTheAskedOneAsFarAsTheDisplayOffersIt) {
    const ColorMode all = {1, 1, 256}, sixteen = {1, 0, 16}, two = {0, 0, 2};
    struct Case {
        ColorMode offered;
        std::int16_t asked, start;
    } cases[] = {
        {all, 0, 256},     {all, 2, 2},       {all, 16, 16},     {all, 256, 256},
        {sixteen, 0, 16},  {sixteen, 2, 2},   {sixteen, 16, 16}, {sixteen, 256, 16},
        {two, 0, 2},       {two, 16, 2},      {two, 256, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartColorMode(c.offered, c.asked), c.start)
            << c.offered.sColors << " offered, " << c.asked << " asked";
}

}  // namespace
