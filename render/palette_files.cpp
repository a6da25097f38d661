/*
 * Turns palette text into gradient stops and installs the result in a colouring. SetPalette tries
 * the built-in names first and otherwise calls ReadPaletteFile, which loads the bytes, chooses a
 * format and hands the text to ParseMapText or ParseUgrText. Both parsers strip the edge marks,
 * reject blank and binary input, then collect stops in file order. Errors travel back as strings
 * inside PaletteRead: the parsers say what and where, ReadPaletteFile puts the path in front.
 * There is no shared state, and the colouring is written only after a gradient has been obtained.
 */
#include "render/palette_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <cstdio>

namespace {

// Tested before an entry is added, so a map of exactly 4096 entries is accepted and the next
// non-blank row with valid numbers fails.
constexpr std::size_t kMaxMapEntries = 4096;
constexpr std::size_t kMaxFileBytes = 1 << 20;
// One past the highest index, and also the divisor for positions, which therefore stay below 1:
// index 100 gives 0.25, index 399 gives 0.9975.
constexpr unsigned kUgrIndexEnd = 400;

// The parsers return this fresh result on an error instead of their own r, so stops gathered
// before the error never reach the caller.
PaletteRead Failure(std::string message) {
    PaletteRead r;
    r.error = std::move(message);
    return r;
}

// A fixed set of characters instead of isspace, which depends on the locale and is undefined for
// negative char values. BinaryJunk also relies on it to decide which control bytes are let
// through.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool AllBlank(std::string_view s) { return std::all_of(s.begin(), s.end(), Blank); }

// "" for text, else where the first control byte sits (a text file has
// none but tabs, line ends and form feeds; bytes from 0x80 are let through
// for comments in UTF-8 or a code page).
std::string BinaryJunk(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the < 0x20 test as
        // a control byte; the cast prevents that.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && !Blank(char(c))) || c == 0x7f) {
            char buffer[80];
            std::snprintf(buffer, sizeof buffer, "not a text file (byte 0x%02x at offset %zu)", c, i);
            return buffer;
        }
    }
    return "";
}

// The text proper: without a UTF-8 byte-order mark before it, and without
// the end-of-file mark (Ctrl+Z) that old DOS editors left after it.
std::string_view TextProper(std::string_view s) {
    // The result is a view into the caller's buffer, which has to outlive it. The mark at the
    // front goes first, so a file holding nothing else becomes empty and is reported as such.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    if (!s.empty() && s.back() == '\x1a') s.remove_suffix(1);
    return s;
}

// A whole number of decimal digits no larger than max; "" or the message
// for the value named what.
std::string WholeNumber(std::string_view token, unsigned long max, const std::string& what,
                        unsigned long& value) {
    // The sign is split off so that "-5" is reported as out of range instead of as not a number,
    // while "-0" passes as 0. value is written on success only.
    std::string shown = "'" + std::string(token) + "'";
    bool negative = !token.empty() && token[0] == '-';
    std::string_view digits = negative ? token.substr(1) : token;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return what + " " + shown + " is not a whole number";
    // Leading zeros aside, more than ten digits is out of range anyway.
    std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // For a token of zeros find_first_not_of gives npos, which min turns into the length:
    // significant is empty and v stays 0. With very long digit strings v may wrap, which is
    // defined for unsigned, and tooLarge rejects them whatever v became.
    unsigned long v = 0;
    bool tooLarge = significant.size() > 10;
    for (char c : significant) v = v * 10 + unsigned(c - '0');
    if (negative && !significant.empty()) tooLarge = true;
    if (tooLarge || v > max) return what + " " + shown + " is outside 0-" + std::to_string(max);
    value = v;
    return "";
}

std::string LinePrefix(std::size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

PaletteRead ParseMapText(std::string_view text) {
    text = TextProper(text);
    if (AllBlank(text)) return Failure("the file is empty");
    if (std::string junk = BinaryJunk(text); !junk.empty()) return Failure(junk);
    std::vector<std::uint32_t> colours;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end is taken whole and then empties text, which ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // Skipped lines are still counted, so the number in a message matches the line an editor
        // shows.
        if (AllBlank(line)) continue;
        std::uint32_t rgb = 0;
        std::size_t i = 0;
        for (const char* name : {"red", "green", "blue"}) {
            while (i < line.size() && Blank(line[i])) ++i;
            std::size_t start = i;
            while (i < line.size() && !Blank(line[i])) ++i;
            // An empty token means the line ran out before its third number.
            if (start == i)
                return Failure(LinePrefix(lineNumber) + "expected three numbers R G B, found '" +
                               std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1)) + "'");
            unsigned long v = 0;
            if (std::string e = WholeNumber(line.substr(start, i - start), 255, name, v); !e.empty())
                return Failure(LinePrefix(lineNumber) + e);
            // Each channel pushes the earlier ones up a byte: 255 128 0 goes 0xff, 0xff80,
            // 0xff8000.
            rgb = (rgb << 8) | std::uint32_t(v);
        }
        if (colours.size() == kMaxMapEntries)
            return Failure("more than " + std::to_string(kMaxMapEntries) + " entries");
        colours.push_back(rgb);
    }
    // Positions need the final number of entries, so stops are made only after the last line: four
    // entries land at 0, 0.25, 0.5 and 0.75, and the last quarter blends back into the first.
    PaletteRead r;
    r.gradient.blend = Blend::Linear;
    for (std::size_t i = 0; i < colours.size(); ++i)
        r.gradient.stops.push_back({double(i) / double(colours.size()), colours[i]});
    return r;
}

namespace {

// The tokens of a .ugr entry's body: words split at blanks, a quoted value
// kept whole with its key (key="two words"), comments dropped.
std::vector<std::string> UgrTokens(std::string_view body) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < body.size()) {
        if (Blank(body[i])) {
            ++i;
            continue;
        }
        if (body[i] == ';') {
            while (i < body.size() && body[i] != '\n') ++i;
            continue;
        }
        std::string token;
        // Quotes may open in the middle of a word, so title="Red sky" stays one token, quotes
        // included. A quote that is never closed runs to the end of the body.
        while (i < body.size() && !Blank(body[i])) {
            if (body[i] == '"') {
                token += body[i++];
                while (i < body.size() && body[i] != '"') token += body[i++];
                if (i < body.size()) token += body[i++];
            } else {
                token += body[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Only a matching pair around the whole value is removed; a lone quote stays.
std::string Unquoted(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

// Text with the comments outside quotes left out.
std::string WithoutComments(std::string_view s) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Quotes inside a comment never get here, because the skip below passes over them, so they
        // cannot flip the state for the text that follows.
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == ';' && !quoted) {
            while (i < s.size() && s[i] != '\n') ++i;
            // The line end is put back because the loop's ++i steps over it; without it the words
            // on either side of the comment could run together.
            if (i < s.size()) out += '\n';
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

PaletteRead ParseUgrText(std::string_view original) {
    original = TextProper(original);
    if (AllBlank(original)) return Failure("the file is empty");
    if (std::string junk = BinaryJunk(original); !junk.empty()) return Failure(junk);
    // Comments go before the braces are looked for, so a brace inside a comment cannot be taken
    // for the start or end of the gradient.
    std::string text = WithoutComments(original);
    std::size_t open = text.find('{');
    if (open == std::string::npos) {
        if (AllBlank(text)) return Failure("the file holds only comments");
        return Failure("no gradient: expected name { gradient: ... }");
    }
    std::string name(text.substr(0, open));
    // With a blank name find_first_not_of returns npos and this erases everything; the next line
    // then computes npos + 1 = 0 and erases nothing more.
    name.erase(0, name.find_first_not_of(" \t\r\n"));
    name.erase(name.find_last_not_of(" \t\r\n") + 1);
    std::string shown = name.empty() ? "the first gradient" : "gradient '" + name + "'";
    std::size_t close = text.find('}', open + 1);
    if (close == std::string::npos) return Failure(shown + " has no closing brace");

    PaletteRead r;
    r.gradient.blend = Blend::Linear;
    // pending means an index has been read and waits for its color. sawGradient stays set after
    // the section ends, so a missing section and an empty one get different messages.
    bool inGradient = false, sawGradient = false, pending = false;
    unsigned long index = 0;
    for (const std::string& token : UgrTokens(std::string_view(text).substr(open + 1, close - open - 1))) {
        // The first '=' splits the token, so a title may contain more of them.
        std::size_t eq = token.find('=');
        if (eq == std::string::npos) {
            if (!token.empty() && token.back() == ':') {
                if (token == "gradient:") {
                    inGradient = sawGradient = true;
                } else {
                    // Another section's index= pairs would otherwise be added as colour stops.
                    inGradient = false;
                }
            }
            continue;
        }
        if (!inGradient) continue;
        std::string key = token.substr(0, eq);
        std::string value = token.substr(eq + 1);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (key == "title") {
            r.title = Unquoted(value);
        } else if (key == "smooth") {
            std::string v = Unquoted(value);
            r.gradient.blend = (v == "yes" || v == "1" || v == "true") ? Blend::Smooth : Blend::Linear;
        } else if (key == "index") {
            // Two indexes in a row are an error; overwriting the first would silently lose a stop.
            if (pending) return Failure(shown + ": index=" + std::to_string(index) + " has no color");
            if (std::string e = WholeNumber(value, kUgrIndexEnd - 1, "index", index); !e.empty())
                return Failure(shown + ": " + e);
            pending = true;
        } else if (key == "color") {
            if (!pending) return Failure(shown + ": color=" + value + " has no index before it");
            unsigned long bgr = 0;
            if (std::string e = WholeNumber(value, 0xffffff, "color", bgr); !e.empty())
                return Failure(shown + ": " + e);
            // Swaps the outer bytes and keeps green: color=255 is 0x0000ff in the file and becomes
            // 0xff0000, pure red.
            std::uint32_t rgb = std::uint32_t(((bgr & 0xff) << 16) | (bgr & 0xff00) | ((bgr >> 16) & 0xff));
            r.gradient.stops.push_back({double(index) / kUgrIndexEnd, rgb});
            pending = false;
        }
    }
    // Catches an index left without its color at the end of the body, or cut off by the start of
    // another section.
    if (pending) return Failure(shown + ": index=" + std::to_string(index) + " has no color");
    if (!sawGradient) return Failure(shown + " has no gradient: section");
    if (r.gradient.stops.empty()) return Failure(shown + " has no colours (index=N color=D pairs)");
    // A Gradient needs ascending positions, and the file may list them in another order. The sort
    // must be stable: two stops with the same index form a hard edge, and their file order decides
    // which colour lies on which side.
    std::stable_sort(r.gradient.stops.begin(), r.gradient.stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    return r;
}

PaletteRead ReadPaletteFile(const std::string& path) {
    // Binary mode keeps line ends and a Ctrl+Z as they are in the file; the parsers deal with
    // both.
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure(path + ": cannot be opened");
    std::string text;
    char buffer[65536];
    // The last, shorter read sets the fail state but still delivers bytes, so gcount keeps the
    // loop going for them. Checking the size after each block stops an oversized file at most one
    // buffer past the limit.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, std::size_t(in.gcount()));
        if (text.size() > kMaxFileBytes) return Failure(path + ": larger than 1 MB, not a palette file");
    }
    if (in.bad()) return Failure(path + ": cannot be read");
    std::string extension;
    // A '/' after the last dot means the dot belongs to a directory: "sets.ugr/fire" has no
    // extension.
    if (std::size_t dot = path.find_last_of('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
        extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // A known extension outranks the content, so a .map file with a brace is still read as a map;
    // sky.txt is judged by its brace.
    bool ugr = extension == "ugr" || (extension != "map" && text.find('{') != std::string::npos);
    PaletteRead r = ugr ? ParseUgrText(text) : ParseMapText(text);
    if (!r.error.empty()) r.error = path + ": " + r.error;
    return r;
}

std::string SetPalette(Colouring& colouring, const std::string& nameOrPath) {
    // Built-in names win, so a file called just "classic" is not reached by that bare name.
    if (const Gradient* builtIn = BuiltInGradient(nameOrPath)) {
        colouring.palette = nameOrPath;
        colouring.gradient = *builtIn;
        return "";
    }
    PaletteRead r = ReadPaletteFile(nameOrPath);
    if (!r.error.empty()) {
        // Opening the path again separates two cases: a file that opens but does not parse keeps
        // its own message, while a name that cannot be opened is probably mistyped and gets the
        // list of built-ins.
        std::ifstream probe(nameOrPath);
        if (probe) return r.error;
        std::string names;
        for (const std::string& name : BuiltInPaletteNames()) names += (names.empty() ? "" : ", ") + name;
        return "'" + nameOrPath + "' is neither a built-in palette (" + names + ") nor a palette file";
    }
    // The path is stored only as the palette's name; the colours are moved in beside it, so
    // drawing does not need the file again.
    colouring.palette = nameOrPath;
    colouring.gradient = std::move(r.gradient);
    return "";
}
