// SPDX-License-Identifier: GPL-3.0-or-later
// What a host may ask of the editor (program.h).
#include "frame/program.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "machine/rescue.h"

#include <algorithm>
#include <string>

namespace tolu::editor {

namespace {

constexpr int NOTICE_X = 200;     // where the editor's own notices stand
constexpr int NOTICE_RIGHT = 545; // left of the script indicator

std::string notice; // on the status bar now

void draw_notice(int colour) {
    bool was_on = scr.curon != 0;
    scr.scrprint(NOTICE_X, statusy(), notice.c_str(), ENGLISH, colour, ONBAR);
    if (was_on) scr.cur();
}

} // namespace

std::string_view document() {
    if (!buff) return {};
    return {buff, static_cast<std::size_t>(bufsize)};
}

const char* document_name() {
    return f.fname;
}

Typing typing() {
    return Typing{scr.lang != 0, bufc < bufsize, MAXTEXT - bufsize};
}

bool unsaved() {
    return host::unsaved();
}

void show_notice(std::string_view text) {
    clear_notice();
    std::string fits;
    int x = NOTICE_X, lan = ENGLISH;
    for (char c : text) {
        placing p = scr.place(c, x, lan);
        if (x + p.advance > NOTICE_RIGHT) break;
        x += p.advance;
        fits += c;
    }
    notice = fits;
    if (!notice.empty()) draw_notice(ERRCOL);
}

void forget_notice() {
    notice.clear();
}

ScreenText screen_text() {
    ScreenText t;
    bool box = false;
    for (const label& l : labels) {
        t.labels.push_back({l.x, l.y, l.text, l.lan != 0});
        box = box || (l.y >= scr.miny && l.y <= maxY - 17);
    }
    std::stable_sort(t.labels.begin(), t.labels.end(), [](const Text& a, const Text& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    if (box || !buff) return t;
    // The page from its first byte, by the page's own layout rule.
    int first = scr.start[scr.startno];
    int lan = getlan(first);
    int x = scr.minx;
    auto newline = [&] {
        x = scr.minx;
        t.lines.push_back(
            {x, scr.miny + scr.vspan * static_cast<int>(t.lines.size()), {}, lan != 0});
    };
    newline();
    bool cut = false; // the text goes on below the page
    for (int i = first; i < bufsize; ++i) {
        char b = buff[i];
        placing p = scr.place(b, x, lan); // (only a marker changes lan, and it never ends a line)
        if (p.ends && b != LINEBREAK) {   // wrapped before this byte
            if ((cut = static_cast<int>(t.lines.size()) == NLINES)) break;
            newline();
            p = scr.place(b, x, lan);
        }
        if (i == bufc) {
            t.line = static_cast<int>(t.lines.size()) - 1;
            t.place = static_cast<int>(t.lines.back().bytes.size());
        }
        if (b == LINEBREAK) {
            if ((cut = static_cast<int>(t.lines.size()) == NLINES)) break;
            newline();
            continue;
        }
        t.lines.back().bytes += b;
        x += p.advance;
    }
    if (bufc >= bufsize && t.line < 0 && !cut) { // at the end of the text, on the page
        t.line = static_cast<int>(t.lines.size()) - 1;
        t.place = static_cast<int>(t.lines.back().bytes.size());
    }
    return t;
}

void clear_notice() {
    if (notice.empty()) return;
    draw_notice(BARCOL);
    notice.clear();
}

} // namespace tolu::editor
