// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual 9-pin dot-matrix printer: an ESC/P byte stream in (the editor's
// print jobs, or print files made elsewhere), sheets of paper with dots on
// them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tolu::escp {

// Positions on a sheet, from its top-left corner, in exact whole units. Across:
// 1/720 inch, of which every graphics density (60, 72, 80, 90, 120, 144 and 240
// dots per inch) and every character pitch is a whole number. Down: 1/216 inch,
// the finest paper step (ESC J, ESC 3); the pins are 1/72 inch = 3 units apart.
constexpr int X_PER_INCH = 720;
constexpr int Y_PER_INCH = 216;
constexpr int PIN_PITCH = Y_PER_INCH / 72;

// The paper loaded, in those units: the sheet's size, and where the head's
// leftmost column (left) and the top of the form (top) are on it. Continuous
// paper: each sheet is `height` long, and what is printed past its end goes on
// the next one. A page length set by the stream (ESC C) makes the sheets from
// then on that long, each one form, its top of form `top` below its top edge.
struct Paper {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    friend bool operator==(const Paper&, const Paper&) = default;
};
constexpr Paper A4 = {5953, 2526};     // 210 x 297 mm, to the nearest unit
constexpr Paper LETTER = {6120, 2376}; // 8.5 x 11 inch
// Sizes the printer takes: 1 to 24 inches either way (the program checks
// them; print() takes any paper into these bounds).
constexpr int MIN_PAPER = Y_PER_INCH;
constexpr int MAX_PAPER_WIDTH = 24 * X_PER_INCH;
constexpr int MAX_PAPER_HEIGHT = 24 * Y_PER_INCH;
// The printer stops after this many sheets (a few boxes of paper).
constexpr std::size_t MAX_SHEETS = 10000;
// The page lengths ESC C sets: up to 22 inches; one that is not an inch longer
// than the top margin the printer does not take, so every sheet is an inch
// long at least.
constexpr int MAX_FORM = 22 * Y_PER_INCH;

// One dot: the centre of the pin's mark.
struct Dot {
    int x = 0;
    int y = 0;
    friend bool operator==(const Dot&, const Dot&) = default;
};

// The dots of one sheet, each position once (a pin fired twice at the same
// place makes one dot): a bitmap at the grid of units, one row for each
// height at which a pin fired, so a sheet takes at most its own area in bits.
// Iterates row by row from the top, left to right in each row.
class Dots {
  public:
    Dots() = default;
    Dots(std::initializer_list<Dot> dots);
    Dots(const std::vector<Dot>& dots); // NOLINT: a list of dots is a set of dots
    Dots(const Dots& other) : rows_(other.rows_), count_(other.count_) {}
    Dots(Dots&& other) noexcept
        : rows_(std::move(other.rows_)), count_(other.count_), by_y_(std::move(other.by_y_)) {
        other.clear();
    }
    Dots& operator=(const Dots& other);
    Dots& operator=(Dots&& other) noexcept;
    ~Dots() = default;

    // Adds a dot (x, y >= 0); false when it was there already.
    bool insert(Dot d);
    bool contains(Dot d) const;
    // The rows at y and below, taken out of these dots (where they were).
    Dots take_rows_from(int y);
    void clear();
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    using Row = std::vector<std::uint64_t>; // bit i of word w: x = 64 w + i
    // The rows that have dots, by y.
    const std::map<int, Row>& rows() const { return rows_; }

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Dot;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Dot;

        const_iterator() = default;
        Dot operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.row_ == b.row_ && a.word_ == b.word_ && a.bits_ == b.bits_;
        }

      private:
        friend class Dots;
        using RowIt = std::map<int, Row>::const_iterator;
        const_iterator(RowIt row, RowIt end);
        void settle();
        RowIt row_{}, end_{};
        std::size_t word_ = 0;
        std::uint64_t bits_ = 0;
    };
    const_iterator begin() const { return {rows_.begin(), rows_.end()}; }
    const_iterator end() const { return {rows_.end(), rows_.end()}; }

    friend bool operator==(const Dots& a, const Dots& b);

  private:
    std::map<int, Row> rows_;
    std::size_t count_ = 0;
    std::vector<Row*> by_y_; // the rows in rows_, by y (null: not looked up yet)
};

// A sheet of paper and the dots on it.
struct Page {
    Dots dots;
    int width = A4.width;
    int height = A4.height;
};

// What the printer read but did not draw, by kind.
struct Skipped {
    long control = 0;  // control bytes with no effect on paper (00h..1Fh, 7Fh)
    long no_glyph = 0; // characters the draft font has no glyph for
    long escape = 0;   // ESC and an unknown byte after it
    long graphics = 0; // ESC * or ESC ^ in a mode not drawn; its data is passed over
    long extended = 0; // ESC ( commands, passed over by their length
    long total() const { return control + no_glyph + escape + graphics + extended; }
};

// How long a line the head can print: a 9-pin printer's carriage, narrow
// (8 inches, 80 columns at 10 per inch) or wide (13.6 inches, 136 columns).
constexpr int NARROW_CARRIAGE = 8 * X_PER_INCH;
constexpr int WIDE_CARRIAGE = 136 * X_PER_INCH / 10;

// How the printer is set up when it is switched on.
struct PrinterSetup {
    Paper paper = A4;
    // The line: from the head's leftmost column at most this far (and no
    // further than the paper's right edge). The right margin is there at
    // first, and ESC Q sets it at most there.
    int carriage = NARROW_CARRIAGE;
    // What bytes 80h..FFh print.
    bool italic_table = false; // the italic table; otherwise the PC graphics table
};

// What a run of the printer did.
struct Report {
    Skipped skipped;
    // Commands by name ("ESC z", "ESC ( V") among the skipped ones, and
    // settings understood but not shown ("ESC x 1: letter quality, printed in
    // draft"), with how often each came.
    std::map<std::string, long> unknown;
    std::map<std::string, long> not_shown;
    long off_paper = 0; // dots right of the sheet's edge, not placed
    long past_line = 0; // dots right of the end of the line (the carriage), not placed
    long dot_count = 0; // on all the sheets
    std::size_t page_count = 0;
    // Empty when the whole stream was read; otherwise what stopped it (a
    // stream cut inside a command, the paper running out, a stream longer
    // than the printer reads), and the offset of the command at fault.
    // Everything up to that command is printed; a graphics command cut short
    // prints the columns that came.
    std::string error;
    std::size_t error_offset = 0;
    // The printer stopped at one of its limits (MAX_SHEETS, the most it reads)
    // with more of the stream to come.
    bool at_limit = false;
    // Print jobs cancelled in the editor (Esc while it printed): where the
    // byte 7Fh of the cancel stands inside a bit-image command, and what
    // followed it ("ESC L cut after 302 of its 818 column bytes, the rest
    // blank"). The editor fills the cut command with blank columns, so that
    // the next job prints whole; in a printer file from before that, the next
    // job's first bytes became the cut command's columns (named too).
    struct Cut {
        std::size_t offset = 0;
        std::string what;
    };
    std::vector<Cut> cuts;
    std::size_t bytes = 0; // of the stream read
};

struct Printout : Report {
    std::vector<Page> pages;
    long dots() const { return dot_count; }
};

// Feeds the stream to a freshly switched-on printer with a new sheet loaded,
// and hands over each sheet as soon as nothing more can be printed on it, so
// that only the sheet being printed (and the next one, where pins fire across
// the perforation) is held.
//
// Sheets: a page ends at FF (the top of the next form), and when the paper
// has moved past the sheet (what is below continues on the next one). ESC C
// sets the page length: at the top of a form that form's sheet takes it;
// elsewhere the line the head is on becomes the top of a form, whose sheet
// starts `top` above it (the sheet so far ends there, or when that is less
// than an inch from its top edge, the sheet itself becomes the form's). ESC @
// brings back the paper's length, for the sheet at the top of its form and
// those after. Until something has been printed,
// page ends only move the paper: the editor starts every job with FF to begin
// a fresh sheet, and that must not give an empty first page. After that every
// FF ejects a sheet, blank ones too, except that a sheet on which nothing was
// printed when the stream ends is not a page.
//
// The head and the paper: LF feeds the line spacing and returns the head to
// the left margin; CR only returns it; FF puts it at the top of the next form.
// "Printed" means graphics columns, or characters other than space.
// Characters are drawn in the draft font (draft.h) at the pitch and with the
// looks the commands select.
using PageSink = std::function<void(Page&&)>;
Report print(std::span<const unsigned char> stream, const PrinterSetup& setup,
             const PageSink& sink);

// The same for a stream read piece by piece as the printer goes (a print file
// too long to hold): read(data, size) gives up to size bytes, 0 at the end,
// and may throw. At most max_bytes of it are read: a longer stream is printed
// up to there and stops with an error (at_limit). The printer holds no more
// of the stream than the command it is reading.
using Reader = std::function<std::size_t(unsigned char* data, std::size_t size)>;
Report print(const Reader& read, std::size_t max_bytes, const PrinterSetup& setup,
             const PageSink& sink);

// The same, keeping every sheet.
Printout print(std::span<const unsigned char> stream, const PrinterSetup& setup = {});

// "1 page, 34112 dots; skipped: 0", and what was skipped or not shown, by kind.
std::string summary(const Report& report);

} // namespace tolu::escp
