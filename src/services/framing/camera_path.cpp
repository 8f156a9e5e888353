#include "services/framing/camera_path.hpp"

#include <algorithm>
#include <cmath>

namespace vantora {

namespace {

constexpr double kTimeSlack = 1e-6;

// One axis of the camera: position of the window's edge, speed, and whether a pan is under way.
struct Axis {
    double position = 0;
    double speed = 0;
    bool panning = false;
};

struct AxisLimits {
    double side = 0;   // crop side along this axis
    double range = 0;  // how far the window can go: source side − crop side
};

void step_axis(Axis& axis, double goal, const AxisLimits& limits, const CameraSettings& s, double dt) {
    if (limits.range <= 0) {
        axis = {};
        return;
    }
    const double error = goal - axis.position;
    if (!axis.panning && std::abs(error) > s.dead_zone * limits.side) axis.panning = true;
    if (!axis.panning) return;
    const double top_speed = s.max_speed * limits.side;
    const double wanted = std::clamp(s.gain * error, -top_speed, top_speed);
    const double change = s.max_accel * limits.side * dt;
    axis.speed += std::clamp(wanted - axis.speed, -change, change);
    axis.position = std::clamp(axis.position + axis.speed * dt, 0.0, limits.range);
    // The last fraction of a pixel is not worth a slow creep: the pan ends on its goal.
    if (std::abs(goal - axis.position) < s.settle * limits.side) axis = {goal, 0, false};
}

double distance_to_segment(const CropPoint& p, const CropPoint& a, const CropPoint& b) {
    const double span = b.t - a.t;
    const double f = span > 0 ? (p.t - a.t) / span : 0;
    return std::max(std::abs(a.x + f * (b.x - a.x) - p.x), std::abs(a.y + f * (b.y - a.y) - p.y));
}

// Ramer–Douglas–Peucker over points[first..last], keeping both ends.
void simplify_run(const std::vector<CropPoint>& points, std::size_t first, std::size_t last, double tolerance,
                  std::vector<bool>& keep) {
    keep[first] = keep[last] = true;
    if (last <= first + 1) return;
    std::size_t worst = first;
    double worst_error = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        const double e = distance_to_segment(points[i], points[first], points[last]);
        if (e > worst_error) {
            worst_error = e;
            worst = i;
        }
    }
    if (worst_error <= tolerance) return;
    simplify_run(points, first, worst, tolerance, keep);
    simplify_run(points, worst, last, tolerance, keep);
}

// Drops points a straight line replaces within `tolerance`; the two points of a cut stay.
std::vector<CropPoint> simplified(const std::vector<CropPoint>& points, double tolerance) {
    if (points.size() <= 2) return points;
    std::vector<bool> keep(points.size(), false);
    std::size_t run_start = 0;
    for (std::size_t i = 1; i <= points.size(); ++i) {
        if (i == points.size() || points[i].t <= points[i - 1].t) {
            simplify_run(points, run_start, i - 1, tolerance, keep);
            run_start = i;
        }
    }
    std::vector<CropPoint> out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (keep[i]) out.push_back(points[i]);
    }
    return out;
}

CropPoint rounded(double t, double x, double y) {
    return {std::round(t * 1000) / 1000, std::round(x), std::round(y)};
}

}  // namespace

CropPath plan_camera_path(const std::vector<FramingTarget>& targets, double duration, FrameSize source,
                          FrameSize crop, const CameraSettings& settings) {
    CropPath path{source.width, source.height, crop.width, crop.height, {}};
    const double length = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    const auto goal_of = [&](std::size_t i) {
        if (i >= targets.size() || !targets[i].face) return centre_framing(source, crop);
        return face_framing(*targets[i].face, source, crop);
    };
    // Where the camera aims at `when`: between two samples that frame the same person (or both
    // nobody) the framing moves in a straight line, so a face moving steadily is followed at a
    // steady speed rather than in half-second jerks; never past a cut after `current`.
    const auto aim_at = [&](double when, std::size_t current) {
        std::size_t i = current;
        while (i + 1 < targets.size() && !targets[i + 1].cut && targets[i + 1].t <= when + kTimeSlack) ++i;
        const CropPosition here = goal_of(i);
        if (i + 1 >= targets.size() || targets[i + 1].cut || targets[i].person != targets[i + 1].person ||
            targets[i].face.has_value() != targets[i + 1].face.has_value()) {
            return here;
        }
        const CropPosition next = goal_of(i + 1);
        const double span = targets[i + 1].t - targets[i].t;
        const double f = span > 0 ? std::clamp((when - targets[i].t) / span, 0.0, 1.0) : 0.0;
        return CropPosition{here.x + f * (next.x - here.x), here.y + f * (next.y - here.y)};
    };
    const AxisLimits across{static_cast<double>(crop.width), static_cast<double>(source.width - crop.width)};
    const AxisLimits down{static_cast<double>(crop.height), static_cast<double>(source.height - crop.height)};

    const CropPosition start = goal_of(0);
    Axis x{start.x, 0, false};
    Axis y{start.y, 0, false};
    std::vector<CropPoint> points{rounded(0, x.position, y.position)};
    const double dt = settings.step_sec > 0 ? settings.step_sec : 0.1;
    const auto steps = static_cast<std::size_t>(std::ceil(length / dt - kTimeSlack));
    std::size_t current = 0;  // the target in force
    for (std::size_t k = 1; k <= steps; ++k) {
        const double now = std::min(k * dt, length);
        // Targets that came into force during this step; a cut among them jumps at its own time.
        while (current + 1 < targets.size() && targets[current + 1].t <= now + kTimeSlack) {
            ++current;
            if (!targets[current].cut) continue;
            const CropPosition jump = goal_of(current);
            const double at = std::max(targets[current].t, points.back().t);
            if (std::round(jump.x) != std::round(x.position) || std::round(jump.y) != std::round(y.position)) {
                points.push_back(rounded(at, x.position, y.position));
                points.push_back(rounded(at, jump.x, jump.y));
            }
            x = {jump.x, 0, false};
            y = {jump.y, 0, false};
        }
        const CropPosition goal = aim_at(now + settings.lead_sec, current);
        step_axis(x, goal.x, across, settings, now - (k - 1) * dt);
        step_axis(y, goal.y, down, settings, now - (k - 1) * dt);
        // A cut at this very step already holds this time: the step's point replaces its second half.
        const CropPoint point = rounded(now, x.position, y.position);
        if (points.back().t == point.t) {
            points.back() = point;
        } else {
            points.push_back(point);
        }
    }

    double tolerance = std::max(settings.tolerance_px, 0.01);
    path.points = simplified(points, tolerance);
    // Cuts are never dropped; past a tolerance of the whole frame nothing more can go.
    const double widest = std::max(source.width, source.height);
    while (path.points.size() > settings.max_points && tolerance < widest) {
        tolerance *= 2;
        path.points = simplified(points, tolerance);
    }
    return path;
}

CropPath plan_crop_path(const std::vector<FramingSample>& samples, double duration, FrameSize source,
                        FrameSize output, const FramingSettings& settings) {
    return plan_camera_path(follow_main_face(samples, settings.subject), duration, source,
                            crop_window_size(source, output), settings.camera);
}

CropPath centre_crop_path(double duration, FrameSize source, FrameSize output) {
    return plan_camera_path({}, duration, source, crop_window_size(source, output));
}

}  // namespace vantora
