#include "platform/host/snapshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace host {

namespace {

bool encode(png_structp png, png_infop info, std::FILE* file, const vga::Vga& vga, const std::vector<vga::Rgb>& frame) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(vga.width()), static_cast<png_uint_32>(vga.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < vga.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(frame.data() + static_cast<std::size_t>(y) * vga.width()));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool write_snapshot(const std::string& path, const vga::Vga& vga) {
    static_assert(sizeof(vga::Rgb) == 3);
    std::vector<vga::Rgb> frame;
    vga.scan_out(frame);

    // Written beside the file and renamed over it, so a reader never sees half a picture.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = png && info && encode(png, info, file, vga, frame);
    png_destroy_write_struct(&png, &info);
    const bool written = std::fclose(file) == 0 && encoded;
    if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace host
