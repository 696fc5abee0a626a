// PNG files of the screen, written here: signature, header, palette, the picture's data as one
// zlib stream over IDAT chunks, end. The data is one deflate block of the fixed code, whose
// matches are the two a screen is made of: a run of the pixel before, and the row above.
// Through libpng, loading it (with zlib and libm) and zlib's deflate took most of a snapshot's
// time, several times what this takes; the files are larger than zlib's, the pixels the same.
#include "platform/host/core/png_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace host {

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    crc = ~crc;
    while (n--) crc = crc_table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put_u32(std::uint8_t* p, std::uint32_t v) {  // PNG's numbers are big-endian
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void chunk(std::FILE* file, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    put_u32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint8_t crc[4];
    put_u32(crc, crc32(crc32(0, head + 4, 4), data, size));
    std::fwrite(head, 1, sizeof head, file);
    if (size) std::fwrite(data, 1, size, file);  // IEND has none
    std::fwrite(crc, 1, sizeof crc, file);
}

// A code of deflate's fixed table, or a code with its extra bits after it: the bits in the order
// they go out, lowest first.
struct Code {
    std::uint32_t bits;
    int length;
};

constexpr std::uint32_t reversed(std::uint32_t code, int length) {
    std::uint32_t r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
    return r;
}

constexpr Code literal_code(int byte) {  // 0-143: 8 bits from 30h; 144-255: 9 bits from 190h
    return byte < 144 ? Code{reversed(0x30 + byte, 8), 8} : Code{reversed(0x190 + byte - 144, 9), 9};
}

constexpr Code length_symbol_code(int symbol) {  // 256-279: 7 bits from 0; 280-287: 8 bits from C0h
    return symbol < 280 ? Code{reversed(symbol - 256, 7), 7} : Code{reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<Code, 256> literal_codes = [] {
    std::array<Code, 256> codes{};
    for (int b = 0; b < 256; ++b) codes[b] = literal_code(b);
    return codes;
}();

constexpr int min_match = 3;
constexpr int max_match = 258;

// Each match length as its symbol's code and the extra bits that follow it.
constexpr std::array<Code, max_match + 1> length_codes = [] {
    constexpr int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<Code, max_match + 1> codes{};
    for (int s = 0; s < 29; ++s)
        for (int length = base[s]; length < (s < 28 ? base[s + 1] : max_match + 1); ++length) {
            const Code c = length_symbol_code(257 + s);
            codes[length] = {c.bits | static_cast<std::uint32_t>(length - base[s]) << c.length, c.length + extra[s]};
        }
    return codes;
}();

// A distance as its code (5 bits, the symbol itself) and its extra bits.
Code distance_code(int distance) {
    int symbol = 0, base = 1, extra = 0;
    while (base + (1 << extra) <= distance) {  // symbols go in pairs of the same extra bits
        base += 1 << extra;
        ++symbol;
        if (symbol >= 4 && symbol % 2 == 0) ++extra;
    }
    return {reversed(static_cast<std::uint32_t>(symbol), 5) | static_cast<std::uint32_t>(distance - base) << 5,
            5 + extra};
}

// How many bytes from a are the same as from b, up to limit; both may be read 8 bytes at a time
// past it.
std::size_t same_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    for (std::size_t n = 0; n < limit; n += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        static_assert(std::endian::native == std::endian::little);
        if (const std::uint64_t differ = x ^ y) return std::min(limit, n + std::countr_zero(differ) / 8);
    }
    return limit;
}

// The zlib stream of the picture's data, cut into IDAT chunks as it fills them.
class ImageData {
public:
    explicit ImageData(std::FILE* file) : file_(file) {
        out_[0] = 0x78;  // deflate, 32 KiB window
        out_[1] = 0x01;  // fastest; the header's check
        bits_.used = 2;
        put(bits_, {0b011, 3});  // the last block, of the fixed code
    }

    // One row as the stream has it: its filter byte (none) first.
    void row(const std::uint8_t* pixels, std::size_t size, std::size_t pixel_size) {
        const std::size_t length = size + 1;
        const bool first_row = rows_.empty();
        if (first_row) {
            rows_.resize(2 * length + 8);  // the row above, then this one, as in the stream
            up_ = distance_code(static_cast<int>(length));
            run_ = distance_code(static_cast<int>(pixel_size));
        }
        std::uint8_t* const above = rows_.data();
        std::uint8_t* const here = above + length;
        here[0] = 0;
        std::memcpy(here + 1, pixels, size);
        add_to_checksum(here, length);

        Bits bits = bits_;  // a copy no byte store can reach, so that it stays in registers
        for (std::size_t i = 0; i < length;) {
            const std::size_t limit = std::min<std::size_t>(max_match, length - i);
            const std::size_t along =
                first_row && i < pixel_size ? 0 : same_bytes(here + i, here + i - pixel_size, limit);
            const std::size_t below = first_row ? 0 : same_bytes(here + i, above + i, limit);
            const std::size_t best = std::max(along, below);
            if (best >= min_match) {
                const Code& l = length_codes[best];
                const Code& d = below >= along ? up_ : run_;
                put(bits, {l.bits | d.bits << l.length, l.length + d.length});
                i += best;
            } else {
                put(bits, literal_codes[here[i]]);
                ++i;
            }
        }
        bits_ = bits;
        std::memcpy(above, here, length);
    }

    // The end of the block and of the stream, and the last chunk.
    void finish() {
        put(bits_, length_symbol_code(256));
        const auto last = static_cast<std::uint32_t>(bits_.pending);  // fewer than 32 bits, to whole bytes
        std::memcpy(out_.data() + bits_.used, &last, 4);
        bits_.used += (bits_.count + 7) / 8;
        std::uint8_t adler[4];
        put_u32(adler, b_ << 16 | a_);
        std::memcpy(out_.data() + bits_.used, adler, 4);
        bits_.used += 4;
        flush(bits_);
    }

private:
    struct Bits {
        std::uint64_t pending = 0;  // the next bits out, lowest first
        int count = 0;
        std::size_t used = 0;  // of out_
    };
    static constexpr std::size_t chunk_size = 32768;

    void put(Bits& bits, Code c) {
        bits.pending |= static_cast<std::uint64_t>(c.bits) << bits.count;
        bits.count += c.length;
        if (bits.count >= 32) {
            const auto word = static_cast<std::uint32_t>(bits.pending);
            std::memcpy(out_.data() + bits.used, &word, 4);
            bits.used += 4;
            bits.pending >>= 32;
            bits.count -= 32;
            if (bits.used >= chunk_size) flush(bits);
        }
    }
    void flush(Bits& bits) {
        chunk(file_, "IDAT", out_.data(), bits.used);
        bits.used = 0;
    }

    void add_to_checksum(const std::uint8_t* p, std::size_t n) {  // Adler-32
        constexpr std::uint32_t base = 65521;
        std::uint32_t a = a_, b = b_;
        while (n) {
            std::size_t k = std::min<std::size_t>(n, 5552);  // the most before b could overflow
            n -= k;
            while (k--) {
                a += *p++;
                b += a;
            }
            a %= base;
            b %= base;
        }
        a_ = a;
        b_ = b;
    }

    std::FILE* file_;
    std::array<std::uint8_t, chunk_size + 8> out_;
    Bits bits_;
    std::uint32_t a_ = 1, b_ = 0;
    std::vector<std::uint8_t> rows_;  // empty before the first row
    Code up_{}, run_{};               // the distances of the row above and of the pixel before
};

enum ColourType : std::uint8_t { rgb = 2, palette_colours = 3 };

void header(std::FILE* file, int width, int height, int bits, ColourType colour_type) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(signature, 1, sizeof signature, file);
    std::uint8_t ihdr[13];
    put_u32(ihdr + 0, static_cast<std::uint32_t>(width));   // width
    put_u32(ihdr + 4, static_cast<std::uint32_t>(height));  // height
    ihdr[8] = static_cast<std::uint8_t>(bits);              // bit depth
    ihdr[9] = colour_type;                                  // colour type
    ihdr[10] = 0;                                           // compression: deflate
    ihdr[11] = 0;                                           // filter method: the five of PNG
    ihdr[12] = 0;                                           // interlace: none
    chunk(file, "IHDR", ihdr, sizeof ihdr);
}

bool data_and_end(std::FILE* file, int height, std::size_t row_size, std::size_t pixel_size, const RowSource& row) {
    auto data = std::make_unique<ImageData>(file);
    for (int y = 0; y < height; ++y) data->row(row(y), row_size, pixel_size);
    data->finish();
    chunk(file, "IEND", nullptr, 0);
    return std::fflush(file) == 0 && !std::ferror(file);
}

bool size_allowed(int width, int height) { return width > 0 && height > 0 && width <= 4096 && height <= 4096; }

}  // namespace

bool write_png(std::FILE* file, int width, int height, const std::vector<vga::Rgb>& pixels) {
    static_assert(sizeof(vga::Rgb) == 3);
    if (!size_allowed(width, height) || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    const std::size_t row_size = static_cast<std::size_t>(width) * 3;
    header(file, width, height, 8, rgb);
    return data_and_end(file, height, row_size, 3, [&](int y) { return bytes + y * row_size; });
}

bool write_png_palette(std::FILE* file, int width, int height, int bits, const std::array<vga::Rgb, 256>& colours,
                       const RowSource& row) {
    if ((bits != 4 && bits != 8) || !size_allowed(width, height) || width * bits % 8 != 0) return false;
    header(file, width, height, bits, palette_colours);
    std::uint8_t plte[3 * 256];
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        plte[3 * i] = colours[i].red;
        plte[3 * i + 1] = colours[i].green;
        plte[3 * i + 2] = colours[i].blue;
    }
    chunk(file, "PLTE", plte, 3 * static_cast<std::size_t>(entries));
    return data_and_end(file, height, static_cast<std::size_t>(width) * bits / 8, 1, row);
}

bool write_png(const std::string& path, int width, int height, const std::vector<vga::Rgb>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = write_png(file, width, height, pixels);
    return std::fclose(file) == 0 && written;
}

}  // namespace host
