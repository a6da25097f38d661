// The PNG writer. The file is the signature, IHDR (8-bit RGB), pHYs (96
// dpi, as the host's writer gave), the text chunks, one IDAT chunk per band
// and IEND. Rows are written with filter 0 (none): on the program's
// pictures, runs of one colour broken by colour-table steps, the other
// filters turn a run's edge into several distinct bytes and compress worse
// (the PNG benchmark measures it).
//
// The bands go through a pipeline: the calling thread starts the workers,
// which take bands in order; the calling thread alone writes them out, in
// order, as each one is ready, and makes a band itself only when no worker
// has taken the one it is waiting for (so on one thread it makes them all).
// A band is taken only when its slot in a ring of a few per thread is free,
// so the memory held is the ring's, whatever the picture's size.
#include "platform/core/png_encode.h"

#include <libdeflate.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/zlib_bands.h"

namespace plat {

namespace {

// A band's filtered rows are about this many bytes: large against the
// 32K window the band's compression cannot reach back across, small
// enough that a picture gives every thread several bands.
constexpr std::size_t kBandBytes = 128 * 1024;
// A picture is cut finer than kBandBytes, to give each thread bands, only
// down to bands of this size: below it a thread's start costs more than the
// band's work.
constexpr std::size_t kMinBandBytes = 16 * 1024;
// Bands in work or waiting to be written, per thread: enough that the
// workers go on while the writing thread is held up (a write, or a busy
// machine that has it wait for a processor).
constexpr int kSlotsPerThread = 4;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBig32(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v >> 24);
    at[1] = std::uint8_t(v >> 16);
    at[2] = std::uint8_t(v >> 8);
    at[3] = std::uint8_t(v);
}

void AppendBig32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    std::uint8_t b[4];
    PutBig32(b, v);
    out->insert(out->end(), b, b + 4);
}

// A chunk: length, type, data, CRC-32 of the type and data.
void AppendChunk(std::vector<std::uint8_t>* out, const char type[4], const std::vector<std::uint8_t>& data) {
    AppendBig32(out, std::uint32_t(data.size()));
    const std::size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    AppendBig32(out, libdeflate_crc32(0, out->data() + typeAt, out->size() - typeAt));
}

bool IsKeyword(const char* key) {
    if (key == nullptr) return false;
    const std::size_t n = std::strlen(key);
    if (n == 0 || n > 79) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || (c > 0x7E && c < 0xA1)) return false;
    }
    return true;
}

// The code points of UTF-8 text; a byte that begins no valid sequence
// reads as U+FFFD.
std::vector<char32_t> CodePoints(const char* text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool valid = extra >= 0 && i + std::size_t(extra) < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((s[i + std::size_t(k)] & 0xC0) != 0x80) valid = false;
            else cp = cp << 6 | (s[i + std::size_t(k)] & 0x3F);
        }
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

void AppendUtf8(std::vector<std::uint8_t>* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(std::uint8_t(cp));
    } else if (cp < 0x800) {
        out->push_back(std::uint8_t(0xC0 | cp >> 6));
        out->push_back(std::uint8_t(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(std::uint8_t(0xE0 | cp >> 12));
        out->push_back(std::uint8_t(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(std::uint8_t(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(std::uint8_t(0xF0 | cp >> 18));
        out->push_back(std::uint8_t(0x80 | (cp >> 12 & 0x3F)));
        out->push_back(std::uint8_t(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(std::uint8_t(0x80 | (cp & 0x3F)));
    }
}

// A character a tEXt chunk may hold: printable Latin-1, or a newline.
bool IsTextLatin1(char32_t cp) { return cp == '\n' || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF); }

// tEXt (keyword, NUL, Latin-1 text) when the text is all Latin-1, else
// iTXt (keyword, NUL, not compressed, no language, no translated keyword,
// UTF-8 text).
void AppendTextChunk(std::vector<std::uint8_t>* out, const PngText& t) {
    const std::vector<char32_t> text = CodePoints(t.text != nullptr ? t.text : "");
    const bool latin1 = std::all_of(text.begin(), text.end(), IsTextLatin1);
    std::vector<std::uint8_t> data(t.key, t.key + std::strlen(t.key));
    data.push_back(0);
    if (latin1) {
        for (char32_t cp : text) data.push_back(std::uint8_t(cp));
        AppendChunk(out, "tEXt", data);
        return;
    }
    const std::uint8_t flags[4] = {0, 0, 0, 0};  // not compressed, method, "" NUL, "" NUL
    data.insert(data.end(), flags, flags + 4);
    for (char32_t cp : text) AppendUtf8(&data, cp);
    AppendChunk(out, "iTXt", data);
}

// The file up to its first IDAT chunk.
std::vector<std::uint8_t> FileHead(int width, int height, const PngText* texts, std::size_t count) {
    std::vector<std::uint8_t> out(kSignature, kSignature + 8);
    std::vector<std::uint8_t> ihdr(13, 0);
    PutBig32(&ihdr[0], std::uint32_t(width));
    PutBig32(&ihdr[4], std::uint32_t(height));
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // RGB; compression, filter method and interlace all 0
    AppendChunk(&out, "IHDR", ihdr);
    std::vector<std::uint8_t> phys(9, 0);
    PutBig32(&phys[0], 3780);  // pels per metre: 96 dpi
    PutBig32(&phys[4], 3780);
    phys[8] = 1;  // the unit is the metre
    AppendChunk(&out, "pHYs", phys);
    for (std::size_t i = 0; i < count; ++i) AppendTextChunk(&out, texts[i]);
    return out;
}

// One band's IDAT chunk as a worker leaves it: room for the chunk's length,
// its type, then its data; the CRC-32 of type and data so far.
struct Band {
    enum class State { Free, Working, Done, Failed };
    State state = State::Free;
    std::vector<std::uint8_t> chunk;
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;  // of the band's filtered rows
    std::uint64_t rawSize = 0;
};

class Encoder {
public:
    Encoder(const PelArea& pels, const PngOptions& options, int threads, int bands)
        : pels_(pels),
          level_(std::clamp(options.level, 0, 12)),
          bands_(bands),
          rowsPerBand_((pels.height + bands - 1) / bands),
          slots_(std::size_t(threads * kSlotsPerThread)) {
        // The rows are split as evenly as the rows per band allow.
        bands_ = (pels.height + rowsPerBand_ - 1) / rowsPerBand_;
    }

    // Runs the workers and writes the bands through sink; "" or why not.
    std::string Run(int threads, const PngSink& sink) {
        std::vector<std::thread> workers;
        for (int i = 1; i < threads; ++i) {
            try {
                workers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the calling thread takes bands too
            }
        }
        std::string failure = WriteBands(sink);
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        slotFree_.notify_all();
        for (std::thread& w : workers) w.join();
        return failure;
    }

private:
    // Fills the band's filtered rows, deflates them, and leaves its chunk.
    bool Make(int index, PieceDeflater& deflater, std::vector<std::uint8_t>& rows, Band& band) {
        const int y0 = index * rowsPerBand_;
        const int y1 = std::min(pels_.height, y0 + rowsPerBand_);
        const std::size_t rowBytes = 1 + 3 * std::size_t(pels_.width);
        rows.resize(rowBytes * std::size_t(y1 - y0));
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* out = rows.data() + rowBytes * std::size_t(y - y0);
            const gfx::Pixel* in = pels_.Row(y);
            out[0] = 0;  // filter: none
            ++out;
            for (int x = 0; x < pels_.width; ++x, out += 3) {
                const gfx::Pixel p = in[x];
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
            }
        }
        band.adler = Adler32(1, rows.data(), rows.size());
        band.rawSize = rows.size();
        band.chunk.assign(8, 0);
        std::memcpy(band.chunk.data() + 4, "IDAT", 4);
        if (index == 0) {
            std::uint8_t header[2];
            ZlibHeader(level_, header);
            band.chunk.insert(band.chunk.end(), header, header + 2);
        }
        if (!deflater.Deflate(rows.data(), rows.size(), index == bands_ - 1, &band.chunk)) return false;
        band.crc = libdeflate_crc32(0, band.chunk.data() + 4, band.chunk.size() - 4);
        return true;
    }

    // Makes band index in its slot; the lock is not held.
    void MakeInSlot(int index, PieceDeflater& deflater, std::vector<std::uint8_t>& rows) {
        Band& band = slots_[std::size_t(index) % slots_.size()];
        bool made = false;
        try {
            made = deflater.Ready() && Make(index, deflater, rows, band);
        } catch (const std::bad_alloc&) {
            made = false;
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            band.state = made ? Band::State::Done : Band::State::Failed;
        }
        bandMade_.notify_one();  // only the writing thread waits for it
    }

    // Whether the next band may be taken now (mutex_ held).
    bool CanTake() const { return next_ < bands_ && next_ < written_ + int(slots_.size()); }

    // Takes the next band (mutex_ held, CanTake() true).
    int Take() {
        const int index = next_++;
        slots_[std::size_t(index) % slots_.size()].state = Band::State::Working;
        return index;
    }

    void Work() {
        std::unique_ptr<PieceDeflater> made;
        try {
            made = std::make_unique<PieceDeflater>(level_);
        } catch (const std::bad_alloc&) {
            return;  // one worker fewer: its bands are left to the others
        }
        PieceDeflater& deflater = *made;
        std::vector<std::uint8_t> rows;
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                slotFree_.wait(lock, [this] { return stop_ || next_ >= bands_ || CanTake(); });
                if (stop_ || next_ >= bands_) return;
                index = Take();
            }
            MakeInSlot(index, deflater, rows);
        }
    }

    std::string WriteBands(const PngSink& sink) {
        PieceDeflater deflater(level_);
        std::vector<std::uint8_t> rows;
        std::vector<std::uint8_t> chunk;
        std::uint32_t adler = 1;
        for (int k = 0; k < bands_; ++k) {
            Band& band = slots_[std::size_t(k) % slots_.size()];
            std::unique_lock<std::mutex> lock(mutex_);
            while (band.state != Band::State::Done && band.state != Band::State::Failed) {
                if (next_ == k) {  // no worker has taken it (or there are none): make it here
                    Take();
                    lock.unlock();
                    MakeInSlot(k, deflater, rows);
                    lock.lock();
                    continue;
                }
                bandMade_.wait(lock);
            }
            if (band.state == Band::State::Failed) return "not enough memory to encode the picture";
            chunk.swap(band.chunk);
            const std::uint32_t bandAdler = band.adler;
            const std::uint64_t bandSize = band.rawSize;
            std::uint32_t crc = band.crc;
            lock.unlock();

            adler = k == 0 ? bandAdler : Adler32Combine(adler, bandAdler, bandSize);
            if (k == bands_ - 1) {  // the stream's end: the Adler-32 of all rows
                std::uint8_t trailer[4];
                PutBig32(trailer, adler);
                chunk.insert(chunk.end(), trailer, trailer + 4);
                crc = libdeflate_crc32(crc, trailer, 4);
            }
            PutBig32(chunk.data(), std::uint32_t(chunk.size() - 8));
            AppendBig32(&chunk, crc);
            if (!sink(chunk.data(), chunk.size())) return "write failed";

            lock.lock();
            chunk.swap(band.chunk);  // its memory serves the slot's next band
            band.state = Band::State::Free;
            ++written_;
            lock.unlock();
            slotFree_.notify_one();
        }
        return "";
    }

    const PelArea pels_;
    const int level_;
    int bands_;
    const int rowsPerBand_;
    std::vector<Band> slots_;

    std::mutex mutex_;
    std::condition_variable bandMade_;  // a band made (or failed): for the writing thread
    std::condition_variable slotFree_;  // a band written, or stop_: for the workers
    int next_ = 0;     // the next band to take
    int written_ = 0;  // bands written
    bool stop_ = false;
};

// How many bands: about kBandBytes of filtered rows each, but two per
// thread while the rows and kMinBandBytes allow.
int BandCount(const PelArea& pels, int threads, int asked) {
    if (asked > 0) return std::min(asked, pels.height);
    const std::uint64_t bytes = (1 + 3 * std::uint64_t(pels.width)) * std::uint64_t(pels.height);
    const std::uint64_t bySize = (bytes + kBandBytes - 1) / kBandBytes;
    const std::uint64_t byThreads = std::min<std::uint64_t>(std::uint64_t(threads) * 2, bytes / kMinBandBytes);
    const std::uint64_t wanted = std::max<std::uint64_t>({bySize, byThreads, 1});
    return int(std::min<std::uint64_t>(wanted, std::uint64_t(pels.height)));
}

}  // namespace

std::string EncodePng(const PelArea& pels, const PngText* texts, std::size_t count, const PngOptions& options,
                      const PngSink& sink) {
    if (pels.width <= 0 || pels.height <= 0 || pels.pels == nullptr) return "the picture is empty";
    if (count > 0 && texts == nullptr) return "no text chunks given";
    for (std::size_t i = 0; i < count; ++i)
        if (!IsKeyword(texts[i].key)) return "a text chunk's keyword is not 1 to 79 printable characters";
    try {
        const std::vector<std::uint8_t> head = FileHead(pels.width, pels.height, texts, count);
        if (!sink(head.data(), head.size())) return "write failed";
        int threads = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
        threads = std::max(threads, 1);
        const int bands = BandCount(pels, threads, options.bands);
        threads = std::min(threads, bands);
        Encoder encoder(pels, options, threads, bands);
        if (std::string failure = encoder.Run(threads, sink); !failure.empty()) return failure;
        std::vector<std::uint8_t> end;
        AppendChunk(&end, "IEND", {});
        if (!sink(end.data(), end.size())) return "write failed";
    } catch (const std::bad_alloc&) {
        return "not enough memory to encode the picture";
    }
    return "";
}

bool WritePngFile(const PelArea& pels, int fd, const PngText* texts, std::size_t count, int* writeError,
                  std::string* reason, const PngOptions& options) {
    // A write to a pipe with no reader raises SIGPIPE in the thread that
    // writes: blocked here, so the write fails with EPIPE instead, and the
    // signal left pending by it is taken back below.
    sigset_t pipeSignal, before, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    int error = 0;
    const PngSink toFile = [fd, &error](const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    };
    const std::string failure = EncodePng(pels, texts, count, options, toFile);

    if (error == EPIPE && !wasPending) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    *writeError = error;
    if (!failure.empty() && error == 0) *reason = failure;
    return failure.empty();
}

}  // namespace plat
