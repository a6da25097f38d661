// Reading the command line: each option and its values, with one message
// that names the option and says what is wrong with it.
#include "window/core/command_line.h"

#include "render/engine_threads.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "render/palette.h"
#include "render/palette_files.h"
#include "view/location.h"
#include "view/real_text.h"
#include "render/engine_threads.h"

// Control bytes, DEL and the backslash become visible escapes, so an argument quoted in an error
// message cannot break its line. Doubling the backslash keeps a real newline (\n) distinct from a
// typed backslash and n (\\n). Byte 0x1B becomes \x1b: its high four bits give 1, its low four
// give b. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole.
std::string EscapedText(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the c < 0x20 test and
        // index kHex before its start; the unsigned copy prevents both.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        else out += ch;
    }
    return out;
}

namespace {

std::string Quoted(std::string_view text) { return "\"" + EscapedText(text) + "\""; }

// A whole number with nothing around it; nullopt if the text is not one.
// Too large for an int counts as a number out of every range.
std::optional<long long> WholeNumber(std::string_view text) {
    long long value = 0;
    const char* const end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of end and
    // is refused. It skips no blanks and takes no plus sign, so " 5" and "+5" are refused too.
    if (text.empty() || ptr != end) return std::nullopt;
    // On overflow value is still 0, so a substitute carries the sign instead: -1 lies below the
    // callers' lower limits, which are 1 or more, and 2^62 lies above any int limit.
    if (ec == std::errc::result_out_of_range) return text[0] == '-' ? -1 : (1LL << 62);
    if (ec != std::errc()) return std::nullopt;
    return value;
}

// Walks argv once, with next_ as the cursor that Option and Value both advance, and collects the
// result in line_. A mistake is recorded there by Fail, which ends the walk. Checks that involve
// two options wait until every argument has been read, so options may come in any order. The
// cursor and flags are never reset, so one Reader serves one Read.
class Reader {
public:
    Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    CommandLine Read() {
        // The walk ends at the first mistake, so that is the one reported. It also means "--bogus
        // --help" gives the error, while "--help --bogus" gives the help.
        while (next_ < argc_ && line_.action != CommandLine::Action::Error) {
            const std::string_view arg = argv_[next_++];
            // Returning at once skips the rest of the arguments and the checks after the loop, so
            // a lone --center before --help is not reported.
            if (arg == "--help" || arg == "-h") {
                line_.action = CommandLine::Action::Help;
                return line_;
            }
            if (arg == "--version") {
                line_.action = CommandLine::Action::Version;
                return line_;
            }
            Option(arg);
        }
        // A mistake in the last argument also ends the loop by running out of arguments. Without
        // this return the checks below could replace its message with their own.
        if (line_.action == CommandLine::Action::Error) return line_;
        if (sizeGiven_ && line_.renderFile.empty()) return Fail("--size", "is for --render only");
        // The flags differ when just one of the pair has been given since the last --view or
        // --location, each of which clears both. So "--center 0 0 --view -2 1 -1 1 --zoom 4" fails
        // here: --view dropped the centre, and only the zoom came after it.
        if (centre_ != zoom_) return Fail(centre_ ? "--center" : "--zoom", "needs --center RE IM and --zoom Z together");
        // Both flags still set means no --view or --location came after either of the pair, so the
        // centre replaces whatever kind an earlier option chose.
        if (centre_ && zoom_) {
            line_.haveView = true;
            line_.start.kind = StartRequest::Kind::kCentre;
        }
        if (!line_.renderFile.empty()) line_.action = CommandLine::Action::Render;
        return line_;
    }

private:
    // Only records the mistake; the caller must still return by itself. The copy it returns lets
    // Read fail in one statement, and Option and its helpers ignore it.
    CommandLine Fail(std::string_view option, const std::string& reason) {
        line_.action = CommandLine::Action::Error;
        line_.error = std::string(option) + ": " + reason;
        return line_;
    }

    // The value of an option: after "=" in the same argument, or the next
    // argument. nullopt (and the error set) if there is none.
    std::optional<std::string> Value(std::string_view name, std::optional<std::string_view> inline_,
                                     const char* what) {
        // "--name=" with nothing after it is refused here, but an empty separate argument is
        // returned as an empty string for the caller to judge.
        if (inline_) {
            if (inline_->empty()) {
                Fail(name, std::string("needs ") + what);
                return std::nullopt;
            }
            return std::string(*inline_);
        }
        if (next_ >= argc_) {
            Fail(name, std::string("needs ") + what);
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so a value that starts with a minus
        // sign, such as -0.5, is not mistaken for an option.
        return std::string(argv_[next_++]);
    }

    // A whole number from lo to hi for the option.
    std::optional<int> Count(std::string_view name, std::optional<std::string_view> inline_, int lo,
                             int hi) {
        const std::optional<std::string> text = Value(name, inline_, "a number");
        if (!text) return std::nullopt;
        const std::optional<long long> n = WholeNumber(*text);
        if (!n) {
            Fail(name, Quoted(*text) + " is not a whole number");
            return std::nullopt;
        }
        // The comparison is made in long long, before the cast below, so the 2^62 that stands for
        // an overflowing number is refused rather than narrowed.
        if (*n < lo || *n > hi) {
            // The text goes in without Quoted: WholeNumber has accepted it, so it holds nothing
            // but digits and perhaps a minus sign.
            Fail(name, *text + " is not from " + std::to_string(lo) + " to " + std::to_string(hi));
            return std::nullopt;
        }
        return int(*n);
    }

    // Finds the option by its full name and stores its value in line_ or in the flags and
    // colouring that Read and later options use. Each branch reports its own mistakes through
    // Fail.
    void Option(std::string_view arg) {
        std::string_view name = arg;
        std::optional<std::string_view> inline_;
        if (arg.substr(0, 2) == "--") {
            // Splits at the first "=", so a value may hold more of them: "--render=a=b.png" names
            // the file "a=b.png". Arguments without the leading "--" are never split.
            if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inline_ = arg.substr(eq + 1);
            }
        }
        if (name == "--view") {
            if (inline_) {
                Fail(name, "takes four numbers as separate arguments: --view XL XR YB YT");
                return;
            }
            Region& r = line_.start.region;
            BigFloat* const bounds[4] = {&r.xLeft, &r.xRight, &r.yBottom, &r.yTop};
            std::string texts[4];
            for (int i = 0; i < 4; ++i) {
                if (next_ >= argc_) {
                    Fail(name, "needs four numbers: --view XL XR YB YT");
                    return;
                }
                texts[i] = argv_[next_++];
                // This reading only checks the number, so that the message names the first bad
                // argument; the value kept comes from ReadBounds below.
                const std::optional<BigFloat> value = ReadReal(texts[i]);
                if (!value || !std::isfinite(value->ToDouble())) {
                    Fail(name, Quoted(texts[i]) + " is not a number");
                    return;
                }
            }
            // All four at one precision (view/real_text.h: ReadBounds).
            const std::string_view views[4] = {texts[0], texts[1], texts[2], texts[3]};
            BigFloat read[4];
            int bad = 0;
            if (!ReadBounds(views, 64, read, &bad)) {
                Fail(name, Quoted(texts[bad]) + " is not a number");
                return;
            }
            for (int i = 0; i < 4; ++i) *bounds[i] = read[i];
            // Compares the BigFloats, because the edges of a very deep view can differ and still
            // round to the same double. Only equal edges are refused; reversed ones pass, and the
            // width below is taken as absolute.
            if (Compare(r.xLeft, r.xRight) == 0) {
                Fail(name, "the view has no width");
                return;
            }
            if (Compare(r.yBottom, r.yTop) == 0) {
                Fail(name, "the view has no height");
                return;
            }
            const double width = std::fabs(r.xRight.ToDouble() - r.xLeft.ToDouble());
            const double height = std::fabs(r.yTop.ToDouble() - r.yBottom.ToDouble());
            // The negated test refuses a width that is not a number as well as one too large.
            // Finite edges can still overflow: -1e308 and 1e308 give an infinite width, which is
            // refused here.
            if (!(width <= kWidestView && height <= kWidestView)) {
                Fail(name, "the view is wider than the program reaches (1e6)");
                return;
            }
            line_.haveView = true;
            line_.start.kind = StartRequest::Kind::kRegion;
            // Forgets an earlier --center or --zoom, so the later request wins and a half-given
            // pair before it is no mistake.
            centre_ = zoom_ = false;
        } else if (name == "--center") {
            if (inline_) {
                Fail(name, "takes two numbers as separate arguments: --center RE IM");
                return;
            }
            BigFloat* const parts[2] = {&line_.start.re, &line_.start.im};
            for (BigFloat* part : parts) {
                if (next_ >= argc_) {
                    Fail(name, "needs two numbers: --center RE IM");
                    return;
                }
                const std::string text = argv_[next_++];
                const std::optional<BigFloat> value = ReadReal(text);
                if (!value || !std::isfinite(value->ToDouble())) {
                    Fail(name, Quoted(text) + " is not a number");
                    return;
                }
                *part = *value;
            }
            // Only the flag is set: kind and haveView wait for Read, which knows whether --zoom
            // came too.
            centre_ = true;
        } else if (name == "--julia") {
            if (inline_) {
                Fail(name, "takes two numbers as separate arguments: --julia RE IM");
                return;
            }
            double* const parts[2] = {&line_.start.juliaRe, &line_.start.juliaIm};
            for (double* part : parts) {
                if (next_ >= argc_) {
                    Fail(name, "needs two numbers: --julia RE IM");
                    return;
                }
                const std::string text = argv_[next_++];
                const std::optional<BigFloat> value = ReadReal(text, 53);
                if (!value || !std::isfinite(value->ToDouble())) {
                    Fail(name, Quoted(text) + " is not a number");
                    return;
                }
                *part = value->ToDouble();
            }
            // Leaves kind and the centre and zoom flags alone, so a Julia constant combines with a
            // view option given before or after it.
            line_.start.julia = true;
            line_.haveView = true;
        } else if (name == "--zoom") {
            const std::optional<std::string> text = Value(name, inline_, "a number");
            if (!text) return;
            const std::optional<BigFloat> value = ReadReal(*text);
            // Only the sign is tested. Unlike the coordinates, the zoom need not fit a double, so
            // a very deep one is kept as a BigFloat.
            if (!value || value->Sign() <= 0) {
                Fail(name, Quoted(*text) + " is not a positive number");
                return;
            }
            line_.start.zoom = *value;
            zoom_ = true;
        } else if (name == "--location") {
            const std::optional<std::string> file = Value(name, inline_, "a file name");
            if (!file) return;
            // Binary mode keeps the bytes as they are, which a PNG file needs where text mode
            // would translate line ends.
            std::ifstream in(*file, std::ios::binary);
            std::ostringstream text;
            if (in) text << in.rdbuf();
            // An empty file is not caught here: copying nothing sets the fail bit of text, not of
            // in, so the empty text goes on to ParseLocation.
            if (!in) {
                Fail(name, Quoted(*file) + " cannot be read");
                return;
            }
            // Checked now with a stand-in height; read again for the real one.
            View probe;
            std::string message;
            if (!ParseLocation(LocationTextOf(text.str()), 1000, View{}, &probe, &message)) {
                Fail(name, *file + ": " + message);
                return;
            }
            line_.start.kind = StartRequest::Kind::kLocation;
            // The text is kept, not the probe, because the view depends on the picture's height,
            // which is not known yet.
            line_.start.location = LocationTextOf(text.str());
            line_.haveView = true;
            centre_ = zoom_ = false;
        } else if (name == "--iterations") {
            if (auto n = Count(name, inline_, 1, 1000000000)) line_.iterations = *n;
        } else if (name == "--colors") {
            const std::optional<std::string> text = Value(name, inline_, "2, 16 or 256");
            if (!text) return;
            const std::optional<long long> n = WholeNumber(*text);
            // An overflowing number needs no case of its own, since neither -1 nor 2^62 is one of
            // the three values.
            if (!n || (*n != 2 && *n != 16 && *n != 256)) {
                Fail(name, Quoted(*text) + " is not 2, 16 or 256");
                return;
            }
            line_.colors = int(*n);
        } else if (name == "--render") {
            if (auto file = Value(name, inline_, "a file name")) {
                // Reached by an empty separate argument, as Value has already refused "--render=".
                // An empty name must not be stored, because Read takes an empty renderFile to mean
                // that --render was not given.
                if (file->empty()) Fail(name, "needs a file name, not an empty one");
                else line_.renderFile = *file;
            }
        } else if (name == "--size") {
            const std::optional<std::string> text = Value(name, inline_, "a size WxH");
            if (text) Size(*text);
        } else if (name == "--palette" || name == "--density" || name == "--offset") {
            // These three, and --distance, change one shared colouring_, so they add up in any
            // order: "--density 8 --palette fire" passes through here twice.
            const std::optional<std::string> text =
                Value(name, inline_, name == "--palette" ? "a palette's name or file" : "a number");
            if (!text) return;
            std::string message;
            if (name == "--palette") {
                message = SetPalette(colouring_, *text);
            } else {
                const std::optional<BigFloat> v = ReadReal(*text, 53);
                const double d = v ? v->ToDouble() : 0;
                // v is tested first, so the 0 that d holds for unreadable text is never judged as
                // a value. An offset may be any finite number; only the density has a range.
                if (!v || !std::isfinite(d) || (name == "--density" && !(d >= kDensityMin && d <= kDensityMax)))
                    message = Quoted(*text) + (name == "--density" ? " is not a density from 0.001 to 1e12"
                                                                  : " is not a number");
                else if (name == "--density")
                    colouring_.density = d;
                else
                    colouring_.offset = d;
            }
            if (!message.empty()) {
                Fail(name, message);
                return;
            }
            // Written anew from the whole colouring after each such option, so the last one leaves
            // the complete text. With none of them given it is never set, and the client then
            // keeps the view's own colouring.
            line_.colouring = ColouringText(colouring_);
        } else if (name == "--no-notice") {
            if (inline_) {
                Fail(name, "takes no value");
                return;
            }
            line_.noNotice = true;
        } else if (name == "--distance") {
            if (inline_) {
                Fail(name, "takes no value");
                return;
            }
            colouring_.distance = true;
            line_.colouring = ColouringText(colouring_);
        } else if (name == "--threads") {
            if (auto n = Count(name, inline_, 1, kMaxThreads)) line_.threads = *n;
        } else if (name == "--supersample") {
            if (auto n = Count(name, inline_, 1, kMaxAntialias)) line_.supersample = *n;
        } else if (name.substr(0, 1) == "-") {
            // Names must match in full, so an abbreviation such as --iter ends here, and so does
            // "--help=x", since Read compares the whole argument. The message shows the name
            // without its "=" part.
            Fail(EscapedText(name), "unknown option (see --help)");
        } else {
            // An empty argument also lands here, because it has no first character to compare, and
            // is shown as a pair of quotes.
            Fail(Quoted(arg), "unexpected argument (see --help)");
        }
    }

    void Size(const std::string& text) {
        // In "1920x1080" the x at index 4 splits the text into 1920 and 1080. With a second x, as
        // in "10x20x30", the right part "20x30" is not a whole number and the size is refused.
        // With no x both sides stay empty.
        const std::size_t x = text.find_first_of("xX");
        std::optional<long long> cx, cy;
        if (x != std::string::npos) {
            cx = WholeNumber(std::string_view(text).substr(0, x));
            cy = WholeNumber(std::string_view(text).substr(x + 1));
        }
        if (!cx || !cy) {
            Fail("--size", Quoted(text) + " is not WIDTHxHEIGHT");
            return;
        }
        // Tested as long long before the casts below, so a side too long for an int is refused,
        // not cut down.
        if (*cx < 1 || *cy < 1 || *cx > kMaxPictureSide || *cy > kMaxPictureSide) {
            Fail("--size", text + ": width and height must be from 1 to " +
                               std::to_string(kMaxPictureSide));
            return;
        }
        line_.cx = int(*cx);
        line_.cy = int(*cy);
        sizeGiven_ = true;
    }

    int argc_;
    const char* const* argv_;
    // Index of the first argument not yet read; it starts at 1 to pass over the program's name.
    int next_ = 1;
    bool sizeGiven_ = false;
    bool centre_ = false, zoom_ = false;
    Colouring colouring_ = DefaultColouring();
    CommandLine line_;
};

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) { return Reader(argc, argv).Read(); }

std::string UsageText() {
    // The engine's own default, as it would start now (KORVIDAX_THREADS
    // included), so that the text cannot fall behind the code.
    char szThreads[512];
    // Only this paragraph is formatted, so a percent sign elsewhere in the text would need no
    // doubling. The range 1 to 256 is plain text while the parser checks kMaxThreads: change them
    // together.
    std::snprintf(szThreads, sizeof szThreads,
                  "  --threads N          the number of computing threads, the render thread\n"
                  "                       among them, 1 to 256 (default: KORVIDAX_THREADS if\n"
                  "                       set, else one for each hardware thread and at least\n"
                  "                       three; %d here)\n",
                  EngineThreads());
    // The std::string in the middle is what makes the additions work, as two bare literals cannot
    // be added. Limits, defaults and palette names are typed in by hand here, so a change to the
    // parser's constants must be repeated in this text.
    return "Usage: korvidax [OPTION]...\n"
           "View the Mandelbrot set in a window, or render a picture of it to a PNG file.\n"
           "\n"
           "  --view XL XR YB YT   the first picture shows real parts XL to XR and\n"
           "                       imaginary parts YB to YT (default -2.25 1.75 -1.5 1.5),\n"
           "                       fitted to the picture with square pels\n"
           "  --center RE IM       the first picture's centre, with --zoom Z: an imaginary\n"
           "  --zoom Z             range 4/Z high (numbers of any length)\n"
           "  --location FILE      the first view from a location file (Re:, Im:, Zoom:,\n"
           "                       Iterations: lines) or a PNG file this program saved\n"
           "  --julia RE IM        the Julia set of the constant RE + IM i\n"
           "  --iterations N       the iteration limit, 1 to 1000000000 (default 500)\n"
           "  --colors 2|16|256    the number of colours, as far as the display offers\n"
           "                       them (default: the most it offers)\n"
           "  --render FILE.png    no window: compute the picture and write it to FILE.png\n"
           "                       (FILE.exr: OpenEXR with each pel's count N, smooth\n"
           "                       fraction NF and, with --distance, distance DE)\n"
           "  --size WxH           the picture's size for --render, each side 1 to 32767\n"
           "                       (default 1920x1080)\n"
           "  --palette NAME|FILE  colour with a palette: a built-in one (classic, grey,\n"
           "                       fire, ocean, sunset, forest, ice, rainbow, neon,\n"
           "                       copper) or a .map or .ugr file\n"
           "  --density D          iterations per cycle of the palette (default 32)\n"
           "  --offset O           where in the palette counts start, in cycles\n"
           "  --distance           shade the palette's colours by the distance estimate,\n"
           "                       so thin filaments show as lines (View > Boundary\n"
           "                       Detail; the classic palette unless --palette)\n"
           "  --no-notice          no \"The image is completed.\" box (a note in the\n"
           "                       status line instead; View > Completion Notice)\n"
           + std::string(szThreads) +
           "  --supersample N      antialias with N x N points per pel where the picture\n"
           "                       can alias, 2 to 4; 1 is off (default; View > Antialias)\n"
           "  --help               show this text and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 if the picture cannot be written or the display\n"
           "cannot be opened, 2 for a mistake on the command line.\n";
}
