#include "platform/host/png_file.h"

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

namespace host {

namespace {

// The few libpng calls the writer needs, looked up when the first picture is
// written: a run that writes none (a conversion, a view without a snapshot)
// never loads libpng and zlib.
struct Png {
    decltype(&png_create_write_struct) create_write_struct;
    decltype(&png_create_info_struct) create_info_struct;
    decltype(&png_destroy_write_struct) destroy_write_struct;
    decltype(&png_set_longjmp_fn) set_longjmp_fn;
    decltype(&png_init_io) init_io;
    decltype(&png_set_IHDR) set_IHDR;
    decltype(&png_write_info) write_info;
    decltype(&png_write_row) write_row;
    decltype(&png_write_end) write_end;
    decltype(&png_get_libpng_ver) get_libpng_ver;
    decltype(&png_longjmp) longjmp;
    decltype(&png_set_PLTE) set_PLTE;
    decltype(&png_set_filter) set_filter;
    decltype(&png_set_compression_level) set_compression_level;
    decltype(&png_set_compression_strategy) set_compression_strategy;
    decltype(&png_set_compression_window_bits) set_compression_window_bits;
    decltype(&png_set_compression_mem_level) set_compression_mem_level;

    static const Png* get() {
        static const Png loaded = load();
        return loaded.write_end ? &loaded : nullptr;
    }

private:
    static Png load() {
        Png p{};
        void* library = ::dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        if (!library) return p;
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
            ok = ok && fn;
        };
        get(p.create_write_struct, "png_create_write_struct");
        get(p.create_info_struct, "png_create_info_struct");
        get(p.destroy_write_struct, "png_destroy_write_struct");
        get(p.set_longjmp_fn, "png_set_longjmp_fn");
        get(p.init_io, "png_init_io");
        get(p.set_IHDR, "png_set_IHDR");
        get(p.write_info, "png_write_info");
        get(p.write_row, "png_write_row");
        get(p.get_libpng_ver, "png_get_libpng_ver");
        get(p.longjmp, "png_longjmp");
        get(p.set_PLTE, "png_set_PLTE");
        get(p.set_filter, "png_set_filter");
        get(p.set_compression_level, "png_set_compression_level");
        get(p.set_compression_strategy, "png_set_compression_strategy");
        get(p.set_compression_window_bits, "png_set_compression_window_bits");
        get(p.set_compression_mem_level, "png_set_compression_mem_level");

        get(p.write_end, "png_write_end");
        if (!ok) p.write_end = nullptr;
        return p;
    }
};

// libpng's own handlers print on stderr; these say nothing, and an error ends the encoding.
void on_error(png_structp png, png_const_charp) { Png::get()->longjmp(png, 1); }  // back to encode's setjmp
void on_warning(png_structp, png_const_charp) {}

// What a picture adds to the plain RGB encoding: a palette, and its bits a pixel.
struct Palette {
    const std::array<vga::Rgb, 256>* colours;
    int bits;
};

bool encode(const Png& lib, png_structp png, png_infop info, std::FILE* file, int width, int height,
            const RowSource& row, const Palette* palette) {
    // png_jmpbuf, spelled out with the looked-up call.
    if (setjmp(*lib.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
    lib.init_io(png, file);
    if (palette) {
        lib.set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), palette->bits,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color plte[256];
        const int entries = 1 << palette->bits;
        for (int i = 0; i < entries; ++i)
            plte[i] = {(*palette->colours)[i].red, (*palette->colours)[i].green, (*palette->colours)[i].blue};
        lib.set_PLTE(png, info, plte, entries);
        // A screen is runs of one colour: no row filter, and only runs for zlib to look for (matches
        // at distance 1), which is both faster and smaller here than its general search.
        lib.set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        lib.set_compression_level(png, 1);
        lib.set_compression_strategy(png, Z_RLE);
        // Runs need no window beyond the byte before, and zlib keeps a hash table that runs never
        // look in but that it clears and slides all the same. For 4 bits a pixel (154 KB for mode 12h)
        // both small: 48 KB of zlib's in place of 268 KB, and a tenth less time for the same runs.
        // The smaller buffer of symbols that comes with the smaller table (a block each 2048) costs
        // more than that where most bytes are literals, as in a 256-colour picture.
        if (palette->bits == 4) {
            lib.set_compression_window_bits(png, 13);
            lib.set_compression_mem_level(png, 5);
        }
    } else {
        lib.set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    lib.write_info(png, info);
    for (int y = 0; y < height; ++y) lib.write_row(png, row(y));
    lib.write_end(png, nullptr);
    return true;
}

bool write(std::FILE* file, int width, int height, const RowSource& row, const Palette* palette) {
    const Png* lib = Png::get();
    if (!lib) return false;
    png_structp png = lib->create_write_struct(lib->get_libpng_ver(nullptr), nullptr, on_error, on_warning);
    png_infop info = png ? lib->create_info_struct(png) : nullptr;
    const bool encoded = png && info && encode(*lib, png, info, file, width, height, row, palette);
    lib->destroy_write_struct(&png, &info);
    return encoded && std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace

bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels) {
    static_assert(sizeof(vga::Rgb) == 3);
    if (pixels.size() != static_cast<std::size_t>(width) * height) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    return write(file, width, height, [&](int y) { return bytes + static_cast<std::size_t>(y) * width * 3; },
                 nullptr);
}

bool write_png_palette(std::FILE* file, int width, int height, int bits, const std::array<vga::Rgb, 256>& colours,
                       const RowSource& row) {
    if (bits != 4 && bits != 8) return false;
    const Palette palette{&colours, bits};
    return write(file, width, height, row, &palette);
}

bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = write_png(file, width, height, pixels);
    return std::fclose(file) == 0 && written;
}

}  // namespace host
