// String output on the graphics screen, and the one-line input of a name.
#include "editor/screen.h"
#include "platform/pc.h"

#include <cstring>

namespace tolu {

int screen::scrprint(int x, int y, const char* ch, int lan, int pcol, int edit) {
    ecur();
    if (edit && y > maxtxty) return 0;
    std::size_t n = std::strlen(ch);
    col = pcol == 0 ? bkcol : pcol;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<signed char>(ch[i]);
        if (c > 32) {
            letter* g = glyph(c, lan);
            if (static_cast<unsigned>(x + g->hsize) > static_cast<unsigned>(maxx)) {
                y += vspan;
                x = minx;
                if (y > maxtxty) {
                    col = prcol;
                    return 0;
                }
            }
            g->paint16(x, y);
            x += g->hsize + 2;
        } else if (c == 2) {
            lan = lan ? 0 : 1;
        } else if (c == 9) {
            x += 30;
        } else if (c == 13) {
            y += vspan;
            x = minx;
            if (y > maxtxty) {
                col = prcol;
                return 0;
            }
        } else if (c == 32) {
            x += 5;
        }
    }
    col = prcol;
    return x;
}

int screen::scrgetstr(int x, int y, char* ch, int lan, int pcol, int size) {
    ecur();
    if (pcol == 0) pcol = prcol;
    std::int16_t savex = curx, savey = cury;
    curx = static_cast<std::int16_t>(x);
    cury = static_cast<std::int16_t>(y);
    int at = 0; // write position
    for (;;) {
        cur();
        int key = getch();
        ecur();
        if (key == 0) { // a key without a character: its scan code follows, and neither is typed
            getch();
            continue;
        }
        if (key != 13 && key != 27 && key != 8 && at >= size) continue; // full
        ch[at] = static_cast<char>(key);
        if (key == 13) {
            ch[at] = 0;
            int result = curx;
            curx = savex;
            cury = savey;
            return result;
        }
        if (key == 27) return 0;
        ++at;
        auto c = static_cast<signed char>(key);
        if (c > 32) {
            letter* g = glyph(c, lan);
            if (curx + g->hsize > maxx) {
                cury += vspan;
                curx = minx;
            }
            col = pcol;
            g->paint16(curx, cury);
            curx += g->hsize + 2;
        } else if (c == 8) {
            if (at == 1) {
                at = 0; // nothing to delete
                continue;
            }
            at -= 2;
            auto d = static_cast<signed char>(ch[at]);
            if (d == 9) {
                curx -= 30;
            } else if (d == 32) {
                curx -= 5;
            } else if (d > 32) {
                letter* g = glyph(d, lan);
                curx -= g->hsize + 2;
                col = bkcol;
                g->paint16(curx, cury);
            }
        } else if (c == 9) {
            curx += 30;
        } else if (c == 32) {
            curx += 5;
        }
    }
}

} // namespace tolu
