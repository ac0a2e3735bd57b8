// What a host may ask of the editor (program.h).
#include "frame/program.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "platform/rescue.h"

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

void clear_notice() {
    if (notice.empty()) return;
    draw_notice(BARCOL);
    notice.clear();
}

} // namespace tolu::editor
