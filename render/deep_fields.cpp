/*
 * Decides whether a view needs the deep path and, if so, prepares its frame and hands it to the
 * pass through pf. The pass fields are written only on kReady; on the other results they stay as
 * they were.
 */
#include "render/deep_fields.h"

#include "render/deep/deep.h"
#include "render/engine.h"

DeepPrepared PrepareDeepFields(const View& view, int cx, int cy, const DeepFrame* previous,
                               const std::atomic<std::uint16_t>* restart,
                               const std::function<void(double)>& progress, PassFields* pf) {
    if (view.fractal != Fractal::kMandelbrot || !NeedsDeep(view.re.get(), view.im.get(), view.scale.get(), cx, cy))
        return DeepPrepared::kNotDeep;
    // pf->limit is an input and must be set before the call.
    const DeepParams params = {view.re.get(), view.im.get(), view.scale.get(), cx, cy, pf->limit};
    progress(0.0);
    std::shared_ptr<const DeepFrame> pframe = PrepareDeepFrame(params, previous, restart, progress);
    if (pframe == nullptr) return DeepPrepared::kStopped;
    pf->deep = std::move(pframe);
    pf->flipX = view.flipX;
    pf->flipY = view.flipY;
    return DeepPrepared::kReady;
}
