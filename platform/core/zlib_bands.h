// One zlib stream from pieces deflated on their own: each piece of the data
// is compressed with no reference into the pieces before it, so the pieces
// can be compressed on different threads, and the raw deflate blocks of
// all of them, laid end to end, are one valid stream. Every piece but the
// last ends on a byte boundary with an empty stored block after its last
// block (which is marked non-final); the last piece's last block ends the
// stream. The stream's Adler-32 is combined from the pieces' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace plat {

// The decoding tables a walk over deflate blocks works in (large: made once
// per deflater, not per piece).
struct DeflateWalkTables;

// Compresses pieces at one compression level (libdeflate's 0 to 12: 0
// stores, 1 is fastest, 12 smallest). One per thread: it is not shared.
class PieceDeflater {
public:
    // Throws std::bad_alloc if its tables cannot be made.
    explicit PieceDeflater(int level);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Appends the raw deflate blocks of data[0, size) to *out, ending the
    // stream if last, otherwise ending on a byte boundary open for the next
    // piece. False (out as it was) if the compressor's output could not be
    // read back as deflate blocks, which would be a fault of the library.
    // Throws std::bad_alloc when out cannot grow.
    [[nodiscard]] bool Deflate(const std::uint8_t* data, std::size_t size, bool last,
                               std::vector<std::uint8_t>* out);

    // Whether the compressor could be made (false: out of memory).
    bool Ready() const { return compressor_ != nullptr; }

private:
    std::unique_ptr<DeflateWalkTables> tables_;  // made first: a throw leaves nothing to free
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> scratch_;  // the compressor's output, before it is appended
};

// Where a raw deflate stream's last block begins and where it ends, in bits
// from the start of data (bit 0 is the lowest bit of the first byte).
struct DeflateEnd {
    std::size_t lastBlockBit = 0;
    std::size_t endBit = 0;
};

// Walks the deflate blocks of data[0, size) to the block marked final.
// False if they are not valid deflate blocks or do not end within data.
// The first form makes its own tables.
[[nodiscard]] bool FindDeflateEnd(const std::uint8_t* data, std::size_t size, DeflateEnd* end);
[[nodiscard]] bool FindDeflateEnd(const std::uint8_t* data, std::size_t size, DeflateEnd* end,
                                  DeflateWalkTables& tables);

// The zlib stream's two header bytes for a compression level (32K window).
void ZlibHeader(int level, std::uint8_t out[2]);

// Adler-32 of data continued from adler (1 for the start of a stream).
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
// The Adler-32 of two pieces laid end to end, from each one's Adler-32
// (each started at 1) and the size of the second.
std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);

}  // namespace plat
