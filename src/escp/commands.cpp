// SPDX-License-Identifier: GPL-3.0-or-later
// The ESC commands the printer knows, an entry each in the table below, by
// family; what takes more than a few lines is done in the family's own file.
#include "printer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace tolu::escp::detail {

// Carries out an ESC command: escape() reads the byte after ESC, command() finds its table entry,
// and the entry's handler changes the printer's state or calls a larger method. escape() first
// checks that the entry's fixed parameter bytes are there; the handler then reads them itself,
// while an entry without a handler has them skipped. Bytes with no entry are counted under the
// name command_name() spells: 'K' gives "ESC K", but a space or 0Eh comes out in hex, as "ESC 20h"
// or "ESC 0Eh".
std::string command_name(unsigned char c) {
    char s[16];
    if (c > 0x20 && c < 0x7F)
        std::snprintf(s, sizeof s, "ESC %c", c);
    else
        std::snprintf(s, sizeof s, "ESC %02Xh", c);
    return s;
}

// Returns the entry for byte c, or null when there is none. The table is static, so the pointer
// stays good after the call.
const Printer::Command* Printer::command(unsigned char c) {
    using P = Printer;
    // The number in an entry is how many parameter bytes escape() checks for before the handler
    // runs. A handler must move past those bytes itself, and must check for itself any data of
    // varying length that follows them.
    static constexpr Command COMMANDS[] = {
        {'@', 0, [](P& p) { p.initialise(); }},

        // Line spacing, and the paper (paper.cpp).
        {'0', 0, [](P& p) { p.spacing_ = Y_PER_INCH / 8; }},
        {'1', 0, [](P& p) { p.spacing_ = 7 * PIN_PITCH; }},
        {'2', 0, [](P& p) { p.spacing_ = SIX_LPI; }},
        {'3', 1, [](P& p) { p.spacing_ = p.next(); }},
        {'A', 1, [](P& p) { p.spacing_ = p.next() * PIN_PITCH; }},
        {'J', 1, [](P& p) { p.feed(p.next()); }},
        {'j', 1,
         [](P& p) {
             // Paper moves back here, but not above row 0: from y_ = 10, a parameter of 30 gives
             // 0, not -20.
             p.y_ = std::max(0, p.y_ - p.next());
             p.line_used_ = false;
         }},
        {'C', 1, [](P& p) { p.page_length(); }},
        {'N', 1, [](P& p) { p.bottom_margin(p.next()); }},
        {'O', 0, [](P& p) { p.skip_ = 0; }},
        {'B', 0, [](P& p) { p.set_vertical_tabs(); }},
        // ESC b n stops... NUL: a vertical format channel, not used.
        {'b', 1,
         [](P& p) {
             // Steps over n, the one byte already checked for. The stops after it are of unknown
             // number, so each needs its own take() before next(); the loop ends at NUL or after
             // MAX_VERTICAL_TABS bytes.
             ++p.pos_;
             for (int i = 0; i < MAX_VERTICAL_TABS; ++i)
                 if (!p.take(1, "ESC b") || p.next() == 0) return;
         }},

        // The pitch and the looks of characters (text.cpp).
        {'P', 0, [](P& p) { p.style_.elite = p.style_.fifteen = false; }},
        {'M', 0,
         [](P& p) {
             // ESC g sets fifteen and leaves elite alone, so fifteen has to be cleared here or
             // both would stay set.
             p.style_.elite = true;
             p.style_.fifteen = false;
         }},
        {'g', 0, [](P& p) { p.style_.fifteen = true; }},
        {0x0F, 0, [](P& p) { p.style_.condensed = true; }},
        {0x0E, 0, [](P& p) { p.style_.one_line_wide = true; }},
        {'W', 1, [](P& p) { p.style_.double_width = p.next() & 1; }},
        {'E', 0, [](P& p) { p.style_.emphasized = true; }},
        {'F', 0, [](P& p) { p.style_.emphasized = false; }},
        {'G', 0, [](P& p) { p.style_.double_strike = true; }},
        {'H', 0, [](P& p) { p.style_.double_strike = false; }},
        {'4', 0, [](P& p) { p.style_.italic = true; }},
        {'5', 0, [](P& p) { p.style_.italic = false; }},
        {'-', 1, [](P& p) { p.style_.underline = p.next() & 1; }},
        {'S', 1, [](P& p) { p.style_.script = (p.next() & 1) ? 2 : 1; }},
        {'T', 0, [](P& p) { p.style_.script = 0; }},
        {'!', 1, [](P& p) { p.master_select(p.next()); }},
        {' ', 1, [](P& p) { p.extra_ = p.next() * DRAFT_STEP; }, "ESC SP"},

        // Settings understood and not shown.
        {'p', 1,
         [](P& p) {
             // Testing bit 0 lets the parameter be the number 1 or the digit '1' (31h); 0 and '0'
             // (30h) both read as off.
             if (p.next() & 1) p.not_shown("proportional spacing, printed at a fixed pitch");
         }},
        {'x', 1,
         [](P& p) {
             if (p.next() & 1) p.not_shown("letter quality, printed in draft");
         }},
        {'w', 1,
         [](P& p) {
             if (p.next() & 1) p.not_shown("double height");
         }},
        {'r', 1,
         [](P& p) {
             if (p.next() != 0) p.not_shown("colour");
         }},
        {'R', 1,
         [](P& p) {
             if (p.next() != 0) p.not_shown("national characters (ESC R)");
         }},

        // The character tables (text.cpp).
        {'t', 1, [](P& p) { p.character_table(p.next()); }},
        {'6', 0, [](P& p) { p.upper_control_ = false; }},
        {'7', 0, [](P& p) { p.upper_control_ = true; }},
        {'=', 0, [](P& p) { p.msb_ = 0; }},
        {'>', 0, [](P& p) { p.msb_ = 1; }},
        {'#', 0, [](P& p) { p.msb_ = -1; }},
        {'%', 1,
         [](P& p) {
             if (p.next() & 1) p.not_shown("characters of the printer's memory");
         }},
        {'&', 3, [](P& p) { p.define_characters(); }},

        // The head across the line: margins, places and tabs (text.cpp).
        {'l', 1, [](P& p) { p.left_margin(p.next()); }},
        {'Q', 1, [](P& p) { p.right_margin(p.next()); }},
        {'$', 2,
         [](P& p) {
             // The parameter counts 1/60 inch, 12 units, from the left margin: 60 puts the head
             // 720 units, one inch, right of it. A place beyond the right margin is ignored and
             // the head stays where it was.
             int x = p.left_ + p.word() * (X_PER_INCH / 60);
             if (x <= p.right_) p.x_ = x;
         }},
        {'\\', 2, [](P& p) { p.move_by(p.word()); }},
        {'f', 2,
         [](P& p) {
             // Read in a statement of its own because C++ does not fix the order in which
             // arguments are evaluated; two next() calls in one argument list could swap the
             // direction and the count.
             int direction = p.next();
             p.skip(direction, p.next());
         }},
        {'D', 0, [](P& p) { p.set_tabs(); }},

        // Bit images (graphics.cpp): ESC ? sets the modes of ESC K, L, Y and Z.
        {'?', 2,
         [](P& p) {
             unsigned char letter = p.next();
             int mode = p.next();
             // The position in "KLYZ" is the index into modes_ that the entries below use: 'Y' is
             // slot 2, which ESC Y reads. Both bytes are read before the test, so a refused letter
             // or mode still leaves the stream at the next command.
             std::size_t slot = std::string_view("KLYZ").find(static_cast<char>(letter));
             if (slot != std::string_view::npos && mode < MODES) p.modes_[slot] = mode;
         }},
        {'K', 0, [](P& p) { p.graphics("ESC K", p.modes_[0], 1); }},
        {'L', 0, [](P& p) { p.graphics("ESC L", p.modes_[1], 1); }},
        {'Y', 0, [](P& p) { p.graphics("ESC Y", p.modes_[2], 1); }},
        {'Z', 0, [](P& p) { p.graphics("ESC Z", p.modes_[3], 1); }},
        {'*', 1,
         [](P& p) {
             int mode = p.next();
             // A mode outside the table is passed as -1, yet its column size still matters for
             // getting past the data: in ESC/P, modes from 32 up are 24-pin images of three bytes
             // a column, the lower ones 8-pin images of one.
             p.graphics("ESC *", mode < MODES ? mode : -1, mode >= 32 ? 3 : 1);
         }},
        {'^', 1,
         [](P& p) {
             int mode = p.next();
             p.graphics("ESC ^", mode < MODES ? mode : -1, 2);
         }},

        // Passed over: the commands of later printers, and those that change
        // nothing on paper here.
        {'(', 3, [](P& p) { p.extended(); }},
        {'8', 0, nullptr},
        {'9', 0, nullptr},
        {'<', 0, nullptr},
        {'I', 1, nullptr},
        {'U', 1, nullptr},
        {'s', 1, nullptr},
        {'k', 1, nullptr},
        {'a', 1, nullptr},
        {'i', 1, nullptr},
        {'m', 1, nullptr},
        {'/', 1, nullptr},
        {25, 1, nullptr}, // ESC EM: the sheet feeder
        {'e', 2, nullptr},
        {':', 3, nullptr},
    };
    // Where each byte's command is in the table (0: none, else 1 + its index).
    static constexpr auto BY_BYTE = [] {
        // Filled at compile time. Indexes are stored plus one so that 0 can mean no command: '@',
        // at index 0, is stored as 1.
        std::array<std::uint8_t, 256> at{};
        for (std::size_t i = 0; i < std::size(COMMANDS); ++i)
            at[COMMANDS[i].byte] = static_cast<std::uint8_t>(i + 1);
        return at;
    }();
    // Keeps the largest stored value, the table's size, within a uint8_t.
    static_assert(std::size(COMMANDS) < 256);
    // If two entries had the same byte, the later would overwrite the earlier one's index, and the
    // earlier would no longer find itself here.
    static_assert(std::all_of(std::begin(COMMANDS), std::end(COMMANDS),
                              [](const Command& command) {
                                  return &COMMANDS[BY_BYTE[command.byte] - 1] == &command;
                              }),
                  "a command is in the table once");
    std::uint8_t at = BY_BYTE[c];
    return at ? &COMMANDS[at - 1] : nullptr;
}

void Printer::escape() {
    if (!take(1, "ESC command")) return;
    unsigned char c = next();
    const Command* known = command(c);
    if (!known) {
        // Just the byte after ESC has been consumed. How many parameters an unknown command has
        // cannot be told, so whatever follows is read as ordinary stream.
        ++out_.skipped.escape;
        ++out_.unknown[command_name(c)];
        return;
    }
    auto n = static_cast<std::size_t>(known->parameters);
    // Checked before the handler runs, so a command cut inside its fixed parameters has no partial
    // effect. The entry's own name goes first because command_name() would call ESC SP "ESC 20h".
    if (!in_.has(pos_, n)) return cut_short(known->name ? known->name : command_name(c));
    if (known->run)
        known->run(*this);
    else
        pos_ += n;
}

// ESC ( c nL nH and n bytes: the commands of later printers, passed over.
void Printer::extended() {
    unsigned char c = next();
    std::size_t n = static_cast<std::size_t>(word());
    // substr(3) drops "ESC" and keeps the space, so 'V' gives "ESC ( V". The command is counted
    // before its data is checked for, and so is counted even when the data is cut short.
    std::string name = "ESC (" + command_name(c).substr(3);
    ++out_.skipped.extended;
    ++out_.unknown[name];
    if (take(n, name)) pos_ += n;
}

} // namespace tolu::escp::detail
