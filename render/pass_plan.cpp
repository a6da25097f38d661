#include "render/pass_plan.h"

namespace {

constexpr int kMinChunk = 32;    // the widest kernel's lanes
constexpr int kMaxChunk = 1024;  // the lanes' drain at a chunk's end stays ~2 %
constexpr int kChunksPerThread = 8;

// New points of size s in the row starting at row: every column when the
// row is new, the odd multiples of s otherwise.
int NewPointsInRow(int s, int row, int cxImage) {
    if (IsNewAtSize(s, 0, row)) return (cxImage + s - 1) / s;
    return cxImage > s ? (cxImage - s + 2 * s - 1) / (2 * s) : 0;
}

}  // namespace

PassPlan MakePassPlan(int cxImage, int cyImage, int threads) {
    PassPlan plan = {cxImage, cyImage, {}, {}, {}};
    std::int32_t last = -1;
    int i = 0;
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s), ++i) {
        plan.firstRowOfSize[i] = std::int32_t(plan.lastChunkOfRow.size());
        std::int64_t points = 0;
        for (int row = 0; row < cyImage; row += s) points += NewPointsInRow(s, row, cxImage);
        std::int64_t len = points / (std::int64_t(threads) * kChunksPerThread);
        len = len < kMinChunk ? kMinChunk : len > kMaxChunk ? kMaxChunk : len;

        // Cut the size's rows into runs of len points.
        PassChunk open = {s, 0, 0, 0};
        for (int row = 0; row < cyImage; row += s) {
            int n = NewPointsInRow(s, row, cxImage);
            int first = IsNewAtSize(s, 0, row) ? 0 : s, step = IsNewAtSize(s, 0, row) ? s : 2 * s;
            for (int k = 0; k < n;) {
                if (open.count == 0) open = {s, row, first + k * step, 0};
                int take = int(len) - open.count < n - k ? int(len) - open.count : n - k;
                open.count += take;
                k += take;
                if (open.count == len) {
                    plan.chunks.push_back(open);
                    open.count = 0;
                }
            }
            // The row's last point is in the chunk still open, or in the
            // one just closed.
            if (n > 0) last = std::int32_t(plan.chunks.size()) - (open.count > 0 ? 0 : 1);
            plan.lastChunkOfRow.push_back(last);
        }
        if (open.count > 0) plan.chunks.push_back(open);
    }
    return plan;
}
