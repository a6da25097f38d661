// The tiled pels of a client area: index upkeep, fills, inversion, reads
// and the blocks the copies write into.
#include "platform/core/tiled_pels.h"

#include <algorithm>
#include <cstring>

namespace plat {

using gfx::Pixel;

namespace {

constexpr int kTile = TiledPels::kTile;
constexpr int kTilePels = kTile * kTile;
constexpr Pixel kInvertMask = 0x00FFFFFFu;

}  // namespace

TiledPels::Entry& TiledPels::EntryAt(int x, int y) {
    return index_[std::size_t(TileRow(y)) * Columns() + x / kTile];
}

TiledPels::Entry TiledPels::EntryAt(int x, int y) const {
    return index_[std::size_t(TileRow(y)) * Columns() + x / kTile];
}

TiledPels::Entry TiledPels::NewSlot() {
    if (free_.empty()) {
        pool_.emplace_back();
        return Entry(pool_.size() - 1);
    }
    const Entry slot = free_.back();
    free_.pop_back();
    return slot;
}

Pixel TiledPels::TwoColourPel(const Tile& t, int tx, int ty) {
    const bool inside = tx >= t.x0 && tx < t.x1 && ty >= t.y0 && ty < t.y1;
    return inside ? t.colour ^ kInvertMask : t.colour;
}

Pixel* TiledPels::Own(Entry& e) {
    if (!Uniform(e) && pool_[e].pels) return pool_[e].pels.get();
    if (Uniform(e)) {
        const Pixel colour = e;
        e = NewSlot();
        pool_[e] = Tile{nullptr, colour, 0, 0, 0, 0};
    }
    Tile& t = pool_[e];
    t.pels.reset(new Pixel[kTilePels]);
    ++ownPels_;
    std::fill_n(t.pels.get(), kTilePels, t.colour);
    for (int ty = t.y0; ty < t.y1; ++ty)
        for (int tx = t.x0; tx < t.x1; ++tx) t.pels[ty * kTile + tx] ^= kInvertMask;
    return t.pels.get();
}

void TiledPels::Release(Entry& e, Pixel colour) {
    if (!Uniform(e)) {
        if (pool_[e].pels) --ownPels_;
        pool_[e].pels.reset();
        free_.push_back(e);
    }
    e = colour | kColourTag;
}

template <class Op>
void TiledPels::ForTiles(int x, int y, int w, int h, Op op) {
    if (w <= 0 || h <= 0) return;
    // Image rows y .. y + h - 1 are pel rows cy - y - h .. cy - y - 1.
    const int pelBottom = cy_ - y - h, pelTop = cy_ - y;
    for (int tr = pelBottom / kTile; tr * kTile < pelTop; ++tr) {
        const int rowLo = std::max(pelBottom, tr * kTile), rowHi = std::min(pelTop, (tr + 1) * kTile);
        const int tileRowsInArea = std::min(cy_, (tr + 1) * kTile) - tr * kTile;
        for (int tc = x / kTile; tc * kTile < x + w; ++tc) {
            const int colLo = std::max(x, tc * kTile), colHi = std::min(x + w, (tc + 1) * kTile);
            const int tileColsInArea = std::min(cx_, (tc + 1) * kTile) - tc * kTile;
            const bool whole = rowHi - rowLo == tileRowsInArea && colHi - colLo == tileColsInArea;
            Entry& e = index_[std::size_t(tr) * Columns() + tc];
            // The part as image rows, and as rows inside the tile (from its bottom).
            op(e, whole, colLo, cy_ - rowHi, colHi - colLo, rowHi - rowLo, colLo - tc * kTile,
               rowLo - tr * kTile);
        }
    }
}

void TiledPels::Resize(int cx, int cy, Pixel fill) {
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    if (cx == cx_ && cy == cy_) return;
    const int oldCx = cx_, oldCy = cy_, oldColumns = Columns();
    const int columns = (cx + kTile - 1) / kTile, rows = (cy + kTile - 1) / kTile;
    const int oldRows = (oldCy + kTile - 1) / kTile;
    std::vector<Entry> next(std::size_t(columns) * rows, fill | kColourTag);
    for (int tr = 0; tr < oldRows; ++tr)
        for (int tc = 0; tc < oldColumns; ++tc) {
            Entry& e = index_[std::size_t(tr) * oldColumns + tc];
            if (tr < rows && tc < columns)
                next[std::size_t(tr) * columns + tc] = e;
            else
                Release(e, fill);
        }
    index_ = std::move(next);
    cx_ = cx;
    cy_ = cy;
    // The tiles kept along the old right and top edges reach into the new
    // area with pels that were outside the old one: those become `fill`
    // (every other new pel is in a new tile, which is `fill` already).
    // Pel rows [a, b) are image rows [cy - b, cy - a).
    const int keptRight = std::min(cx, std::min(oldColumns, columns) * kTile);
    const int keptTop = std::min(cy, std::min(oldRows, rows) * kTile);
    if (keptRight > oldCx) Fill(oldCx, cy - keptTop, keptRight - oldCx, keptTop, fill);
    if (keptTop > oldCy) Fill(0, cy - keptTop, keptRight, keptTop - oldCy, fill);
    // A pool with no slot left in use gives its slots back.
    if (free_.size() == pool_.size()) {
        pool_.clear();
        free_.clear();
    }
}

void TiledPels::Fill(int x, int y, int w, int h, Pixel px) {
    px |= kColourTag;
    ForTiles(x, y, w, h, [&](Entry& e, bool whole, int, int, int pw, int ph, int tx, int ty) {
        if (whole) {
            if (Uniform(e))
                e = px;
            else
                Release(e, px);
            return;
        }
        if (Uniform(e) && e == px) return;
        Pixel* pels = Own(e);
        for (int r = ty; r < ty + ph; ++r) std::fill_n(pels + r * kTile + tx, pw, px);
    });
}

void TiledPels::Invert(int x, int y, int w, int h) {
    ForTiles(x, y, w, h, [&](Entry& e, bool whole, int, int, int pw, int ph, int tx, int ty) {
        if (whole && Uniform(e)) {
            e ^= kInvertMask;
            return;
        }
        if (Uniform(e)) {  // one box of a plain tile: the edge of a band
            const Pixel colour = e;
            e = NewSlot();
            pool_[e] = Tile{nullptr, colour, std::uint8_t(tx), std::uint8_t(ty), std::uint8_t(tx + pw),
                            std::uint8_t(ty + ph)};
            return;
        }
        if (Tile& t = pool_[e]; !t.pels) {
            if (whole) {  // the box stays inverted against the other colour
                t.colour ^= kInvertMask;
                return;
            }
            if (t.x0 == tx && t.y0 == ty && t.x1 == tx + pw && t.y1 == ty + ph) {
                Release(e, t.colour);  // the band taken off again
                return;
            }
        }
        Pixel* pels = Own(e);
        for (int r = ty; r < ty + ph; ++r)
            for (Pixel* p = pels + r * kTile + tx; p < pels + r * kTile + tx + pw; ++p) *p ^= kInvertMask;
    });
}

Pixel TiledPels::At(int x, int y) const {
    const Entry e = EntryAt(x, y);
    if (Uniform(e)) return e;
    const Tile& t = pool_[e];
    if (!t.pels) return TwoColourPel(t, x % kTile, RowInTile(y));
    return t.pels[RowInTile(y) * kTile + x % kTile];
}

void TiledPels::Read(int x, int y, int w, int h, Pixel* dst, std::ptrdiff_t dstStep) const {
    for (int row = 0; row < h; ++row) {
        Pixel* out = dst + row * dstStep;
        const int iy = y + row;
        const int tileRow = TileRow(iy), rowInTile = RowInTile(iy);
        for (int ix = x; ix < x + w;) {
            const int n = std::min(x + w, (ix / kTile + 1) * kTile) - ix;
            const Entry e = index_[std::size_t(tileRow) * Columns() + ix / kTile];
            if (Uniform(e)) {
                std::fill_n(out, n, Pixel(e));
            } else if (const Tile& t = pool_[e]; t.pels) {
                std::memcpy(out, t.pels.get() + rowInTile * kTile + ix % kTile, n * sizeof(Pixel));
            } else {
                for (int i = 0; i < n; ++i) out[i] = TwoColourPel(t, ix % kTile + i, rowInTile);
            }
            out += n;
            ix += n;
        }
    }
}

Pixel* TiledPels::BlockForWriting(int x, int y, int w, int h, int* cols, int* rows) {
    const int rowInTile = RowInTile(y);
    *cols = std::min(w, kTile - x % kTile);
    *rows = std::min(h, rowInTile + 1);  // down to the tile's bottom pel row
    return Own(EntryAt(x, y)) + rowInTile * kTile + x % kTile;
}

std::size_t TiledPels::Bytes() const {
    return index_.capacity() * sizeof(Entry) + pool_.capacity() * sizeof(Tile) +
           free_.capacity() * sizeof(Entry) + ownPels_ * kTilePels * sizeof(Pixel);
}

}  // namespace plat
