#include "platform/vga/vga.h"

#include <cstring>

namespace vga {

namespace {
constexpr std::uint8_t retrace_bits = 0x09;  // b3 vertical retrace, b0 display disabled
}  // namespace

Vga::Vga(PlaneMemory& memory) : memory_(memory) { load_mode(mode_03h, true); }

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
    } else {
        const bool chained = table.kind == ScreenKind::chained;
        memory_.clear(chained ? table.width * table.height : table.width / 8 * table.height, chained);
    }
}

std::uint8_t Vga::pixel_value(int x, int y) const {
    if (timing_.kind == ScreenKind::chained) return memory_.chained_byte(static_cast<std::uint16_t>(y * width() + x));
    const std::uint32_t planes = memory_.planes_at(static_cast<std::uint16_t>(y * (width() / 8) + x / 8));
    const int bit = 7 - x % 8;
    return static_cast<std::uint8_t>((planes >> bit & 1) | (planes >> (bit + 7) & 2) | (planes >> (bit + 14) & 4) |
                                     (planes >> (bit + 21) & 8));
}

std::uint8_t Vga::dac_index(std::uint8_t pixel) const {
    const AttributeController& ac = attribute_;
    std::uint8_t index;
    if (ac.mode_control() & AttributeController::mode_8bit_colour) {
        index = pixel;  // the attribute palette is bypassed
    } else {
        const std::uint8_t v = ac.palette(pixel & ac.colour_plane_enable());
        if (ac.mode_control() & AttributeController::mode_p54s)
            index = static_cast<std::uint8_t>((v & 0x0F) | (ac.colour_select() & 0x0F) << 4);
        else
            index = static_cast<std::uint8_t>((v & 0x3F) | (ac.colour_select() & 0x0C) << 4);
    }
    return index & dac_.pel_mask();
}

Rgb Vga::pixel(int x, int y) const {
    if (blanked()) return {0, 0, 0};
    return to_rgb(dac_.entry(dac_index(pixel_value(x, y))));
}

// Calls emit with what memory holds for each pixel, row by row: the one walk of both scan-outs.
template <class Emit>
void Vga::for_each_pixel_value(Emit emit) const {
    if (timing_.kind == ScreenKind::chained) {
        for (int a = 0; a < width() * height(); ++a) emit(memory_.chained_byte(static_cast<std::uint16_t>(a)));
        return;
    }
    const int line_bytes = width() / 8;
    for (int y = 0; y < height(); ++y) {
        for (int c = 0; c < line_bytes; ++c) {
            const std::uint32_t planes = memory_.planes_at(static_cast<std::uint16_t>(y * line_bytes + c));
            for (int bit = 7; bit >= 0; --bit)
                emit(static_cast<std::uint8_t>((planes >> bit & 1) | (planes >> (bit + 7) & 2) |
                                               (planes >> (bit + 14) & 4) | (planes >> (bit + 21) & 8)));
        }
    }
}

void Vga::screen_colours(std::array<Rgb, 256>& colours) const {
    colours.fill(Rgb{0, 0, 0});
    if (blanked()) return;
    for (int v = 0; v < 256; ++v) colours[v] = to_rgb(dac_.entry(dac_index(static_cast<std::uint8_t>(v))));
}

namespace {

// A plane's byte of eight pixels (the leftmost in bit 7) spread to where its bits go when the eight
// are packed two to a byte, leftmost in the high nibble: pixel j's bit lands at 8 * (j / 2) + 4 for
// an even j, 8 * (j / 2) for an odd one. Shifted by k, it is plane k's share of the four bytes.
constexpr std::array<std::uint32_t, 256> nibble_pack = [] {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
            if (b >> (7 - j) & 1) t[b] |= 1u << (8 * (j / 2) + (j % 2 == 0 ? 4 : 0));
    return t;
}();

}  // namespace

int Vga::packed_colours(std::array<Rgb, 256>& colours) const {
    screen_colours(colours);
    if (!graphics()) return 0;
    return timing_.kind == ScreenKind::chained ? 8 : 4;
}

// Four bytes of a row at a time, each group as one store (byte k of a word is its byte k in memory,
// as for the planes).
void Vga::scan_out_packed_row(int y, std::uint8_t* out) const {
    if (timing_.kind == ScreenKind::chained) {  // pixel a is byte a & 3 of the word at a & ~3: the words in order
        for (int a = y * width(); a < (y + 1) * width(); a += 4, out += 4) {
            const std::uint32_t w = memory_.planes_at(static_cast<std::uint16_t>(a));
            std::memcpy(out, &w, sizeof w);
        }
        return;
    }
    const int line_bytes = width() / 8;
    for (int offset = y * line_bytes; offset < (y + 1) * line_bytes; ++offset, out += 4) {
        const std::uint32_t w = memory_.planes_at(static_cast<std::uint16_t>(offset));
        const std::uint32_t packed = nibble_pack[w & 0xFF] | nibble_pack[w >> 8 & 0xFF] << 1 |
                                     nibble_pack[w >> 16 & 0xFF] << 2 | nibble_pack[w >> 24] << 3;
        std::memcpy(out, &packed, sizeof packed);
    }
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
    for_each_pixel_value([&](std::uint8_t v) { *out++ = colours[v]; });
}

}  // namespace vga
