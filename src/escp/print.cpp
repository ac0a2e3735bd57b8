// SPDX-License-Identifier: GPL-3.0-or-later
// The printer's interpreter: ESC/P commands move the head and the paper, fire
// the pins and print characters.
#include "draft.h"
#include "escp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>

namespace tolu::escp {

namespace {

constexpr int SIX_LPI = Y_PER_INCH / 6; // the line spacing at power-on
constexpr int DRAFT_STEP = X_PER_INCH / 120;
constexpr int MAX_TABS = 32;
constexpr int MAX_VERTICAL_TABS = 16;

// Column widths of the 8-dot bit-image densities, by ESC * mode: 60, 120, 120,
// 240, 80, 72, 90 and 144 per inch. Modes 2 and 3 cannot fire a pin in two
// neighbouring columns.
constexpr int MODE_STEP[] = {
    X_PER_INCH / 60, X_PER_INCH / 120, X_PER_INCH / 120, X_PER_INCH / 240,
    X_PER_INCH / 80, X_PER_INCH / 72,  X_PER_INCH / 90,  X_PER_INCH / 144,
};
constexpr int MODES = 8;
bool no_neighbours(int mode) {
    return mode == 2 || mode == 3;
}

// Commands that change nothing on paper here, with the number of parameter
// bytes they take.
struct Quiet {
    unsigned char command;
    int parameters;
};
constexpr Quiet QUIET[] = {
    {'8', 0}, {'9', 0}, {'<', 0}, {'I', 1}, {'U', 1}, {'s', 1},
    {'k', 1}, {'a', 1}, {'i', 1}, {'m', 1}, {'/', 1}, {25, 1}, // ESC EM: the sheet feeder
    {'e', 2}, {':', 3},
};

std::string command_name(unsigned char c) {
    char s[16];
    if (c > 0x20 && c < 0x7F)
        std::snprintf(s, sizeof s, "ESC %c", c);
    else
        std::snprintf(s, sizeof s, "ESC %02Xh", c);
    return s;
}

// How characters look, as the commands set it.
struct Style {
    bool elite = false;         // 12 per inch (ESC M)
    bool fifteen = false;       // 15 per inch (ESC g)
    bool condensed = false;     // SI: 17 or 20 per inch
    bool double_width = false;  // ESC W
    bool one_line_wide = false; // SO: double width until the line ends
    bool emphasized = false;    // each dot again 1/240 inch to the right
    bool double_strike = false; // each dot again 1/216 inch lower
    bool italic = false;
    bool underline = false;
    int script = 0; // 1 superscript, 2 subscript
};

// The paper as the printer takes it: sizes within what it takes, the head's
// first column and the top of the form on the sheet.
Paper usable(Paper p) {
    p.width = std::clamp(p.width, 1, MAX_PAPER_WIDTH);
    p.height = std::clamp(p.height, MIN_PAPER, MAX_PAPER_HEIGHT);
    p.left = std::clamp(p.left, 0, p.width - 1);
    p.top = std::clamp(p.top, 0, p.height - 1);
    return p;
}

// The stream as the printer reads it: all of it in memory, or a window onto
// it refilled from a reader as the commands need more. Offsets are from the
// stream's start.
class Stream {
  public:
    explicit Stream(std::span<const unsigned char> all)
        : data_(all.data()), size_(all.size()), limit_(all.size()) {}
    Stream(const Reader& read, std::size_t max_bytes) : read_(&read), limit_(max_bytes) {}

    // Whether n bytes from `at` are there (reading more when needed).
    bool has(std::size_t at, std::size_t n) {
        if (at + n <= base_ + size_) return true;
        if (read_) fill(at, n);
        return at + n <= base_ + size_;
    }
    // The bytes there from `at` (at most `limit` of the stream), after has().
    std::size_t available(std::size_t at) const { return base_ + size_ - at; }
    const unsigned char* at(std::size_t offset) const { return data_ + (offset - base_); }
    // How many NUL bytes follow from `at` (reading on through them).
    std::size_t zeros(std::size_t at) {
        static const unsigned char none[4096] = {};
        std::size_t n = 0;
        while (has(at + n, 1)) {
            const unsigned char* p = this->at(at + n);
            std::size_t left = available(at + n), run = 0;
            while (left - run >= sizeof none && std::memcmp(p + run, none, sizeof none) == 0)
                run += sizeof none;
            while (run < left && p[run] == 0) ++run;
            n += run;
            if (run < left) break;
        }
        return n;
    }
    // More of the stream follows the most that is read.
    bool over_limit() const { return over_; }
    std::size_t read() const { return base_ + size_; }

  private:
    // Keeps the bytes from `at` on, and reads until n are there or the stream ends.
    void fill(std::size_t at, std::size_t n) {
        std::size_t keep = std::min(size_, base_ + size_ - std::min(at, base_ + size_));
        if (keep < size_) {
            std::memmove(window_.data(), window_.data() + (size_ - keep), keep);
            base_ += size_ - keep;
            size_ = keep;
        }
        std::size_t need = at + n - base_;
        constexpr std::size_t PIECE = 1 << 16;
        if (window_.size() < std::max(need, PIECE)) window_.resize(std::max(need, PIECE));
        while (!ended_ && size_ < need) {
            std::size_t room = window_.size() - size_;
            std::size_t left = limit_ - (base_ + size_);
            // One byte past the limit tells whether the stream is longer.
            std::size_t want = left < room ? left + 1 : room;
            std::size_t got = (*read_)(window_.data() + size_, want);
            if (got == 0) ended_ = true;
            if (base_ + size_ + got > limit_) {
                got = limit_ - (base_ + size_);
                over_ = ended_ = true;
            }
            size_ += got;
        }
        data_ = window_.data();
    }

    const Reader* read_ = nullptr;
    std::vector<unsigned char> window_;
    const unsigned char* data_ = nullptr;
    std::size_t base_ = 0; // the offset of data_[0]
    std::size_t size_ = 0; // bytes in the window
    std::size_t limit_;
    bool ended_ = false;
    bool over_ = false;
};

class Printer {
  public:
    Printer(Stream& in, const PrinterSetup& setup, const PageSink& sink)
        : in_(in), paper_(usable(setup.paper)), setup_(setup), sink_(sink) {
        on_paper_ = std::max(0, paper_.width - paper_.left);
        printable_ = std::min(on_paper_, std::max(1, setup.carriage));
        top_ = paper_.top;
        length_ = paper_.height;
        previous_form_ = length_;
        page_ = blank();
        y_ = tof_ = top_;
        reset();
    }

    Report run() {
        while (out_.error.empty() && more()) step();
        if (!stopped_ && (printed_ || !ahead_.empty())) {
            emit(page_);
            for (Page& page : ahead_)
                if (!stopped_) emit(page);
        }
        out_.bytes = in_.read();
        return std::move(out_);
    }

  private:
    Page blank() const {
        Page p;
        p.width = paper_.width;
        p.height = length_;
        return p;
    }

    // Another byte to read; at the end of what is read, the stream is done.
    bool more() {
        if (in_.has(pos_, 1)) return true;
        if (in_.over_limit()) {
            start_ = pos_;
            too_long();
        }
        return false;
    }

    void too_long() {
        out_.at_limit = true;
        fail("the stream is longer than the " + std::to_string(in_.read()) +
             " bytes the printer reads");
    }

    void reset() {
        spacing_ = SIX_LPI;
        style_ = {};
        left_ = 0;
        right_ = printable_;
        custom_tabs_ = false;
        tabs_.clear();
        vertical_tabs_.clear();
        skip_ = 0;
        modes_ = {0, 1, 2, 3};
        italic_table_ = setup_.italic_table;
        upper_control_ = true;
        extra_ = 0;
        msb_ = -1;
    }

    // The width of a character column at the pitch selected, and how far a
    // character moves the head (with the space ESC SP adds).
    int column() const {
        int w = style_.fifteen ? X_PER_INCH / 15 : style_.elite ? X_PER_INCH / 12 : X_PER_INCH / 10;
        if (style_.condensed && !style_.fifteen) w = style_.elite ? X_PER_INCH / 20 : 42;
        return wide() ? 2 * w : w;
    }
    int advance() const { return column() + (wide() ? 2 * extra_ : extra_); }
    bool wide() const { return style_.double_width || style_.one_line_wide; }
    // Glyph columns are 1/120 inch apart, or closer in the narrow pitches.
    int glyph_step() const {
        return style_.fifteen ? X_PER_INCH / 180 : style_.condensed ? X_PER_INCH / 240 : DRAFT_STEP;
    }

    void step() {
        start_ = pos_;
        unsigned char b = next();
        // In the italic table 80h..9Fh are the control codes again (ESC 7).
        if (b >= 0x80 && b < 0xA0 && italic_table_ && upper_control_) b &= 0x7F;
        switch (b) {
        case 0x0A:
            line_feed();
            break;
        case 0x0D:
            x_ = left_;
            line_used_ = false;
            break;
        case 0x0C:
            form_feed();
            break;
        case 0x0B:
            vertical_tab();
            break;
        case 0x09:
            tab();
            break;
        case 0x08:
            x_ = std::max(left_, x_ - advance());
            break;
        case 0x0E:
            style_.one_line_wide = true;
            break;
        case 0x14:
            style_.one_line_wide = false;
            break;
        case 0x0F:
            style_.condensed = true;
            break;
        case 0x12:
            style_.condensed = false;
            break;
        case 0x1B:
            escape();
            break;
        case 0x00: {
            // Runs of NUL (padding, or an endless device) at once.
            std::size_t run = b == in_.at(start_)[0] ? in_.zeros(pos_) : 0;
            pos_ += run;
            out_.skipped.control += 1 + static_cast<long>(run);
            break;
        }
        default:
            if (b >= 0x20 && b != 0x7F)
                character(b);
            else
                ++out_.skipped.control;
        }
    }

    // Takes n parameter bytes; false (and the error set) when the stream ends first.
    bool take(std::size_t n, std::string_view what) {
        if (in_.has(pos_, n)) return true;
        if (in_.over_limit())
            too_long();
        else
            fail("truncated " + std::string(what) + ": the stream ends inside it");
        return false;
    }
    unsigned char next() { return *in_.at(pos_++); }
    int word() {
        int low = next();
        return low + 256 * next();
    }

    void fail(const std::string& message) {
        out_.error = message;
        out_.error_offset = start_;
    }

    void not_shown(const std::string& what) { ++out_.not_shown[what]; }

    void escape() {
        if (!take(1, "ESC command")) return;
        unsigned char c = next();
        switch (c) {
        case '@':
            // The head goes back to the (reset) left margin: ESC/P's
            // initialisation resets the carriage and the column count.
            // 1B 6C 0A 1B 40 1B 4B 01 00 FF prints its column at 0, not at
            // the 1 inch ESC l 10 had set.
            reset();
            x_ = left_;
            line_used_ = false;
            // The paper's own page length again, for the sheet at whose top of
            // form the head is and the ones after.
            if (length_ != paper_.height) {
                length_ = paper_.height;
                recut(y_ == tof_ && tof_ == top_ ? length_ : page_.height);
            }
            return;
        case '0':
            spacing_ = Y_PER_INCH / 8;
            return;
        case '1':
            spacing_ = 7 * PIN_PITCH;
            return;
        case '2':
            spacing_ = SIX_LPI;
            return;
        case '3':
            if (take(1, "ESC 3")) spacing_ = next();
            return;
        case 'A':
            if (take(1, "ESC A")) spacing_ = next() * PIN_PITCH;
            return;
        case 'J':
            if (take(1, "ESC J")) feed(next());
            return;
        case 'j':
            if (take(1, "ESC j")) y_ = std::max(0, y_ - next());
            line_used_ = false;
            return;
        case 'P':
            style_.elite = style_.fifteen = false;
            return;
        case 'M':
            style_.elite = true;
            style_.fifteen = false;
            return;
        case 'g':
            style_.fifteen = true;
            return;
        case 0x0F:
            style_.condensed = true;
            return;
        case 0x0E:
            style_.one_line_wide = true;
            return;
        case 'W':
            if (take(1, "ESC W")) style_.double_width = next() & 1;
            return;
        case 'E':
            style_.emphasized = true;
            return;
        case 'F':
            style_.emphasized = false;
            return;
        case 'G':
            style_.double_strike = true;
            return;
        case 'H':
            style_.double_strike = false;
            return;
        case '4':
            style_.italic = true;
            return;
        case '5':
            style_.italic = false;
            return;
        case '-':
            if (take(1, "ESC -")) style_.underline = next() & 1;
            return;
        case 'S':
            if (take(1, "ESC S")) style_.script = (next() & 1) ? 2 : 1;
            return;
        case 'T':
            style_.script = 0;
            return;
        case '!':
            if (take(1, "ESC !")) master_select(next());
            return;
        case ' ':
            if (take(1, "ESC SP")) extra_ = next() * DRAFT_STEP;
            return;
        case 'p':
            if (take(1, "ESC p") && (next() & 1))
                not_shown("proportional spacing, printed at "
                          "a fixed pitch");
            return;
        case 'x':
            if (take(1, "ESC x") && (next() & 1)) not_shown("letter quality, printed in draft");
            return;
        case 'w':
            if (take(1, "ESC w") && (next() & 1)) not_shown("double height");
            return;
        case 'r':
            if (take(1, "ESC r") && next() != 0) not_shown("colour");
            return;
        case 'R':
            if (take(1, "ESC R") && next() != 0) not_shown("national characters (ESC R)");
            return;
        case 't':
            if (take(1, "ESC t")) {
                int table = next();
                if (table == 0 || table == '0') italic_table_ = true;
                if (table == 1 || table == '1') italic_table_ = false;
                if (table == 2 || table == '2') not_shown("characters of the printer's memory");
            }
            return;
        case '6':
            upper_control_ = false;
            return;
        case '7':
            upper_control_ = true;
            return;
        case '=':
            msb_ = 0;
            return;
        case '>':
            msb_ = 1;
            return;
        case '#':
            msb_ = -1;
            return;
        case '%':
            if (take(1, "ESC %") && (next() & 1)) not_shown("characters of the printer's memory");
            return;
        case '&':
            define_characters();
            return;
        case 'C':
            page_length();
            return;
        case 'N':
            // n lines of the spacing now, less than a page: otherwise ignored.
            if (take(1, "ESC N")) {
                int n = next();
                if (n >= 1 && n <= 127 && n * spacing_ > 0 && n * spacing_ < length_)
                    skip_ = n * spacing_;
            }
            return;
        case 'O':
            skip_ = 0;
            return;
        case 'l':
            // The left margin, and the head goes there: what follows on this
            // line starts at the margin.
            if (take(1, "ESC l")) {
                int margin = next() * column();
                if (margin < right_) {
                    // A printer drops what came on the line before; here it is on paper.
                    if (line_used_) not_shown("ESC l inside a line, the text before it kept");
                    left_ = margin;
                    x_ = left_;
                    line_used_ = false;
                }
            }
            return;
        case 'Q':
            // n columns of the pitch now, right of the left margin and at
            // most the line's end: ESC Q 80 at 10 per inch on the 8-inch
            // line; a margin out of that range is ignored.
            if (take(1, "ESC Q")) {
                int margin = next() * column();
                if (margin > left_ && margin <= printable_) right_ = margin;
            }
            return;
        case '$':
            if (take(2, "ESC $")) {
                int x = left_ + word() * (X_PER_INCH / 60);
                if (x <= right_) x_ = x;
            }
            return;
        case '\\':
            if (take(2, "ESC \\")) {
                int move = word();
                if (move >= 0x8000) move -= 0x10000;
                int x = x_ + move * DRAFT_STEP;
                if (x >= left_ && x <= right_) x_ = x;
            }
            return;
        case 'f':
            if (take(2, "ESC f")) {
                int direction = next();
                skip(direction, next());
            }
            return;
        case 'D':
            set_tabs();
            return;
        case 'B':
            set_vertical_tabs();
            return;
        case 'b':
            // ESC b n stops... NUL: a vertical format channel, not used.
            if (take(1, "ESC b")) {
                ++pos_;
                for (int i = 0; i < MAX_VERTICAL_TABS; ++i)
                    if (!take(1, "ESC b") || next() == 0) return;
            }
            return;
        case '?':
            if (take(2, "ESC ?")) {
                unsigned char letter = next();
                int mode = next();
                std::size_t slot = std::string_view("KLYZ").find(static_cast<char>(letter));
                if (slot != std::string_view::npos && mode < MODES) modes_[slot] = mode;
            }
            return;
        case 'K':
            graphics("ESC K", modes_[0], 1);
            return;
        case 'L':
            graphics("ESC L", modes_[1], 1);
            return;
        case 'Y':
            graphics("ESC Y", modes_[2], 1);
            return;
        case 'Z':
            graphics("ESC Z", modes_[3], 1);
            return;
        case '*':
            if (take(1, "ESC *")) {
                int mode = next();
                graphics("ESC *", mode < MODES ? mode : -1, mode >= 32 ? 3 : 1);
            }
            return;
        case '^':
            if (take(1, "ESC ^")) {
                int mode = next();
                graphics("ESC ^", mode < MODES ? mode : -1, 2);
            }
            return;
        case '(':
            extended();
            return;
        }
        for (const Quiet& q : QUIET) {
            if (q.command != c) continue;
            auto n = static_cast<std::size_t>(q.parameters);
            if (take(n, command_name(c))) pos_ += n;
            return;
        }
        ++out_.skipped.escape;
        ++out_.unknown[command_name(c)];
    }

    void master_select(int n) {
        style_.elite = n & 0x01;
        style_.fifteen = false;
        if (n & 0x02) not_shown("proportional spacing, printed at a fixed pitch");
        style_.condensed = n & 0x04;
        style_.emphasized = n & 0x08;
        style_.double_strike = n & 0x10;
        style_.double_width = n & 0x20;
        style_.italic = n & 0x40;
        style_.underline = n & 0x80;
    }

    // ESC C n: n lines of the line spacing now (1 to 127); ESC C NUL n: n
    // inches (1 to 22). A length out of those ranges, or over 22 inches, is
    // ignored, as a printer does; one that is not an inch longer than the top
    // margin (with no margin: under an inch) this printer does not take. It
    // cancels the bottom margin (ESC N).
    void page_length() {
        if (!take(1, "ESC C")) return;
        int n = next(), length = 0;
        if (n == 0) {
            if (!take(1, "ESC C")) return;
            int inches = next();
            if (inches < 1 || inches > 22) return;
            length = inches * Y_PER_INCH;
        } else {
            if (n > 127) return;
            length = n * spacing_;
            if (length <= 0 || length > MAX_FORM) return;
        }
        if (length < top_ + MIN_PAPER) {
            not_shown("page length (ESC C) under an inch below the top margin, ignored");
            return;
        }
        skip_ = 0;
        length_ = length;
        // The form starts here; its sheet `top` above.
        int edge = y_ - top_;
        if (edge >= MIN_PAPER) {
            recut(edge);
            y_ -= edge;
            next_page();
        } else {
            tof_ = y_;
            recut(edge + length);
        }
    }

    // The current sheet ends at `end` (from its top edge), those after it are
    // the page length long: dots already fired at or below `end` go where they
    // now fall.
    void recut(int end) {
        std::vector<Dot> moved;
        for (Dot d : page_.dots.take_rows_from(end)) moved.push_back(d);
        int below = page_.height;
        for (const Page& p : ahead_) {
            for (Dot d : p.dots) moved.push_back({d.x, d.y + below});
            below += p.height;
        }
        ahead_.clear();
        page_.height = end;
        for (Dot d : moved) place(d);
    }

    // ESC ( c nL nH and n bytes: the commands of later printers, passed over.
    void extended() {
        if (!take(3, "ESC (")) return;
        unsigned char c = next();
        std::size_t n = static_cast<std::size_t>(word());
        std::string name = "ESC (" + command_name(c).substr(3);
        ++out_.skipped.extended;
        ++out_.unknown[name];
        if (take(n, name)) pos_ += n;
    }

    // ESC & NUL n m, then for each character n..m an attribute byte and 11
    // column bytes: characters for the printer's memory, not drawn.
    void define_characters() {
        if (!take(3, "ESC &")) return;
        ++pos_;
        int first = next();
        int last = next();
        std::size_t size = last >= first ? static_cast<std::size_t>(last - first + 1) * 12 : 0;
        not_shown("characters of the printer's memory");
        if (take(size, "ESC &")) pos_ += size;
    }

    // ESC D n1 n2 ... NUL: tab stops at those columns of the current pitch. A
    // column not right of the one before ends the list; so does the 32nd stop.
    void set_tabs() {
        std::vector<int> stops;
        bool ascending = true;
        for (int i = 0; i < MAX_TABS; ++i) {
            if (!take(1, "ESC D")) return;
            int stop = next() * column();
            if (stop == 0) break;
            ascending = ascending && (stops.empty() || stop > stops.back());
            if (ascending) stops.push_back(stop);
        }
        tabs_ = std::move(stops);
        custom_tabs_ = true;
    }

    // ESC B n1 ... NUL: vertical tab stops at those lines of the current
    // spacing, below the top of the form; at most 16.
    void set_vertical_tabs() {
        std::vector<int> stops;
        for (int i = 0; i < MAX_VERTICAL_TABS; ++i) {
            if (!take(1, "ESC B")) return;
            int line = next();
            if (line == 0) break;
            if (stops.empty() || line * spacing_ > stops.back()) stops.push_back(line * spacing_);
        }
        vertical_tabs_ = std::move(stops);
    }

    // Tab stops right of the left margin: the ones set, or every 8 columns.
    void tab() {
        int at = x_ - left_;
        int stop;
        if (custom_tabs_) {
            auto s = std::upper_bound(tabs_.begin(), tabs_.end(), at);
            if (s == tabs_.end()) return;
            stop = *s;
        } else {
            int every = 8 * column();
            stop = (at / every + 1) * every;
        }
        if (left_ + stop <= right_) x_ = left_ + stop;
    }

    // To the next vertical tab stop of this form (a line feed when none is set;
    // the next form when none is left below).
    void vertical_tab() {
        x_ = left_;
        style_.one_line_wide = false;
        if (vertical_tabs_.empty()) return feed(spacing_);
        int form = y_ - tof_; // below the top of this form
        if (form < 0) form += previous_form_;
        for (int stop : vertical_tabs_)
            if (stop > form) return feed(stop - form);
        top_of_next_form();
    }

    // ESC f 0 n: n spaces across; ESC f 1 n: n line feeds.
    void skip(int direction, int n) {
        if (direction == 0) {
            x_ = std::min(x_ + n * advance(), right_);
        } else {
            for (int i = 0; i < n; ++i) line_feed();
        }
    }

    void character(unsigned char b) {
        unsigned char code = b;
        if (msb_ == 0) code &= 0x7F;
        if (msb_ == 1) code |= 0x80;
        bool italic = style_.italic;
        const draft::Glyph* glyph = nullptr;
        if (code < 0x80 || !italic_table_) {
            glyph = draft::glyph(code);
        } else if (code >= 0xA0 && code < 0xFF) {
            glyph = draft::glyph(static_cast<unsigned char>(code - 0x80));
            italic = true;
        }
        // A character that does not fit before the right margin goes on the next line.
        if (x_ + advance() > right_ && x_ > left_) line_feed();
        if (!glyph) {
            ++out_.skipped.no_glyph;
            mark();
        } else if (std::any_of(glyph->rows.begin(), glyph->rows.end(), [](auto r) { return r; })) {
            mark();
            draw(*glyph, italic);
        }
        if (style_.underline) {
            mark();
            for (int u = 0; u < advance(); u += glyph_step()) fire(x_ + u, y_ + 8 * PIN_PITCH);
        }
        x_ = std::min(x_ + advance(), right_);
    }

    void draw(const draft::Glyph& glyph, bool italic) {
        const int step = glyph_step();
        const int scale = wide() ? 2 : 1;
        for (int row = 0; row < draft::ROWS; ++row) {
            if (!glyph.rows[static_cast<std::size_t>(row)]) continue;
            int dy = row * PIN_PITCH;
            if (style_.script) dy = (style_.script == 2 ? 4 * PIN_PITCH : 0) + row * PIN_PITCH / 2;
            // Italic: the rows above the base line lean right, those below left.
            int lean = italic ? (row <= 7 ? (7 - row) / 2 : -1) * step * scale : 0;
            for (int c = 0; c < draft::COLUMNS; ++c) {
                if (!glyph.dot(row, c)) continue;
                int dx = lean + c * step * scale;
                strike(x_ + dx, y_ + dy);
                if (!wide()) continue;
                // Double width: every column twice, and a line across stays
                // a line (the gap to the next dot in the row is filled).
                strike(x_ + dx + step, y_ + dy);
                if (c + 2 < draft::COLUMNS && glyph.dot(row, c + 2)) {
                    strike(x_ + dx + 2 * step, y_ + dy);
                    strike(x_ + dx + 3 * step, y_ + dy);
                }
            }
        }
    }

    // One dot of a character, and the extra ones emphasized and double-strike print.
    void strike(int x, int y) {
        fire(x, y);
        if (style_.emphasized) fire(x + X_PER_INCH / 240, y);
        if (style_.double_strike) {
            fire(x, y + 1);
            if (style_.emphasized) fire(x + X_PER_INCH / 240, y + 1);
        }
    }

    // nL nH and then n columns of `bytes` each, at the density of `mode` (-1:
    // a mode not drawn, whose columns are passed over). A stream that ends
    // inside the columns prints those that came.
    void graphics(std::string_view what, int mode, int bytes) {
        if (!take(2, what)) return;
        std::size_t columns = static_cast<std::size_t>(word());
        const auto width = static_cast<std::size_t>(bytes);
        std::size_t size = columns * width;
        std::size_t left = in_.has(pos_, size) ? size : in_.available(pos_);
        std::size_t whole = std::min(columns, left / width);
        const unsigned char* data = in_.at(pos_);
        const unsigned char* const start = data;
        const std::size_t first = pos_;
        pos_ += std::min(size, left);
        if (mode < 0 || bytes == 3) {
            ++out_.skipped.graphics;
        } else {
            if (columns > 0) mark();
            const int step = MODE_STEP[mode];
            std::array<std::size_t, 9> last{}; // the column after the last one each pin fired in
            for (std::size_t i = 0; i < whole; ++i, data += width) {
                for (int pin = 0; pin < 9; ++pin) {
                    bool on = pin < 8 ? (data[0] & (0x80 >> pin)) != 0
                                      : bytes == 2 && (data[1] & 0x80) != 0;
                    if (!on) continue;
                    auto p = static_cast<std::size_t>(pin);
                    if (no_neighbours(mode) && last[p] == i && i > 0) continue;
                    fire(x_, y_ + pin * PIN_PITCH);
                    last[p] = i + 1;
                }
                x_ = std::min(x_ + step, printable_);
            }
        }
        // last: it may read on, and the columns' bytes are gone then
        if (bytes == 1) find_cut(what, start, std::min(size, left), size, first);
        if (size > left && in_.over_limit()) {
            too_long();
        } else if (size > left) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "truncated %.*s: %zu column bytes announced, only %zu follow",
                          static_cast<int>(what.size()), what.data(), size, left);
            fail(message);
        }
    }

    // The editor's cancel inside a band: the byte 7Fh where a pair of
    // identical columns would begin. Since cancels are finished, blank
    // columns follow it to the command's end, and then the next job's form
    // feed or the end of the stream; in printer files from before, the next
    // job (FF LF LF LF LF CR ESC A 8) came at once and was read as columns.
    void find_cut(std::string_view what, const unsigned char* data, std::size_t n, std::size_t size,
                  std::size_t first) {
        static constexpr unsigned char JOB[] = {0x0C, 0x0A, 0x0A, 0x0A, 0x0A, 0x0D, 0x1B, 'A', 8};
        char message[200];
        const auto* cancel = static_cast<const unsigned char*>(std::memchr(data, 0x7F, n));
        while (cancel) {
            std::size_t at = static_cast<std::size_t>(cancel - data);
            if (at % 2 == 0 && n == size && at + 1 < n &&
                std::all_of(cancel + 1, data + n, [](unsigned char c) { return c == 0; })) {
                std::snprintf(message, sizeof message,
                              "%.*s cut after %zu of its %zu column bytes, the rest blank",
                              static_cast<int>(what.size()), what.data(), at, size);
                // (reading on takes the columns' bytes away: nothing of them after this)
                if (!in_.has(first + n, 1) || *in_.at(first + n) == 0x0C)
                    out_.cuts.push_back({first + at, message});
                return;
            }
            if (at % 2 == 0 && n - at - 1 >= sizeof JOB &&
                std::memcmp(cancel + 1, JOB, sizeof JOB) == 0) {
                std::snprintf(message, sizeof message,
                              "%.*s cut after %zu of its %zu column bytes; the next job, from "
                              "byte %zu, was read as the rest of them and prints wrong (a "
                              "printer file from before cancels were finished)",
                              static_cast<int>(what.size()), what.data(), at, size, first + at + 1);
                out_.cuts.push_back({first + at, message});
                return;
            }
            cancel = static_cast<const unsigned char*>(std::memchr(cancel + 1, 0x7F, n - at - 1));
        }
    }

    void fire(int x, int y) {
        if (x < 0 || x >= printable_) {
            ++(x >= 0 && x < on_paper_ ? out_.past_line : out_.off_paper);
            return;
        }
        place({paper_.left + x, y});
    }

    // A dot at y below the current sheet's top edge: on it, or on a sheet
    // after it (pins fire across the perforation).
    void place(Dot d) {
        if (d.y < page_.height) {
            page_.dots.insert(d);
            return;
        }
        place_ahead(d);
    }

    void place_ahead(Dot d) {
        int y = d.y - page_.height;
        for (std::size_t k = 0;; ++k) {
            if (k == ahead_.size()) ahead_.push_back(blank());
            if (y < ahead_[k].height) {
                ahead_[k].dots.insert({d.x, y});
                return;
            }
            y -= ahead_[k].height;
        }
    }

    void mark() {
        started_ = true;
        printed_ = true;
        line_used_ = true;
    }

    void line_feed() {
        x_ = left_;
        style_.one_line_wide = false;
        feed(spacing_);
    }

    void form_feed() {
        x_ = left_;
        style_.one_line_wide = false;
        line_used_ = false;
        top_of_next_form();
    }

    // The top of the next form: on this sheet while the head is above its top
    // of form (the end of the last form runs into it), else on the next sheet.
    void top_of_next_form() {
        if (y_ < tof_) {
            y_ = tof_;
            return;
        }
        y_ = top_;
        next_page();
    }

    void feed(int amount) {
        line_used_ = false;
        int y = y_ + amount;
        // ESC N: past the bottom margin, on to the top of the next form.
        int next_form = y_ < tof_ ? tof_ : page_.height + top_;
        if (skip_ > 0 && y >= next_form - skip_ && y < next_form) y = next_form;
        y_ = y;
        while (y_ >= page_.height && !stopped_) {
            y_ -= page_.height;
            next_page();
        }
    }

    // On to the next sheet, handing this one over once something has been
    // printed (before that, paper only moves).
    void next_page() {
        if (stopped_) return;
        if (started_) {
            emit(page_);
            if (stopped_) return;
        }
        previous_form_ = page_.height - tof_ + top_;
        if (ahead_.empty()) {
            page_ = blank();
        } else {
            page_ = std::move(ahead_.front());
            ahead_.pop_front();
        }
        printed_ = !page_.dots.empty();
        tof_ = top_;
    }

    void emit(Page& page) {
        if (out_.page_count == MAX_SHEETS) {
            stopped_ = true;
            out_.at_limit = true;
            char message[96];
            std::snprintf(message, sizeof message, "out of paper after %zu sheets", MAX_SHEETS);
            fail(message);
            return;
        }
        ++out_.page_count;
        out_.dot_count += static_cast<long>(page.dots.size());
        sink_(std::move(page));
    }

    Stream& in_;
    const Paper paper_;
    const PrinterSetup setup_;
    const PageSink& sink_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0; // where the command being read began
    Report out_;

    Page page_;              // the sheet being printed, as long as its form
    std::deque<Page> ahead_; // the next ones, where pins fired across the perforation
    int top_ = 0;            // the top of the form on every new sheet
    int length_ = 0;         // the page length: of every new sheet
    int tof_ = 0;            // the top of the form on this sheet
    int previous_form_ = 0;  // the length of the form before this sheet's
    bool printed_ = false;
    bool started_ = false;
    bool stopped_ = false;
    bool line_used_ = false; // something printed on the line since the head returned

    int on_paper_ = 0;  // from the head's leftmost column to the paper's edge
    int printable_ = 0; // the line: that, or the carriage's length when it is shorter
    int x_ = 0;         // the head, right of its leftmost column
    int y_ = 0;         // the top pin, down the sheet
    int spacing_ = 0;
    Style style_;
    int left_ = 0;
    int right_ = 0;
    int extra_ = 0; // ESC SP
    int msb_ = -1;  // ESC = and ESC >: bit 7 of characters forced to 0 or 1
    int skip_ = 0;  // ESC N: the bottom margin
    bool custom_tabs_ = false;
    std::vector<int> tabs_;          // right of the left margin, ascending
    std::vector<int> vertical_tabs_; // below the top of the form, ascending
    std::array<int, 4> modes_{};     // of ESC K, L, Y and Z
    bool italic_table_ = false;
    bool upper_control_ = true; // ESC 7: 80h..9Fh are control codes in the italic table
};

std::string count(long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string names(const std::map<std::string, long>& counts, bool extended) {
    std::string s;
    for (const auto& [name, n] : counts) {
        if ((name.rfind("ESC (", 0) == 0) != extended) continue;
        s += (s.empty() ? "" : ", ") + name;
        if (n > 1) s += " x" + std::to_string(n);
    }
    return s;
}

} // namespace

Report print(std::span<const unsigned char> stream, const PrinterSetup& setup,
             const PageSink& sink) {
    Stream in(stream);
    return Printer(in, setup, sink).run();
}

Report print(const Reader& read, std::size_t max_bytes, const PrinterSetup& setup,
             const PageSink& sink) {
    Stream in(read, max_bytes);
    return Printer(in, setup, sink).run();
}

Printout print(std::span<const unsigned char> stream, const PrinterSetup& setup) {
    Printout p;
    Report r = print(stream, setup, [&](Page&& page) { p.pages.push_back(std::move(page)); });
    static_cast<Report&>(p) = std::move(r);
    return p;
}

std::string summary(const Report& r) {
    std::string s = count(static_cast<long>(r.page_count), "page", "pages") + ", " +
                    count(r.dot_count, "dot", "dots") +
                    "; skipped: " + std::to_string(r.skipped.total());
    if (r.skipped.total() > 0) {
        std::vector<std::string> kinds;
        const Skipped& k = r.skipped;
        if (k.control) kinds.push_back(count(k.control, "control byte", "control bytes"));
        if (k.no_glyph)
            kinds.push_back(
                count(k.no_glyph, "character without a glyph", "characters without a glyph"));
        if (k.escape)
            kinds.push_back(count(k.escape, "unknown ESC command", "unknown ESC commands") + " (" +
                            names(r.unknown, false) + ")");
        if (k.graphics)
            kinds.push_back(count(k.graphics, "graphics command in an undrawn mode",
                                  "graphics commands in undrawn modes"));
        if (k.extended)
            kinds.push_back(count(k.extended, "ESC ( command", "ESC ( commands") + " (" +
                            names(r.unknown, true) + ")");
        s += " (";
        for (std::size_t i = 0; i < kinds.size(); ++i) s += (i ? ", " : "") + kinds[i];
        s += ")";
    }
    if (!r.not_shown.empty()) {
        s += "; not shown: ";
        bool first = true;
        for (const auto& [what, n] : r.not_shown) {
            s += (first ? "" : ", ") + what;
            if (n > 1) s += " x" + std::to_string(n);
            first = false;
        }
    }
    if (r.past_line) s += "; " + count(r.past_line, "dot", "dots") + " past the end of the line";
    if (r.off_paper) s += "; " + count(r.off_paper, "dot", "dots") + " off the paper";
    return s;
}

} // namespace tolu::escp
