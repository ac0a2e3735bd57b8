// SPDX-License-Identifier: GPL-3.0-or-later
// tolu-text: converts .tlu documents to UTF-8 text and back.
#include "io/datadir.h"
#include "text.h"
#include "tool.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tolu;
using tool::Usage;

// The figures in this text are typed by hand and must follow the code: 1 MiB is MAX_READ, 9999 is
// the editor's MAXTEXT, and the 20 bytes named by decode are NAMED. The 20 problems named by
// encode don't come from NAMED, since run prints whatever list text::encode hands back.
constexpr const char* USAGE =
    "usage: tolu-text decode [--font SOURCE] [IN [OUT]]\n"
    "       tolu-text encode [--font SOURCE] [--fold] [--replace] [IN [OUT]]\n"
    "\n"
    "decode turns a .tlu document into UTF-8 text (NFC); encode turns UTF-8 text\n"
    "into a .tlu document. IN and OUT default to standard input and output; \"-\"\n"
    "means them too. SOURCE is the font source (tolu-font.txt) whose key table is\n"
    "used; the installed one is the default.\n"
    "\n"
    "decode writes a byte that is not text as U+FFFD and names it on standard\n"
    "error (the first 20 of them, then how many more); such input, or input\n"
    "longer than a document's 9999 bytes, is not a document: OUT is still\n"
    "written, and the exit status is 1. encode refuses text the editor cannot\n"
    "hold (a character the font cannot write, a sequence that would read back\n"
    "differently, more than 9999 bytes) and then writes nothing; it names every\n"
    "problem on standard error (the first 20, then how many more), and says so\n"
    "when --fold would write them all in a plain form. --replace\n"
    "writes '?' for each such character instead. --fold writes what has a plain\n"
    "form in the font in that form (curly quotes, dashes, the ellipsis, other\n"
    "spaces, Malayalam digits, powers as ^2, ...) and the old spellings of\n"
    "Malayalam letters as the letter (two e signs as ai, ...), and says how many\n"
    "characters it replaced; it changes nothing the font can write, and still\n"
    "refuses other text that would read back otherwise. The older spelling of a\n"
    "chillu (consonant, virama, ZWJ) is written as the chillu, and read back so.\n"
    "\n"
    "Limits: IN is read up to 1 MiB (1048576 bytes); a longer input is refused\n"
    "without being read further, and nothing is written (a document holds at most\n"
    "9999 bytes, and text that long would make one far longer). So is a font\n"
    "source longer than 1 MiB.\n"
    "\n"
    "OUT is written to a new temporary file beside it (OUT.tmp and six random\n"
    "characters; a name too long for that is shortened, with a hash of it) that\n"
    "takes OUT's place only when complete; a device or a pipe is written\n"
    "directly. Stopped by a signal, it leaves no temporary file.\n"
    "Exit status: 0 done, 1 bad input (refused, or not a document) or output,\n"
    "2 bad usage.\n";

// The most of IN that is read: a hundred times a document.
constexpr std::size_t MAX_READ = std::size_t{1} << 20;
// The bytes that are not text named one by one; the rest are counted.
constexpr std::size_t NAMED = 20;

// What the command line asks for, once checked. An empty font means the default one, and files
// holds at most IN and then OUT; run reads a missing one as "-".
struct Arguments {
    std::string command;
    std::string font;
    bool replace = false;
    bool fold = false;
    std::vector<std::string> files;
};

// Throws Usage on the first mistake it meets, so a returned Arguments has a known command, at most
// two file names, and names that check_names accepted.
Arguments parse_arguments(int argc, char** argv) {
    if (argc < 2) throw Usage{"a command must be named (decode or encode)"};
    Arguments a;
    a.command = argv[1];
    // run tests only for "decode" and treats any other command as encode, so a new command needs a
    // branch there as well as a place here.
    if (a.command != "decode" && a.command != "encode")
        throw Usage{a.command + ": no such command (decode or encode)"};
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // The next argument is taken as the value whatever it looks like, so "--font --fold" names
        // a source called "--fold". When --font is repeated the last one wins.
        if (arg == "--font" && i + 1 < argc) {
            a.font = argv[++i];
        } else if (arg == "--font") {
            throw Usage{"--font: a value must follow"};
        } else if (arg == "--replace" && a.command == "encode") {
            // Under decode this option fails the test above and ends in the "no such option"
            // branch, as --fold does.
            a.replace = true;
        } else if (arg == "--fold" && a.command == "encode") {
            a.fold = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" through as a file name. A file whose name starts with
            // a dash has to be given with a path, as in ./-name.
            throw Usage{arg + ": no such option for " + a.command};
        } else {
            a.files.push_back(arg);
        }
    }
    // Tested after the loop, so a wrong option further along is reported before a surplus name.
    if (a.files.size() > 2) throw Usage{a.files[2] + ": IN and OUT are named already"};
    std::vector<std::string> in = {a.files.empty() ? "-" : a.files[0]};
    // A font source that was named is an input too and is checked against OUT along with IN. The
    // default one is looked up later, in run, and is not part of this check.
    if (!a.font.empty()) in.push_back(a.font);
    std::string out = a.files.size() < 2 ? "-" : a.files[1];
    if (std::string why = tool::check_names(in, {out}); !why.empty()) throw Usage{why};
    return a;
}

// The font source where every program looks for its data (the current
// folder, then the installed data), else the build tree's, beside the program.
std::string default_font() {
    const char name[] = "tolu-font.txt";
    std::string found =
        io::find_data(name, io::installed_datadir(io::self_exe(), TOLU_DATADIR_REL, name));
    if (found.empty()) found = io::beside_program(name);
    // When nothing is found the bare file name is returned, so read_table gets a name to work with
    // and not an empty string.
    return found.empty() ? name : found;
}

// Whether --fold would take the text that a strict encode refused.
bool folds(const std::string& input, const text::Table& table) {
    // A trial run: the encoded result is thrown away and only whether Refused is thrown counts.
    // Any other exception passes through to the caller.
    text::Options options;
    options.fold = true;
    try {
        text::encode(input, table, options);
        return true;
    } catch (const text::Refused&) {
        return false;
    }
}

int run(const Arguments& a) {
    std::string in = a.files.empty() ? "-" : a.files[0];
    std::string out = a.files.size() < 2 ? "-" : a.files[1];
    std::string in_name = tool::is_stdio(in) ? "<stdin>" : in;
    // The table is read before IN, so a font source that makes read_table throw ends the run
    // before standard input is consumed.
    text::Table table = text::read_table(a.font.empty() ? default_font() : a.font);
    std::string input;
    try {
        input = tool::read_input(in, MAX_READ);
    } catch (const tool::TooLong& e) {
        // TooLong carries only the limit here; it is turned into an Error that names the input and
        // gives the reason for the command in use. It leaves run before any write.
        throw tool::Error(in_name, 0,
                          "longer than " + tool::size_in_words(e.limit()) + ", the most read (" +
                              (a.command == "decode"
                                   ? "no document is that long: it holds at most "
                                   : "its document would be far longer than the ") +
                              std::to_string(MAXTEXT) + " bytes); nothing written");
    }
    if (a.command == "decode") {
        text::Decoded d = text::decode(input, table);
        // With 25 bad bytes this names the first 20, and the line after it reports 5 more, 25 in
        // all.
        for (std::size_t i = 0; i < d.bad.size() && i < NAMED; ++i)
            std::fprintf(stderr, "tolu-text: %s: byte 0x%02X at offset %zu is not text\n",
                         in_name.c_str(), d.bad[i].value, d.bad[i].offset);
        if (d.bad.size() > NAMED)
            std::fprintf(stderr, "tolu-text: %s: %zu more bytes that are not text (%zu in all)\n",
                         in_name.c_str(), d.bad.size() - NAMED, d.bad.size());
        // An input of 10000 bytes is under MAX_READ, so it has been decoded in full; it is
        // reported here, still written below, and ends in BAD_DATA.
        if (input.size() > static_cast<std::size_t>(MAXTEXT))
            std::fprintf(stderr,
                         "tolu-text: %s: %zu bytes, longer than a document (at most %d bytes)\n",
                         in_name.c_str(), input.size(), MAXTEXT);
        tool::write_file(out, d.text);
        // Written as it is, but not a document the editor could have written.
        bool document = d.bad.empty() && input.size() <= static_cast<std::size_t>(MAXTEXT);
        return document ? tool::DONE : tool::BAD_DATA;
    }
    auto named = [&](const text::Problem& p, const char* tail) {
        std::fprintf(stderr, "tolu-text: %s:%d:%d: %s%s\n", in_name.c_str(), p.line, p.column,
                     p.message.c_str(), tail);
    };
    // Declared outside the try because the reports and the write below need it. A refusal returns
    // from the catch, before write_file, so OUT is left alone.
    text::Encoded e;
    try {
        text::Options options;
        options.replace = a.replace;
        options.fold = a.fold;
        e = text::encode(input, table, options);
    } catch (const text::Refused& r) {
        for (const text::Problem& p : r.problems) named(p, "");
        // count is the full number of problems, while problems may hold only the first of them;
        // the difference is what was not named.
        if (r.count > r.problems.size())
            std::fprintf(stderr, "tolu-text: %s: %zu more problems (%zu in all); nothing written\n",
                         in_name.c_str(), r.count - r.problems.size(), r.count);
        // The text is encoded a second time only on this failing path, and only when neither
        // option was given. folds is true only if the whole input passes, which is what lets the
        // message say "each of them".
        if (!a.fold && !a.replace && folds(input, table))
            std::fprintf(stderr, "tolu-text: %s: --fold writes each of them in a plain form\n",
                         in_name.c_str());
        return tool::BAD_DATA;
    }
    // Replacements are reported but are not a failure: the document is written and the status is
    // DONE.
    for (const text::Problem& p : e.replaced) named(p, "; written as '?'");
    if (e.replaced_count > e.replaced.size())
        std::fprintf(stderr, "tolu-text: %s: %zu more written as '?'\n", in_name.c_str(),
                     e.replaced_count - e.replaced.size());
    if (e.replaced_count > 0)
        std::fprintf(stderr, "tolu-text: %s: %zu character%s replaced by '?'\n", in_name.c_str(),
                     e.replaced_count, e.replaced_count == 1 ? "" : "s");
    if (e.folded > 0)
        std::fprintf(stderr, "tolu-text: %s: %zu character%s written in a plain form\n",
                     in_name.c_str(), e.folded, e.folded == 1 ? "" : "s");
    tool::write_file(out, e.tlu);
    return tool::DONE;
}

} // namespace

int main(int argc, char** argv) {
    // Parsing happens inside the lambda, so a Usage thrown by parse_arguments surfaces within
    // tool::run, which has been given the USAGE text, just as an Error thrown by run does.
    return tool::run("tolu-text", USAGE, argc, argv,
                     [&] { return run(parse_arguments(argc, argv)); });
}
