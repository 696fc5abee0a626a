// The VGA: its units wired to the I/O ports and to the display memory window
// at A000h, and scan-out, which turns the state into the picture a monitor shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hardware.h"
#include "platform/vga/attribute_controller.h"
#include "platform/vga/dac.h"
#include "platform/vga/graphics_controller.h"
#include "platform/vga/mode_tables.h"
#include "platform/vga/sequencer.h"
#include "platform/vga/video_memory.h"

namespace vga {

struct Rgb {
    std::uint8_t red, green, blue;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// A 6-bit DAC intensity as an 8-bit one: the bits repeated, so 63 is 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }
constexpr Rgb to_rgb(DacColour c) { return {dac_to_8bit(c.red), dac_to_8bit(c.green), dac_to_8bit(c.blue)}; }

class Vga {
public:
    explicit Vga(std::unique_ptr<PlaneMemory> memory = nullptr);  // none: the heap's

    // The ports are decoded here, once; the units see only index and data.
    std::uint8_t read_port(std::uint16_t port);
    [[gnu::always_inline]] void write_port(std::uint16_t port, std::uint8_t value) {
        if (port == pc::port::graphics_data)  // the hot one: four for every mode-12h pixel
            graphics_.write_data(value);
        else if (port == pc::port::graphics_index)
            graphics_.write_index(value);
        else
            write_other_port(port, value);
    }

    // An index port and its data port in one (a 16-bit OUT): the graphics controller's is the hot one.
    [[gnu::always_inline]] void write_port_pair(std::uint16_t port, std::uint8_t first, std::uint8_t second) {
        if (port == pc::port::graphics_index) {
            graphics_.write_index(first);
            graphics_.write_data(second);
            return;
        }
        write_port(port, first);
        write_port(static_cast<std::uint16_t>(port + 1), second);
    }

    [[gnu::always_inline]] std::uint8_t read_memory(std::uint16_t offset) { return memory_.cpu_read(offset, graphics_, sequencer_); }
    [[gnu::always_inline]] void write_memory(std::uint16_t offset, std::uint8_t value) {
        memory_.cpu_write(offset, value, graphics_, sequencer_);
    }

    // The register part of a BIOS mode set.
    void load_mode(const ModeTable& table, bool clear_memory);

    // Scan-out. A text screen or a blanked one is not rendered: graphics()
    // says whether there is a picture, blanked() whether it shows black.
    bool graphics() const { return timing_.kind != ScreenKind::text; }
    bool blanked() const { return !attribute_.palette_address_source(); }
    int width() const { return timing_.width; }
    int height() const { return timing_.height; }
    Rgb pixel(int x, int y) const;
    std::uint8_t pixel_value(int x, int y) const;  // what the memory holds, before the palette
    void scan_out(std::vector<Rgb>& frame) const;  // width() * height(), row by row
    // The same picture as what memory holds for each pixel and the colour each such value shows,
    // packed as a palette PNG's rows: 4 bits a pixel in mode 12h (the left pixel in the high nibble),
    // a byte in mode 13h. Gives the bits per pixel (0 for a text screen, with no rows).
    int scan_out_packed(std::vector<std::uint8_t>& rows, std::array<Rgb, 256>& colours) const;
    // The same a row at a time: the colours and the bits per pixel (0 for a text screen), then row y
    // into out, width() * bits / 8 bytes.
    int packed_colours(std::array<Rgb, 256>& colours) const;
    void scan_out_packed_row(int y, std::uint8_t* out) const;

    const AttributeController& attribute() const { return attribute_; }
    const Dac& dac() const { return dac_; }
    const GraphicsController& graphics_controller() const { return graphics_; }
    const Sequencer& sequencer() const { return sequencer_; }
    const VideoMemory& memory() const { return memory_; }
    unsigned ignored_port_accesses() const { return ignored_ports_; }

private:
    struct Timing {
        ScreenKind kind = ScreenKind::text;
        std::uint16_t width = 0, height = 0;
    };

    std::uint8_t dac_index(std::uint8_t pixel) const;
    void screen_colours(std::array<Rgb, 256>& colours) const;
    [[gnu::noinline]] void write_other_port(std::uint16_t port, std::uint8_t value);

    AttributeController attribute_;
    Dac dac_;
    GraphicsController graphics_;
    Sequencer sequencer_;
    VideoMemory memory_;
    Timing timing_;
    std::uint8_t misc_output_ = 0;
    std::uint8_t input_status_ = 0;
    unsigned ignored_ports_ = 0;
};

}  // namespace vga
