#include "services/framing/main_face.hpp"

#include <cmath>

namespace vantora {

namespace {

// Keeps floating sums of sample times (0.1 + 0.2 …) from missing an exact hold.
constexpr double kTimeSlack = 1e-6;

struct Track {
    FaceRect face;
    double since = 0;      // first seen as what it is now (followed, or rival)
    double last_seen = 0;
    bool lost = false;     // followed, but unseen for longer than lost_after_sec
};

bool same_person(const FaceRect& a, const FaceRect& b, double distance) {
    if (a.area() <= 0 || b.area() <= 0) return false;
    const double reach = distance * std::max(a.width, b.width);
    const double dx = a.centre_x() - b.centre_x();
    const double dy = a.centre_y() - b.centre_y();
    const double ratio = a.area() / b.area();
    return dx * dx + dy * dy <= reach * reach && ratio > 0.4 && ratio < 2.5;
}

// The largest face other than `except` (compared by address), or none.
const FaceRect* largest(const std::vector<FaceRect>& faces, const FaceRect* except = nullptr) {
    const FaceRect* best = nullptr;
    for (const auto& face : faces) {
        if (&face == except || !(face.area() > 0)) continue;
        if (best == nullptr || face.area() > best->area()) best = &face;
    }
    return best;
}

// The face in `faces` that is `who` again, the closest when several could be.
const FaceRect* same_face_in(const std::vector<FaceRect>& faces, const FaceRect& who, double distance) {
    const FaceRect* best = nullptr;
    double best_distance = 0;
    for (const auto& face : faces) {
        if (!same_person(face, who, distance)) continue;
        const double d = std::hypot(face.centre_x() - who.centre_x(), face.centre_y() - who.centre_y());
        if (best == nullptr || d < best_distance) {
            best = &face;
            best_distance = d;
        }
    }
    return best;
}

// The face that frames a new scene: the largest in its first sample, else the first seen within
// the lookahead (and before the next cut).
const FaceRect* opening_face(const std::vector<FramingSample>& samples, std::size_t cut, double lookahead) {
    for (std::size_t j = cut; j < samples.size(); ++j) {
        if (j > cut && (samples[j].scene_cut || samples[j].t - samples[cut].t > lookahead + kTimeSlack)) break;
        if (const FaceRect* face = largest(samples[j].faces)) return face;
    }
    return nullptr;
}

}  // namespace

std::vector<FramingTarget> follow_main_face(const std::vector<FramingSample>& samples,
                                            const SubjectSettings& settings) {
    std::vector<FramingTarget> targets;
    targets.reserve(samples.size());
    std::optional<Track> subject;
    std::optional<Track> rival;
    std::uint32_t person = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const FramingSample& sample = samples[i];
        const double t = sample.t;
        if (i == 0 || sample.scene_cut) {
            rival.reset();
            subject.reset();
            if (const FaceRect* face = opening_face(samples, i, settings.lookahead_sec)) subject = Track{*face, t, t};
            targets.push_back({t, subject ? std::optional(subject->face) : std::nullopt, true, ++person});
            continue;
        }

        const FaceRect* seen =
            subject ? same_face_in(sample.faces, subject->face, settings.same_face_distance) : nullptr;
        if (seen) {
            subject->face = *seen;
            subject->last_seen = t;
            subject->lost = false;
        } else if (subject && t - subject->last_seen > settings.lost_after_sec + kTimeSlack) {
            subject->lost = true;
        }

        // Someone the camera would rather show: much larger than the followed face (seen or
        // briefly missing), or anyone at all when nobody is followed or the followed face is lost.
        const FaceRect* other = largest(sample.faces, seen);
        if (other && subject && !subject->lost && other->area() < settings.takeover_ratio * subject->face.area()) {
            other = nullptr;
        }
        if (other) {
            if (rival && same_person(rival->face, *other, settings.same_face_distance)) {
                rival->face = *other;
                rival->last_seen = t;
            } else {
                rival = Track{*other, t, t};
            }
            if (t - rival->since + kTimeSlack >= settings.hold_sec) {
                subject = Track{rival->face, t, t};
                rival.reset();
                ++person;
            }
        } else {
            rival.reset();
        }
        // A lost face's place is kept while someone else is being considered (the camera holds
        // rather than drifting to the centre and back); with nobody in view it is the centre.
        const bool framed = subject && (!subject->lost || rival);
        targets.push_back({t, framed ? std::optional(subject->face) : std::nullopt, false, person});
    }
    return targets;
}

}  // namespace vantora
