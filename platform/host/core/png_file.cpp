// PNG files of the screen, written here: signature, header, palette, the picture's data as one
// zlib stream in one IDAT chunk, end. The stream is libdeflate's (1.14, the same sources on every
// host, so the same bytes), but for the rows of zeros below a picture of fewer lines than the screen,
// which are a block of their own (zlib_stream.h); the filters and levels are those that measured best
// against optipng -o2 on the bundled samples and the test cards, in the time a snapshot run may take
// (bench/snapshot_runs.py):
//   RGB (a thumbnail): at level 1, as fast as it can be made, unfiltered, or with the up filter
//     where three bytes in four are as the ones above (flat areas);
//   8 bits a pixel: a probe at level 1 of a quarter of the rows (the first 8 of every 32)
//     unfiltered against each row with the filter of the least sum of magnitudes (PNG's own
//     heuristic). A photo takes no filter, at level 2 (1.04-1.07x optipng; level 5 gave 1.00-1.02x
//     in 0.2-0.3 ms more); a gradient (SCREEN 8's colours are their bits) the filters, 3-5x smaller,
//     at level 6. The filters are taken when the probe's filtered rows come out smaller by a tenth:
//     the photos' probes gave 1.00-1.09 times their unfiltered size, the gradients' 0.20-0.72;
//   4 bits (a filter works on bytes, two pixels here): a photo unfiltered at level 5 (0.95-1.07x
//     optipng with the zeros apart; level 4 gave up to 1.16x); a flat picture (fewer than 1 byte in
//     100 unlike both the one before and the one above, told from the same quarter of the rows: a
//     colour table, a test card) at level 9, as fast there (level 6-7 gave up to 1.2x), filtered when
//     more bytes are as the one above than as the one before, with none, sub or up (average and Paeth
//     predict from values that are two pixels each: the test cards' files came out 5-8% larger with
//     them, and slower).
// The PNG is made in memory and then written at once (see snapshot.cpp).
#include "platform/host/core/png_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host/core/zlib_stream.h"

namespace host {

namespace {

void put_u32(std::uint8_t* p, std::uint32_t v) {  // PNG's numbers are big-endian
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void append(std::vector<std::uint8_t>& png, const std::uint8_t* bytes, std::size_t size) {
    png.insert(png.end(), bytes, bytes + size);
}

void chunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    put_u32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint8_t crc[4];
    std::uint32_t sum = libdeflate_crc32(0, head + 4, 4);
    if (size) sum = libdeflate_crc32(sum, data, size);  // given no bytes, it gives its start again
    put_u32(crc, sum);
    append(png, head, sizeof head);
    if (size) append(png, data, size);  // IEND has none
    append(png, crc, sizeof crc);
}

// libdeflate's compressors, one at a time, in one piece of memory kept for them all: the probe's
// compressor and then the picture's use the same pages (each page made costs 2-3 us here), and none
// is given back to the system in between. A compressor wanted while another is made, or larger than
// the piece (none of the levels used here is), has memory of its own. Snapshots are made on the
// program's thread only.
class CompressorMemory {
public:
    static void* allocate(std::size_t size) {
        if (size <= piece_size && !in_use_) {
            if (!piece_) piece_ = std::malloc(piece_size);  // its pages made as they are touched
            if (piece_) {
                in_use_ = true;
                return piece_;
            }
        }
        return std::malloc(size);
    }
    static void release(void* p) {
        if (p && p == piece_)
            in_use_ = false;
        else
            std::free(p);
    }

private:
    static constexpr std::size_t piece_size = 1 << 20;  // a compressor of levels 1-9 takes 656 KiB
    static inline void* piece_ = nullptr;
    static inline bool in_use_ = false;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

Compressor make_compressor(int level) {
    [[maybe_unused]] static const bool kept = [] {
        libdeflate_set_memory_allocator(CompressorMemory::allocate, CompressorMemory::release);
        return true;
    }();
    return Compressor(libdeflate_alloc_compressor(level));
}

// The picture's data as the zlib stream has it: each row its filter byte, then the row filtered.
class Rows {
public:
    // pixel_size: the bytes a filter steps back by; whole_pixels: whether they are a pixel's (not
    // two pixels packed in a byte).
    Rows(int height, std::size_t row_size, std::size_t pixel_size, bool whole_pixels = true)
        : height_(height),
          row_size_(row_size),
          pixel_size_(pixel_size),
          whole_pixels_(whole_pixels),
          size_(static_cast<std::size_t>(height) * (row_size + 1)),
          bytes_(static_cast<std::uint8_t*>(std::calloc(size_, 1))) {
        if (!bytes_) throw std::bad_alloc();
    }

    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint8_t* row(int y) { return bytes_.get() + static_cast<std::size_t>(y) * (row_size_ + 1); }

    // Each row of `plain` (unfiltered, filter bytes 0) with the filter whose bytes, taken as signed,
    // have the least sum of magnitudes; the first of them at a tie. The last zero_rows rows, all zeros,
    // are left as they are: so filtered, too (none is the first filter of sum 0).
    void filter_adaptively(const Rows& plain, int zero_rows) {
        for (int y = 0; y < height_ - zero_rows; ++y) filter_row(plain, y, row(y));
    }

    // Each row of `plain` with the up filter (the first row, with none above, unfiltered).
    void filter_up(const Rows& plain) {
        std::memcpy(row(0), plain.bytes_.get(), row_size_ + 1);
        for (int y = 1; y < height_; ++y) {
            std::uint8_t* out = row(y);
            out[0] = 2;
            const std::uint8_t* here = plain.bytes_.get() + static_cast<std::size_t>(y) * (row_size_ + 1) + 1;
            filter(2, here, here - (row_size_ + 1), out + 1);
        }
    }

    // Row y of `plain` so filtered (with this one's bytes a pixel), its filter byte first, to out.
    void filter_row(const Rows& plain, int y, std::uint8_t* out) {
        const std::uint8_t* here = plain.bytes_.get() + static_cast<std::size_t>(y) * (row_size_ + 1) + 1;
        const std::uint8_t* above = y ? here - (row_size_ + 1) : nullptr;
        if (trial_.empty()) trial_.resize(2 * row_size_);
        std::uint8_t* best_bytes = trial_.data();
        std::uint8_t* next = best_bytes + row_size_;
        std::uint32_t best = ~0u;
        // Average and Paeth predict a byte from its neighbours' values: with pixels smaller than a byte
        // (two in each) those are no pixel's, so only none, sub and up are tried there.
        const std::uint8_t types = whole_pixels_ ? 5 : 3;
        for (std::uint8_t type = 0; type < types; ++type) {
            if (type >= 2 && !above) break;  // with no row above, up is none, average and Paeth sub's kin
            filter(type, here, above, next);
            const std::uint32_t sum = magnitudes(next);
            if (sum < best) {
                best = sum;
                out[0] = type;
                std::swap(best_bytes, next);
            }
        }
        std::memcpy(out + 1, best_bytes, row_size_);
    }

private:
    // Row x filtered by type (b: the row above, or none) to out. Plain loops, each a byte at a time
    // from its own inputs, so that the compiler does many at once.
    void filter(std::uint8_t type, const std::uint8_t* x, const std::uint8_t* b, std::uint8_t* out) const {
        const std::size_t n = row_size_, bpp = pixel_size_;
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

    // The sum of a filtered row's bytes taken as signed, by magnitude.
    std::uint32_t magnitudes(const std::uint8_t* bytes) const {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < row_size_; ++i)
            sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
        return sum;
    }

    int height_;
    std::size_t row_size_, pixel_size_;
    bool whole_pixels_;
    std::size_t size_;
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // Zeroed: a row of zeros is left as it is. Zeroed memory that is only read costs less than
    // memory written (a large calloc's pages are made when first touched, and a read does not make
    // one), and the screen below a picture is all zeros.
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::vector<std::uint8_t> trial_;  // a filter's bytes for a row, and the best so far
};

// The zlib stream of `rows` by compressor c (none: 0), made at `level`, into out (sized for it); 0
// when it could not. Its last `zeros` bytes, all zeros (the rows below the picture), are left to a
// block of their own (see zlib_stream.h) when they are at least half the rows: the screen below a
// picture of 212 lines in 480. Finding the end of libdeflate's blocks costs 0.7-1.7 ns a byte of what
// they hold, a byte of zeros cost libdeflate 2.7 ns; a screen a few rows short of full is left to
// libdeflate. A compressor is made once for all it compresses: making one costs as much as a probe.
std::size_t compress(const Compressor& c, int level, const Rows& rows, std::size_t zeros,
                     std::unique_ptr<std::uint8_t[]>& out, std::size_t& out_size) {
    if (!c) return 0;
    if (zeros && zeros >= rows.size() - zeros) {
        if (const std::size_t size =
                zlib_with_zeros(c.get(), level, rows.data(), rows.size() - zeros, zeros, out, out_size))
            return size;
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(c.get(), rows.size());
    if (out_size < bound) {
        out.reset(new std::uint8_t[bound]);
        out_size = bound;
    }
    return libdeflate_zlib_compress(c.get(), rows.data(), rows.size(), out.get(), out_size);
}

enum ColourType : std::uint8_t { rgb = 2, palette_colours = 3 };

void header(std::vector<std::uint8_t>& png, int width, int height, int bits, ColourType colour_type) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    append(png, signature, sizeof signature);
    std::uint8_t ihdr[13];
    put_u32(ihdr + 0, static_cast<std::uint32_t>(width));   // width
    put_u32(ihdr + 4, static_cast<std::uint32_t>(height));  // height
    ihdr[8] = static_cast<std::uint8_t>(bits);              // bit depth
    ihdr[9] = colour_type;                                  // colour type
    ihdr[10] = 0;                                           // compression: deflate
    ihdr[11] = 0;                                           // filter method: the five of PNG
    ihdr[12] = 0;                                           // interlace: none
    chunk(png, "IHDR", ihdr, sizeof ihdr);
}

// The rows a probe or a test looks at: the first 8 of every 32, a quarter of the picture spread over
// all of it.
constexpr bool sampled(int y) { return y % 32 < 8; }
constexpr int sampled_rows(int height) { return height / 32 * 8 + std::min(height % 32, 8); }

// Whether a picture of packed pixels is flat: fewer than 1 byte in 100 unlike both the one before and
// the one above. vertical: more bytes as the one above than as the one before.
// Told, as the probe is, from the sampled rows.
bool flat(Rows& plain, int height, std::size_t row_size, bool& vertical) {
    std::size_t same_before = 0, same_above = 0, new_bytes = 0;
    for (int y = 0; y < height; ++y) {
        if (!sampled(y)) continue;
        const std::uint8_t* here = plain.row(y) + 1;
        const std::uint8_t* above = y ? here - (row_size + 1) : here;
        const std::uint32_t has_above = y ? 1 : 0;
        std::uint32_t before_n = 0, above_n = 0, new_n = 0;  // a row's counts, in a loop the compiler widens
        for (std::size_t i = 1; i < row_size; ++i) {
            const std::uint32_t before = here[i] == here[i - 1], up = has_above & (here[i] == above[i]);
            before_n += before;
            above_n += up;
            new_n += 1 - (before | up);
        }
        same_before += before_n;
        same_above += above_n;
        new_bytes += new_n;
    }
    vertical = same_above > same_before;
    return new_bytes * 100 < static_cast<std::size_t>(sampled_rows(height)) * (row_size + 1);
}

// Whether three in four bytes of the sampled rows, or more, are as the one above them.
bool mostly_as_above(Rows& plain, int height, std::size_t row_size) {
    std::size_t same = 0, all = 0;
    for (int y = 1; y < height; ++y) {
        if (!sampled(y)) continue;
        const std::uint8_t* here = plain.row(y) + 1;
        const std::uint8_t* above = here - (row_size + 1);
        std::uint32_t n = 0;  // in a loop the compiler widens
        for (std::size_t i = 0; i < row_size; ++i) n += here[i] == above[i];
        same += n;
        all += row_size;
    }
    return 4 * same >= 3 * all;
}

// The picture's data and the end. pixel_size: the bytes of a pixel, 0 for less than one.
bool data_and_end(std::vector<std::uint8_t>& png, int height, std::size_t row_size, std::size_t pixel_size,
                  const RowSource& row) {
    Rows plain(height, row_size, pixel_size);  // filter bytes 0: none
    int zero_rows = 0;                         // at the bottom
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* r = row(y);
        std::uint8_t any = 0;
        for (std::size_t i = 0; i < row_size; ++i) any |= r[i];
        if (any) std::memcpy(plain.row(y) + 1, r, row_size);
        zero_rows = any ? 0 : zero_rows + 1;
    }
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t out_size = 0, size = 0;
    bool vertical = false;
    // The rows filtered, made only for a picture that takes them.
    auto filtered = [&, rows = std::unique_ptr<Rows>()]() mutable -> Rows& {
        if (!rows) {
            rows = std::make_unique<Rows>(height, row_size, pixel_size ? pixel_size : 1, pixel_size != 0);
            rows->filter_adaptively(plain, zero_rows);
        }
        return *rows;
    };
    constexpr int photo_level = 5, flat_level = 9;  // pixels of 4 bits
    auto stream = [&](int level, const Rows& rows) {
        return compress(make_compressor(level), level, rows, static_cast<std::size_t>(zero_rows) * (row_size + 1), out,
                        out_size);
    };
    if (pixel_size == 3) {
        // An RGB picture (a thumbnail, its pixels area-averaged) at level 1, unprobed: what it costs to
        // make counts for more than its size. Mostly as the rows above (flat areas), with the up
        // filter, whose runs of zeros compress fast; else unfiltered (the adaptive filters, or level 6
        // after a probe, took longer than the bytes they saved are worth to a thumbnail).
        if (mostly_as_above(plain, height, row_size)) {
            Rows up(height, row_size, pixel_size);
            up.filter_up(plain);
            size = stream(1, up);
        } else {
            size = stream(1, plain);
        }
    } else if (pixel_size) {
        // The probe: the sampled rows unfiltered and filtered, each at level 1; the whole picture
        // unfiltered at level 2, or filtered at level 6 when that came out a tenth smaller.
        const int probed = sampled_rows(height);
        Rows plain_probe(probed, row_size, pixel_size), filtered_probe(probed, row_size, pixel_size);
        for (int y = 0, k = 0; y < height; ++y) {
            if (!sampled(y)) continue;
            std::memcpy(plain_probe.row(k), plain.row(y), row_size + 1);
            filtered_probe.filter_row(plain, y, filtered_probe.row(k++));
        }
        std::size_t plain_size, filtered_size;
        {
            const Compressor probe = make_compressor(1);  // gone before the picture's is made
            plain_size = compress(probe, 1, plain_probe, 0, out, out_size);
            filtered_size = compress(probe, 1, filtered_probe, 0, out, out_size);
        }
        const bool filter = filtered_size * 10 < plain_size * 9;
        if (plain_size && filtered_size) size = stream(filter ? 6 : 2, filter ? filtered() : plain);
    } else if (flat(plain, height, row_size, vertical)) {
        size = stream(flat_level, vertical ? filtered() : plain);
    } else {
        size = stream(photo_level, plain);
    }
    if (!size) {
        errno = ENOMEM;  // a compressor could not be had (the output is sized never to be short)
        return false;
    }
    chunk(png, "IDAT", out.get(), size);
    chunk(png, "IEND", nullptr, 0);
    return true;
}

bool written(std::FILE* file, const std::vector<std::uint8_t>& png) {
    return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0 && !std::ferror(file);
}

bool size_allowed(int width, int height) { return width > 0 && height > 0 && width <= 4096 && height <= 4096; }

}  // namespace

bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels) {
    static_assert(sizeof(vga::Rgb) == 3);
    if (!size_allowed(width, height) || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    const std::size_t row_size = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> png;
    header(png, width, height, 8, rgb);
    return data_and_end(png, height, row_size, 3, [&](int y) { return bytes + y * row_size; }) && written(file, png);
}

bool write_png_palette(std::FILE* file, int width, int height, int bits, const std::array<vga::Rgb, 256>& colours,
                       const RowSource& row) {
    std::vector<std::uint8_t> png;
    return png_palette(png, width, height, bits, colours, row) && written(file, png);
}

bool png_palette(std::vector<std::uint8_t>& png, int width, int height, int bits,
                 const std::array<vga::Rgb, 256>& colours, const RowSource& row) {
    png.clear();
    if ((bits != 4 && bits != 8) || !size_allowed(width, height) || width * bits % 8 != 0) return false;
    header(png, width, height, bits, palette_colours);
    std::uint8_t plte[3 * 256];
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        plte[3 * i] = colours[i].red;
        plte[3 * i + 1] = colours[i].green;
        plte[3 * i + 2] = colours[i].blue;
    }
    chunk(png, "PLTE", plte, 3 * static_cast<std::size_t>(entries));
    return data_and_end(png, height, static_cast<std::size_t>(width) * bits / 8, bits / 8, row);
}

bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = write_png(file, width, height, pixels);
    return std::fclose(file) == 0 && written;
}

}  // namespace host
