// The tiled pels of a client area against a plain array of pels: random
// fills, inversions, written runs and resizes (seeded), compared pel for pel
// after every step; and what the tiles cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/tiled_pels.h"

namespace {

using gfx::Pixel;
using plat::TiledPels;

constexpr Pixel kWhite = 0xFFFFFFFFu;

// The reference: cx x cy pels, image rows top-down, as the tiles claim to be.
struct Flat {
    int cx = 0, cy = 0;
    std::vector<Pixel> pels;
    Pixel& At(int x, int y) { return pels[std::size_t(y) * cx + x]; }
    // Resizing keeps each pel's distance from the lower-left corner.
    void Resize(int ncx, int ncy, Pixel fill) {
        std::vector<Pixel> next(std::size_t(ncx) * ncy, fill);
        for (int y = 0; y < std::min(cy, ncy); ++y)
            for (int x = 0; x < std::min(cx, ncx); ++x)
                next[std::size_t(ncy - 1 - y) * ncx + x] = pels[std::size_t(cy - 1 - y) * cx + x];
        cx = ncx;
        cy = ncy;
        pels = std::move(next);
    }
};

void ExpectSame(const TiledPels& t, Flat& f, int step) {
    ASSERT_EQ(t.Width(), f.cx);
    ASSERT_EQ(t.Height(), f.cy);
    std::vector<Pixel> row(std::size_t(f.cx) + 1);
    for (int y = 0; y < f.cy; ++y) {
        t.Read(0, y, f.cx, 1, row.data(), 0);
        for (int x = 0; x < f.cx; ++x)
            ASSERT_EQ(row[x], f.At(x, y)) << "pel " << x << "," << y << " after step " << step;
    }
    if (f.cx > 0 && f.cy > 0) {
        ASSERT_EQ(t.At(f.cx - 1, 0), f.At(f.cx - 1, 0));
        ASSERT_EQ(t.At(0, f.cy - 1), f.At(0, f.cy - 1));
    }
}

TEST(TiledPels, AgreesWithPlainPelsThroughRandomDrawingAndResizes) {
    const unsigned seed = 20261224;
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TiledPels t;
    Flat f;
    t.Resize(150, 97, kWhite);
    f.Resize(150, 97, kWhite);
    ExpectSame(t, f, 0);
    for (int step = 1; step <= 600; ++step) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const int op = uniform(0, 9);  // 0 resize, 1-3 fill, 4-6 invert, 7-9 written block
        if (op == 0) {
            // Sizes around and across tile edges, 0 included.
            const int cx = uniform(0, 3) == 0 ? uniform(0, 2) : uniform(1, 300);
            const int cy = uniform(0, 3) == 0 ? uniform(0, 2) : uniform(1, 300);
            t.Resize(cx, cy, kWhite);
            f.Resize(cx, cy, kWhite);
        } else if (f.cx > 0 && f.cy > 0) {
            const int x = uniform(0, f.cx - 1), y = uniform(0, f.cy - 1);
            // Whole-area boxes now and then, so that tiles turn plain again.
            const bool all = uniform(0, 5) == 0;
            const int x0 = all ? 0 : x, y0 = all ? 0 : y;
            const int w = all ? f.cx : uniform(1, f.cx - x), h = all ? f.cy : uniform(1, f.cy - y);
            const Pixel px = 0xFF000000u | std::uint32_t(uniform(0, 0xFFFFFF));
            if (op <= 3) {
                t.Fill(x0, y0, w, h, px);
                for (int r = y0; r < y0 + h; ++r)
                    for (int c = x0; c < x0 + w; ++c) f.At(c, r) = px;
            } else if (op <= 6) {
                // As a band is drawn and taken off: the same box now and
                // then inverted twice, with a check between.
                for (int times = uniform(0, 2) == 0 ? 2 : 1; times > 0; --times) {
                    t.Invert(x0, y0, w, h);
                    for (int r = y0; r < y0 + h; ++r)
                        for (int c = x0; c < x0 + w; ++c) f.At(c, r) ^= 0x00FFFFFFu;
                    if (times == 2) ExpectSame(t, f, step);
                }
            } else {
                // A box written block by block, as the copies write it.
                for (int r = y0, rows = 0; r < y0 + h; r += rows)
                    for (int c = x0, cols = 0; c < x0 + w; c += cols) {
                        Pixel* dst = t.BlockForWriting(c, r, x0 + w - c, y0 + h - r, &cols, &rows);
                        ASSERT_GE(cols, 1);
                        ASSERT_LE(cols, x0 + w - c);
                        ASSERT_GE(rows, 1);
                        ASSERT_LE(rows, y0 + h - r);
                        for (int j = 0; j < rows; ++j)
                            for (int i = 0; i < cols; ++i)
                                dst[j * TiledPels::kNextImageRow + i] = f.At(c + i, r + j) =
                                    px + std::uint32_t(c + i + 7 * (r + j));
                    }
            }
        }
        ExpectSame(t, f, step);
    }
}

TEST(TiledPels, AHugeAreaCostsItsIndexAndWhatIsDrawnInIt) {
    TiledPels t;
    t.Resize(32767, 32767, kWhite);
    const std::size_t index = t.Bytes();
    EXPECT_LT(index, 2u * 1024 * 1024);  // a few bytes per 64 x 64 tile
    EXPECT_EQ(t.StoredTiles(), 0u);
    // A plain fill of the whole area, and a band inverted over it (the
    // edges cross tiles at no tile boundary), keep every tile without pels
    // of its own; inverting it again leaves the area plain.
    t.Fill(0, 0, 32767, 32767, 0xFF123456u);
    t.Invert(1001, 1003, 20005, 20007);
    EXPECT_EQ(t.At(5000, 5000), 0xFF123456u ^ 0x00FFFFFFu);
    EXPECT_EQ(t.At(1001, 1003), 0xFF123456u ^ 0x00FFFFFFu);
    EXPECT_EQ(t.At(1000, 5000), 0xFF123456u);
    EXPECT_EQ(t.At(21005, 5000), 0xFF123456u ^ 0x00FFFFFFu);
    EXPECT_EQ(t.At(21006, 5000), 0xFF123456u);
    EXPECT_EQ(t.StoredTiles(), 0u);
    EXPECT_LT(t.Bytes(), index + 64 * 1024);
    t.Invert(1001, 1003, 20005, 20007);
    EXPECT_EQ(t.At(5000, 5000), 0xFF123456u);
    EXPECT_EQ(t.At(1001, 1003), 0xFF123456u);
    EXPECT_EQ(t.StoredTiles(), 0u);
    // Pels written into 1920 x 1050 at the lower left: that image's tiles.
    t.Fill(0, 0, 32767, 32767, kWhite);
    EXPECT_EQ(t.StoredTiles(), 0u);
    for (int y = 32767 - 1050, rows = 0; y < 32767; y += rows)
        for (int x = 0, cols = 0; x < 1920; x += cols) t.BlockForWriting(x, y, 1920 - x, 32767 - y, &cols, &rows)[0] = 0xFF000000u;
    EXPECT_EQ(t.StoredTiles(), std::size_t(30 * 17));
    EXPECT_LT(t.Bytes(), index + 30 * 17 * 64 * 64 * 4 + 64 * 1024);
    // Shrinking lets go of the tiles outside.
    t.Resize(100, 100, kWhite);
    EXPECT_EQ(t.StoredTiles(), 4u);
}

}  // namespace
