/*
 * Describes the caller's arrays to the OpenEXR library in place: the header declares the channels
 * and attributes, the frame buffer gives each channel its address and strides, and the library
 * reads the rows from there. The arrays must therefore stay alive and unchanged until the call
 * returns.
 */
#include "formats/exr_file.h"

#include <cstdio>
#include <exception>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

namespace {

// A slice over a caller's array: the library only reads from it when it
// writes a file, whatever its pointer type says.
Imf::Slice SliceOf(Imf::PixelType type, const void* base, std::size_t pelSize, int width) {
    // Pel (x, y) is read at base + x * pelSize + y * rowSize; 640 floats across give strides of 4
    // and 2560 bytes.
    return Imf::Slice(type, static_cast<char*>(const_cast<void*>(base)), pelSize, pelSize * std::size_t(width));
}

}  // namespace

std::string WriteExrFile(const std::string& path, const ExrPels& pels,
                         const std::vector<ExrAttribute>& attributes) {
    if (pels.width <= 0 || pels.height <= 0) return "an EXR picture needs a width and a height of at least 1";
    if (!pels.counts || !pels.fractions) return "an EXR picture needs its counts and its fractions";
    try {
        Imf::Header header(pels.width, pels.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.channels().insert("N", Imf::Channel(Imf::UINT));
        header.channels().insert("NF", Imf::Channel(Imf::FLOAT));
        if (pels.distances) header.channels().insert("DE", Imf::Channel(Imf::FLOAT));
        for (const ExrAttribute& a : attributes) {
            if (a.name.empty()) return "an EXR attribute needs a name";
            // Also catches a name repeated in the list, since its first copy is already in the
            // header.
            if (header.find(a.name) != header.end())
                return "the EXR attribute name '" + a.name + "' is taken by the file's own";
            header.insert(a.name, Imf::StringAttribute(a.value));
        }
        Imf::FrameBuffer frame;
        frame.insert("N", SliceOf(Imf::UINT, pels.counts, sizeof(std::uint32_t), pels.width));
        frame.insert("NF", SliceOf(Imf::FLOAT, pels.fractions, sizeof(float), pels.width));
        if (pels.distances) frame.insert("DE", SliceOf(Imf::FLOAT, pels.distances, sizeof(float), pels.width));
        // Creates the file, so the refusals above leave whatever is at path alone.
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(pels.height);
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the OutputFile, so it is closed before the removal.
        std::remove(path.c_str());
        return path + ": " + e.what();
    }
    return "";
}
