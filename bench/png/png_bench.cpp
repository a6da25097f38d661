// The PNG writer against the host's image writer (Qt's, at its default
// setting, which the program used before) and against stored output (the
// same writer at deflate level 0: the cost of the filtering, the checksums
// and the copying alone), on real pictures of the set at 1920 x 1080 in
// the 256-colour mode, in one run. Prints the median time of interleaved
// rounds, the bytes, and the ratios; then, for the choice of the row
// filter, the bytes each filter gives at the writer's level, and the
// writer's time and bytes at other levels and band counts.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/png_encode.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"

namespace {

using Clock = std::chrono::steady_clock;

struct View {
    const char* name;
    double xLeft, xRight, yBottom, yTop;
    std::uint16_t limit;
};

constexpr View kViews[] = {
    {"default", -2.25, 1.75, -1.5, 1.5, 500},
    {"seahorse", -0.7453, -0.7433, 0.1127, 0.1142, 3000},
    {"heavy", -0.24, -0.04, 0.63, 0.81, 1400},
    {"1e-13", -0.743643887037151, -0.743643887037011, 0.131825904205274, 0.131825904205379, 5000},
};

constexpr int kWidth = 1920, kHeight = 1080;

// The view's picture as the render thread draws it in the 256-colour mode:
// top-down rows of 0xFFRRGGBB (image row r is pel row height - 1 - r).
std::vector<std::uint32_t> Picture(const View& v) {
    std::vector<std::uint32_t> pels(std::size_t(kWidth) * kHeight);
    std::vector<std::thread> threads;
    const int n = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            for (int row = t; row < kHeight; row += n)
                for (int column = 0; column < kWidth; ++column) {
                    const double re = PelToRe(v.xLeft, v.xRight, kWidth, column);
                    const double im = PelToIm(v.yBottom, v.yTop, kHeight, row);
                    const std::uint32_t rgb = std::uint32_t(ColorOfCount(MandelIterate(re, im, v.limit), v.limit, 256));
                    pels[std::size_t(kHeight - 1 - row) * kWidth + column] = 0xFF000000u | rgb;
                }
        });
    for (std::thread& t : threads) t.join();
    return pels;
}

plat::PelArea Area(std::vector<std::uint32_t>& pels) { return plat::PelArea{kWidth, kHeight, kWidth, pels.data()}; }

// One encoding: the bytes of the file it made.
using Encoding = std::function<std::size_t(std::vector<std::uint32_t>&)>;

std::size_t Ours(std::vector<std::uint32_t>& pels, const plat::PngOptions& options) {
    std::size_t bytes = 0;
    const std::string failure = plat::EncodePng(Area(pels), nullptr, 0, options, [&](const std::uint8_t*, std::size_t n) {
        bytes += n;
        return true;
    });
    if (!failure.empty()) {
        std::fprintf(stderr, "png_bench: %s\n", failure.c_str());
        std::exit(1);
    }
    return bytes;
}

std::size_t Host(std::vector<std::uint32_t>& pels) {
    QImage image(reinterpret_cast<uchar*>(pels.data()), kWidth, kHeight, kWidth * 4, QImage::Format_RGB32);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) std::exit(1);
    return std::size_t(buffer.size());
}

struct Measured {
    double ms = 0;
    std::size_t bytes = 0;
};

// Median times of rounds that take each encoding in turn.
std::vector<Measured> Measure(std::vector<std::uint32_t>& pels, const std::vector<Encoding>& encodings, int rounds) {
    std::vector<std::vector<double>> times(encodings.size());
    std::vector<Measured> out(encodings.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < encodings.size(); ++i) {
            const auto t0 = Clock::now();
            out[i].bytes = encodings[i](pels);
            times[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        out[i].ms = times[i][times[i].size() / 2];
    }
    return out;
}

// The rows as PNG filter f (0 none, 1 sub, 2 up, 4 Paeth; 5 chooses per
// row the one of the five with the least sum of absolute values, as
// encoders commonly choose), compressed whole with libdeflate at level.
std::size_t FilteredBytes(const std::vector<std::uint32_t>& pels, int filter, int level) {
    const std::size_t rowBytes = 3 * std::size_t(kWidth);
    std::vector<std::uint8_t> rows, prev(rowBytes, 0), cur(rowBytes), cand[5];
    for (auto& c : cand) c.resize(rowBytes);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = pels[std::size_t(y) * kWidth + x];
            cur[3 * x] = std::uint8_t(p >> 16), cur[3 * x + 1] = std::uint8_t(p >> 8), cur[3 * x + 2] = std::uint8_t(p);
        }
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            cand[0][i] = cur[i];
            cand[1][i] = std::uint8_t(cur[i] - a);
            cand[2][i] = std::uint8_t(cur[i] - b);
            cand[3][i] = std::uint8_t(cur[i] - ((a + b) >> 1));
            cand[4][i] = std::uint8_t(cur[i] - paeth);
        }
        int f = filter;
        if (filter == 5) {
            long best = -1;
            for (int k = 0; k < 5; ++k) {
                long sum = 0;
                for (std::uint8_t v : cand[k]) sum += std::abs(int(std::int8_t(v)));
                if (best < 0 || sum < best) best = sum, f = k;
            }
        }
        rows.push_back(std::uint8_t(f));
        rows.insert(rows.end(), cand[f].begin(), cand[f].end());
        std::swap(prev, cur);
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, rows.size()));
    const std::size_t bytes = libdeflate_zlib_compress(c, rows.data(), rows.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const double mpel = double(kWidth) * kHeight / 2e6;  // in units of 2 Mpel
    std::printf("PNG of %dx%d pictures (256 colours), median of %d interleaved rounds, %u hardware threads\n", kWidth,
                kHeight, rounds, threads);
    std::printf("%-9s %10s %10s %12s %10s %10s %9s %9s %9s\n", "view", "host ms", "host B", "ours ms", "ours B",
                "stored ms", "host/ours", "B ratio", "ms/2Mpel");
    std::vector<std::vector<std::uint32_t>> pictures;
    for (const View& v : kViews) pictures.push_back(Picture(v));

    plat::PngOptions ours, oneThread, stored;
    oneThread.threads = 1;
    stored.level = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<Measured> m = Measure(pictures[i],
                                                {Host, [&](auto& p) { return Ours(p, ours); },
                                                 [&](auto& p) { return Ours(p, stored); },
                                                 [&](auto& p) { return Ours(p, oneThread); }},
                                                rounds);
        std::printf("%-9s %10.1f %10zu %12.2f %10zu %10.2f %8.1fx %9.3f %9.2f\n", kViews[i].name, m[0].ms, m[0].bytes,
                    m[1].ms, m[1].bytes, m[2].ms, m[0].ms / m[1].ms, double(m[1].bytes) / double(m[0].bytes),
                    m[1].ms / mpel);
        std::printf("%-9s %10s %10s %12s %10zu (stored: %.2fx ours' time; ours on one thread: %.1f ms, %.1fx host's speed)\n",
                    "", "", "", "", m[2].bytes, m[2].ms / m[1].ms, m[3].ms, m[0].ms / m[3].ms);
    }

    std::printf("\nRow filters: bytes of the whole picture deflated in one piece at level %d (none is what the writer uses)\n",
                plat::PngOptions{}.level);
    std::printf("%-9s %10s %10s %10s %10s %10s\n", "view", "none", "sub", "up", "Paeth", "adaptive");
    for (std::size_t i = 0; i < pictures.size(); ++i)
        std::printf("%-9s %10zu %10zu %10zu %10zu %10zu\n", kViews[i].name, FilteredBytes(pictures[i], 0, ours.level),
                    FilteredBytes(pictures[i], 1, ours.level), FilteredBytes(pictures[i], 2, ours.level),
                    FilteredBytes(pictures[i], 4, ours.level), FilteredBytes(pictures[i], 5, ours.level));

    std::printf("\nLevels and bands (all threads; the writer's own: level %d, bands auto): ms and bytes against the host's\n",
                ours.level);
    std::printf("%-9s", "view");
    const int levels[] = {1, 2, 3, 4, 5, 6, 9};
    const int bandCounts[] = {15, 30, 0, 120};
    for (int l : levels) std::printf("   level %-2d      ", l);
    for (int b : bandCounts) std::printf("   bands %-4s    ", b == 0 ? "auto" : std::to_string(b).c_str());
    std::printf("\n");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::vector<Encoding> encodings = {Host};
        for (int l : levels) {
            plat::PngOptions o;
            o.level = l;
            encodings.push_back([o](auto& p) { return Ours(p, o); });
        }
        for (int b : bandCounts) {
            plat::PngOptions o;
            o.bands = b;
            encodings.push_back([o](auto& p) { return Ours(p, o); });
        }
        const std::vector<Measured> m = Measure(pictures[i], encodings, std::max(1, rounds / 2));
        std::printf("%-9s", kViews[i].name);
        for (std::size_t k = 1; k < m.size(); ++k)
            std::printf(" %6.2f ms %5.3fx ", m[k].ms, double(m[k].bytes) / double(m[0].bytes));
        std::printf("\n");
    }
    return 0;
}
