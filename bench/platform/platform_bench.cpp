// What the render thread pays per pel to the platform layer, each against
// a plain store measured in the same run:
//   - an uncontended DosEnterCritSec + DosExitCritSec, on the fast path (a
//     thread started with BeginThread, as the render thread is) and on the
//     slow path (any other thread), with the standard mutexes for scale;
//   - GpiSetColor + GpiSetPel on a memory presentation space, and a 2x2
//     fill (GpiSetColor + the 2-point GpiBitBlt), against the same stores
//     into a plain buffer;
//   - the 3-point copy of one band (1920 x 64) between bitmaps against
//     memcpy of the same rows.
// Each figure is the best of several runs, in nanoseconds per operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int kRuns = 7;
constexpr LONG W = 1920, H = 1080;

template <class Fn>
double BestNs(long ops, Fn fn) {
    double best = 1e300;
    for (int r = 0; r < kRuns; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / ops);
    }
    return best;
}

void Row(const char* what, double ns, double refNs) {
    std::printf("  %-46s %8.2f ns   %6.2fx the plain store\n", what, ns, ns / refNs);
}

std::uint32_t buffer[1024];

double PlainStoreNs(long n) {
    return BestNs(n, [n] {
        for (long i = 0; i < n; ++i) {
            buffer[i & 1023] = std::uint32_t(i);
            benchmark::ClobberMemory();
        }
    });
}

// ---------------------------------------------------------------- critical section

struct CritSecFigures {
    double store, critSec, mutex, recursive;
};

CritSecFigures MeasureCritSec(long n) {
    CritSecFigures f;
    f.store = PlainStoreNs(n);
    f.critSec = BestNs(n, [n] {
        for (long i = 0; i < n; ++i) {
            DosEnterCritSec();
            buffer[i & 1023] = std::uint32_t(i);
            DosExitCritSec();
        }
    });
    static std::mutex m;
    f.mutex = BestNs(n, [n] {
        for (long i = 0; i < n; ++i) {
            m.lock();
            buffer[i & 1023] = std::uint32_t(i);
            m.unlock();
        }
    });
    static std::recursive_mutex rm;
    f.recursive = BestNs(n, [n] {
        for (long i = 0; i < n; ++i) {
            rm.lock();
            buffer[i & 1023] = std::uint32_t(i);
            rm.unlock();
        }
    });
    return f;
}

void PrintCritSec(const char* where, const CritSecFigures& f) {
    std::printf("%s\n", where);
    Row("plain store", f.store, f.store);
    Row("DosEnterCritSec + store + DosExitCritSec", f.critSec, f.store);
    Row("std::mutex lock + store + unlock", f.mutex, f.store);
    Row("std::recursive_mutex lock + store + unlock", f.recursive, f.store);
    std::printf("  critical section over the store: %.2f ns per entry and exit\n",
                f.critSec - f.store);
}

struct FastRun {
    CritSecFigures figures;
    RAMSEM done{1};
};

// ---------------------------------------------------------------- drawing

struct MemoryPs {
    HDC hdc;
    HPS hps;
    HBITMAP hbm;
    MemoryPs() {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL size{0, 0};
        hps = GpiCreatePS(0, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        BITMAPINFOHEADER bmi{12, USHORT(W), USHORT(H), 1, 32};
        hbm = GpiCreateBitmap(hps, &bmi, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    }
    ~MemoryPs() {
        GpiSetBitmap(hps, 0);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
};

LONG ColorAt(LONG x, LONG y) { return LONG(std::uint32_t(x * 2654435761u ^ y * 40503u) & 0xFFFFFF); }

void MeasureDrawing() {
    MemoryPs m;
    if (m.hbm == 0) {
        std::printf("no bitmap could be made\n");
        return;
    }
    std::vector<std::uint32_t> plain(std::size_t(W) * H);
    const long pels = long(W) * H;

    // One colour and one pel per point, bottom row first, as the last pass draws.
    double storePel = BestNs(pels, [&] {
        std::uint32_t* bottom = plain.data() + std::size_t(H - 1) * W;
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
                std::uint32_t px = 0xFF000000u | std::uint32_t(ColorAt(x, y));
                bottom[x - std::ptrdiff_t(y) * W] = px;
                benchmark::ClobberMemory();
            }
    });
    double setPel = BestNs(pels, [&] {
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
                GpiSetColor(m.hps, ColorAt(x, y));
                POINTL p{x, y};
                GpiSetPel(m.hps, &p);
            }
    });

    // One colour and one 2x2 block per point, as the pass of size 2 draws.
    const long blocks = pels / 4;
    double store2x2 = BestNs(blocks, [&] {
        std::uint32_t* bottom = plain.data() + std::size_t(H - 1) * W;
        for (LONG y = 0; y < H; y += 2)
            for (LONG x = 0; x < W; x += 2) {
                std::uint32_t px = 0xFF000000u | std::uint32_t(ColorAt(x, y));
                for (LONG r = y; r < std::min(y + 2, H); ++r)
                    for (LONG c = x; c < std::min(x + 2, W); ++c) bottom[c - std::ptrdiff_t(r) * W] = px;
                benchmark::ClobberMemory();
            }
    });
    double fill2x2 = BestNs(blocks, [&] {
        for (LONG y = 0; y < H; y += 2)
            for (LONG x = 0; x < W; x += 2) {
                GpiSetColor(m.hps, ColorAt(x, y));
                POINTL box[2] = {{x, y}, {std::min(x + 2, W), std::min(y + 2, H)}};
                GpiBitBlt(m.hps, 0, 2, box, ROP_PATCOPY, BBO_OR);
            }
    });

    std::printf("memory presentation space, %ldx%ld bitmap, RGB colours\n", long(W), long(H));
    Row("plain: colour + store of one pel", storePel, storePel);
    Row("GpiSetColor + GpiSetPel", setPel, storePel);
    std::printf("  over the plain store: %.2f ns per pel\n", setPel - storePel);
    Row("plain: colour + 4 stores of a 2x2 block", store2x2, store2x2);
    Row("GpiSetColor + 2-point GpiBitBlt (2x2 fill)", fill2x2, store2x2);
    std::printf("  over the plain stores: %.2f ns per block\n", fill2x2 - store2x2);

    // One band of the window copy, here into a second bitmap.
    MemoryPs target;
    constexpr LONG kBand = 64;
    std::vector<std::uint32_t> plainTarget(plain.size());
    const long bands = H / kBand;
    double memcpyBand = BestNs(bands, [&] {
        for (LONG b = 0; b < bands; ++b) {
            std::size_t first = std::size_t(H - (b + 1) * kBand) * W;
            std::memcpy(plainTarget.data() + first, plain.data() + first,
                        std::size_t(kBand) * W * sizeof(std::uint32_t));
            benchmark::ClobberMemory();
        }
    });
    double blitBand = BestNs(bands, [&] {
        for (LONG b = 0; b < bands; ++b) {
            POINTL pts[3] = {{0, b * kBand}, {W, (b + 1) * kBand}, {0, b * kBand}};
            GpiBitBlt(target.hps, m.hps, 3, pts, ROP_SRCCOPY, BBO_OR);
        }
    });
    Row("plain: memcpy of a 1920x64 band", memcpyBand, memcpyBand);
    Row("3-point GpiBitBlt of a 1920x64 band", blitBand, memcpyBand);
}

}  // namespace

int main() {
    constexpr long kOps = 20'000'000;

    FastRun fast;
    static char stack[8192];
    const LONG tid = BeginThread(
            [](void* p) {
                auto* run = static_cast<FastRun*>(p);
                run->figures = MeasureCritSec(kOps);
                DosSemClear(&run->done);
            },
            stack, sizeof stack, &fast);
    if (tid == -1) {
        std::printf("no thread could be started\n");
        return 1;
    }
    DosSemWait(&fast.done, SEM_INDEFINITE_WAIT);
    DosWaitThread(tid);
    PrintCritSec("critical section, fast path (a thread started with BeginThread)", fast.figures);

    PrintCritSec("critical section, slow path (any other thread, here main)",
                 MeasureCritSec(kOps / 100));

    MeasureDrawing();
    return 0;
}
