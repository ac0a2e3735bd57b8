/*
 * Turns the text of a key script into a list of steps, or into the first fault and its place.
 * parse goes through the bytes once: a plain character becomes a key through host::key_for_char,
 * while '<' hands over to bracketed, whose result is tried as a shot, then as a pause, then as a
 * named key. Only byte offsets are carried along; position works out line and column when a fault
 * is reported, and describe puts them into the message.
 */
#include "key_script.h"

#include "platform/keys.h"

#include <cstdio>
#include <string>

namespace tolu::script {
namespace {

bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

constexpr std::string_view SHOT = "shot";
constexpr std::string_view PAUSE = "pause";

// <NAME ARGUMENT>: the argument, when name is NAME and a space.
bool named(const std::string& name, std::string_view word, std::string& argument) {
    // The word must be the whole name or be followed by a space: "shots" is left for the named
    // keys, while a bare "shot" matches with an empty argument, so that parse can say what is
    // lacking.
    if (!name.starts_with(word) || (name.size() > word.size() && name[word.size()] != ' '))
        return false;
    // Only the spaces before the argument go; spaces inside or after it stay, so a file name may
    // contain them.
    std::size_t from = name.find_first_not_of(' ', word.size());
    argument = from == std::string::npos ? std::string() : name.substr(from);
    return true;
}

// The text between '<' at text[open] and its '>', control bytes dropped.
// Sets end to the position of the '>'; false when there is none.
bool bracketed(std::string_view text, std::size_t open, std::string& name, std::size_t& end) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '>') {
            end = i;
            return true;
        }
        // A second '<' means that the '>' was forgotten. Stopping here reports the first '<'
        // instead of swallowing the keys up to some later '>'.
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
        std::string argument;
        if (named(name, SHOT, argument)) {
            if (argument.empty()) return fail(i, "<shot> needs a file name: <shot FILE>");
            step.kind = Step::Kind::shot;
            step.file = argument;
        } else if (named(name, PAUSE, argument)) {
            unsigned long ms = 0;
            // At most seven digits, as many as MOST_PAUSE has, so std::stoul cannot overflow:
            // 9999999 is converted and then refused by the range test below.
            bool digits = !argument.empty() && argument.size() <= 7 &&
                          argument.find_first_not_of("0123456789") == std::string::npos;
            if (digits) ms = std::stoul(argument);
            if (!digits || ms > MOST_PAUSE)
                return fail(i, "<pause> needs milliseconds, at most " + std::to_string(MOST_PAUSE) +
                                   ": <pause MS>");
            step.kind = Step::Kind::pause;
            step.ms = static_cast<unsigned>(ms);
        } else if (auto k = host::named_key(name)) {
            step.key = *k;
        } else {
            return fail(i, "unknown key name <" + name + ">");
        }
        out.steps.push_back(step);
        // Leaves i on the '>', which the loop's own increment then passes.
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
