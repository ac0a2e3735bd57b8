#include "clipboard.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "platform/keys.h"

namespace tolu::clipboard {
namespace {

constexpr int NOTICE_X = 200;     // where the editor's own notices stand
constexpr int NOTICE_RIGHT = 545; // left of the script indicator

host::Key f5() {
    return host::Key{0, static_cast<std::uint8_t>(host::scan::F1 + 4)};
}

host::Key key_for_byte(unsigned char b) {
    if (b == tolu::TAB) return *host::named_key("Tab");
    if (b == tolu::LINEBREAK) return *host::named_key("Enter");
    return *host::key_for_char(static_cast<char>(b)); // space and 33..126
}

std::string where(const text::Problem& r) {
    return "LINE " + std::to_string(r.line) + " COL " + std::to_string(r.column) + ": ";
}

std::string short_form(const text::Problem& r) {
    using Kind = text::ProblemKind;
    const std::string& reason = r.message;
    switch (r.kind) {
    case Kind::unwritable: // "U+4E2D CJK ... cannot be written": the code alone
        return where(r) + reason.substr(0, reason.find(' ')) + " NOT IN THE FONT";
    case Kind::ambiguous:
        return where(r) + "WOULD READ BACK OTHERWISE";
    case Kind::too_long:
        return "NOT PASTED: TOO LONG FOR THE DOCUMENT";
    case Kind::lone_cr:
        return where(r) + "A CARRIAGE RETURN ALONE";
    case Kind::not_utf8:
        return where(r) + "NOT UTF-8";
    }
    return where(r) + "NOT PASTED";
}

Paste refuse(std::string reason, std::string notice) {
    Paste p;
    p.refused = true;
    p.reason = std::move(reason);
    p.notice = std::move(notice);
    return p;
}

} // namespace

Cursor cursor() {
    return Cursor{scr.lang != 0, bufc < bufsize, MAXTEXT - bufsize};
}

std::string refusal(const text::Refused& r) {
    std::string out;
    for (const text::Problem& p : r.problems)
        out += (out.empty() ? "" : "; ") + std::string("line ") + std::to_string(p.line) +
               ", column " + std::to_string(p.column) + ": " + p.message;
    if (r.count > r.problems.size())
        out += "; " + std::to_string(r.count - r.problems.size()) + " more (" +
               std::to_string(r.count) + " in all)";
    return out;
}

Paste keys_for(std::string_view utf8, const text::Table& table, const Cursor& at) {
    text::Encoded e;
    try {
        text::Options fold;
        fold.fold = true;
        e = text::encode(utf8, table, fold);
    } catch (const text::Refused& r) {
        return refuse(refusal(r), r.problems.empty() ? "NOT PASTED" : short_form(r.problems[0]));
    }
    // The encoder's markers say which script each byte is written in (the
    // text starts in Malayalam); the keys switch only where that differs from
    // the script typing is in.
    Paste p;
    bool want = true, now = at.malayalam, inside = at.inside;
    long bytes = 0;
    for (char ch : e.tlu) {
        auto b = static_cast<unsigned char>(ch);
        if (b == tolu::MARKER) {
            want = !want;
            continue;
        }
        bool scripted = b > tolu::SPACE && !table.shared(b);
        if (scripted && want != now) {
            p.keys.push_back(f5());
            bytes += inside ? 2 : 1;
            now = want;
        }
        p.keys.push_back(key_for_byte(b));
        ++bytes;
    }
    if (bytes > at.room)
        return refuse("the document has room for " + std::to_string(at.room) +
                          " more bytes; the text needs " + std::to_string(bytes),
                      "NOT PASTED: TOO LONG FOR THE DOCUMENT");
    p.folded = e.folded;
    if (e.folded > 0)
        p.notice = "PASTED: " + std::to_string(e.folded) + " CHARACTER" +
                   (e.folded == 1 ? "" : "S") + " REPLACED";
    return p;
}

std::string document_text(const text::Table& table) {
    return text::decode(std::string_view(buff, static_cast<std::size_t>(bufsize)), table).text;
}

void Notice::draw(int colour) {
    bool was_on = scr.curon != 0;
    scr.scrprint(NOTICE_X, statusy(), text_.c_str(), ENGLISH, colour, ONBAR);
    if (was_on) scr.cur();
}

void Notice::show(const std::string& text) {
    clear();
    // as much of it as fits before the script indicator
    std::string fits;
    int x = NOTICE_X, lan = ENGLISH;
    for (char c : text) {
        placing p = scr.place(c, x, lan);
        if (x + p.advance > NOTICE_RIGHT) break;
        x += p.advance;
        fits += c;
    }
    text_ = fits;
    if (!text_.empty()) draw(ERRCOL);
}

void Notice::clear() {
    if (text_.empty()) return;
    draw(BARCOL);
    text_.clear();
}

} // namespace tolu::clipboard
