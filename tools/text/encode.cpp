// Unicode to .tlu: each character becomes the key that draws it, Malayalam
// syllables go back into the order they are typed in, and script markers
// stand right before the first character that needs the other script.
#include "script.h"
#include "text.h"

namespace tolu::text {

// Turns UTF-8 text into the bytes that decode reads. encode gets the code points, normalizes them
// to NFC and gives them to a Writer, whose unit takes a character or a whole syllable at a time
// and sends its bytes through put, which adds the script markers. Along the way the Writer notes
// which characters should come back and where each came from, and check decodes the result and
// compares. Trouble is thrown as Refused with a line and column; with replace, what goes through
// problem is listed and written as a question mark instead.
Refused::Refused(int at_line, int at_column, const std::string& message_text, Kind why)
    : std::runtime_error(std::to_string(at_line) + ":" + std::to_string(at_column) + ": " +
                         message_text),
      line(at_line), column(at_column), message(message_text), kind(why) {}

namespace {

// Either is for bytes that mean the same in both scripts, so they never cause a marker.
enum class Script { Malayalam, English, Either };

// Good for one run: the output, the expected text and the current script build up in members and
// are not reset.
class Writer {
  public:
    Writer(std::u32string text, const Table& table, bool replace)
        : t_(std::move(text)), table_(table), replace_(replace) {
        // One position per code point, counted from 1. A line feed belongs to the line it ends:
        // "a", line feed, "b" gives 1:1, 1:2 and 2:1.
        int line = 1, column = 1;
        for (char32_t c : t_) {
            line_.push_back(line);
            column_.push_back(column++);
            if (c == U'\n') {
                ++line;
                column = 1;
            }
        }
    }

    Encoded run() {
        for (std::size_t i = 0; i < t_.size();) i = unit(i);
        check();
        return {out_, replaced_};
    }

  private:
    // Writes what starts at i; returns where the next unit starts.
    std::size_t unit(std::size_t i) {
        at_ = i;
        char32_t c = t_[i];
        if (c == U'\r' && i + 1 < t_.size() && t_[i + 1] == U'\n') {
            put(LINEBREAK, Script::Either);
            // decode gives a single line feed for LINEBREAK, so the carriage return is not
            // expected back.
            expect(U'\n', i);
            return i + 2;
        }
        if (c == U'\r') {
            problem(i, "a carriage return without a line feed", Refused::Kind::lone_cr);
        } else if (c == U'\n' || c == U'\t' || c == U' ') {
            put(c == U'\n' ? LINEBREAK : c == U'\t' ? TAB : SPACE, Script::Either);
            expect(c, i);
        } else if (c >= tolu::FIRSTCODE && c <= tolu::LASTCODE) {
            ascii(c, i);
        } else if (is_consonant(c) && table_.letter.contains(c)) {
            // Must be tried before the plain letter lookup below, which would write the consonant
            // alone and leave its vowel sign unattached.
            return syllable(i);
        } else if (is_vowel_sign(c) || is_virama(c)) {
            unattached(i);
        } else if (auto g = table_.letter.find(c); g != table_.letter.end()) {
            glyphs({g->second});
            expect(c, i);
        } else if (auto s = table_.spelled.find(c); s != table_.spelled.end()) {
            glyphs(s->second);
            expect(c, i);
        } else {
            problem(i, describe(c) + " cannot be written with this font",
                    Refused::Kind::unwritable);
        }
        return i + 1;
    }

    bool writable_consonant(std::size_t i) const {
        return i < t_.size() && is_consonant(t_[i]) && table_.letter.contains(t_[i]);
    }
    bool writable_virama(std::size_t i) const {
        return i < t_.size() && is_virama(t_[i]) && table_.letter.contains(t_[i]);
    }

    // A cluster C (virama C)*, its vowel sign and a virama after them.
    std::size_t syllable(std::size_t i) {
        // Takes virama and consonant in pairs, so a virama with no writable consonant after it
        // stays outside the cluster and is dealt with at the end.
        std::size_t end = i + 1;
        while (writable_virama(end) && writable_consonant(end + 1)) end += 2;
        std::size_t cluster_end = end;
        // A final virama and ra are written as the ra sign in front of the consonant before them.
        // For ക ് ര at i = 0, end is 3 and cluster_end becomes 1, so the output is the ra sign and
        // then ക. A cluster of one consonant is too short for this, so ra alone stays a letter.
        bool ra = table_.ra_sign >= 0 && end - i >= 3 && t_[end - 1] == table_.ra;
        if (ra) cluster_end -= 2;
        Around around;
        bool unwritable_sign = false;
        if (end < t_.size() && is_vowel_sign(t_[end])) {
            if (auto s = table_.sign.find(t_[end]); s != table_.sign.end()) {
                around = s->second;
                ++end;
            } else {
                unwritable_sign = true;
            }
        }
        // the dead consonants of a conjunct with their viramas, then the signs
        // that stand before the consonant they belong to, the last one
        std::size_t last = cluster_end - 1;
        for (std::size_t k = i; k < last; ++k) glyphs({table_.letter.at(t_[k])});
        glyphs(around.pre);
        if (ra) glyphs({table_.ra_sign});
        glyphs({table_.letter.at(t_[last])});
        glyphs(around.post);
        // Expected in the order of the text, not the order just written, because decode undoes the
        // reordering.
        for (std::size_t k = i; k < end; ++k) expect(t_[k], k);
        if (unwritable_sign) {
            at_ = end;
            problem(end, describe(t_[end]) + " cannot be written with this font",
                    Refused::Kind::unwritable);
            ++end;
        }
        // Takes a virama after a vowel sign, or one that ends the cluster with no writable
        // consonant following.
        if (writable_virama(end)) {
            at_ = end;
            glyphs({table_.letter.at(t_[end])});
            expect(t_[end], end);
            ++end;
        }
        return end;
    }

    // The glyphs a character is written with on its own, if it has any.
    std::vector<int> spelling(char32_t c) const {
        if (auto g = table_.letter.find(c); g != table_.letter.end()) return {g->second};
        if (auto s = table_.spelled.find(c); s != table_.spelled.end()) return s->second;
        return {};
    }

    // A vowel sign or virama with no consonant before it.
    void unattached(std::size_t i) {
        char32_t c = t_[i];
        // A sign with no glyphs before the consonant may merge with the previous character when
        // read back: അ followed by ാ gives the same glyphs as ആ where the table spells ആ that way.
        // Finding this here gives a more exact message than check could.
        if (i > 0 && table_.sign.contains(c) && table_.sign.at(c).pre.empty()) {
            std::vector<int> both = spelling(t_[i - 1]);
            const std::vector<int>& post = table_.sign.at(c).post;
            both.insert(both.end(), post.begin(), post.end());
            // The size test makes sure the previous character added glyphs of its own; without it,
            // a composite spelled just like the sign would match.
            for (const auto& [composite, glyphs] : table_.spelled)
                if (glyphs == both && both.size() > post.size())
                    return problem(i,
                                   describe(t_[i - 1]) + " followed by " + describe(c) +
                                       " is ambiguous: it reads back as " + describe(composite),
                                   Refused::Kind::ambiguous);
        }
        problem(i, describe(c) + " has no consonant to attach to", Refused::Kind::unattached);
    }

    void ascii(char32_t c, std::size_t i) {
        int code = static_cast<int>(c);
        put(static_cast<unsigned char>(code),
            table_.shared(code) ? Script::Either : Script::English);
        expect(c, i);
    }

    // Returns only with replace. The question mark goes through ascii, which also expects it, so
    // check compares against the replacement and not the refused character.
    void problem(std::size_t i, const std::string& what, Refused::Kind kind) {
        Refused refused(line_[i], column_[i], what, kind);
        if (!replace_) throw refused;
        replaced_.push_back(refused);
        ascii(U'?', i);
    }

    // The numbers index glyph_key directly, so a negative one such as an absent ra_sign must be
    // ruled out by the caller.
    void glyphs(const std::vector<int>& list) {
        for (int g : list)
            put(static_cast<unsigned char>(table_.glyph_key[static_cast<std::size_t>(g)]),
                Script::Malayalam);
    }

    void put(unsigned char byte, Script script) {
        // With Malayalam as the starting script, a first letter that is English only gets a marker
        // before it, a space after it gets none, and the next Malayalam glyph gets another.
        if (script != Script::Either && (script == Script::Malayalam) != malayalam_) {
            out_ += static_cast<char>(MARKER);
            malayalam_ = !malayalam_;
        }
        out_ += static_cast<char>(byte);
        // Markers count towards the limit, and this is thrown even with replace. at_ supplies the
        // position, so it has to be set before anything is written.
        if (out_.size() > MAXTEXT)
            throw Refused(line_[at_], column_[at_],
                          "the document would be longer than " + std::to_string(MAXTEXT) + " bytes",
                          Refused::Kind::too_long);
    }

    // Both grow together, so the index of a mismatch in expected_ also finds its source position.
    void expect(char32_t c, std::size_t i) {
        expected_ += c;
        source_.push_back(i);
    }

    // What was written must read back as the text: refuses anything else.
    void check() const {
        std::u32string back = from_utf8(decode(out_, table_).text);
        std::size_t k = 0;
        while (k < back.size() && k < expected_.size() && back[k] == expected_[k]) ++k;
        // Both texts must end at k; one that is merely the beginning of the other is a mismatch.
        if (k == back.size() && k == expected_.size()) return;
        // Without this, source_.size() - 1 below would wrap around on an empty source_.
        if (expected_.empty())
            throw Refused(1, 1, "the text would read back differently", Refused::Kind::ambiguous);
        // When extra characters come back after all the expected ones, k is one past the end and
        // the last source character is named.
        std::size_t i = source_[std::min(k, source_.size() - 1)];
        throw Refused(line_[i], column_[i],
                      "the text from here would read back differently: it is ambiguous",
                      Refused::Kind::ambiguous);
    }

    const std::u32string t_;
    const Table& table_;
    bool replace_;
    std::vector<int> line_, column_;
    std::size_t at_ = 0;
    std::string out_;
    // Has to agree with the script that tokens in decode.cpp starts in.
    bool malayalam_ = true;
    std::u32string expected_;         // what decoding the output must give
    std::vector<std::size_t> source_; // where each of its characters comes from
    std::vector<Refused> replaced_;
};

// The code points of UTF-8 text; ill-formed bytes are refused, or with replace
// become U+FFFD.
std::u32string code_points(std::string_view utf8, bool replace) {
    std::u32string out;
    int line = 1, column = 1;
    for (std::size_t i = 0; i < utf8.size();) {
        bool ok = true;
        // Moves i past what it read; the loop has no step of its own.
        char32_t c = next_code_point(utf8, i, ok);
        if (!ok && !replace)
            throw Refused(line, column, "the text is not valid UTF-8", Refused::Kind::not_utf8);
        out.push_back(c);
        ++column;
        if (c == '\n') {
            ++line;
            column = 1;
        }
    }
    return out;
}

} // namespace

Encoded encode(std::string_view utf8, const Table& table, bool replace) {
    // NFC joins a vowel sign typed as two code points into one, so syllable sees a single sign,
    // and decode returns NFC as well, so check compares like with like.
    return Writer(nfc(code_points(utf8, replace)), table, replace).run();
}

} // namespace tolu::text
