#pragma once
// Sampled frames of a short's span for face framing: one FFmpeg run decodes the span once and
// pipes a small grayscale picture every half second (PGM pictures one after another on standard
// output), while its showinfo lines on standard error tell each picture's time and the size of the
// frame it was taken from. The argument builder, the picture stream reader, the info line parser
// and the scene-change measure are pure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/clips/gray_image.hpp"
#include "services/framing/crop_geometry.hpp"

namespace vantora {

struct SamplingSettings {
    double pictures_per_second = 2;
    std::int32_t longest_side = 640;  // pictures fit in a square of this side (small sources grow)
};

// -hide_banner -nostdin -nostats -ss <start> -i <source> -t <duration> -an -sn -dn
// -vf fps=<rate>:round=up,showinfo=checksum=0,scale=<side>:<side>:force_original_aspect_ratio=decrease,format=gray
// -f image2pipe -c:v pgm pipe:1 — times with three decimals. showinfo sits before the scale, so it
// reports the frame size the renderer's crop sees (after FFmpeg's automatic rotation).
std::vector<std::string> frame_sampling_arguments(const std::filesystem::path& source, double start_sec,
                                                  double duration_sec, const SamplingSettings& settings = {});

// What a showinfo line says about one picture.
struct SampledFrameInfo {
    double t = 0;     // pts_time: seconds from the start of the span
    FrameSize frame;  // s:<w>x<h>, the frame before scaling
    bool operator==(const SampledFrameInfo&) const = default;
};

// Reads "[Parsed_showinfo_1 @ 0x…] n:   3 pts:      3 pts_time:1.5 … s:1920x1080 …"; none for any
// other line (showinfo's config and colour lines, FFmpeg's messages) or a malformed one.
std::optional<SampledFrameInfo> parse_showinfo_line(std::string_view line);

// PGM pictures ("P5", width, height, maxval 255, then width × height bytes; comments allowed in the
// header) one after another, fed in chunks of any size. Stops at the first byte that is not such a
// picture (a maxval other than 255, a size over 16384 on a side or zero): error() says why and the
// rest is ignored.
class PgmStreamReader {
public:
    void feed(std::string_view bytes, const std::function<void(GrayImage&&)>& on_picture);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Bytes of an unfinished picture (none at the end of a complete stream).
    std::size_t pending() const { return buffer_.size(); }

private:
    std::string buffer_;
    std::string error_;
};

// How unlike two pictures of one stream are, 0 … 1: the larger of the distance between their
// 32-bin brightness histograms (half the sum of the absolute differences of the bin shares) and the
// mean absolute difference of their 8 × 8 grid of block means over 255. A moving face over a still
// background stays low; a cut to another shot goes high. Pictures of different sizes: 1.
double picture_change(const GrayImage& a, const GrayImage& b);

// Two samples this unlike are taken as different scenes.
inline constexpr double kSceneCutChange = 0.3;

}  // namespace vantora
