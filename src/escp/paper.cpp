// SPDX-License-Identifier: GPL-3.0-or-later
// The paper: line and form feeds, the page length and the margins at the top
// and bottom of the form, vertical tabs, and the sheets handed over.
#include "printer.h"

#include <algorithm>
#include <cstdio>

namespace tolu::escp::detail {

void Printer::line_feed() {
    x_ = left_;
    style_.one_line_wide = false;
    feed(spacing_);
}

void Printer::form_feed() {
    x_ = left_;
    style_.one_line_wide = false;
    line_used_ = false;
    top_of_next_form();
}

// The top of the next form: on this sheet while the head is above its top
// of form (the end of the last form runs into it), else on the next sheet.
void Printer::top_of_next_form() {
    if (y_ < tof_) {
        y_ = tof_;
        return;
    }
    y_ = top_;
    next_page();
}

void Printer::feed(int amount) {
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

// ESC N n: n lines of the spacing now, less than a page: otherwise ignored.
void Printer::bottom_margin(int lines) {
    if (lines >= 1 && lines <= 127 && lines * spacing_ > 0 && lines * spacing_ < length_)
        skip_ = lines * spacing_;
}

// On to the next sheet, handing this one over once something has been
// printed (before that, paper only moves).
void Printer::next_page() {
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

void Printer::emit(Page& page) {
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

// ESC C n: n lines of the line spacing now (1 to 127); ESC C NUL n: n
// inches (1 to 22). A length out of those ranges, or over 22 inches, is
// ignored, as a printer does; one that is not an inch longer than the top
// margin (with no margin: under an inch) this printer does not take. It
// cancels the bottom margin (ESC N).
void Printer::page_length() {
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
void Printer::recut(int end) {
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

// ESC B n1 ... NUL: vertical tab stops at those lines of the current
// spacing, below the top of the form; at most 16.
void Printer::set_vertical_tabs() {
    std::vector<int> stops;
    for (int i = 0; i < MAX_VERTICAL_TABS; ++i) {
        if (!take(1, "ESC B")) return;
        int line = next();
        if (line == 0) break;
        if (stops.empty() || line * spacing_ > stops.back()) stops.push_back(line * spacing_);
    }
    vertical_tabs_ = std::move(stops);
}

// To the next vertical tab stop of this form (a line feed when none is set;
// the next form when none is left below).
void Printer::vertical_tab() {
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
void Printer::skip(int direction, int n) {
    if (direction == 0) {
        x_ = std::min(x_ + n * advance(), right_);
    } else {
        for (int i = 0; i < n; ++i) line_feed();
    }
}

} // namespace tolu::escp::detail
