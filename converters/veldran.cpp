// VELDRAN: a SCREEN 5 screen image file to a 4-bit BMP with the file's own
// sixteen colours. The pixel bytes are BMP pixel bytes as they stand.
#include "converters/veldran.h"

#include "converters/run_sequence.h"

namespace veldran {

namespace {

constexpr converter::Variant screen5{converter_texts::veldran_title, converter_texts::veldran_usage,
                                     screen_image::screen5, 4, converter::file_palette};

static_assert(screen5.bmp_geometry().file_bytes() == 27254 && screen5.bmp_geometry().pixel_rows_offset() == 118);

}  // namespace

void main_routine(int argc, char** argv) { converter::run<screen5>(argc, argv); }

}  // namespace veldran
