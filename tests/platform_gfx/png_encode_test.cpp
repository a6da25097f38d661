// The PNG writer's files, read back with the host's image reader and
// checked with pngcheck: exactly the pels written and the text chunks as
// given, for the odd shapes (1x1, odd widths, more bands than rows, the
// widest picture) on one thread and on many; a write that fails is a
// failure with its errno and no word on standard error.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/png_encode.h"

namespace {

using plat::PelArea;
using plat::PngOptions;
using plat::PngText;

std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// A picture and the pels it should read back as (the top byte is not
// written: it is set to noise here to show that).
struct Picture {
    int width, height;
    std::ptrdiff_t stride;
    std::vector<std::uint32_t> pels;

    // kind "noise": every pel its own; "runs": bands of colour as a view
    // of the set gives, a step every 1 to 40 pels.
    Picture(int w, int h, const char* kind, int extra = 0) : width(w), height(h), stride(w + extra) {
        pels.resize(std::size_t(stride) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < stride; ++x) {
                const std::uint32_t noise = Hash(std::uint32_t(x), std::uint32_t(y));
                const std::uint32_t runs = Hash(std::uint32_t(x / (1 + (y + x / 64) % 40)), std::uint32_t(y / 3)) % 9;
                const std::uint32_t rgb = std::string(kind) == "noise" ? noise : runs * 0x1F2E3D;
                pels[std::size_t(y) * std::size_t(stride) + std::size_t(x)] = (noise & 0xFF000000u) | (rgb & 0xFFFFFF);
            }
    }
    PelArea Area() { return PelArea{width, height, stride, pels.data()}; }
    std::uint32_t Rgb(int x, int y) const { return pels[std::size_t(y) * std::size_t(stride) + std::size_t(x)] & 0xFFFFFF; }
};

std::string Encoded(const PelArea& area, const std::vector<PngText>& texts, const PngOptions& options,
                    std::string* failure) {
    std::string file;
    *failure = plat::EncodePng(area, texts.data(), texts.size(), options, [&](const std::uint8_t* d, std::size_t n) {
        file.append(reinterpret_cast<const char*>(d), n);
        return true;
    });
    return file;
}

// A string literal's bytes, NULs inside included.
template <std::size_t N>
std::string Literal(const char (&s)[N]) {
    return std::string(s, N - 1);
}

struct Chunk {
    std::string type, data;
};

std::vector<Chunk> Chunks(const std::string& png) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
        const std::size_t length = std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | b[2] << 8 | b[3];
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// pngcheck's verdict on the file: its exit status and what it said.
int PngCheck(const std::string& png, std::string* said) {
    char name[] = "/tmp/korvidax-png-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    if (::write(fd, png.data(), png.size()) != ssize_t(png.size())) return -1;
    ::close(fd);
    const std::string cmd = std::string(PNGCHECK) + " -q '" + name + "' 2>&1";
    said->clear();
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) *said += line;
    const int status = p != nullptr ? pclose(p) : -1;
    ::unlink(name);
    return status;
}

const std::vector<PngText> kTexts = {
    {"xLeft", "-0.74364388703715101"},
    {"Software", "KORVIDAX"},
    {"Comment", "Gr\xc3\xbc\xc3\x9f" "e  and\ntwo lines "},  // Latin-1: a tEXt chunk, kept as given
    {"Title", "5 \xe2\x82\xac"},                              // not Latin-1: iTXt
    {"Empty", ""},
    {"Long", "0123456789012345678901234567890123456789012345678901234567890123456789"},
};

TEST(PngEncode, FilesReadBackToThePelsAndTextsWritten) {
    struct Case {
        int width, height, extra;  // extra: pels past each row's end (a part of a larger picture)
        const char* kind;
        PngOptions options;
    } cases[] = {
        {1, 1, 0, "noise", {}},
        {3, 5, 0, "noise", {}},
        {37, 23, 5, "noise", {1, 0, 6}},
        {1001, 77, 0, "runs", {}},
        {5, 3, 0, "runs", {4, 8, 6}},  // more bands than rows
        {100, 9, 0, "runs", {4, 3, 0}},  // stored
        {257, 40, 0, "runs", {15, 40, 1}},  // a band a row, the fastest level
        {32767, 2, 0, "noise", {}},
        {32767, 2, 1, "runs", {3, 2, 12}},
        {1920, 300, 0, "runs", {0, 0, 6}},
    };
    for (Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.kind +
                                 " threads " + std::to_string(c.options.threads) + " bands " +
                                 std::to_string(c.options.bands);
        Picture pic(c.width, c.height, c.kind, c.extra);
        std::string failure;
        const std::string png = Encoded(pic.Area(), kTexts, c.options, &failure);
        ASSERT_EQ(failure, "") << what;

        QImage image = QImage::fromData(QByteArray(png.data(), qsizetype(png.size())), "PNG");
        ASSERT_FALSE(image.isNull()) << what;
        ASSERT_EQ(image.width(), c.width) << what;
        ASSERT_EQ(image.height(), c.height) << what;
        EXPECT_FALSE(image.hasAlphaChannel()) << what;
        long wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) wrong += (image.pixel(x, y) & 0xFFFFFF) != pic.Rgb(x, y);
        EXPECT_EQ(wrong, 0) << what;
        for (const PngText& t : kTexts) EXPECT_EQ(image.text(t.key), QString::fromUtf8(t.text)) << what << " " << t.key;

        std::string said;
        EXPECT_EQ(PngCheck(png, &said), 0) << what << ": " << said;
    }
}

TEST(PngEncode, ChunksInOrderTextAsTextOrInternationalText) {
    Picture pic(4, 4, "runs");
    std::string failure;
    const std::string png = Encoded(pic.Area(), kTexts, PngOptions{}, &failure);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::vector<Chunk> chunks = Chunks(png);
    std::vector<std::string> types;
    for (const Chunk& c : chunks) types.push_back(c.type);
    const std::vector<std::string> expected = {"IHDR", "pHYs", "tEXt", "tEXt", "tEXt", "iTXt", "tEXt", "tEXt", "IDAT", "IEND"};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(chunks[0].data.substr(8, 5), std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB, not interlaced
    EXPECT_EQ(chunks[4].data, Literal("Comment\0Gr\xfc\xdf" "e  and\ntwo lines "));
    EXPECT_EQ(chunks[5].data, Literal("Title\0\0\0\0\0" "5 \xe2\x82\xac"));

    // A text that is no valid UTF-8 is written with U+FFFD for the bad byte.
    const std::vector<PngText> bad = {{"Bad", "a\xff" "b"}};
    const std::string png2 = Encoded(pic.Area(), bad, PngOptions{}, &failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(Chunks(png2)[2].data, Literal("Bad\0\0\0\0\0a\xef\xbf\xbd" "b"));
}

TEST(PngEncode, RefusesWhatIsNoPicture) {
    Picture pic(2, 2, "runs");
    std::string failure;
    const std::vector<PngText> badKey = {{"", "x"}};
    const std::vector<PngText> longKey = {{"k0123456789012345678901234567890123456789012345678901234567890123456789"
                                           "0123456789", "x"}};
    EXPECT_NE(Encoded(pic.Area(), badKey, PngOptions{}, &failure), "x");
    EXPECT_NE(failure.find("keyword"), std::string::npos);
    Encoded(pic.Area(), longKey, PngOptions{}, &failure);
    EXPECT_NE(failure.find("keyword"), std::string::npos);
    std::string out = Encoded(PelArea{0, 5, 0, pic.pels.data()}, {}, PngOptions{}, &failure);
    EXPECT_NE(failure.find("empty"), std::string::npos);
    EXPECT_EQ(out, "");  // nothing written
}

// Runs fn with standard error going to a file; what was written there.
template <class Fn>
std::string StandardErrorOf(Fn fn) {
    char name[] = "/tmp/korvidax-stderr-XXXXXX";
    const int fd = mkstemp(name);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(name);
    return text;
}

TEST(PngEncode, AFailedWriteIsAFailureWithItsErrno) {
    Picture pic(640, 480, "noise");
    struct Case {
        const char* what;
        int expectedErrno;
    } cases[] = {{"/dev/full", ENOSPC}, {"a pipe with no reader", EPIPE}};
    for (const Case& c : cases) {
        int fd = -1;
        if (c.expectedErrno == ENOSPC) {
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            ::close(ends[0]);
            fd = ends[1];
        }
        ASSERT_GE(fd, 0) << c.what;
        int writeError = -1;
        std::string reason = "untouched";
        bool written = true;
        // With SIGPIPE at its default, a write that raised it would end the test here.
        const std::string said = StandardErrorOf(
            [&] { written = plat::WritePngFile(pic.Area(), fd, kTexts.data(), kTexts.size(), &writeError, &reason); });
        ::close(fd);
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(writeError, c.expectedErrno) << c.what;
        EXPECT_EQ(reason, "untouched") << c.what;
        EXPECT_EQ(said, "") << c.what;
        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << c.what;  // no signal left behind
    }
}

TEST(PngEncode, AWriteStoppedBySinkStopsTheWriter) {
    Picture pic(1920, 400, "noise");
    int calls = 0;
    const std::string failure = plat::EncodePng(pic.Area(), nullptr, 0, PngOptions{}, [&](const std::uint8_t*, std::size_t) {
        return ++calls < 3;  // the head, one band, then refused
    });
    EXPECT_EQ(failure, "write failed");
    EXPECT_EQ(calls, 3);
}

}  // namespace
