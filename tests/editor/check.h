// SPDX-License-Identifier: GPL-3.0-or-later
// Checking the editor between keys against models of its own: what the text
// must be after each key (a plain string), and what the page must show (a
// layout made here, not by the editor's layout code). Shared by the
// randomized tests and the fuzz targets, so it uses no test framework.
#pragma once

#include "harness.h"

#include "editor/screen.h"
#include "format.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolu::test {

// The page as a fresh layout of the buffer from index `from` in script `lan`.
struct Layout {
    std::vector<std::uint8_t> px; // the whole picture, host::WIDTH x host::HEIGHT
    std::vector<lineend> ends;    // records of the lines that ended
    // where the cursor may stand for each buffer index from the page top on:
    // one place, or two where a line wraps (its end and the next line's start)
    struct Spot {
        int n = 0;
        std::pair<int, int> xy[2];
    };
    std::vector<Spot> at;
    int first = 0;
    bool more = false; // the text goes on below the page
};
void layout(int from, int lan, Layout& into);

// The same page kept from one check to the next: the lines of the layout and
// the picture they make. An update lays out again only the lines whose bytes
// changed since the last one (a line is laid out from its first byte and
// script alone), and paints only the lines that are new or moved.
class Page {
  public:
    // The glyph of each character code in each script, as the model draws it.
    struct Shape {
        int width = 0; // painted columns, also the room it needs
        std::uint16_t rows[GLYPHROWS] = {};
    };
    // One line: its bytes from `start` up to `next`, which either ended it
    // (a byte that does not fit, or a line break) or is the text's end.
    struct Line {
        int start = 0;
        int lan = 0;    // the script in force at start
        int next = 0;   // the byte the next line starts with, or the text's end
        int endx = 0;   // the pen after the last byte
        int endlan = 0; // the script after the last byte
        bool ended = false;
        unsigned id = 0; // the same id, the same bytes in the same script
    };

    Page();
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    // Starts with nothing laid out, on this picture (its text area is
    // cleared) and these glyphs.
    void start(const std::uint8_t* picture, const Shape (&of)[2][NREFS]);
    // The page of text from byte top on, in script lan there.
    void update(const std::string& text, int top, int lan);

    const std::vector<Line>& lines() const { return lines_; }
    bool more() const { return !lines_.empty() && lines_.back().ended; }
    // Where the cursor may stand before byte i: n places (0, 1 or 2).
    int spots(int i, std::pair<int, int> (&xy)[2]) const;
    // The whole picture: the page's lines in the text area; elsewhere what
    // the caller keeps there.
    std::vector<std::uint8_t>& picture() { return px_; }

  private:
    Line lay(const std::string& text, int start, int lan, bool top);
    void paint(const std::string& text, const Line& line, int slot);
    int reuse(int t, int lan, bool top, const std::string& text, std::size_t head,
              std::size_t tail) const;

    Shape shape_[2][NREFS];
    std::vector<Line> lines_, next_;
    std::string laid_; // the text the lines were laid out from
    int top_ = -1;
    std::vector<unsigned> painted_, was_; // the line drawn in each slot, 0 none
    std::vector<int> from_;               // the slot a line moves from, -1 none
    std::vector<std::uint8_t> px_, moved_;
    unsigned ids_ = 0;
};

// A typing session: keys and commands pressed one at a time, each checked
// against the model as soon as the editor waits for the next key.
class Session {
  public:
    explicit Session(Editor& ed);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Presses one key (in key-script notation: "a", "<BS>", "<F5>" ...) and
    // checks. Returns "" or what is wrong. Without a full check only the
    // text and the editor's own bookkeeping are checked, not the page.
    std::string press(const std::string& key, bool full = true);
    // For a buffer holding bytes the editor never writes (which Open
    // refuses), where the layout rules say nothing of the cursor: a key, and
    // then only that the editor kept within its tables and the page.
    std::string press_within_bounds(const std::string& key);
    // The file commands with their dialogs, on documents named by a few
    // letters in the editor's current folder; help and a declined exit.
    std::string open(const std::string& name);
    std::string saveas(const std::string& name);
    std::string save();
    std::string close();
    std::string help();
    std::string exit_declined();
    // A key, or a command as keys() writes it: <open NAME>, <saveas NAME>,
    // <save>, <close>, <help>, <exitno>.
    std::string step(const std::string& token);

    // Everything that must hold while the editor waits for a key; the text
    // and the bookkeeping alone. The page is compared, every pixel of the
    // picture but the document's name, with the model's kept page; with
    // fresh layouts on (the default) also with a fresh layout made for this
    // check alone, and the kept page with that: each model checks the other.
    std::string verify();
    std::string verify_text();
    std::string verify_bounds();
    // verify() with a fresh layout, whatever the setting.
    std::string verify_fresh();
    // Off where speed counts (the fuzz targets): the kept page alone.
    void fresh_layouts(bool on) { fresh_ = on; }

    // The text the keys should have made.
    const std::string& model() const { return model_; }
    // Puts text in the buffer and redraws, as after a dialog.
    void load(const std::string& text);
    // Every key pressed so far, as a key script with the commands named in
    // angle brackets.
    const std::string& keys() const { return keys_; }
    int presses() const { return presses_; }

    Editor& ed;

  private:
    std::string run(const std::string& keys, const std::string& step = {});
    std::string check(bool fresh);
    std::string compare_fresh(int top);
    std::string verify_drawn();
    std::string compare_kept(int top);
    void xor_cursor(std::vector<std::uint8_t>& px) const;
    std::vector<std::uint8_t> frame_outside_page() const;

    Layout page_; // the fresh layout of the last check (kept: it is large)
    Page kept_;
    int label_ = -1; // the script label drawn in the kept picture
    bool fresh_ = true;
    std::vector<std::uint8_t> drawn_before_; // the picture at the last verify_drawn
    std::string model_;
    std::string keys_;
    int presses_ = 0;
    std::unordered_map<std::string, std::vector<host::Key>> typed_; // keys as the host gets them
    std::vector<std::uint8_t> header_;                              // rows above the text area
    std::vector<std::uint8_t> indicator_[2]; // the script label, English and Malayalam
    std::vector<std::uint8_t> status_;       // the status bar, name and label aside
};

// Key scripts: one entry per key, <...> key name or <...> command, the keys
// read as the key-script runner reads them; a malformed script throws.
std::vector<std::string> split_keys(const std::string& script);

} // namespace tolu::test
