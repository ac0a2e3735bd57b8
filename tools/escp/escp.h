// The virtual 9-pin dot-matrix printer: the ESC/P byte stream the editor sends
// to its printer device in, sheets of paper with dots on them out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tolu::escp {

// Positions on a sheet, from its top-left corner, in exact whole units. Across:
// 1/720 inch, of which every graphics density (60, 72, 80, 90, 120 and 240 dots
// per inch) is a whole number. Down: 1/216 inch, the finest paper step (ESC J,
// ESC 3); the pins are 1/72 inch = 3 units apart.
constexpr int kXPerInch = 720;
constexpr int kYPerInch = 216;
constexpr int kPageWidth = kXPerInch * 17 / 2; // 8.5 inch
constexpr int kPageHeight = kYPerInch * 11;    // 11 inch
constexpr int kPinPitch = kYPerInch / 72;

// One dot: the centre of the pin's mark.
struct Dot {
    int x = 0;
    int y = 0;
    friend bool operator==(const Dot&, const Dot&) = default;
};

struct Page {
    std::vector<Dot> dots; // in the order the pins fired
};

// What the printer read but did not understand, by kind.
struct Skipped {
    long control = 0;  // control bytes without a meaning here (00h..1Fh, 7Fh)
    long high = 0;     // bytes 80h..FFh outside graphics data
    long escape = 0;   // ESC and an unknown byte after it
    long graphics = 0; // ESC * or ESC ^ in a mode not drawn; its data is passed over
    long total() const { return control + high + escape + graphics; }
};

struct Printout {
    std::vector<Page> pages;
    Skipped skipped;
    long off_paper = 0; // dots right of the sheet's edge, not placed
    // Empty when the whole stream was read; otherwise what stopped it, and
    // the offset of the command at fault. The pages then hold what was printed
    // up to that command.
    std::string error;
    std::size_t error_offset = 0;

    long dots() const;
};

// Feeds the stream to a freshly switched-on printer with a new sheet loaded.
//
// Sheets: 8.5 x 11 inch continuous paper. A page ends at FF and when the paper
// has moved past 11 inches (what is below continues on the next sheet,
// including pins that fire across the perforation). Until something has been
// printed, page ends only move the paper: the editor starts every job with FF
// to begin a fresh sheet, and that must not give an empty first page. After
// that every FF ejects a sheet, blank ones too, except that a sheet on which
// nothing was printed when the stream ends is not a page.
//
// LF moves only the paper, CR only the head (to the left margin); FF puts the
// head at the top left of the next sheet. "Printed" means graphics columns or
// characters other than space. Characters take their cell (1/10 inch, or 1/12
// or 1/15 after ESC M or ESC g) but are not drawn.
Printout print(std::span<const unsigned char> stream);

// "1 page, 34112 dots; skipped: 0", with the kinds when something was skipped.
std::string summary(const Printout& printout);

} // namespace tolu::escp
