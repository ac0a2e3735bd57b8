// Long random key sequences, checked after every key against a plain model
// of the buffer and a fresh layout of the page.
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "frame/frame.h"
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tolu;
using tolu::test::Editor;

namespace {

constexpr int X0 = 2, Y0 = 33, X1 = 637, Y1 = 462; // the text area

struct Page {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(host::WIDTH * host::HEIGHT, 0);
    std::vector<lineend> ends; // records of the lines that ended
    // where the cursor may stand for each buffer index from the page top on
    std::vector<std::vector<std::pair<int, int>>> at;
    int first = 0;
};

// Lays the buffer out from index `from` in script `lan`, as the page would
// show it, independently of the editor's own layout code.
Page layout(int from, int lan) {
    Page pg;
    pg.first = from;
    int x = 5, y = 36, line = 0;
    auto place = [&](int i, int px_, int py) {
        std::size_t k = static_cast<std::size_t>(i - from);
        if (pg.at.size() <= k) pg.at.resize(k + 1);
        pg.at[k].emplace_back(px_, py);
    };
    int i = from;
    for (; i < bufsize; ++i) {
        unsigned char b = static_cast<unsigned char>(buff[i]);
        place(i, x, y);
        int need = -1; // room the byte needs on the line, -1 none
        letter* gl = nullptr;
        if (b >= 33 && b <= 126) {
            gl = glyph(b, lan);
            need = gl->hsize;
        } else if (b == 32) {
            need = 5;
        } else if (b == 9) {
            need = 30;
        }
        bool ends = b == 13 || (need >= 0 && x + need > 630);
        if (b == 2) lan = !lan;
        if (ends) {
            if (line == 34) return pg;
            pg.ends.push_back({static_cast<std::int16_t>(i - 1), static_cast<std::int16_t>(x),
                               static_cast<std::int16_t>(lan)});
            ++line;
            y += 12;
            x = 5;
            place(i, x, y);
        }
        if (gl) {
            for (int r = 0; r < 10; ++r)
                for (int c = 0; c < gl->hsize && c < 16; ++c)
                    if (gl->img[r] & (0x8000u >> c))
                        pg.px[static_cast<std::size_t>((y + r) * host::WIDTH + x + c)] = 15;
            x += gl->hsize + 2;
        } else if (b == 32) {
            x += 5;
        } else if (b == 9) {
            x += 30;
        }
    }
    place(i, x, y);
    return pg;
}

std::string describe(const std::vector<std::string>& keys) {
    std::ostringstream s;
    for (const auto& k : keys) s << k;
    return s.str();
}

// The keys the test presses, with their weights.
struct Choice {
    const char* key;
    int weight;
};

const Choice choices[] = {
    {"a", 30},       {"k", 10},      {"W", 3},       {"M", 2},      {"7", 2},
    {"<Space>", 10}, {"<Tab>", 3},   {"<Enter>", 5}, {"<BS>", 8},   {"<F5>", 3},
    {"<Left>", 8},   {"<Right>", 8}, {"<Up>", 5},    {"<Down>", 5}, {"<C-a>", 1},
};

class RandomKeys : public ::testing::TestWithParam<std::tuple<unsigned, int>> {};

// Presses `key` and checks everything; returns what is wrong, or "".
std::string press(Editor& ed, std::string& model, const std::string& key) {
    int at = bufc;
    bool corner = scr.curx <= 5 && scr.cury == 36;
    std::string want = model;
    if (key == "<BS>") {
        if (at > 0 && !corner) want.erase(static_cast<std::size_t>(at - 1), 1);
    } else if (key == "<F5>") {
        int n = at < static_cast<int>(model.size()) ? 2 : 1;
        if (static_cast<int>(model.size()) + n <= 9999)
            want.insert(static_cast<std::size_t>(at), static_cast<std::size_t>(n), '\x02');
    } else if (key.size() == 1 || key == "<Space>" || key == "<Tab>" || key == "<Enter>") {
        char b = key.size() == 1 ? key[0] : key == "<Space>" ? ' ' : key == "<Tab>" ? '\t' : '\r';
        if (static_cast<int>(model.size()) < 9999) want.insert(static_cast<std::size_t>(at), 1, b);
    }
    if (ed.run(key) != -1) return "the editor ended";
    model = want;
    std::ostringstream why;
    if (std::string(buff, static_cast<std::size_t>(bufsize)) != model) return "buffer differs";
    if (buff[bufsize] != 0) return "no terminator";
    if (bufc < 0 || bufc > bufsize) return "bufc out of range";
    if (scr.lang != getlan(bufc)) return "script differs from the text";
    if (scr.cury != 36 + 12 * lnendno) return "cury does not match lnendno";
    if (lnendno > crlnno || crlnno > 34) return "line numbers out of order";
    if (scr.curon != 1) return "cursor hidden";

    // the page, cursor aside, is a fresh layout from the page top
    int top = scr.start[scr.startno];
    Page pg = layout(top, getlan(top));
    putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    int bad = -1, was = 0;
    for (int y = Y0; y <= Y1 && bad < 0; ++y)
        for (int x = X0; x <= X1; ++x)
            if (ed.pixel(x, y) != pg.px[static_cast<std::size_t>(y * host::WIDTH + x)]) {
                bad = y * host::WIDTH + x;
                was = ed.pixel(x, y);
                break;
            }
    putimage(scr.curx, scr.cury + 1, icur, XOR_PUT);
    if (bad >= 0) {
        why << "pixel " << bad % host::WIDTH << "," << bad / host::WIDTH << " is " << was << " not "
            << int(pg.px[static_cast<std::size_t>(bad)]) << " (page top " << top << ", startno "
            << scr.startno << ", bufc " << bufc << ", bufsize " << bufsize << ", line " << lnendno
            << "/" << crlnno << ")";
        return why.str();
    }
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
    std::size_t k = static_cast<std::size_t>(bufc - top);
    bool found = false;
    if (k < pg.at.size())
        for (auto [x, y] : pg.at[k]) found = found || (x == scr.curx && y == scr.cury);
    if (!found) {
        why << "cursor " << scr.curx << "," << scr.cury << " is not where byte " << bufc << " goes";
        return why.str();
    }
    return {};
}

void prefill(std::mt19937& rng, int n, std::string& model) {
    const char kinds[] = "abcdkWM 7 \t\r\x02";
    model.clear();
    for (int i = 0; i < n; ++i) model += kinds[rng() % (sizeof kinds - 1)];
    std::copy(model.begin(), model.end(), buff);
    bufsize = static_cast<int>(model.size());
    buff[bufsize] = 0;
    scr.redraw();
}

std::vector<std::string> split(const std::string& script) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        std::size_t n = script[i] == '<' ? script.find('>', i) - i + 1 : 1;
        keys.push_back(script.substr(i, n));
        i += n - 1;
    }
    return keys;
}

} // namespace

TEST_P(RandomKeys, BufferPageAndCursorStayConsistent) {
    auto [seed, fill] = GetParam();
    Editor ed;
    std::mt19937 rng(seed);
    std::string model;
    prefill(rng, fill, model);

    int total = 0;
    for (const Choice& c : choices) total += c.weight;
    std::vector<std::string> pressed;
    for (int step = 0; step < 1500; ++step) {
        int r = static_cast<int>(rng() % static_cast<unsigned>(total));
        const Choice* c = choices;
        while (r >= c->weight) r -= (c++)->weight;
        pressed.emplace_back(c->key);
        std::string wrong = press(ed, model, c->key);
        ASSERT_EQ(wrong, "") << describe(pressed);
    }
}

// TOLU_REPLAY="keys" [TOLU_REPLAY_FILL="seed,n"]: checks one sequence.
TEST(RandomKeysReplay, GivenSequence) {
    const char* script = std::getenv("TOLU_REPLAY");
    if (!script) GTEST_SKIP() << "TOLU_REPLAY not set";
    Editor ed;
    std::string model;
    if (const char* fill = std::getenv("TOLU_REPLAY_FILL")) {
        unsigned seed = 0;
        int n = 0;
        std::sscanf(fill, "%u,%d", &seed, &n);
        std::mt19937 rng(seed);
        prefill(rng, n, model);
    }
    std::vector<std::string> pressed;
    for (const std::string& key : split(script)) {
        pressed.push_back(key);
        std::string wrong = press(ed, model, key);
        ASSERT_EQ(wrong, "") << describe(pressed);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeys,
                         ::testing::Values(std::make_tuple(1u, 0), std::make_tuple(2u, 0),
                                           std::make_tuple(3u, 300), std::make_tuple(4u, 2500),
                                           std::make_tuple(5u, 9900), std::make_tuple(6u, 9990)));

// Sequences where the page and the cursor once parted from a fresh layout:
// typing at the very start of a wrapped line, and taking away a marker that
// ended the line above.
TEST(RandomKeysReplay, WrappedLineStarts) {
    const std::string fill62(62, 'a'), fill102(102, 'a');
    const std::string scripts[] = {
        "<F5>" + fill102 + "M<Left>a<Up>b",
        "<F5>" + fill102 + "M<Left><Space><Tab><Enter>",
        fill62 + "<F5>M<BS><BS><Up>a",
        fill62 + "<F5>M<Left><Left>b<Right>c",
        "k" + fill62 + "<F5>M<BS><BS><Left><Left>a",
    };
    for (const std::string& script : scripts) {
        Editor ed;
        std::string model;
        std::vector<std::string> pressed;
        for (const std::string& key : split(script)) {
            pressed.push_back(key);
            std::string wrong = press(ed, model, key);
            ASSERT_EQ(wrong, "") << describe(pressed);
        }
    }
}
