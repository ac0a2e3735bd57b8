// SPDX-License-Identifier: GPL-3.0-or-later
#include "check.h"

#include "buffer/buffer.h"
#include "files/filec.h"
#include "glyphs/glyphs.h"
#include "key_script.h"
#include "machine/pc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tolu::test {

namespace {

// Whether n bytes are the same. Kept inline rather than a call to memcmp,
// which under a sanitizer checks both whole ranges at every call (and the
// checks compare the picture many times a key).
bool same_bytes(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, q + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

} // namespace

namespace {

constexpr int X0 = TEXT_AREA.left, Y0 = TEXT_AREA.top, X1 = TEXT_AREA.right, Y1 = TEXT_AREA.bottom;
constexpr int STATUS_Y = Y1 + 1; // the status bar with its frame, down to row 479
// Where the document's name is shown (room for any name of ten letters and
// ".tlu"), and the script label; these change, the rest of the bar does not.
constexpr int NAME_X0 = NAME_FIELD.left - 5, NAME_X1 = 199;
constexpr int LABEL_X0 = SCRIPT_LABEL.left - 5, LABEL_X1 = X1;

bool glyph_byte(unsigned char b) {
    return b >= 33 && b <= 126;
}

// Scans that run at every check, over the whole text: in the sanitized
// builds they read plain bytes of strings they are given the length of, so
// they go without the sanitizer's check of each byte.
#if defined(__clang__) || defined(__GNUC__)
#define TOLU_UNCHECKED_SCAN __attribute__((no_sanitize("address", "undefined")))
#else
#define TOLU_UNCHECKED_SCAN
#endif

TOLU_UNCHECKED_SCAN std::size_t count_markers(const char* p, std::size_t n) {
    // counted in bytes, 255 bytes at a time, which the compiler does for
    // many bytes at once
    std::size_t k = 0;
    for (std::size_t at = 0; at < n; at += 255) {
        std::size_t end = std::min(n, at + 255);
        unsigned char c = 0;
        for (std::size_t i = at; i < end; ++i) c = static_cast<unsigned char>(c + (p[i] == MARKER));
        k += c;
    }
    return k;
}

// How many bytes a and b have in common from the start (at most n); from
// the end with common_tail.
TOLU_UNCHECKED_SCAN std::size_t common_head(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

TOLU_UNCHECKED_SCAN std::size_t common_tail(const char* a_end, const char* b_end, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a_end - i - 8, 8);
        std::memcpy(&y, b_end - i - 8, 8);
        if (x != y) break;
    }
    while (i < n &&
           a_end[-1 - static_cast<std::ptrdiff_t>(i)] == b_end[-1 - static_cast<std::ptrdiff_t>(i)])
        ++i;
    return i;
}

// The script in force before byte `at` of the text: Malayalam at the start,
// each marker switching it.
int script_at(const std::string& text, int at) {
    auto n = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, std::ssize(text)));
    return (count_markers(text.data(), n) & 1) ? ENGLISH : MALAYALAM;
}

// Rows y0..y1 of the picture, columns x0..x1.
std::vector<std::uint8_t> region(int x0, int y0, int x1, int y1) {
    const std::uint8_t* px = host::frame().px;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1)));
    for (int y = y0; y <= y1; ++y)
        out.insert(out.end(), px + y * host::WIDTH + x0, px + y * host::WIDTH + x1 + 1);
    return out;
}

// The cursor image is drawn by exclusive-or: drawing it again takes it away.
struct WithoutCursor {
    WithoutCursor() {
        if (scr.curon) putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    }
    ~WithoutCursor() {
        if (scr.curon) putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    }
    WithoutCursor(const WithoutCursor&) = delete;
    WithoutCursor& operator=(const WithoutCursor&) = delete;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What Open must take: a regular file of at most 9999 bytes of text.
bool openable(const std::filesystem::path& path, std::string& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    bytes = read_file(path);
    if (bytes.size() > static_cast<std::size_t>(MAXTEXT)) return false;
    for (unsigned char b : bytes)
        if (!(b == 2 || b == 9 || b == 13 || (b >= 32 && b <= 126))) return false;
    return true;
}

// Whole pictures are large and a process makes one session after another
// (a fuzz target one for each input): a session takes the memory of the
// pictures of those before it rather than new memory.
std::vector<std::vector<std::uint8_t>>& spare_pictures() {
    static std::vector<std::vector<std::uint8_t>> spare;
    return spare;
}

std::vector<std::uint8_t> reused_picture() {
    auto& spare = spare_pictures();
    if (spare.empty()) return {};
    std::vector<std::uint8_t> v = std::move(spare.back());
    spare.pop_back();
    return v;
}

void spare_picture(std::vector<std::uint8_t>& v) {
    if (v.capacity() >= static_cast<std::size_t>(host::WIDTH * host::HEIGHT))
        spare_pictures().push_back(std::move(v));
    v = {};
}

} // namespace

void layout(int from, int lan, Layout& pg) {
    if (pg.px.empty()) pg.px = reused_picture();
    pg.px.assign(static_cast<std::size_t>(host::WIDTH * host::HEIGHT), 0);
    pg.ends.clear();
    pg.at.clear();
    pg.more = false;
    pg.first = from;
    int x = 5, y = 36, line = 0;
    auto place = [&](int i, int px, int py) {
        std::size_t k = static_cast<std::size_t>(i - from);
        if (pg.at.size() <= k) pg.at.resize(k + 1);
        Layout::Spot& spot = pg.at[k];
        if (spot.n < 2) spot.xy[spot.n++] = {px, py};
    };
    int i = from;
    for (; i < bufsize; ++i) {
        auto b = static_cast<unsigned char>(buff[i]);
        place(i, x, y);
        int need = -1; // room the byte needs on the line, -1 none
        const letter* gl = nullptr;
        int width = 0;
        if (glyph_byte(b)) {
            gl = glyph(b, lan);
            width = std::min<int>(gl->hsize, 16);
            need = width;
        } else if (b == 32) {
            need = 5;
        } else if (b == 9) {
            need = 30;
        }
        bool ends = b == 13 || (need >= 0 && x + need > 630);
        if (b == 2) lan = !lan;
        if (ends) {
            if (line == 34) {
                pg.more = true;
                return;
            }
            pg.ends.push_back({static_cast<std::int16_t>(i - 1), static_cast<std::int16_t>(x),
                               static_cast<std::int16_t>(lan)});
            ++line;
            y += 12;
            x = 5;
            place(i, x, y);
        }
        if (gl) {
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < width; ++c)
                    if (gl->img[r] & (0x8000u >> c))
                        pg.px[static_cast<std::size_t>((y + r) * host::WIDTH + x + c)] = 15;
            x += width + 2;
        } else if (b == 32) {
            x += 5;
        } else if (b == 9) {
            x += 30;
        }
    }
    place(i, x, y);
}

namespace {

constexpr int LEFT = 5, RIGHT = 630, TOP_Y = 36, PITCH = 12;
constexpr std::size_t W = host::WIDTH;

// Eight pixels of ink from the eight bits of a byte, the first pixel from the
// highest bit: one byte of colour 15 for each set bit, in memory order.
struct Expand {
    std::uint64_t of[256] = {};
    Expand() {
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned k = 0; k < 8; ++k)
                if (v & (0x80u >> k)) of[v] |= std::uint64_t{15} << (8 * k);
    }
};
const Expand expand;

void or8(std::uint8_t* p, std::uint64_t ink) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    v |= ink;
    std::memcpy(p, &v, 8);
}

} // namespace

Page::Page() : painted_(NLINES, 0), px_(reused_picture()), moved_(reused_picture()) {}

Page::~Page() {
    spare_picture(px_);
    spare_picture(moved_);
}

void Page::start(const std::uint8_t* picture, const Shape (&of)[2][NREFS]) {
    std::copy(&of[0][0], &of[0][0] + 2 * NREFS, &shape_[0][0]);
    px_.assign(picture, picture + W * host::HEIGHT);
    for (int y = Y0; y <= Y1; ++y)
        std::memset(&px_[static_cast<std::size_t>(y) * W + X0], 0, X1 - X0 + 1);
    std::fill(painted_.begin(), painted_.end(), 0u);
    lines_.clear();
    laid_.clear();
    top_ = -1;
}

Page::Line Page::lay(const std::string& text, int start, int lan, bool top) {
    Line l;
    l.start = start;
    l.lan = lan;
    l.id = ++ids_;
    int x = LEFT;
    const int n = static_cast<int>(text.size());
    int i = start;
    for (; i < n; ++i) {
        auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        int need = -1;
        if (glyph_byte(b))
            need = shape_[lan][b - 33].width;
        else if (b == 32)
            need = 5;
        else if (b == 9)
            need = 30;
        // the byte that ended the line above starts this one, whatever it is
        if ((i > start || top) && (b == 13 || (need >= 0 && x + need > RIGHT))) {
            l.ended = true;
            break;
        }
        if (b == 2) lan = !lan;
        if (glyph_byte(b))
            x += need + 2;
        else if (need >= 0)
            x += need;
    }
    l.next = i;
    l.endx = x;
    l.endlan = lan;
    return l;
}

void Page::paint(const std::string& text, const Line& l, int slot) {
    const int y = TOP_Y + PITCH * slot;
    for (int r = 0; r < GLYPHROWS; ++r)
        std::memset(&px_[static_cast<std::size_t>(y + r) * W + X0], 0, X1 - X0 + 1);
    int x = LEFT, lan = l.lan;
    for (int i = l.start; i < l.next; ++i) {
        auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (glyph_byte(b)) {
            const Shape& g = shape_[lan][b - 33];
            auto mask = static_cast<std::uint16_t>(g.width >= 16 ? 0xFFFFu
                                                                 : ~(0xFFFFu >> g.width) & 0xFFFFu);
            for (int r = 0; r < GLYPHROWS; ++r) {
                unsigned bits = g.rows[r] & mask;
                if (!bits) continue;
                std::uint8_t* p =
                    &px_[static_cast<std::size_t>(y + r) * W + static_cast<std::size_t>(x)];
                if (bits >> 8) or8(p, expand.of[bits >> 8]);
                if (bits & 0xFF) or8(p + 8, expand.of[bits & 0xFF]);
            }
            x += g.width + 2;
        } else if (b == 32) {
            x += 5;
        } else if (b == 9) {
            x += 30;
        } else if (b == 2) {
            lan = !lan;
        }
    }
}

int Page::reuse(int t, int lan, bool top, const std::string& text, std::size_t head,
                std::size_t tail) const {
    const auto was = static_cast<std::ptrdiff_t>(laid_.size());
    const auto delta = std::ssize(text) - was;
    const bool at_break = text[static_cast<std::size_t>(t)] == '\r';
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const Line& l = lines_[k];
        if (l.lan != lan) continue;
        // a break as the first byte ends the page's first line, no other
        if ((k == 0) != top && at_break) continue;
        // every byte the line was laid out from, and the one that ended it,
        // before the change, at the same place
        if (l.start == t && l.ended && static_cast<std::size_t>(l.next) < head)
            return static_cast<int>(k);
        // or after it, moved by the change in length, up to the text's end
        if (l.start >= was - static_cast<std::ptrdiff_t>(tail) && l.start + delta == t)
            return static_cast<int>(k);
    }
    return -1;
}

void Page::update(const std::string& text, int top, int lan) {
    std::size_t head = 0, tail = 0;
    if (top_ >= 0) {
        std::size_t n = std::min(laid_.size(), text.size());
        head = common_head(laid_.data(), text.data(), n);
        tail = common_tail(laid_.data() + laid_.size(), text.data() + text.size(), n - head);
    }
    next_.clear();
    for (int t = top;;) {
        bool first = next_.empty();
        int k = reuse(t, lan, first, text, head, tail);
        Line l;
        if (k >= 0) {
            l = lines_[static_cast<std::size_t>(k)];
            l.next += t - l.start;
            l.start = t;
        } else {
            l = lay(text, t, lan, first);
        }
        next_.push_back(l);
        // the text ends on this line, or the page's last line ended: more below
        if (!l.ended || next_.size() == static_cast<std::size_t>(NLINES)) break;
        t = l.next;
        lan = l.endlan;
    }

    // The picture: each slot keeps its line, or takes it from the slot that
    // showed it before (a scroll moves every line), or has it painted.
    was_ = painted_;
    from_.assign(NLINES, -1);
    bool up = false, down = false;
    for (std::size_t j = 0; j < next_.size(); ++j) {
        unsigned id = next_[j].id;
        if (was_[j] == id) continue;
        if (auto m = std::find(was_.begin(), was_.end(), id); m != was_.end()) {
            from_[j] = static_cast<int>(m - was_.begin());
            (from_[j] > static_cast<int>(j) ? up : down) = true;
        }
    }
    // Lines that all move one way are copied in an order that reads each
    // before it is written over; else from a copy of the picture.
    if (up && down) moved_ = px_;
    const std::vector<std::uint8_t>& source = up && down ? moved_ : px_;
    auto move = [&](int j) {
        auto to = static_cast<std::size_t>(TOP_Y + PITCH * j) * W + X0;
        auto from =
            static_cast<std::size_t>(TOP_Y + PITCH * from_[static_cast<std::size_t>(j)]) * W + X0;
        for (std::size_t r = 0; r < GLYPHROWS; ++r)
            std::memcpy(&px_[to + r * W], &source[from + r * W], X1 - X0 + 1);
    };
    for (int k = 0; k < NLINES; ++k)
        if (int j = down && !up ? NLINES - 1 - k : k; from_[static_cast<std::size_t>(j)] >= 0)
            move(j);
    for (int j = 0; j < NLINES; ++j) {
        auto slot = static_cast<std::size_t>(j);
        unsigned id = slot < next_.size() ? next_[slot].id : 0;
        if (was_[slot] != id && from_[slot] < 0) {
            if (id == 0) {
                const std::size_t row = static_cast<std::size_t>(TOP_Y + PITCH * j) * W + X0;
                for (std::size_t r = 0; r < GLYPHROWS; ++r)
                    std::memset(&px_[row + r * W], 0, X1 - X0 + 1);
            } else {
                paint(text, next_[slot], j);
            }
        }
        painted_[slot] = id;
    }
    lines_.swap(next_);
    laid_ = text;
    top_ = top;
}

int Page::spots(int i, std::pair<int, int> (&xy)[2]) const {
    for (std::size_t j = 0; j < lines_.size(); ++j) {
        const Line& l = lines_[j];
        const int y = TOP_Y + PITCH * static_cast<int>(j);
        if (i < l.start) break;
        if (i == l.next) {
            // its end; and where the line ended, the next one's start
            xy[0] = {l.endx, y};
            if (!l.ended || j + 1 == lines_.size()) return 1;
            xy[1] = {LEFT, y + PITCH};
            return 2;
        }
        if (i < l.next) {
            int x = LEFT, lan = l.lan;
            for (int k = l.start; k < i; ++k) {
                auto b = static_cast<unsigned char>(laid_[static_cast<std::size_t>(k)]);
                if (glyph_byte(b))
                    x += shape_[lan][b - 33].width + 2;
                else if (b == 32)
                    x += 5;
                else if (b == 9)
                    x += 30;
                else if (b == 2)
                    lan = !lan;
            }
            xy[0] = {x, y};
            return 1;
        }
    }
    return 0;
}

namespace {
// The commands a log names in angle brackets, beside the keys.
bool command(const std::string& name) {
    std::string word = name.substr(0, name.find(' '));
    return word == "open" || word == "saveas" || word == "save" || word == "close" ||
           word == "help" || word == "exitno";
}
} // namespace

std::vector<std::string> split_keys(const std::string& text) {
    std::vector<std::string> keys;
    std::string part; // keys not yet read
    auto keys_of = [&] {
        // as the key-script runner reads them
        script::Parsed parsed = script::parse(part);
        if (parsed.error) throw std::invalid_argument(script::describe(*parsed.error, "keys"));
        for (std::size_t k = 0; k < parsed.steps.size(); ++k) {
            if (parsed.steps[k].kind != script::Step::Kind::key)
                throw std::invalid_argument("a screenshot among a test's keys");
            std::size_t from = parsed.steps[k].offset;
            std::size_t to = k + 1 < parsed.steps.size() ? parsed.steps[k + 1].offset : part.size();
            std::string key = part.substr(from, to - from);
            while (key.size() > 1 && static_cast<unsigned char>(key.back()) < 32) key.pop_back();
            keys.push_back(key);
        }
        part.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t close = text[i] == '<' ? text.find('>', i) : std::string::npos;
        if (close != std::string::npos && command(text.substr(i + 1, close - i - 1))) {
            keys_of();
            keys.push_back(text.substr(i, close - i + 1));
            i = close;
        } else {
            part += text[i];
        }
    }
    keys_of();
    return keys;
}

namespace {
// The glyphs as the font gave them at the start.
struct Shapes {
    Page::Shape of[2][NREFS];
};
Shapes shapes() {
    Shapes s;
    for (int l = 0; l < 2; ++l)
        for (int c = 33; c <= 126; ++c) {
            const letter* g = glyph(c, l);
            Page::Shape& to = s.of[l][c - 33];
            to.width = std::min<int>(g->hsize, MAXWIDTH);
            std::copy(g->img, g->img + GLYPHROWS, to.rows);
        }
    return s;
}
} // namespace

Session::Session(Editor& editor) : ed(editor), model_(Editor::text()) {
    // the cursor never stands in the header or the status bar
    header_ = region(0, 0, host::WIDTH - 1, Y0 - 1);
    status_ = frame_outside_page();
    kept_.start(host::frame().px, shapes().of);
    int lan = scr.lang;
    indicator_[lan] = region(LABEL_X0, STATUS_Y, LABEL_X1, host::HEIGHT - 1);
    bool shown = scr.curon;
    scr.altlan();
    if (!shown) scr.ecur();
    indicator_[!lan] = region(LABEL_X0, STATUS_Y, LABEL_X1, host::HEIGHT - 1);
    scr.altlan();
    if (!shown) scr.ecur();
}

Session::~Session() {
    spare_picture(page_.px);
}

std::vector<std::uint8_t> Session::frame_outside_page() const {
    std::vector<std::uint8_t> out = region(0, STATUS_Y, NAME_X0 - 1, host::HEIGHT - 1);
    std::vector<std::uint8_t> middle =
        region(NAME_X1 + 1, STATUS_Y, LABEL_X0 - 1, host::HEIGHT - 1);
    std::vector<std::uint8_t> right =
        region(LABEL_X1 + 1, STATUS_Y, host::WIDTH - 1, host::HEIGHT - 1);
    out.insert(out.end(), middle.begin(), middle.end());
    out.insert(out.end(), right.begin(), right.end());
    // and the side columns of the text area's frame
    const std::uint8_t* px = host::frame().px;
    for (int y = Y0; y <= Y1; ++y)
        for (int x : {0, 1, 638, 639}) out.push_back(px[y * host::WIDTH + x]);
    return out;
}

void Session::load(const std::string& text) {
    ed.load(text);
    model_ = text;
}

std::string Session::run(const std::string& keys, const std::string& step) {
    keys_ += step.empty() ? keys : step;
    auto typed = typed_.find(keys);
    if (typed == typed_.end()) {
        // as the host would be given them (a malformed script throws)
        script::Parsed parsed = script::parse(keys);
        if (parsed.error) throw std::invalid_argument(script::describe(*parsed.error, "keys"));
        std::vector<host::Key> k;
        for (const script::Step& s : parsed.steps) {
            if (s.kind != script::Step::Kind::key)
                throw std::invalid_argument("a screenshot among a test's keys");
            k.push_back(s.key);
        }
        typed = typed_.emplace(keys, std::move(k)).first;
    }
    presses_ += static_cast<int>(typed->second.size());
    int r = ed.run(typed->second);
    if (r != -1) return "the editor ended with status " + std::to_string(r);
    if (!ed.host.keys.empty()) return "keys left over after " + keys;
    return {};
}

std::string Session::press(const std::string& key, bool full) {
    int at = bufc;
    bool corner = scr.curx <= 5 && scr.cury == 36;
    auto size = static_cast<int>(model_.size());
    auto pos = static_cast<std::size_t>(at);
    // what the key does to the text: erases the byte before the cursor, or
    // inserts n copies of b at it
    bool erase = false;
    std::size_t n = 0;
    char b = 0;
    if (key == "<BS>") {
        erase = at > 0 && !corner;
    } else if (key == "<F5>") {
        int markers = at < size ? 2 : 1;
        if (size + markers <= MAXTEXT) n = static_cast<std::size_t>(markers);
        b = '\x02';
    } else {
        if (key.size() == 1 && glyph_byte(static_cast<unsigned char>(key[0])))
            b = key[0];
        else if (key == "<Space>" || key == " ")
            b = ' ';
        else if (key == "<Tab>")
            b = '\t';
        else if (key == "<Enter>")
            b = '\r';
        else if (key == "<lt>")
            b = '<';
        if (b && size < MAXTEXT) n = 1;
    }
    if (std::string wrong = run(key); !wrong.empty()) return wrong;
    if (erase)
        model_.erase(pos - 1, 1);
    else if (n)
        model_.insert(pos, n, b);
    return full ? verify() : verify_text();
}

std::string Session::open(const std::string& name) {
    std::string bytes;
    bool takes = openable(name + ".tlu", bytes);
    if (std::string wrong = run("<F3>" + name + "<Enter><Space>", "<open " + name + ">");
        !wrong.empty())
        return wrong;
    if (takes) model_ = bytes;
    return verify();
}

std::string Session::saveas(const std::string& name) {
    if (std::string wrong = run("<F4>" + name + "<Enter><Space>", "<saveas " + name + ">");
        !wrong.empty())
        return wrong;
    if (read_file(name + ".tlu") != model_) return "the file saved as " + name + " differs";
    return verify();
}

std::string Session::save() {
    if (!f.name) return saveas("untitled");
    std::string file = f.fname;
    if (std::string wrong = run(f.saved ? "<F2>" : "<F2><Space>", "<save>"); !wrong.empty())
        return wrong;
    if (read_file(file) != model_) return "the file saved as " + file + " differs";
    return verify();
}

std::string Session::close() {
    if (std::string wrong = run("<F8>", "<close>"); !wrong.empty()) return wrong;
    model_.clear();
    return verify();
}

std::string Session::help() {
    if (std::string wrong = run("<F1><Space>", "<help>"); !wrong.empty()) return wrong;
    return verify();
}

std::string Session::exit_declined() {
    if (std::string wrong = run("<Esc>n", "<exitno>"); !wrong.empty()) return wrong;
    return verify();
}

std::string Session::step(const std::string& token) {
    if (token.size() < 2 || token.front() != '<' || !command(token.substr(1, token.size() - 2)))
        return press(token);
    std::string what = token.substr(1, token.size() - 2);
    std::string arg = what.find(' ') == std::string::npos ? "" : what.substr(what.find(' ') + 1);
    what = what.substr(0, what.find(' '));
    if (what == "open") return open(arg);
    if (what == "saveas") return saveas(arg);
    if (what == "save") return save();
    if (what == "close") return close();
    if (what == "help") return help();
    if (what == "exitno") return exit_declined();
    return "no such step: " + token;
}

std::string Session::press_within_bounds(const std::string& key) {
    if (std::string wrong = run(key); !wrong.empty()) return wrong;
    model_ = Editor::text();
    return verify_bounds();
}

std::string Session::verify_bounds() {
    if (bufsize < 0 || bufsize > MAXTEXT) return "bufsize out of range";
    if (buff[bufsize] != 0) return "no terminator";
    if (bufc < 0 || bufc > bufsize) return "bufc out of range";
    if (lnendno < 0 || lnendno > 34 || crlnno < 0 || crlnno > 34)
        return "line numbers outside the page";
    if (scr.cury < 36 || scr.cury > 444) return "cursor line outside the page";
    if (scr.startno < 0 || scr.startno >= NSTARTS) return "page-top index out of range";
    int top = scr.start[scr.startno];
    if (top < 0 || top > bufsize) return "page top out of range";
    if (scr.curon != 1) return "cursor hidden";
    // The picture outside the page against the one kept since the start:
    // the header, the status bar but for the name and the script label, and
    // the side columns of the frame (where the cursor may stand).
    std::vector<std::uint8_t>& want = kept_.picture();
    const std::uint8_t* px = host::frame().px;
    if (!same_bytes(px, want.data(), static_cast<std::size_t>(Y0) * W)) return "the header changed";
    for (int y = STATUS_Y; y < host::HEIGHT; ++y) {
        auto row = static_cast<std::size_t>(y) * W;
        std::memcpy(&want[row + NAME_X0], px + row + NAME_X0, NAME_X1 - NAME_X0 + 1);
        std::memcpy(&want[row + LABEL_X0], px + row + LABEL_X0, LABEL_X1 - LABEL_X0 + 1);
    }
    label_ = -1;
    bool same = same_bytes(px + STATUS_Y * W, want.data() + STATUS_Y * W,
                           static_cast<std::size_t>(host::HEIGHT - STATUS_Y) * W);
    // The two right columns of a row and the two left ones of the next are
    // four bytes in a row.
    xor_cursor(want);
    for (std::size_t at = (Y0 - 1) * W + X1 + 1; same && at < Y1 * W + W; at += W) {
        std::uint32_t a, b;
        std::memcpy(&a, px + at, 4);
        std::memcpy(&b, &want[at], 4);
        same = a == b;
    }
    xor_cursor(want);
    if (!same) return "the status bar or the frame changed";
    return {};
}

std::string Session::verify_text() {
    if (static_cast<std::size_t>(bufsize) != model_.size() ||
        std::memcmp(buff, model_.data(), model_.size()) != 0)
        return "buffer differs from the model";
    if (buff[bufsize] != 0) return "no terminator";
    if (bufc < 0 || bufc > bufsize) return "bufc out of range";
    if (scr.lang != script_at(model_, bufc)) return "script differs from the text";
    if (lnendno < 0 || lnendno > crlnno || crlnno > 34) return "line numbers out of order";
    if (scr.cury != 36 + 12 * lnendno) return "cury does not match lnendno";
    if (scr.curon != 1) return "cursor hidden";
    if (scr.startno < 0 || scr.startno >= NSTARTS) return "page-top index out of range";
    int top = scr.start[scr.startno];
    if (top < 0 || top > bufsize || top > bufc) return "page top out of range";
    return {};
}

std::string Session::verify() {
    return check(fresh_);
}

std::string Session::verify_fresh() {
    return check(true);
}

std::string Session::check(bool fresh) {
    if (std::string wrong = verify_text(); !wrong.empty()) return wrong;
    int top = scr.start[scr.startno];
    if (fresh)
        if (std::string wrong = compare_fresh(top); !wrong.empty()) return wrong;
    if (fresh)
        if (std::string wrong = verify_drawn(); !wrong.empty()) return wrong;
    if (std::string wrong = compare_kept(top); !wrong.empty()) return wrong;
    if (!fresh) return {};
    // Both pictures are the editor's: the two models agree on the pixels.
    // They must agree on every line end and on the text below the page too.
    const std::vector<Page::Line>& lines = kept_.lines();
    bool same = lines.size() == page_.ends.size() + 1 && kept_.more() == page_.more;
    for (std::size_t i = 0; same && i + 1 < lines.size(); ++i) {
        const lineend& e = page_.ends[i];
        same = e.index == lines[i].next - 1 && e.scrx == lines[i].endx && e.lan == lines[i].endlan;
    }
    if (!same) return "the kept page's lines differ from a fresh layout's";
    return {};
}

// Every pixel that changed since the last such check lies in the rows the
// graphics kernel says it drew into (take_drawn): the window looks at no
// others when it presents.
std::string Session::verify_drawn() {
    const host::Drawn d = host::take_drawn();
    const std::uint8_t* px = host::frame().px;
    drawn_before_.resize(sizeof host::frame().px);
    for (int y = 0; y < host::HEIGHT; ++y) {
        if (y >= d.first && y < d.last) continue;
        const std::size_t at = static_cast<std::size_t>(y) * W;
        if (!same_bytes(px + at, drawn_before_.data() + at, W)) {
            std::ostringstream why;
            why << "row " << y << " changed outside the rows drawn into, " << d.first << " to "
                << d.last;
            return why.str();
        }
    }
    std::memcpy(drawn_before_.data(), px, drawn_before_.size());
    return {};
}

// The whole check of the page against a fresh layout made here and now.
std::string Session::compare_fresh(int top) {
    Layout& pg = page_;
    layout(top, script_at(model_, top), pg);
    {
        WithoutCursor hidden;
        const std::uint8_t* px = host::frame().px;
        for (int y = Y0; y <= Y1; ++y) {
            auto row = static_cast<std::size_t>(y * host::WIDTH);
            if (same_bytes(px + row + X0, pg.px.data() + row + X0, X1 - X0 + 1)) continue;
            for (int x = X0; x <= X1; ++x) {
                auto k = row + static_cast<std::size_t>(x);
                if (px[k] != pg.px[k]) {
                    std::ostringstream why; // only when something is wrong
                    why << "pixel " << x << "," << y << " is " << int(host::frame().px[k])
                        << " not " << int(pg.px[k]) << " (page top " << top << ", startno "
                        << scr.startno << ", bufc " << bufc << ", bufsize " << bufsize << ", line "
                        << lnendno << "/" << crlnno << ")";
                    return why.str();
                }
            }
        }
        if (region(0, 0, host::WIDTH - 1, Y0 - 1) != header_) return "the header changed";
        if (frame_outside_page() != status_) return "the status bar or the frame changed";
        if (region(LABEL_X0, STATUS_Y, LABEL_X1, host::HEIGHT - 1) != indicator_[scr.lang ? 1 : 0])
            return "the script label does not show the script";
    }
    if (scr.moredn != (pg.more ? 1 : 0)) return "moredn does not tell whether the text goes on";
    // the recorded line ends are those of the fresh layout
    if (static_cast<std::size_t>(crlnno) > pg.ends.size()) return "more lines than the layout";
    for (int i = 0; i < crlnno; ++i) {
        const lineend& e = pg.ends[static_cast<std::size_t>(i)];
        if (lnend[i].index != e.index || lnend[i].scrx != e.scrx || lnend[i].lan != e.lan) {
            std::ostringstream why; // only when something is wrong
            why << "line end " << i << " differs";
            return why.str();
        }
    }
    // and the cursor stands where the byte at bufc would go
    auto k = static_cast<std::size_t>(bufc - top);
    bool found = false;
    if (k < pg.at.size())
        for (int n = 0; n < pg.at[k].n; ++n)
            found = found || pg.at[k].xy[n] == std::pair<int, int>(scr.curx, scr.cury);
    if (!found) {
        std::ostringstream why; // only when something is wrong
        why << "cursor " << scr.curx << "," << scr.cury << " is not where byte " << bufc << " goes";
        return why.str();
    }
    return {};
}

// The same check against the kept page, brought up to date: the whole
// picture at once, the document's name aside. Where it differs, the fresh
// layout tells what is wrong.
std::string Session::compare_kept(int top) {
    kept_.update(model_, top, script_at(model_, top));
    std::vector<std::uint8_t>& want = kept_.picture();
    const std::uint8_t* px = host::frame().px;
    for (int y = STATUS_Y; y < host::HEIGHT; ++y) {
        auto row = static_cast<std::size_t>(y) * W;
        std::memcpy(&want[row + NAME_X0], px + row + NAME_X0, NAME_X1 - NAME_X0 + 1);
    }
    if (int lan = scr.lang ? 1 : 0; label_ != lan) {
        const std::uint8_t* label = indicator_[lan].data();
        for (int y = STATUS_Y; y < host::HEIGHT; ++y, label += LABEL_X1 - LABEL_X0 + 1)
            std::memcpy(&want[static_cast<std::size_t>(y) * W + LABEL_X0], label,
                        LABEL_X1 - LABEL_X0 + 1);
        label_ = lan;
    }
    xor_cursor(want);
    bool same = same_bytes(px, want.data(), want.size());
    std::size_t k = 0;
    while (!same && px[k] == want[k]) ++k;
    xor_cursor(want);
    if (!same) {
        if (std::string wrong = compare_fresh(top); !wrong.empty()) return wrong;
        std::ostringstream why; // only when something is wrong
        why << "the kept page differs from a fresh layout at pixel " << k % W << "," << k / W;
        return why.str();
    }
    if (scr.moredn != (kept_.more() ? 1 : 0))
        return "moredn does not tell whether the text goes on";
    const std::vector<Page::Line>& lines = kept_.lines();
    if (static_cast<std::size_t>(crlnno) + 1 > lines.size()) return "more lines than the layout";
    for (int i = 0; i < crlnno; ++i) {
        const Page::Line& l = lines[static_cast<std::size_t>(i)];
        if (lnend[i].index != l.next - 1 || lnend[i].scrx != l.endx || lnend[i].lan != l.endlan) {
            std::ostringstream why; // only when something is wrong
            why << "line end " << i << " differs";
            return why.str();
        }
    }
    std::pair<int, int> spot[2];
    int n = kept_.spots(bufc, spot);
    bool found = false;
    for (int i = 0; i < n; ++i) found = found || spot[i] == std::pair<int, int>(scr.curx, scr.cury);
    if (!found) {
        std::ostringstream why; // only when something is wrong
        why << "cursor " << scr.curx << "," << scr.cury << " is not where byte " << bufc << " goes";
        return why.str();
    }
    return {};
}

// The cursor drawn into a picture as the editor draws it (by exclusive-or,
// so that drawing it again takes it away).
void Session::xor_cursor(std::vector<std::uint8_t>& px) const {
    if (!scr.curon || !icur) return;
    const auto* b = static_cast<const std::uint8_t*>(icur);
    int w = b[0] | (b[1] << 8), h = b[2] | (b[3] << 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = scr.curx + x, cy = scr.cury + 1 + y;
            if (cx < 0 || cy < 0 || cx >= host::WIDTH || cy >= host::HEIGHT) continue;
            std::uint8_t& p = px[static_cast<std::size_t>(cy) * W + static_cast<std::size_t>(cx)];
            p = static_cast<std::uint8_t>((p ^ b[4 + y * w + x]) & 15);
        }
}

} // namespace tolu::test
