// SPDX-License-Identifier: GPL-3.0-or-later
// tolu-escp: prints an ESC/P stream (the editor's tolu.prn, or a print file
// made elsewhere) on a virtual 9-pin dot-matrix printer, into PNG images or a
// PDF document.
#include "escp.h"
#include "render.h"
#include "tool.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tolu::escp;
namespace tool = tolu::tool;
using tool::Usage;

// The default of 144 pixels per inch, the 1 GiB limit and the option names are spelled out in this
// text as well as in Arguments, MAX_STREAM and parse_arguments(), so a change there has to be made
// here too.
constexpr const char* USAGE =
    "usage: tolu-escp [--png OUT.png] [--pdf OUT.pdf] [--dpi N] [--paper SIZE]\n"
    "                 [--margins LEFT,TOP] [--carriage narrow|wide]\n"
    "                 [--table pc437|italic] [--upright] IN.prn\n"
    "Prints the ESC/P stream IN.prn (\"-\": standard input) on a 9-pin dot-matrix\n"
    "printer and reports on standard error what it printed and what it did not\n"
    "draw.\n"
    "  --png OUT.png  one PNG per sheet, black dots on white: OUT.png itself when\n"
    "                 there is one sheet, OUT-1.png, OUT-2.png ... when there are\n"
    "                 several (the number goes before .png)\n"
    "  --pdf OUT.pdf  one PDF document, a page per sheet, round dots 1/72 inch wide\n"
    "  --dpi N        PNG resolution, 10 to 720 pixels per inch (default 144)\n"
    "  --paper SIZE   a4 (the default), letter, or WxH in inches or millimetres,\n"
    "                 such as 8.5x12in or 240x305mm (1 to 24 inches either way);\n"
    "                 continuous paper of sheets that size\n"
    "  --margins L,T  where the head's leftmost column and the top of the form\n"
    "                 are on the sheet, from its left and top edges, such as\n"
    "                 0.25in,0.5in or 6mm,0 (default 0,0: the corner)\n"
    "  --carriage C   the printer's line: narrow, 8 inches, 80 columns at 10 per\n"
    "                 inch (the default); wide, 13.6 inches, 136 columns (wide\n"
    "                 paper: --paper 15x11in); never past the paper's edge\n"
    "  --table T      what bytes 80h..FFh print at first: pc437, the PC graphics\n"
    "                 characters (the default), or italic; ESC t changes it\n"
    "  --upright      the PDF pages show turned a quarter turn to the left, so\n"
    "                 that the editor's page (printed turned) reads upright; the\n"
    "                 dots stay where they are on the sheet\n"
    "Without --png or --pdf the stream is only read and reported on.\n"
    "LF feeds and returns the head, CR returns it. Text prints in the printer's\n"
    "draft font, 10 characters per inch and 6 lines per inch at first. A page ends\n"
    "at FF and where the paper passes the end of a sheet; FF before anything is\n"
    "printed only starts a fresh sheet, and a last sheet with nothing on it is\n"
    "not a page. Unknown bytes and commands are skipped and counted. A stream that\n"
    "ends inside a command (a print cancelled halfway) is printed up to there,\n"
    "with a message saying where it was cut; a job the editor cancelled inside\n"
    "the file (Esc while it printed) is named too, with where it was cut.\n"
    "ESC C sets the page length: the sheets from then on are that long, one form\n"
    "each.\n"
    "Limits: the printer reads at most 1 GiB (1073741824 bytes) of IN.prn and\n"
    "prints at most 10000 sheets; a longer stream is printed up to there and ends\n"
    "with an error (status 1; the pages up to there are written).\n"
    "Each output is written to a new temporary file beside it (its name, .tmp and\n"
    "six random characters; a name too long for that is shortened, with a hash of\n"
    "it) and put in place when all are complete; a device or a pipe is written\n"
    "directly (several PNG pages one after the other). Stopped by a signal, it\n"
    "leaves no temporary file.\n"
    "Exit status: 0 printed, 1 bad input (nothing printed, unreadable, or past a\n"
    "limit) or output, 2 bad usage.\n";

// Filled by parse_arguments() and only read by run(). The initial values here are the defaults for
// options that are not given.
struct Arguments {
    std::string in;
    std::string png;
    std::string pdf;
    // Kept apart from the names, so that an option given with an empty name still counts as asked
    // for and is checked with the other outputs.
    bool wants_png = false, wants_pdf = false; // named on the command line
    int dpi = 144;
    PrinterSetup setup;
    bool upright = false;
};

// The most of a print stream the program reads: 16,000 of the editor's pages
// (64 KiB each), more than the sheets it prints.
constexpr std::size_t MAX_STREAM = std::size_t{1} << 30;

// A bad option value: "--dpi 5000: must be ..." and the usage.
[[noreturn]] void bad(const std::string& option, const std::string& value, const std::string& why) {
    // This never returns, which lets callers such as paper() go on to use the value without an
    // else.
    throw Usage{option + " " + value + ": " + why};
}

// Returns s as an int within low..high, both included, or ends in bad(). The whole text must be
// digits, with at most a minus sign in front: std::from_chars skips no blanks and takes no plus
// sign.
int whole_number(const std::string& option, const std::string& s, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    std::string range = std::to_string(low) + " to " + std::to_string(high);
    // A number too big for an int gets the range message as well, since it is a number, only too
    // large. With 10 to 720, both 5000 and 99999999999 end here.
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && end == s.data() + s.size() && (value < low || value > high)))
        bad(option, s, "must be from " + range);
    // Text that is empty, starts with no digit or has something after the digits ends here: 14.5
    // stops at the point, so end is not the end of s.
    if (ec != std::errc() || end != s.data() + s.size())
        bad(option, s, "not a whole number (one from " + range + ")");
    return value;
}

// A decimal number (digits, one optional point) in inches or millimetres, in
// inches; "0" needs no unit. What is wrong with it goes into `why`.
bool length(std::string s, double& inches, std::string& why) {
    // Stays 0 when no unit is found. The size tests below want at least one character before the
    // unit, so "in" alone counts as having none.
    double per_inch = 0;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "in") == 0) per_inch = 1;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "mm") == 0) per_inch = 25.4;
    if (per_inch > 0) s.resize(s.size() - 2);
    // Only the exact text 0 may go without a unit; 0.0 is refused.
    if (per_inch == 0 && s != "0") {
        why = "a length needs its unit, in or mm (such as 0.5in or 12mm)";
        return false;
    }
    // Checked before strtod, which would also take signs, exponents, hexadecimal, "inf" and "nan",
    // and would silently stop at the first character it cannot use.
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos ||
        s.find('.') != s.rfind('.') || s == ".") {
        why = "\"" + s + "\" is not a number (digits and at most one point)";
        return false;
    }
    // 12.7mm gives 12.7 / 25.4 = 0.5. A very long row of digits can give a huge or infinite value
    // here, so callers must check the range before they round to an int.
    inches = std::strtod(s.c_str(), nullptr) / (per_inch == 0 ? 1 : per_inch);
    return true;
}

// Turns the value of --paper into a sheet size in the printer's units. The margins are not set
// here; margins() fills them in later.
Paper paper(const std::string& name) {
    if (name == "a4") return A4;
    if (name == "letter") return LETTER;
    const std::string what = "must be a4, letter or WxH in inches or millimetres, such as 8.5x12in";
    std::size_t x = name.find('x');
    if (x == std::string::npos) bad("--paper", name, what);
    // The unit stands once, at the end, and is lent to the width: 240x305mm is read as 240mm and
    // 305mm. In 8.5inx12in the width becomes 8.5inin, which length() refuses.
    std::string unit = name.size() > 2 ? name.substr(name.size() - 2) : "";
    if (unit != "in" && unit != "mm") bad("--paper", name, what);
    double w = 0, h = 0;
    std::string why;
    if (!length(name.substr(0, x) + unit, w, why) || !length(name.substr(x + 1), h, why))
        bad("--paper", name, why);
    // Sizes checked before they are whole units: no number too big for an int.
    if (w * X_PER_INCH < X_PER_INCH - 0.5 || w * X_PER_INCH >= MAX_PAPER_WIDTH + 0.5 ||
        h * Y_PER_INCH < MIN_PAPER - 0.5 || h * Y_PER_INCH >= MAX_PAPER_HEIGHT + 0.5)
        bad("--paper", name, "the sheet must be 1 to 24 inches either way");
    // The range test above allows half a unit either way, so that a size which rounds to a limit
    // is accepted, as can happen with one given in millimetres.
    return {static_cast<int>(std::lround(w * X_PER_INCH)),
            static_cast<int>(std::lround(h * Y_PER_INCH))};
}

// Expects p to have its final width and height, as the limits come from them. Both margins are
// checked before either is stored.
void margins(const std::string& value, Paper& p) {
    std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        bad("--margins", value, "must be LEFT,TOP, such as 0.25in,0.5in or 6mm,0");
    double left = 0, top = 0;
    std::string why;
    if (!length(value.substr(0, comma), left, why) || !length(value.substr(comma + 1), top, why))
        bad("--margins", value, why);
    // The head must reach onto the paper, and the form start on it: at most
    // half the sheet (checked before rounding to whole units, so that no
    // number is too big for them).
    char limit[96];
    // The test against 24 comes first and short-circuits, so lround never sees a number too large
    // for its result. On a sheet 8.5 inches wide the limit is 4.25in, so 4.3in is refused.
    if (left > 24 || std::lround(left * X_PER_INCH) > p.width / 2) {
        // The limit is worked out from the actual sheet and given in inches, even when the margin
        // was given in millimetres.
        std::snprintf(limit, sizeof limit,
                      "the left margin must be at most %.2fin (half the sheet)",
                      double(p.width / 2) / X_PER_INCH);
        bad("--margins", value, limit);
    }
    if (top > 24 || std::lround(top * Y_PER_INCH) > p.height / 2) {
        std::snprintf(limit, sizeof limit, "the top margin must be at most %.2fin (half the sheet)",
                      double(p.height / 2) / Y_PER_INCH);
        bad("--margins", value, limit);
    }
    p.left = static_cast<int>(std::lround(left * X_PER_INCH));
    p.top = static_cast<int>(std::lround(top * Y_PER_INCH));
}

// Reads the options in any order and throws Usage at the first fault. When an option with a value
// is repeated, the last one counts; a second input is an error.
Arguments parse_arguments(int argc, char** argv) {
    Arguments a;
    // Kept as text until the loop is over, because a later --paper replaces the whole Paper,
    // margins included.
    std::string margin;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Each option that reads argv[++i] below must be in this list: the check that follows is
        // what keeps that read inside the arguments.
        bool takes_value = arg == "--png" || arg == "--pdf" || arg == "--dpi" || arg == "--paper" ||
                           arg == "--margins" || arg == "--table" || arg == "--carriage";
        if (takes_value && i + 1 >= argc) throw Usage{arg + ": a value must follow"};
        if (arg == "--png") {
            a.png = argv[++i];
            a.wants_png = true;
        } else if (arg == "--pdf") {
            a.pdf = argv[++i];
            a.wants_pdf = true;
        } else if (arg == "--dpi") {
            a.dpi = whole_number(arg, argv[++i], MIN_DPI, MAX_DPI);
        } else if (arg == "--paper") {
            a.setup.paper = paper(argv[++i]);
        } else if (arg == "--margins") {
            margin = argv[++i];
        } else if (arg == "--table") {
            std::string table = argv[++i];
            if (table != "pc437" && table != "italic") bad(arg, table, "must be pc437 or italic");
            a.setup.italic_table = table == "italic";
        } else if (arg == "--carriage") {
            std::string carriage = argv[++i];
            if (carriage != "narrow" && carriage != "wide")
                bad(arg, carriage, "must be narrow (8 inches) or wide (13.6 inches)");
            a.setup.carriage = carriage == "wide" ? WIDE_CARRIAGE : NARROW_CARRIAGE;
        } else if (arg == "--upright") {
            a.upright = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1, so it passes this test and becomes the input name, meaning
            // standard input.
            throw Usage{arg + ": no such option"};
        } else if (!a.in.empty()) {
            throw Usage{arg + ": one input only (" + a.in + " is the input)"};
        } else {
            a.in = arg;
        }
    }
    // After --paper, wherever it stands: the margins are checked against the sheet.
    if (!margin.empty()) margins(margin, a.setup.paper);
    if (a.in.empty()) throw Usage{"no input IN.prn named"};
    std::vector<std::string> outputs;
    if (a.wants_png) outputs.push_back(a.png);
    if (a.wants_pdf) outputs.push_back(a.pdf);
    // An empty answer means that the names do not clash. The numbered PNG names are not known yet,
    // so PngFiles::write() checks them one by one.
    if (std::string why = tool::check_names({a.in}, outputs); !why.empty()) throw Usage{why};
    return a;
}

// The PNG files: held back until it is known whether there is one sheet
// (OUT.png) or several (OUT-1.png ...); each written to a temporary file and
// put in place at the end. Each is closed as soon as it is written, keeping
// no descriptor (10,000 sheets within the 1024 descriptors a process has at
// first), and all are flushed to the disk together at the end, once rather
// than a sheet at a time. A device or a pipe takes every page in turn.
class PngFiles {
  public:
    // others: the files no sheet's file may be (the input, the PDF)
    PngFiles(std::string out, int dpi, std::vector<std::string> others)
        : out_(std::move(out)), dpi_(dpi), others_(std::move(others)) {
        // A device or pipe has one name for all sheets, so it can be opened at once; there is no
        // need to wait for the number of sheets.
        if (tool::writes_directly(out_)) direct_.emplace(out_);
    }

    // Sheets must come in printing order, since the count gives each its number. Sheet 1 is only
    // held; sheet 2 writes OUT-1.png and then OUT-2.png; from sheet 3 on each call writes one
    // file.
    void add(const Page& page) {
        std::string bytes = png(page, dpi_);
        ++pages_;
        if (direct_) return direct_->write(bytes);
        if (pages_ == 1) {
            first_ = std::move(bytes);
            return;
        }
        if (pages_ == 2) write(1, first_);
        write(pages_, bytes);
    }

    // All pages are written; the files are complete.
    void close() {
        if (direct_) return direct_->close();
        // A single sheet is still in memory and gets the plain name. With several sheets, add()
        // has already written them all.
        if (pages_ == 1) {
            files_.emplace_back(out_);
            files_.back().write(first_);
            files_.back().close_unflushed();
        }
        // The pointers are taken only now that files_ no longer grows: an emplace_back could move
        // the elements and leave them dangling.
        std::vector<tool::Output*> all;
        for (tool::Output& f : files_) all.push_back(&f);
        tool::flush_together(all);
    }

    // Separate from close(), so that run() can finish the PNG and the PDF outputs before it puts
    // any of them in place.
    void commit() {
        if (direct_) return direct_->commit();
        for (tool::Output& f : files_) f.commit();
    }

  private:
    void write(std::size_t number, const std::string& bytes) {
        const std::string name = png_name(out_, number);
        // With --png a.png and the input a-2.png the names given differ, but sheet 2 would replace
        // the input. The check comes before the file is opened.
        for (const std::string& other : others_)
            if (!tool::check_names({other}, {name}).empty())
                throw tool::Error(name, 0, "the same file as " + other + ": nothing written");
        files_.emplace_back(name);
        files_.back().write(bytes);
        files_.back().close_unflushed();
    }

    std::string out_;
    int dpi_;
    std::vector<std::string> others_;
    std::optional<tool::Output> direct_;
    std::size_t pages_ = 0;
    // The encoded first sheet, held until a second one comes or close() finds that there is none.
    std::string first_;
    std::vector<tool::Output> files_;
};

// Joins Pdf, which makes the bytes of the document, to the output file that takes them.
class PdfFile {
  public:
    // The callback keeps this object's address, so a PdfFile must stay where it was made; run()
    // holds it by unique_ptr.
    PdfFile(const std::string& out, bool upright)
        : file_(out), pdf_([this](std::string_view b) { file_.write(b); }, upright) {}
    void add(const Page& page) { pdf_.add(page); }
    void close() {
        // finish() still writes the page list and the closing table through file_, so it must come
        // before the file is closed.
        pdf_.finish();
        file_.close();
    }
    void commit() { file_.commit(); }

  private:
    // Declared before pdf_, so that it is built first and destroyed last: pdf_ writes into it.
    tool::Output file_;
    Pdf pdf_;
};

// Gives the offset in decimal and hexadecimal: 26 becomes "at byte 26 (1Ah)".
std::string at_byte(std::size_t offset) {
    char s[64];
    std::snprintf(s, sizeof s, "at byte %zu (%zXh)", offset, offset);
    return s;
}

// Prints the stream, hands each sheet to the outputs as it comes, then closes them all, commits
// them all and reports. An exception before the commits leaves no finished file in place.
int run(const Arguments& a) {
    // Read as the printer goes: only the command being read is held.
    tool::Input in = tool::Input::open(a.in);
    const std::string& name = in.name();
    Reader read = [&](unsigned char* data, std::size_t size) { return in.read(data, size); };

    std::unique_ptr<PngFiles> pngs;
    std::unique_ptr<PdfFile> pdf;
    std::vector<std::string> others = {a.in};
    if (a.wants_pdf) others.push_back(a.pdf);
    if (a.wants_png) pngs = std::make_unique<PngFiles>(a.png, a.dpi, others);
    if (a.wants_pdf) pdf = std::make_unique<PdfFile>(a.pdf, a.upright);
    // Both outputs get the same sheet by const reference, so neither may move from it. Sheets are
    // not collected here, which keeps a long job from filling memory with dots.
    Report report = print(read, MAX_STREAM, a.setup, [&](Page&& page) {
        if (pngs) pngs->add(page);
        if (pdf) pdf->add(page);
    });
    if (report.bytes == 0) throw tool::Error(name, 0, "empty file, nothing to print");
    std::string cut = report.error.empty()
                          ? ""
                          : name + ": " + at_byte(report.error_offset) + ": " + report.error;
    // The cut is reported first because the throw ends the run, and it may explain why nothing was
    // printed.
    if (report.page_count == 0) {
        if (!cut.empty()) tool::report("tolu-escp", cut);
        throw tool::Error(name, 0, "nothing printed (" + summary(report) + ")");
    }
    // Both closes come before both commits: if the PDF cannot be completed, the PNG files have not
    // been put in place either.
    if (pngs) pngs->close();
    if (pdf) pdf->close();
    if (pngs) pngs->commit();
    if (pdf) pdf->commit();
    // These are cancelled jobs inside the stream, each with its own offset, unlike report.error,
    // which gives one place for the whole stream.
    for (const Report::Cut& c : report.cuts)
        tool::report("tolu-escp", name + ": " + at_byte(c.offset) +
                                      ": a print job cancelled there (Esc while the editor "
                                      "printed): " +
                                      c.what);
    if (!cut.empty()) tool::report("tolu-escp", cut + "; printed up to there");
    tool::report("tolu-escp", summary(report));
    // Past a limit the status is an error even though the pages up to there have been committed.
    return report.at_limit ? tool::BAD_DATA : tool::DONE;
}

} // namespace

// The arguments are parsed inside the callback, so that a Usage thrown there passes through
// tool::run, which was given the usage text.
int main(int argc, char** argv) {
    return tool::run("tolu-escp", USAGE, argc, argv,
                     [&] { return run(parse_arguments(argc, argv)); });
}
