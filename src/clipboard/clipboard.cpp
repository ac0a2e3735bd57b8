// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard.h"

#include "frame/program.h"
#include "io/datadir.h"
#include "io/files.h"
#include "machine/keys.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace tolu::clipboard {
namespace {

// Turns UTF-8 text into the keys that would type it, the document into text, and a text file into
// document bytes, all with one font table loaded at first need. Input queues keys, copies, pastes,
// input-method text and close requests, and works through them in order when the editor asks for a
// key (next) or polls for one (key_waiting). Pasted and typed text does not go into the buffer
// directly: it becomes keys at the front of the queue, ahead of what arrived later. A refusal
// gives the host's hook the full reason and may also put a short notice on the screen.
host::Key f5() {
    return host::Key{0, static_cast<std::uint8_t>(host::scan::F1 + 4)};
}

// The lookups are dereferenced unchecked, so b must be a byte that a key types. keys_for takes the
// markers out before it calls this.
host::Key key_for_byte(unsigned char b) {
    if (b == tolu::TAB) return *host::named_key("Tab");
    if (b == tolu::LINEBREAK) return *host::named_key("Enter");
    return *host::key_for_char(static_cast<char>(b)); // space and 33..126
}

// typed_notice finds this prefix by "LINE " and the first ": ", so the two must change together.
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

bool is_f5(const host::Key& k) {
    return k.ascii == 0 && k.scan == f5().scan;
}

bool same_key(const host::Key& a, const host::Key& b) {
    return a.ascii == b.ascii && a.scan == b.scan;
}

// An insertion or deletion made elsewhere shows here as a different room, even when the script is
// the same.
bool same_place(const Cursor& a, const Cursor& b) {
    return a.malayalam == b.malayalam && a.inside == b.inside && a.room == b.room;
}

// utf8 without its last n code points (or any of them).
std::string without_last(std::string utf8, std::size_t n) {
    while (n > 0 && !utf8.empty()) {
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the character: for E0
        // B4 95 at the end, i goes from the last byte back by two, and all three are cut.
        std::size_t i = utf8.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) --i;
        utf8.resize(i);
        --n;
    }
    return utf8;
}

// What a box takes of typed text: the keys it draws, one each.
Paste box_keys(std::string_view utf8) {
    Paste p;
    // Bytes of a character outside ASCII fall outside the range from space to ~, whether char is
    // signed or not, so such text is refused whole and no part of it is typed.
    for (char c : utf8) {
        if (c == '\t') {
            p.keys.push_back(*host::named_key("Tab"));
        } else if (c == '\n' || c == '\r') {
            p.keys.push_back(*host::named_key("Enter"));
        } else if (auto k = c >= ' ' && c <= '~' ? host::key_for_char(c) : std::nullopt) {
            p.keys.push_back(*k);
        } else {
            return refuse("the editor is waiting for an answer in a box, which takes only the "
                          "keys it shows (letters, digits, signs, space, Tab and Enter)",
                          "");
        }
    }
    return p;
}

// A paste's notice for typed text: the place is the cursor's.
std::string typed_notice(std::string notice) {
    if (notice.rfind("LINE ", 0) == 0) {
        std::size_t colon = notice.find(": ");
        if (colon != std::string::npos) notice.erase(0, colon + 2);
    }
    // 10 is the length of "NOT PASTED"; what follows it, such as ": TOO LONG FOR THE DOCUMENT",
    // stays.
    if (notice.rfind("NOT PASTED", 0) == 0) notice.replace(0, 10, "NOT TYPED");
    return notice;
}

} // namespace

Cursor cursor() {
    return editor::typing();
}

// The table is looked for once. After a failure later calls return null without trying again, so
// callers must check; after a success the pointer stays valid while the program runs.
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
    // problems may list fewer than were counted: with 10 listed out of 25 this adds "; 15 more (25
    // in all)".
    if (r.count > r.problems.size())
        out += "; " + std::to_string(r.count - r.problems.size()) + " more (" +
               std::to_string(r.count) + " in all)";
    return out;
}

// All or nothing: the text is encoded and its bytes are counted before any key is handed back, so
// a refused paste leaves the document as it was.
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
    // want is the script of the encoder's next byte, now the script the editor will be in after
    // the keys made so far. Only F5 changes now.
    bool want = true, now = at.malayalam, inside = at.inside;
    long bytes = 0;
    for (char ch : e.tlu) {
        auto b = static_cast<unsigned char>(ch);
        if (b == tolu::MARKER) {
            want = !want;
            continue;
        }
        // Spaces, tabs, line breaks and shared bytes are the same in both scripts, so they need no
        // switch even when a marker stands before them.
        bool scripted = b > tolu::SPACE && !table.shared(b);
        // Take the bytes marker, h, i, with h and i not shared. In English typing, want becomes
        // false and equals now: two keys, 2 bytes. In Malayalam typing outside a text, F5 comes
        // first: three keys, 3 bytes.
        if (scripted && want != now) {
            p.keys.push_back(f5());
            // The room needed is counted in document bytes, not keys: F5 costs two markers when
            // the cursor is inside and one otherwise.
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
    return text::decode(editor::document(), table).text;
}

// Ignores case and wants a name before the ending: "notes.TXT" passes, ".txt" and "dir/.txt" do
// not. The length test also ensures that the last line has a character to look at.
bool is_text_file(std::string_view path) {
    constexpr std::string_view TXT = ".txt";
    if (path.size() <= TXT.size()) return false;
    std::string_view end = path.substr(path.size() - TXT.size());
    for (std::size_t i = 0; i < TXT.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != TXT[i]) return false;
    return path[path.size() - TXT.size() - 1] != '/';
}

// Makes the document's name and bytes in memory and writes nothing. On failure, refused holds the
// short notice and messages the details. The path must end in a four-character extension, as
// is_text_file checks, because four characters are cut off.
Made text_file(const std::string& path, const std::string& datadir,
               std::vector<std::string>& messages) {
    // the most a paste of it could take, as tolu-text reads
    constexpr std::size_t MOST = std::size_t{1} << 20;
    Made m;
    m.name = path.substr(0, path.size() - 4) + tolu::EXTENSION;
    std::error_code ec;
    // symlink_status does not follow links, so a link that leads nowhere still counts as a taken
    // name. An error other than absence also leaves named false.
    m.named =
        std::filesystem::symlink_status(m.name, ec).type() == std::filesystem::file_type::not_found;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return m; // a new document
    // A path that exists or cannot be examined comes here, so only a file known to be absent is
    // treated as a new document.
    io::SmallFile file = io::read_small_file(path, MOST);
    if (file.status != io::SmallFile::Status::ok) {
        messages.push_back(path + ": cannot be read" +
                           (file.reason.empty() ? std::string() : ": " + file.reason));
        m.refused = "ERROR OPENING FILE ! ";
        return m;
    }
    if (file.longer) {
        messages.push_back(path + ": longer than 1 MiB, more than a document can hold");
        m.refused = "FILE TOO LONG TO OPEN ! ";
        return m;
    }
    // a byte-order mark at the start says the text is UTF-8: no character of it
    if (file.bytes.rfind("\xEF\xBB\xBF", 0) == 0) file.bytes.erase(0, 3);
    const text::Table* table = converter(datadir);
    if (!table) {
        messages.push_back(path + ": not converted: the converter's font table could not be read");
        m.refused = "ERROR OPENING FILE ! ";
        return m;
    }
    text::Encoded e;
    try {
        text::Options fold;
        fold.fold = true;
        e = text::encode(file.bytes, *table, fold);
    } catch (const text::Refused& r) {
        for (const text::Problem& p : r.problems)
            messages.push_back(path + ":" + std::to_string(p.line) + ":" +
                               std::to_string(p.column) + ": " + p.message);
        if (r.count > r.problems.size())
            messages.push_back(path + ": " + std::to_string(r.count - r.problems.size()) +
                               " more problems (" + std::to_string(r.count) + " in all)");
        messages.push_back(path + ": not opened");
        // The first problem alone decides the notice. Length has its own wording here, since
        // short_form speaks of pasting.
        const bool too_long =
            !r.problems.empty() && r.problems[0].kind == text::ProblemKind::too_long;
        m.refused = too_long             ? std::string("FILE TOO LONG TO OPEN ! ")
                    : r.problems.empty() ? std::string("NOT A TEXT FILE ! ")
                                         : short_form(r.problems[0]);
        return m;
    }
    m.bytes = e.tlu;
    if (e.folded > 0) {
        messages.push_back(path + ": " + std::to_string(e.folded) + " character" +
                           (e.folded == 1 ? "" : "s") + " written in a plain form");
        m.notice =
            std::to_string(e.folded) + " CHARACTER" + (e.folded == 1 ? "" : "S") + " REPLACED";
    }
    return m;
}

Input::Input(Hooks hooks, std::string datadir)
    : hooks_(std::move(hooks)), datadir_(std::move(datadir)) {}

void Input::key(host::Key k) {
    queue_.push_back(Item{Item::Kind::key, k, {}, {}});
}

void Input::copy() {
    queue_.push_back(Item{Item::Kind::copy, {}, {}, {}});
}

// why_none travels with the text and is used only if the text turns out to be empty.
void Input::paste(std::string text, std::string why_none) {
    queue_.push_back(Item{Item::Kind::paste, {}, std::move(text), std::move(why_none)});
}

// replace is the number of code points to take back from the end of what the input method typed
// before. Empty text with a replace above 0 is a pure deletion and must be queued.
void Input::text(std::string utf8, std::size_t replace) {
    if (utf8.empty() && replace == 0) return;
    Item i{Item::Kind::text, {}, std::move(utf8), {}};
    i.replace = replace;
    queue_.push_back(std::move(i));
}

void Input::compose(std::string utf8) {
    queue_.push_back(Item{Item::Kind::compose, {}, std::move(utf8), {}});
}

// A second request while one is still queued adds nothing, so the user is not asked twice.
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
    // An empty string from the hook means that the clipboard took the text; anything else is the
    // reason it did not.
    std::string why = hooks_.set_clipboard ? hooks_.set_clipboard(document_text(*t))
                                           : std::string("this host has no clipboard");
    if (!why.empty()) refuse("not copied: the clipboard did not take the text: " + why, "");
}

// The conversion waits until the paste reaches the front of the queue, because the keys before it
// may change the script and the room left.
void Input::do_paste(const Item& paste, bool main) {
    if (!main) return refuse("not pasted: the editor is waiting for an answer in a box", "");
    editor::clear_notice();
    // This flag says that the notice on view is a composition. It is reset along with the notice,
    // or the end of a composition could later wipe some other notice.
    composing_shown_ = false;
    if (paste.text.empty())
        return refuse("not pasted: no text came from the clipboard" +
                          (paste.why.empty() ? std::string(": it holds none") : paste.why),
                      "NO TEXT CAME FROM THE CLIPBOARD");
    const text::Table* t = converter(datadir_);
    if (!t) return refuse("not pasted: the converter's font table could not be read", "");
    Paste p = keys_for(paste.text, *t, cursor());
    if (p.refused) return refuse("not pasted: " + p.reason, p.notice);
    type_first(p.keys, p.notice);
}

// Typed before what came after, then what it replaced.
void Input::type_first(const std::vector<host::Key>& keys, const std::string& notice, bool typed) {
    // Pushing to the front reverses the order, so the notice goes in first and the keys from last
    // to first: the queue then reads k1, k2, notice, older items. The notice must follow the keys,
    // since next clears the notice at each key in the main loop.
    if (!notice.empty()) queue_.push_front(Item{Item::Kind::notice, {}, notice, {}});
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        Item i{Item::Kind::key, *k, {}, {}};
        // Without this mark next would take the keys for the user's own and end the run in typed_.
        i.typed = typed;
        queue_.push_front(std::move(i));
    }
}

// Shows the unfinished text of an input method as a notice; nothing goes into the document. Empty
// text ends the composition.
void Input::do_compose(const std::string& utf8, bool main) {
    if (!main) return;
    if (utf8.empty()) {
        if (composing_shown_) editor::clear_notice();
        composing_shown_ = false;
        return;
    }
    const text::Table* t = converter(datadir_);
    if (!t) return;
    text::Options o;
    o.fold = true;
    o.replace = true;
    // The marker switches the notice to Malayalam, the script in which the encoder's bytes begin.
    std::string shown(1, static_cast<char>(tolu::MARKER)); // the notice starts in English
    try {
        for (char c : text::encode(utf8, *t, o).tlu)
            if (c != tolu::LINEBREAK && c != tolu::TAB) shown += c;
    } catch (const text::Refused&) {
        shown += "?"; // too long
    }
    editor::show_notice(shown);
    composing_shown_ = true;
}

// typed_ remembers a run of input-method text: where it started, its text, its keys and where the
// cursor should be after them. New text is joined to the run and the whole is converted again from
// the start, so keys already typed can still change when later text alters the conversion.
void Input::do_text(const Item& in, bool main) {
    if (main) {
        editor::clear_notice();
        composing_shown_ = false;
    }
    const text::Table* t = main ? converter(datadir_) : nullptr;
    if (main && !t) return refuse("not typed: the converter's font table could not be read", "");
    const Cursor here = cursor();
    // If the cursor is not where the last text should have left it, a new run starts here. Its
    // text is empty, so replace then has nothing to take back.
    if (!typed_.open || typed_.main != main || !same_place(typed_.end, here))
        typed_ = Typed{true, main, here, here, {}, {}};
    auto convert = [&](std::string_view utf8, const Cursor& at) {
        return main ? keys_for(utf8, *t, at) : box_keys(utf8);
    };
    // With "abc" typed, replace 1 and new text "de", whole becomes "abde".
    std::string whole = without_last(typed_.text, in.replace) + in.text;
    Paste p = convert(whole, typed_.start);
    if (p.refused) {
        // the reason by the new text's own places, when it has the problem
        Paste alone = convert(in.text, here);
        const Paste& r = alone.refused ? alone : p;
        return refuse("not typed: " + r.reason, main ? typed_notice(r.notice) : "");
    }
    // Only the keys that change are taken back. F5 inside the text put in two
    // markers, which one Backspace does not take back: then the new text goes
    // in on its own.
    std::size_t kept = 0;
    while (kept < typed_.keys.size() && kept < p.keys.size() &&
           same_key(typed_.keys[kept], p.keys[kept]))
        ++kept;
    bool marker_back = false;
    for (std::size_t i = kept; i < typed_.keys.size(); ++i) marker_back |= is_f5(typed_.keys[i]);
    if (marker_back && typed_.start.inside) {
        typed_ = Typed{true, main, here, here, {}, {}};
        whole = in.text;
        p = convert(whole, here);
        if (p.refused) return refuse("not typed: " + p.reason, typed_notice(p.notice));
        // The new run has no keys yet, so no Backspace is made below and p's keys are typed in
        // full.
        kept = 0;
    }
    // One Backspace for each old key past the common start, then the new keys: from a b c to a b d
    // e, kept is 2 and the keys are BS, d, e.
    std::vector<host::Key> keys(typed_.keys.size() - kept, *host::named_key("BS"));
    keys.insert(keys.end(), p.keys.begin() + static_cast<std::ptrdiff_t>(kept), p.keys.end());
    // Works out where the cursor will be once the keys are typed, for the test at the next call.
    // It counts from the start over the whole run: with room 100 and the cursor inside, F5 and one
    // letter leave 97 and the other script. In a box end stays equal to start.
    Cursor end = typed_.start;
    if (main) {
        for (const host::Key& k : p.keys) {
            end.room -= is_f5(k) && end.inside ? 2 : 1;
            if (is_f5(k)) end.malayalam = !end.malayalam;
        }
    }
    typed_.text = std::move(whole);
    typed_.keys = std::move(p.keys);
    typed_.end = end;
    std::string notice;
    // Except after a fresh start, p covers the whole run, so the count includes characters
    // replaced in its earlier text.
    if (p.folded > 0)
        notice = "TYPED: " + std::to_string(p.folded) + " CHARACTER" + (p.folded == 1 ? "" : "S") +
                 " REPLACED";
    type_first(keys, notice, true);
}

// main is true when the main loop asks and false when a box does. Text and pastes put their keys
// at the front of the queue, and the loop goes on to return the first of them. nullopt means that
// the queue ran empty.
std::optional<host::Key> Input::next(bool main) {
    while (!queue_.empty()) {
        Item in = std::move(queue_.front());
        queue_.pop_front();
        if ((in.kind == Item::Kind::key && !in.typed) || in.kind == Item::Kind::close ||
            in.kind == Item::Kind::paste)
            typed_.open = false; // what the input method types next stands on its own
        switch (in.kind) {
        case Item::Kind::key:
            if (main) {
                editor::clear_notice();
                composing_shown_ = false;
            }
            return in.key;
        case Item::Kind::text:
            do_text(in, main);
            break;
        case Item::Kind::close:
            // Esc to the main loop, which asks whether to leave; in a box it
            // would answer a question the user has not seen yet
            if (main) {
                editor::clear_notice();
                return host::Key{27, host::scan::ESC};
            }
            // The request has already left the queue, so in a box it is dropped, not kept for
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
        case Item::Kind::compose:
            do_compose(in.text, main);
            break;
        }
    }
    return std::nullopt;
}

// Tells whether a key is at the front, without taking it. Other items before it are handled or
// refused here, since they would otherwise hide the key.
bool Input::key_waiting() {
    while (!queue_.empty() && queue_.front().kind != Item::Kind::key) {
        switch (queue_.front().kind) {
        case Item::Kind::close:
            // The request stays queued for next to answer, and keys behind it do not count as
            // waiting.
            return false;
        case Item::Kind::copy:
            do_copy();
            break;
        case Item::Kind::notice:
            editor::show_notice(queue_.front().text);
            break;
        case Item::Kind::compose:
            break;
        case Item::Kind::text:
            // The refused text will be missing from the document, so later text must not be joined
            // to the old run.
            typed_.open = false;
            refuse("not typed: the editor is busy", "");
            break;
        // Of the kinds this code queues, only a paste gets here.
        default:
            typed_.open = false;
            refuse("not pasted: the editor is busy", "");
            break;
        }
        // Removed only now, because the notice case still reads the item's text from the queue.
        queue_.pop_front();
    }
    return !queue_.empty();
}

} // namespace tolu::clipboard
