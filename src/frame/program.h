// SPDX-License-Identifier: GPL-3.0-or-later
// The editor as a host sees it: the one header a host includes. program()
// runs it; the calls below are the few things a host may ask of it, from the
// editor's own thread while it waits for a key (in Host::read_key and the
// like). Nothing else of the editor's state is the host's to read or change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolu {

// A new document a host made from a file the editor does not read itself
// (UTF-8 text named on the command line, converted): its bytes and the name
// it is saved under, or why it could not be made.
struct Made {
    std::string bytes;
    std::string name;
    bool named = true;   // F2 writes it under name (else it asks, as for a new document)
    std::string refused; // not made: the reason, for the error box
    std::string notice;  // for the status bar once it is open
};

// Start-up, the key loop and shutdown, on the document at the path file when
// one is given (opened, or a new document of that name when there is no such
// file), or on the document a host made. Returns the exit status; some exits
// end the process from inside (through sysexit).
int program(const char* file = nullptr);
int program(const Made& made);

namespace editor {

// The document's bytes as they stand: what a save would write.
std::string_view document();

// The document's name as the status bar has it ("Noname.tlu" for a new one;
// a name half typed in a box is not it yet).
const char* document_name();

// Where typed keys go in: the script typing would use now, whether the
// cursor is before the end of the text, and how many more bytes the text
// can take.
struct Typing {
    bool malayalam = true;
    bool inside = false;
    int room = 0;
};
Typing typing();

// Whether there is unsaved text, as the rescues count it.
bool unsaved();

// A short message on the status bar, where the editor shows its own notices,
// in the error colour, as much of it as fits before the script indicator,
// until cleared or replaced; the page and the cursor are as they were.
void show_notice(std::string_view text);
void clear_notice();

// The screen as text, for a reader who cannot see it: a run of the
// document's bytes or a text the editor drew, with the script it starts in.
struct Text {
    int x = 0, y = 0; // where it starts on the screen
    std::string bytes;
    bool malayalam = true;
};
struct ScreenText {
    // The document's lines on view, the first line first (none while a box
    // or the help covers the page), laid out as the page lays them out.
    std::vector<Text> lines;
    // The cursor: its line among them and how many of that line's bytes
    // stand before it (-1 while it is not on the page).
    int line = -1, place = 0;
    // Every other text on the screen, top to bottom: the title and menu
    // bars, a box's title, question and hints and a name typed into it,
    // the status bar's name, notices and script.
    std::vector<Text> labels;
};
ScreenText screen_text();

} // namespace editor
} // namespace tolu
