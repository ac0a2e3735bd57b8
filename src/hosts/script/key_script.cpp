// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_script.h"

#include "machine/keys.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace tolu::script {
namespace {

// Turns a key script, plain characters and names between '<' and '>', into steps: a key, a pause
// or a shot with its file name. Reader buffers bytes from a source and feeds them singly to a
// Parser, whose state outlasts each buffer, so a name may span two reads. next hands out one step
// at a time, while look_ahead searches the buffered bytes for a fault with a copy of the parser.
// An error kept in the Reader ends the steps.
bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

constexpr std::string_view SHOT = "shot";
constexpr std::string_view PAUSE = "pause";
constexpr std::size_t CHUNK = 64 * 1024; // read at a time

// <NAME ARGUMENT>: the argument, when name is NAME and a space.
bool named(const std::string& name, std::string_view word, std::string& argument) {
    // The word must stand alone or before a space: "shotgun" is no shot and is looked up as a key
    // name.
    if (!name.starts_with(word) || (name.size() > word.size() && name[word.size()] != ' '))
        return false;
    std::size_t from = name.find_first_not_of(' ', word.size());
    argument = from == std::string::npos ? std::string() : name.substr(from);
    return true;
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

// False means fault is set; true without a step means the byte was taken but completes nothing
// yet.
bool Reader::Parser::take(char ch, std::optional<Step>& step, std::optional<Error>& fault) {
    const Position at = here;
    ++here.offset;
    if (ch == '\n') {
        ++here.line;
        here.column = 1;
    } else {
        ++here.column;
    }
    auto fail = [&](const Position& p, std::string message) {
        fault = Error{p, std::move(message)};
        return false;
    };
    auto c = static_cast<unsigned char>(ch);
    if (bracket) {
        if (c == '<') return fail(start, "'<' without its closing '>'");
        if (c != '>') {
            // Control bytes drop out of a name and do not count towards MAX_NAME: "pau", a line
            // break and "se 5" read as "pause 5".
            if (is_control(c)) return true;
            if (name.size() == MAX_NAME)
                return fail(start, "more than " + std::to_string(MAX_NAME) +
                                       " characters between '<' and '>'");
            name += ch;
            return true;
        }
        bracket = false;
        Step s;
        s.offset = start.offset;
        std::string argument;
        if (named(name, SHOT, argument)) {
            if (argument.empty()) return fail(start, "<shot> needs a file name: <shot FILE>");
            s.kind = Step::Kind::shot;
            s.file = std::move(argument);
        } else if (named(name, PAUSE, argument)) {
            // decimal digits, whatever their number, for at most MOST_PAUSE
            unsigned long ms = 0;
            bool fits = !argument.empty();
            for (std::size_t d = 0; fits && d < argument.size(); ++d) {
                fits = argument[d] >= '0' && argument[d] <= '9';
                ms = ms * 10 + static_cast<unsigned long>(argument[d] - '0');
                // Checked after each digit, so ms enters the next round at no more than
                // MOST_PAUSE, however many digits follow; "250" goes 2, 25, 250.
                fits = fits && ms <= MOST_PAUSE;
            }
            if (!fits)
                return fail(start, "<pause> needs milliseconds, at most " +
                                       std::to_string(MOST_PAUSE) + ": <pause MS>");
            s.kind = Step::Kind::pause;
            s.ms = static_cast<unsigned>(ms);
        } else if (auto k = host::named_key(name)) {
            s.key = *k;
        } else {
            return fail(start, "unknown key name <" + name + ">");
        }
        step = std::move(s);
        return true;
    }
    // A line break outside brackets only lays out the script and types no key.
    if (is_control(c)) return true;
    if (c >= 128) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return fail(at, std::string("byte ") + hex + " is not a printable ASCII character");
    }
    if (c == '<') {
        bracket = true;
        start = at;
        name.clear();
        return true;
    }
    auto k = host::key_for_char(ch);
    if (!k) return fail(at, std::string("no key types '") + ch + "'");
    Step s;
    s.offset = at.offset;
    s.key = *k;
    step = std::move(s);
    return true;
}

std::optional<Error> Reader::Parser::end() const {
    if (bracket) return Error{start, "'<' without its closing '>'"};
    return std::nullopt;
}

Reader::Reader(Source source) : source_(std::move(source)) {}

// True only when new bytes came; an empty read or an exception ends the source for good.
bool Reader::fill(std::size_t most) {
    if (ended_) return false;
    if (at_ == bytes_.size()) {
        bytes_.clear();
        at_ = 0;
    } else if (at_ > bytes_.size() / 2) {
        // Moves the unread rest down only once over half is used: with 60 of 100 bytes taken, 40
        // move. Moving at each call would copy the same bytes repeatedly.
        bytes_.erase(0, at_);
        at_ = 0;
    }
    std::size_t had = bytes_.size();
    bytes_.resize(had + most);
    std::size_t got = 0;
    try {
        got = source_(bytes_.data() + had, most);
    } catch (const std::exception& e) {
        // Drops the space reserved for the read, which would otherwise be parsed as script.
        bytes_.resize(had);
        ended_ = true;
        if (!error_) error_ = Error{parser_.here, e.what()};
        return false;
    }
    bytes_.resize(had + got);
    if (got == 0) ended_ = true;
    return got > 0;
}

std::optional<Error> Reader::look_ahead(std::size_t bytes) {
    // Asks only for what is still lacking: 100000 bytes on an empty buffer means 65536, then 34464
    // if the first read is full.
    while (bytes_.size() - at_ < bytes && fill(std::min(CHUNK, bytes - (bytes_.size() - at_)))) {
    }
    if (error_) return error_;
    // the fault, found by a parser of its own from where this one stands
    Parser ahead = parser_;
    std::optional<Step> step;
    std::optional<Error> fault;
    for (std::size_t i = at_; i < bytes_.size(); ++i)
        if (!ahead.take(bytes_[i], step, fault)) return fault;
    // An open bracket is a fault only once the source has ended; until then its '>' may still
    // come.
    return ended_ ? ahead.end() : std::nullopt;
}

std::optional<Step> Reader::next() {
    for (;;) {
        if (error_) return std::nullopt;
        if (at_ == bytes_.size() && !fill(CHUNK)) {
            // An error from the source stays; otherwise a bracket left open becomes the error.
            if (!error_) error_ = parser_.end();
            return std::nullopt;
        }
        std::optional<Step> step;
        while (at_ < bytes_.size()) {
            std::optional<Error> fault;
            if (!parser_.take(bytes_[at_++], step, fault)) {
                error_ = std::move(fault);
                return std::nullopt;
            }
            if (step) return step;
        }
    }
}

// Steps before a fault stay in the result beside the error. The source returns 0 once the text is
// used up, which fill takes as the end.
Parsed parse(std::string_view text) {
    Reader reader([text, at = std::size_t{0}](char* data, std::size_t n) mutable {
        std::size_t take = std::min(n, text.size() - at);
        text.copy(data, take, at);
        at += take;
        return take;
    });
    Parsed out;
    while (std::optional<Step> step = reader.next()) out.steps.push_back(std::move(*step));
    out.error = reader.error();
    return out;
}

std::string describe(const Error& error, std::string_view source) {
    return std::string(source) + ":" + std::to_string(error.at.line) + ":" +
           std::to_string(error.at.column) + ": " + error.message + " (byte offset " +
           std::to_string(error.at.offset) + ")";
}

} // namespace tolu::script
