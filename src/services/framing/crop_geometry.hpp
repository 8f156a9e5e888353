#pragma once
// Where a crop window of the output's shape sits over the source to frame a face. Pure arithmetic
// in source pixels.
#include <cstdint>

namespace vantora {

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// A detected face in source pixels.
struct FaceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double area() const { return width * height; }
    double centre_x() const { return x + width / 2; }
    double centre_y() const { return y + height / 2; }
    bool operator==(const FaceRect&) const = default;
};

// Top-left corner of the crop window in source pixels.
struct CropPosition {
    double x = 0;
    double y = 0;
    bool operator==(const CropPosition&) const = default;
};

// The largest window of the output's aspect inside the source, sides rounded to even numbers
// (never past the source): 1920×1080 for a 1080×1920 output → 608×1080; 1080×1920 for a 1920×1080
// output → 1080×608; equal aspects → the whole source. Empty sizes give {0, 0}.
FrameSize crop_window_size(FrameSize source, FrameSize output);

// The window kept inside the source.
CropPosition clamp_to_frame(CropPosition position, FrameSize source, FrameSize crop);

// The centre crop: what is shown when there is nobody to follow.
CropPosition centre_framing(FrameSize source, FrameSize crop);

// How far down a frontal face box its eyes are, as a fraction of the box height.
inline constexpr double kEyeLineInFace = 0.38;

// A camera operator's framing of one face: its centre in the middle across, its eyes a third of
// the way down; clamped to the source. A face box (800, 300, 200, 200) in 1920×1080 with a
// 608×1080 window → x = 900 − 304 = 596 (the window cannot move vertically: y = 0).
CropPosition face_framing(const FaceRect& face, FrameSize source, FrameSize crop);

}  // namespace vantora
