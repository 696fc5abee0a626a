#include "platform/host/png_file.h"

#include <png.h>

#include <cstdio>

namespace host {

namespace {

bool encode(png_structp png, png_infop info, std::FILE* file, int width, int height,
            const std::vector<vga::Rgb>& pixels) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + static_cast<std::size_t>(y) * width));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels) {
    static_assert(sizeof(vga::Rgb) == 3);
    if (pixels.size() != static_cast<std::size_t>(width) * height) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = png && info && encode(png, info, file, width, height, pixels);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && encoded;
}

}  // namespace host
