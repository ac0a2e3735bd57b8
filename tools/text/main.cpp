// tolu-text: converts .tlu documents to UTF-8 text and back.
#include "text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tolu;
using tool::Usage;

constexpr const char* USAGE =
    "usage: tolu-text decode [--font SOURCE] [IN [OUT]]\n"
    "       tolu-text encode [--font SOURCE] [--replace] [IN [OUT]]\n"
    "\n"
    "decode turns a .tlu document into UTF-8 text (NFC); encode turns UTF-8 text\n"
    "into a .tlu document. IN and OUT default to standard input and output; \"-\"\n"
    "means them too. SOURCE is the font source (tolu-font.txt) whose key table is\n"
    "used; the installed one is the default.\n"
    "\n"
    "decode writes a byte that is not text as U+FFFD, says so on standard error\n"
    "and still succeeds. encode refuses text the editor cannot hold (a character\n"
    "the font cannot write, a vowel sign or virama with nothing to attach to, a\n"
    "sequence that would read back differently, more than 9999 bytes) and then\n"
    "writes nothing; --replace writes '?' for each such character instead.\n"
    "\n"
    "OUT is written to a new temporary file beside it (OUT.tmp and six random\n"
    "characters) that takes OUT's place only when complete; a device or a pipe\n"
    "is written directly.\n"
    "Exit status: 0 done, 1 bad input (refused) or output, 2 bad usage.\n";

struct Arguments {
    std::string command;
    std::string font;
    bool replace = false;
    std::vector<std::string> files;
};

Arguments parse_arguments(int argc, char** argv) {
    if (argc < 2) throw Usage{};
    Arguments a;
    a.command = argv[1];
    if (a.command != "decode" && a.command != "encode") throw Usage{};
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--font" && i + 1 < argc) {
            a.font = argv[++i];
        } else if (arg == "--replace" && a.command == "encode") {
            a.replace = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage{};
        } else {
            a.files.push_back(arg);
        }
    }
    if (a.files.size() > 2) throw Usage{};
    return a;
}

// The installed font source beside the program, else the build tree's.
std::string default_font() {
    std::string installed = tool::installed_data(TOLU_DATADIR_REL, "tolu-font.txt");
    return installed.empty() ? TOLU_TEXT_FONT : installed;
}

int run(const Arguments& a) {
    std::string in = a.files.empty() ? "-" : a.files[0];
    std::string out = a.files.size() < 2 ? "-" : a.files[1];
    std::string in_name = tool::is_stdio(in) ? "<stdin>" : in;
    text::Table table = text::read_table(a.font.empty() ? default_font() : a.font);
    std::string input = tool::read_input(in);
    if (a.command == "decode") {
        text::Decoded d = text::decode(input, table);
        for (const text::BadByte& b : d.bad)
            std::fprintf(stderr, "tolu-text: %s: byte 0x%02X at offset %zu is not text\n",
                         in_name.c_str(), b.value, b.offset);
        tool::write_file(out, d.text);
        return tool::DONE;
    }
    text::Encoded e;
    try {
        e = text::encode(input, table, a.replace);
    } catch (const text::Refused& r) {
        std::fprintf(stderr, "tolu-text: %s:%d:%d: %s\n", in_name.c_str(), r.line, r.column,
                     r.message.c_str());
        return tool::BAD_DATA;
    }
    for (const text::Refused& r : e.replaced)
        std::fprintf(stderr, "tolu-text: %s:%d:%d: %s; written as '?'\n", in_name.c_str(), r.line,
                     r.column, r.message.c_str());
    if (!e.replaced.empty())
        std::fprintf(stderr, "tolu-text: %s: %zu character%s replaced by '?'\n", in_name.c_str(),
                     e.replaced.size(), e.replaced.size() == 1 ? "" : "s");
    tool::write_file(out, e.tlu);
    return tool::DONE;
}

} // namespace

int main(int argc, char** argv) {
    return tool::run("tolu-text", USAGE, [&] { return run(parse_arguments(argc, argv)); });
}
