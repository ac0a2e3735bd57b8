// PNG and PDF pictures of the sheets.
#include "render.h"

#include "tool.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tolu::escp {

// Adding half the divisor makes the integer division round to the nearest pixel instead of down.
int image_width(const Page& page, int dpi) {
    return (dpi * page.width + kXPerInch / 2) / kXPerInch;
}

// At 100 dpi a sheet of 2525 units, with 216 to the inch, gives (252500 + 108) / 216 = 1169
// pixels; without the added half it would be 1168.
int image_height(const Page& page, int dpi) {
    return (dpi * page.height + kYPerInch / 2) / kYPerInch;
}

// out.png and 2 give out-2.png. A name without .png gets the number at its end, and so does one
// that is only ".png", which has no stem.
std::string png_name(const std::string& out, std::size_t number) {
    std::string stem = out;
    std::string ending;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) {
        ending = ".png";
        stem.resize(stem.size() - 4);
    }
    return stem + "-" + std::to_string(number) + ending;
}

std::vector<std::string> png_names(const std::string& out, std::size_t pages) {
    if (pages == 1) return {out};
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= pages; ++i) names.push_back(png_name(out, i));
    return names;
}

// Returns one byte per pixel, row by row from the top with no padding, 255 for white and 0 for
// black. Its size comes from image_width() and image_height(), so png() must pass on those same
// values.
std::vector<unsigned char> raster(const Page& page, int dpi) {
    const int width = image_width(page, dpi);
    const int height = image_height(page, dpi);
    std::vector<unsigned char> pixels(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    // Half of 1/72 inch in pixels: 1 at 144 dpi, 5 at 720.
    const double radius = dpi / 144.0;
    const double r2 = radius * radius;
    for (Dot d : page.dots) {
        double cx = d.x * dpi / double(kXPerInch);
        double cy = d.y * dpi / double(kYPerInch);
        // The box around the dot is clipped to the image, so a dot at the edge is drawn in part
        // and nothing is written outside the pixels.
        int left = std::max(0, static_cast<int>(std::floor(cx - radius)));
        int right = std::min(width - 1, static_cast<int>(std::floor(cx + radius)));
        int top = std::max(0, static_cast<int>(std::floor(cy - radius)));
        int bottom = std::min(height - 1, static_cast<int>(std::floor(cy + radius)));
        for (int py = top; py <= bottom; ++py) {
            // The pixel's centre, half a pixel in from its corner, decides whether it is inside
            // the dot.
            double dy = py + 0.5 - cy;
            unsigned char* row = pixels.data() + static_cast<std::ptrdiff_t>(py) * width;
            for (int px = left; px <= right; ++px) {
                double dx = px + 0.5 - cx;
                if (dx * dx + dy * dy <= r2) row[px] = 0;
            }
        }
        // At a low resolution the circle can miss every pixel centre: at 10 dpi its radius is
        // about 0.07 pixel. Blackening the pixel under the dot's centre keeps it visible. The test
        // is needed because a rounded-down image size can leave that pixel just outside.
        int px = static_cast<int>(cx);
        int py = static_cast<int>(cy);
        if (px < width && py < height) pixels[static_cast<std::size_t>(py * width + px)] = 0;
    }
    return pixels;
}

std::string png(const Page& page, int dpi) {
    std::vector<unsigned char> pixels = raster(page, dpi);
    return tool::png_grey(image_width(page, dpi), image_height(page, dpi), pixels.data(), 1);
}

namespace {

// PDF user space for the dots: 1/2160 inch, a whole number of both units
// across (3) and down (10); y grows downwards from the top of the sheet.
constexpr int kAcross = 2160 / kXPerInch;
constexpr int kDown = 2160 / kYPerInch;

// Appends n in decimal. 24 characters hold any 64-bit value with its sign, so the error code needs
// no check.
void number(std::string& out, long n) {
    char s[24];
    auto [end, ec] = std::to_chars(s, s + sizeof s, n);
    out.append(s, end);
}

// Points, with up to four decimals.
std::string points(double v) {
    char s[32];
    // The format always writes a point, so removing zeros stops there: 100.0000 becomes 100. and
    // then 100, not 1.
    std::snprintf(s, sizeof s, "%.4f", v);
    std::string t = s;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

// compressBound gives the largest size the result can have; compress2 then puts the real length
// into size, and the string is cut to it.
std::string deflated(const std::string& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress a PDF page");
    out.resize(size);
    return out;
}

} // namespace

// objects_ holds the byte offset of object n at index n - 1. Numbers 1 and 2 are reserved now
// because each page names object 2 as its parent before that is written.
Pdf::Pdf(Write write, bool upright) : write_(std::move(write)), upright_(upright) {
    objects_.resize(2); // 1: the catalogue, 2: the page list, both at the end
}

// Written with the first page, so that nothing is written for no pages.
void Pdf::header() {
    if (offset_ == 0) put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// All output must go through here: offset_ has to match the position in the file, or the offsets
// in the closing table would be wrong.
void Pdf::put(std::string_view bytes) {
    write_(bytes);
    offset_ += bytes.size();
}

// The offset is stored before the object's first byte is written. The first call gives number 3,
// after the two reserved ones. The caller writes the body and endobj.
int Pdf::begin_object() {
    objects_.push_back(offset_);
    int n = static_cast<int>(objects_.size());
    put(std::to_string(n) + " 0 obj\n");
    return n;
}

void Pdf::add(const Page& page) {
    // Each dot a round-capped stroke of no length, as wide as the dot.
    std::string content =
        "q 0.0333333333 0 0 -0.0333333333 0 " + points(page.height / 3.0) + " cm 1 J 30 w\n";
    for (Dot d : page.dots) {
        long x = long{d.x} * kAcross, y = long{d.y} * kDown;
        number(content, x);
        content += ' ';
        number(content, y);
        content += " m ";
        number(content, x);
        content += ' ';
        number(content, y);
        content += " l\n";
    }
    // One stroke operator paints the whole path, all the dots at once.
    content += "S Q\n";
    std::string stream = deflated(content);
    header();

    // The contents go first, as the page object needs their number. Compression is already done,
    // so the length is known and a failure there writes nothing of this page.
    int contents = begin_object();
    put("<< /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n");
    put(stream);
    put("\nendstream\nendobj\n");
    pages_.push_back(begin_object());
    // A width of 6120 units, at 720 to the inch, gives 612 points. Rotate counts clockwise, so 270
    // shows the page a quarter turn to the left.
    put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + points(page.width / 10.0) + " " +
        points(page.height / 3.0) + "]" + (upright_ ? " /Rotate 270" : "") +
        " /Resources << >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");
}

// Call it once, after the last add(): only now are all page numbers and offsets known.
void Pdf::finish() {
    header();
    objects_[0] = offset_;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    objects_[1] = offset_;
    std::string kids;
    for (int p : pages_) kids += std::to_string(p) + " 0 R ";
    put("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) +
        " >>\nendobj\n");
    // Taken before the table is written, since startxref must give the position where the table
    // begins.
    std::size_t xref = offset_;
    std::string table =
        "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t at : objects_) {
        char entry[24];
        // Each entry must be exactly 20 bytes, including the space before the line feed, because
        // readers find an entry by its number times 20.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        table += entry;
    }
    put(table);
    // Size is one more than the number of objects, as it also counts the free entry 0 at the head
    // of the table.
    put("trailer\n<< /Size " + std::to_string(objects_.size() + 1) +
        " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

} // namespace tolu::escp
