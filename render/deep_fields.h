// The deep frame of a pass: for a view too deep for doubles, the reference
// orbit and tables its pels are computed from (render/deep/deep.h), put
// into the pass's fields with the view's flipped axes. Shared by the render
// thread and the raw-data render (window/render_raw.h), so that both
// compute a deep view's pels from the same frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "view/view.h"

struct DeepFrame;
struct PassFields;  // render/engine.h

enum class DeepPrepared {
    kNotDeep,  // doubles hold the view (or it is a Julia set): the fields are left alone
    kReady,    // pf->deep holds the frame
    kStopped,  // restart was found set first
};

// On the calling thread: for a Mandelbrot view too deep for doubles on a
// cx x cy image with pf->limit, makes its deep frame (reusing previous's
// orbit and table where they still serve; previous may be null) and sets
// pf->deep, pf->flipX and pf->flipY. progress gets 0 first, then the share
// of the reference orbit done.
DeepPrepared PrepareDeepFields(const View& view, int cx, int cy, const DeepFrame* previous,
                               const std::atomic<std::uint16_t>* restart,
                               const std::function<void(double)>& progress, PassFields* pf);
