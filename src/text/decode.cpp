// SPDX-License-Identifier: GPL-3.0-or-later
// .tlu to Unicode: the bytes become glyphs or characters, the glyphs are read
// as the units typing gives (a syllable with its signs, a letter spelled in
// glyphs, a glyph on its own), and Malayalam goes from the order it is typed
// in to the order Unicode keeps it in.
//
// Every glyph sequence has a text that encode writes back as the same
// glyphs, whether or not it is well-formed Malayalam:
// - A sign with no consonant of its own (a vowel sign, the virama) is
//   written on its own where the text before it would not take it (after a
//   space, a vowel, another sign); where it would (right after a consonant),
//   it stands on a dotted circle, U+25CC, as Unicode shows a sign alone. The
//   ra sign alone is always "◌്ര": "്ര" on its own is a virama, then ra.
// - A virama and a ra drawn as they are (not as the ra sign) have a ZWNJ
//   between them where Unicode would read them as the ra sign (after a
//   consonant, with nothing joining the ra to a consonant after it); a run
//   of ZWNJs drawn there gets one more, since encode takes the last one
//   between such a virama and ra as that break.
// - The virama after a ra sign's cluster with no vowel sign stands on a
//   dotted circle when a consonant follows: "ക്ര്ത" would be one cluster.
// - An e sign alone after a consonant with the e sign stands on a dotted
//   circle: the two would be the typewriter spelling of ai.
// A consonant, virama and ZWJ, the older spelling of a chillu, is written as
// the chillu (Unicode's recommended form), where the font has its glyph and
// the consonant does not end a conjunct; encode writes either spelling with
// the chillu's glyph.
#include "script.h"
#include "text.h"

namespace tolu::text {
namespace {

constexpr char32_t CIRCLE = U'\u25CC';
constexpr char32_t ZWNJ = U'\u200C';
constexpr char32_t ZWJ = U'\u200D';
constexpr char32_t VIRAMA = U'\u0D4D';
constexpr char32_t SIGN_E = U'\u0D46';

// A Malayalam glyph (glyph >= 0) or a character that needs no reordering.
struct Token {
    int glyph;
    char32_t c;
};

std::vector<Token> tokens(std::string_view tlu, const Table& table, std::vector<BadByte>& bad) {
    std::vector<Token> out;
    bool malayalam = true;
    for (std::size_t i = 0; i < tlu.size(); ++i) {
        auto b = static_cast<unsigned char>(tlu[i]);
        if (b == MARKER) {
            malayalam = !malayalam;
        } else if (b == TAB) {
            out.push_back({-1, U'\t'});
        } else if (b == LINEBREAK) {
            out.push_back({-1, U'\n'});
        } else if (b == SPACE) {
            out.push_back({-1, U' '});
        } else if (b >= tolu::FIRSTCODE && b <= tolu::LASTCODE) {
            if (!malayalam || table.shared(b))
                out.push_back({-1, static_cast<char32_t>(b)});
            else
                out.push_back({table.font.key(b).ml, 0});
        } else {
            bad.push_back({i, b});
            out.push_back({-1, U'\uFFFD'});
        }
    }
    return out;
}

// What a run of tokens is read as.
struct Unit {
    enum class Kind {
        character, // a token that is no Malayalam glyph
        syllable,  // [pre-base signs] [ra sign] consonant [post-base signs]
        sign,      // the same with no consonant: signs, or the ra sign, alone
        spelled,   // a letter spelled in glyphs (അ ാ is ആ)
        virama,
        zwnj,
        glyph, // any other glyph, as it stands
    };
    Kind kind = Kind::character;
    std::size_t end = 0;    // past its last token
    char32_t consonant = 0; // the syllable's
    bool ra = false;        // with the ra sign
    char32_t vowel = 0;     // the vowel sign it stands for, if any
    char32_t c = 0;         // a character, a spelled letter
    int glyph = -1;         // a glyph as it stands
};

class Reader {
  public:
    Reader(const std::vector<Token>& tokens, const Table& table) : t_(tokens), table_(table) {}

    // The end of the unit at i.
    std::size_t unit_end(std::size_t i) const { return unit(i).end; }

    std::u32string read() {
        for (std::size_t i = 0; i < t_.size(); i = units_.back().end) units_.push_back(unit(i));
        decide();
        std::u32string out;
        for (std::size_t u = 0; u < units_.size(); ++u) {
            if (char32_t c = chillu(u)) {
                out += c; // and its virama and ZWJ
                u += 2;
                continue;
            }
            write(u, out);
        }
        return out;
    }

  private:
    using Kind = Unit::Kind;

    bool is(std::size_t i, int glyph) const { return i < t_.size() && t_[i].glyph == glyph; }
    bool consonant(std::size_t i) const {
        return i < t_.size() && t_[i].glyph >= 0 && table_.consonant(t_[i].glyph);
    }

    // Past the glyphs at i when they are exactly these.
    bool match(std::size_t& i, const std::vector<int>& glyphs) const {
        std::size_t k = i;
        for (int g : glyphs)
            if (!is(k++, g)) return false;
        i = k;
        return true;
    }

    Unit unit(std::size_t i) const {
        Unit u;
        if (t_[i].glyph < 0) {
            u.c = t_[i].c;
            u.end = i + 1;
            return u;
        }
        u = around(i);
        if (Unit s = spelled(i); s.end > u.end) u = s;
        if (u.end > i) return u;
        int g = t_[i].glyph;
        u.end = i + 1;
        u.kind = g == table_.virama                             ? Kind::virama
                 : table_.unicode(g) == std::u32string(1, ZWNJ) ? Kind::zwnj
                                                                : Kind::glyph;
        u.glyph = g;
        return u;
    }

    // Pre-base signs, the ra sign, a consonant and the glyphs after it (or
    // the signs with no consonant): the longest such reading at i. Its end is
    // i when there is none.
    Unit around(std::size_t i) const {
        Unit best;
        best.end = i;
        // a consonant alone (or with the ra sign), then with each vowel sign
        const Around none;
        auto consider = [&](const Around& a, char32_t vowel) {
            std::size_t k = i;
            if (!match(k, a.pre)) return;
            bool ra = table_.ra_sign >= 0 && is(k, table_.ra_sign);
            if (ra) ++k;
            // the signs belong to the consonant right after them: with a visible
            // virama that is the last consonant of a conjunct (ക ് െ ക is ക്കെ)
            bool real = consonant(k);
            std::size_t start = k;
            if (real) ++k;
            if (!match(k, a.post) || k <= best.end) return;
            if (!real && vowel == 0 && !ra) return;
            best.kind = real ? Kind::syllable : Kind::sign;
            best.end = k;
            best.consonant = real ? table_.unicode(t_[start].glyph)[0] : 0;
            best.ra = ra;
            best.vowel = vowel;
        };
        consider(none, 0);
        for (const auto& [c, a] : table_.sign) consider(a, c);
        return best;
    }

    // A character spelled as glyphs with no cluster (അ ാ for ആ).
    Unit spelled(std::size_t i) const {
        Unit best;
        best.end = i;
        for (const auto& [c, glyphs] : table_.spelled) {
            std::size_t k = i;
            if (match(k, glyphs) && k > best.end) {
                best.kind = Kind::spelled;
                best.end = k;
                best.c = c;
            }
        }
        return best;
    }

    bool at(std::size_t u, Kind kind) const { return u < units_.size() && units_[u].kind == kind; }
    // A syllable whose text starts with its consonant: a virama before it
    // makes one cluster of the two in Unicode.
    bool starts_with_consonant(std::size_t u) const { return at(u, Kind::syllable); }
    bool starts_with_ra(std::size_t u) const {
        return at(u, Kind::syllable) && units_[u].consonant == table_.ra;
    }
    // A consonant that takes a sign or virama after it in Unicode.
    bool open(std::size_t u) const {
        return at(u, Kind::syllable) && !units_[u].ra && units_[u].vowel == 0;
    }
    // The ra sign's cluster with no vowel sign: a virama after it is its own
    // (ക്ര്), unless a consonant follows.
    bool ra_open(std::size_t u) const {
        return (at(u, Kind::syllable) || at(u, Kind::sign)) && units_[u].ra && units_[u].vowel == 0;
    }

    // A virama after a consonant: ra right after it would be the ra sign.
    bool consonant_before(std::size_t u) const { return u > 0 && (open(u - 1) || ra_open(u - 1)); }
    // The ra of a syllable without the ra sign ends its cluster in Unicode
    // (nothing joins it to a consonant after it): a virama and this ra right
    // before it would read as the ra sign.
    bool ra_ends(std::size_t u) const {
        return units_[u].vowel != 0 || !(at(u + 1, Kind::virama) && chain_[u + 1] &&
                                         !zwnj_[u + 1] && starts_with_consonant(u + 2));
    }
    bool plain_ra(std::size_t u) const { return starts_with_ra(u) && !units_[u].ra; }
    // A consonant with the e sign, which a second e sign would make ai.
    bool e_signed(std::size_t u) const {
        return (at(u, Kind::syllable) || at(u, Kind::sign)) && units_[u].vowel == SIGN_E;
    }
    // The chillu a consonant, virama and ZWJ stand for, when they start at u
    // and the consonant ends no conjunct (no virama, nor one and ZWNJs,
    // before it); 0 otherwise.
    char32_t chillu(std::size_t u) const {
        if (!at(u, Kind::syllable) || units_[u].ra || units_[u].vowel != 0) return 0;
        if (!at(u + 1, Kind::virama) || !at(u + 2, Kind::glyph) ||
            table_.unicode(units_[u + 2].glyph) != std::u32string(1, ZWJ))
            return 0;
        char32_t c = chillu_of(units_[u].consonant);
        if (!c || !table_.letter.contains(c)) return 0;
        std::size_t v = u;
        while (v > 0 && at(v - 1, Kind::zwnj)) --v;
        return v > 0 && at(v - 1, Kind::virama) ? 0 : c;
    }

    // How each virama is written: joined to the consonant before it (a
    // cluster that the next consonant continues), on a dotted circle, and
    // whether a ZWNJ must keep the ra after it from being the ra sign.
    void decide() {
        const std::size_t n = units_.size();
        chain_.assign(n, false);
        circle_.assign(n, false);
        zwnj_.assign(n, false);
        for (std::size_t u = 1; u < n; ++u)
            if (at(u, Kind::virama))
                chain_[u] = open(u - 1) || (ra_open(u - 1) && starts_with_consonant(u + 1));
        // from the end: whether a ra ends its cluster depends on how the
        // virama after it is written
        for (std::size_t u = n; u-- > 1;) {
            if (!chain_[u]) continue;
            zwnj_[u] = plain_ra(u + 1) && ra_ends(u + 1);
            // after the ra sign's cluster: ക്ര്ത would be one cluster, ക്ര◌്ത is not
            circle_[u] = ra_open(u - 1) && !zwnj_[u];
        }
    }

    void write(std::size_t u, std::u32string& out) const {
        const Unit& unit = units_[u];
        switch (unit.kind) {
        case Kind::syllable:
            out += unit.consonant;
            if (unit.ra) out += {VIRAMA, table_.ra};
            if (unit.vowel) out += unit.vowel;
            return;
        case Kind::sign:
            // on its own where the text before would not take it
            if (unit.ra || (u > 0 && (open(u - 1) || ra_open(u - 1))) ||
                (u > 0 && unit.vowel == SIGN_E && e_signed(u - 1)))
                out += CIRCLE;
            if (unit.ra) out += {VIRAMA, table_.ra};
            if (unit.vowel) out += unit.vowel;
            return;
        case Kind::virama:
            if (circle_[u]) out += CIRCLE;
            out += VIRAMA;
            if (zwnj_[u]) out += ZWNJ;
            return;
        case Kind::zwnj:
            out += ZWNJ;
            // the last of a run of them between a virama and a ra that would
            // be the ra sign: one more, the one encode reads as the break
            if (plain_ra(u + 1) && ra_ends(u + 1)) {
                std::size_t v = u;
                while (v > 0 && at(v - 1, Kind::zwnj)) --v;
                if (v > 0 && at(v - 1, Kind::virama) && consonant_before(v - 1)) out += ZWNJ;
            }
            return;
        case Kind::glyph:
            out += table_.unicode(unit.glyph).empty() ? U"\uFFFD" : table_.unicode(unit.glyph);
            return;
        default: // a character, a spelled letter
            out += unit.c;
            return;
        }
    }

    const std::vector<Token>& t_;
    const Table& table_;
    std::vector<Unit> units_;
    std::vector<bool> chain_, circle_, zwnj_; // for each virama
};

} // namespace

std::vector<int> page(std::string_view tlu, const Table& table) {
    std::vector<int> out;
    bool malayalam = true;
    for (char ch : tlu) {
        auto b = static_cast<unsigned char>(ch);
        if (b == MARKER)
            malayalam = !malayalam;
        else if (b == TAB || b == LINEBREAK || b == SPACE)
            out.push_back(-static_cast<int>(b));
        else if (b >= tolu::FIRSTCODE && b <= tolu::LASTCODE)
            out.push_back(malayalam ? table.font.key(b).ml : table.font.key(b).en);
        else
            out.push_back(-1);
    }
    return out;
}

std::size_t unit_length(const std::vector<int>& glyphs, std::size_t from, const Table& table) {
    // no unit is longer than its signs around a consonant
    constexpr std::size_t LONGEST = 8;
    std::vector<Token> t;
    for (std::size_t i = from; i < glyphs.size() && i < from + LONGEST; ++i)
        t.push_back({glyphs[i], glyphs[i] < 0 ? U'?' : 0});
    if (t.empty()) return 0;
    return Reader(t, table).unit_end(0);
}

Decoded decode(std::string_view tlu, const Table& table) {
    Decoded d;
    std::vector<Token> t = tokens(tlu, table, d.bad);
    std::u32string text = Reader(t, table).read();
    d.text = to_utf8(nfc(text));
    return d;
}

} // namespace tolu::text
