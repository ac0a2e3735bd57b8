// tolu-escp: prints an ESC/P stream (the editor's tolu.prn, or a print file
// made elsewhere) on a virtual 9-pin dot-matrix printer, into PNG images or a
// PDF document.
#include "escp.h"
#include "render.h"
#include "tool.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tolu::escp;
namespace tool = tolu::tool;
using tool::Usage;

constexpr const char* USAGE =
    "usage: tolu-escp [--png OUT.png] [--pdf OUT.pdf] [--dpi N] [--paper SIZE]\n"
    "                 [--margins LEFT,TOP] [--table pc437|italic] [--upright] IN.prn\n"
    "Prints the ESC/P stream IN.prn on a 9-pin dot-matrix printer and reports on\n"
    "standard error what it printed and what it did not draw.\n"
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
    "with a message saying where it was cut.\n"
    "Each output is written to a new temporary file beside it (its name, .tmp and\n"
    "six random characters) and put in place when all are complete; a device or a\n"
    "pipe is written directly (several PNG pages one after the other).\n"
    "Exit status: 0 printed, 1 bad input (nothing printed, or unreadable) or\n"
    "output, 2 bad usage.\n";

struct Arguments {
    std::string in;
    std::string png;
    std::string pdf;
    int dpi = 144;
    PrinterSetup setup;
    bool upright = false;
};

int whole_number(const std::string& s, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < low || value > high)
        throw Usage{};
    return value;
}

// A decimal number (digits, one optional point) in inches.
double inches(std::string s) {
    double per_inch = 0;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "in") == 0) per_inch = 1;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "mm") == 0) per_inch = 25.4;
    if (per_inch > 0) s.resize(s.size() - 2);
    if (per_inch == 0 && s != "0") throw Usage{};
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos ||
        s.find('.') != s.rfind('.') || s == ".")
        throw Usage{};
    return std::stod(s) / (per_inch == 0 ? 1 : per_inch);
}

Paper paper(const std::string& name) {
    if (name == "a4") return A4;
    if (name == "letter") return LETTER;
    std::size_t x = name.find('x');
    if (x == std::string::npos) throw Usage{};
    std::string unit = name.size() > 2 ? name.substr(name.size() - 2) : "";
    if (unit != "in" && unit != "mm") throw Usage{};
    double w = inches(name.substr(0, x) + unit), h = inches(name.substr(x + 1));
    Paper p{static_cast<int>(std::lround(w * X_PER_INCH)),
            static_cast<int>(std::lround(h * Y_PER_INCH))};
    if (p.width < X_PER_INCH || p.width > MAX_PAPER_WIDTH || p.height < MIN_PAPER ||
        p.height > MAX_PAPER_HEIGHT)
        throw Usage{};
    return p;
}

void margins(const std::string& value, Paper& p) {
    std::size_t comma = value.find(',');
    if (comma == std::string::npos) throw Usage{};
    p.left = static_cast<int>(std::lround(inches(value.substr(0, comma)) * X_PER_INCH));
    p.top = static_cast<int>(std::lround(inches(value.substr(comma + 1)) * Y_PER_INCH));
}

Arguments parse_arguments(int argc, char** argv) {
    Arguments a;
    std::string margin;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--png" && has_value) {
            a.png = argv[++i];
        } else if (arg == "--pdf" && has_value) {
            a.pdf = argv[++i];
        } else if (arg == "--dpi" && has_value) {
            a.dpi = whole_number(argv[++i], MIN_DPI, MAX_DPI);
        } else if (arg == "--paper" && has_value) {
            a.setup.paper = paper(argv[++i]);
        } else if (arg == "--margins" && has_value) {
            margin = argv[++i];
        } else if (arg == "--table" && has_value) {
            std::string table = argv[++i];
            if (table != "pc437" && table != "italic") throw Usage{};
            a.setup.italic_table = table == "italic";
        } else if (arg == "--upright") {
            a.upright = true;
        } else if ((arg.size() > 1 && arg[0] == '-') || !a.in.empty()) {
            throw Usage{};
        } else {
            a.in = arg;
        }
    }
    if (!margin.empty()) margins(margin, a.setup.paper);
    const Paper& p = a.setup.paper;
    // The head must reach onto the paper, and the form start on it.
    if (p.left > p.width / 2 || p.top > p.height / 2) throw Usage{};
    if (a.in.empty()) throw Usage{};
    return a;
}

// The PNG files: held back until it is known whether there is one sheet
// (OUT.png) or several (OUT-1.png ...); each written to a temporary file and
// put in place at the end. A device or a pipe takes every page in turn.
class PngFiles {
  public:
    PngFiles(std::string out, int dpi) : out_(std::move(out)), dpi_(dpi) {
        if (tool::writes_directly(out_)) direct_.emplace(out_);
    }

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
        if (pages_ == 1) {
            files_.emplace_back(out_);
            files_.back().write(first_);
            files_.back().close();
        }
    }

    void commit() {
        if (direct_) return direct_->commit();
        for (tool::Output& f : files_) f.commit();
    }

  private:
    void write(std::size_t number, const std::string& bytes) {
        files_.emplace_back(png_name(out_, number));
        files_.back().write(bytes);
        files_.back().close();
    }

    std::string out_;
    int dpi_;
    std::optional<tool::Output> direct_;
    std::size_t pages_ = 0;
    std::string first_;
    std::vector<tool::Output> files_;
};

class PdfFile {
  public:
    PdfFile(const std::string& out, bool upright)
        : file_(out), pdf_([this](std::string_view b) { file_.write(b); }, upright) {}
    void add(const Page& page) { pdf_.add(page); }
    void close() {
        pdf_.finish();
        file_.close();
    }
    void commit() { file_.commit(); }

  private:
    tool::Output file_;
    Pdf pdf_;
};

std::string at_byte(std::size_t offset) {
    char s[64];
    std::snprintf(s, sizeof s, "at byte %zu (%zXh)", offset, offset);
    return s;
}

int run(const Arguments& a) {
    std::string stream = tool::read_file(a.in);
    if (stream.empty()) throw tool::Error(a.in, 0, "empty file, nothing to print");

    std::unique_ptr<PngFiles> pngs;
    std::unique_ptr<PdfFile> pdf;
    if (!a.png.empty()) pngs = std::make_unique<PngFiles>(a.png, a.dpi);
    if (!a.pdf.empty()) pdf = std::make_unique<PdfFile>(a.pdf, a.upright);
    Report report =
        print(std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size()),
              a.setup, [&](Page&& page) {
                  if (pngs) pngs->add(page);
                  if (pdf) pdf->add(page);
              });
    std::string cut = report.error.empty()
                          ? ""
                          : a.in + ": " + at_byte(report.error_offset) + ": " + report.error;
    if (report.page_count == 0) {
        if (!cut.empty()) tool::report("tolu-escp", cut);
        throw tool::Error(a.in, 0, "nothing printed (" + summary(report) + ")");
    }
    if (pngs) pngs->close();
    if (pdf) pdf->close();
    if (pngs) pngs->commit();
    if (pdf) pdf->commit();
    if (!cut.empty()) tool::report("tolu-escp", cut + "; printed up to there");
    tool::report("tolu-escp", summary(report));
    return tool::DONE;
}

} // namespace

int main(int argc, char** argv) {
    return tool::run("tolu-escp", USAGE, [&] { return run(parse_arguments(argc, argv)); });
}
