// PNG and PDF pictures of the sheets.
#include "render.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolu::escp {

int image_width(int dpi) {
    return (dpi * kPageWidth + kXPerInch / 2) / kXPerInch;
}

int image_height(int dpi) {
    return (dpi * kPageHeight + kYPerInch / 2) / kYPerInch;
}

std::vector<std::string> png_names(const std::string& out, std::size_t pages) {
    if (pages == 1) return {out};
    std::string stem = out;
    std::string ending;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) {
        ending = ".png";
        stem.resize(stem.size() - 4);
    }
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= pages; ++i)
        names.push_back(stem + "-" + std::to_string(i) + ending);
    return names;
}

namespace {

// Inks the dots into rows of `stride` bytes (paper 255, ink 0).
void ink(const Page& page, int dpi, unsigned char* pixels, int stride) {
    const int width = image_width(dpi);
    const int height = image_height(dpi);
    const double radius = dpi / 144.0;
    const double r2 = radius * radius;
    for (const Dot& d : page.dots) {
        double cx = d.x * dpi / double(kXPerInch);
        double cy = d.y * dpi / double(kYPerInch);
        int left = std::max(0, static_cast<int>(std::floor(cx - radius)));
        int right = std::min(width - 1, static_cast<int>(std::floor(cx + radius)));
        int top = std::max(0, static_cast<int>(std::floor(cy - radius)));
        int bottom = std::min(height - 1, static_cast<int>(std::floor(cy + radius)));
        for (int py = top; py <= bottom; ++py) {
            double dy = py + 0.5 - cy;
            unsigned char* row = pixels + static_cast<std::ptrdiff_t>(py) * stride;
            for (int px = left; px <= right; ++px) {
                double dx = px + 0.5 - cx;
                if (dx * dx + dy * dy <= r2) row[px] = 0;
            }
        }
        int px = static_cast<int>(cx);
        int py = static_cast<int>(cy);
        if (px < width && py < height) pixels[static_cast<std::ptrdiff_t>(py) * stride + px] = 0;
    }
}

std::string failure(const std::string& path, cairo_status_t status) {
    return path + ": cannot write: " + cairo_status_to_string(status);
}

} // namespace

std::vector<unsigned char> raster(const Page& page, int dpi) {
    const int width = image_width(dpi);
    std::vector<unsigned char> pixels(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(image_height(dpi)), 255);
    ink(page, dpi, pixels.data(), width);
    return pixels;
}

std::string write_png(const Page& page, int dpi, const std::string& path) {
    // An A8 surface is written as an 8-bit grey PNG whose grey is the alpha
    // value: full alpha is white paper, none is ink.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, image_width(dpi), image_height(dpi));
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        unsigned char* pixels = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        std::memset(pixels, 255,
                    static_cast<std::size_t>(stride) * static_cast<std::size_t>(image_height(dpi)));
        ink(page, dpi, pixels, stride);
        cairo_surface_mark_dirty(surface);
        status = cairo_surface_write_to_png(surface, path.c_str());
    }
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? "" : failure(path, status);
}

std::string write_pdf(const std::vector<Page>& pages, const std::string& path) {
    constexpr double kPoints = 72.0; // per inch
    cairo_surface_t* surface = cairo_pdf_surface_create(
        path.c_str(), kPoints * kPageWidth / kXPerInch, kPoints * kPageHeight / kYPerInch);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // A round-capped stroke of no length is a disc as wide as the line.
    cairo_set_line_width(cr, kPoints / 72);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const Page& page : pages) {
        for (const Dot& d : page.dots) {
            cairo_move_to(cr, kPoints * d.x / kXPerInch, kPoints * d.y / kYPerInch);
            cairo_rel_line_to(cr, 0, 0);
        }
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? "" : failure(path, status);
}

} // namespace tolu::escp
