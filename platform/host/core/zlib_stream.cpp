#include "platform/host/core/zlib_stream.h"

#include <libdeflate.h>

#include <array>
#include <bit>
#include <cstring>

// DEFLATE's blocks and codes as RFC 1951 gives them (3.2): bits taken from each byte's lowest up,
// Huffman codes from their first (highest) bit.
namespace host {

namespace {

static_assert(std::endian::native == std::endian::little, "a stream's bits are read 8 bytes at a time");

constexpr unsigned max_code_length = 15;
constexpr unsigned litlen_symbols = 286, distance_symbols = 30, code_length_symbols = 19;
constexpr std::uint8_t length_extra_bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t distance_extra_bits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the code lengths of code lengths.
constexpr std::uint8_t code_length_order[code_length_symbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// A stream's bits through a 64-bit buffer, refilled 8 bytes at a time; past the stream's end it
// reads zeros, and says so.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t position() const { return 8 * loaded_ - available_; }  // bits taken
    bool past_end() const { return position() > 8 * size_; }

    // At least 56 bits in the buffer.
    void refill() {
        if (loaded_ + 8 <= size_) {
            std::uint64_t word;
            std::memcpy(&word, data_ + loaded_, 8);
            // The bytes that do not fit whole go in too, in part: the next refill puts the same bits there.
            buffer_ |= word << available_;
            const unsigned bytes = (63 - available_) >> 3;
            loaded_ += bytes;
            available_ += 8 * bytes;
            return;
        }
        for (; available_ <= 56; available_ += 8, ++loaded_)
            if (loaded_ < size_) buffer_ |= std::uint64_t{data_[loaded_]} << available_;
    }
    // The next n bits (n <= 32, in the buffer), the first of them lowest, left to be taken.
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1)); }
    void skip(unsigned n) {
        buffer_ >>= n;
        available_ -= n;
    }
    std::uint32_t take(unsigned n) {
        if (available_ < n) refill();
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
    void to_byte() { skip(available_ & 7); }
    // On from a byte's start, bytes further.
    void skip_bytes(std::size_t n) {
        loaded_ = position() / 8 + n;
        buffer_ = 0;
        available_ = 0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t loaded_ = 0;  // bytes put in the buffer, the zeros past the end too
    std::uint64_t buffer_ = 0;
    unsigned available_ = 0;  // bits in the buffer
};

// The canonical codes for n symbols' code lengths (0: a symbol not used), into codes.
void canonical(const std::uint8_t* lengths, std::size_t n, std::uint16_t* codes) {
    std::array<std::uint16_t, max_code_length + 1> count{}, next{};
    for (std::size_t s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    for (unsigned len = 1; len <= max_code_length; ++len)
        next[len] = static_cast<std::uint16_t>((next[len - 1] + count[len - 1]) << 1);
    for (std::size_t s = 0; s < n; ++s) codes[s] = lengths[s] ? next[lengths[s]]++ : 0;
}

// A prefix code, from its symbols' code lengths: the codes of up to table_bits bits looked up at once,
// longer ones (rare: the least used symbols) a bit at a time.
class Code {
public:
    // lengths: each symbol's (0: not used). False when they are no prefix code's.
    bool build(const std::uint8_t* lengths, unsigned symbols) {
        count_.fill(0);
        for (unsigned s = 0; s < symbols; ++s) ++count_[lengths[s]];
        count_[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= max_code_length; ++len) {
            left = 2 * left - count_[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, max_code_length + 1> next{};  // where each length's symbols go in symbols_
        for (unsigned len = 1; len < max_code_length; ++len)
            next[len + 1] = static_cast<std::uint16_t>(next[len] + count_[len]);
        for (unsigned s = 0; s < symbols; ++s)
            if (lengths[s]) symbols_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);

        std::array<std::uint16_t, litlen_symbols + 2> codes;
        canonical(lengths, symbols, codes.data());
        table_.fill(0);
        for (unsigned s = 0; s < symbols; ++s) {
            const unsigned len = lengths[s];
            if (!len || len > table_bits) continue;
            const auto entry = static_cast<std::uint16_t>(len << 9 | s);
            for (unsigned slot = reversed(codes[s], len); slot < table_size; slot += 1u << len) table_[slot] = entry;
        }
        return true;
    }

    // The next symbol, taken; -1 for bits that are no code.
    int decode(BitReader& in) const {  // with at least 15 bits in the buffer
        const std::uint16_t entry = table_[in.peek(table_bits)];
        if (entry) {
            in.skip(entry >> 9);
            return entry & 0x1FF;
        }
        int code = 0, first = 0, index = 0;  // the first code of each length, as the lengths go up
        for (unsigned len = 1; len <= max_code_length; ++len) {
            code |= static_cast<int>(in.take(1));
            const int count = count_[len];
            if (code - count < first) return symbols_[static_cast<unsigned>(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned table_bits = 10, table_size = 1u << table_bits;
    static unsigned reversed(unsigned code, unsigned len) {
        unsigned r = 0;
        for (unsigned i = 0; i < len; ++i, code >>= 1) r = r << 1 | (code & 1);
        return r;
    }

    std::array<std::uint16_t, max_code_length + 1> count_{};
    std::array<std::uint16_t, litlen_symbols + 2> symbols_{};  // by length, then by symbol
    std::array<std::uint16_t, table_size> table_{};            // by the next bits: length << 9 | symbol
};

// The codes of a block of fixed codes.
struct FixedCodes {
    Code litlen, distance;
    FixedCodes() {
        std::uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        litlen.build(lengths, 288);
        std::memset(lengths, 5, 30);
        distance.build(lengths, 30);
    }
};

// A dynamic block's codes, from its header.
bool read_codes(BitReader& in, Code& litlen, Code& distance) {
    const unsigned lit = in.take(5) + 257, dist = in.take(5) + 1, lengths_of_lengths = in.take(4) + 4;
    if (lit > litlen_symbols || dist > distance_symbols) return false;
    std::uint8_t code_lengths[code_length_symbols] = {};
    for (unsigned i = 0; i < lengths_of_lengths; ++i)
        code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(in.take(3));
    Code code_length_code;
    if (!code_length_code.build(code_lengths, code_length_symbols)) return false;

    std::uint8_t lengths[litlen_symbols + distance_symbols];
    for (unsigned i = 0; i < lit + dist;) {
        in.refill();
        const int symbol = code_length_code.decode(in);
        if (symbol < 0 || in.past_end()) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {  // the one before, 3-6 times
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else {
            repeat = symbol == 17 ? 3 + in.take(3) : 11 + in.take(7);  // zeros
        }
        if (i + repeat > lit + dist) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    return litlen.build(lengths, lit) && distance.build(lengths + lit, dist);
}

// A block's symbols, up to its end code.
bool skip_symbols(BitReader& in, const Code& litlen, const Code& distance) {
    for (;;) {
        in.refill();  // enough for a code, its extra bits, a distance code and its extra bits
        if (in.past_end()) return false;
        int symbol = litlen.decode(in);
        if (symbol < 256) {
            if (symbol < 0) return false;
            continue;  // a literal
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return false;
        in.skip(length_extra_bits[symbol]);
        const int d = distance.decode(in);
        if (d < 0 || d >= 30) return false;
        in.skip(distance_extra_bits[d]);
    }
}

// Bits put after a stream's last ones; the bytes it goes into were zeros.
class BitWriter {
public:
    BitWriter(std::uint8_t* out, std::size_t position) : out_(out), position_(position) {}
    std::size_t bytes() const { return (position_ + 7) / 8; }

    // n bits of value, its lowest first.
    void put(std::uint32_t value, unsigned n) {
        for (; n; --n, value >>= 1, ++position_)
            out_[position_ >> 3] = static_cast<std::uint8_t>(out_[position_ >> 3] | (value & 1) << (position_ & 7));
    }
    // A Huffman code: its highest bit first.
    void put_code(std::uint16_t code, unsigned n) {
        while (n--) put(code >> n & 1u, 1);
    }

private:
    std::uint8_t* out_;
    std::size_t position_;
};

// The most bytes zero_block writes for a run of n.
std::size_t zero_block_bound(std::size_t n) { return n / 1024 + 128; }

// The last block: n zeros (n >= 1), as a zero, then copies of 258 bytes from one byte back, then the
// rest. Its codes: the zero 2 bits, the 258-byte copy 1, the end 2 (3 when a shorter copy takes
// the rest, which is also 3); the one distance 1 bit.
void zero_block(BitWriter& out, std::size_t n) {
    const std::size_t copies = (n - 1) / 258;
    const auto rest = static_cast<unsigned>((n - 1) % 258);
    unsigned rest_code = 0;  // the length code for a copy of the rest (0: the rest as zeros, under 3 bytes)
    if (rest >= 3)
        while (rest_code + 1 < 28 && length_base[rest_code + 1] <= rest) ++rest_code;
    const unsigned rest_symbol = 257 + rest_code;

    std::array<std::uint8_t, litlen_symbols + 1> lengths{};  // the literal/length code's, then the one distance's
    lengths[0] = 2;
    lengths[285] = 1;
    lengths[256] = rest >= 3 ? 3 : 2;
    if (rest >= 3) lengths[rest_symbol] = 3;
    lengths[litlen_symbols] = 1;

    // The code lengths' own code, the same for every run: its symbols 0-3 (a length), 17 and 18
    // (3-10 and 11-138 zeros).
    std::array<std::uint8_t, code_length_symbols> cl_lengths{};
    cl_lengths[1] = cl_lengths[18] = 2;
    cl_lengths[0] = cl_lengths[2] = cl_lengths[3] = cl_lengths[17] = 3;
    std::array<std::uint16_t, code_length_symbols> cl_codes;
    canonical(cl_lengths.data(), cl_lengths.size(), cl_codes.data());
    constexpr unsigned cl_given = 18;  // in code_length_order, up to symbol 1's

    out.put(1, 1);  // the last block
    out.put(2, 2);  // of dynamic codes
    out.put(litlen_symbols - 257, 5);
    out.put(0, 5);  // one distance code
    out.put(cl_given - 4, 4);
    for (unsigned i = 0; i < cl_given; ++i) out.put(cl_lengths[code_length_order[i]], 3);
    for (std::size_t i = 0; i < lengths.size();) {
        if (lengths[i]) {
            out.put_code(cl_codes[lengths[i]], cl_lengths[lengths[i]]);
            ++i;
            continue;
        }
        std::size_t zeros = 1;
        while (i + zeros < lengths.size() && !lengths[i + zeros] && zeros < 138) ++zeros;
        if (zeros >= 11) {
            out.put_code(cl_codes[18], cl_lengths[18]);
            out.put(static_cast<std::uint32_t>(zeros - 11), 7);
        } else if (zeros >= 3) {
            out.put_code(cl_codes[17], cl_lengths[17]);
            out.put(static_cast<std::uint32_t>(zeros - 3), 3);
        } else {
            zeros = 1;
            out.put_code(cl_codes[0], cl_lengths[0]);
        }
        i += zeros;
    }

    std::array<std::uint16_t, litlen_symbols> codes;
    canonical(lengths.data(), litlen_symbols, codes.data());
    auto put = [&](unsigned symbol) { out.put_code(codes[symbol], lengths[symbol]); };
    put(0);
    for (std::size_t i = 0; i < copies; ++i) {
        put(285);
        out.put(0, 1);  // distance 1
    }
    if (rest >= 3) {
        put(rest_symbol);
        out.put(rest - length_base[rest_code], length_extra_bits[rest_code]);
        out.put(0, 1);
    } else {
        for (unsigned i = 0; i < rest; ++i) put(0);
    }
    put(256);
}

}  // namespace

bool deflate_end(const std::uint8_t* stream, std::size_t size, std::size_t& last_block_bit, std::size_t& end_bit) {
    static const FixedCodes fixed;
    BitReader in(stream, size);
    Code litlen, distance;
    for (;;) {
        const std::size_t header = in.position();
        const bool last = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {  // stored: to the next byte, the length and its complement, the bytes
            in.to_byte();
            const std::uint32_t length = in.take(16), complement = in.take(16);
            if ((length ^ 0xFFFF) != complement) return false;
            in.skip_bytes(length);
        } else if (type == 1) {
            if (!skip_symbols(in, fixed.litlen, fixed.distance)) return false;
        } else if (type == 2) {
            if (!read_codes(in, litlen, distance) || !skip_symbols(in, litlen, distance)) return false;
        } else {
            return false;
        }
        if (in.past_end()) return false;
        if (last) {
            last_block_bit = header;
            end_bit = in.position();
            return true;
        }
    }
}

std::size_t zlib_with_zeros(libdeflate_compressor* c, int level, const std::uint8_t* data, std::size_t size,
                            std::size_t zeros, std::unique_ptr<std::uint8_t[]>& out, std::size_t& out_size) {
    if (!c || !zeros) return 0;
    const std::size_t data_bound = size ? libdeflate_deflate_compress_bound(c, size) : 0;
    const std::size_t bound = 2 + data_bound + zero_block_bound(zeros) + 4;
    if (out_size < bound) {
        out.reset(new std::uint8_t[bound]);
        out_size = bound;
    }
    // The header as libdeflate's own zlib streams have it: 32 KiB window, the level's hint.
    const unsigned hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = 0x7800 | hint << 6;
    header += 31 - header % 31;
    out[0] = static_cast<std::uint8_t>(header >> 8);
    out[1] = static_cast<std::uint8_t>(header);

    std::uint8_t* deflate = out.get() + 2;
    std::size_t end_bit = 0;
    if (size) {  // libdeflate's blocks, the last of them made not the last
        const std::size_t data_size = libdeflate_deflate_compress(c, data, size, deflate, data_bound);
        std::size_t last_block_bit = 0;
        if (!data_size || !deflate_end(deflate, data_size, last_block_bit, end_bit)) return 0;
        deflate[last_block_bit >> 3] =
            static_cast<std::uint8_t>(deflate[last_block_bit >> 3] & ~(1u << (last_block_bit & 7)));
        if (end_bit & 7)
            deflate[end_bit >> 3] = static_cast<std::uint8_t>(deflate[end_bit >> 3] & ((1u << (end_bit & 7)) - 1));
    }
    const std::size_t whole_bytes = (end_bit + 7) / 8;
    std::memset(deflate + whole_bytes, 0, zero_block_bound(zeros));
    BitWriter bits(deflate, end_bit);
    zero_block(bits, zeros);
    std::size_t total = 2 + bits.bytes();

    // The Adler-32 of the data, then of the zeros: its sum of bytes stays, the sum of sums grows by
    // that sum for each.
    const std::uint32_t adler = libdeflate_adler32(1, data, size);
    const std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const auto sum = static_cast<std::uint32_t>((b + zeros % 65521 * a) % 65521 << 16 | a);
    for (int i = 0; i < 4; ++i) out[total++] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    return total;
}

}  // namespace host
