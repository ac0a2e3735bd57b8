// Checking the editor between keys against models of its own: what the text
// must be after each key (a plain string), and what the page must show (a
// fresh layout made here, not by the editor's layout code). Shared by the
// randomized tests and the key fuzzer, so it uses no test framework.
#pragma once

#include "harness.h"

#include "editor/screen.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolu::test {

// The page as a fresh layout of the buffer from index `from` in script `lan`.
struct Layout {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(host::WIDTH * host::HEIGHT, 0);
    std::vector<lineend> ends; // records of the lines that ended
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

// A typing session: keys and commands pressed one at a time, each checked
// against the model as soon as the editor waits for the next key.
class Session {
  public:
    explicit Session(Editor& ed);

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
    // and the bookkeeping alone.
    std::string verify();
    std::string verify_text();
    std::string verify_bounds();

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
    std::vector<std::uint8_t> frame_outside_page() const;

    Layout page_; // the fresh layout of the last check (kept: it is large)
    std::string model_;
    std::string keys_;
    int presses_ = 0;
    std::vector<std::uint8_t> header_;       // rows above the text area
    std::vector<std::uint8_t> indicator_[2]; // the script label, English and Malayalam
    std::vector<std::uint8_t> status_;       // the status bar, name and label aside
};

// Key scripts: one entry per key, <...> key name or <...> command, the keys
// read as the key-script runner reads them; a malformed script throws.
std::vector<std::string> split_keys(const std::string& script);

} // namespace tolu::test
