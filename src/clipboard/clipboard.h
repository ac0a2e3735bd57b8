// SPDX-License-Identifier: GPL-3.0-or-later
// Copy and paste in Unicode, for the hosts that have a clipboard (the window,
// the browser). A paste becomes the keys that type it, so that the editor's
// own code puts it in (its capacity and layout rules hold); a copy is the
// whole document as UTF-8 text. Both go through the converter that
// tolu-text uses. Nothing here is part of the editor, which it reaches only
// through frame/program.h: the hosts call it while the editor waits for a
// key.
#pragma once

#include "frame/program.h"
#include "machine/host.h"
#include "text.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::clipboard {

// Where a paste goes in: the script typing would use now, whether the cursor
// is before the end of the text (F5 then inserts two markers), the bytes the
// buffer can still take.
using Cursor = editor::Typing;

// The editor's cursor as it stands.
Cursor cursor();

// The converter's table, read once from tolu-font.txt where the programs
// look for their data (the current folder, then datadir; else the build
// tree's), for copy, paste and a host's own conversions; null (and a line on
// standard error) when it cannot be read.
const text::Table* converter(const std::string& datadir);

struct Paste {
    std::vector<host::Key> keys; // empty when refused (or nothing to type)
    bool refused = false;
    std::string reason;     // the whole reason, for a host's own messages
    std::string notice;     // its short form for the status bar; for a paste
                            // that folds, how many characters it replaced
    std::size_t folded = 0; // characters typed in a plain form
};

// The keys that type utf8 at the cursor: the bytes of `tolu-text encode
// --fold`, each the key that types it, with F5 wherever the script must
// change from the cursor's. Refused, with no keys: text the font cannot write
// (what encode --fold refuses; the reason names every problem, the first 20
// of them, the notice the first) and text that would not fit in the buffer.
Paste keys_for(std::string_view utf8, const text::Table& table, const Cursor& at);

// All the problems of a refusal, for a host's own messages: "line 1, column
// 4: ...; line 2, column 1: ...", the first 20, then how many more.
std::string refusal(const text::Refused& r);

// The document as `tolu-text decode` gives it: UTF-8, NFC.
std::string document_text(const text::Table& table);

// Whether a file named on the command line is UTF-8 text to convert: its name
// ends in ".txt" (in any case).
bool is_text_file(std::string_view path);

// Such a file as the new document it opens as: read (up to 1 MiB) and
// converted as a paste is (`tolu-text encode --fold`: the same folding and
// refusals, line breaks as Enter, the converter's script markers), named with
// ".tlu" in place of ".txt", so that F2 never writes over the text; when a
// file of that name is there already, F2 asks for a name, as for a new
// document. A missing file is a new empty document of that name. What the
// host says on standard error (every problem of a refusal, how many
// characters were folded) is in messages, one a line, each naming the file.
Made text_file(const std::string& path, const std::string& datadir,
               std::vector<std::string>& messages);

// What the keyboard and the window of a host with a clipboard give, in the
// order they came, and the keys the editor gets from it: the one way a host
// copies and pastes. The host feeds it (key, copy, paste, close) and takes
// keys (next, key_waiting); Hooks do the host's own part.
//
// The main loop is given the keys of a paste, typed before what came after
// it, then how many characters the paste replaced on the status bar; a box or
// an any-key wait gets no pasted keys (the paste is refused), nor does the
// print loop's test for Esc (the editor is busy). A copy is made when it
// comes to the front. A refusal's reason goes to the host, its short form to
// the status bar until the main loop's next key.
class Input {
  public:
    struct Hooks {
        // Puts text on the clipboard: "" when done, else why not.
        std::function<std::string(const std::string& text)> set_clipboard;
        // A copy or a paste not done, with the whole reason: for the host to
        // say (standard error, the page) and to beep.
        std::function<void(const std::string& reason)> refused;
    };
    Input(Hooks hooks, std::string datadir);

    void key(host::Key k);
    void copy();
    // The clipboard's text; when it is empty, why_none tells why no text came
    // (": it holds none" when the host does not know more).
    void paste(std::string text, std::string why_none = {});
    // Text an input method committed (the window's text input, the page's
    // editable element): typed as a paste is, by the same conversion,
    // folding, refusals and room checks, in the main loop only; a box takes
    // only the keys it draws (printable ASCII, Tab, Enter) and refuses the
    // rest. It goes on from the text the input method typed just before when
    // nothing came in between (no key, paste or request to close, the cursor
    // where that text left it): the two are converted as one, so that a
    // vowel sign committed after its consonant stands before it as the
    // editor's keys write it, and the keys that change are taken back with
    // Backspace first. replace: how many characters (code points) at the end
    // of that earlier text this one takes the place of (a correction, a
    // Backspace on a phone's keyboard), at most all of it.
    void text(std::string utf8, std::size_t replace = 0);
    // The text the input method is composing, which types nothing: shown on
    // the status bar while the main loop waits (in the editor's glyphs, a ?
    // for what the font cannot write), until it is committed or given up
    // (an empty text) or a key comes.
    void compose(std::string utf8);
    // The window asked to close: Esc for the main loop, which asks whether to
    // leave; one such request at a time, and never the answer to a box.
    void close();

    bool empty() const { return queue_.empty(); }
    // The next key for the main loop (main) or for a box or an any-key wait,
    // doing what comes before it; none when nothing queued gives one.
    std::optional<host::Key> next(bool main);
    // For the print loop's test: whether a key is next, after what comes
    // before it is done (a copy made, a paste refused); a close waits.
    bool key_waiting();

  private:
    struct Item {
        enum class Kind { key, copy, paste, close, notice, text, compose } kind = Kind::key;
        host::Key key;
        std::string text; // a paste's or a text's, a notice, or why no text came
        std::string why;
        std::size_t replace = 0; // of a text
        bool typed = false;      // a key of typed text
    };
    // What the input method typed last and where: its text as it came, the
    // keys that typed it, the cursor before and after them.
    struct Typed {
        bool open = false;
        bool main = true; // into the text, or into a box
        Cursor start, end;
        std::string text;
        std::vector<host::Key> keys;
    };
    void refuse(const std::string& reason, const std::string& notice);
    void do_copy();
    void do_paste(const Item& paste, bool main);
    void do_text(const Item& text, bool main);
    void do_compose(const std::string& utf8, bool main);
    // Puts these keys first, then a notice (when there is one); typed: the
    // keys of typed text.
    void type_first(const std::vector<host::Key>& keys, const std::string& notice,
                    bool typed = false);

    Hooks hooks_;
    std::string datadir_;
    std::deque<Item> queue_;
    Typed typed_;
    bool composing_shown_ = false; // the status bar shows what is composed
};

} // namespace tolu::clipboard
