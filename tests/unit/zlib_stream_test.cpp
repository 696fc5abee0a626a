// A zlib stream of data and a run of zeros, read back by zlib: libdeflate's blocks of every kind
// (stored for noise, fixed codes for a few bytes, dynamic codes, long codes), each run length about
// the 258 bytes of DEFLATE's longest copy; and the end of a stream found, or refused where there is
// no whole stream.
#include "platform/host/core/zlib_stream.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream inflated by zlib: exactly `size` bytes, the whole stream taken, its check right; else empty.
Bytes inflated(const std::uint8_t* stream, std::size_t stream_size, std::size_t size) {
    Bytes out(size + 1);
    uLongf out_size = out.size();
    uLong in_size = stream_size;
    if (uncompress2(out.data(), &out_size, stream, &in_size) != Z_OK || out_size != size || in_size != stream_size)
        return {};
    out.resize(size);
    return out;
}

struct Data {
    const char* name;
    Bytes bytes;
};

std::vector<Data> data_of_each_kind() {
    std::mt19937 random(5);
    Data noise{"noise", Bytes(70000)}, photo{"photo", Bytes(60000)}, skewed{"skewed", Bytes(50000)};
    for (auto& b : noise.bytes) b = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < photo.bytes.size(); ++i)  // runs and noise, like a picture's rows
        photo.bytes[i] = static_cast<std::uint8_t>(random() % 3 ? i / 7 % 16 * 17 : random());
    for (auto& b : skewed.bytes) {  // some bytes far rarer than others: codes longer than 10 bits
        const auto r = static_cast<std::uint32_t>(random() % 100000);
        b = static_cast<std::uint8_t>(r < 90000 ? r % 4 : r % 251);
    }
    const std::string text = "the rows above";
    return {{"none", {}},
            {"one byte", {0x5A}},
            {"a few bytes", Bytes(text.begin(), text.end())},
            {"a zero", {0}},
            noise,
            photo,
            skewed};
}

}  // namespace

TEST(ZlibStream, data_and_zeros_inflate_to_themselves) {
    const std::size_t runs[] = {1, 2, 3, 4, 258, 259, 260, 261, 262, 516, 517, 1000, 321 * 268};
    for (const Data& d : data_of_each_kind()) {
        for (int level : {1, 2, 5, 6, 9, 12}) {
            std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
                libdeflate_alloc_compressor(level), libdeflate_free_compressor);
            ASSERT_TRUE(c);
            std::unique_ptr<std::uint8_t[]> out;
            std::size_t out_size = 0;
            for (std::size_t zeros : runs) {
                SCOPED_TRACE(std::string(d.name) + ", level " + std::to_string(level) + ", " + std::to_string(zeros) +
                             " zeros");
                const std::size_t size =
                    host::zlib_with_zeros(c.get(), level, d.bytes.data(), d.bytes.size(), zeros, out, out_size);
                ASSERT_GT(size, 0u);
                Bytes expected = d.bytes;
                expected.resize(d.bytes.size() + zeros);
                EXPECT_EQ(inflated(out.get(), size, expected.size()), expected);
                // The zeros cost next to nothing: two bits for each 258.
                const std::size_t alone =
                    libdeflate_zlib_compress(c.get(), d.bytes.data(), d.bytes.size(), out.get(), out_size);
                EXPECT_LE(size, alone + zeros / 1032 + 40);
            }
        }
    }
}

TEST(ZlibStream, the_end_of_a_stream_is_found_or_refused) {
    for (const Data& d : data_of_each_kind()) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(6),
                                                                                   libdeflate_free_compressor);
        Bytes stream(libdeflate_deflate_compress_bound(c.get(), d.bytes.size()));
        stream.resize(
            libdeflate_deflate_compress(c.get(), d.bytes.data(), d.bytes.size(), stream.data(), stream.size()));
        std::size_t last = 0, end = 0;
        ASSERT_TRUE(host::deflate_end(stream.data(), stream.size(), last, end));
        EXPECT_LT(last, end);
        EXPECT_EQ((end + 7) / 8, stream.size());           // the stream's bytes, up to its padding
        EXPECT_EQ(stream[last / 8] >> (last % 8) & 1, 1);  // the bit that says "the last block"
        // Cut short anywhere, it is no stream (what is read past the end are zeros of none).
        for (std::size_t cut = 0; cut < stream.size(); cut += 1 + cut / 8)
            EXPECT_FALSE(host::deflate_end(stream.data(), cut, last, end)) << "cut to " << cut << " bytes";
    }
    // Bytes of no stream are refused, whatever they hold, without reading past them.
    std::mt19937 random(3);
    for (int k = 0; k < 2000; ++k) {
        Bytes junk(1 + random() % 64);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        std::size_t last = 0, end = 0;
        if (host::deflate_end(junk.data(), junk.size(), last, end)) {
            EXPECT_LE(end, 8 * junk.size());
        }
    }
}
