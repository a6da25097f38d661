#include "render/engine.h"

#include <chrono>
#include <limits>
#include <new>
#include <system_error>

#include "render/deep/deep.h"
#include "render/engine_threads.h"
#include "render/smooth.h"
#include "render/float_state.h"
#include "render/geometry.h"

namespace {

// The longest a render thread waiting for a chunk goes without looking at
// the restart flag itself. A worker that sees the flag wakes it at once;
// this only bounds the wait when that worker is slow to run.
constexpr auto kRestartLook = std::chrono::milliseconds(5);

template <class Batch>
Batch MakeBatchOf(std::size_t n) {
    return {std::vector<double>(n), std::vector<double>(n), std::vector<std::size_t>(n), std::vector<std::uint32_t>(n),
            std::vector<int>(n),    std::vector<int>(n),    std::vector<double>(n),      std::vector<double>(n)};
}

// What the smooth plane keeps of a pel's smooth value mu: mu, or its
// fraction mu - n.
float SmoothOf(const PassFields& f, std::uint32_t n, double mu) {
    return f.fractions ? float(mu - double(n)) : float(mu);
}

int LongestChunk(const PassPlan& plan) {
    int n = 0;
    for (const PassChunk& c : plan.chunks) n = c.count > n ? c.count : n;
    return n;
}

// Calls fn(column, row) for each point of chunk c of the plan, in order.
template <class Fn>
void ForEachPointOf(const PassPlan& plan, const PassChunk& c, Fn fn) {
    if (plan.finalOnly)
        ForEachPelOfChunk(c, plan.cxImage, fn);
    else
        ForEachPointOfChunk(c, plan.cxImage, fn);
}

// The rows a final-only engine holds: as asked (or kRingPels pels' worth),
// but at least twice the rows a chunk reaches beyond its first and one
// more. A chunk the render thread awaits for a row reaches at most that far
// below it, and a worker that found the ring full computes on once half of
// it is free again (AwaitRoom): so the chunk's worker is never waiting
// then.
int RingRowsOf(const EngineMode& mode, const PassPlan& plan) {
    if (!mode.finalOnly) return plan.cyImage;
    const std::int64_t cx = plan.cxImage;
    std::int64_t rows = mode.ringRows > 0 ? mode.ringRows : kRingPels / cx;
    const std::int64_t least = 2 * ((LongestChunk(plan) + cx - 1) / cx + 1);
    rows = rows < least ? least : rows;
    return rows < plan.cyImage ? int(rows) : plan.cyImage;
}

}  // namespace

double DeepSmoothValue(const DeepFrame& frame, int column, int row, std::uint32_t n, std::uint32_t limit,
                       double escRe, double escIm) {
    if (n == limit) return double(n);
    double cre, cim;
    DeepPelPoint(frame, column, row, &cre, &cim);
    return SmoothTail(escRe, escIm, cre, cim, n);
}

std::unique_ptr<RenderEngine> RenderEngine::Create(int cxImage, int cyImage, int threads,
                                                   const std::atomic<std::uint16_t>* restart,
                                                   EngineMode mode, KernelLevel level) {
    try {
        return std::unique_ptr<RenderEngine>(new RenderEngine(cxImage, cyImage, threads, restart, mode, level));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RenderEngine::RenderEngine(int cxImage, int cyImage, int threads,
                           const std::atomic<std::uint16_t>* restart, EngineMode mode, KernelLevel level)
    : cx_(cxImage),
      cy_(cyImage),
      plan_(mode.finalOnly ? MakeFinalPassPlan(cxImage, cyImage, threads) : MakePassPlan(cxImage, cyImage, threads)),
      ringRows_(RingRowsOf(mode, plan_)),
      kernel_(KernelOf(level)),
      escapeKernel_(EscapeKernelOf(level)),
      juliaKernel_(JuliaKernelOf(level)),
      restart_(restart),
      counts_(std::size_t(cxImage) * std::size_t(ringRows_)),
      done_(new std::atomic<std::uint32_t>[plan_.chunks.size()]) {
    for (std::size_t j = 0; j < plan_.chunks.size(); ++j) done_[j].store(0, std::memory_order_relaxed);
    const std::size_t longest = std::size_t(LongestChunk(plan_));
    own_ = MakeBatchOf<Batch>(longest);
    if (threads < 2) return;
    workers_.reserve(std::size_t(threads - 1));
    for (int k = 0; k < threads - 1; ++k) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers; with none the render thread computes alone
        }
    }
}

RenderEngine::~RenderEngine() {
    {
        std::lock_guard<std::mutex> lk(m_);
        end_ = true;
        passNow_.fetch_add(1);
    }
    cvWork_.notify_all();
    cvRoom_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void RenderEngine::BeginPass(const PassFields& fields) {
    if (fields.smooth && smooth_.size() != counts_.size()) smooth_.assign(counts_.size(), 0.0f);
    if (fields.distance && distance_.size() != counts_.size()) distance_.assign(counts_.size(), 0.0f);
    const std::uint32_t pass = pass_ + 1;
    passNow_.store(pass);  // workers still in the last pass stop
    std::unique_lock<std::mutex> lk(m_);
    cvRoom_.notify_all();  // a worker waiting for rows of the last pass leaves it
    cvIdle_.wait(lk, [this] { return busy_ == 0; });
    next_.store(0, std::memory_order_relaxed);
    rowsDrawn_.store(0);
    roomWanted_.store(INT32_MAX);
    pass_ = pass;
    fields_ = fields;
    chunk_ = -1;
    published_ = pass;
    publishedFields_ = fields;
    lk.unlock();
    cvWork_.notify_all();
}

bool RenderEngine::AwaitChunk(std::uint32_t j) {
    if (done_[j].load(std::memory_order_acquire) == pass_) return true;
    // Nobody has taken it (no workers, or all of them behind): compute it here.
    std::uint32_t untaken = j;
    if (next_.compare_exchange_strong(untaken, j + 1)) return Compute(j, fields_, pass_, own_);

    // A worker computes it. It wakes this thread when it is done, and so does
    // any worker that finds the restart flag set.
    std::unique_lock<std::mutex> lk(m_);
    waitingFor_.store(std::int64_t(j));
    bool ready;
    while (!(ready = done_[j].load() == pass_) && restart_->load(std::memory_order_acquire) == 0)
        cvReady_.wait_for(lk, kRestartLook);
    waitingFor_.store(-1);
    return ready;
}

bool RenderEngine::Compute(std::uint32_t j, const PassFields& f, std::uint32_t pass, Batch& b) {
    const PassChunk& c = plan_.chunks[j];
    int k = 0;
    if (f.deep != nullptr) {
        // The frame's column x stands for (x - cx/2) * scale from the
        // centre; a flipped axis takes cx - x, the same distance the other way.
        ForEachPointOf(plan_, c, [&](int column, int row) {
            b.columns[std::size_t(k)] = f.flipX ? cx_ - column : column;
            b.rows[std::size_t(k)] = f.flipY ? cy_ - row : row;
            b.pel[std::size_t(k)] = PelOf(column, row);
            ++k;
        });
        const DeepStop stop = {restart_, &passNow_, pass};
        double* const escRe = f.smooth ? b.escRe.data() : nullptr;
        double* const escIm = f.smooth ? b.escIm.data() : nullptr;
        if (!DeepCounts(*f.deep, b.columns.data(), b.rows.data(), k, b.counts.data(), &stop, escRe, escIm))
            return false;
        for (int i = 0; i < k; ++i) counts_[b.pel[std::size_t(i)]] = b.counts[std::size_t(i)];
        if (f.smooth)
            for (int i = 0; i < k; ++i) {
                const std::size_t u = std::size_t(i);
                const std::uint32_t n = b.counts[u];
                smooth_[b.pel[u]] = SmoothOf(
                    f, n, DeepSmoothValue(*f.deep, b.columns[u], b.rows[u], n, f.limit, b.escRe[u], b.escIm[u]));
            }
        if (f.distance)
            for (int i = 0; i < k; ++i) distance_[b.pel[std::size_t(i)]] = std::numeric_limits<float>::infinity();
        return true;
    }
    ForEachPointOf(plan_, c, [&](int column, int row) {
        b.re[std::size_t(k)] = PelToRe(f.xLeft, f.xRight, cx_, column);
        b.im[std::size_t(k)] = PelToIm(f.yBottom, f.yTop, cy_, row);
        b.pel[std::size_t(k)] = PelOf(column, row);
        ++k;
    });
    BatchStop stop = {restart_, &passNow_, pass};
    // A distance pass takes its smooth values from the distance reference
    // (the same operations on z, so the same mu): no escape iterates needed.
    const bool fTail = f.smooth && !f.distance;
    double* const escRe = fTail ? b.escRe.data() : nullptr;
    double* const escIm = fTail ? b.escIm.data() : nullptr;
    bool fDone;
    if (f.julia)
        fDone = juliaKernel_(b.re.data(), b.im.data(), f.juliaRe, f.juliaIm, b.counts.data(), escRe, escIm, k,
                             f.limit, &stop);
    else if (fTail)
        fDone = escapeKernel_(b.re.data(), b.im.data(), b.counts.data(), escRe, escIm, k, f.limit, &stop);
    else
        fDone = kernel_(b.re.data(), b.im.data(), b.counts.data(), k, f.limit, &stop);
    if (!fDone) return false;
    for (int i = 0; i < k; ++i) counts_[b.pel[std::size_t(i)]] = b.counts[std::size_t(i)];
    if (f.distance) {
        // The escaped pels again, with the derivative: the scalar reference
        // itself, whose count is the kernel's (engine_pass_test checks it).
        // Points inside, the most costly ones, are not iterated again.
        for (int i = 0; i < k; ++i) {
            const std::size_t u = std::size_t(i);
            const std::uint32_t n = b.counts[u];
            if (n == f.limit) {
                distance_[b.pel[u]] = 0.0f;
                if (f.smooth) smooth_[b.pel[u]] = SmoothOf(f, n, double(n));
                continue;
            }
            const EscapeValue e = f.julia ? JuliaSmoothDistance(b.re[u], b.im[u], f.juliaRe, f.juliaIm, f.limit)
                                          : MandelSmoothDistance(b.re[u], b.im[u], f.limit);
            distance_[b.pel[u]] = float(e.distance);
            if (f.smooth) smooth_[b.pel[u]] = SmoothOf(f, n, e.mu);
            if (BatchStopped(&stop)) return false;  // a pel may take up to the limit's steps
        }
    } else if (f.smooth) {
        for (int i = 0; i < k; ++i) {
            const std::size_t u = std::size_t(i);
            const std::uint32_t n = b.counts[u];
            const double cre = f.julia ? f.juliaRe : b.re[u], cim = f.julia ? f.juliaIm : b.im[u];
            const double mu = n == f.limit ? double(n) : SmoothTail(b.escRe[u], b.escIm[u], cre, cim, n);
            smooth_[b.pel[u]] = SmoothOf(f, n, mu);
        }
    }
    return true;
}

void RenderEngine::Work() {
    LowerWorkerPriority();
    SetExactFloatState();
    const std::size_t longest = std::size_t(LongestChunk(plan_));
    Batch b = MakeBatchOf<Batch>(longest);
    std::uint32_t seen = 0;
    for (;;) {
        PassFields f;
        {
            std::unique_lock<std::mutex> lk(m_);
            cvWork_.wait(lk, [&] { return end_ || published_ != seen; });
            if (end_) return;
            seen = published_;
            f = publishedFields_;
            ++busy_;
        }
        ComputeAhead(seen, f, b);
        {
            std::lock_guard<std::mutex> lk(m_);
            if (--busy_ == 0) cvIdle_.notify_all();
        }
    }
}

void RenderEngine::ComputeAhead(std::uint32_t pass, const PassFields& f, Batch& b) {
    const BatchStop stop = {restart_, &passNow_, pass};
    for (;;) {
        if (BatchStopped(&stop)) break;
        const std::uint32_t j = next_.fetch_add(1, std::memory_order_relaxed);
        if (j >= plan_.chunks.size()) return;
        if (!AwaitRoom(j, pass) || !Compute(j, f, pass, b)) break;
        done_[j].store(pass);
        if (waitingFor_.load() == std::int64_t(j)) WakeRenderThread();
    }
    WakeRenderThread();  // stopped: a render thread waiting for this pass is to look at the flag
}

void RenderEngine::WakeRenderThread() {
    // Taking the lock orders this after the render thread's look at what it
    // waits for: it is either still to look, or already waiting.
    { std::lock_guard<std::mutex> lk(m_); }
    cvReady_.notify_one();
}

bool RenderEngine::AwaitRoom(std::uint32_t j, std::uint32_t pass) {
    if (ringRows_ >= cy_) return true;
    // Row r takes the place of row r - ringRows_, which must be drawn first.
    std::int32_t need = LastRowOfFinalChunk(plan_.chunks[j], cx_) - ringRows_ + 1;
    if (rowsDrawn_.load() >= need) return true;
    // The ring is full: the drawing is what holds the pass up. The worker
    // waits until half of it is free, so that the workers refill it in
    // bursts, not with a wake-up for every row drawn (which, with every
    // worker woken per row to compute a chunk or two, made the pass slower
    // than the render thread computing alone).
    need += ringRows_ / 2;
    // Announced before the look that decides to wait, as RowDrawn stores
    // before it looks at the announcement: one of the two sees the other.
    std::unique_lock<std::mutex> lk(m_);
    for (bool fCounted = false;; fCounted = true) {
        if (passNow_.load() != pass || restart_->load(std::memory_order_acquire) != 0) return false;
        if (need < roomWanted_.load()) roomWanted_.store(need);
        if (rowsDrawn_.load() >= need) return true;
        if (!fCounted) roomWaits_.fetch_add(1, std::memory_order_relaxed);
        cvRoom_.wait(lk);
    }
}

void RenderEngine::RowDrawn(int row) {
    if (ringRows_ >= cy_) return;
    rowsDrawn_.store(row + 1);
    if (row + 1 < roomWanted_.load()) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        roomWanted_.store(INT32_MAX);  // the waiters that still want more say so again
    }
    cvRoom_.notify_all();
}
