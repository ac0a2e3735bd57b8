// Copy and paste in Unicode, for the hosts that have a clipboard (the window,
// the browser). A paste becomes the keys that type it, so that the editor's
// own code puts it in (its capacity and layout rules hold); a copy is the
// whole document as UTF-8 text. Both go through the converter that
// tolu-text uses. Nothing here is part of the editor: the hosts call it while
// the editor waits for a key.
#pragma once

#include "platform/host.h"
#include "text.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolu::clipboard {

// Where a paste goes in.
struct Cursor {
    bool malayalam = true; // the script typing would use now
    bool inside = false;   // before the end of the text (F5 then inserts two markers)
    int room = 0;          // bytes the buffer can still take
};

// The editor's cursor as it stands.
Cursor cursor();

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

// A short message on the status bar (where the editor shows its own, in the
// error colour) until the host takes it away, drawn with the editor's own
// text output; the cursor is as it was before and after.
class Notice {
  public:
    void show(const std::string& text);
    void clear();
    bool shown() const { return !text_.empty(); }

  private:
    void draw(int colour);
    std::string text_;
};

} // namespace tolu::clipboard
