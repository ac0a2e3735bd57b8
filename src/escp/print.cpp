// SPDX-License-Identifier: GPL-3.0-or-later
// The printer's interpreter: ESC/P commands move the head and the paper, fire
// the pins and print characters. Here the stream, the printer's state and the
// loop over the bytes, with the control codes; the ESC commands are in
// commands.cpp.
#include "printer.h"

#include <algorithm>
#include <cstring>

namespace tolu::escp {

namespace detail {

namespace {

// The paper as the printer takes it: sizes within what it takes, the head's
// first column and the top of the form on the sheet.
Paper usable(Paper p) {
    p.width = std::clamp(p.width, 1, MAX_PAPER_WIDTH);
    p.height = std::clamp(p.height, MIN_PAPER, MAX_PAPER_HEIGHT);
    p.left = std::clamp(p.left, 0, p.width - 1);
    p.top = std::clamp(p.top, 0, p.height - 1);
    return p;
}

} // namespace

std::size_t Stream::zeros(std::size_t at) {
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

void Stream::fill(std::size_t at, std::size_t n) {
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

Printer::Printer(Stream& in, const PrinterSetup& setup, const PageSink& sink)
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

Report Printer::run() {
    while (out_.error.empty() && more()) step();
    if (!stopped_ && (printed_ || !ahead_.empty())) {
        emit(page_);
        for (Page& page : ahead_)
            if (!stopped_) emit(page);
    }
    out_.bytes = in_.read();
    return std::move(out_);
}

Page Printer::blank() const {
    Page p;
    p.width = paper_.width;
    p.height = length_;
    return p;
}

// Another byte to read; at the end of what is read, the stream is done.
bool Printer::more() {
    if (in_.has(pos_, 1)) return true;
    if (in_.over_limit()) {
        start_ = pos_;
        too_long();
    }
    return false;
}

void Printer::too_long() {
    out_.at_limit = true;
    fail("the stream is longer than the " + std::to_string(in_.read()) +
         " bytes the printer reads");
}

void Printer::reset() {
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

// ESC @. The head goes back to the (reset) left margin: ESC/P's
// initialisation resets the carriage and the column count.
// 1B 6C 0A 1B 40 1B 4B 01 00 FF prints its column at 0, not at
// the 1 inch ESC l 10 had set.
void Printer::initialise() {
    reset();
    x_ = left_;
    line_used_ = false;
    // The paper's own page length again, for the sheet at whose top of
    // form the head is and the ones after.
    if (length_ != paper_.height) {
        length_ = paper_.height;
        recut(y_ == tof_ && tof_ == top_ ? length_ : page_.height);
    }
}

void Printer::step() {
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

void Printer::cut_short(std::string_view what) {
    if (in_.over_limit())
        too_long();
    else
        fail("truncated " + std::string(what) + ": the stream ends inside it");
}

void Printer::fail(const std::string& message) {
    out_.error = message;
    out_.error_offset = start_;
}

} // namespace detail

Report print(std::span<const unsigned char> stream, const PrinterSetup& setup,
             const PageSink& sink) {
    detail::Stream in(stream);
    return detail::Printer(in, setup, sink).run();
}

Report print(const Reader& read, std::size_t max_bytes, const PrinterSetup& setup,
             const PageSink& sink) {
    detail::Stream in(read, max_bytes);
    return detail::Printer(in, setup, sink).run();
}

Printout print(std::span<const unsigned char> stream, const PrinterSetup& setup) {
    Printout p;
    Report r = print(stream, setup, [&](Page&& page) { p.pages.push_back(std::move(page)); });
    static_cast<Report&>(p) = std::move(r);
    return p;
}

} // namespace tolu::escp
