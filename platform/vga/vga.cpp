#include "platform/vga/vga.h"

#include <cstring>
#include <utility>

namespace vga {

namespace {
constexpr std::uint8_t retrace_bits = pc::input_status::vertical_retrace | pc::input_status::display_disabled;
}  // namespace

Vga::Vga(std::unique_ptr<PlaneMemory> memory) : memory_(std::move(memory)) { load_mode(mode_03h, true); }

std::uint8_t Vga::read_port(std::uint16_t port) {
    using namespace pc::port;
    switch (port) {
    case attribute_controller: return attribute_.read_index();
    case attribute_data_read: return attribute_.read_data();
    case misc_output_read: return misc_output_;
    case sequencer_index: return sequencer_.read_index();
    case sequencer_data: return sequencer_.read_data();
    case dac_pel_mask: return dac_.pel_mask();
    case dac_read_index: return dac_.read_state();
    case dac_write_index: return dac_.read_write_index();
    case dac_data: return dac_.read_data();
    case graphics_index: return graphics_.read_index();
    case graphics_data: return graphics_.read_data();
    case input_status_1:
        attribute_.reset_flip_flop();
        input_status_ ^= retrace_bits;  // so that a program polling for retrace sees it come and go
        return input_status_;
    default: ++ignored_ports_; return 0xFF;
    }
}

void Vga::write_other_port(std::uint16_t port, std::uint8_t value) {
    using namespace pc::port;
    switch (port) {
    case attribute_controller: attribute_.write(value); break;
    case misc_output_write: misc_output_ = value; break;
    case sequencer_index: sequencer_.write_index(value); break;
    case sequencer_data: sequencer_.write_data(value); break;
    case dac_pel_mask: dac_.write_pel_mask(value); break;
    case dac_read_index: dac_.write_read_index(value); break;
    case dac_write_index: dac_.write_write_index(value); break;
    case dac_data: dac_.write_data(value); break;
    default: ++ignored_ports_; break;
    }
}

namespace {

// How a graphics screen keeps its pixels in the planes' words (a word is the four planes at one
// offset, see VideoMemory): the word that holds pixel (x, y), the value of each of its pixels from the
// left, and the word as a palette PNG row's bytes. Every walk over the screen goes through one: the
// mode set's clear, pixel, scan_out and the packed rows; a new kind of screen is a layout and its
// case in on_layout.

// Mode 12h: a line is width / 8 offsets; a word holds eight pixels, the leftmost in bit 7 of each
// plane, plane k giving bit k of a pixel's value.
struct PlanarLayout {
    static constexpr int pixels_per_word = 8, bits_per_pixel = 4;
    static constexpr bool chain4 = false;
    static std::uint32_t offsets(int width, int height) { return static_cast<std::uint32_t>(width / 8 * height); }
    static std::uint16_t offset(int x, int y, int width) { return static_cast<std::uint16_t>(y * (width / 8) + x / 8); }
    static std::uint8_t pixel(std::uint32_t planes, int j) {
        const int bit = 7 - j;
        return static_cast<std::uint8_t>((planes >> bit & 1) | (planes >> (bit + 7) & 2) | (planes >> (bit + 14) & 4) |
                                         (planes >> (bit + 21) & 8));
    }
    // Two pixels a byte, the left one in the high nibble: each plane's byte through nibble_pack.
    static std::uint32_t packed(std::uint32_t planes) {
        if (!planes) return 0;  // the black of a screen's margins and of the rows below a picture
        return nibble_pack[planes & 0xFF] | nibble_pack[planes >> 8 & 0xFF] << 1 |
               nibble_pack[planes >> 16 & 0xFF] << 2 | nibble_pack[planes >> 24] << 3;
    }

    // A plane's byte of eight pixels (the leftmost in bit 7) spread to where its bits go when the
    // eight are packed two to a byte, leftmost in the high nibble: pixel j's bit lands at
    // 8 * (j / 2) + 4 for an even j, 8 * (j / 2) for an odd one. Shifted by k, it is plane k's share
    // of the four bytes.
    static constexpr std::array<std::uint32_t, 256> nibble_pack = [] {
        std::array<std::uint32_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            for (int j = 0; j < 8; ++j)
                if (b >> (7 - j) & 1) t[b] |= 1u << (8 * (j / 2) + (j % 2 == 0 ? 4 : 0));
        return t;
    }();
};

// Mode 13h: chain-4, a byte a pixel at CPU address y * width + x; address a is byte a & 3 of the
// word at a & ~3, so the words in order are the pixels in order.
struct ChainedLayout {
    static constexpr int pixels_per_word = 4, bits_per_pixel = 8;
    static constexpr bool chain4 = true;
    static std::uint32_t offsets(int width, int height) { return static_cast<std::uint32_t>(width * height); }
    static std::uint16_t offset(int x, int y, int width) { return static_cast<std::uint16_t>((y * width + x) & ~3); }
    static std::uint8_t pixel(std::uint32_t word, int j) { return static_cast<std::uint8_t>(word >> (8 * j)); }
    static std::uint32_t packed(std::uint32_t word) { return word; }
};

// Calls f with the layout of a graphics screen of this kind. A text screen is not walked (graphics()
// says which it is); it is taken as planar.
template <class F>
auto on_layout(ScreenKind kind, F f) {
    switch (kind) {
    case ScreenKind::chained: return f(ChainedLayout{});
    case ScreenKind::planar:
    case ScreenKind::text: break;
    }
    return f(PlanarLayout{});
}

// Calls each with the words of row y, from the left.
template <class Layout, class Each>
void for_each_word(const VideoMemory& memory, Layout, int width, int y, Each each) {
    for (int x = 0; x < width; x += Layout::pixels_per_word) each(memory.planes_at(Layout::offset(x, y, width)));
}

}  // namespace

void Vga::load_mode(const ModeTable& table, bool clear_memory) {
    misc_output_ = table.misc_output;
    sequencer_.load(table.sequencer);
    graphics_.load(table.graphics);
    attribute_.load(table.attribute);
    dac_.load(table.dac, table.dac_entries);
    timing_ = {table.kind, table.width, table.height};
    if (!clear_memory) return;
    if (table.kind == ScreenKind::text) {
        constexpr std::uint32_t text_plane_bytes = 0x4000;
        memory_.fill_text(' ', 0x07, text_plane_bytes);  // blanks, light grey on black
        return;
    }
    on_layout(table.kind,
              [&](auto layout) { memory_.clear(layout.offsets(table.width, table.height), layout.chain4); });
}

std::uint8_t Vga::pixel_value(int x, int y) const {
    return on_layout(timing_.kind, [&](auto layout) {
        return layout.pixel(memory_.planes_at(layout.offset(x, y, width())), x % layout.pixels_per_word);
    });
}

std::uint8_t Vga::dac_index(std::uint8_t pixel) const {
    const AttributeController& ac = attribute_;
    std::uint8_t index;
    if (ac.eight_bit_colour()) {
        index = pixel;  // the attribute palette is bypassed
    } else {
        const std::uint8_t v = ac.palette(pixel & ac.colour_plane_enable());
        if (ac.p54s())
            index = static_cast<std::uint8_t>((v & 0x0F) | ac.colour_select_5_4() << 4 | ac.colour_select_7_6() << 6);
        else
            index = static_cast<std::uint8_t>((v & 0x3F) | ac.colour_select_7_6() << 6);
    }
    return index & dac_.pel_mask();
}

Rgb Vga::pixel(int x, int y) const {
    if (blanked()) return {0, 0, 0};
    return to_rgb(dac_.entry(dac_index(pixel_value(x, y))));
}

void Vga::screen_colours(std::array<Rgb, 256>& colours) const {
    colours.fill(Rgb{0, 0, 0});
    if (blanked()) return;
    for (int v = 0; v < 256; ++v) colours[v] = to_rgb(dac_.entry(dac_index(static_cast<std::uint8_t>(v))));
}

int Vga::packed_colours(std::array<Rgb, 256>& colours) const {
    screen_colours(colours);
    if (!graphics()) return 0;
    return on_layout(timing_.kind, [](auto layout) { return layout.bits_per_pixel; });
}

// A word's pixels are four bytes of the row, stored as one (byte k of a word is its byte k in memory,
// as for the planes).
void Vga::scan_out_packed_row(int y, std::uint8_t* out) const {
    on_layout(timing_.kind, [&](auto layout) {
        using Layout = decltype(layout);
        static_assert(Layout::pixels_per_word * Layout::bits_per_pixel == 32, "a word packs into four bytes");
        for_each_word(memory_, layout, width(), y, [&](std::uint32_t word) {
            const std::uint32_t packed = layout.packed(word);
            std::memcpy(out, &packed, sizeof packed);
            out += sizeof packed;
        });
    });
}

int Vga::scan_out_packed(std::vector<std::uint8_t>& rows, std::array<Rgb, 256>& colours) const {
    const int bits = packed_colours(colours);
    rows.clear();
    if (bits == 0) return 0;
    const std::size_t row_bytes = static_cast<std::size_t>(width()) * bits / 8;
    rows.resize(row_bytes * height());
    for (int y = 0; y < height(); ++y) scan_out_packed_row(y, rows.data() + y * row_bytes);
    return bits;
}

void Vga::scan_out(std::vector<Rgb>& frame) const {
    frame.assign(static_cast<std::size_t>(width()) * height(), Rgb{0, 0, 0});
    if (!graphics() || blanked()) return;
    std::array<Rgb, 256> colours;
    screen_colours(colours);
    Rgb* out = frame.data();
    on_layout(timing_.kind, [&](auto layout) {
        for (int y = 0; y < height(); ++y)
            for_each_word(memory_, layout, width(), y, [&](std::uint32_t word) {
                for (int j = 0; j < layout.pixels_per_word; ++j) *out++ = colours[layout.pixel(word, j)];
            });
    });
}

}  // namespace vga
