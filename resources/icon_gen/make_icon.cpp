// Makes the program's icon: a 64 x 64 monochrome silhouette of the
// Mandelbrot set (main cardioid on the right, the round bulb to its left,
// the spike along the real axis towards the left edge) inside a black
// border two pels wide, written as the C++ source of resources/icon.cpp.
//
//   make_icon > resources/icon.cpp        (or: make_icon resources/icon.cpp)
//
// The icon is one bitmap file: a 14-byte file header of type "IC", a
// 12-byte bitmap information header (64 x 128, 1 plane, 1 bit per pel), a
// colour table of two 3-byte entries (black, white) and 1,024 bytes of
// bits, rows from the bottom up, 8 bytes a row, the leftmost pel in the
// high bit. The bitmap is two 64 x 64 masks stacked: the lower half holds
// the picture (0 black, 1 white), the upper half is all 0, so the icon is
// opaque everywhere.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "render/mandel.h"

namespace {

constexpr int kSize = 64;           // pels each way
constexpr int kBorder = 2;          // black frame width
constexpr int kRowBytes = kSize / 8;
constexpr int kMaskBytes = kRowBytes * kSize;
constexpr int kHeaderBytes = 14 + 12 + 2 * 3;
constexpr int kIconBytes = kHeaderBytes + 2 * kMaskBytes;  // 1,056

// The view inside the border: the real range of the set with a little room
// at both ends, and a square pel so the shape keeps its proportions.
constexpr double kReLeft = -2.05;
constexpr double kReRight = 0.55;
constexpr double kPel = (kReRight - kReLeft) / (kSize - 2 * kBorder);
constexpr std::uint16_t kLimit = 60;

// Samples a pel on a 4 x 4 grid that includes its edges and calls it black
// when any sample lies in the set. The grid's edges matter on the two
// middle rows: their common edge is the real axis, which carries the spike.
bool PelIsBlack(int column, int row) {
    if (column < kBorder || column >= kSize - kBorder || row < kBorder || row >= kSize - kBorder)
        return true;
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 3; ++j) {
            double re = kReLeft + (column - kBorder + i / 3.0) * kPel;
            // Row 32 starts at the real axis. The samples of row 31 - m are
            // the exact negatives of those of row 32 + m, and the iteration
            // is symmetric under conjugation, so the picture mirrors exactly.
            int k = (row - kSize / 2) * 3 + j;
            double im = k * kPel / 3.0;
            if (MandelIterate(re, im, kLimit) == kLimit) return true;
        }
    }
    return false;
}

void Put16(std::uint8_t* p, unsigned v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t* p, unsigned long v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

void BuildIcon(std::uint8_t* ab) {
    std::memset(ab, 0, kIconBytes);
    // File header: type, size of both headers, hot spot, offset of the bits.
    ab[0] = 'I';
    ab[1] = 'C';
    Put32(ab + 2, 26);
    Put16(ab + 6, 0);
    Put16(ab + 8, 0);
    Put32(ab + 10, kHeaderBytes);
    // Bitmap information header.
    Put32(ab + 14, 12);
    Put16(ab + 18, kSize);
    Put16(ab + 20, 2 * kSize);
    Put16(ab + 22, 1);
    Put16(ab + 24, 1);
    // Colour table: black, then white (blue, green, red each).
    std::memset(ab + 29, 0xFF, 3);
    // The picture in the lower mask; the upper mask stays 0.
    std::uint8_t* pbBits = ab + kHeaderBytes;
    for (int row = 0; row < kSize; ++row)
        for (int column = 0; column < kSize; ++column)
            if (!PelIsBlack(column, row))
                pbBits[row * kRowBytes + column / 8] |= std::uint8_t(0x80 >> (column % 8));
}

}  // namespace

int main(int argc, char** argv) {
    static std::uint8_t ab[kIconBytes];
    BuildIcon(ab);

    FILE* f = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f,
                 "// Icon id 1: a monochrome silhouette of the Mandelbrot set, 64 x 64 pels.\n"
                 "// Made by resources/icon_gen/make_icon; do not edit by hand.\n"
                 "#include \"resources/resources.h\"\n\n"
                 "const BYTE abIcon[1056] = {\n");
    auto line = [&](int from, int to, const char* comment) {
        std::fprintf(f, "    ");
        for (int i = from; i < to; ++i) std::fprintf(f, "0x%02X,%s", ab[i], i + 1 < to ? " " : "");
        if (comment) std::fprintf(f, "  // %s", comment);
        std::fprintf(f, "\n");
    };
    line(0, 14, "file header: \"IC\", size 26, hot spot 0,0, bits at 32");
    line(14, 26, "bitmap header: 12 bytes, 64 x 128, 1 plane, 1 bit per pel");
    line(26, 32, "colours: black, white");
    for (int row = 0; row < 2 * kSize; ++row) {
        char comment[32];
        std::snprintf(comment, sizeof comment, "row %d", row);
        int at = kHeaderBytes + row * kRowBytes;
        line(at, at + kRowBytes, row % 16 == 0 ? comment : nullptr);
    }
    std::fprintf(f, "};\n");
    if (f != stdout) std::fclose(f);
    return 0;
}
