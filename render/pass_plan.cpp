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

// The length of the chunks of one size of `points` points.
std::int64_t ChunkLength(std::int64_t points, int threads) {
    const std::int64_t len = points / (std::int64_t(threads) * kChunksPerThread);
    return len < kMinChunk ? kMinChunk : len > kMaxChunk ? kMaxChunk : len;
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
        const std::int64_t len = ChunkLength(points, threads);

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

PassPlan MakeFinalPassPlan(int cxImage, int cyImage, int threads) {
    PassPlan plan = {cxImage, cyImage, {}, {}, {}, true};
    const std::int64_t points = std::int64_t(cxImage) * cyImage;
    const std::int64_t len = ChunkLength(points, threads);
    plan.chunks.reserve(std::size_t((points + len - 1) / len));
    for (std::int64_t first = 0; first < points; first += len) {
        const std::int64_t count = points - first < len ? points - first : len;
        plan.chunks.push_back({1, int(first / cxImage), int(first % cxImage), int(count)});
    }
    // Only size 1 has rows here: the other sizes' entries point at them too.
    for (std::int32_t& first : plan.firstRowOfSize) first = 0;
    plan.lastChunkOfRow.reserve(std::size_t(cyImage));
    for (int row = 0; row < cyImage; ++row)
        plan.lastChunkOfRow.push_back(std::int32_t((std::int64_t(row + 1) * cxImage - 1) / len));
    return plan;
}
