/*
 * Writes a view as "Key: value" lines and reads such text back. The zoom stands for the scale only
 * together with the image height, so both directions need the same cy to give the same scale.
 * Reading first collects the words of each field, then settles scale, precision and centre in that
 * order, then checks the optional values; the result grows in a local view that is handed over
 * only after the last check. LocationTextOf supplies the text from a file's bytes, in the form
 * that ParseLocation takes.
 */
#include "view/location.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "view/real_text.h"

namespace {

// Folds only the ASCII letters A to Z, so the match does not depend on the locale.
bool SameKey(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
        if (c != d) return false;
    }
    return true;
}

std::optional<unsigned long long> Whole(std::string_view s) {
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text: "12x" stops early, a sign or blank is no digit, and a
    // value too large for the type sets ec.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> Double(std::string_view s) {
    std::optional<BigFloat> v = ReadReal(s, 53);
    if (!v) return std::nullopt;
    return v->ToDouble();
}

}  // namespace

std::string FormatLocation(const View& view, int cy) {
    std::string out;
    out += "Re: " + ShortestText(view.re) + "\n";
    out += "Im: " + ShortestText(view.im) + "\n";
    out += "Zoom: " + ShortestText(ZoomOf(view, cy)) + "\n";
    out += "Iterations: " + std::to_string(view.iterations) + "\n";
    out += "Colors: " + std::to_string(view.colors) + "\n";
    if (!view.colouring.empty()) out += "Colouring: " + view.colouring + "\n";
    if (view.fractal == Fractal::kJulia) {
        // The constant's parts are doubles, so 53 bits hold them exactly and the text is just long
        // enough for Double to read the same values: 0.1 is written as "0.1".
        out += "Julia: " + ShortestText(BigFloat(view.juliaRe, 53)) + " " +
               ShortestText(BigFloat(view.juliaIm, 53)) + "\n";
    }
    // When the line is left out, the base given to ParseLocation decides the antialiasing.
    if (view.antialias > 1) out += "Antialias: " + std::to_string(view.antialias) + "\n";
    return out;
}

bool ParseLocation(std::string_view text, int cy, const View& base, View* pview, std::string* pmessage) {
    if (text.find('\0') != std::string_view::npos) {
        *pmessage = "This is not a location: it is not a text file.";
        return false;
    }
    // Words separated by blanks or line ends; a word "Key:" starts a field
    // whose value is the words up to the next such word. So the lines of a
    // location file and a location folded onto one line read the same.
    std::optional<std::string> re, im, zoom, iterations, colors, julia, colouring, antialias;
    // The field that takes the next words. It is null before the first key and after an unknown
    // one, so the words there are dropped.
    std::optional<std::string>* field = nullptr;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
        // Blanks at the end of the text leave an empty word, which ends the loop.
        if (j == i) break;
        std::string_view word = text.substr(i, j - i);
        i = j;
        // The colon must end the word and have something before it: "Re:-0.5" without a blank is
        // not a key but a word of the current field.
        if (word.size() > 1 && word.back() == ':') {
            const std::string_view key = word.substr(0, word.size() - 1);
            field = SameKey(key, "Re") ? &re : SameKey(key, "Im") ? &im : SameKey(key, "Zoom") ? &zoom
                  : SameKey(key, "Iterations") ? &iterations : SameKey(key, "Colors") ? &colors
                  : SameKey(key, "Julia") ? &julia : SameKey(key, "Colouring") ? &colouring
                  : SameKey(key, "Antialias") ? &antialias : nullptr;
            // Starting from an empty string makes the last of several equal keys win. A key
            // without a value counts as given, so a bare "Iterations:" is an error, not a missing
            // field.
            if (field != nullptr) *field = std::string();
            continue;
        }
        if (field == nullptr) continue;
        // One blank joins the words however they were spaced, which the split of the Julia value
        // relies on. ReadReal takes no blank inside a number, so "Re: 1 2" fails.
        if (!(*field)->empty()) **field += ' ';
        **field += word;
    }
    if (!re || !im || !zoom) {
        *pmessage = "This is not a location: it needs the lines Re:, Im: and Zoom:.";
        return false;
    }
    // Without a precision given, ReadReal takes enough bits for every digit of the zoom.
    const std::optional<BigFloat> z = ReadReal(*zoom);
    if (!z || z->Sign() <= 0) {
        *pmessage = "The zoom \"" + std::string(*zoom) + "\" is not a positive number.";
        return false;
    }
    // The scale first: it sets the precision the centre is read with.
    View v = base;
    v.scale = ScaleOfZoom(*z, cy, z->Precision());
    // The text has no key for mirroring, so the result is unflipped even when base is flipped.
    v.flipX = v.flipY = false;
    const std::optional<BigFloat> r0 = ReadReal(*re), i0 = ReadReal(*im);
    if (!r0 || !i0) {
        *pmessage = "The centre \"" + std::string(!r0 ? *re : *im) + "\" is not a number.";
        return false;
    }
    // Only the exponents of these first readings count. A centre below 2 in size and a scale with
    // exponent -100 give 1 + 100 + 96 = 197 bits. The centre is then read again from its text,
    // because widening r0 would keep its earlier rounding error.
    const long prec = ViewPrecision(*r0, *i0, v.scale);
    v.re = ReadReal(*re, prec).value();
    v.im = ReadReal(*im, prec).value();
    v.scale = ScaleOfZoom(*z, cy, prec);
    // Exponent gives 0 for a zero scale, so TooDeep alone would let through a scale that
    // underflowed to zero.
    if (TooDeep(v) || !v.scale.IsFinite() || v.scale.IsZero()) {
        *pmessage = "The zoom \"" + std::string(*zoom) + "\" is deeper than this program reaches.";
        return false;
    }
    if (iterations) {
        const std::optional<unsigned long long> n = Whole(*iterations);
        // The range is checked on the wide integer, before the cast below could cut off high bits.
        if (!n || *n < 1 || *n > kMaxIterations) {
            *pmessage = "The iterations \"" + std::string(*iterations) + "\" are not a whole number from 1 to " +
                        std::to_string(kMaxIterations) + ".";
            return false;
        }
        v.iterations = std::uint32_t(*n);
    }
    if (colors) {
        const std::optional<unsigned long long> n = Whole(*colors);
        if (!n || (*n != 2 && *n != 16 && *n != 256)) {
            *pmessage = "The colors \"" + std::string(*colors) + "\" are not 2, 16 or 256.";
            return false;
        }
        v.colors = std::int16_t(*n);
    }
    if (julia) {
        // Splits at the first blank. A third word stays in the second part, where ReadReal refuses
        // it; a single word leaves both numbers unset.
        const std::size_t sp = julia->find(' ');
        std::optional<double> jr, ji;
        if (sp != std::string::npos) {
            jr = Double(std::string_view(*julia).substr(0, sp));
            ji = Double(std::string_view(*julia).substr(sp + 1));
        }
        if (!jr || !ji) {
            *pmessage = "The Julia constant \"" + std::string(*julia) + "\" is not two numbers.";
            return false;
        }
        v.fractal = Fractal::kJulia;
        v.juliaRe = *jr;
        v.juliaIm = *ji;
    } else {
        v.fractal = Fractal::kMandelbrot;
    }
    // Copied unchecked; an empty value clears base's colouring and leaves the colour mode alone.
    if (colouring) v.colouring = *colouring;
    if (antialias) {
        const std::optional<unsigned long long> n = Whole(*antialias);
        if (!n || *n < 1 || *n > unsigned(kMaxAntialias)) {
            *pmessage = "The antialiasing \"" + std::string(*antialias) + "\" is not a whole number from 1 to " +
                        std::to_string(kMaxAntialias) + ".";
            return false;
        }
        v.antialias = std::uint8_t(*n);
    }
    *pview = Normalised(v);
    return true;
}

std::string LocationTextOf(std::string_view bytes) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    // A file shorter than 8 bytes gives a shorter piece, which cannot match, and so counts as
    // text.
    if (bytes.substr(0, 8) != std::string_view(kSignature, 8)) return std::string(bytes);
    // Chunks: a 4-byte big-endian length, a 4-byte type, the data, a CRC.
    std::size_t at = 8;
    // 12 bytes are the length, type and CRC of a chunk without data. With that many left, the
    // header reads stay in range and the subtraction below cannot wrap.
    while (at + 12 <= bytes.size()) {
        // char may be signed; without the cast to unsigned char, a byte of 0x80 or more would
        // spread ones into the higher bits.
        const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const std::string_view type = bytes.substr(at + 4, 4);
        // Compared by subtraction so that a huge length cannot overflow a sum. With 100 bytes and
        // at = 8, up to 80 bytes of data fit.
        if (length > bytes.size() - at - 12) break;
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "tEXt") {
            const std::size_t nul = data.find('\0');
            // A tEXt chunk holds a keyword, a NUL and the text; other keywords are passed over.
            if (nul != std::string_view::npos && data.substr(0, nul) == "Location")
                return std::string(data.substr(nul + 1));
        }
        if (type == "IEND") break;
        at += 12 + std::size_t(length);
    }
    return "";
}
