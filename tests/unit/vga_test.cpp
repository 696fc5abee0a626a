// The VGA units on their own and wired to the ports: flip-flop, DAC
// auto-increment, the write and read modes through the latches, chain-4,
// BIOS mode sets and scan-out.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "support.h"

namespace {

using vga::Vga;

// Asks the BIOS for a mode through INT 10h. Bit 7 of al is not part of the mode number: it asks
// for display memory to be kept. Call it inside run, as the port and memory helpers are.
void set_mode(std::uint8_t al) {
    pc::VideoRegisters r;
    r.ah = pc::video_bios::set_mode;
    r.al = al;
    pc::int10(r);
}

// The answer comes back in the same register block, so al is read after the call.
std::uint8_t read_mode() {
    pc::VideoRegisters r;
    r.ah = pc::video_bios::read_mode;
    pc::int10(r);
    return r.al;
}

// Each test gets a fresh machine. Code that acts as a program, through ports, display memory and
// INT 10h, goes in run. The vga reference looks straight at the units, so a check through it does
// not move a flip-flop, an index or a latch.
class VgaTest : public ::testing::Test {
protected:
    void run(const std::function<void()>& body) { test::on_machine(machine, body); }
    platform::Machine machine{test::quiet_devices()};
    // Declared after machine, which must exist before this reference is taken from it.
    Vga& vga = machine.vga();
};

// No mode is set first: this is the state the machine comes up in.
TEST_F(VgaTest, machine_starts_in_text_mode) {
    run([] { EXPECT_EQ(read_mode(), 0x03); });
    EXPECT_FALSE(vga.graphics());
}

TEST_F(VgaTest, read_mode_reports_bit_7_of_the_last_mode_set) {
    run([] {
        // 92h is mode 12h with the keep-memory bit, and reads back as 92h, not 12h. The list ends
        // on 03h, the value the refused mode below must leave in place.
        for (const auto& [set, read] :
             {std::pair<int, int>{0x12, 0x12}, {0x92, 0x92}, {0x13, 0x13}, {0x83, 0x83}, {0x03, 0x03}}) {
            set_mode(static_cast<std::uint8_t>(set));
            EXPECT_EQ(read_mode(), read) << set;
        }
        set_mode(0x55);  // no such mode: nothing changes
        EXPECT_EQ(read_mode(), 0x03);
    });
}

TEST_F(VgaTest, mode_set_clears_memory_unless_bit_7) {
    run([&] {
        set_mode(0x13);
        pc::write_display(1234, 0x77);
        // 93h is mode 13h with bit 7 set, so the byte written before it survives. The plain 13h
        // that follows wipes it.
        set_mode(0x93);
        EXPECT_EQ(pc::read_display(1234), 0x77);
        set_mode(0x13);
        EXPECT_EQ(pc::read_display(1234), 0x00);
        // The last offset of each plane is checked, well past the 38400 bytes a plane needs for
        // 640x480.
        set_mode(0x12);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(vga.memory().plane_byte(k, 0xFFFF), 0);
    });
}

TEST_F(VgaTest, mode_sets_load_the_bios_registers_and_colours) {
    run([&] {
        set_mode(0x12);
        // The palette registers do not simply count up: colour 6 goes to DAC entry 14h and colour
        // 8 to 38h.
        EXPECT_EQ(vga.attribute().palette(6), 0x14);
        EXPECT_EQ(vga.attribute().palette(8), 0x38);
        EXPECT_EQ(vga.attribute().reg(pc::attribute_register::mode_control), 0x01);
        EXPECT_EQ(vga.sequencer().map_mask(), 0x0F);
        EXPECT_EQ(vga.graphics_controller().bit_mask(), 0xFF);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(vga.dac().entry(static_cast<std::uint8_t>(i)),
                      (vga::DacColour{test::bios_mode12h_colours[i][0], test::bios_mode12h_colours[i][1],
                                      test::bios_mode12h_colours[i][2]}));
        // Entry 63 is the last colour loaded for this mode and 64 the first left black, so the
        // pair pins the length of the table.
        EXPECT_EQ(vga.dac().entry(63), (vga::DacColour{0x3F, 0x3F, 0x3F}));
        EXPECT_EQ(vga.dac().entry(64), (vga::DacColour{0, 0, 0}));
        EXPECT_EQ(vga.dac().pel_mask(), 0xFF);
        EXPECT_FALSE(vga.blanked());

        set_mode(0x13);
        EXPECT_TRUE(vga.sequencer().chain4());
        EXPECT_EQ(vga.graphics_controller().reg(pc::graphics_register::graphics_mode), 0x40);
        // Here entry 6 itself is brown, since the 256-colour mode loads a different DAC table. The
        // other entries checked are samples along it: F7h still has a colour, F8h is black.
        EXPECT_EQ(vga.dac().entry(6), (vga::DacColour{0x2A, 0x15, 0x00}));
        EXPECT_EQ(vga.dac().entry(31), (vga::DacColour{0x3F, 0x3F, 0x3F}));
        EXPECT_EQ(vga.dac().entry(0x68), (vga::DacColour{0x00, 0x00, 0x1C}));
        EXPECT_EQ(vga.dac().entry(0xF7), (vga::DacColour{0x0B, 0x0C, 0x10}));
        EXPECT_EQ(vga.dac().entry(0xF8), (vga::DacColour{0, 0, 0}));
    });
}

TEST_F(VgaTest, attribute_flip_flop) {
    run([&] {
        // One port takes index and data in turn. Reading input status 1 makes the next write an
        // index, so the sequence starts from a known state.
        pc::inp(pc::port::input_status_1);
        pc::outp(pc::port::attribute_controller, 0x05);  // index 5, palette address source clear: blanked
        EXPECT_TRUE(vga.blanked());
        pc::outp(pc::port::attribute_controller, 0x2F);  // data
        EXPECT_EQ(vga.attribute().palette(5), 0x2F);
        pc::outp(pc::port::attribute_controller, 0x06);  // index again
        pc::inp(pc::port::input_status_1);         // back to the index state before the data came
        // Taken as an index because of the read just before. Without the reset 07h would have gone
        // into palette register 6, which is checked below to hold its 14h from the mode set.
        pc::outp(pc::port::attribute_controller, 0x07);
        pc::outp(pc::port::attribute_controller, 0x11);
        EXPECT_EQ(vga.attribute().palette(7), 0x11);
        EXPECT_EQ(vga.attribute().palette(6), 0x14);
        pc::inp(pc::port::input_status_1);
        // Index 0 with bit 5, the palette address source, set: the screen shows again, and the
        // next write is data for palette register 0.
        pc::outp(pc::port::attribute_controller, 0x20);
        EXPECT_FALSE(vga.blanked());
        pc::outp(pc::port::attribute_controller, 0x3F);  // palette registers are locked while the screen shows
        EXPECT_EQ(vga.attribute().palette(0), 0x00);
        EXPECT_EQ(vga.attribute().ignored_writes(), 1u);
        // The port reads back the index with bit 5 in it: 20h is index 0 with the screen on.
        EXPECT_EQ(pc::inp(pc::port::attribute_controller), 0x20);
    });
}

TEST_F(VgaTest, dac_index_auto_increments_after_blue_and_wraps) {
    run([&] {
        pc::outp(pc::port::dac_write_index, 0xFF);
        // The first three values complete entry FFh and the index wraps to 0. The 4 and 5 are red
        // and green of entry 0, held back until a blue arrives.
        for (int v : {1, 2, 3, 4, 5}) pc::outp(pc::port::dac_data, static_cast<std::uint8_t>(v));
        EXPECT_EQ(vga.dac().entry(0xFF), (vga::DacColour{1, 2, 3}));
        EXPECT_EQ(pc::inp(pc::port::dac_write_index), 0x00);
        EXPECT_EQ(vga.dac().entry(0x00), (vga::DacColour{0, 0, 0}));  // waits for its blue
        pc::outp(pc::port::dac_data, 0xFF);                                        // 6 bits kept
        EXPECT_EQ(vga.dac().entry(0x00), (vga::DacColour{4, 5, 0x3F}));
        // Reading steps through the entry in the same way: red, green and blue of FFh, then on to
        // the red of entry 0, which is 4.
        pc::outp(pc::port::dac_read_index, 0xFF);
        EXPECT_EQ(pc::inp(pc::port::dac_data), 1);
        EXPECT_EQ(pc::inp(pc::port::dac_data), 2);
        EXPECT_EQ(pc::inp(pc::port::dac_data), 3);
        EXPECT_EQ(pc::inp(pc::port::dac_data), 4);
    });
}

// Fills the four planes at one offset, through the map mask in write mode 0.
void fill_planes(std::uint16_t offset, std::array<std::uint8_t, 4> bytes) {
    for (std::uint8_t k = 0; k < 4; ++k) {
        // A word write puts the low byte in the index port and the high byte in the data port
        // after it. For plane 2 this is 0402h: register 2, the map mask, gets 4.
        pc::outpw(pc::port::sequencer_index, static_cast<std::uint16_t>((1 << k) << 8 | 0x02));
        // The byte arrives unchanged only with the graphics controller at its mode set values: no
        // set/reset, rotation or logic, and a bit mask of FFh.
        pc::write_display(offset, bytes[k]);
    }
    // Enables all four planes again, which later writes in the tests expect.
    pc::outpw(pc::port::sequencer_index, 0x0F02);
}

// Looks at the planes directly. A read through display memory would load the latches and depend on
// the read mode.
std::array<std::uint8_t, 4> planes_at(const Vga& v, std::uint16_t offset) {
    return {v.memory().plane_byte(0, offset), v.memory().plane_byte(1, offset), v.memory().plane_byte(2, offset),
            v.memory().plane_byte(3, offset)};
}

TEST_F(VgaTest, write_modes_through_the_latches) {
    using P = std::array<std::uint8_t, 4>;
    // One write to try: registers set on top of the defaults, the byte the processor writes, and
    // the four planes expected after it.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> graphics;  // 16-bit writes to 3CEh
        std::uint8_t cpu;
        P expected;
    };
    const P before{0xF0, 0x0F, 0xAA, 0x55};
    // In the first case colour 5 has planes 0 and 2 set and the bit mask 10h picks one pixel.
    // Plane 2 goes from AAh to BAh and plane 3 from 55h to 45h, while planes 0 and 1 already have
    // the right bit.
    const Case cases[] = {
        {"mode 2 sets one pixel, keeps seven", {0x0205, 0x1008}, 0x05, {0xF0, 0x0F, 0xBA, 0x45}},
        {"mode 2 colour 0", {0x0205, 0x8008}, 0x00, {0x70, 0x0F, 0x2A, 0x55}},
        {"mode 0 rotate 4", {0x0005, 0x0403}, 0x3C, {0xC3, 0xC3, 0xC3, 0xC3}},
        {"mode 0 set/reset on planes 0 and 3", {0x0005, 0x0900, 0x0901}, 0x00, {0xFF, 0x00, 0x00, 0xFF}},
        {"mode 0 XOR, half masked", {0x0005, 0x1803, 0x0F08}, 0xFF, {0xFF, 0x00, 0xA5, 0x5A}},
        {"mode 0 AND", {0x0005, 0x0803}, 0x3C, {0x30, 0x0C, 0x28, 0x14}},
        {"mode 0 OR", {0x0005, 0x1003}, 0x81, {0xF1, 0x8F, 0xAB, 0xD5}},
        {"mode 1 copies the latches", {0x0105, 0x0008}, 0x12, before},
        {"mode 3 set/reset through a rotated mask", {0x0305, 0x0600, 0x0103}, 0x06, {0xF0, 0x0F, 0xAB, 0x54}},
    };
    run([&] {
        set_mode(0x12);
        for (const Case& c : cases) {
            // Back to write mode 0 with set/reset off, no rotation or logic and a full bit mask.
            // Otherwise the previous case would spoil both the fill and this case.
            for (int r : {0x0005, 0x0000, 0x0001, 0x0003, 0xFF08}) pc::outpw(pc::port::graphics_index, static_cast<std::uint16_t>(r));
            fill_planes(100, before);
            pc::write_display(200, 0x00);  // a write elsewhere does not disturb the latches
            // The value read is not needed. The read must come after the fill, so that the latches
            // hold the bytes the write is to be mixed with.
            pc::read_display(100);         // loads the latches
            for (std::uint16_t r : c.graphics) pc::outpw(pc::port::graphics_index, r);
            // XOR, half masked, on plane 2: AAh ^ FFh = 55h, its low half joins the high half of
            // the latch, A5h. In mode 3 the byte 06h rotated right by 1 is the mask 03h. Set/reset
            // 6 sets those bits in planes 1 and 2 and clears them in 0 and 3, so AAh becomes ABh
            // and 55h becomes 54h.
            pc::write_display(100, c.cpu);
            EXPECT_EQ(planes_at(vga, 100), c.expected) << c.name;
        }
    });
}

// Written all over, in the new mode's picture and beyond it, in either mode: a clear leaves nothing.
TEST_F(VgaTest, mode_set_clears_all_of_memory) {
    run([&] {
        constexpr std::uint32_t step = 509;  // lands in every 4 KiB of memory
        set_mode(0x12);
        // The counter is 32 bits wide because a 16-bit one could not reach 10000h and the loop
        // would not end.
        for (std::uint32_t o = 0; o < 0x10000; o += step) fill_planes(static_cast<std::uint16_t>(o), {1, 2, 3, 4});
        set_mode(0x13);
        for (std::uint32_t o = 0; o < 0x10000; o += step)
            EXPECT_EQ(planes_at(vga, static_cast<std::uint16_t>(o)), (std::array<std::uint8_t, 4>{})) << o;
        // In mode 13h the picture takes 64000 addresses. The last step lands on 65152, beyond it.
        for (std::uint32_t a = 0; a < 0x10000; a += step) pc::write_display(static_cast<std::uint16_t>(a), 0x5A);
        set_mode(0x12);
        // Memory is looked at by chain-4 address although the mode is now planar, so the very
        // bytes written above are checked.
        for (std::uint32_t a = 0; a < 0x10000; a += step)
            EXPECT_EQ(vga.memory().chained_byte(static_cast<std::uint16_t>(a)), 0) << a;
    });
}

TEST_F(VgaTest, map_mask_guards_planes) {
    run([&] {
        // The mode set also clears memory, so planes 1 and 3 read 0 below unless the write leaks
        // into them.
        set_mode(0x12);
        pc::outpw(pc::port::sequencer_index, 0x0502);  // planes 0 and 2
        pc::write_display(7, 0xFF);
        EXPECT_EQ(planes_at(vga, 7), (std::array<std::uint8_t, 4>{0xFF, 0x00, 0xFF, 0x00}));
    });
}

TEST_F(VgaTest, read_modes) {
    run([&] {
        set_mode(0x12);
        fill_planes(9, {0x11, 0x22, 0x44, 0x88});
        for (std::uint8_t plane = 0; plane < 4; ++plane) {
            // Register 4 selects the plane to read: 0204h picks plane 2.
            pc::outpw(pc::port::graphics_index, static_cast<std::uint16_t>(plane << 8 | 0x04));
            EXPECT_EQ(pc::read_display(9), std::uint8_t(0x11 << plane));
            // The processor gets the one selected plane, but each read fills all four latches.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(vga.memory().latch(k), std::uint8_t(0x11 << k));
        }
        // Bit 3 of the mode register turns on colour compare: a read then returns a 1 for each
        // pixel whose planes match the compare colour.
        pc::outpw(pc::port::graphics_index, 0x0805);              // read mode 1
        pc::outpw(pc::port::graphics_index, 0x0402);              // colour compare: 4
        pc::outpw(pc::port::graphics_index, 0x0F07);              // every plane counts
        EXPECT_EQ(pc::read_display(9), 0x44);  // bits 2 and 6 hold colour 4
        pc::outpw(pc::port::graphics_index, 0x0007);              // no plane counts: every pixel matches
        EXPECT_EQ(pc::read_display(9), 0xFF);
    });
}

TEST_F(VgaTest, chain4_is_one_byte_a_pixel) {
    run([&] {
        set_mode(0x13);
        pc::write_display(0, 0x11);
        pc::write_display(1, 0x22);
        // The last pixel of the screen, address 63999.
        pc::write_display(320 * 199 + 319, 0xFF);
        EXPECT_EQ(vga.pixel_value(0, 0), 0x11);
        EXPECT_EQ(vga.pixel_value(1, 0), 0x22);
        EXPECT_EQ(vga.pixel_value(319, 199), 0xFF);
        EXPECT_EQ(pc::read_display(1), 0x22);
        EXPECT_EQ(vga.memory().plane_byte(1, 0), 0x22);            // address 1: plane 1
        EXPECT_EQ(vga.pixel(1, 0), (vga::Rgb{0x7D, 0x00, 0xFF}));  // default colour 22h: 1F,00,3F
        EXPECT_EQ(vga.memory().plane_byte(0, 4), 0x00);            // address 4: plane 0 at offset 4
        // The low two bits of an address choose its plane, and the rest are the offset. So address
        // 5 is plane 1 at offset 4: the write of 55h is dropped and reads back 0, while the 22h at
        // address 1 stays.
        pc::outpw(pc::port::sequencer_index, 0x0D02);               // map mask: plane 1 left out
        pc::write_display(4, 0x44);
        pc::write_display(5, 0x55);
        EXPECT_EQ(vga.memory().plane_byte(0, 4), 0x44);
        EXPECT_EQ(pc::read_display(5), 0x00);
        EXPECT_EQ(pc::read_display(1), 0x22);
    });
}

TEST_F(VgaTest, scan_out_of_a_planar_pixel) {
    run([&] {
        set_mode(0x12);
        // A row is 80 bytes, so this is the second byte of row 2. Bit 7 is its leftmost pixel, x =
        // 8, and planes 0 to 2 give 1 + 2 + 4.
        fill_planes(80 * 2 + 1, {0x80, 0x80, 0x80, 0x00});  // pixel (8, 2) = 7
        EXPECT_EQ(vga.pixel_value(8, 2), 7);
        EXPECT_EQ(vga.pixel(8, 2), (vga::Rgb{0xAA, 0xAA, 0xAA}));
        fill_planes(0, {0x80, 0x80, 0x00, 0x00});  // pixel (0, 0) = 3, (1, 0) = 0
        pc::outp(pc::port::dac_pel_mask, 0x01);                     // PEL mask keeps bit 0 of the DAC index
        // Colour 3 masked with 1 selects DAC entry 1, blue.
        EXPECT_EQ(vga.pixel(0, 0), (vga::Rgb{0x00, 0x00, 0xAA}));
        pc::outp(pc::port::dac_pel_mask, 0xFF);
        pc::inp(pc::port::input_status_1);
        // An index below 20h blanks the screen while the registers are changed. The write of 20h
        // at the end brings the picture back.
        pc::outp(pc::port::attribute_controller, 0x10);
        pc::outp(pc::port::attribute_controller, 0x81);  // P54S: DAC bits 5-4 from colour select
        pc::outp(pc::port::attribute_controller, 0x14);
        pc::outp(pc::port::attribute_controller, 0x01);
        pc::outp(pc::port::attribute_controller, 0x20);
        // Palette register 3 supplies the low four bits and colour select 1 the bits 5-4: 10h + 3
        // = 13h.
        EXPECT_EQ(vga.pixel(0, 0), vga::to_rgb(vga.dac().entry(0x13)));
        std::vector<vga::Rgb> frame;
        vga.scan_out(frame);
        ASSERT_EQ(frame.size(), 640u * 480u);
        // The frame is stored row after row from the top left, so pixel (8, 2) is at 2 * 640 + 8.
        EXPECT_EQ(frame[0], vga.pixel(0, 0));
        EXPECT_EQ(frame[2 * 640 + 8], vga.pixel(8, 2));
        pc::inp(pc::port::input_status_1);
        pc::outp(pc::port::attribute_controller, 0x00);  // blanked: black
        EXPECT_EQ(vga.pixel(8, 2), (vga::Rgb{0, 0, 0}));
    });
}

// Each register reads back what was written, in the bits it keeps: its fields put together again.
TEST_F(VgaTest, registers_read_back_their_fields) {
    // A unit reached through an index port and a data port. The position in kept is the register's
    // index.
    struct Unit {
        const char* name;
        std::uint16_t index_port, data_port;
        std::vector<std::uint8_t> kept;  // the bits each register keeps, by index
    };
    const Unit units[] = {
        {"sequencer", pc::port::sequencer_index, pc::port::sequencer_data, {0x03, 0x3D, 0x0F, 0x3F, 0x0E}},
        {"graphics",
         pc::port::graphics_index,
         pc::port::graphics_data,
         {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF}},
    };
    // FFh and 00h show that each kept bit can be set and cleared. A5h and 5Ah are opposites, so a
    // bit put back in the wrong place shows up.
    constexpr std::uint8_t test_values[] = {0xFF, 0xA5, 0x5A, 0x00};
    run([&] {
        for (const Unit& u : units)
            for (std::uint8_t i = 0; i < u.kept.size(); ++i)
                for (const std::uint8_t v : test_values) {
                    pc::outp(u.index_port, i);
                    pc::outp(u.data_port, v);
                    // Graphics register 5 keeps 7Bh, so A5h reads back as 21h.
                    EXPECT_EQ(pc::inp(u.data_port), v & u.kept[i]) << u.name << " " << int(i) << " " << int(v);
                }
        // The attribute controller's, while the screen is blanked so that the palette takes them.
        constexpr std::uint8_t attribute_kept[] = {0x3F, 0xEF, 0xFF, 0x0F, 0x0F, 0x0F};
        for (std::uint8_t i = 0; i < 0x15; ++i)
            for (const std::uint8_t v : test_values) {
                pc::inp(pc::port::input_status_1);
                pc::outp(pc::port::attribute_controller, i);
                pc::outp(pc::port::attribute_controller, v);
                // The 16 palette registers share the first mask. Registers 10h to 14h take masks 1
                // to 5.
                EXPECT_EQ(pc::inp(pc::port::attribute_data_read), v & attribute_kept[i < 16 ? 0 : i - 15])
                    << "attribute " << int(i) << " " << int(v);
            }
        pc::inp(pc::port::input_status_1);
        pc::outp(pc::port::attribute_controller, 0x3F);  // index 1Fh with the palette address source
        EXPECT_EQ(pc::inp(pc::port::attribute_controller), 0x3F);
        EXPECT_EQ(pc::inp(pc::port::attribute_data_read), 0xFF);  // no register there
    });
}

// pixel, scan_out and the packed rows walk the same memory: over planes full of noise, every pixel
// is the same in all three and is where the planes hold it.
TEST_F(VgaTest, every_walk_finds_each_pixel_where_the_planes_hold_it) {
    run([&] {
        for (const std::uint8_t mode : {pc::video_mode::planar_640x480x16, pc::video_mode::chained_320x200x256}) {
            set_mode(mode);
            // A fixed start gives the same noise on every run, so a failure can be repeated.
            std::uint32_t noise = 12345;
            // The product wraps at 32 bits, as intended. Bits 16 to 23 are used because the low
            // bits of such a generator repeat quickly.
            const auto next = [&] { return static_cast<std::uint8_t>((noise = noise * 1103515245 + 12345) >> 16); };
            // The chained mode has one address a pixel, 64000 in all. The planar mode has 80 x 480
            // = 38400 offsets with four bytes each, drawn in plane order.
            if (mode == pc::video_mode::chained_320x200x256)
                for (std::uint32_t a = 0; a < 320 * 200; ++a) pc::write_display(static_cast<std::uint16_t>(a), next());
            else
                for (std::uint16_t o = 0; o < 80 * 480; ++o) fill_planes(o, {next(), next(), next(), next()});
            std::vector<vga::Rgb> frame;
            vga.scan_out(frame);
            std::array<vga::Rgb, 256> colours;
            const int bits = vga.packed_colours(colours);
            ASSERT_EQ(bits, mode == pc::video_mode::chained_320x200x256 ? 8 : 4);
            // Both modes come to 320 bytes: 320 pixels of 8 bits or 640 of 4.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(vga.width()) * bits / 8);
            const auto held_at = [&](int x, int y) {  // read from the planes themselves
                if (bits == 8) return vga.memory().chained_byte(static_cast<std::uint16_t>(y * 320 + x));
                // Eight pixels share an offset, and the leftmost is bit 7. Pixel (8, 2) is bit 7
                // at offset 161.
                const auto offset = static_cast<std::uint16_t>(y * 80 + x / 8);
                std::uint8_t v = 0;
                for (int k = 0; k < 4; ++k)
                    v |= static_cast<std::uint8_t>((vga.memory().plane_byte(k, offset) >> (7 - x % 8) & 1) << k);
                return v;
            };
            int wrong = 0;
            for (int y = 0; y < vga.height(); ++y) {
                vga.scan_out_packed_row(y, row.data());
                for (int x = 0; x < vga.width(); ++x) {
                    const std::uint8_t held = held_at(x, y);
                    // With 4 bits a pixel the even column is in the high half of the byte: columns
                    // 4 and 5 are the high and low half of row[2].
                    const auto packed = static_cast<std::uint8_t>(bits == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4) & 0x0F));
                    const bool right = vga.pixel_value(x, y) == held && packed == held &&
                                       vga.pixel(x, y) == colours[held] &&
                                       frame[static_cast<std::size_t>(y) * vga.width() + x] == colours[held];
                    // Each wrong pixel is counted but only the first three are printed, since a
                    // broken walk could be wrong in 307200 places.
                    if (!right && ++wrong <= 3) ADD_FAILURE() << "mode " << int(mode) << " pixel " << x << ", " << y;
                }
            }
            EXPECT_EQ(wrong, 0) << "mode " << int(mode);
        }
    });
}

TEST_F(VgaTest, unknown_ports_and_indexes_are_counted) {
    run([&] {
        pc::outp(0x3B4, 1);
        // Register 9 of the graphics controller does not exist, but its port does. The write is
        // therefore counted by that unit and not among the unknown ports.
        pc::outpw(pc::port::graphics_index, 0x0109);
        EXPECT_EQ(vga.ignored_port_accesses(), 1u);
        EXPECT_EQ(vga.graphics_controller().ignored_writes(), 1u);
    });
}

TEST(DacExpansion, six_bits_to_eight) {
    // The ends must map to the ends: 3Fh gives FFh, where a plain shift by two would stop at FCh.
    // In between, 15h is a third of either range.
    EXPECT_EQ(vga::dac_to_8bit(0), 0);
    EXPECT_EQ(vga::dac_to_8bit(0x15), 0x55);
    EXPECT_EQ(vga::dac_to_8bit(0x2A), 0xAA);
    EXPECT_EQ(vga::dac_to_8bit(0x3F), 0xFF);
}

}  // namespace
