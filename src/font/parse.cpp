// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the source form: one pass over the lines, then the checks that need
// the whole file (every glyph and code present, names resolved).
#include "font.h"

#include <charconv>
#include <map>
#include <optional>

namespace tolu::font {
namespace {

// Builds a Font from source text and throws an Error with file and line at the first thing wrong.
// The text is cut into trimmed lines, and a line's first character or first word picks the code
// that takes it. Glyphs go into the font as they come, while key and compose lines are kept with
// their glyph names unresolved until the last line is in, so they may stand before the glyphs they
// name. Which glyph is open and how many rows it has is state shared by the handlers, so rows must
// follow their glyph line.
std::string_view trim(std::string_view s) {
    const char* blank = " \t\r\n";
    std::size_t first = s.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// The views returned point into the caller's text and live no longer than it does. A run of blanks
// counts as one gap, so "key  33 a b" gives four words; blank input gives none.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t start = s.find_first_not_of(" \t");
        if (start == std::string_view::npos) return out;
        s.remove_prefix(start);
        std::size_t end = s.find_first_of(" \t");
        out.push_back(s.substr(0, end));
        if (end == std::string_view::npos) return out;
        s.remove_prefix(end);
    }
}

// Takes decimal digits, six at most, so the value can't pass 999999 or overflow an int. from_chars
// stops at the first character it can't use, so comparing end with the end of s refuses "12x". The
// test for '-' refuses "-5" and "-0", which spares callers a check for negative numbers.
std::optional<int> number(std::string_view s) {
    int value = 0;
    if (s.empty() || s.size() > 6) return {};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s[0] == '-') return {};
    return value;
}

// "U+0D4D+0D30": one or more code points of 4 to 6 hex digits.
std::optional<std::u32string> unicode(std::string_view s) {
    if (s.substr(0, 2) != "U+") return {};
    s.remove_prefix(2);
    std::u32string out;
    for (;;) {
        std::size_t plus = s.find('+');
        std::string_view hex = s.substr(0, plus);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        // Digits are counted as well as converted, so "U+D15" is refused for having three.
        // Surrogates and values above 10FFFF are refused because they are not characters. A
        // trailing '+' leaves an empty part, which fails on the count.
        if (hex.size() < 4 || hex.size() > 6 || ec != std::errc() ||
            end != hex.data() + hex.size() || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF))
            return {};
        out.push_back(static_cast<char32_t>(value));
        if (plus == std::string_view::npos) return out;
        s.remove_prefix(plus + 1);
    }
}

std::string quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s);
    q += '\'';
    return q;
}

// One Parser reads one text, since the font, the line tables and the row state build up in its
// members. text_ and the names held in keys_ and composes_ are views, so the caller's text must
// live until run() returns; the temporary string in read_source lasts just long enough.
class Parser {
  public:
    Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

    Font run() {
        int line = 0;
        std::string_view rest = text_;
        while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            ++line;
            one_line(line, trim(rest.substr(0, nl)));
            // A final newline leaves nothing behind it and so adds no line to the count; a last
            // line without a newline is still read.
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        }
        finish(line == 0 ? 1 : line);
        return font_;
    }

  private:
    struct NamedKey {
        int line;
        int code;
        std::string_view en, ml;
    };
    struct NamedCompose {
        int line;
        std::u32string unicode;
        std::vector<std::string_view> names;
    };

    [[noreturn]] void fail(int line, const std::string& message) const {
        throw Error(file_, line, message);
    }

    void one_line(int line, std::string_view s) {
        if (s.empty() || s[0] == '#') return;
        if (s[0] == '|') {
            row(line, s);
            return;
        }
        // Blank lines, comments and rows have returned by now, so comments may stand between rows,
        // but a keyword line before the tenth row is an error.
        if (current_ >= 0) short_glyph();
        // After a keyword line, a stray row is reported as outside a glyph, not as an eleventh
        // row.
        just_filled_ = -1;
        std::vector<std::string_view> w = words(s);
        if (w[0] == "glyph") {
            glyph(line, w);
        } else if (w[0] == "key") {
            key(line, w);
        } else if (w[0] == "compose") {
            compose(line, w);
        } else {
            fail(line, "unknown keyword " + quoted(w[0]) + " (expected glyph, key or compose)");
        }
    }

    // Points at the glyph's own header line, not at the later line where the shortage came to
    // light.
    void short_glyph() const {
        fail(header_line_, "glyph " + std::to_string(current_) + " has " + std::to_string(rows_) +
                               " rows, expected 10");
    }

    void glyph(int line, const std::vector<std::string_view>& w) {
        std::size_t n = w.size();
        // The word width is looked for from the end, so the optional Unicode word doesn't shift
        // it: "glyph 12 ka U+0D15 width 9" has six words, and five without the Unicode.
        if ((n != 5 && n != 6) || w[n - 2] != "width")
            fail(line, "expected 'glyph <number> <name> [U+XXXX] width <w>'");
        std::optional<int> num = number(w[1]);
        if (!num) fail(line, "bad glyph number " + quoted(w[1]));
        if (*num >= NGLYPHS) fail(line, "glyph number " + std::to_string(*num) + " outside 0..158");
        if (int before = glyph_line_[static_cast<std::size_t>(*num)])
            fail(line, "glyph " + std::to_string(*num) + " already defined on line " +
                           std::to_string(before));
        if (auto it = by_name_.find(w[2]); it != by_name_.end())
            fail(line,
                 "name " + quoted(w[2]) + " already used by glyph " + std::to_string(it->second));
        Glyph& g = font_.glyphs[static_cast<std::size_t>(*num)];
        if (n == 6) {
            std::optional<std::u32string> u = unicode(w[3]);
            if (!u) fail(line, "bad Unicode " + quoted(w[3]) + " (expected U+XXXX or U+XXXX+XXXX)");
            g.unicode = *u;
        }
        std::optional<int> width = number(w[n - 1]);
        if (!width) fail(line, "bad width " + quoted(w[n - 1]));
        if (*width > MAXWIDTH) fail(line, "width " + std::to_string(*width) + " is more than 16");
        g.name = std::string(w[2]);
        g.width = *width;
        by_name_.emplace(g.name, *num);
        // Lines count from 1, so a slot still 0 means the glyph was never defined; the duplicate
        // test above and finish() both rely on that.
        glyph_line_[static_cast<std::size_t>(*num)] = line;
        current_ = *num;
        header_line_ = line;
        rows_ = 0;
    }

    void row(int line, std::string_view s) {
        if (current_ < 0) {
            if (just_filled_ >= 0)
                fail(line, "glyph " + std::to_string(just_filled_) + " has more than 10 rows");
            fail(line, "row outside a glyph");
        }
        if (s.size() < 2 || s.back() != '|') fail(line, "a row is written |...|");
        std::string_view pixels = s.substr(1, s.size() - 2);
        if (pixels.size() > static_cast<std::size_t>(MAXWIDTH))
            fail(line, "row is " + std::to_string(pixels.size()) + " pixels long, at most 16");
        Glyph& g = font_.glyphs[static_cast<std::size_t>(current_)];
        std::uint16_t bits = 0;
        for (std::size_t col = 0; col < pixels.size(); ++col) {
            char c = pixels[col];
            if (c == '.') continue;
            if (c != '#')
                fail(line, "bad character " + quoted(std::string_view(&c, 1)) +
                               " in a row (use '#' for ink, '.' for background)");
            // Dots may run on past the width, up to 16 columns, but ink may not: at width 6 a '#'
            // in column 5 passes and one in column 6 fails.
            if (static_cast<int>(col) >= g.width)
                fail(line, "ink in column " + std::to_string(col) + ", at or beyond the width " +
                               std::to_string(g.width));
            // Column 0 is bit 15, so "#.#" gives 0x8000 | 0x2000 = 0xA000. Columns the row leaves
            // out stay clear.
            bits = static_cast<std::uint16_t>(bits | (0x8000u >> col));
        }
        g.rows[static_cast<std::size_t>(rows_)] = bits;
        // Closing the glyph at its tenth row keeps rows_ from indexing past the array.
        // just_filled_ remembers the glyph so that an eleventh row can be named in the error.
        if (++rows_ == GLYPHROWS) {
            just_filled_ = current_;
            current_ = -1;
        }
    }

    void key(int line, const std::vector<std::string_view>& w) {
        if (w.size() != 4) fail(line, "expected 'key <code> <english-glyph> <malayalam-glyph>'");
        std::optional<int> code = number(w[1]);
        if (!code) fail(line, "bad character code " + quoted(w[1]));
        if (*code < FIRSTCODE || *code > LASTCODE)
            fail(line, "character code " + std::to_string(*code) + " outside 33..126");
        // Code 33 has slot 0, so code 65 has slot 32. The range test above must come first, or the
        // index could fall outside the table.
        int& seen = key_line_[static_cast<std::size_t>(*code - FIRSTCODE)];
        if (seen)
            fail(line, "code " + std::to_string(*code) + " already given on line " +
                           std::to_string(seen));
        seen = line;
        // The names wait here for finish(), with their line kept so that an unknown glyph is
        // reported where it was written.
        keys_.push_back({line, *code, w[2], w[3]});
    }

    void compose(int line, const std::vector<std::string_view>& w) {
        if (w.size() < 3) fail(line, "expected 'compose U+XXXX <glyph> <glyph> ...'");
        std::optional<std::u32string> u = unicode(w[1]);
        if (!u) fail(line, "bad Unicode " + quoted(w[1]) + " (expected U+XXXX or U+XXXX+XXXX)");
        composes_.push_back({line, *u, {w.begin() + 2, w.end()}});
    }

    int glyph_named(int line, std::string_view name) const {
        auto it = by_name_.find(name);
        if (it == by_name_.end()) fail(line, "unknown glyph " + quoted(name));
        return it->second;
    }

    // Shows the first 12 numbers and then ", ...", so that a nearly empty source doesn't give a
    // message with 159 numbers.
    static std::string list(const std::vector<int>& numbers) {
        std::string out;
        for (std::size_t i = 0; i < numbers.size() && i < 12; ++i)
            out += (i ? ", " : "") + std::to_string(numbers[i]);
        if (numbers.size() > 12) out += ", ...";
        return out;
    }

    void finish(int last_line) {
        // The end of the text closes the last glyph as a keyword line would, so its rows are
        // counted here.
        if (current_ >= 0) short_glyph();
        std::vector<int> missing;
        for (int n = 0; n < NGLYPHS; ++n)
            if (!glyph_line_[static_cast<std::size_t>(n)]) missing.push_back(n);
        // Comes before names are resolved, so a glyph left out is reported as undefined, not as an
        // unknown name on some key line.
        if (!missing.empty()) fail(last_line, "glyphs not defined: " + list(missing));
        for (const NamedKey& k : keys_)
            font_.keys[static_cast<std::size_t>(k.code - FIRSTCODE)] = {glyph_named(k.line, k.en),
                                                                        glyph_named(k.line, k.ml)};
        for (int code = FIRSTCODE; code <= LASTCODE; ++code)
            if (!key_line_[static_cast<std::size_t>(code - FIRSTCODE)]) missing.push_back(code);
        // The list holds codes alone here, because any missing glyph has already thrown.
        if (!missing.empty()) fail(last_line, "no key line for codes: " + list(missing));
        for (const NamedCompose& c : composes_) {
            Compose out{c.unicode, {}};
            // "*" is tested before the lookup, so in a compose line it stands for CLUSTER and
            // needs no glyph of that name.
            for (std::string_view name : c.names)
                out.glyphs.push_back(name == "*" ? CLUSTER : glyph_named(c.line, name));
            font_.composes.push_back(std::move(out));
        }
    }

    std::string_view text_;
    std::string file_;
    Font font_;
    std::array<int, NGLYPHS> glyph_line_{}; // 0: not defined yet
    std::array<int, NREFS> key_line_{};
    std::map<std::string, int, std::less<>> by_name_;
    std::vector<NamedKey> keys_;
    std::vector<NamedCompose> composes_;
    int current_ = -1;     // the glyph whose rows are being read
    int header_line_ = 0;  // its glyph line
    int rows_ = 0;         // rows read so far
    int just_filled_ = -1; // the glyph whose tenth row was the last line read
};

} // namespace

Font parse(std::string_view text, const std::string& file) {
    return Parser(text, file).run();
}

std::string read_input_file(const std::string& path) {
    return read_file(path, MAX_READ);
}

Font read_source(const std::string& path) {
    return parse(read_input_file(path), path);
}

} // namespace tolu::font
