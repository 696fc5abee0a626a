// PNG files of the screen, written here: signature, header, palette, the picture's data as one
// zlib stream in one IDAT chunk, end. The stream is libdeflate's (the same sources on every host, so
// the same bytes). A palette holds the colours up to the highest the picture uses. The filters and
// levels are those that measured best against optipng -o2 on the bundled samples and the test cards,
// in the time a snapshot run may take (bench/README.md, "The snapshot's PNG" and "The snapshot's
// levels by kind"):
//   RGB (a thumbnail): level 1, what it costs to make counting for more than its size; with the up
//     filter, whose runs of zeros compress fast, where three bytes in four are as the ones above;
//   8 bits a pixel: a quarter of the rows' sum of magnitudes (bytes taken as signed) unfiltered
//     against the same rows each with the filter of the least sum (PNG's own heuristic). A photo takes
//     no filter, at level 5; a gradient (SCREEN 8's colours are their bits), whose filtered rows come
//     to less than a tenth, the filters, at level 6;
//   4 bits (a filter works on bytes, two pixels here): a photo unfiltered at level 1, where every
//     level above spends nearly as long on the rows of zeros below the picture as on the picture
//     (libdeflate's match finder enters each byte of a match), and the bytes it would save are
//     bought more cheaply on the 8-bit photos; a flat picture (fewer than 1 byte in 100 unlike both
//     the one before and the one above: a colour table, a test card) at level 7, filtered when more
//     bytes are as the one above than as the one before, with none, sub or up (average and Paeth
//     predict from values that are two pixels each: larger files, and slower).
// The PNG is made in memory and then written at once (see snapshot.cpp).
#include "platform/host/core/png_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace host {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(std::uint8_t* p, std::uint32_t v) {  // PNG's numbers are big-endian
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void chunk(Bytes& png, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    const std::size_t at = png.size();
    png.resize(at + 12 + size);
    put_u32(&png[at], static_cast<std::uint32_t>(size));
    std::memcpy(&png[at + 4], type, 4);
    if (size) std::memcpy(&png[at + 8], data, size);  // IEND has none
    put_u32(&png[at + 8 + size], libdeflate_crc32(0, &png[at + 4], 4 + size));
}

// The picture's data as the zlib stream has it: each row its filter byte, then the row filtered. In
// zeroed memory, where a row of zeros is left as it is: the screen below a picture is all zeros, and
// zeroed pages that are only read cost less than pages written.
struct Rows {
    Rows(int rows, std::size_t n, std::size_t bpp)
        : height(rows),
          used(rows),
          row_size(n),
          pixel_size(bpp),
          size(static_cast<std::size_t>(rows) * (n + 1)),
          bytes(static_cast<std::uint8_t*>(std::calloc(this->size, 1)), &std::free) {
        if (!bytes) throw std::bad_alloc();
    }
    std::uint8_t* row(int y) { return bytes.get() + static_cast<std::size_t>(y) * (row_size + 1); }
    const std::uint8_t* row(int y) const { return bytes.get() + static_cast<std::size_t>(y) * (row_size + 1); }

    int height, used;                  // used: the rows above those of zeros at the bottom
    std::size_t row_size, pixel_size;  // pixel_size: the bytes a filter steps back by
    std::size_t size;
    std::unique_ptr<std::uint8_t[], decltype(&std::free)> bytes;
};

// Row x filtered by type (b: the row above) to out. Plain loops, each a byte at a time from its own
// inputs, so that the compiler does many at once.
void filter(int type, const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::size_t bpp, std::uint8_t* out) {
    auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    switch (type) {
    case 0: std::memcpy(out, x, n); break;
    case 1:  // sub
        std::memcpy(out, x, bpp);
        for (std::size_t i = bpp; i < n; ++i) out[i] = u8(x[i] - x[i - bpp]);
        break;
    case 2:  // up
        for (std::size_t i = 0; i < n; ++i) out[i] = u8(x[i] - b[i]);
        break;
    case 3:  // average
        for (std::size_t i = 0; i < bpp; ++i) out[i] = u8(x[i] - (b[i] >> 1));
        for (std::size_t i = bpp; i < n; ++i) out[i] = u8(x[i] - ((x[i - bpp] + b[i]) >> 1));
        break;
    default:  // Paeth
        for (std::size_t i = 0; i < bpp; ++i) out[i] = u8(x[i] - b[i]);
        for (std::size_t i = bpp; i < n; ++i) {
            const std::int16_t a = x[i - bpp], u = b[i], c = b[i - bpp];
            const std::int16_t pa = static_cast<std::int16_t>(std::abs(u - c)),
                               pb = static_cast<std::int16_t>(std::abs(a - c)),
                               pc = static_cast<std::int16_t>(std::abs(a + u - 2 * c));
            const std::int16_t not_a = pb <= pc ? u : c;
            out[i] = u8(x[i] - (((pa <= pb) & (pa <= pc)) ? a : not_a));
        }
    }
}

// The sum of the bytes' magnitudes, each taken as signed.
std::uint32_t magnitude(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
    return sum;
}

// Row y of `plain` with the filter whose bytes have the least sum of magnitudes (the first of them at
// a tie), its filter byte first, to out (which may be the row itself); that sum. Where pixels are
// smaller than a byte only none, sub and up are tried; with no row above, up is none and average and
// Paeth sub's kin.
std::uint32_t filter_best(const Rows& plain, int y, std::uint8_t* out, Bytes& trial) {
    const std::size_t n = plain.row_size;
    const std::uint8_t* here = plain.row(y) + 1;
    const std::uint8_t* above = y ? here - (n + 1) : nullptr;
    trial.resize(2 * n);
    std::uint8_t *best_bytes = trial.data(), *next = best_bytes + n;
    std::uint32_t best = ~0u;
    const int types = !y ? 2 : plain.pixel_size ? 5 : 3;
    for (int type = 0; type < types; ++type) {
        filter(type, here, above, n, std::max<std::size_t>(plain.pixel_size, 1), next);
        const std::uint32_t sum = magnitude(next, n);
        if (sum < best) {
            best = sum;
            out[0] = static_cast<std::uint8_t>(type);
            std::swap(best_bytes, next);
        }
    }
    std::memcpy(out + 1, best_bytes, n);
    return best;
}

// The rows the tests of a picture's kind look at: the first 8 of every 32, a quarter of the picture
// spread over all of it.
constexpr bool sampled(int y) { return y % 32 < 8; }

// Of the bytes of the sampled rows but each row's first: how many are as the one before, as the one
// above, and as neither; how many there are, and how many have a row above. Loops the compiler widens.
struct Likeness {
    std::size_t before = 0, above = 0, neither = 0, all = 0, with_above = 0;
};
Likeness likeness(const Rows& plain) {
    Likeness k;
    for (int y = 0; y < plain.height; ++y) {
        if (!sampled(y)) continue;
        if (y > plain.used) {  // a row of zeros under zeros: each byte as the one before and the one above
            k.before += plain.row_size - 1;
            k.above += plain.row_size - 1;
            k.all += plain.row_size + 1;
            k.with_above += plain.row_size - 1;
            continue;
        }
        const std::uint8_t* here = plain.row(y) + 1;
        const std::uint8_t* up = y ? here - (plain.row_size + 1) : here;
        const std::uint32_t has_above = y ? 1 : 0;
        std::uint32_t before_n = 0, above_n = 0, neither_n = 0;
        for (std::size_t i = 1; i < plain.row_size; ++i) {
            const std::uint32_t before = here[i] == here[i - 1], as_above = has_above & (here[i] == up[i]);
            before_n += before;
            above_n += as_above;
            neither_n += 1 - (before | as_above);
        }
        k.before += before_n;
        k.above += above_n;
        k.neither += neither_n;
        k.all += plain.row_size + 1;
        k.with_above += has_above * (plain.row_size - 1);
    }
    return k;
}

// The zlib stream of `rows` at a level into out (made large enough); its size, 0 when there is no
// compressor.
std::size_t compress(int level, const Rows& rows, std::unique_ptr<std::uint8_t[]>& out) {
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!c) return 0;
    const std::size_t bound = libdeflate_zlib_compress_bound(c.get(), rows.size);
    out.reset(new std::uint8_t[bound]);  // not zeroed: only what the stream takes is touched
    return libdeflate_zlib_compress(c.get(), rows.bytes.get(), rows.size, out.get(), bound);
}

// The picture's data and the end, its rows given unfiltered (filter bytes 0) in plain; pixel_size:
// the bytes of a pixel, 0 for less than one.
bool data_and_end(Bytes& png, Rows& plain) {
    const std::size_t pixel_size = plain.pixel_size;
    // The rows filtered where they are, from the bottom up, so that each row's filter sees the one
    // above as it was; the zeros below the picture stay unfiltered.
    auto filtered = [&]() -> const Rows& {
        Bytes trial;
        for (int y = plain.used; y-- > 0;) filter_best(plain, y, plain.row(y), trial);
        return plain;
    };
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t size = 0;
    auto stream = [&](int level, const Rows& rows) { return compress(level, rows, out); };
    if (pixel_size == 3) {
        const Likeness like = likeness(plain);
        if (4 * like.above >= 3 * like.with_above) {
            for (int y = plain.height; --y > 0;) {  // from the bottom up, as filtered() does
                plain.row(y)[0] = 2;
                filter(2, plain.row(y) + 1, plain.row(y - 1) + 1, plain.row_size, 3, plain.row(y) + 1);
            }
        }
        size = stream(1, plain);
    } else if (pixel_size) {
        std::uint64_t plain_sum = 0, filtered_sum = 0;
        Bytes trial, scratch(plain.row_size + 1);
        for (int y = 0; y < plain.used; ++y) {
            if (!sampled(y)) continue;
            plain_sum += magnitude(plain.row(y) + 1, plain.row_size);
            filtered_sum += filter_best(plain, y, scratch.data(), trial);
        }
        size = filtered_sum * 10 < plain_sum ? stream(6, filtered()) : stream(5, plain);
    } else {
        const Likeness like = likeness(plain);
        if (like.neither * 100 < like.all)
            size = like.above > like.before ? stream(7, filtered()) : stream(7, plain);
        else
            size = stream(1, plain);
    }
    if (!size) {
        errno = ENOMEM;  // a compressor could not be had (the output is sized never to be short)
        return false;
    }
    chunk(png, "IDAT", out.get(), size);
    chunk(png, "IEND", nullptr, 0);
    return true;
}

enum ColourType : std::uint8_t { rgb = 2, palette_colours = 3 };

void header(Bytes& png, int width, int height, int bits, ColourType colour_type) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + sizeof signature);
    std::uint8_t ihdr[13] = {};  // compression: deflate; filter method: PNG's five; interlace: none
    put_u32(ihdr + 0, static_cast<std::uint32_t>(width));
    put_u32(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = static_cast<std::uint8_t>(bits);  // bit depth
    ihdr[9] = colour_type;
    chunk(png, "IHDR", ihdr, sizeof ihdr);
}

bool written(std::FILE* file, const Bytes& png) {
    return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0 && !std::ferror(file);
}

bool size_allowed(int width, int height) { return width > 0 && height > 0 && width <= 4096 && height <= 4096; }

}  // namespace

static_assert(sizeof(vga::Rgb) == 3);  // red, green, blue: as PNG has a pixel and a palette's entry

bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels) {
    if (!size_allowed(width, height) || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    Rows plain(height, static_cast<std::size_t>(width) * 3, 3);
    for (int y = 0; y < height; ++y) std::memcpy(plain.row(y) + 1, bytes + y * plain.row_size, plain.row_size);
    Bytes png;
    header(png, width, height, 8, rgb);
    return data_and_end(png, plain) && written(file, png);
}

bool png_palette(Bytes& png, int width, int height, int bits, const std::array<vga::Rgb, 256>& colours,
                 const RowSource& row) {
    png.clear();
    if ((bits != 4 && bits != 8) || !size_allowed(width, height) || width * bits % 8 != 0) return false;
    Rows plain(height, static_cast<std::size_t>(width) * bits / 8, bits / 8);
    std::uint8_t high = 0, low = 0;  // the highest byte, and the highest low half
    plain.used = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* r = row(y);
        std::uint8_t row_high = 0;
        for (std::size_t i = 0; i < plain.row_size; ++i) {
            row_high = std::max(row_high, r[i]);
            low = std::max(low, static_cast<std::uint8_t>(r[i] & 15));
        }
        if (row_high) std::memcpy(plain.row(y) + 1, r, plain.row_size);
        plain.used = row_high ? y + 1 : plain.used;
        high = std::max(high, row_high);
    }
    const int entries = 1 + (bits == 8 ? high : std::max(high >> 4, int{low}));
    header(png, width, height, bits, palette_colours);
    chunk(png, "PLTE", reinterpret_cast<const std::uint8_t*>(colours.data()), 3 * static_cast<std::size_t>(entries));
    return data_and_end(png, plain);
}

}  // namespace host
