#pragma once
// JPEG pictures decoded straight to 8-bit grayscale (the luma channel) with TurboJPEG.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "services/clips/gray_image.hpp"

namespace vantora {

// Largest picture decoded, in pixels (a 16-megapixel photo fits; a crafted header asking for
// gigabytes does not).
inline constexpr std::uint64_t kMaxGrayJpegPixels = 64ull << 20;

// Decodes a JPEG held in memory. Failures are a sentence naming the cause ("Not a JPEG picture:
// …", "JPEG picture too large: 70000 x 70000"). Recoverable damage the decoder reports as a warning
// (for example a file cut short, whose missing rows it fills) still gives the picture.
std::expected<GrayImage, std::string> decode_gray_jpeg(std::span<const std::uint8_t> bytes);

// Reads a file and decodes it; an unreadable file gives "Failed to read <path>: <reason>".
std::expected<GrayImage, std::string> read_gray_jpeg(const std::filesystem::path& path);

}  // namespace vantora
