// SPDX-License-Identifier: GPL-3.0-or-later
// Key scripts: the keys typed into tolu-script, one character a key, with
// <Name> for named keys, <shot FILE> for a screenshot and <pause MS> for a
// pause of the typist.
#pragma once

#include "machine/host.h"

#include <cstddef>
#include <functional>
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
    long long line = 1;
    long long column = 1;
};

struct Error {
    Position at;
    std::string message;
};

// The longest text between '<' and '>' (control bytes not counted): a
// screenshot's file name as long as a path may be.
constexpr std::size_t MAX_NAME = 4096 + 16;
// The longest pause of the typist: an hour.
constexpr unsigned MOST_PAUSE = 3'600'000;

// Reads a key script as a stream: the steps one at a time, in memory that
// does not grow with the script however long it is (only the step being
// read, and what is read ahead, is held). Each printable ASCII character but
// '<' is that key (Shift held where a US keyboard needs it); <Name> is a
// named key (see host::named_key); <shot FILE> is a screenshot; <pause MS>
// a pause of MS milliseconds (at most MOST_PAUSE). Line breaks and other
// control bytes are ignored everywhere, also inside <...>, so a script can be
// wrapped at any point.
class Reader {
  public:
    // Gives up to n bytes of the script, 0 at its end; throws what the
    // reading's trouble is (it ends the script as a fault, see error()).
    using Source = std::function<std::size_t(char* data, std::size_t n)>;
    explicit Reader(Source source);

    // Reads ahead up to `bytes` more of the script (or to its end) and
    // checks them: the first fault among them, which next() then stops at.
    std::optional<Error> look_ahead(std::size_t bytes);
    // The next step; none at the end of the script or at its first fault.
    std::optional<Step> next();
    // The fault next() stopped at.
    const std::optional<Error>& error() const { return error_; }
    // Whether the source has given its last byte (no read waits any more).
    bool read_whole() const { return ended_; }

  private:
    // What has been read and not yet taken: bytes [at_, bytes_.size()).
    bool fill(std::size_t most);

    struct Parser {
        bool bracket = false;
        Position here;  // the next byte's place
        Position start; // the '<' of the name being read
        std::string name;
        // Takes one byte: a step when it ends one; false when it is a fault.
        bool take(char c, std::optional<Step>& step, std::optional<Error>& fault);
        // At the end of the script.
        std::optional<Error> end() const;
    };

    Source source_;
    std::string bytes_;
    std::size_t at_ = 0;
    bool ended_ = false; // the source has given its last byte
    Parser parser_;
    std::optional<Error> error_;
};

struct Parsed {
    std::vector<Step> steps;
    std::optional<Error> error; // the first fault; steps are then incomplete
};

// A whole key script, as Reader reads it.
Parsed parse(std::string_view text);

// Where a byte offset lies in text.
Position position(std::string_view text, std::size_t offset);

// "source:line:column: message (byte offset N)", for stderr.
std::string describe(const Error& error, std::string_view source);

} // namespace tolu::script
