// SPDX-License-Identifier: GPL-3.0-or-later
// icon_pixels IN.png OUT.cpp: a build step. Writes the PNG's pixels, as RGBA
// bytes, into the source of the window's icon (icon.h), so that the window
// has its icon without reading a file or decoding a picture at start.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: icon_pixels IN.png OUT.cpp\n", stderr);
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<png_byte> pixels;
    if (png_image_begin_read_from_file(&image, argv[1])) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    if (PNG_IMAGE_FAILED(image) || image.width != image.height) {
        std::fprintf(stderr, "icon_pixels: %s: %s\n", argv[1],
                     PNG_IMAGE_FAILED(image) ? image.message : "not square");
        return 1;
    }
    std::string out = "// Made at build time by icon_pixels.\n#include \"icon.h\"\n\n"
                      "namespace tolu::sdl {\n\n"
                      "const int ICON_SIZE = " +
                      std::to_string(image.width) + ";\nconst unsigned char ICON_RGBA[] = {";
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out += (i % 16 ? " " : "\n    ") + std::to_string(pixels[i]) + ",";
    out += "\n};\n\n} // namespace tolu::sdl\n";
    std::FILE* f = std::fopen(argv[2], "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
