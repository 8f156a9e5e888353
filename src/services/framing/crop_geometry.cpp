/*
 * Sizes and places the crop window in source pixels: crop_window_size picks its side lengths, and
 * the framing functions pick its top-left corner, each passing through clamp_to_frame so the
 * window stays inside the source.
 */
#include "services/framing/crop_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace vantora {

namespace {

// The nearest even number to `value`, not above `limit`.
std::int32_t even_side(double value, std::int32_t limit) {
    // Rounds to the nearest even, so 607.5 → 303.75 → 304 → 608; a result above the limit drops to
    // the largest even not above it (607 → 606), and the floor is 2 unless the limit itself is
    // smaller.
    auto side = static_cast<std::int32_t>(2 * std::lround(value / 2));
    if (side > limit) side = limit - limit % 2;
    return std::max(side, std::min<std::int32_t>(limit, 2));
}

}  // namespace

FrameSize crop_window_size(FrameSize source, FrameSize output) {
    if (source.width <= 0 || source.height <= 0 || output.width <= 0 || output.height <= 0) return {};
    const double aspect = static_cast<double>(output.width) / output.height;
    if (static_cast<double>(source.width) / source.height >= aspect) {
        return {even_side(source.height * aspect, source.width), source.height};
    }
    return {source.width, even_side(source.width / aspect, source.height)};
}

CropPosition clamp_to_frame(CropPosition position, FrameSize source, FrameSize crop) {
    // A window larger than the source clamps to 0 on that axis.
    const double max_x = std::max(0, source.width - crop.width);
    const double max_y = std::max(0, source.height - crop.height);
    // NaN (a broken box) goes to the centre rather than through std::clamp.
    const auto keep = [](double v, double hi) { return std::isfinite(v) ? std::clamp(v, 0.0, hi) : hi / 2; };
    return {keep(position.x, max_x), keep(position.y, max_y)};
}

CropPosition centre_framing(FrameSize source, FrameSize crop) {
    return clamp_to_frame({(source.width - crop.width) / 2.0, (source.height - crop.height) / 2.0}, source, crop);
}

CropPosition face_framing(const FaceRect& face, FrameSize source, FrameSize crop) {
    const double eyes = face.y + kEyeLineInFace * face.height;
    return clamp_to_frame({face.centre_x() - crop.width / 2.0, eyes - crop.height / 3.0}, source, crop);
}

}  // namespace vantora
