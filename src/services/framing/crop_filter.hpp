#pragma once
// A crop path as FFmpeg draws it: the window's position as a piecewise-linear expression in the
// frame time `t`, evaluated per frame by the crop filter inside the short's one encode.
#include <optional>
#include <string>

#include "json/shorts_records.hpp"
#include "services/framing/crop_geometry.hpp"

namespace vantora {

// The path when it can be drawn: sizes positive with the window inside the source, 1 to
// kMaxCropPathPoints points, every number finite, times from 0 up and never going back. A stored
// path that is not (a hand-edited catalog) is none, and the short renders as a centre crop. The
// bound keeps FFmpeg's command line well inside what every system passes to a program (Windows:
// 32767 characters); the planner makes at most 400 points.
inline constexpr std::size_t kMaxCropPathPoints = 600;
std::optional<CropPath> usable_crop_path(const CropPath& path);

// Where the window is `t` seconds into the short, exactly as the expressions below place it:
// the first point's position before it, the last's after it, straight lines between, and at a
// cut (two points at one time) the later point from that time on.
CropPosition crop_position_at(const CropPath& path, double t);

// One coordinate over time as an FFmpeg expression: the first point's value plus, for each
// segment, its change times clip((t−start)/length,0,1), or times gte(t,time) for a cut; times and
// lengths to the millisecond. Points (0, 100), (2, 100), (3, 40) → "100-60*clip((t-2)/1,0,1)"; a
// still path → "100". FFmpeg's parser gives up on a sum of about a hundred terms, so longer sums
// are written as sums of parenthesised sums of at most kTermsPerGroup terms.
inline constexpr std::size_t kTermsPerGroup = 40;
std::string crop_axis_expression(const CropPath& path, double CropPoint::*axis);

// "crop=w='min(iw,<cw>)':h='min(ih,<ch>)':x='<x(t)>':y='<y(t)>',scale=<W>:<H>" for a usable path.
// The crop filter itself keeps the window inside the frame and on even positions for chroma.
std::string tracked_crop_filter(const CropPath& path, FrameSize output);

}  // namespace vantora
