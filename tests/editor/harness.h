// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process host and a small fixture font for driving the editor core
// directly: keys come from a queue, exits and an empty queue become
// exceptions the test can catch.
#pragma once

#include "areas.h"
#include "machine/host.h"
#include "temp_dir.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolu::test {

struct Exited {
    int status;
};
struct OutOfKeys {};

class FakeHost : public host::Host {
  public:
    std::deque<host::Key> keys;
    std::string display_error; // non-empty: the display cannot start
    bool display_open = false;
    std::vector<std::pair<int, unsigned>> tones; // frequency, milliseconds
    unsigned paused = 0;
    int quiet_polls = 0; // key_waiting says no this many times before it tells
    // Called at every pause, with the frame as it is while the program waits.
    std::function<void(const host::Frame&)> on_pause;

    std::string open_display() override;
    void close_display() override { display_open = false; }
    host::Key read_key(const host::Frame&) override;
    bool key_waiting(const host::Frame&) override;
    void speaker(int hz) override;
    void pause(const host::Frame&, unsigned ms) override;
    [[noreturn]] void terminate(int status) override { throw Exited{status}; }

    // Set, these take the place of the system's files and the printer file.
    io::FileOps* file_ops = nullptr;
    host::PrinterPort* port = nullptr;
    io::FileOps& files() override { return file_ops ? *file_ops : host::Host::files(); }
    host::PrinterPort& printer() override { return port ? *port : host::Host::printer(); }

    // Queues keys written as in a key script (printable characters, <Name>
    // for named keys); a script the runner would refuse throws.
    void type(const std::string& script);

  private:
    int tone_ = 0;
    unsigned toned_ = 0;
};

// The fixture font: English code c is glyph c (but 't', glyph 150), 4 px wide
// ('W' 8, 'M' 16); Malayalam codes are glyphs 127..149, 8 px wide; glyph 10 a
// 5 px box; every glyph an outline of its width over ten rows. The cursor,
// glyph 116, is a 5 px bar on its bottom row.
struct FixtureFont {
    static int english_width(int code);
    static int malayalam_width(int code);
    static int english_glyph(int code);
    static int malayalam_glyph(int code);
    static void write(const std::filesystem::path& dir);
};

// n lines joined by line breaks; line k holds k % 7 + 1 copies of ch, so that
// its ink tells which line it is.
std::string lines(int n, char ch = 'a');

// Text fixtures: n tabs; n copies of a character.
inline std::string tabs(int n) {
    return std::string(static_cast<std::size_t>(n), '\t');
}
inline std::string run_of(int n, char ch = 'a') {
    return std::string(static_cast<std::size_t>(n), ch);
}

// A temporary folder that is also the current folder while it lives.
using e2e::InTempDir;

// Which font the editor starts on: the fixture font above, or the real one
// built from fonts/tolu-font.txt.
enum class Font { fixture, real };

// The editor started with a fake host in a temporary folder of its own; the
// buffer is empty and the key loop has not begun.
class Editor {
  public:
    explicit Editor(Font font = Font::fixture);
    // Started on the font files that fonts writes into the editor's folder.
    using FontFiles = std::function<void(const std::filesystem::path& dir)>;
    explicit Editor(const FontFiles& fonts);
    ~Editor();
    FakeHost host;
    // Feeds keys to the key loop until they run out; returns the exit status
    // when the editor ended, or -1 when it is waiting for more keys.
    int run(const std::string& script);
    int run(const std::vector<host::Key>& keys);
    std::uint8_t pixel(int x, int y) const;

    // Puts text in the buffer with the cursor at cursor; nothing is drawn.
    static void put(const std::string& text, int cursor);
    // Puts text in the buffer and redraws the whole document from its first
    // byte, as after a dialog: the cursor ends after the last byte of the page.
    void load(const std::string& text);
    // The buffer's text.
    static std::string text();
    // Pixels of colour c in the rectangle (x0, y0)-(x1, y1), corners included.
    int count(int x0, int y0, int x1, int y1, int c) const;
    // Ink (colour 15) on row y of the text area: with the fixture font, the
    // sum of the widths of the glyphs whose top row is y.
    int ink(int y) const { return count(2, y, 637, y, 15); }
    // The whole picture, or the text area without the cursor image.
    std::vector<std::uint8_t> picture() const;
    // The picture with the rectangle r blanked out.
    std::vector<std::uint8_t> picture_besides(Rect r) const;
    std::vector<std::uint8_t> page() const;

  private:
    int run_queued();
    InTempDir dir_;
};

} // namespace tolu::test
