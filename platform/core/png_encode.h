// The PNG writer: a picture's pels as an 8-bit RGB PNG file with text
// chunks, compressed on all hardware threads. The picture is cut into bands
// of rows; each band is filtered and deflated on its own thread and becomes
// one IDAT chunk, and the bands' deflate blocks make one zlib stream. The
// pels are read where they lie (rows by pointer and stride), never copied
// whole: only the bands in work are held, a few per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/pel_image.h"

namespace plat {

// A text chunk: a keyword (1 to 79 printable Latin-1 characters) and its
// text in UTF-8. Written as tEXt when the text is Latin-1 (newlines
// allowed), otherwise as iTXt; the text is kept as given.
struct PngText {
    const char* key;
    const char* text;  // null reads as ""
};

struct PngOptions {
    int threads = 0;  // at most this many threads at work (0: the hardware threads)
    int bands = 0;    // cut the picture into this many bands (0: by its size; at most one a row)
    // libdeflate's level: 0 stores, 1 is fastest, 12 smallest. At 2 the
    // program's pictures come out as large as zlib's default made them
    // (within a few per cent either way) in about half the time of level 6
    // (the PNG benchmark measures the levels).
    int level = 2;
};

// Receives the file's bytes in order; returns false to stop the writing
// (a write that failed: the writer then returns at once).
using PngSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// Encodes pels (0x??RRGGBB, the top byte ignored; row 0 on top) and hands
// the file to sink. "" once the whole file went out; otherwise why not:
// "" is never returned after sink said false, which returns "write failed".
[[nodiscard]] std::string EncodePng(const PelArea& pels, const PngText* texts, std::size_t count,
                                    const PngOptions& options, const PngSink& sink);

// EncodePng into the open file descriptor fd, with the writer's defaults
// unless options are given. False on a failure: *writeError is errno of
// the first write that failed (0 if none did), *reason the encoder's words.
// A write to a pipe whose reader is gone fails with EPIPE, without a SIGPIPE.
bool WritePngFile(const PelArea& pels, int fd, const PngText* texts, std::size_t count, int* writeError,
                  std::string* reason, const PngOptions& options = PngOptions{});

}  // namespace plat
