// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual printer on any byte stream, all in memory: the interpreter
// hands over the sheets, each is rasterised and added to a PDF. The first
// byte picks how the printer is set up (paper, margins, character table), the
// rest is the stream. Every dot lies on its sheet, the counts add up, a cut
// stream names a place inside it, and the pictures have their sizes.
#include "escp.h"
#include "fuzz.h"
#include "render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace tolu::escp;

namespace {

constexpr std::size_t PICTURED = 64;

PrinterSetup setup(std::uint8_t choice) {
    PrinterSetup s;
    constexpr Paper papers[] = {
        A4, LETTER, {X_PER_INCH, MIN_PAPER}, {MAX_PAPER_WIDTH, 3 * Y_PER_INCH}};
    s.paper = papers[choice & 3];
    if (choice & 4) s.paper.left = s.paper.width / 2;
    if (choice & 8) s.paper.top = s.paper.height / 2;
    s.italic_table = choice & 16;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const PrinterSetup printer = setup(data[0]);
    std::span<const unsigned char> stream(data + 1, size - 1);
    std::size_t pdf_bytes = 0, pages = 0;
    long dots = 0;
    Pdf pdf([&](std::string_view b) { pdf_bytes += b.size(); }, data[0] & 32);
    Report r = print(stream, printer, [&](Page&& page) {
        ++pages;
        dots += static_cast<long>(page.dots.size());
        // sheets are as wide as the paper; ESC C makes them a form long
        if (page.width != printer.paper.width || page.height < MIN_PAPER ||
            page.height > MAX_PAPER_HEIGHT)
            tolu::fuzz::finding("a sheet of another size");
        for (Dot d : page.dots)
            if (d.x < 0 || d.x >= page.width || d.y < 0 || d.y >= page.height)
                tolu::fuzz::finding("a dot off its sheet",
                                    std::to_string(d.x) + "," + std::to_string(d.y));
        // The pictures of the first sheets (a stream of form feeds makes
        // thousands), small: the raster's work without its size.
        if (pages > PICTURED) return;
        std::vector<unsigned char> image = raster(page, MIN_DPI);
        if (image.size() != static_cast<std::size_t>(image_width(page, MIN_DPI)) *
                                static_cast<std::size_t>(image_height(page, MIN_DPI)))
            tolu::fuzz::finding("a raster of the wrong size");
        if (!page.dots.empty() && std::find(image.begin(), image.end(), 0) == image.end())
            tolu::fuzz::finding("dots and no ink");
        pdf.add(page);
    });
    pdf.finish();
    if (pages != r.page_count || dots != r.dot_count) tolu::fuzz::finding("the counts disagree");
    if (r.page_count > MAX_SHEETS) tolu::fuzz::finding("more sheets than the paper");
    if (!r.error.empty() && r.error_offset >= stream.size())
        tolu::fuzz::finding("a cut past the end of the stream", r.error);
    if (summary(r).empty() || pdf_bytes == 0) tolu::fuzz::finding("nothing said");
    return 0;
}
