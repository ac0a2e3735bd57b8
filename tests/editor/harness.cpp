// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "font.h"
#include "frame/frame.h"
#include "glyphs/glyphs.h"
#include "key_script.h"
#include "machine/keys.h"
#include "machine/pc.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tolu::test {

// Runs the editor core inside the test process, with a queue of keys in place of a keyboard and a
// memory frame in place of a screen. Starting an Editor writes the font files, installs the fake
// host and then initialises the editor and its buffer, in that order. A key script is parsed into
// the host's queue, and dokey() is called until the queue is empty, with exceptions from the host
// turned into a return status. The inspection methods read the globals the editor itself works on,
// so they show its state between keys.
std::string FakeHost::open_display() {
    if (!display_error.empty()) return display_error;
    display_open = true;
    return {};
}

host::Key FakeHost::read_key(const host::Frame&) {
    if (keys.empty()) throw OutOfKeys{};
    host::Key k = keys.front();
    keys.pop_front();
    return k;
}

// A tone is recorded when it is switched off, with the milliseconds pause() added meanwhile:
// speaker(440), pause(100), speaker(0) appends {440, 100}.
void FakeHost::speaker(int hz) {
    if (hz) {
        tone_ = hz;
        toned_ = 0;
    } else if (tone_) {
        tones.emplace_back(tone_, toned_);
        tone_ = 0;
    }
}

// With quiet_polls at 2 the first two calls answer false even if keys are queued, and the third
// tells the truth.
bool FakeHost::key_waiting(const host::Frame&) {
    if (quiet_polls > 0) {
        --quiet_polls;
        return false;
    }
    return !keys.empty();
}

// No real time passes; the milliseconds are only added up, after on_pause has seen the frame.
void FakeHost::pause(const host::Frame& frame, unsigned ms) {
    if (on_pause) on_pause(frame);
    paused += ms;
    if (tone_) toned_ += ms;
}

void FakeHost::type(const std::string& script) {
    script::Parsed parsed = script::parse(script);
    // A script that does not parse throws before any of its keys is queued.
    if (parsed.error) throw std::invalid_argument(script::describe(*parsed.error, "keys"));
    for (const script::Step& step : parsed.steps) {
        if (step.kind != script::Step::Kind::key)
            throw std::invalid_argument("a screenshot in a test's keys: " + step.file);
        keys.push_back(step.key);
    }
}

int FixtureFont::english_width(int code) {
    return code == 'W' ? 8 : code == 'M' ? 16 : 4;
}
int FixtureFont::malayalam_width(int) {
    return 8;
}
// 't' is code 116, the glyph number of the cursor, so it moves to 150, just past the Malayalam
// range.
int FixtureFont::english_glyph(int code) {
    return code == 't' ? 150 : code;
}
// The 94 codes share 23 glyphs: 33 and 56 both give 127, and 'a' (97) gives 127 + 64 % 23 = 145.
int FixtureFont::malayalam_glyph(int code) {
    return 127 + (code - 33) % 23;
}

void FixtureFont::write(const std::filesystem::path& dir) {
    font::Font f;
    for (auto& g : f.glyphs) g.width = 6;
    for (int c = 33; c <= 126; ++c) {
        f.glyphs[static_cast<std::size_t>(english_glyph(c))].width = english_width(c);
        f.glyphs[static_cast<std::size_t>(malayalam_glyph(c))].width = malayalam_width(c);
        f.keys[static_cast<std::size_t>(c - 33)] = {english_glyph(c), malayalam_glyph(c)};
    }
    f.glyphs[FALLBACK].width = 5;
    f.glyphs[CURSOR].width = 10;
    for (int n = 0; n < NGLYPHS; ++n) {
        font::Glyph& g = f.glyphs[static_cast<std::size_t>(n)];
        int w = g.width;
        // The leftmost pixel is the top bit of a row. Width 4 gives full = 0xF000 and sides =
        // 0x9000; the tests for 16 and 0 keep the shift counts from going negative.
        auto full = static_cast<std::uint16_t>(w >= 16 ? 0xFFFFu : (0xFFFFu << (16 - w)) & 0xFFFFu);
        auto sides = static_cast<std::uint16_t>(w == 0 ? 0 : (0x8000u | (0x8000u >> (w - 1))));
        for (int i = 0; i < 10; ++i)
            g.rows[static_cast<std::size_t>(i)] = (i == 0 || i == 9) ? full : sides;
        // Replaces the outline just drawn: 0xF800 is five pixels at the left of row 9, narrower
        // than the glyph's width of 10.
        if (n == CURSOR)
            for (int i = 0; i < 10; ++i) g.rows[static_cast<std::size_t>(i)] = i == 9 ? 0xF800u : 0;
    }
    std::ofstream(dir / "qzxmal1.fnt", std::ios::binary) << font::fnt_bytes(f);
    std::ofstream(dir / "qzxmal1.ref", std::ios::binary) << font::ref_bytes(f);
}

namespace {
// A signal (the fuzzer's timer, say) that interrupts the copy: again.
void copy_again(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (;;) {
        std::error_code ec;
        // Overwriting lets a retry replace whatever an interrupted attempt left behind.
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) return;
        if (ec != std::errc::interrupted)
            throw std::filesystem::filesystem_error("copy", from, to, ec);
    }
}

void real_font(const std::filesystem::path& dir) {
    copy_again(TOLU_FONT_FILE, dir / "qzxmal1.fnt");
    copy_again(TOLU_FONT_REF, dir / "qzxmal1.ref");
}
} // namespace

Editor::Editor(Font font)
    : Editor(font == Font::real ? FontFiles(real_font) : FontFiles(FixtureFont::write)) {}

Editor::Editor(const FontFiles& fonts) {
    fonts(dir_.path());
    host::install(&host);
    startup();
    buffinit();
}

Editor::~Editor() {
    // Runs before the members are destroyed, so the host and the temporary folder still exist
    // during end().
    if (buff) end();
}

int Editor::run(const std::string& script) {
    host.type(script);
    return run_queued();
}

int Editor::run(const std::vector<host::Key>& keys) {
    host.keys.insert(host.keys.end(), keys.begin(), keys.end());
    return run_queued();
}

// A nonzero result from dokey() is returned at once and leaves later keys queued. Running out of
// keys inside a dialog gives the same -1 as stopping between keys.
int Editor::run_queued() {
    try {
        // The key loop begins each turn with the read of a key: with none
        // left it would wait there. Stop short of that read (an exception
        // thrown for each key costs more than the key), doing what the read
        // does first, the flush of the printer; a dialog that runs out of
        // keys inside a turn still ends with OutOfKeys.
        while (!host.keys.empty())
            if (int r = dokey()) return r;
        host.printer().flush();
        return -1;
    } catch (const OutOfKeys&) {
        return -1;
    } catch (const Exited& e) {
        return e.status;
    }
}

std::string lines(int n, char ch) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        if (k) s += '\r';
        s += std::string(static_cast<std::size_t>(k % 7 + 1), ch);
    }
    return s;
}

std::uint8_t Editor::pixel(int x, int y) const {
    return host::frame().px[y * host::WIDTH + x];
}

// Changes the buffer globals alone, so the screen state still describes the old text until a
// redraw. The terminator goes at index bufsize, which is MAXTEXT for the longest text allowed.
void Editor::put(const std::string& text, int cursor) {
    if (text.size() > static_cast<std::size_t>(MAXTEXT))
        throw std::invalid_argument("text too long");
    std::copy(text.begin(), text.end(), buff);
    bufsize = static_cast<int>(text.size());
    buff[bufsize] = 0;
    bufc = cursor;
}

void Editor::load(const std::string& text) {
    put(text, 0);
    scr.redraw();
}

std::string Editor::text() {
    return std::string(buff, static_cast<std::size_t>(bufsize));
}

int Editor::count(int x0, int y0, int x1, int y1, int c) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += pixel(x, y) == c;
    return n;
}

std::vector<std::uint8_t> Editor::picture() const {
    const auto& px = host::frame().px;
    return {std::begin(px), std::end(px)};
}

// Both edges of r are included. Blanking a copy lets two pictures be compared whatever they hold
// inside r.
std::vector<std::uint8_t> Editor::picture_besides(Rect r) const {
    auto px = picture();
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            px[static_cast<std::size_t>(y * host::WIDTH + x)] = 0;
    return px;
}

// Drawing the cursor image a second time with XOR removes it, and a third time puts it back, so
// the shared frame ends as it began. This is done only if the cursor is shown, since otherwise the
// first XOR would draw it.
std::vector<std::uint8_t> Editor::page() const {
    bool shown = scr.curon;
    if (shown) putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    std::vector<std::uint8_t> out;
    for (int y = 33; y <= 462; ++y)
        for (int x = 2; x <= 637; ++x) out.push_back(pixel(x, y));
    if (shown) putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    return out;
}

} // namespace tolu::test
