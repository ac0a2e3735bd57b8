/*
 * Turns key script text into a list of steps in one pass from left to right, stopping at the first
 * fault. A character outside angle brackets is looked up as a key; a bracketed name is tried as a
 * shot first, then as a named key. A fault is noted as a byte offset, and line and column are
 * counted from the start of the text when the error is built.
 */
#include "key_script.h"

#include "platform/keys.h"

#include <cstdio>

namespace tolu::script {
namespace {

bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

constexpr std::string_view SHOT = "shot";

// The text between '<' at text[open] and its '>', control bytes dropped.
// Sets end to the position of the '>'; false when there is none.
bool bracketed(std::string_view text, std::size_t open, std::string& name, std::size_t& end) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '>') {
            end = i;
            return true;
        }
        // A second '<' means the first was never closed. Failing here puts the error at that first
        // bracket instead of swallowing the keys after it.
        if (c == '<') return false;
        if (!is_control(static_cast<unsigned char>(c))) name += c;
    }
    return false;
}

} // namespace

Position position(std::string_view text, std::size_t offset) {
    Position p;
    p.offset = offset;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

Parsed parse(std::string_view text) {
    Parsed out;
    auto fail = [&](std::size_t at, std::string message) {
        out.error = Error{position(text, at), std::move(message)};
        return out;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_control(c)) continue;
        if (c >= 128) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return fail(i, std::string("byte ") + hex + " is not a printable ASCII character");
        }
        Step step;
        step.offset = i;
        if (c != '<') {
            auto k = host::key_for_char(static_cast<char>(c));
            if (!k) return fail(i, std::string("no key types '") + static_cast<char>(c) + "'");
            step.key = *k;
            out.steps.push_back(step);
            continue;
        }
        std::string name;
        std::size_t end = 0;
        if (!bracketed(text, i, name, end)) return fail(i, "'<' without its closing '>'");
        // The character after the word is checked too, so <shotx> is looked up as a key name and
        // not taken for a screenshot.
        if (name.starts_with(SHOT) && (name.size() == SHOT.size() || name[SHOT.size()] == ' ')) {
            std::size_t from = name.find_first_not_of(' ', SHOT.size());
            if (from == std::string::npos) return fail(i, "<shot> needs a file name: <shot FILE>");
            step.kind = Step::Kind::shot;
            step.file = name.substr(from);
        } else if (auto k = host::named_key(name)) {
            step.key = *k;
        } else {
            return fail(i, "unknown key name <" + name + ">");
        }
        out.steps.push_back(step);
        // Leaves i on the '>'; the loop's own step then moves past it.
        i = end;
    }
    return out;
}

std::string describe(const Error& error, std::string_view source) {
    return std::string(source) + ":" + std::to_string(error.at.line) + ":" +
           std::to_string(error.at.column) + ": " + error.message + " (byte offset " +
           std::to_string(error.at.offset) + ")";
}

} // namespace tolu::script
