// The zlib stream of a picture's rows that end in a run of zeros: the screen below a picture that
// does not fill it. The rows above the run are libdeflate's; the run is a block of this file's own,
// put after libdeflate's last one.
//
// libdeflate takes as long over a byte inside a run as over a byte of a picture (each is entered in
// its match finder), so a screen's empty half cost a snapshot as much as a small picture; a run of
// zeros coded here costs nothing. And the picture's blocks come out smaller without the run, their
// codes fitted to the picture alone: enough that a lower level of libdeflate makes files as small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_compressor;

namespace host {

// The zlib stream of `size` bytes of data followed by `zeros` (at least 1) zero bytes, into out (made
// larger when out_size is short of what it may take): the data by compressor c, made at `level`
// (which the stream's header tells), the zeros in a block of their own. Gives the stream's size, 0
// when it could not be made (c is null, or its stream could not be read).
std::size_t zlib_with_zeros(libdeflate_compressor* c, int level, const std::uint8_t* data, std::size_t size,
                            std::size_t zeros, std::unique_ptr<std::uint8_t[]>& out, std::size_t& out_size);

// Where a raw DEFLATE stream of `size` bytes ends: the bit of its last block's header that says it
// is the last (last_block_bit), and the bit after that block's end code (end_bit), counted from the
// stream's first bit. False when the bytes hold no whole DEFLATE stream.
bool deflate_end(const std::uint8_t* stream, std::size_t size, std::size_t& last_block_bit, std::size_t& end_bit);

}  // namespace host
