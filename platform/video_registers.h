#pragma once

#include <cstdint>

namespace pc {

// The registers of an int 10h call that the video BIOS functions here use.
struct VideoRegisters {
    std::uint8_t al = 0, ah = 0, bh = 0;
};

}  // namespace pc
