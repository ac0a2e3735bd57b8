/*
 * Turns clipboard requests into work the editor can take one key at a time. Input queues keys,
 * copies, pastes and closes in the order they came, and next() or key_waiting() carries them out
 * when the editor asks for input. A paste is encoded with the font table, turned into keys that
 * suit the script typing is in, and put back at the head of the queue; a copy decodes the document
 * and hands it to a hook. Both directions share one table, loaded on first need.
 */
#include "clipboard.h"

#include "frame/program.h"
#include "io/datadir.h"
#include "platform/keys.h"

#include <cstdio>
#include <memory>

namespace tolu::clipboard {
namespace {

host::Key f5() {
    return host::Key{0, static_cast<std::uint8_t>(host::scan::F1 + 4)};
}

// The result of key_for_char is dereferenced unchecked, so b must be a tab, a line break or a byte
// from 32 to 126; keys_for takes the markers out before this call.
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
    editor::Typing t = editor::typing();
    return Cursor{t.malayalam, t.inside, t.room};
}

// Reads the table at most once per process, so only the first call's datadir counts. tried is set
// before the reading: after a failure, later calls get null at once, without a second message on
// standard error.
const text::Table* converter(const std::string& datadir) {
    static std::unique_ptr<text::Table> table;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string source = io::find_data("tolu-font.txt", datadir);
        if (source.empty()) source = io::beside_program("tolu-font.txt");
        if (source.empty()) source = "tolu-font.txt"; // named as missing
        try {
            table = std::make_unique<text::Table>(text::read_table(source));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tolu: no copy and paste: %s\n", e.what());
        }
    }
    return table.get();
}

std::string refusal(const text::Refused& r) {
    std::string out;
    for (const text::Problem& p : r.problems)
        out += (out.empty() ? "" : "; ") + std::string("line ") + std::to_string(p.line) +
               ", column " + std::to_string(p.column) + ": " + p.message;
    // problems may hold fewer entries than count: with 20 listed out of 23, the text ends in "; 3
    // more (23 in all)".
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
    // want follows the markers, now the script after the keys so far. With at.malayalam true, the
    // bytes marker, Latin letter, marker turn want false, push F5 and the letter, then only turn
    // want back. That costs 2 bytes at the end of the text, 3 inside it.
    bool want = true, now = at.malayalam, inside = at.inside;
    long bytes = 0;
    for (char ch : e.tlu) {
        auto b = static_cast<unsigned char>(ch);
        if (b == tolu::MARKER) {
            want = !want;
            continue;
        }
        // Bytes up to SPACE and those the table shares never cause a switch; F5 waits for the next
        // byte that belongs to one script, so markers with nothing scripted between them cost no
        // key.
        bool scripted = b > tolu::SPACE && !table.shared(b);
        if (scripted && want != now) {
            p.keys.push_back(f5());
            bytes += inside ? 2 : 1;
            now = want;
        }
        p.keys.push_back(key_for_byte(b));
        ++bytes;
    }
    // Checked before a key is handed out, so a text too long by one byte types nothing at all
    // rather than a part of itself.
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
    return text::decode(editor::document(), table).text;
}

Input::Input(Hooks hooks, std::string datadir)
    : hooks_(std::move(hooks)), datadir_(std::move(datadir)) {}

void Input::key(host::Key k) {
    queue_.push_back(Item{Item::Kind::key, k, {}, {}});
}

void Input::copy() {
    queue_.push_back(Item{Item::Kind::copy, {}, {}, {}});
}

void Input::paste(std::string text, std::string why_none) {
    queue_.push_back(Item{Item::Kind::paste, {}, std::move(text), std::move(why_none)});
}

// A close already queued stands for later ones too, so next() yields one Esc for them.
void Input::close() {
    for (const Item& i : queue_)
        if (i.kind == Item::Kind::close) return;
    queue_.push_back(Item{Item::Kind::close, {}, {}, {}});
}

void Input::refuse(const std::string& reason, const std::string& notice) {
    if (hooks_.refused) hooks_.refused(reason);
    if (!notice.empty()) editor::show_notice(notice);
}

void Input::do_copy() {
    const text::Table* t = converter(datadir_);
    if (!t) return refuse("not copied: the converter's font table could not be read", "");
    // The hook answers with an empty string on success, else with its reason; a host that set no
    // hook counts as a failure.
    std::string why = hooks_.set_clipboard ? hooks_.set_clipboard(document_text(*t))
                                           : std::string("this host has no clipboard");
    if (!why.empty()) refuse("not copied: the clipboard did not take the text: " + why, "");
}

void Input::do_paste(const Item& paste, bool main) {
    if (!main) return refuse("not pasted: the editor is waiting for an answer in a box", "");
    editor::clear_notice();
    // paste.why is appended with no separator, so it has to bring its own, as ": it holds none"
    // does.
    if (paste.text.empty())
        return refuse("not pasted: no text came from the clipboard" +
                          (paste.why.empty() ? std::string(": it holds none") : paste.why),
                      "NO TEXT CAME FROM THE CLIPBOARD");
    const text::Table* t = converter(datadir_);
    if (!t) return refuse("not pasted: the converter's font table could not be read", "");
    Paste p = keys_for(paste.text, *t, cursor());
    if (p.refused) return refuse("not pasted: " + p.reason, p.notice);
    // typed before what came after the paste, then what it replaced
    if (!p.notice.empty()) queue_.push_front(Item{Item::Kind::notice, {}, p.notice, {}});
    // Walked backwards because each push goes to the front: keys a, b with a notice N give N, then
    // b N, then a b N. The notice has to come last, since next() clears the status bar at each key
    // the main loop takes.
    for (auto k = p.keys.rbegin(); k != p.keys.rend(); ++k)
        queue_.push_front(Item{Item::Kind::key, *k, {}, {}});
}

// Works off the queue until there is a key to return; nullopt means it ran empty. A paste is
// converted only when its turn comes, so cursor() is read after the keys queued before it were
// handed over.
std::optional<host::Key> Input::next(bool main) {
    while (!queue_.empty()) {
        Item in = std::move(queue_.front());
        queue_.pop_front();
        switch (in.kind) {
        case Item::Kind::key:
            if (main) editor::clear_notice();
            return in.key;
        case Item::Kind::close:
            // Esc to the main loop, which asks whether to leave; in a box it
            // would answer a question the user has not seen yet
            if (main) {
                editor::clear_notice();
                return host::Key{27, host::scan::ESC};
            }
            // The item is already off the queue, so in a box the request is dropped, not kept for
            // later.
            break;
        case Item::Kind::copy:
            do_copy();
            break;
        case Item::Kind::paste:
            do_paste(in, main);
            break;
        case Item::Kind::notice:
            editor::show_notice(in.text);
            break;
        }
    }
    return std::nullopt;
}

// Deals with what stands before the first key, so that true means next() has a key to give. A
// close ends the search and stays queued for next(), hiding any keys behind it.
bool Input::key_waiting() {
    while (!queue_.empty() && queue_.front().kind != Item::Kind::key) {
        switch (queue_.front().kind) {
        case Item::Kind::close:
            return false;
        case Item::Kind::copy:
            do_copy();
            break;
        case Item::Kind::notice:
            editor::show_notice(queue_.front().text);
            break;
        // Only a paste gets here, as a key ends the loop; it is dropped, not put off.
        default:
            refuse("not pasted: the editor is busy", "");
            break;
        }
        queue_.pop_front();
    }
    return !queue_.empty();
}

} // namespace tolu::clipboard
