// tolu-escp: prints an ESC/P stream (the editor's tolu.prn) on a virtual
// 9-pin dot-matrix printer, into PNG images or a PDF document.
#include "escp.h"
#include "render.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tolu::escp;

constexpr const char* kUsage =
    "usage: tolu-escp [--png OUT.png] [--pdf OUT.pdf] [--dpi N] IN.prn\n"
    "Prints the ESC/P stream IN.prn on a 9-pin dot-matrix printer loaded with\n"
    "8.5 x 11 inch continuous paper, and reports on standard error.\n"
    "  --png OUT.png  one PNG per page, black dots on white: OUT.png itself when\n"
    "                 there is one page, OUT-1.png, OUT-2.png ... when there are\n"
    "                 several (the number goes before .png)\n"
    "  --pdf OUT.pdf  one PDF document, a page per sheet, round dots 1/72 inch wide\n"
    "  --dpi N        PNG resolution, 10 to 720 pixels per inch (default 144)\n"
    "Without --png or --pdf the stream is only read and reported on.\n"
    "A page ends at FF and where the paper passes 11 inches; FF before anything is\n"
    "printed only starts a fresh sheet, and a last sheet with nothing on it is\n"
    "not a page. Characters take their place but are not drawn. Unknown bytes and\n"
    "commands are skipped and counted. A stream that ends inside a command is an\n"
    "error, and then nothing is written.\n"
    "Exit status: 0 printed, 1 bad input or output, 2 bad usage.\n";

struct Usage {};

struct Arguments {
    std::string in;
    std::string png;
    std::string pdf;
    int dpi = 144;
};

Arguments parse_arguments(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--png" && has_value) {
            a.png = argv[++i];
        } else if (arg == "--pdf" && has_value) {
            a.pdf = argv[++i];
        } else if (arg == "--dpi" && has_value) {
            std::string value = argv[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), a.dpi);
            if (ec != std::errc() || end != value.data() + value.size() || a.dpi < kMinDpi ||
                a.dpi > kMaxDpi)
                throw Usage{};
        } else if ((arg.size() > 1 && arg[0] == '-') || !a.in.empty()) {
            throw Usage{};
        } else {
            a.in = arg;
        }
    }
    if (a.in.empty()) throw Usage{};
    return a;
}

// The whole file, or "" and a message in `error`.
std::vector<unsigned char> read_file(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": cannot read: is a directory";
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read: " + std::strerror(errno);
        return {};
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) error = path + ": cannot read";
    return bytes;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "tolu-escp: %s\n", message.c_str());
    return 1;
}

int run(const Arguments& a) {
    std::string error;
    std::vector<unsigned char> stream = read_file(a.in, error);
    if (!error.empty()) return fail(error);
    if (stream.empty()) return fail(a.in + ": empty file, nothing to print");

    Printout printout = print(stream);
    if (!printout.error.empty()) {
        char offset[64];
        std::snprintf(offset, sizeof offset, ": at byte %zu (%zXh): ", printout.error_offset,
                      printout.error_offset);
        return fail(a.in + offset + printout.error + "; nothing written");
    }
    if (printout.pages.empty()) return fail(a.in + ": nothing printed (" + summary(printout) + ")");

    if (!a.png.empty()) {
        std::vector<std::string> names = png_names(a.png, printout.pages.size());
        for (std::size_t i = 0; i < names.size() && error.empty(); ++i)
            error = write_png(printout.pages[i], a.dpi, names[i]);
    }
    if (!a.pdf.empty() && error.empty()) error = write_pdf(printout.pages, a.pdf);
    if (!error.empty()) return fail(error);
    std::fprintf(stderr, "tolu-escp: %s\n", summary(printout).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(parse_arguments(argc, argv));
    } catch (const Usage&) {
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
