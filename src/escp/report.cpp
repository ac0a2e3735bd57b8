// SPDX-License-Identifier: GPL-3.0-or-later
// What a run of the printer did, in a line.
#include "escp.h"

#include <string_view>

namespace tolu::escp {

namespace {

// Only 1 takes the singular, so zero reads "0 dots".
std::string count(long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The map holds both sorts of unknown command; `extended` picks the keys that start with "ESC (",
// false the rest, so the two calls in summary() never list the same name.
std::string names(const std::map<std::string, long>& counts, bool extended) {
    std::string s;
    for (const auto& [name, n] : counts) {
        // A search from the back that may start only at position 0 is a test of the prefix.
        if ((name.rfind("ESC (", 0) == 0) != extended) continue;
        s += (s.empty() ? "" : ", ") + name;
        // A single occurrence goes without a number: "A, B x3".
        if (n > 1) s += " x" + std::to_string(n);
    }
    return s;
}

} // namespace

std::string summary(const Report& r) {
    // This part is there for every run, even an empty one: "0 pages, 0 dots; skipped: 0".
    std::string s = count(static_cast<long>(r.page_count), "page", "pages") + ", " +
                    count(r.dot_count, "dot", "dots") +
                    "; skipped: " + std::to_string(r.skipped.total());
    if (r.skipped.total() > 0) {
        // The kinds are collected before any is written, so commas fall only between those that
        // occurred.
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
    // These stand apart from the skipped total, and are told even when it is 0.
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
