// Key scripts: the keys typed into tolu-script, one character a key, with
// <Name> for named keys and <shot FILE> for a screenshot.
#pragma once

#include "platform/host.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::script {

// One step of a script: a key press, a screenshot to write to file, or a
// pause of the typist.
struct Step {
    enum class Kind { key, shot, pause };
    Kind kind = Kind::key;
    host::Key key;          // a key press
    std::string file;       // a screenshot
    unsigned ms = 0;        // a pause, in milliseconds
    std::size_t offset = 0; // where the step starts in the script text
};

// A place in the script text: byte offset from 0, line and column from 1.
struct Position {
    std::size_t offset = 0;
    int line = 1;
    int column = 1;
};

struct Error {
    Position at;
    std::string message;
};

struct Parsed {
    std::vector<Step> steps;
    std::optional<Error> error; // the first fault; steps are then incomplete
};

// Reads a key script. Each printable ASCII character but '<' is that key
// (Shift held where a US keyboard needs it); <Name> is a named key (see
// host::named_key); <shot FILE> is a screenshot; <pause MS> a pause of MS
// milliseconds (at most MOST_PAUSE). Line breaks and other
// control bytes are ignored everywhere, also inside <...>, so a script can
// be wrapped at any point.
Parsed parse(std::string_view text);
constexpr unsigned MOST_PAUSE = 3'600'000; // an hour

// Where a byte offset lies in text.
Position position(std::string_view text, std::size_t offset);

// "source:line:column: message (byte offset N)", for stderr.
std::string describe(const Error& error, std::string_view source);

} // namespace tolu::script
