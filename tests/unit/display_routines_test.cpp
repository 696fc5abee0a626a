// The viewer's display routines: their exact access sequences and the
// effects the views rely on.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "support.h"
#include "viewer/kalve.h"
#include "viewer/plot_pixel.h"

namespace {

using platform::PortAccess;

// GoogleTest builds a fresh fixture for every test, so each one starts with its own machine and no
// drawing or palette state carries over. `vga` refers into `machine` and is bound when the fixture
// is constructed, so it has to stay declared after it.
class DisplayRoutines : public ::testing::Test {
protected:
    void run(const std::function<void()>& body) { test::on_machine(machine, body); }
    // Recording is on only while `body` runs, and it is switched off before `trace` is returned
    // because the machine holds a pointer to that local. Set-up whose accesses must stay out of
    // the expected list, such as a mode set, goes in a separate `run` first.
    std::vector<PortAccess> traced(const std::function<void()>& body) {
        std::vector<PortAccess> trace;
        run([&] {
            machine.trace_accesses(&trace);
            body();
            machine.trace_accesses(nullptr);
        });
        return trace;
    }
    platform::Machine machine{test::quiet_devices()};
    vga::Vga& vga = machine.vga();
};

// The last argument is the interrupt state recorded with the access, so an expected sequence also
// fixes which accesses happen with interrupts off.
PortAccess out(std::uint16_t port, std::uint8_t v, bool interrupts) { return {PortAccess::out, port, v, interrupts}; }
PortAccess in(std::uint16_t port, std::uint8_t v, bool interrupts) { return {PortAccess::in, port, v, interrupts}; }

TEST_F(DisplayRoutines, plot_pixel_offsets_and_masks_on_row_479) {
    struct Case {
        std::uint16_t x;
        std::uint16_t offset;
        std::uint8_t mask;
    };
    // A row takes 80 bytes, so the offset is 479 * 80 + x / 8 and the mask is 80h shifted right by
    // x % 8. For x = 639 that is 38320 + 79 = 38399 with mask 01h. The cases take both ends of a
    // byte and both ends of the row.
    for (const Case& c : {Case{0, 38320, 0x80}, Case{7, 38320, 0x01}, Case{8, 38321, 0x80}, Case{639, 38399, 0x01}}) {
        // Setting the mode again clears the pixel of the previous case, which would otherwise be
        // counted in `others`.
        run([] { kalve::set_video_mode(0x12); });
        const auto trace = traced([&] { kalve::plot_pixel(0x1F, c.x, 479); });
        // On a VGA, graphics register 5 set to 2 selects write mode 2, where the low four bits of
        // the written byte go to the four planes, and register 8 limits the change to one bit. The
        // memory read must come before the write: it loads the latches that supply the seven
        // masked pixels. It returns 0 because the screen is still empty.
        const std::vector<PortAccess> expected = {
            out(pc::port::graphics_index, 0x03, true),
            out(pc::port::graphics_data, 0x00, true),
            out(pc::port::graphics_index, 0x04, true),
            out(pc::port::graphics_data, 0x00, true),
            out(pc::port::graphics_index, 0x05, true),
            out(pc::port::graphics_data, 0x02, true),
            out(pc::port::graphics_index, 0x08, true),
            out(pc::port::graphics_data, c.mask, true),
            {PortAccess::memory_read, c.offset, 0x00, true},
            {PortAccess::memory_write, c.offset, 0x0F, true},
        };
        EXPECT_EQ(trace, expected) << "x = " << c.x;
        EXPECT_EQ(vga.pixel_value(c.x, 479), 0x0F);  // colour 1Fh draws 0Fh
        int others = 0;
        for (int x = 0; x < 640; ++x) others += x != c.x && vga.pixel_value(x, 479) != 0;
        EXPECT_EQ(others, 0);
    }
}

// Pixels 8, 9 and 15 share byte 1 of the row, under masks 80h, 40h and 01h, so each plot has to
// preserve what the earlier ones left there.
TEST_F(DisplayRoutines, neighbours_in_one_byte_keep_their_colours) {
    run([&] {
        kalve::set_video_mode(0x12);
        kalve::plot_pixel(0x0A, 8, 3);
        kalve::plot_pixel(0x05, 9, 3);
        kalve::plot_pixel(0x0F, 15, 3);
        EXPECT_EQ(vga.pixel_value(8, 3), 0x0A);
        EXPECT_EQ(vga.pixel_value(9, 3), 0x05);
        EXPECT_EQ(vga.pixel_value(15, 3), 0x0F);
        // Drawing colour 0 over colour 5 must clear the planes already set; a plot that only added
        // bits would leave 5.
        kalve::plot_pixel(0x00, 9, 3);
        EXPECT_EQ(vga.pixel_value(8, 3), 0x0A);
        EXPECT_EQ(vga.pixel_value(9, 3), 0x00);
    });
}

TEST_F(DisplayRoutines, set_palette_register_sequence_and_screen_on) {
    run([] { kalve::set_video_mode(0x12); });
    const auto trace = traced([] { kalve::set_palette_register(5, 9); });
    // Reading input status 1 makes the attribute controller take its next write as an index. Index
    // 05h has bit 5 clear, which cuts the display off from the palette, so the closing 20h is
    // needed to turn the screen on again. The status values depend on the moment of reading and
    // are copied from the trace itself.
    const std::vector<PortAccess> expected = {
        in(pc::port::input_status_1, trace.at(0).value, false), out(pc::port::attribute_controller, 0x05, false), out(pc::port::attribute_controller, 0x09, false),
        in(pc::port::input_status_1, trace.at(3).value, false), out(pc::port::attribute_controller, 0x20, false),
    };
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(vga.blanked());
    EXPECT_EQ(vga.attribute().palette(5), 9);
    EXPECT_TRUE(machine.interrupts_enabled());
}

TEST_F(DisplayRoutines, set_dac_entry_sequence) {
    const auto trace = traced([] {
        pc::disable_interrupts();  // enabled on return whatever the state on entry
        kalve::set_dac_entry(0x1FE, 1, 2, 3);
    });
    // The index 1FEh is cut to its low byte, FEh. The three data writes then follow in the order
    // red, green, blue.
    const std::vector<PortAccess> expected = {out(pc::port::dac_write_index, 0xFE, false), out(pc::port::dac_data, 1, false), out(pc::port::dac_data, 2, false),
                                              out(pc::port::dac_data, 3, false)};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(vga.dac().entry(0xFE), (vga::DacColour{1, 2, 3}));
    EXPECT_TRUE(machine.interrupts_enabled());
}

TEST_F(DisplayRoutines, begin_view_state_then_dac_load_recolours_drawn_pixels) {
    run([&] {
        kalve::set_video_mode(0x12);
        // With palette register i holding i, colour 5 is looked up in DAC entry 5, the one
        // reloaded below.
        for (std::uint8_t i = 0; i < 16; ++i) kalve::set_palette_register(i, i);
        for (int y = 0; y < 480; y += 37)
            for (int x = 0; x < 640; x += 13) ASSERT_EQ(vga.pixel_value(x, y), 0);  // cleared by the mode set
        kalve::plot_pixel(5, 100, 50);
        EXPECT_EQ(vga.pixel(100, 50), (vga::Rgb{0xAA, 0x00, 0xAA}));  // the BIOS colour of entry 5
        // DAC levels run from 0 to 63, so 63 shows as FFh. The pixel at (100, 50) changes without
        // being redrawn, because video memory holds the colour number and not the colour.
        kalve::set_dac_entry(5, 63, 0, 0);
        EXPECT_EQ(vga.pixel(100, 50), (vga::Rgb{0xFF, 0x00, 0x00}));
        kalve::plot_pixel(5, 101, 50);
        EXPECT_EQ(vga.pixel(101, 50), (vga::Rgb{0xFF, 0x00, 0x00}));
        EXPECT_FALSE(vga.blanked());
    });
}

}  // namespace
