// Pieces deflated on their own and laid end to end are one zlib stream
// that inflates to the whole data, for every kind of block the compressor
// writes (stored, fixed and dynamic codes), for any number of pieces,
// empty ones among them; the combined Adler-32 is the whole data's.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/zlib_bands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Hash(std::uint32_t i) {
    i ^= i >> 16;
    i *= 0x7FEB352Du;
    i ^= i >> 15;
    i *= 0x846CA68Bu;
    return i ^ (i >> 16);
}

// Data of the kinds a picture gives: runs of a colour table's steps,
// noise (which the compressor may store), text-like symbols, zeros.
Bytes Data(const std::string& kind, std::size_t size) {
    Bytes d(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (kind == "runs") d[i] = std::uint8_t(Hash(std::uint32_t(i / 301)) % 7 * 37);
        else if (kind == "noise") d[i] = std::uint8_t(Hash(std::uint32_t(i)));
        else if (kind == "text") d[i] = std::uint8_t('a' + Hash(std::uint32_t(i / 3)) % 11);
        else d[i] = 0;
    }
    return d;
}

// The zlib stream of data cut into pieces at the given offsets.
Bytes Stream(const Bytes& data, const std::vector<std::size_t>& cuts, int level) {
    Bytes out(2);
    plat::ZlibHeader(level, out.data());
    plat::PieceDeflater deflater(level);
    EXPECT_TRUE(deflater.Ready());
    std::uint32_t adler = 1;
    for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
        const std::uint8_t* piece = data.data() + cuts[p];
        const std::size_t size = cuts[p + 1] - cuts[p];
        EXPECT_TRUE(deflater.Deflate(piece, size, p + 2 == cuts.size(), &out));
        const std::uint32_t own = plat::Adler32(1, piece, size);
        adler = p == 0 ? own : plat::Adler32Combine(adler, own, size);
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(adler >> shift));
    return out;
}

TEST(ZlibBands, PiecesLaidEndToEndInflateToTheWholeData) {
    const std::size_t size = 300000;  // more than one block at every level
    for (const char* kind : {"runs", "noise", "text", "zeros"}) {
        const Bytes data = Data(kind, size);
        const std::vector<std::vector<std::size_t>> cutsList = {
            {0, size},
            {0, size / 2, size},
            {0, 1, 2, 1000, 1000, 77777, 150001, 299999, size},  // pieces of 1 byte, an empty one
            {0, 0, size},
        };
        for (int level : {0, 1, 6, 12}) {
            for (const auto& cuts : cutsList) {
                const Bytes stream = Stream(data, cuts, level);
                EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
                Bytes back(size + 1);
                std::size_t got = 0;
                libdeflate_decompressor* d = libdeflate_alloc_decompressor();
                const libdeflate_result r =
                    libdeflate_zlib_decompress(d, stream.data(), stream.size(), back.data(), back.size(), &got);
                libdeflate_free_decompressor(d);
                ASSERT_EQ(r, LIBDEFLATE_SUCCESS) << kind << " level " << level << ", " << cuts.size() - 1 << " pieces";
                back.resize(got);
                EXPECT_TRUE(back == data) << kind << " level " << level << ", " << cuts.size() - 1 << " pieces";
            }
        }
    }
}

TEST(ZlibBands, CombinedAdlerIsTheWholeDatas) {
    const Bytes data = Data("noise", 200000);
    const std::uint32_t whole = plat::Adler32(1, data.data(), data.size());
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(65521), std::size_t(131042), std::size_t(199999),
                            data.size()}) {
        const std::uint32_t a = plat::Adler32(1, data.data(), cut);
        const std::uint32_t b = plat::Adler32(1, data.data() + cut, data.size() - cut);
        EXPECT_EQ(plat::Adler32Combine(a, b, data.size() - cut), whole) << "cut at " << cut;
    }
}

// The walk finds the final block of streams it is given, and refuses what
// is no deflate stream or ends short.
TEST(ZlibBands, TheWalkFindsTheFinalBlockOrRefuses) {
    // A fixed-code block: final, type 1, the end code (seven 0 bits): 10 bits.
    const std::uint8_t fixedEmpty[] = {0x03, 0x00};
    plat::DeflateEnd end;
    ASSERT_TRUE(plat::FindDeflateEnd(fixedEmpty, sizeof fixedEmpty, &end));
    EXPECT_EQ(end.lastBlockBit, 0u);
    EXPECT_EQ(end.endBit, 10u);
    // An empty stored block that is not final, then that one.
    const std::uint8_t twoBlocks[] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00};
    ASSERT_TRUE(plat::FindDeflateEnd(twoBlocks, sizeof twoBlocks, &end));
    EXPECT_EQ(end.lastBlockBit, 40u);
    EXPECT_EQ(end.endBit, 50u);

    const std::uint8_t reserved[] = {0x07, 0x00};                 // block type 3
    const std::uint8_t badLength[] = {0x01, 0x05, 0x00, 0x00, 0x00};  // stored, length's complement wrong
    const std::uint8_t notFinal[] = {0x02, 0x00};                 // a non-final block and nothing after it
    EXPECT_FALSE(plat::FindDeflateEnd(reserved, sizeof reserved, &end));
    EXPECT_FALSE(plat::FindDeflateEnd(badLength, sizeof badLength, &end));
    EXPECT_FALSE(plat::FindDeflateEnd(notFinal, sizeof notFinal, &end));
    const Bytes data = Data("text", 5000);
    Bytes out;
    plat::PieceDeflater deflater(6);
    ASSERT_TRUE(deflater.Deflate(data.data(), data.size(), true, &out));
    EXPECT_FALSE(plat::FindDeflateEnd(out.data(), out.size() / 2, &end));  // cut short
}

}  // namespace
