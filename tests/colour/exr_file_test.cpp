/*
 * Writes a small computed picture with WriteExrFile and reads it back through OpenEXR's own
 * reader, so header, channels and samples are checked independently of the writer. Picture
 * computes its samples once and lends them out as pointers, while the fixture supplies the file
 * path and deletes the file after the test. An empty string from the writer means success; the
 * failure cases look at the message instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include "formats/exr_file.h"
#include "render/smooth.h"

namespace {

// A small picture of the default view: counts, fractions and distances of
// the smooth reference, row 0 at the top (the largest imaginary part).
struct Picture {
    int width = 48, height = 36;
    std::uint32_t limit = 200;
    std::vector<std::uint32_t> counts;
    std::vector<float> fractions, distances;

    Picture() {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                // Samples the pel's centre, and pels are square: 4.0 / 48 and 3.0 / 36 are both
                // 1/12. Column 24 of row 18 lands at re -0.208, im -0.042.
                double re = -2.25 + 4.0 * (column + 0.5) / width;
                double im = 1.5 - 3.0 * (row + 0.5) / height;
                EscapeValue v = MandelSmoothDistance(re, im, limit);
                counts.push_back(v.count);
                // The difference is taken in double and only then narrowed; a pel that reached the
                // limit has no fraction and stores 0.
                fractions.push_back(v.count == limit ? 0.0f : float(v.mu - double(v.count)));
                distances.push_back(float(v.distance));
            }
    }
    // The result points into this object's vectors, so the Picture must outlive it.
    ExrPels Pels(bool withDistances) const {
        return {width, height, counts.data(), fractions.data(), withDistances ? distances.data() : nullptr};
    }
};

class ExrFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from sharing a file.
        path_ = (std::filesystem::temp_directory_path() / ("korvidax_exr_" + std::to_string(getpid()) + ".exr"))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::string path_;
};

// T must have the size and layout of the given pixel type, since the reader writes straight into
// the vector's memory. The base address needs no shift because the data window starts at 0,0.
template <class T>
std::vector<T> ReadChannel(Imf::InputFile& file, const char* name, Imf::PixelType type, int width, int height) {
    std::vector<T> out(std::size_t(width) * height);
    Imf::FrameBuffer frame;
    frame.insert(name, Imf::Slice(type, reinterpret_cast<char*>(out.data()), sizeof(T), sizeof(T) * width));
    file.setFrameBuffer(frame);
    file.readPixels(0, height - 1);
    return out;
}

TEST_F(ExrFile, ReadsBackWithTheLibrarysReader) {
    Picture p;
    const std::vector<ExrAttribute> view = {{"korvidax.centre", "-0.25 0"},
                                            {"korvidax.colouring", "palette=classic density=32"}};
    ASSERT_EQ(WriteExrFile(path_, p.Pels(true), view), "");

    Imf::InputFile file(path_.c_str());
    const Imf::Header& h = file.header();
    EXPECT_EQ(h.dataWindow().min.x, 0);
    EXPECT_EQ(h.dataWindow().min.y, 0);
    EXPECT_EQ(h.dataWindow().max.x, p.width - 1);
    EXPECT_EQ(h.dataWindow().max.y, p.height - 1);
    EXPECT_EQ(h.lineOrder(), Imf::INCREASING_Y);  // the first scan line is the top of the picture
    std::vector<std::pair<std::string, Imf::PixelType>> channels;
    // OpenEXR keeps its channel list sorted by name, so the expected order does not depend on the
    // order of writing.
    for (auto c = h.channels().begin(); c != h.channels().end(); ++c) channels.emplace_back(c.name(), c.channel().type);
    EXPECT_EQ(channels, (std::vector<std::pair<std::string, Imf::PixelType>>{
                            {"DE", Imf::FLOAT}, {"N", Imf::UINT}, {"NF", Imf::FLOAT}}));
    for (const ExrAttribute& a : view) {
        const auto* s = h.findTypedAttribute<Imf::StringAttribute>(a.name);
        ASSERT_NE(s, nullptr) << a.name;
        EXPECT_EQ(s->value(), a.value);
    }
    // Compared exactly, floats too: a lossy compression or half-precision channels would fail
    // here.
    EXPECT_EQ(ReadChannel<std::uint32_t>(file, "N", Imf::UINT, p.width, p.height), p.counts);
    EXPECT_EQ(ReadChannel<float>(file, "NF", Imf::FLOAT, p.width, p.height), p.fractions);
    EXPECT_EQ(ReadChannel<float>(file, "DE", Imf::FLOAT, p.width, p.height), p.distances);
    // The picture is not uniform, and the inside is where it should be:
    // the top row escapes, the centre row crosses the main cardioid.
    EXPECT_LT(p.counts[0], p.limit);
    EXPECT_EQ(p.counts[std::size_t(p.height / 2) * p.width + p.width / 2], p.limit);
}

TEST_F(ExrFile, NoDistanceChannelUnlessGivenAndClearFailures) {
    Picture p;
    ASSERT_EQ(WriteExrFile(path_, p.Pels(false), {}), "");
    {
        Imf::InputFile file(path_.c_str());
        EXPECT_EQ(file.header().channels().findChannel("DE"), nullptr);
        EXPECT_NE(file.header().channels().findChannel("N"), nullptr);
    }
    ExrPels empty = p.Pels(false);
    empty.width = 0;
    EXPECT_NE(WriteExrFile(path_, empty, {}), "");
    // The name of a standard header attribute must be refused for a caller's own.
    EXPECT_NE(WriteExrFile(path_, p.Pels(false), {{"compression", "none"}}).find("taken"), std::string::npos);
    std::string nowhere = "/nonexistent-folder/x.exr";
    std::string message = WriteExrFile(nowhere, p.Pels(false), {});
    // rfind from position 0 can match only at the start, so the message must begin with the path.
    EXPECT_EQ(message.rfind(nowhere + ": ", 0), 0u) << message;
}

}  // namespace
