// The window's picture on every host: its place and scale in a window of any
// size, and the sharp scaling where no whole scale fits.
#include "platform/host/core/window_frame.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowGeometry, centre_sampling) {
    using host::WindowGeometry;
    // 480 lines over 960: each line twice; 200 lines over 480: 2.4 window lines a line.
    EXPECT_EQ(WindowGeometry::source(0, 480, 960), 0);
    EXPECT_EQ(WindowGeometry::source(1, 480, 960), 0);
    EXPECT_EQ(WindowGeometry::source(959, 480, 960), 479);
    EXPECT_EQ(WindowGeometry::source(1, 200, 480), 0);
    EXPECT_EQ(WindowGeometry::source(2, 200, 480), 1);
    EXPECT_EQ(WindowGeometry::source(4, 200, 480), 1);
    EXPECT_EQ(WindowGeometry::source(5, 200, 480), 2);
    EXPECT_EQ(WindowGeometry::source(479, 200, 480), 199);
}

TEST(WindowGeometry, the_picture_in_any_window_size) {
    using host::WindowGeometry;
    const struct {
        int width, height;
        WindowGeometry::Placement placement;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960, 2}},  // a whole scale, filled
        {1280, 1024, {0, 32, 1280, 960, 2}},   {2560, 1440, {320, 0, 1920, 1440, 3}},
        {1920, 1080, {320, 60, 1280, 960, 2}},  // the largest whole scale, centred
        {1366, 768, {171, 0, 1024, 768, 0}},    // no whole scale of 2: the largest 4:3, sharply
        {800, 700, {0, 50, 800, 600, 0}},      {640, 480, {0, 0, 640, 480, 0}},
        {300, 400, {0, 87, 300, 225, 0}},  // smaller than the picture
    };
    for (const auto& c : cases) {
        const WindowGeometry::Placement p = WindowGeometry::place(c.width, c.height);
        EXPECT_EQ(std::tie(p.x, p.y, p.width, p.height, p.scale),
                  std::tie(c.placement.x, c.placement.y, c.placement.width, c.placement.height, c.placement.scale))
            << c.width << "x" << c.height;
    }
}

TEST(WindowGeometry, the_whole_frame_opens_inside_the_usable_area) {
    using host::WindowGeometry;
    const WindowGeometry::Borders none{0, 0, 0, 0}, title_bar{20, 1, 5, 1};  // openbox's frame
    const struct {
        WindowGeometry::Rect usable;
        WindowGeometry::Borders frame;
        WindowGeometry::Rect inside;
    } cases[] = {
        // A whole scale where 2 fits, else as large as the desktop allows at 4:3, but never below 640x480.
        {{0, 0, 1280, 1024}, none, {0, 32, 1280, 960}},
        {{0, 0, 1366, 738}, none, {191, 0, 984, 738}},
        {{0, 0, 600, 400}, none, {0, 0, 640, 480}},
        {{0, 0, 1366, 768}, none, {171, 0, 1024, 768}},
        {{0, 0, 1366, 768}, title_bar, {188, 20, 990, 742}},  // a laptop: the title bar takes from the picture
        {{0, 0, 1280, 1024}, title_bar, {1, 40, 1278, 958}},  // 2 no longer fits across
        {{0, 0, 1920, 1040}, {30, 4, 4, 4}, {320, 53, 1280, 960}},
        {{48, 27, 1318, 741}, title_bar, {230, 47, 954, 715}},  // panels at the left and the top
        {{0, 0, 640, 480}, title_bar, {1, 20, 640, 480}},       // too small: the title bar in reach
    };
    for (const auto& c : cases) {
        const WindowGeometry::Rect r = WindowGeometry::opening(c.usable, c.frame);
        EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height),
                  std::tie(c.inside.x, c.inside.y, c.inside.width, c.inside.height))
            << c.usable.width << "x" << c.usable.height << " with a frame of " << c.frame.top;
    }
}

TEST(WindowGeometry, sharp_scaling_blends_only_at_pixel_edges) {
    using host::WindowGeometry;
    // 320 pixels over 800: prescaled by 3 to 960, then linearly; inside a prescaled pixel nothing blends.
    const WindowGeometry::Blend inside = WindowGeometry::sharp(0, 320, 800);
    EXPECT_EQ(std::tie(inside.first, inside.second, inside.weight), std::make_tuple(0, 0, 0));
    const WindowGeometry::Blend edge = WindowGeometry::sharp(2, 320, 800);
    EXPECT_EQ(std::tie(edge.first, edge.second, edge.weight), std::make_tuple(0, 1, 128));
    const WindowGeometry::Blend last = WindowGeometry::sharp(799, 320, 800);
    EXPECT_EQ(std::tie(last.first, last.second), std::make_tuple(319, 319));
    // At a whole scale it is exactly the nearest pixel.
    for (int d = 0; d < 1280; ++d) {
        const WindowGeometry::Blend b = WindowGeometry::sharp(d, 640, 1280);
        ASSERT_EQ(b.first, d / 2);
        ASSERT_EQ(b.weight, 0);
    }
}

}  // namespace
