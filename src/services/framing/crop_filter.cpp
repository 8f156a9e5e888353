/*
 * Turns a stored crop path into FFmpeg's crop filter. usable_crop_path screens the path first, and
 * crop_axis_expression writes each coordinate as a start value plus one signed term per moving
 * segment. tracked_crop_filter joins both axes with a scale to the output size, and
 * crop_position_at sums the same terms in C++ to find where FFmpeg places the window.
 */
#include "services/framing/crop_filter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace vantora {

namespace {

// Shortest text that reads back as the same number ("12", "0.5", "-60").
std::string number(double value) { return fmt::format("{}", value == 0 ? 0.0 : value); }

// A time to the millisecond: 0.30000000000000004 → "0.3".
std::string millis(double seconds) { return number(std::round(seconds * 1000) / 1000); }

}  // namespace

std::optional<CropPath> usable_crop_path(const CropPath& path) {
    if (path.sourceWidth <= 0 || path.sourceHeight <= 0 || path.cropWidth <= 0 || path.cropHeight <= 0 ||
        path.cropWidth > path.sourceWidth || path.cropHeight > path.sourceHeight) {
        return std::nullopt;
    }
    if (path.points.empty() || path.points.size() > kMaxCropPathPoints) return std::nullopt;
    double last = 0;
    for (const auto& p : path.points) {
        // last starts at 0, so the first time must be at least 0; equal consecutive times pass,
        // since a cut is two points sharing one time.
        if (!std::isfinite(p.t) || !std::isfinite(p.x) || !std::isfinite(p.y) || p.t < last) return std::nullopt;
        last = p.t;
    }
    return path;
}

CropPosition crop_position_at(const CropPath& path, double t) {
    if (path.points.empty()) return {};
    CropPosition at{path.points.front().x, path.points.front().y};
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        const CropPoint& a = path.points[i - 1];
        const CropPoint& b = path.points[i];
        const double length = b.t - a.t;
        // Each segment adds its share of change to the first point: for (0, 100), (2, 100), (3,
        // 40) at t = 2.5 the first adds nothing and the second adds −60 × 0.5, giving 70.
        const double f = length > 0 ? std::clamp((t - a.t) / length, 0.0, 1.0) : (t >= a.t ? 1.0 : 0.0);
        at.x += (b.x - a.x) * f;
        at.y += (b.y - a.y) * f;
    }
    return at;
}

std::string crop_axis_expression(const CropPath& path, double CropPoint::*axis) {
    if (path.points.empty()) return "0";
    // Every term carries its sign, so terms join by plain concatenation at any grouping level.
    std::vector<std::string> terms;
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        const CropPoint& a = path.points[i - 1];
        const CropPoint& b = path.points[i];
        const double change = b.*axis - a.*axis;
        if (change == 0) continue;
        const double length = b.t - a.t;
        const std::string sign = change < 0 ? "-" : "+";
        if (length > 0) {
            // Clamping the length to 0.001 keeps a segment shorter than half a millisecond from
            // printing as a division by 0.
            terms.push_back(fmt::format("{}{}*clip((t-{})/{},0,1)", sign, number(std::abs(change)), millis(a.t),
                                        millis(std::max(length, 0.001))));
        } else {
            terms.push_back(fmt::format("{}{}*gte(t,{})", sign, number(std::abs(change)), millis(a.t)));
        }
    }
    // Each group opens with 0 so its signed terms concatenate inside it; 100 terms become groups
    // of 40, 40 and 20, and the loop groups again while more than 40 groups remain.
    while (terms.size() > kTermsPerGroup) {
        std::vector<std::string> groups;
        for (std::size_t i = 0; i < terms.size(); i += kTermsPerGroup) {
            std::string group = "+(0";
            for (std::size_t j = i; j < std::min(i + kTermsPerGroup, terms.size()); ++j) group += terms[j];
            groups.push_back(group + ")");
        }
        terms = std::move(groups);
    }
    std::string expr = number(path.points.front().*axis);
    for (const auto& term : terms) expr += term;
    return expr;
}

// The single quotes keep the commas of clip() and gte() from being read as filter separators.
std::string tracked_crop_filter(const CropPath& path, FrameSize output) {
    // min(): a source smaller than the one the path was made for (replaced by hand) still renders.
    return fmt::format("crop=w='min(iw,{})':h='min(ih,{})':x='{}':y='{}',scale={}:{}", path.cropWidth, path.cropHeight,
                       crop_axis_expression(path, &CropPoint::x), crop_axis_expression(path, &CropPoint::y),
                       output.width, output.height);
}

}  // namespace vantora
