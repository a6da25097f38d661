/*
 * Recomputes chosen pels of a pass as averages of n x n sub-points while the render thread reads
 * the rows. Begin resets the shared state and starts the workers; they and RowReady take rows
 * through next_. RefineRow gathers a row's pels into batches, and RefineBatch runs these through a
 * kernel, colours them and blends them into colours_. A row is published by storing the pass
 * number in done_, and progress_ wakes a waiting render thread. Begin comes before RowReady, rows
 * are asked for in ascending order, and End joins the workers before the counts may change.
 */
#include "render/antialias.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "render/colors.h"
#include "render/engine_threads.h"
#include "render/float_state.h"
#include "render/palette.h"
#include "render/smooth.h"

namespace {

// Pels gathered before their sub-points go through the kernel: at n = 4 a
// batch of 4096 points, enough to keep every lane full, small enough to
// stay in the cache between the kernel and the colours.
constexpr int kBatchPels = 256;

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBu;
    h ^= h >> 31;
    return h;
}

}  // namespace

bool PelCanAlias(const std::uint32_t* below, const std::uint32_t* row, const std::uint32_t* above, int cx,
                 int column) {
    const std::uint32_t n = row[column];
    // At the edges the range shrinks to columns that exist: with cx = 10, column 9 looks at
    // columns 8 and 9.
    const int x0 = column > 0 ? column - 1 : column;
    const int x1 = column + 1 < cx ? column + 1 : column;
    for (int x = x0; x <= x1; ++x) {
        if (row[x] != n) return true;
        if (below != nullptr && below[x] != n) return true;
        if (above != nullptr && above[x] != n) return true;
    }
    return false;
}

SubOffset SubPelOffset(int column, int row, int i, int j, int n) {
    // Cells are numbered from 1 (n = 3, i = 2, j = 1 gives 6). With a number 0, pel (0, 0) would
    // hash to 0, which Mix leaves at 0, and its first sub-point would sit exactly in the cell's
    // corner.
    const std::uint64_t h = Mix(std::uint64_t(std::uint32_t(column)) * 0x9E3779B97F4A7C15u ^
                                std::uint64_t(std::uint32_t(row)) * 0xC2B2AE3D27D4EB4Fu ^
                                std::uint64_t(j * n + i + 1) * 0x165667B19E3779F9u);
    // u takes the top 24 bits of h and v the 24 below them, so they share none. With n = 2, i = 1
    // and u = 0.5, dx is 1.5 / 2 - 0.5 = 0.25; u stays below 1, so a point never reaches the next
    // cell.
    const double u = double(h >> 40) * 0x1p-24;               // [0, 1) in 2^-24 steps
    const double v = double((h >> 16) & 0xFFFFFFu) * 0x1p-24;
    return {(double(i) + u) / double(n) - 0.5, (double(j) + v) / double(n) - 0.5};
}

std::uint32_t BlendColours(const std::uint32_t* colours, int count) {
    std::uint32_t r = 0, g = 0, b = 0;
    for (int k = 0; k < count; ++k) {
        r += (colours[k] >> 16) & 0xFFu;
        g += (colours[k] >> 8) & 0xFFu;
        b += colours[k] & 0xFFu;
    }
    // Adding half first does the rounding: for 4 colours a sum of 6 gives (6 + 2) / 4 = 2. count
    // must be at least 1.
    const std::uint32_t c = std::uint32_t(count), half = c / 2;
    return ((r + half) / c) << 16 | ((g + half) / c) << 8 | ((b + half) / c);
}

std::unique_ptr<Refinement> Refinement::Create(int cx, int cy, KernelLevel level) {
    try {
        return std::unique_ptr<Refinement>(new Refinement(cx, cy, level));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Refinement::Refinement(int cx, int cy, KernelLevel level)
    : cx_(cx),
      cy_(cy),
      kernel_(KernelOf(level)),
      escapeKernel_(EscapeKernelOf(level)),
      juliaKernel_(JuliaKernelOf(level)),
      colours_(std::size_t(cx) * std::size_t(cy)),
      done_(new std::atomic<std::uint32_t>[std::size_t(cy)]),
      own_(MakeBatch()) {
    for (int row = 0; row < cy; ++row) done_[std::size_t(row)].store(0, std::memory_order_relaxed);
}

Refinement::~Refinement() { End(); }

void Refinement::Begin(const RefineFields& fields, const std::uint32_t* counts, int threads,
                       const std::atomic<std::uint16_t>* restart) {
    // Workers read fields_, counts_ and restart_ without a lock, so those of the last pass must be
    // gone before these change.
    End();
    fields_ = fields;
    // The batches hold kMaxSupersample^2 sub-points per pel.
    fields_.n = std::clamp(fields.n, 1, kMaxSupersample);
    counts_ = counts;
    restart_ = restart;
    // The new number makes the done_ entries of earlier passes stale at once, so the array needs
    // no reset.
    ++pass_;
    passNow_.store(pass_);
    next_.store(0);
    refined_.store(0);
    // The render thread counts as one: threads = 4 starts 3 workers, 1 starts none.
    for (int k = 0; k < threads - 1; ++k) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers; with none the render thread refines alone
        }
    }
}

bool Refinement::RowReady(int row) {
    std::atomic<std::uint32_t>& done = done_[std::size_t(row)];
    if (done.load(std::memory_order_acquire) == pass_) return true;
    // Nobody has taken it (no workers, or all of them behind): refine it here.
    int untaken = row;
    // This succeeds only while next_ is still row, and moves it on so that no worker takes the row
    // too. Hence the rows must be asked for in order: with next_ behind row, the call would go on
    // to wait for a worker, and there may be none.
    if (next_.compare_exchange_strong(untaken, row + 1)) {
        if (!RefineRow(row, own_)) return false;
        done.store(pass_, std::memory_order_release);
        return true;
    }
    // A worker has it: it bumps progress_ when it is done and when it stops.
    for (;;) {
        // progress_ is read before done and the flag: if a worker finishes in between, the value
        // no longer equals seen and wait returns at once. Read after them, the bump could be
        // missed and the thread sleep on.
        const std::uint32_t seen = progress_.load(std::memory_order_acquire);
        if (done.load(std::memory_order_acquire) == pass_) return true;
        if (restart_->load(std::memory_order_acquire) != 0) return false;
        progress_.wait(seen, std::memory_order_acquire);
    }
}

void Refinement::End() {
    passNow_.store(0);  // workers still in the pass stop within a batch
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

Refinement::Batch Refinement::MakeBatch() {
    const std::size_t points = std::size_t(kBatchPels) * kMaxSupersample * kMaxSupersample;
    Batch b;
    b.re.resize(points);
    b.im.resize(points);
    b.escRe.resize(points);
    b.escIm.resize(points);
    b.counts.resize(points);
    b.colours.resize(points);
    b.columns.resize(std::size_t(kBatchPels));
    return b;
}

void Refinement::Work() {
    LowerWorkerPriority();
    SetExactFloatState();
    Batch b = MakeBatch();
    for (;;) {
        const int row = next_.fetch_add(1);
        if (row >= cy_) break;
        if (!RefineRow(row, b)) break;
        // This release store follows the writing of the row's colours and pairs with the acquire
        // load in RowReady, so a thread that sees the pass number also sees the colours. The bump
        // comes after it, so a woken thread finds the row done.
        done_[std::size_t(row)].store(pass_, std::memory_order_release);
        progress_.fetch_add(1, std::memory_order_release);
        progress_.notify_all();
    }
    // Stopped or through: a render thread waiting for a row looks again.
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_all();
}

bool Refinement::RefineRow(int row, Batch& b) {
    const std::uint32_t* const counts = counts_ + std::size_t(row) * std::size_t(cx_);
    const std::uint32_t* const below = row > 0 ? counts - cx_ : nullptr;
    const std::uint32_t* const above = row + 1 < cy_ ? counts + cx_ : nullptr;
    std::uint32_t* const out = &colours_[std::size_t(row) * std::size_t(cx_)];
    int pels = 0;
    std::int64_t refined = 0;
    for (int column = 0; column < cx_; ++column) {
        // Clears what an earlier pass left; 0 means not refined, while a refined black pel is
        // non-zero through kRefinedPel.
        out[column] = 0;
        if (!fields_.refineAll && !PelCanAlias(below, counts, above, cx_, column)) continue;
        b.columns[std::size_t(pels++)] = column;
        // columns has room for just one batch, so a full one is run at once: 600 chosen pels go as
        // 256, 256 and 88.
        if (pels == kBatchPels) {
            if (!RefineBatch(row, pels, b)) return false;
            refined += pels;
            pels = 0;
        }
    }
    if (pels > 0 && !RefineBatch(row, pels, b)) return false;
    refined_.fetch_add(refined + pels, std::memory_order_relaxed);
    return true;
}

bool Refinement::RefineBatch(int row, int pels, Batch& b) {
    const PassFields& f = fields_.pass;
    const int n = fields_.n, nn = n * n;
    std::size_t q = 0;
    // Pel p's sub-points lie together from p * nn on (n = 3: pel 2 has points 18 to 26); the blend
    // at the end relies on this order.
    for (int p = 0; p < pels; ++p) {
        const int column = b.columns[std::size_t(p)];
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i, ++q) {
                const SubOffset o = SubPelOffset(column, row, i, j, n);
                b.re[q] = SubPointRe(f.xLeft, f.xRight, cx_, double(column) + o.dx);
                b.im[q] = SubPointIm(f.yBottom, f.yTop, cy_, double(row) + o.dy);
            }
    }
    const int k = int(q);
    const BatchStop stop = {restart_, &passNow_, pass_};
    double* const escRe = f.smooth ? b.escRe.data() : nullptr;
    double* const escIm = f.smooth ? b.escIm.data() : nullptr;
    bool fDone;
    if (f.julia)
        fDone = juliaKernel_(b.re.data(), b.im.data(), f.juliaRe, f.juliaIm, b.counts.data(), escRe, escIm, k,
                             f.limit, &stop);
    else if (f.smooth)
        fDone = escapeKernel_(b.re.data(), b.im.data(), b.counts.data(), escRe, escIm, k, f.limit, &stop);
    else
        fDone = kernel_(b.re.data(), b.im.data(), b.counts.data(), k, f.limit, &stop);
    if (!fDone) return false;

    // Each sub-point's colour as a pel's: the smooth value kept as a float,
    // as the engine keeps a pel's; with distance shading, an escaping
    // sub-point's colour shaded by its distance estimate (the scalar
    // reference's, kept as a float, as the engine keeps a pel's), with the
    // pel spacing the render thread shades pels with.
    const ColourMap* const map = fields_.map;
    const double pelSpacing = std::fabs(f.xRight - f.xLeft) / double(cx_);
    for (std::size_t u = 0; u < q; ++u) {
        const std::uint32_t count = b.counts[u];
        if (map == nullptr) {
            b.colours[u] = std::uint32_t(ColorOfCount(count, f.limit, 256));
            continue;
        }
        double mu = double(count);
        if (f.smooth && count != f.limit) {
            // For a Julia set c is the fixed constant and the sub-point is the start value;
            // otherwise the sub-point is c itself.
            const double cre = f.julia ? f.juliaRe : b.re[u], cim = f.julia ? f.juliaIm : b.im[u];
            mu = double(float(SmoothTail(b.escRe[u], b.escIm[u], cre, cim, count)));
        }
        b.colours[u] = ColourOf(*map, count, mu, f.limit);
        if (f.distance && count != f.limit) {
            const EscapeValue e = f.julia ? JuliaSmoothDistance(b.re[u], b.im[u], f.juliaRe, f.juliaIm, f.limit)
                                          : MandelSmoothDistance(b.re[u], b.im[u], f.limit);
            b.colours[u] = ShadeByDistance(b.colours[u], double(float(e.distance)), pelSpacing);
        }
    }
    std::uint32_t* const out = &colours_[std::size_t(row) * std::size_t(cx_)];
    for (int p = 0; p < pels; ++p)
        out[b.columns[std::size_t(p)]] = kRefinedPel | BlendColours(&b.colours[std::size_t(p) * std::size_t(nn)], nn);
    return true;
}
