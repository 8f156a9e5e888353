/*
 * Decodes JPEG data straight to an 8-bit grayscale GrayImage with TurboJPEG. read_gray_jpeg reads
 * the file into memory first. The decoder handle is owned by a unique_ptr, so it is destroyed on
 * every return path. Three limits apply: file size, pixel count checked against the header before
 * any allocation, and progressive scan count.
 */
#include "services/clips/gray_jpeg.hpp"

#include <turbojpeg.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace vantora {

namespace {

// unique_ptr deleter that releases the TurboJPEG handle with tjDestroy.
struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, HandleCloser>;

// Thumbnails are a few tens of kilobytes; a file this large is not one worth decoding.
constexpr std::uintmax_t kMaxJpegFileBytes = 256u << 20;

}  // namespace

std::expected<GrayImage, std::string> decode_gray_jpeg(std::span<const std::uint8_t> bytes) {
    // Checked before creating a decoder, so empty input costs no handle.
    if (bytes.empty()) return std::unexpected(std::string("Not a JPEG picture: the data is empty"));
    Decompressor handle(tjInitDecompress());
    // With a null handle, TurboJPEG reports the error left by the failed initialisation.
    if (!handle) return std::unexpected(fmt::format("JPEG decoder unavailable: {}", tjGetErrorStr2(nullptr)));
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // Reads only the header, so the size can be checked before the pixel buffer is allocated.
    if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colorspace) != 0) {
        return std::unexpected(fmt::format("Not a JPEG picture: {}", tjGetErrorStr2(handle.get())));
    }
    // The product is taken in 64 bits: 70000 × 70000 = 4.9 × 10⁹ would overflow int, but here it
    // is simply compared with the limit.
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxGrayJpegPixels) {
        return std::unexpected(fmt::format("JPEG picture too large: {} x {}", width, height));
    }
    GrayImage image;
    image.width = width;
    image.height = height;
    // One byte per pixel with a pitch equal to width, so the buffer is exactly width × height.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Limit progressive scans so a crafted file cannot keep the decoder busy for minutes.
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(), width,
                      width, height, TJPF_GRAY, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING) {
        // Only fatal errors end here; a warning-level error keeps the decoded image.
        return std::unexpected(fmt::format("Failed to decode JPEG picture: {}", tjGetErrorStr2(handle.get())));
    }
    return image;
}

std::expected<GrayImage, std::string> read_gray_jpeg(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable file instead of throwing.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(fmt::format("Failed to read {}: {}", path.string(), ec.message()));
    if (size > kMaxJpegFileBytes) return std::unexpected(fmt::format("Failed to read {}: file too large", path.string()));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("Failed to read {}: {}", path.string(), std::strerror(errno)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to the bytes actually read if the file got shorter. An empty read then fails in
    // decode_gray_jpeg as empty data.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return decode_gray_jpeg(bytes);
}

}  // namespace vantora
