// --render FILE.exr: the render engine run directly from this thread, its
// planes read row by row once the pass has them, and handed to the EXR
// writer with the picture's top row first.
#include "window/render_raw.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "formats/exr_file.h"
#include "render/deep_fields.h"
#include "render/engine.h"
#include "render/engine_threads.h"
#include "render/float_state.h"
#include "render/palette.h"
#include "render/schedule.h"
#include "view/real_text.h"
#include "window/core/progress.h"
#include "window/core/view_text.h"

bool IsRawFileName(std::string_view path) {
    constexpr std::string_view kExtension = ".exr";
    if (path.size() < kExtension.size()) return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

namespace {

using Clock = std::chrono::steady_clock;

// The progress line on standard error once the pass has taken longer than
// the delay, written over itself; erased at the end.
struct ProgressLine {
    bool enabled;
    Clock::time_point start = Clock::now();
    bool shown = false;

    void Show(double share) {
        if (!enabled) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds < kProgressDelaySeconds) return;
        char sz[64];
        FormatProgress(sz, sizeof sz, share, seconds);
        std::fputs(sz, stderr);
        std::fflush(stderr);
        shown = true;
    }
    ~ProgressLine() {
        if (!shown) return;
        std::fputs(kProgressErase, stderr);
        std::fflush(stderr);
    }
};

std::vector<ExrAttribute> AttributesOf(const View& view, int cx, int cy, bool fDistance) {
    std::vector<ExrAttribute> attributes;
    for (const ViewChunk& c : ViewChunks(view, cx, cy)) attributes.push_back({c.pszKey, c.text});
    attributes.push_back({"Re", ShortestText(view.re)});
    attributes.push_back({"Im", ShortestText(view.im)});
    attributes.push_back({"Zoom", ShortestText(ZoomOf(view, cy))});
    attributes.push_back({"Scale", ShortestText(view.scale)});
    attributes.push_back({"Fractal", view.fractal == Fractal::kJulia ? "Julia" : "Mandelbrot"});
    if (view.fractal == Fractal::kJulia)
        attributes.push_back({"Julia", ShortestText(BigFloat(view.juliaRe, 53)) + " " +
                                           ShortestText(BigFloat(view.juliaIm, 53))});
    if (fDistance) attributes.push_back({"DistanceUnit", "plane (a pel is Scale wide)"});
    return attributes;
}

}  // namespace

RawRender RenderRawFile(const std::string& path, const View& view, int cx, int cy, bool progress) {
    SetExactFloatState();  // this thread computes chunks too
    std::atomic<std::uint16_t> restart{0};  // nothing restarts this pass
    const DoubleBounds b = DoubleBoundsOf(view, cx, cy);
    PassFields f = {b.xLeft, b.xRight, b.yBottom, b.yTop, view.iterations};
    if (view.fractal == Fractal::kJulia) {
        f.julia = true;
        f.juliaRe = view.juliaRe;
        f.juliaIm = view.juliaIm;
    }
    f.smooth = true;
    f.fractions = true;
    Colouring colouring;
    const bool fDistanceAsked =
        !view.colouring.empty() && ParseColouringText(view.colouring, colouring).empty() && colouring.distance;
    RawRender result;
    // The reference orbit has no progress line of its own here: it is
    // usually a small part of the work.
    if (PrepareDeepFields(view, cx, cy, nullptr, &restart, [](double) {}, &f) == DeepPrepared::kStopped) {
        result.error = "the deep view's reference orbit could not be computed";
        return result;
    }
    f.distance = fDistanceAsked && f.deep == nullptr;
    if (fDistanceAsked && !f.distance)
        result.note = "no distance estimate at this depth (the deep engine carries no derivative): no DE channel";

    const std::string memory = "not enough memory for the raw data of " + std::to_string(cx) + "x" + std::to_string(cy);
    std::unique_ptr<RenderEngine> engine = RenderEngine::Create(cx, cy, EngineThreads(), &restart);
    if (engine == nullptr) {
        result.error = memory;
        return result;
    }
    engine->BeginPass(f);
    {
        ProgressLine line{progress};
        long long cBands = 0;
        for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s))
            for (int row = 0; row < cy; row += s) {
                engine->RowReady(s, row);  // true: the flag is never set
                line.Show(PassShare(++cBands, cx, cy));
            }
    }

    // The engine's row 0 is the bottom of the picture, the file's the top.
    std::vector<std::uint32_t> counts;
    std::vector<float> fractions, distances;
    try {
        const std::size_t pels = std::size_t(cx) * std::size_t(cy);
        counts.resize(pels);
        fractions.resize(pels);
        if (f.distance) distances.resize(pels);
    } catch (const std::bad_alloc&) {
        result.error = memory;
        return result;
    }
    for (int row = 0; row < cy; ++row) {
        const std::size_t at = std::size_t(cy - 1 - row) * std::size_t(cx);
        std::copy_n(engine->RowCounts(row), cx, counts.begin() + std::ptrdiff_t(at));
        std::copy_n(engine->RowSmooth(row), cx, fractions.begin() + std::ptrdiff_t(at));
        if (f.distance) std::copy_n(engine->RowDistance(row), cx, distances.begin() + std::ptrdiff_t(at));
    }
    engine.reset();  // its threads and planes go before the file is written

    const ExrPels pels = {cx, cy, counts.data(), fractions.data(), f.distance ? distances.data() : nullptr};
    result.error = WriteExrFile(path, pels, AttributesOf(view, cx, cy, f.distance));
    return result;
}
