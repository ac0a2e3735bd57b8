// SPDX-License-Identifier: GPL-3.0-or-later
// The editor screen: page geometry, pen and cursor, the line-end table, the
// page-top stack, and every operation that puts the document on the page.
#pragma once

#include "display/qz256a.h"
#include "glyphs/glyphs.h"
#include "machine/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolu {

constexpr int LASTLINE = NLINES - 1; // lines on a page: 0..LASTLINE
// Page tops: every one-line scroll of the longest document fits (a page top
// moves on by at least one byte per scroll).
constexpr int NSTARTS = 10000;

// The colours of what the editor writes besides the text (prcol) on the
// page (bkcol): a text is erased by drawing it again in the colour behind it.
constexpr int TITLECOL = YELLOW;    // box titles and questions
constexpr int HINTCOL = LIGHTGREEN; // hints, the menu, the status bar's texts
constexpr int ERRCOL = LIGHTRED;    // errors
constexpr int BARCOL = DARKGRAY;    // the menu and status bars
constexpr int BOXCOL = WHITE;       // the help box's own texts

// Where scrprint writes: in the page (a start row below its last line draws
// nothing), or on the status bar below it.
constexpr int INPAGE = 1;
constexpr int ONBAR = 0;

// The row of the status bar's texts.
inline int statusy() {
    return maxY - 12;
}

// Where a line of the page ends.
struct lineend {
    std::int16_t index; // buffer index of its last byte
    std::int16_t scrx;  // pen x just right of its last glyph, space or tab
    std::int16_t lan;   // script in force there
};

extern lineend lnend[NLINES];
extern std::int16_t lnendno; // the cursor's line
extern std::int16_t crlnno;  // the last line of the page that holds text

// How one byte takes its place on a line by the page layout rules: the glyph
// it draws (if any), whether the line must end before it, and how far it
// moves the pen.
struct placing {
    letter* g = nullptr;
    bool ends = false;
    int advance = 0;
};

class screen {
  public:
    std::int16_t curx = LEFTMARGIN, cury = 36; // pen and cursor
    std::int16_t lang = 1;                     // current script: 1 Malayalam, 0 English
    std::int16_t chara = 0;                    // glyph number last looked up
    std::int16_t maxx = RIGHTMARGIN;           // right margin
    std::int16_t maxy = 470;
    std::int16_t maxtxty = 444;                // top row of the last line
    std::int16_t strti = 0, endi = 0;          // range of a whole-document redraw
    std::int16_t minx = LEFTMARGIN, miny = 36; // left margin, top row of line 0
    std::int16_t prcol = 15, bkcol = 0;
    std::int16_t vspan = LINEPITCH; // line pitch
    std::int16_t moredn = 0;        // 1 when the text goes on below the page
    std::int16_t moreup = 0;
    std::int16_t startno = 0;         // scroll steps from the top of the document
    std::int16_t start[NSTARTS] = {}; // first buffer index of the page after k steps
    std::uint8_t curon = 0;           // 1 while the cursor is on the screen
    letter* p = nullptr;              // glyph being placed

    // The page layout rule (fitglyph, fitblank) with the margin maxx, for
    // every placement of text: byte b at pen x in script lan (which a marker
    // toggles). A glyph, space or tab that would end right of maxx ends the
    // line first; a line break always does.
    placing place(char b, int x, int& lan) const;
    // The same rule for a glyph g at pen x.
    placing place(letter* g, int x) const;

    // the screen model
    void eraseall();
    void mkvrend();
    void cur();
    void ecur();

    // character entry
    void print(int ascii);
    void space();
    void tab();
    void newln();
    void altlan();

    // cursor movement, scrolling, deletion
    void left(char ch);
    void right(char ch);
    void up();
    void dn();
    void nxtln(int edit);
    void preln();
    int backsp(char ch);

    // redisplay from the buffer
    void scrprintbuf(int x, int y, int strti, int stopi, int lan);
    void updtbuff();
    void redraw();   // the whole document again, from its first byte
    void relayout(); // the rest of the page again, from the cursor
    // At the very start of a wrapped line, buffer position `at` is also the
    // end of the line above, which is where the layout puts what comes next:
    // the cursor moves there. Returns 1 when it moved.
    int unwrap(int at);

    // text output and line input
    int scrprint(int x, int y, const char* ch, int lan, int pcol, int edit);
    int scrgetstr(int x, int y, char* ch, int lan, int pcol, int size);

    // header, menu bar and help
    void prhead();
    void help();
    void initmenu();

  private:
    int endline();
    int advance(char ch);
};

extern screen scr;

// A text that scrprint drew, or a name being typed into a box, as long as it
// is on the screen: until it is drawn again in the colour behind it, or the
// page is cleared under it. The host reads them as the screen's text.
struct label {
    int x, y;
    std::string text;
    int lan; // the script it starts in
};
extern std::vector<label> labels;

} // namespace tolu
