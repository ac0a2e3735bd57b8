// SPDX-License-Identifier: GPL-3.0-or-later
// Unicode to .tlu: each character becomes the key that draws it, Malayalam
// syllables go back into the order they are typed in, and script markers
// stand right before the first character that needs the other script.
//
// The older spelling of a chillu, consonant + virama + ZWJ, is written with
// the chillu's glyph, as other programs show it, and reads back as the
// chillu. Folding writes the old spellings of letters that other programs
// show as one letter in that letter (see folded), and nothing else that
// would read back otherwise.
//
// What decode writes for glyphs that are no well-formed Malayalam is taken
// back as those glyphs: a vowel sign or virama with no consonant to take it
// is its own glyph, a dotted circle (U+25CC) before a sign stands for no
// consonant at all, and a ZWNJ between a virama and ra where they would
// otherwise be the ra sign keeps them apart and draws nothing.
#include "fold.h"
#include "script.h"
#include "text.h"

#include <algorithm>
#include <optional>
#include <set>

namespace tolu::text {

Refused::Refused(int at_line, int at_column, const std::string& message_text, Kind why)
    : Refused(std::vector<Problem>{Problem{at_line, at_column, message_text, why}}, 1) {}

Refused::Refused(std::vector<Problem> named, std::size_t all)
    : std::runtime_error(named.empty()
                             ? std::string("refused")
                             : std::to_string(named[0].line) + ":" +
                                   std::to_string(named[0].column) + ": " + named[0].message),
      line(named.empty() ? 1 : named[0].line), column(named.empty() ? 1 : named[0].column),
      message(named.empty() ? std::string() : named[0].message),
      kind(named.empty() ? Kind::ambiguous : named[0].kind), problems(std::move(named)),
      count(all) {}

namespace {

constexpr char32_t CIRCLE = U'\u25CC';
constexpr char32_t ZWNJ = U'\u200C';
constexpr char32_t ZWJ = U'\u200D';
constexpr char32_t REPLACEMENT = U'\uFFFD';
constexpr char32_t SIGN_E = U'\u0D46';
constexpr char32_t SIGN_AI = U'\u0D48';

enum class Script { Malayalam, English, Either };

// The text to write, with where each character stands in the text as given.
struct Source {
    std::u32string text;
    std::vector<int> line, column;
    std::vector<bool> ill_formed; // a U+FFFD for bytes that were no UTF-8
    std::size_t folded = 0;
};

// Replace mode found text that reads back otherwise here: written as '?' in
// the next round.
struct ReadsBack {
    std::size_t index;
};

// Problems in the order of the text, the first NAMED_PROBLEMS kept.
class Problems {
  public:
    void add(std::size_t index, Problem p) {
        ++count_;
        auto at = std::upper_bound(named_.begin(), named_.end(), index,
                                   [](std::size_t i, const auto& e) { return i < e.first; });
        if (static_cast<std::size_t>(at - named_.begin()) >= NAMED_PROBLEMS) return;
        named_.insert(at, {index, std::move(p)});
        if (named_.size() > NAMED_PROBLEMS) named_.pop_back();
    }
    std::size_t count() const { return count_; }
    std::vector<Problem> named() const {
        std::vector<Problem> out;
        for (const auto& [index, p] : named_) out.push_back(p);
        return out;
    }
    // for going back to an earlier state
    std::pair<std::size_t, std::size_t> mark() const { return {named_.size(), count_}; }
    void undo(std::pair<std::size_t, std::size_t> m) {
        named_.resize(m.first);
        count_ = m.second;
    }

  private:
    std::vector<std::pair<std::size_t, Problem>> named_;
    std::size_t count_ = 0;
};

class Writer {
  public:
    Writer(const Source& source, const Table& table, const Options& options,
           const std::set<std::size_t>& forced)
        : s_(source), t_(source.text), table_(table), options_(options), forced_(forced) {}

    Encoded run() {
        for (std::size_t i = 0; i < t_.size();) {
            std::optional<Pending> before = std::exchange(pending_, std::nullopt);
            i = unit(i);
            if (before && !reads_alone(*before)) {
                // the sign reads back with what is beside it: not written alone
                back_to(before->state);
                pending_.reset();
                problem(before->index, before->why, ProblemKind::ambiguous);
                i = before->index + 1;
            }
        }
        if (pending_ && !reads_alone(*pending_)) {
            back_to(pending_->state);
            problem(pending_->index, pending_->why, ProblemKind::ambiguous);
            for (std::size_t i = pending_->index + 1; i < t_.size();) i = unit(i);
        }
        if (!too_long_) check();
        if (refusals_.count() > 0) throw Refused(refusals_.named(), refusals_.count());
        Encoded e;
        e.tlu = out_;
        e.replaced = replaced_.named();
        e.replaced_count = replaced_.count();
        e.folded = s_.folded + dropped_;
        return e;
    }

  private:
    // Everything a unit changes, to go back to.
    struct State {
        std::size_t out, glyphs, expected;
        bool malayalam, too_long, open, ra_open, e_open;
        std::size_t unit_start, joined_virama;
        std::pair<std::size_t, std::size_t> refusals, replaced;
        std::size_t dropped;
    };
    // A sign written on its own, checked once the unit after it is written:
    // decode must read its glyphs apart from those around them.
    struct Pending {
        State state;
        std::size_t index;            // the sign's character
        std::size_t from, start, end; // glyphs: the unit before it, the sign's own
        std::string why;
    };

    State state() const {
        return {out_.size(), glyphs_.size(), expected_.size(), malayalam_,
                too_long_,   open_,          ra_open_,         e_open_,
                unit_start_, joined_virama_, refusals_.mark(), replaced_.mark(),
                dropped_};
    }
    void back_to(const State& s) {
        out_.resize(s.out);
        glyphs_.resize(s.glyphs);
        expected_.resize(s.expected);
        source_.resize(s.expected);
        malayalam_ = s.malayalam;
        too_long_ = s.too_long;
        open_ = s.open;
        ra_open_ = s.ra_open;
        e_open_ = s.e_open;
        unit_start_ = s.unit_start;
        joined_virama_ = s.joined_virama;
        refusals_.undo(s.refusals);
        replaced_.undo(s.replaced);
        dropped_ = s.dropped;
    }

    // The last unit takes no sign after it.
    void closed() { open_ = ra_open_ = e_open_ = false; }

    bool reads_alone(const Pending& p) const {
        if (too_long_) return true; // nothing is checked past the limit
        // decode's units from the one before must start and end where it does
        auto walk = [this](std::size_t at, std::size_t to) {
            while (at < to) at += std::max<std::size_t>(1, unit_length(glyphs_, at, table_));
            return at == to;
        };
        return walk(p.from, p.start) && walk(p.start, p.end);
    }

    // Writes what starts at i; returns where the next unit starts.
    std::size_t unit(std::size_t i) {
        at_ = i;
        const std::size_t from = glyphs_.size();
        std::size_t next = one(i);
        if (glyphs_.size() > from) unit_start_ = from;
        return next;
    }

    std::size_t one(std::size_t i) {
        char32_t c = t_[i];
        if (forced_.contains(i)) {
            problem(i, describe(c) + " would read back as other text here", ProblemKind::ambiguous);
            return i + 1;
        }
        if (c == U'\r' && i + 1 < t_.size() && t_[i + 1] == U'\n') {
            space(LINEBREAK);
            expect(U'\n', i);
            return i + 2;
        }
        if (c == U'\r') {
            problem(i, "a carriage return without a line feed", ProblemKind::lone_cr);
        } else if (c == U'\n' || c == U'\t' || c == U' ') {
            space(c == U'\n' ? LINEBREAK : c == U'\t' ? TAB : SPACE);
            expect(c, i);
        } else if (c == REPLACEMENT && s_.ill_formed[i]) {
            problem(i, "the text is not valid UTF-8", ProblemKind::not_utf8);
        } else if (c >= tolu::FIRSTCODE && c <= tolu::LASTCODE) {
            ascii(c, i);
        } else if (writable_consonant(i) || placeholder(i)) {
            return syllable(i);
        } else if (c == ZWNJ && ra_break(i)) {
            expect(c, i); // keeps the virama and ra apart; draws nothing
            closed();
        } else if (is_vowel_sign(c) || is_virama(c)) {
            alone(i);
        } else if (std::vector<int> g = spelling(c); !g.empty()) {
            glyphs(g);
            expect(c, i);
            closed();
        } else {
            problem(i, describe(c) + " cannot be written with this font", ProblemKind::unwritable);
        }
        return i + 1;
    }

    bool writable_consonant(std::size_t i) const {
        return i < t_.size() && is_consonant(t_[i]) && table_.letter.contains(t_[i]);
    }
    bool writable_virama(std::size_t i) const {
        return i < t_.size() && is_virama(t_[i]) && table_.letter.contains(t_[i]);
    }
    // A dotted circle before a sign: the sign with no consonant.
    bool placeholder(std::size_t i) const {
        return i + 1 < t_.size() && t_[i] == CIRCLE &&
               ((is_vowel_sign(t_[i + 1]) && table_.sign.contains(t_[i + 1])) ||
                writable_virama(i + 1));
    }
    // A ZWNJ right before ra, after a virama (and ZWNJs) written after a
    // consonant, where ra would otherwise join its cluster as the ra sign.
    bool ra_break(std::size_t i) const {
        if (i + 1 >= t_.size() || t_[i + 1] != table_.ra || !writable_consonant(i + 1))
            return false;
        if (writable_virama(i + 2) && writable_consonant(i + 3))
            return false; // the cluster goes on
        std::size_t v = i;
        while (v > 0 && t_[v - 1] == ZWNJ) --v;
        return v > 0 && joined_virama_ == v - 1;
    }

    // A cluster C (virama C)*, its vowel sign and a virama after them. C may
    // be the dotted circle: the signs, the virama or the ra sign alone.
    std::size_t syllable(std::size_t i) {
        const bool circle = t_[i] == CIRCLE;
        std::size_t end = i + 1;
        while (writable_virama(end) && writable_consonant(end + 1)) end += 2;
        std::size_t cluster_end = end;
        bool ra = table_.ra_sign >= 0 && end - i >= 3 && t_[end - 1] == table_.ra;
        if (ra) cluster_end -= 2;
        Around around;
        bool unwritable_sign = false, signed_ = false;
        if (end < t_.size() && is_vowel_sign(t_[end])) {
            if (auto s = table_.sign.find(t_[end]); s != table_.sign.end()) {
                around = s->second;
                signed_ = true;
                ++end;
            } else {
                unwritable_sign = true;
            }
        }
        const bool trailing = writable_virama(end) && !unwritable_sign;
        const char32_t vowel = signed_ ? t_[end - 1] : 0;
        if (circle) {
            // as decode writes it: the ra sign alone; a virama after the ra
            // sign's cluster before a consonant; a sign the consonant before
            // would take; a second e sign after one (the two would be the
            // typewriter spelling of ai)
            bool ra_alone = ra && cluster_end == i + 1;
            bool needed = ra_alone || (cluster_end > i + 1 && open_ && ra_open_) ||
                          (cluster_end == i + 1 && signed_ && open_) ||
                          (cluster_end == i + 1 && !ra && vowel == SIGN_E && e_open_);
            if (!needed && options_.fold) {
                // a dotted circle is no letter: folding leaves it out
                ++dropped_;
                closed();
                return i + 1;
            }
            if (!needed) {
                problem(i, describe(CIRCLE) + " is not needed here: the sign reads back without it",
                        ProblemKind::ambiguous);
                closed();
                return i + 1;
            }
        }
        State before = state();
        const std::size_t from = unit_start_, start = glyphs_.size();
        // the dead consonants of a conjunct with their viramas, then the signs
        // that stand before the consonant they belong to, the last one
        std::size_t last = cluster_end - 1;
        for (std::size_t k = i; k < last; ++k) glyphs(spelling(t_[k]));
        glyphs(around.pre);
        if (ra) glyphs({table_.ra_sign});
        glyphs(spelling(t_[last]));
        glyphs(around.post);
        for (std::size_t k = i; k < end; ++k) expect(t_[k], k);
        open_ = !signed_ && !unwritable_sign && !trailing;
        ra_open_ = open_ && ra;
        e_open_ = vowel == SIGN_E && !unwritable_sign && !trailing;
        if (circle)
            pending_ = Pending{
                before,         i,
                from,           start,
                glyphs_.size(), describe(CIRCLE) + " and its sign would read back otherwise here"};
        if (unwritable_sign) {
            at_ = end;
            problem(end, describe(t_[end]) + " cannot be written with this font",
                    ProblemKind::unwritable);
            ++end;
        }
        if (trailing) {
            at_ = end;
            glyphs({table_.letter.at(t_[end])});
            expect(t_[end], end);
            // after the cluster's consonant (or the circle): ra next would join it
            if (!signed_) joined_virama_ = end;
            ++end;
        }
        return end;
    }

    // The glyphs a character is written with on its own, if it has any (none
    // for the dotted circle).
    std::vector<int> spelling(char32_t c) const {
        if (auto g = table_.letter.find(c); g != table_.letter.end()) return {g->second};
        if (auto s = table_.spelled.find(c); s != table_.spelled.end()) return s->second;
        return {};
    }

    // A vowel sign or virama with no consonant that takes it: its own glyphs,
    // where they read back as it.
    void alone(std::size_t i) {
        char32_t c = t_[i];
        if (c == SIGN_E && e_open_) {
            // other programs show the two as ai, the page would not: not
            // taken (folding writes ai)
            closed();
            return problem(i,
                           describe(c) + " twice is the typewriter spelling of " +
                               describe(SIGN_AI) +
                               ", as other programs show it: the page would not",
                           ProblemKind::ambiguous);
        }
        std::vector<int> own;
        if (auto s = table_.sign.find(c); s != table_.sign.end()) {
            own = s->second.pre;
            own.insert(own.end(), s->second.post.begin(), s->second.post.end());
        } else if (writable_virama(i)) {
            own = {table_.letter.at(c)};
        }
        if (own.empty())
            return problem(i, describe(c) + " cannot be written with this font",
                           ProblemKind::unwritable);
        std::string why =
            describe(c) + " on its own here reads back as part of the letter beside it";
        if (i > 0 && table_.sign.contains(c) && table_.sign.at(c).pre.empty()) {
            std::vector<int> both = spelling(t_[i - 1]);
            const std::vector<int>& post = table_.sign.at(c).post;
            both.insert(both.end(), post.begin(), post.end());
            for (const auto& [composite, g] : table_.spelled)
                if (g == both && both.size() > post.size())
                    why = describe(t_[i - 1]) + " followed by " + describe(c) +
                          " is ambiguous: it reads back as " + describe(composite);
        }
        State before = state();
        const std::size_t from = unit_start_, start = glyphs_.size();
        glyphs(own);
        expect(c, i);
        closed();
        pending_ = Pending{before, i, from, start, glyphs_.size(), why};
    }

    void ascii(char32_t c, std::size_t i) {
        int code = static_cast<int>(c);
        put(static_cast<unsigned char>(code),
            table_.shared(code) ? Script::Either : Script::English, -1);
        expect(c, i);
        closed();
    }

    void space(unsigned char byte) {
        put(byte, Script::Either, -1);
        closed();
    }

    void problem(std::size_t i, const std::string& what, ProblemKind kind) {
        Problem p{s_.line[i], s_.column[i], what, kind};
        if (kind == ProblemKind::too_long || !options_.replace)
            refusals_.add(i, std::move(p));
        else
            replaced_.add(i, std::move(p));
        if (kind != ProblemKind::too_long) ascii(U'?', i);
    }

    void glyphs(const std::vector<int>& list) {
        for (int g : list)
            put(static_cast<unsigned char>(table_.glyph_key[static_cast<std::size_t>(g)]),
                Script::Malayalam, g);
    }

    void put(unsigned char byte, Script script, int glyph) {
        if (too_long_) return;
        if (script != Script::Either && (script == Script::Malayalam) != malayalam_) {
            out_ += static_cast<char>(MARKER);
            malayalam_ = !malayalam_;
        }
        out_ += static_cast<char>(byte);
        glyphs_.push_back(glyph);
        if (out_.size() > MAXTEXT) {
            too_long_ = true;
            problem(at_, "the document would be longer than " + std::to_string(MAXTEXT) + " bytes",
                    ProblemKind::too_long);
        }
    }

    void expect(char32_t c, std::size_t i) {
        expected_ += c;
        source_.push_back(i);
    }

    // What was written must read back as the text: anything else is refused,
    // or in replace mode written as '?' in another round. Folding too: it
    // changes only what its table says (see folded), never what the text
    // reads as.
    void check() {
        std::u32string back = from_utf8(decode(out_, table_).text);
        if (back == expected_) return;
        std::size_t k = 0;
        while (k < back.size() && k < expected_.size() && back[k] == expected_[k]) ++k;
        if (expected_.empty()) {
            refusals_.add(0,
                          {1, 1, "the text would read back differently", ProblemKind::ambiguous});
            return;
        }
        std::size_t i = source_[std::min(k, source_.size() - 1)];
        if (options_.replace) throw ReadsBack{i};
        refusals_.add(i, {s_.line[i], s_.column[i],
                          "the text from here would read back differently: it is ambiguous",
                          ProblemKind::ambiguous});
    }

    const Source& s_;
    const std::u32string& t_;
    const Table& table_;
    const Options& options_;
    const std::set<std::size_t>& forced_;
    std::size_t at_ = 0;
    std::string out_;
    std::vector<int> glyphs_; // what each byte but the markers draws (-1: no Malayalam glyph)
    bool malayalam_ = true;
    bool too_long_ = false;
    // the last unit written is a consonant that a sign or virama would join
    // (open_), with the ra sign (ra_open_)
    bool open_ = false, ra_open_ = false;
    // the last unit is a consonant with the e sign, which a second e sign
    // would make the typewriter spelling of ai
    bool e_open_ = false;
    std::size_t unit_start_ = 0; // in glyphs_, of the last unit written
    // the virama last written right after its cluster's consonant, if any
    std::size_t joined_virama_ = static_cast<std::size_t>(-1);
    std::optional<Pending> pending_;
    std::u32string expected_;         // what decoding the output must give
    std::vector<std::size_t> source_; // where each of its characters comes from
    Problems refusals_, replaced_;
    std::size_t dropped_ = 0; // dotted circles that folding left out
};

// Adds the character c to the text, where the character at of from stands.
void take(Source& to, char32_t c, const Source& from, std::size_t at, bool ill_formed = false) {
    to.text.push_back(c);
    to.line.push_back(from.line[at]);
    to.column.push_back(from.column[at]);
    to.ill_formed.push_back(ill_formed);
}

// A virama (and ZWNJs after it) right before t[i]: t[i] ends a conjunct.
bool after_virama(const std::u32string& t, std::size_t i) {
    while (i > 0 && t[i - 1] == ZWNJ) --i;
    return i > 0 && is_virama(t[i - 1]);
}

// The code points of UTF-8 text, ill-formed bytes as U+FFFD (each marked),
// in NFC, with the line and column of each; the older spelling of a chillu
// (consonant, virama, ZWJ) as the chillu where the font has it, as Unicode
// recommends and as both are drawn.
Source source(std::string_view utf8, const Table& table) {
    std::u32string raw;
    std::vector<bool> raw_ill;
    for (std::size_t i = 0; i < utf8.size();) {
        bool ok = true;
        char32_t c = next_code_point(utf8, i, ok);
        if (c == REPLACEMENT) raw_ill.push_back(!ok);
        raw.push_back(c);
    }
    Source normal;
    normal.text = nfc(raw);
    // NFC keeps every U+FFFD, in order
    std::size_t replacement = 0;
    int line = 1, column = 1;
    for (char32_t c : normal.text) {
        normal.ill_formed.push_back(c == REPLACEMENT && replacement < raw_ill.size() &&
                                    raw_ill[replacement]);
        if (c == REPLACEMENT) ++replacement;
        normal.line.push_back(line);
        normal.column.push_back(column++);
        if (c == U'\n') {
            ++line;
            column = 1;
        }
    }
    // A consonant that ends a conjunct keeps its virama and ZWJ: only a
    // chillu that starts its own letter is one.
    Source s;
    const std::u32string& t = normal.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t chillu = chillu_of(t[i]);
        if (chillu && i + 2 < t.size() && is_virama(t[i + 1]) && t[i + 2] == ZWJ &&
            table.letter.contains(chillu) && !after_virama(t, i)) {
            take(s, chillu, normal, i);
            i += 2;
        } else {
            take(s, t[i], normal, i, normal.ill_formed[i]);
        }
    }
    return s;
}

bool letter_or_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0x0D00 && c <= 0x0D7F);
}

// The glyph a character is written with alone, when it is one: a letter, a
// sign of one glyph. -1 otherwise.
int one_glyph(char32_t c, const Table& table) {
    if (auto g = table.letter.find(c); g != table.letter.end()) return g->second;
    if (auto s = table.sign.find(c); s != table.sign.end()) {
        const Around& a = s->second;
        if (a.pre.size() + a.post.size() == 1) return a.pre.empty() ? a.post[0] : a.pre[0];
    }
    return -1;
}

// The vowel sign whose glyphs are these before and after the consonant; 0
// when there is none.
char32_t sign_around(const std::vector<int>& pre, const std::vector<int>& post,
                     const Table& table) {
    for (const auto& [c, a] : table.sign)
        if (a.pre == pre && a.post == post) return c;
    return 0;
}

// The old spellings of Malayalam letters that read as one letter, at t[i]:
// the text they stand for, how many characters of t it takes and how many of
// them it changes.
//   - the typewriter ai: two e signs on a consonant (മെെ is മൈ), as other
//     programs show them;
//   - a vowel and a sign that the font writes as one letter (ഒാ is ഓ, ഇൗ is
//     ഈ, െഎ is ഐ);
//   - a sign that stands before its consonant typed before it (visual order,
//     as in text from old fonts): with nothing before it that takes it, the
//     sign of the consonant after it (െക is കെ, െകാ is കൊ, ൈശ and െെശ are ശൈ).
//     Not before a conjunct, where the consonant it belongs to is unclear.
bool old_spelling(const std::u32string& t, std::size_t i, const Table& table, std::u32string& text,
                  std::size_t& used, std::size_t& changed) {
    auto consonant = [&](std::size_t k) {
        return k < t.size() && is_consonant(t[k]) && table.letter.contains(t[k]);
    };
    // a sign right after a consonant (or the dotted circle) belongs to it
    const bool attached = i > 0 && (is_consonant(t[i - 1]) || t[i - 1] == CIRCLE);
    const char32_t c = t[i];
    if (c == SIGN_E && i + 1 < t.size() && t[i + 1] == SIGN_E && attached &&
        table.sign.contains(SIGN_AI)) {
        text = {SIGN_AI};
        used = changed = 2;
        return true;
    }
    if (i + 1 < t.size() && !(is_vowel_sign(c) && attached)) {
        int a = one_glyph(c, table), b = one_glyph(t[i + 1], table);
        for (const auto& [letter, glyphs] : table.spelled)
            if (a >= 0 && b >= 0 && glyphs == std::vector<int>{a, b}) {
                text = {letter};
                used = changed = 2;
                return true;
            }
    }
    if (!is_left(c) || attached || !table.sign.contains(c)) return false;
    if (c == SIGN_E && i + 1 < t.size() && t[i + 1] == SIGN_E && !table.sign.contains(SIGN_AI))
        return false;
    std::vector<int> pre = table.sign.at(c).pre;
    std::size_t k = i + 1;
    if (c == SIGN_E && k < t.size() && t[k] == SIGN_E) {
        pre = table.sign.at(SIGN_AI).pre;
        ++k;
    }
    if (!consonant(k) || (k + 1 < t.size() && is_virama(t[k + 1]) && consonant(k + 2)))
        return false;
    std::vector<int> post;
    std::size_t end = k + 1;
    if (end < t.size() && is_vowel_sign(t[end])) {
        auto s = table.sign.find(t[end]);
        if (s == table.sign.end() || !s->second.pre.empty()) return false;
        post = s->second.post;
        ++end;
    }
    char32_t sign = sign_around(pre, post, table);
    if (!sign) return false;
    text = {t[k], sign};
    used = end - i;
    changed = used - 1; // all but the consonant
    return true;
}

// Folded text, each character where its original stood.
Source folded(const Source& in, const Table& table) {
    Source out;
    out.folded = 0;
    auto writable = [&table](char32_t c) {
        return (c >= 32 && c <= 126) || c == U'\t' || c == U'\n' || table.letter.contains(c) ||
               table.spelled.contains(c) || table.sign.contains(c) || c == CIRCLE;
    };
    const std::u32string& t = in.text;
    std::size_t gone_at = 0; // where the last character folded to nothing was
    for (std::size_t i = 0; i < t.size();) {
        std::u32string plain;
        std::size_t length = 1, changed = 0;
        bool word = false;
        // only what the font cannot write, and the old spellings of letters:
        // all else is written as it is
        bool fold = old_spelling(t, i, table, plain, length, changed);
        if (!fold && !writable(t[i]) && !(t[i] == REPLACEMENT && in.ill_formed[i])) {
            fold = fold::plain_form(t, i, plain, length, word) ||
                   fold::dot_reph(t[i], table, plain) || fold::chillu_spelled(t[i], table, plain) ||
                   fold::compatible(t[i], writable, plain);
            changed = length;
            // 1½ is 1 1/2; 5€ is 5 EUR, €5 EUR 5
            const char32_t before = out.text.empty() ? U' ' : out.text.back();
            if (fold::fraction(t[i]) && before >= U'0' && before <= U'9') plain = U" " + plain;
            if (word && (letter_or_digit(before) || before == U')')) plain = U" " + plain;
            if (word && i + length < t.size() && letter_or_digit(t[i + length])) plain += U" ";
        }
        if (fold) {
            for (char32_t c : plain) take(out, c, in, i);
            if (plain.empty()) gone_at = out.text.size();
            out.folded += changed;
            i += length;
            continue;
        }
        // a sign that something invisible kept apart from a consonant stays
        // apart
        if ((is_vowel_sign(t[i]) || is_virama(t[i])) && gone_at > 0 && out.text.size() == gone_at &&
            is_consonant(out.text.back()))
            take(out, CIRCLE, in, i);
        take(out, t[i], in, i, in.ill_formed[i]);
        ++i;
    }
    return out;
}

} // namespace

std::u32string folded_text(std::string_view utf8, const Table& table) {
    return folded(source(utf8, table), table).text;
}

Encoded encode(std::string_view utf8, const Table& table, Options options) {
    Source s = source(utf8, table);
    if (options.fold) s = folded(s, table);
    std::set<std::size_t> forced;
    // replace mode writes '?' where text would read back otherwise, one place
    // a round; a text with more such places than this is refused
    constexpr int ROUNDS = 1000;
    for (int round = 0;; ++round) {
        try {
            return Writer(s, table, options, forced).run();
        } catch (const ReadsBack& r) {
            std::size_t i = r.index;
            while (forced.contains(i) && i > 0) --i;
            if (round == ROUNDS || forced.contains(i))
                throw Refused(s.line[r.index], s.column[r.index],
                              "the text from here would read back differently: it is ambiguous",
                              ProblemKind::ambiguous);
            forced.insert(i);
        }
    }
}

} // namespace tolu::text
