// The printer's interpreter: ESC/P commands move the head and the paper and
// fire the pins.
#include "escp.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tolu::escp {

namespace {

constexpr int kTenCpi = kXPerInch / 10;  // a character cell at 10 per inch
constexpr int kSixLpi = kYPerInch / 6;   // the default line spacing
constexpr int kDefaultTab = 8 * kTenCpi; // a tab stop every 0.8 inch
constexpr int kMaxTabs = 32;
constexpr int kMaxVerticalTabs = 16;

// Column widths of the bit-image densities, by ESC * mode; 0 marks a mode this
// printer does not draw.
constexpr int kModeStep[] = {
    kXPerInch / 60, kXPerInch / 120, kXPerInch / 120, kXPerInch / 240,
    kXPerInch / 80, kXPerInch / 72,  kXPerInch / 90,
};

// Commands that only change how characters look (or other things a picture of
// the paper does not show), with the number of parameter bytes they take.
struct Ignored {
    char command;
    int parameters;
};
constexpr Ignored kIgnored[] = {
    {'E', 0}, {'F', 0}, {'G', 0}, {'H', 0}, {'4', 0}, {'5', 0}, {'T', 0}, {'O', 0}, {'6', 0},
    {'7', 0}, {'8', 0}, {'9', 0}, {'<', 0}, {'!', 1}, {'-', 1}, {'W', 1}, {'S', 1}, {'R', 1},
    {'t', 1}, {'U', 1}, {'N', 1}, {'p', 1}, {'k', 1}, {'x', 1}, {'Q', 1}, {'r', 1}, {'s', 1},
};

class Printer {
  public:
    explicit Printer(std::span<const unsigned char> in) : in_(in) {
        reset();
        out_.pages.emplace_back();
        printed_.push_back(false);
    }

    Printout run() {
        while (pos_ < in_.size() && out_.error.empty()) step();
        if (!printed_[page_] && page_ + 1 == out_.pages.size()) {
            out_.pages.pop_back();
            printed_.pop_back();
        }
        return std::move(out_);
    }

  private:
    void reset() {
        spacing_ = kSixLpi;
        cell_ = kTenCpi;
        margin_ = 0;
        tabs_.clear();
        for (int t = kDefaultTab; t < kPageWidth; t += kDefaultTab) tabs_.push_back(t);
    }

    void step() {
        start_ = pos_;
        unsigned char b = in_[pos_++];
        switch (b) {
        case 0x0A:
            feed(spacing_);
            break;
        case 0x0D:
            x_ = margin_;
            break;
        case 0x0C:
            eject();
            break;
        case 0x09:
            tab();
            break;
        case 0x08:
            x_ = std::max(margin_, x_ - cell_);
            break;
        case 0x1B:
            escape();
            break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                if (b != ' ') mark();
                right(cell_);
            } else if (b >= 0x80) {
                ++out_.skipped.high;
            } else {
                ++out_.skipped.control;
            }
        }
    }

    // Takes n parameter bytes; false (and the error set) when the stream ends first.
    bool take(std::size_t n, const char* what) {
        if (in_.size() - pos_ >= n) return true;
        fail(std::string("truncated ") + what + ": the stream ends inside it");
        return false;
    }
    unsigned char next() { return in_[pos_++]; }

    void fail(const std::string& message) {
        out_.error = message;
        out_.error_offset = start_;
    }

    void escape() {
        if (!take(1, "ESC command")) return;
        unsigned char c = next();
        switch (c) {
        case '@':
            reset();
            return;
        case '0':
            spacing_ = kYPerInch / 8;
            return;
        case '1':
            spacing_ = 7 * kPinPitch;
            return;
        case '2':
            spacing_ = kSixLpi;
            return;
        case 'P':
            cell_ = kTenCpi;
            return;
        case 'M':
            cell_ = kXPerInch / 12;
            return;
        case 'g':
            cell_ = kXPerInch / 15;
            return;
        case '3':
            if (take(1, "ESC 3")) spacing_ = next();
            return;
        case 'A':
            if (take(1, "ESC A")) spacing_ = next() * kPinPitch;
            return;
        case 'J':
            if (take(1, "ESC J")) feed(next());
            return;
        case 'j':
            if (take(1, "ESC j")) y_ = std::max(0, y_ - next());
            return;
        case 'l':
            if (take(1, "ESC l")) margin_ = std::min(next() * cell_, kPageWidth);
            return;
        case 'C':
            // ESC C n (lines) or ESC C NUL n (inches): the sheets stay 11 inches.
            if (take(1, "ESC C") && next() == 0 && take(1, "ESC C")) ++pos_;
            return;
        case '$':
            if (take(2, "ESC $")) x_ = std::min(margin_ + word() * (kXPerInch / 60), kPageWidth);
            return;
        case '\\':
            if (take(2, "ESC \\")) {
                int move = word();
                if (move >= 0x8000) move -= 0x10000;
                x_ = std::max(margin_, x_ + move * (kXPerInch / 120));
                x_ = std::min(x_, kPageWidth);
            }
            return;
        case 'D':
            set_tabs();
            return;
        case 'B':
            skip_vertical_tabs();
            return;
        case 'K':
            graphics("ESC K", kXPerInch / 60, 1);
            return;
        case 'L':
            graphics("ESC L", kXPerInch / 120, 1);
            return;
        case 'Y':
            graphics("ESC Y", kXPerInch / 120, 1);
            return;
        case 'Z':
            graphics("ESC Z", kXPerInch / 240, 1);
            return;
        case '*':
            select_graphics("ESC *", 1);
            return;
        case '^':
            select_graphics("ESC ^", 2);
            return;
        }
        for (const Ignored& i : kIgnored) {
            if (i.command != c) continue;
            auto n = static_cast<std::size_t>(i.parameters);
            if (take(n, (std::string("ESC ") + i.command).c_str())) pos_ += n;
            return;
        }
        ++out_.skipped.escape;
    }

    int word() {
        int low = next();
        return low + 256 * next();
    }

    // ESC D n1 n2 ... NUL: tab stops at those columns of the current pitch. A
    // column not right of the one before ends the list; so does the 32nd stop.
    void set_tabs() {
        std::vector<int> stops;
        bool ascending = true;
        for (int i = 0; i < kMaxTabs; ++i) {
            if (!take(1, "ESC D")) return;
            int column = next();
            if (column == 0) break;
            ascending = ascending && (stops.empty() || column * cell_ > stops.back());
            if (ascending) stops.push_back(column * cell_);
        }
        tabs_ = std::move(stops);
    }

    // ESC B n1 ... NUL: vertical tab stops, at most 16; taken and not used.
    void skip_vertical_tabs() {
        for (int i = 0; i < kMaxVerticalTabs; ++i)
            if (!take(1, "ESC B") || next() == 0) return;
    }

    void tab() {
        auto stop = std::upper_bound(tabs_.begin(), tabs_.end(), x_ - margin_);
        if (stop != tabs_.end()) x_ = margin_ + *stop;
    }

    // ESC * m / ESC ^ m: the density by mode; 24-dot modes (32 and up, three
    // bytes a column) and unknown 8-dot modes are passed over.
    void select_graphics(const char* what, int bytes) {
        if (!take(1, what)) return;
        int mode = next();
        int step = mode < 7 ? kModeStep[mode] : 0;
        if (mode >= 32) bytes *= 3;
        graphics(what, step, bytes);
    }

    // nL nH and then n columns of `bytes` each; step 0 consumes them unprinted.
    void graphics(const char* what, int step, int bytes) {
        if (!take(2, what)) return;
        std::size_t columns = static_cast<std::size_t>(word());
        std::size_t size = columns * static_cast<std::size_t>(bytes);
        if (in_.size() - pos_ < size) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "truncated %s: %zu column bytes announced, only %zu follow", what, size,
                          in_.size() - pos_);
            return fail(message);
        }
        const unsigned char* data = in_.data() + pos_;
        pos_ += size;
        if (step == 0) {
            ++out_.skipped.graphics;
            return;
        }
        if (columns > 0) mark();
        for (std::size_t i = 0; i < columns; ++i, data += bytes) {
            for (int pin = 0; pin < 8; ++pin)
                if (data[0] & (0x80 >> pin)) fire(pin);
            if (bytes == 2 && (data[1] & 0x80)) fire(8);
            right(step);
        }
    }

    // Right, stopping at the sheet's edge: all beyond it is off the paper.
    void right(int amount) { x_ = std::min(x_ + amount, kPageWidth); }

    void fire(int pin) {
        if (x_ >= kPageWidth) {
            ++out_.off_paper;
            return;
        }
        int y = y_ + pin * kPinPitch;
        std::size_t page = page_;
        if (y >= kPageHeight) {
            y -= kPageHeight;
            if (++page == out_.pages.size()) {
                out_.pages.emplace_back();
                printed_.push_back(false);
            }
            printed_[page] = true;
        }
        out_.pages[page].dots.push_back({x_, y});
    }

    void mark() {
        started_ = true;
        printed_[page_] = true;
    }

    void feed(int amount) {
        y_ += amount;
        while (y_ >= kPageHeight) {
            y_ -= kPageHeight;
            next_page();
        }
    }

    void eject() {
        y_ = 0;
        x_ = margin_;
        next_page();
    }

    void next_page() {
        if (!started_) return;
        if (++page_ == out_.pages.size()) {
            out_.pages.emplace_back();
            printed_.push_back(false);
        }
    }

    std::span<const unsigned char> in_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0; // where the command being read began
    Printout out_;
    std::vector<bool> printed_; // by page
    std::size_t page_ = 0;
    bool started_ = false;

    int x_ = 0; // the head, across the sheet
    int y_ = 0; // the top pin, down the sheet
    int spacing_ = 0;
    int cell_ = 0;
    int margin_ = 0;
    std::vector<int> tabs_; // right of the left margin, ascending
};

std::string count(long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

long Printout::dots() const {
    long n = 0;
    for (const Page& p : pages) n += static_cast<long>(p.dots.size());
    return n;
}

Printout print(std::span<const unsigned char> stream) {
    return Printer(stream).run();
}

std::string summary(const Printout& p) {
    std::string s = count(static_cast<long>(p.pages.size()), "page", "pages") + ", " +
                    count(p.dots(), "dot", "dots") +
                    "; skipped: " + std::to_string(p.skipped.total());
    if (p.skipped.total() > 0) {
        std::vector<std::string> kinds;
        if (p.skipped.control)
            kinds.push_back(count(p.skipped.control, "control byte", "control bytes"));
        if (p.skipped.high)
            kinds.push_back(count(p.skipped.high, "byte above 7Fh", "bytes above 7Fh"));
        if (p.skipped.escape)
            kinds.push_back(count(p.skipped.escape, "unknown ESC command", "unknown ESC commands"));
        if (p.skipped.graphics)
            kinds.push_back(count(p.skipped.graphics, "graphics command in an undrawn mode",
                                  "graphics commands in undrawn modes"));
        s += " (";
        for (std::size_t i = 0; i < kinds.size(); ++i) s += (i ? ", " : "") + kinds[i];
        s += ")";
    }
    if (p.off_paper) s += "; " + count(p.off_paper, "dot", "dots") + " past the right edge";
    return s;
}

} // namespace tolu::escp
