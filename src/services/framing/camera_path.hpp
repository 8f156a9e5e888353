#pragma once
// The crop window's path over a short, moved like a camera operator moves a camera: still while
// the followed face stays near its spot (a dead zone), eased pans with a speed limit when it
// leaves it, a jump only at a new scene. Pure: framing targets in, a CropPath out.
#include <cstddef>
#include <vector>

#include "json/shorts_records.hpp"
#include "services/framing/crop_geometry.hpp"
#include "services/framing/main_face.hpp"

namespace vantora {

// Distances are fractions of the crop window's side along the axis of the move (its width for
// horizontal moves), so the feel is the same at every source size.
struct CameraSettings {
    double dead_zone = 0.08;  // a resting camera does not move while its target stays this close
    double settle = 0.002;    // a pan ends once this close to its target (about a pixel)
    double lead_sec = 0.5;    // aims where the face will be this much later (the plan knows), so a
                              // moving face is not trailed; never past a cut
    double gain = 2.0;        // per second: a pan's speed is gain × the distance left, within the limits
    double max_speed = 0.6;   // sides per second
    double max_accel = 1.5;   // sides per second², so pans ease in
    double step_sec = 0.1;    // simulation step; the path has at most one point per step
    double tolerance_px = 1.0;     // points a straight line replaces within this error are dropped
                                   // (FFmpeg's crop lands on even pixels anyway)
    std::size_t max_points = 400;  // keeps FFmpeg's expression short; the tolerance grows to fit
};

struct FramingSettings {
    SubjectSettings subject;
    CameraSettings camera;
};

// The path of a `crop`-sized window over `source` for `duration` seconds following `targets`
// (sorted by time, from follow_main_face). Starts on the first target's framing (centre without
// targets); positions are whole pixels inside the source; a cut gives two points at its time.
CropPath plan_camera_path(const std::vector<FramingTarget>& targets, double duration, FrameSize source,
                          FrameSize crop, const CameraSettings& settings = {});

// Samples → who to follow → the camera's path, for a window of the output's shape.
CropPath plan_crop_path(const std::vector<FramingSample>& samples, double duration, FrameSize source,
                        FrameSize output, const FramingSettings& settings = {});

// A still centre crop: the path of a short with nobody to follow.
CropPath centre_crop_path(double duration, FrameSize source, FrameSize output);

}  // namespace vantora
