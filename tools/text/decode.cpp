// .tlu to Unicode: the bytes become glyphs or characters, then Malayalam
// goes from the order it is typed in to the order Unicode keeps it in.
#include "text.h"

namespace tolu::text {
namespace {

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

class Reader {
  public:
    Reader(const std::vector<Token>& tokens, const Table& table) : t_(tokens), table_(table) {
        readings_.push_back({Around{}, U""}); // the ra sign alone
        for (const auto& [c, a] : table_.sign)
            if (!a.pre.empty()) readings_.push_back({a, std::u32string(1, c)});
        for (int g = 0; g < tolu::NGLYPHS; ++g)
            if (table_.prebase(g)) readings_.push_back({Around{{g}, {}}, table_.unicode(g)});
    }

    std::u32string read() {
        std::u32string out;
        for (std::size_t i = 0; i < t_.size();) {
            if (t_[i].glyph < 0) {
                out += t_[i++].c;
                continue;
            }
            std::u32string text, other;
            std::size_t next = around(i, text);
            std::size_t spelled = this->spelled(i, other);
            if (spelled > next) {
                next = spelled;
                text = other;
            }
            if (next == i) {
                const std::u32string& u = table_.unicode(t_[i].glyph);
                text = u.empty() ? U"\uFFFD" : u;
                next = i + 1;
            }
            out += text;
            i = next;
        }
        return out;
    }

  private:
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

    std::u32string text(std::size_t from, std::size_t to) const {
        std::u32string out;
        for (std::size_t k = from; k < to; ++k) out += table_.unicode(t_[k].glyph);
        return out;
    }

    // Pre-base signs, the ra sign, a consonant and the glyphs after it: the
    // longest such reading at i. Returns its end (i for none) and its text.
    std::size_t around(std::size_t i, std::u32string& out) const {
        std::size_t best = i;
        auto consider = [&](const Around& a, const std::u32string& vowel) {
            std::size_t k = i;
            if (!match(k, a.pre)) return;
            bool ra = table_.ra_sign >= 0 && is(k, table_.ra_sign);
            if (ra) ++k;
            if (a.pre.empty() && !ra) return;
            // the signs belong to the consonant right after them: with a visible
            // virama that is the last consonant of a conjunct (ക ് െ ക is ക്കെ)
            std::size_t start = k, end = consonant(k) ? k + 1 : k;
            if (end == start) return;
            k = end;
            if (!match(k, a.post) || k <= best) return;
            best = k;
            out = text(start, end);
            if (ra) out += table_.unicode(table_.ra_sign);
            out += vowel;
        };
        for (const auto& [a, vowel] : readings_) consider(a, vowel);
        return best;
    }

    // A character spelled as glyphs with no cluster (അ ാ for ആ).
    std::size_t spelled(std::size_t i, std::u32string& out) const {
        std::size_t best = i;
        std::u32string found;
        for (const auto& [c, glyphs] : table_.spelled) {
            std::size_t k = i;
            if (match(k, glyphs) && k > best) {
                best = k;
                found = std::u32string(1, c);
            }
        }
        if (best > i) out = found;
        return best;
    }

    const std::vector<Token>& t_;
    const Table& table_;
    // What can stand around a cluster: pre-base glyphs, post glyphs, the vowel
    std::vector<std::pair<Around, std::u32string>> readings_;
};

} // namespace

Decoded decode(std::string_view tlu, const Table& table) {
    Decoded d;
    std::vector<Token> t = tokens(tlu, table, d.bad);
    std::u32string text = Reader(t, table).read();
    d.text = to_utf8(nfc(text));
    return d;
}

} // namespace tolu::text
