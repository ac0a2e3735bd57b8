// SPDX-License-Identifier: GPL-3.0-or-later
// The calls the page makes into the program, outside the editor's waits for
// keys as well as within them: none of them waits. Results that are text or
// bytes stay in `result` until the next call.
#include "page_calls.h"

#include "clipboard.h"
#include "escp.h"
#include "frame/program.h"
#include "keymap.h"
#include "web_host.h"

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolu::web {

const text::Table* converter() {
    return clipboard::converter(DATA);
}

} // namespace tolu::web

namespace {

using namespace tolu;

std::string result;
escp::Printout printout;
std::vector<int> sheet_dots;

// Each sheet is the size the printer gave it.
int sheet_width(const escp::Page& page) {
    return page.width;
}
int sheet_height(const escp::Page& page) {
    return page.height;
}

} // namespace

extern "C" {

// The BIOS key of a key event: ascii | scan << 8, or -1 for one the browser
// keeps (see keymap.h).
EMSCRIPTEN_KEEPALIVE int tolu_key(const char* code, const char* key, int mods) {
    auto k = web::bios_key(code, key, web::mods_from_bits(mods));
    return k ? k->ascii | k->scan << 8 : -1;
}

// The document in the editor, as UTF-8.
EMSCRIPTEN_KEEPALIVE const char* tolu_copy() {
    const text::Table* t = web::converter();
    result = t ? clipboard::document_text(*t) : std::string();
    return result.c_str();
}

// 1 when leaving the page would lose text: what the editor would keep on a
// signal in the window.
EMSCRIPTEN_KEEPALIVE int tolu_unsaved() {
    return editor::unsaved() ? 1 : 0;
}

// The document's name as the editor has it ("Noname.tlu" for a new one; a
// name half typed in a box is not it yet).
EMSCRIPTEN_KEEPALIVE const char* tolu_document() {
    return editor::document_name();
}

// The document's bytes, in result.
EMSCRIPTEN_KEEPALIVE int tolu_text() {
    result = editor::document();
    return static_cast<int>(result.size());
}

// UTF-8 text to a document: 0 and the bytes in result, or 1 and the reason.
EMSCRIPTEN_KEEPALIVE int tolu_encode(const char* utf8, int size) {
    const text::Table* t = web::converter();
    if (!t) {
        result = "the converter's font table could not be read";
        return 1;
    }
    try {
        result = text::encode(std::string_view(utf8, static_cast<std::size_t>(size)), *t).tlu;
        return 0;
    } catch (const text::Refused& r) {
        result = clipboard::refusal(r); // every problem, the first 20 by place
        return 1;
    }
}

// A document's bytes to UTF-8 text in result; the number of bytes that are no text.
EMSCRIPTEN_KEEPALIVE int tolu_decode(const unsigned char* tlu, int size) {
    const text::Table* t = web::converter();
    if (!t) {
        result.clear();
        return -1;
    }
    text::Decoded d = text::decode(
        std::string_view(reinterpret_cast<const char*>(tlu), static_cast<std::size_t>(size)), *t);
    result = d.text;
    return static_cast<int>(d.bad.size());
}

// The screen as text (editor::screen_text), decoded to Unicode, in result
// as JSON: {"lines": [...], "line": N, "place": N, "labels": [{"x", "y",
// "text"}...]}, place counted in characters of the decoded line.
EMSCRIPTEN_KEEPALIVE int tolu_screen() {
    const text::Table* t = web::converter();
    auto unicode = [t](const editor::Text& x, std::size_t bytes) {
        std::string tlu = (x.malayalam ? "" : "\x02") + x.bytes.substr(0, bytes);
        return t ? text::decode(tlu, *t).text : x.bytes.substr(0, bytes);
    };
    auto json = [](const std::string& utf8) {
        std::string out = "\"";
        for (char c : utf8) {
            auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out += esc;
            } else {
                out += c;
            }
        }
        return out + "\"";
    };
    auto characters = [](const std::string& utf8) {
        int n = 0;
        for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    editor::ScreenText s = editor::screen_text();
    result = "{\"lines\":[";
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        result += (i ? "," : "") + json(unicode(s.lines[i], std::string::npos));
    int place = 0;
    if (s.line >= 0)
        place = characters(
            unicode(s.lines[static_cast<std::size_t>(s.line)], static_cast<std::size_t>(s.place)));
    result += "],\"line\":" + std::to_string(s.line) + ",\"place\":" + std::to_string(place) +
              ",\"labels\":[";
    for (std::size_t i = 0; i < s.labels.size(); ++i) {
        const editor::Text& l = s.labels[i];
        result += std::string(i ? "," : "") + "{\"x\":" + std::to_string(l.x) +
                  ",\"y\":" + std::to_string(l.y) +
                  ",\"text\":" + json(unicode(l, std::string::npos)) + "}";
    }
    result += "]}";
    return static_cast<int>(result.size());
}

EMSCRIPTEN_KEEPALIVE const char* tolu_result() {
    return result.data();
}
EMSCRIPTEN_KEEPALIVE int tolu_result_size() {
    return static_cast<int>(result.size());
}

// The printer file on the virtual printer of tolu-escp: the number of sheets;
// the summary (or what stopped the reading) in result.
EMSCRIPTEN_KEEPALIVE int tolu_print(const unsigned char* prn, int size) {
    printout = escp::print(std::span(prn, static_cast<std::size_t>(size)));
    result = escp::summary(printout);
    if (!printout.error.empty()) result += "; " + printout.error;
    return static_cast<int>(printout.pages.size());
}

// The dots of a sheet, as x, y pairs (x in 1/720 inch, y in 1/216 inch from
// the sheet's top left): how many there are; tolu_sheet_dots gives them.
EMSCRIPTEN_KEEPALIVE int tolu_sheet(int sheet) {
    sheet_dots.clear();
    for (escp::Dot d : printout.pages.at(static_cast<std::size_t>(sheet)).dots) {
        sheet_dots.push_back(d.x);
        sheet_dots.push_back(d.y);
    }
    return static_cast<int>(sheet_dots.size() / 2);
}
EMSCRIPTEN_KEEPALIVE const int* tolu_sheet_dots() {
    return sheet_dots.data();
}

// The sheet's paper: 0 its width, 1 its height, in the units across and down;
// 2 and 3 those units per inch.
EMSCRIPTEN_KEEPALIVE int tolu_sheet_size(int sheet, int what) {
    const escp::Page& page = printout.pages.at(static_cast<std::size_t>(sheet));
    const int values[] = {sheet_width(page), sheet_height(page), escp::X_PER_INCH,
                          escp::Y_PER_INCH};
    return what >= 0 && what < 4 ? values[what] : 0;
}
}
