#include "check.h"

#include "buffer/buffer.h"
#include "files/filec.h"
#include "glyphs/glyphs.h"
#include "key_script.h"
#include "platform/pc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tolu::test {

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

} // namespace

void layout(int from, int lan, Layout& pg) {
    std::fill(pg.px.begin(), pg.px.end(), 0);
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

Session::Session(Editor& editor) : ed(editor), model_(Editor::text()) {
    // the cursor never stands in the header or the status bar
    header_ = region(0, 0, host::WIDTH - 1, Y0 - 1);
    status_ = frame_outside_page();
    int lan = scr.lang;
    indicator_[lan] = region(LABEL_X0, STATUS_Y, LABEL_X1, host::HEIGHT - 1);
    bool shown = scr.curon;
    scr.altlan();
    if (!shown) scr.ecur();
    indicator_[!lan] = region(LABEL_X0, STATUS_Y, LABEL_X1, host::HEIGHT - 1);
    scr.altlan();
    if (!shown) scr.ecur();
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
    presses_ += static_cast<int>(split_keys(keys).size());
    int r = ed.run(keys);
    if (r != -1) return "the editor ended with status " + std::to_string(r);
    if (!ed.host.keys.empty()) return "keys left over after " + keys;
    return {};
}

std::string Session::press(const std::string& key, bool full) {
    int at = bufc;
    bool corner = scr.curx <= 5 && scr.cury == 36;
    std::string want = model_;
    auto size = static_cast<int>(model_.size());
    auto pos = static_cast<std::size_t>(at);
    if (key == "<BS>") {
        if (at > 0 && !corner) want.erase(pos - 1, 1);
    } else if (key == "<F5>") {
        int n = at < size ? 2 : 1;
        if (size + n <= MAXTEXT) want.insert(pos, static_cast<std::size_t>(n), '\x02');
    } else {
        char b = 0;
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
        if (b && size < MAXTEXT) want.insert(pos, 1, b);
    }
    if (std::string wrong = run(key); !wrong.empty()) return wrong;
    model_ = want;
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
    WithoutCursor hidden;
    if (region(0, 0, host::WIDTH - 1, Y0 - 1) != header_) return "the header changed";
    if (frame_outside_page() != status_) return "the status bar or the frame changed";
    return {};
}

std::string Session::verify_text() {
    if (Editor::text() != model_) return "buffer differs from the model";
    if (buff[bufsize] != 0) return "no terminator";
    if (bufc < 0 || bufc > bufsize) return "bufc out of range";
    if (scr.lang != getlan(bufc)) return "script differs from the text";
    if (lnendno < 0 || lnendno > crlnno || crlnno > 34) return "line numbers out of order";
    if (scr.cury != 36 + 12 * lnendno) return "cury does not match lnendno";
    if (scr.curon != 1) return "cursor hidden";
    if (scr.startno < 0 || scr.startno >= NSTARTS) return "page-top index out of range";
    int top = scr.start[scr.startno];
    if (top < 0 || top > bufsize || top > bufc) return "page top out of range";
    return {};
}

std::string Session::verify() {
    if (std::string wrong = verify_text(); !wrong.empty()) return wrong;
    std::ostringstream why;
    int top = scr.start[scr.startno];

    Layout& pg = page_;
    layout(top, getlan(top), pg);
    {
        WithoutCursor hidden;
        const std::uint8_t* px = host::frame().px;
        for (int y = Y0; y <= Y1; ++y) {
            auto row = static_cast<std::size_t>(y * host::WIDTH);
            if (std::memcmp(px + row + X0, pg.px.data() + row + X0, X1 - X0 + 1) == 0) continue;
            for (int x = X0; x <= X1; ++x) {
                auto k = row + static_cast<std::size_t>(x);
                if (px[k] != pg.px[k]) {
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
        why << "cursor " << scr.curx << "," << scr.cury << " is not where byte " << bufc << " goes";
        return why.str();
    }
    return {};
}

} // namespace tolu::test
