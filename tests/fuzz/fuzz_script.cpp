// SPDX-License-Identifier: GPL-3.0-or-later
// The key script read as a stream: any bytes, handed to the reader in pieces
// of every size, give the steps (keys, shots, pauses) and the first fault
// (its place, its message) that a plain reading of the whole text gives, and
// no more than that; no name between '<' and '>' is ever held longer than
// the most there may be, no pause is longer than the longest; and what a
// look ahead reports is the fault the steps stop at.
//
// The first byte chooses the pieces' sizes (a seed), the rest is the script.
#include "fuzz.h"
#include "key_script.h"
#include "machine/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using tolu::script::Error;
using tolu::script::MAX_NAME;
using tolu::script::MOST_PAUSE;
using tolu::script::Position;
using tolu::script::Reader;
using tolu::script::Step;

namespace {

// The whole text at once, byte by byte: the reading the stream must match.
struct Plain {
    std::vector<Step> steps;
    std::optional<Error> error;
};

bool control(unsigned char c) {
    return c < 32 || c == 127;
}

// <WORD> or <WORD ...>: what follows the spaces after WORD.
bool word(const std::string& name, const char* w, std::string& rest) {
    std::string_view n = name, s = w;
    if (n.substr(0, s.size()) != s || (n.size() > s.size() && n[s.size()] != ' ')) return false;
    std::size_t from = s.size();
    while (from < n.size() && n[from] == ' ') ++from;
    rest = name.substr(from);
    return true;
}

// Milliseconds of a pause: decimal digits, at most MOST_PAUSE; -1 otherwise.
long long milliseconds(const std::string& digits) {
    if (digits.empty()) return -1;
    long long ms = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        ms = ms * 10 + (c - '0');
        if (ms > MOST_PAUSE) return -1;
    }
    return ms;
}

Plain plain(std::string_view text) {
    Plain out;
    auto fail = [&](std::size_t at, std::string message) {
        out.error = Error{tolu::script::position(text, at), std::move(message)};
        return out;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (control(c)) continue;
        if (c >= 128) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return fail(i, std::string("byte ") + hex + " is not a printable ASCII character");
        }
        Step step;
        step.offset = i;
        if (c != '<') {
            auto k = tolu::host::key_for_char(static_cast<char>(c));
            if (!k) return fail(i, std::string("no key types '") + static_cast<char>(c) + "'");
            step.key = *k;
            out.steps.push_back(step);
            continue;
        }
        std::string name;
        std::size_t end = i + 1;
        for (; end < text.size() && text[end] != '>'; ++end) {
            if (text[end] == '<') return fail(i, "'<' without its closing '>'");
            if (control(static_cast<unsigned char>(text[end]))) continue;
            if (name.size() == MAX_NAME)
                return fail(i, "more than " + std::to_string(MAX_NAME) +
                                   " characters between '<' and '>'");
            name += text[end];
        }
        if (end == text.size()) return fail(i, "'<' without its closing '>'");
        std::string rest;
        if (word(name, "shot", rest)) {
            if (rest.empty()) return fail(i, "<shot> needs a file name: <shot FILE>");
            step.kind = Step::Kind::shot;
            step.file = rest;
        } else if (word(name, "pause", rest)) {
            long long ms = milliseconds(rest);
            if (ms < 0)
                return fail(i, "<pause> needs milliseconds, at most " + std::to_string(MOST_PAUSE) +
                                   ": <pause MS>");
            step.kind = Step::Kind::pause;
            step.ms = static_cast<unsigned>(ms);
        } else if (auto k = tolu::host::named_key(name)) {
            step.key = *k;
        } else {
            return fail(i, "unknown key name <" + name + ">");
        }
        out.steps.push_back(step);
        i = end;
    }
    return out;
}

std::string text_of(const Step& s) {
    switch (s.kind) {
    case Step::Kind::shot:
        return std::to_string(s.offset) + " shot " + s.file;
    case Step::Kind::pause:
        return std::to_string(s.offset) + " pause " + std::to_string(s.ms);
    case Step::Kind::key:
        break;
    }
    return std::to_string(s.offset) + " key " + std::to_string(s.key.ascii) + "/" +
           std::to_string(s.key.scan);
}

std::string text_of(const std::optional<Error>& e) {
    if (!e) return "none";
    return std::to_string(e->at.offset) + ":" + std::to_string(e->at.line) + ":" +
           std::to_string(e->at.column) + " " + e->message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t seed = data[0] * 2654435761u + 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Plain want = plain(text);

    // pieces of 1 to 64 bytes, 0 only at the end
    std::size_t at = 0;
    Reader reader([&](char* out, std::size_t n) -> std::size_t {
        seed = seed * 1103515245u + 12345u;
        std::size_t piece = 1 + (seed >> 16) % 64;
        std::size_t take = std::min({n, piece, text.size() - at});
        text.copy(out, take, at);
        at += take;
        return take;
    });
    // a look ahead of a part of it, as the runner does before it starts
    std::size_t ahead = (seed >> 8) % (text.size() + 2);
    std::optional<Error> early = reader.look_ahead(ahead);
    if (early && early->at.offset >= at)
        tolu::fuzz::finding("a fault found ahead beyond what was read",
                            text_of(early) + " read " + std::to_string(at));

    std::size_t n = 0;
    while (std::optional<Step> step = reader.next()) {
        if (step->file.size() > MAX_NAME) tolu::fuzz::finding("a name longer than the most");
        if (step->ms > MOST_PAUSE) tolu::fuzz::finding("a pause longer than the longest");
        if (n >= want.steps.size() || text_of(*step) != text_of(want.steps[n]))
            tolu::fuzz::finding("the stream gives another step than the whole text",
                                "step " + std::to_string(n) + ": " + text_of(*step) + " for " +
                                    (n < want.steps.size() ? text_of(want.steps[n]) : "none"));
        ++n;
    }
    if (n != want.steps.size())
        tolu::fuzz::finding("the stream gives fewer steps than the whole text",
                            std::to_string(n) + " of " + std::to_string(want.steps.size()));
    if (text_of(reader.error()) != text_of(want.error))
        tolu::fuzz::finding("the stream stops at another fault than the whole text",
                            text_of(reader.error()) + " for " + text_of(want.error));
    if (early && text_of(early) != text_of(want.error))
        tolu::fuzz::finding("the look ahead reports another fault than the steps stop at",
                            text_of(early) + " for " + text_of(want.error));
    // the whole text through parse(), as the tests' keys are read
    tolu::script::Parsed whole = tolu::script::parse(text);
    if (whole.steps.size() != want.steps.size() || text_of(whole.error) != text_of(want.error))
        tolu::fuzz::finding("parse() reads the whole text otherwise");
    return 0;
}
