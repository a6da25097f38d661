// The pels of a window's client area, kept in square tiles so that the
// area costs memory only where it shows something other than a plain
// colour. A tile that is all one colour (the background beyond the image,
// the inside of an inverted band) is only that colour; one whose plain
// colour has one box of it inverted (where the edge of a band crosses the
// background) is that colour and that box; a tile gets pels of its own
// when a drawing makes it uneven otherwise (the image, the status text),
// and loses them when a fill covers it again. A window far
// larger than what is drawn in it (a huge frame on a small screen) thus
// costs its index and the tiles of what is drawn, not its whole area.
//
// Coordinates are image coordinates as the host stores pictures: x to the
// right, y = 0 the top row. The tiles are anchored at the lower-left corner
// of the area, where the pel coordinates have their origin, so a resize
// keeps every pel at its pel position without moving any pels. Callers clip
// every rectangle to the area first. Not thread-safe: the owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/gfx_model.h"

namespace plat {

class TiledPels {
public:
    static constexpr int kTile = 64;  // pels on a side: a tile's row is 256 bytes

    int Width() const { return cx_; }
    int Height() const { return cy_; }

    // Makes the area cx x cy pels (either may be 0), keeping each pel at its
    // distance from the lower-left corner; pels new to the area are `fill`.
    void Resize(int cx, int cy, gfx::Pixel fill);

    // Sets the w x h pels at (x, y) to px.
    void Fill(int x, int y, int w, int h, gfx::Pixel px);
    // Inverts the colour of the w x h pels at (x, y) (all 24 colour bits).
    void Invert(int x, int y, int w, int h);

    gfx::Pixel At(int x, int y) const;
    // Copies the w x h pels at (x, y) to dst, whose rows are dstStep pels apart.
    void Read(int x, int y, int w, int h, gfx::Pixel* dst, std::ptrdiff_t dstStep) const;

    // Where the pels of the w x h rectangle at (x, y) may be written
    // directly, as far as the tile of (x, y) holds them: *cols pels to the
    // right (at least 1, at most w) on each of *rows image rows downward (at
    // least 1, at most h); the pel below one is kNextImageRow pels on. The
    // tile gets pels of its own first.
    gfx::Pixel* BlockForWriting(int x, int y, int w, int h, int* cols, int* rows);
    static constexpr std::ptrdiff_t kNextImageRow = -kTile;

    // The bytes this area holds: its index, its tile records and the pels
    // of its tiles.
    std::size_t Bytes() const;
    // How many tiles have pels of their own.
    std::size_t StoredTiles() const { return ownPels_; }

private:
    // An index entry is either a colour (an opaque pel, 0xFF in the top
    // byte: the tile is all that colour) or the number of a pool slot.
    using Entry = std::uint32_t;
    // A pool slot: a tile with pels of its own, or, without, a tile of
    // colour with the box [x0, x1) x [y0, y1) inverted (tile pels: x to the
    // right, y the pel row from the tile's bottom).
    struct Tile {
        std::unique_ptr<gfx::Pixel[]> pels;
        gfx::Pixel colour = 0;
        std::uint8_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    static constexpr Entry kColourTag = 0xFF000000u;
    static bool Uniform(Entry e) { return (e & kColourTag) == kColourTag; }

    int Columns() const { return (cx_ + kTile - 1) / kTile; }
    // The tile holding image pel (x, y), and the pel's offset inside it.
    Entry& EntryAt(int x, int y);
    Entry EntryAt(int x, int y) const;
    // Pel rows inside a tile run from the bottom; image rows from the top.
    int TileRow(int y) const { return (cy_ - 1 - y) / kTile; }
    int RowInTile(int y) const { return (cy_ - 1 - y) % kTile; }
    // The tile's own pels, made from its colour (and box) if it had none.
    gfx::Pixel* Own(Entry& e);
    void Release(Entry& e, gfx::Pixel colour);
    Entry NewSlot();
    // The pel of a tile without pels, at tile pel (tx, ty).
    static gfx::Pixel TwoColourPel(const Tile& t, int tx, int ty);
    // Applies a per-tile operation to each tile the rectangle meets, with
    // the part of it inside that tile (image coordinates); whole tells
    // whether the part covers all of the tile's pels inside the area.
    template <class Op>
    void ForTiles(int x, int y, int w, int h, Op op);

    int cx_ = 0, cy_ = 0;
    std::vector<Entry> index_;  // row-major, tile row 0 at the bottom
    std::vector<Tile> pool_;
    std::vector<Entry> free_;  // pool slots in no use
    std::size_t ownPels_ = 0;  // tiles with pels of their own
};

}  // namespace plat
