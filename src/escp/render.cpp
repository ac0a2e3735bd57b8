// SPDX-License-Identifier: GPL-3.0-or-later
// PNG and PDF pictures of the sheets.
#include "render.h"

#include "io/png.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace tolu::escp {

int image_width(const Page& page, int dpi) {
    return (dpi * page.width + X_PER_INCH / 2) / X_PER_INCH;
}

int image_height(const Page& page, int dpi) {
    return (dpi * page.height + Y_PER_INCH / 2) / Y_PER_INCH;
}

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

std::vector<unsigned char> raster(const Page& page, int dpi) {
    const int width = image_width(page, dpi);
    const int height = image_height(page, dpi);
    std::vector<unsigned char> pixels(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    const double radius = dpi / 144.0;
    const double r2 = radius * radius;
    for (Dot d : page.dots) {
        double cx = d.x * dpi / double(X_PER_INCH);
        double cy = d.y * dpi / double(Y_PER_INCH);
        int left = std::max(0, static_cast<int>(std::floor(cx - radius)));
        int right = std::min(width - 1, static_cast<int>(std::floor(cx + radius)));
        int top = std::max(0, static_cast<int>(std::floor(cy - radius)));
        int bottom = std::min(height - 1, static_cast<int>(std::floor(cy + radius)));
        for (int py = top; py <= bottom; ++py) {
            double dy = py + 0.5 - cy;
            unsigned char* row = pixels.data() + static_cast<std::ptrdiff_t>(py) * width;
            for (int px = left; px <= right; ++px) {
                double dx = px + 0.5 - cx;
                if (dx * dx + dy * dy <= r2) row[px] = 0;
            }
        }
        int px = std::min(static_cast<int>(cx), width - 1);
        int py = std::min(static_cast<int>(cy), height - 1);
        if (px >= 0 && py >= 0) pixels[static_cast<std::size_t>(py * width + px)] = 0;
    }
    return pixels;
}

std::string png(const Page& page, int dpi) {
    std::vector<unsigned char> pixels = raster(page, dpi);
    return io::png::encode_grey(image_width(page, dpi), image_height(page, dpi), pixels.data(), 1);
}

namespace {

// PDF user space for the dots: 1/2160 inch, a whole number of both units
// across (3) and down (10); y grows downwards from the top of the sheet.
constexpr int ACROSS = 2160 / X_PER_INCH;
constexpr int DOWN = 2160 / Y_PER_INCH;
void number(std::string& out, long n) {
    char s[24];
    auto [end, ec] = std::to_chars(s, s + sizeof s, n);
    out.append(s, end);
}

// Points, with up to four decimals.
std::string points(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", v);
    std::string t = s;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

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

// The page's dots as strokes of round-capped dashes of no length, each as wide
// as a dot (1/72 inch, 30 units). A run of dots the same distance apart in a
// row is one line whose dash pattern puts a dot every that distance (half a
// step is added at its end, so that the last dash lies inside the line); a
// dot on its own is a line of no length. Each row is drawn at its height
// moved to 0, its lines stroked by step, 1/120 inch (the densest and most
// common) set for the whole page.
constexpr long COMMON_STEP = ACROSS * X_PER_INCH / 120;

std::string dots_as_strokes(const Page& page) {
    std::string out = "1 J 30 w [0 " + std::to_string(COMMON_STEP) + "] 0 d\n";
    std::map<long, std::string> by_step; // 0: single dots
    std::vector<long> xs;
    auto line = [](std::string& to, long x0, long x1) {
        number(to, x0);
        to += " 0 m ";
        number(to, x1);
        to += " 0 l\n";
    };
    for (const auto& [row, words] : page.dots.rows()) {
        xs.clear();
        for (std::size_t w = 0; w < words.size(); ++w)
            for (std::uint64_t bits = words[w]; bits; bits &= bits - 1)
                xs.push_back(
                    static_cast<long>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))) *
                    ACROSS);
        if (xs.empty()) continue;
        for (auto& [step, lines] : by_step) lines.clear();
        for (std::size_t i = 0; i < xs.size();) {
            if (i + 1 == xs.size()) {
                line(by_step[0], xs[i], xs[i]);
                break;
            }
            const long step = xs[i + 1] - xs[i];
            std::size_t end = i + 1;
            while (end + 1 < xs.size() && xs[end + 1] - xs[end] == step) ++end;
            line(by_step[step], xs[i], xs[end] + step / 2);
            i = end + 1;
        }
        out += "q 1 0 0 1 0 ";
        number(out, long{row} * DOWN);
        out += " cm\n";
        if (auto common = by_step.find(COMMON_STEP);
            common != by_step.end() && !common->second.empty())
            out += common->second + "S\n";
        for (const auto& [step, lines] : by_step) {
            if (step == COMMON_STEP || lines.empty()) continue;
            out += step > 0 ? "[0 " + std::to_string(step) + "] 0 d\n" : "[] 0 d\n";
            out += lines + "S\n";
        }
        out += "Q\n";
    }
    return out;
}

} // namespace

Pdf::Pdf(Write write, bool upright) : write_(std::move(write)), upright_(upright) {
    // 1: the catalogue and 2: the page list, written at the end.
    objects_.resize(2);
}

// Written with the first page, so that nothing is written for no pages.
void Pdf::header() {
    if (offset_ > 0) return;
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

void Pdf::put(std::string_view bytes) {
    write_(bytes);
    offset_ += bytes.size();
}

int Pdf::begin_object() {
    objects_.push_back(offset_);
    int n = static_cast<int>(objects_.size());
    put(std::to_string(n) + " 0 obj\n");
    return n;
}

void Pdf::add(const Page& page) {
    header();
    std::string stream =
        deflated("q 0.0333333333 0 0 -0.0333333333 0 " + points(page.height / 3.0) + " cm\n" +
                 dots_as_strokes(page) + "Q\n");
    int contents = begin_object();
    put("<< /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n");
    put(stream);
    put("\nendstream\nendobj\n");
    pages_.push_back(begin_object());
    put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + points(page.width / 10.0) + " " +
        points(page.height / 3.0) + "]" + (upright_ ? " /Rotate 270" : "") +
        " /Resources << >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");
}

void Pdf::finish() {
    header();
    objects_[0] = offset_;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    objects_[1] = offset_;
    std::string kids;
    for (int p : pages_) kids += std::to_string(p) + " 0 R ";
    put("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) +
        " >>\nendobj\n");
    std::size_t xref = offset_;
    std::string table =
        "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t at : objects_) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        table += entry;
    }
    put(table);
    put("trailer\n<< /Size " + std::to_string(objects_.size() + 1) +
        " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

} // namespace tolu::escp
