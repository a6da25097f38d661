// Pieces of one zlib stream deflated on their own. The compressor always
// ends what it writes with a final block and does not say where that block
// begins, so the blocks are walked (their Huffman codes decoded, nothing
// written out) to find it; its final bit is cleared and an empty stored
// block brings the piece to a byte boundary, as a sync flush would.
#include "platform/core/zlib_bands.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace plat {

namespace {

// Reads a deflate stream's bits lowest first; bits past the end read as 0
// and are noticed by Overrun().
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next n bits (n <= 32) without taking them.
    std::uint32_t Peek(int n) const {
        const std::size_t byte = bit_ >> 3;
        std::uint64_t word = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&word, data_ + byte, 8);  // little-endian hosts only (x86-64, ARM64)
        } else {
            for (std::size_t i = 0; byte + i < size_ && i < 8; ++i) word |= std::uint64_t(data_[byte + i]) << (8 * i);
        }
        word >>= bit_ & 7;
        return std::uint32_t(word & ((std::uint64_t(1) << n) - 1));
    }
    void Skip(std::size_t n) { bit_ += n; }
    std::uint32_t Take(int n) {
        const std::uint32_t v = Peek(n);
        bit_ += std::size_t(n);
        return v;
    }
    void AlignToByte() { bit_ = (bit_ + 7) & ~std::size_t(7); }
    std::size_t Bit() const { return bit_; }
    bool Overrun() const { return bit_ > size_ * 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
};

// A canonical Huffman code as a table indexed by the next maxBits bits of
// the stream: each entry holds the symbol (above) and its code's length
// (low 4 bits); length 0 marks bits that begin no code. Codes are at most
// kMaxCodeBits long (15 for literals and distances, 7 for code lengths).
template <int kMaxCodeBits>
struct HuffmanTable {
    int maxBits = 0;
    std::array<std::uint16_t, 1 << kMaxCodeBits> entries{};

    // False if the lengths over-subscribe the code.
    bool Build(const std::uint8_t* lengths, int count) {
        int lengthCount[kMaxCodeBits + 1] = {};
        maxBits = 0;
        for (int s = 0; s < count; ++s) {
            ++lengthCount[lengths[s]];
            if (lengths[s] > maxBits) maxBits = lengths[s];
        }
        lengthCount[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            left = left * 2 - lengthCount[len];
            if (left < 0) return false;
        }
        int nextCode[kMaxCodeBits + 2] = {};
        for (int len = 1, code = 0; len <= kMaxCodeBits; ++len) {
            code = (code + lengthCount[len - 1]) << 1;
            nextCode[len] = code;
        }
        const std::size_t size = std::size_t(1) << maxBits;
        std::fill(entries.begin(), entries.begin() + std::ptrdiff_t(size), std::uint16_t(0));
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            const int code = nextCode[len]++;
            int reversed = 0;  // the stream holds a code's bits highest first
            for (int i = 0; i < len; ++i) reversed |= ((code >> i) & 1) << (len - 1 - i);
            const std::uint16_t entry = std::uint16_t(s << 4 | len);
            for (std::size_t at = std::size_t(reversed); at < size; at += std::size_t(1) << len)
                entries[at] = entry;
        }
        return true;
    }

    // The next symbol, or -1 if the bits begin no code.
    int Decode(BitReader& in) const {
        const std::uint16_t entry = entries[in.Peek(maxBits)];
        const int len = entry & 15;
        if (len == 0) return -1;
        in.Skip(std::size_t(len));
        return entry >> 4;
    }
};

// Extra bits of the length symbols 257 to 285, and of the distance symbols.
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The symbols of one Huffman-coded block up to its end code; false on
// a code that means nothing.
using CodeTable = HuffmanTable<15>;

bool SkipSymbols(BitReader& in, const CodeTable& literals, const CodeTable& distances) {
    for (;;) {
        const int symbol = literals.Decode(in);
        if (symbol < 0 || symbol > 285) return false;
        if (symbol < 256) continue;
        if (symbol == 256) return true;
        in.Skip(kLengthExtra[symbol - 257]);
        const int distance = distances.Decode(in);
        if (distance < 0 || distance > 29) return false;
        in.Skip(kDistanceExtra[distance]);
        if (in.Overrun()) return false;
    }
}

bool ReadDynamicTables(BitReader& in, CodeTable* literals, CodeTable* distances) {
    const int literalCount = int(in.Take(5)) + 257;
    const int distanceCount = int(in.Take(5)) + 1;
    const int lengthCodeCount = int(in.Take(4)) + 4;
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t lengthCodeLengths[19] = {};
    for (int i = 0; i < lengthCodeCount; ++i) lengthCodeLengths[kOrder[i]] = std::uint8_t(in.Take(3));
    HuffmanTable<7> lengthCode;
    if (!lengthCode.Build(lengthCodeLengths, 19)) return false;

    std::uint8_t lengths[286 + 30] = {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + int(in.Take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.Take(3));
        } else {
            repeat = 11 + int(in.Take(7));
        }
        if (i + repeat > total) return false;
        for (int k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    if (in.Overrun() || lengths[256] == 0) return false;
    return literals->Build(lengths, literalCount) && distances->Build(lengths + literalCount, distanceCount);
}

struct FixedTables {
    CodeTable literals, distances;
    FixedTables() {
        std::uint8_t lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        literals.Build(lengths, 288);
        std::uint8_t five[30];
        std::memset(five, 5, sizeof five);
        distances.Build(five, 30);
    }
};

}  // namespace

struct DeflateWalkTables {
    CodeTable literals, distances;
};

bool FindDeflateEnd(const std::uint8_t* data, std::size_t size, DeflateEnd* end) {
    auto tables = std::make_unique<DeflateWalkTables>();
    return FindDeflateEnd(data, size, end, *tables);
}

bool FindDeflateEnd(const std::uint8_t* data, std::size_t size, DeflateEnd* end, DeflateWalkTables& tables) {
    static const FixedTables fixed;
    BitReader in(data, size);
    for (;;) {
        const std::size_t start = in.Bit();
        const bool final = in.Take(1) != 0;
        const std::uint32_t type = in.Take(2);
        if (type == 0) {
            in.AlignToByte();
            const std::uint32_t length = in.Take(16);
            const std::uint32_t complement = in.Take(16);
            if ((length ^ 0xFFFF) != complement) return false;
            in.Skip(std::size_t(length) * 8);
        } else if (type == 1) {
            if (!SkipSymbols(in, fixed.literals, fixed.distances)) return false;
        } else if (type == 2) {
            if (!ReadDynamicTables(in, &tables.literals, &tables.distances)) return false;
            if (!SkipSymbols(in, tables.literals, tables.distances)) return false;
        } else {
            return false;
        }
        if (in.Overrun()) return false;
        if (final) {
            end->lastBlockBit = start;
            end->endBit = in.Bit();
            return true;
        }
    }
}

PieceDeflater::PieceDeflater(int level)
    : tables_(std::make_unique<DeflateWalkTables>()), compressor_(libdeflate_alloc_compressor(level)) {}

PieceDeflater::~PieceDeflater() { libdeflate_free_compressor(compressor_); }

bool PieceDeflater::Deflate(const std::uint8_t* data, std::size_t size, bool last, std::vector<std::uint8_t>* out) {
    if (compressor_ == nullptr) throw std::bad_alloc();
    // Room for the blocks and for the empty stored block that may follow;
    // grown, never shrunk, so a thread's pieces reuse it.
    const std::size_t room = libdeflate_deflate_compress_bound(compressor_, size) + 5;
    if (scratch_.size() < room) scratch_.resize(room);
    std::uint8_t* piece = scratch_.data();
    const std::size_t written = libdeflate_deflate_compress(compressor_, data, size, piece, room - 5);
    DeflateEnd end;
    if (written == 0 || !FindDeflateEnd(piece, written, &end, *tables_) || (end.endBit + 7) / 8 != written)
        return false;
    std::size_t length = written;
    if (!last) {
        piece[end.lastBlockBit / 8] &= std::uint8_t(~(1u << (end.lastBlockBit % 8)));
        // The stored block's header (three 0 bits: not final, stored) goes
        // right after the end code; the bits after it up to the byte
        // boundary are skipped by readers; then its length 0 and that
        // length's complement.
        const unsigned used = unsigned(end.endBit % 8);
        if (used != 0) piece[written - 1] &= std::uint8_t((1u << used) - 1);
        if (used == 0 || used > 5) piece[length++] = 0;  // the header needs a byte of its own
        const std::uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
        std::memcpy(piece + length, empty, 4);
        length += 4;
    }
    out->insert(out->end(), piece, piece + length);
    return true;
}

void ZlibHeader(int level, std::uint8_t out[2]) {
    const unsigned cmf = 0x78;  // deflate, 32K window
    const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    flg += 31 - (cmf * 256 + flg) % 31;  // the check bits: the pair is a multiple of 31
    out[0] = std::uint8_t(cmf);
    out[1] = std::uint8_t(flg);
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    return libdeflate_adler32(adler, data, size);
}

std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize) {
    // Adler-32 is the pair (a, b): a = 1 + the sum of the bytes, b = the sum
    // of a after each byte, both modulo 65521. The second piece's own sums
    // start from a = 1 instead of the first's a, which adds a - 1 to each
    // of its secondSize running sums.
    constexpr std::uint64_t kBase = 65521;
    const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + kBase - 1) % kBase;
    const std::uint64_t b = (b1 + b2 + (secondSize % kBase) * ((a1 + kBase - 1) % kBase)) % kBase;
    return std::uint32_t(b << 16 | a);
}

}  // namespace plat
