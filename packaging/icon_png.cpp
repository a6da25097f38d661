// Writes the program's icon resource as a PNG file for the desktop's
// application menu: the 64 x 64 picture of the icon, with its mask applied
// (transparent where the mask says so).
//
//   icon_png <output.png>
//
// The icon is decoded by the platform layer's own decoder (Qt-free), so the
// PNG shows what the program's frame shows.
//
// The PNG is written by hand (uncompressed deflate blocks) so that the tool
// needs nothing beyond the standard library and the platform's Qt-free core.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/icon_decode.h"
#include "resources/resources.h"

namespace {

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBE32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBE32(png, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// pels: 0xAARRGGBB, rows from the top.
std::string EncodePng(int cx, int cy, const std::vector<std::uint32_t>& pels) {
    std::string raw;  // each row: filter type 0, then the pels
    for (int y = 0; y < cy; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < cx; ++x) {
            const std::uint32_t p = pels[std::size_t(y) * cx + x];
            raw += {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
        }
    }
    // zlib stream of stored deflate blocks, then the Adler-32 of the data.
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + n == raw.size();
        z.push_back(char(last ? 1 : 0));
        z += {char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::string ihdr;
    PutBE32(ihdr, std::uint32_t(cx));
    PutBE32(ihdr, std::uint32_t(cy));
    ihdr += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    std::string png = "\x89PNG\r\n\x1A\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_png <output.png>\n");
        return 2;
    }
    plat::IconPels icon;
    if (!plat::DecodeIcon(abIcon, sizeof abIcon, &icon)) {
        std::fprintf(stderr, "icon_png: the icon resource is not a 1-bit icon\n");
        return 1;
    }
    std::string png = EncodePng(icon.cx, icon.cy, icon.argb);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
