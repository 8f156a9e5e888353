/*
 * Builds the FFmpeg arguments that sample a span as a stream of small grayscale PGM pictures,
 * reads the showinfo lines FFmpeg writes beside them, and splits the picture stream back into
 * images. PgmStreamReader keeps unconsumed bytes between feed calls and runs parse_header on them
 * again and again. Until enough bytes arrive, parse_header reports incomplete, so a chunk may end
 * anywhere inside a header or its pixels. picture_change compares two decoded pictures by
 * brightness histogram and by an 8 × 8 grid of block means, and returns the larger of the two
 * distances.
 */
#include "services/framing/frame_sampler.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace vantora {

namespace {

// With both sides at most this, a picture is at most 16384 × 16384 bytes, so the pixel count in
// feed fits a size_t and the int32 casts are exact.
constexpr std::int32_t kMaxPictureSide = 16384;

// The text after `key` up to the next space.
std::optional<std::string_view> token_after(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    // When no space follows, find gives npos and substr keeps the whole remainder, so a key at the
    // end of the line still yields its value.
    return rest.substr(0, rest.find(' '));
}

std::optional<std::int32_t> whole(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects partial numbers: "12ab" parses 12 but end stops short of the text, so none; an empty
    // text fails with an error code.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Header of one picture: "P5" then three numbers separated by white space (with "#" comments
// running to the end of a line) and one white-space byte before the pixels.
struct PgmHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Bytes from "P5" through the single white-space byte after maxval, which is the offset of the
    // first pixel.
    std::size_t size = 0;  // header bytes
};

// incomplete means more bytes may still finish the header; bad is final.
enum class Parse { incomplete, done, bad };

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

Parse parse_header(std::string_view bytes, PgmHeader& header, std::string& error) {
    if (bytes.size() < 2) return Parse::incomplete;
    if (bytes[0] != 'P' || bytes[1] != '5') {
        error = "Not a PGM picture";
        return Parse::bad;
    }
    std::size_t pos = 2;
    std::array<std::int64_t, 3> values{};
    for (auto& value : values) {
        for (;;) {
            // Running out while skipping white space or a comment is not an error, because the
            // next chunk may continue the header.
            if (pos >= bytes.size()) return Parse::incomplete;
            if (bytes[pos] == '#') {
                const auto eol = bytes.find('\n', pos);
                if (eol == std::string_view::npos) return Parse::incomplete;
                pos = eol + 1;
            } else if (is_space(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
        const std::size_t start = pos;
        while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && pos - start < 6) ++pos;
        // The number may continue in the next chunk, so reaching the end waits for more bytes
        // instead of judging it.
        if (pos >= bytes.size()) return Parse::incomplete;
        // Each number must be followed by white space; after maxval that one byte is the last of
        // the header, hence pos + 1 below.
        if (pos == start || !is_space(bytes[pos])) {
            error = "Malformed PGM header";
            return Parse::bad;
        }
        value = std::strtoll(std::string(bytes.substr(start, pos - start)).c_str(), nullptr, 10);
    }
    if (values[2] != 255 || values[0] <= 0 || values[1] <= 0 || values[0] > kMaxPictureSide ||
        values[1] > kMaxPictureSide) {
        error = fmt::format("Unsupported PGM picture: {} x {}, maxval {}", values[0], values[1], values[2]);
        return Parse::bad;
    }
    // Example: "P5\n4 2\n255\n" leaves pos on the newline after 255, at index 10, so size is 11
    // and the pixels start at byte 11.
    header = {static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]), pos + 1};
    return Parse::done;
}

std::array<double, 32> histogram_shares(const GrayImage& image) {
    std::array<double, 32> shares{};
    // p >> 3 puts eight grey levels in each of 32 bins: value 200 goes to bin 25.
    for (const auto p : image.pixels) shares[p >> 3] += 1;
    // The floor of 1 keeps an empty image from dividing by zero; its shares all stay 0.
    const double total = std::max<double>(1, static_cast<double>(image.pixels.size()));
    for (auto& s : shares) s /= total;
    return shares;
}

// Means of an 8 × 8 grid of blocks (the last row and column of blocks take the remainder).
std::array<double, 64> block_means(const GrayImage& image) {
    std::array<double, 64> sums{};
    std::array<double, 64> counts{};
    for (std::int32_t y = 0; y < image.height; ++y) {
        // Example: for height 10, rows 0–1 fall in band 0 and row 9 in band 7 (72 / 10). A picture
        // under 8 rows leaves some bands without pixels.
        const auto by = static_cast<std::size_t>(std::min(7, y * 8 / image.height));
        for (std::int32_t x = 0; x < image.width; ++x) {
            const auto bx = static_cast<std::size_t>(std::min(7, x * 8 / image.width));
            sums[by * 8 + bx] += image.pixels[static_cast<std::size_t>(y) * image.width + x];
            counts[by * 8 + bx] += 1;
        }
    }
    // Empty bands get mean 0 in both pictures of a size, so they add nothing to the difference.
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] = counts[i] > 0 ? sums[i] / counts[i] : 0;
    return sums;
}

}  // namespace

std::vector<std::string> frame_sampling_arguments(const std::filesystem::path& source, double start_sec,
                                                  double duration_sec, const SamplingSettings& settings) {
    // round=up: the picture of time k / rate is the last frame at or before it (the default
    // rounding would hand on the last frame before the next slot, up to a slot later).
    const std::string filter = fmt::format(
        "fps={}:round=up,showinfo=checksum=0,scale={}:{}:force_original_aspect_ratio=decrease,format=gray",
        settings.pictures_per_second, settings.longest_side, settings.longest_side);
    // Start and length carry three decimals; -an -sn -dn drop audio, subtitle and data streams so
    // only video reaches the pgm pipe on standard output.
    return {"-hide_banner", "-nostdin", "-nostats", "-ss", fmt::format("{:.3f}", start_sec), "-i", source.string(),
            "-t", fmt::format("{:.3f}", duration_sec), "-an", "-sn", "-dn", "-vf", filter, "-f", "image2pipe",
            "-c:v", "pgm", "pipe:1"};
}

std::optional<SampledFrameInfo> parse_showinfo_line(std::string_view line) {
    // Both markers are required, because showinfo's config and colour lines carry Parsed_showinfo
    // but no " n:".
    if (line.find("Parsed_showinfo") == std::string_view::npos || line.find(" n:") == std::string_view::npos) {
        return std::nullopt;
    }
    const auto time = token_after(line, " pts_time:");
    const auto size = token_after(line, " s:");
    if (!time || !size) return std::nullopt;
    char* end = nullptr;
    const std::string time_text(*time);
    const double t = std::strtod(time_text.c_str(), &end);
    // The whole token must be the number and finite, so "nan" and "inf" are rejected.
    if (time_text.empty() || end != time_text.c_str() + time_text.size() || !std::isfinite(t)) return std::nullopt;
    const auto x = size->find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = whole(size->substr(0, x));
    const auto h = whole(size->substr(x + 1));
    // Example: "1920x1080" gives 1920 and 1080; "1920x" or "0x1080" give none.
    if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    return SampledFrameInfo{t, {*w, *h}};
}

void PgmStreamReader::feed(std::string_view bytes, const std::function<void(GrayImage&&)>& on_picture) {
    // Once an error is recorded the reader stays failed and later bytes are dropped.
    if (failed()) return;
    buffer_.append(bytes);
    std::size_t used = 0;
    for (;;) {
        // The view starts after the pictures already handed out in this call; buffer_ is not
        // changed inside the loop, so the view stays valid.
        const std::string_view rest = std::string_view(buffer_).substr(used);
        PgmHeader header;
        const Parse parsed = parse_header(rest, header, error_);
        if (parsed == Parse::bad) {
            // parse_header has set error_, so failed() now holds and pending() is 0.
            buffer_.clear();
            return;
        }
        const std::size_t pixels = static_cast<std::size_t>(header.width) * header.height;
        // A complete header still waits until all width × height pixel bytes are present.
        if (parsed == Parse::incomplete || rest.size() < header.size + pixels) break;
        GrayImage picture{header.width, header.height, {}};
        picture.pixels.assign(rest.begin() + static_cast<std::ptrdiff_t>(header.size),
                              rest.begin() + static_cast<std::ptrdiff_t>(header.size + pixels));
        used += header.size + pixels;
        on_picture(std::move(picture));
    }
    // One erase at the end removes every picture handed out, leaving only an unfinished picture
    // for the next feed.
    buffer_.erase(0, used);
}

double picture_change(const GrayImage& a, const GrayImage& b) {
    const auto expected = static_cast<std::size_t>(std::max(a.width, 0)) * static_cast<std::size_t>(std::max(a.height, 0));
    // Pictures of different sizes, or pictures whose pixel counts disagree with their sizes, count
    // as fully different.
    if (a.width != b.width || a.height != b.height || expected == 0 || a.pixels.size() != expected ||
        b.pixels.size() != expected) {
        return 1.0;
    }
    const auto ha = histogram_shares(a);
    const auto hb = histogram_shares(b);
    double histogram = 0;
    // The summed share differences are at most 2, when all mass moves to other bins, so halving
    // gives 0 … 1.
    for (std::size_t i = 0; i < ha.size(); ++i) histogram += std::abs(ha[i] - hb[i]);
    const auto ma = block_means(a);
    const auto mb = block_means(b);
    double blocks = 0;
    for (std::size_t i = 0; i < ma.size(); ++i) blocks += std::abs(ma[i] - mb[i]);
    // Example: if every block is 51 levels brighter, blocks is 64 × 51, and 64 × 51 / 64 / 255
    // gives 0.2, below kSceneCutChange.
    return std::clamp(std::max(histogram / 2, blocks / 64 / 255), 0.0, 1.0);
}

}  // namespace vantora
