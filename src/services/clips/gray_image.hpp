#pragma once
#include <cstdint>
#include <vector>

namespace vantora {

// An 8-bit grayscale picture, rows top to bottom without padding: pixel (x, y) is
// pixels[y × width + x].
struct GrayImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace vantora
