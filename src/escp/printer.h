// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the printer's interpreter (escp.h is what callers see): the stream as
// it reads it, the state the commands set, and the commands by family, one
// file each: print.cpp the state and the loop over the stream's bytes,
// commands.cpp the table of ESC commands, text.cpp characters, their looks and
// the head across the line, graphics.cpp bit images and where dots go,
// paper.cpp the paper's movement and its sheets, report.cpp the summary.
#pragma once

#include "draft.h"
#include "escp.h"

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::escp::detail {

constexpr int SIX_LPI = Y_PER_INCH / 6; // the line spacing at power-on
constexpr int DRAFT_STEP = X_PER_INCH / 120;
constexpr int MAX_TABS = 32;
constexpr int MAX_VERTICAL_TABS = 16;
constexpr int MODES = 8; // of the 8-dot bit images (ESC *), 0 to 7

// "ESC A", or "ESC 1Bh" for a byte that does not show.
std::string command_name(unsigned char c);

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
    std::size_t zeros(std::size_t at);
    // More of the stream follows the most that is read.
    bool over_limit() const { return over_; }
    std::size_t read() const { return base_ + size_; }

  private:
    // Keeps the bytes from `at` on, and reads until n are there or the stream ends.
    void fill(std::size_t at, std::size_t n);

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
    Printer(Stream& in, const PrinterSetup& setup, const PageSink& sink);
    Report run();

  private:
    // An ESC command: the byte after ESC, the parameter bytes that follow it
    // (the command is cut short when the stream ends before them), and what
    // it does, reading them with next(); none: passed over, the command
    // changes nothing on paper here. The name in messages is command_name()'s
    // unless given.
    struct Command {
        unsigned char byte;
        int parameters;
        void (*run)(Printer&);
        const char* name = nullptr;
    };
    // The command of ESC c (commands.cpp); nullptr: not one the printer knows.
    static const Command* command(unsigned char c);

    // The state and the loop (printer.cpp).
    Page blank() const;
    bool more();
    void too_long();
    void reset();
    void initialise();
    void step();
    // Takes n parameter bytes; false (and the error set) when the stream ends first.
    bool take(std::size_t n, std::string_view what) {
        if (in_.has(pos_, n)) return true;
        cut_short(what);
        return false;
    }
    void cut_short(std::string_view what);
    unsigned char next() { return *in_.at(pos_++); }
    int word() {
        int low = next();
        return low + 256 * next();
    }
    void fail(const std::string& message);
    void not_shown(const std::string& what) { ++out_.not_shown[what]; }

    // The commands after ESC (commands.cpp).
    void escape();
    void extended();

    // Characters, their looks and the head across the line (text.cpp). The
    // width of a character column at the pitch selected, and how far a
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
    void master_select(int n);
    void character_table(int table);
    void define_characters();
    void left_margin(int columns);
    void right_margin(int columns);
    void move_by(int steps);
    void set_tabs();
    void tab();
    void character(unsigned char b);
    void draw(const draft::Glyph& glyph, bool italic);
    void strike(int x, int y);

    // Bit images and the dots (graphics.cpp).
    void graphics(std::string_view what, int mode, int bytes);
    template <std::size_t width>
    void fire_columns(const unsigned char* data, std::size_t columns, int mode);
    void find_cut(std::string_view what, const unsigned char* data, std::size_t n, std::size_t size,
                  std::size_t first);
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
    void place_ahead(Dot d);
    void mark() {
        started_ = true;
        printed_ = true;
        line_used_ = true;
    }

    // The paper (paper.cpp).
    void line_feed();
    void form_feed();
    void top_of_next_form();
    void feed(int amount);
    void bottom_margin(int lines);
    void next_page();
    void emit(Page& page);
    void page_length();
    void recut(int end);
    void set_vertical_tabs();
    void vertical_tab();
    void skip(int direction, int n);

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

} // namespace tolu::escp::detail
