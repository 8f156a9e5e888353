#pragma once
// Who the camera follows: the largest face, kept while that person stays in view. Pure: face
// samples in, one framing target per sample out.
#include <cstdint>
#include <optional>
#include <vector>

#include "services/framing/crop_geometry.hpp"

namespace vantora {

// What one sampled frame of a short showed.
struct FramingSample {
    double t = 0;                 // seconds into the short
    std::vector<FaceRect> faces;  // source pixels, any order
    bool scene_cut = false;       // a different scene from the previous sample
};

struct SubjectSettings {
    // A face other than the followed one is followed only once it has been the one to follow for
    // this long (so a face seen in passing, or a detector flicker, does not pull the camera).
    double hold_sec = 1.5;
    // The followed face unseen for this long is lost: any other face may then take over after
    // the hold (its place is kept meanwhile), and with nobody in view the crop goes to the centre.
    // Until then its last place is kept (a turned head, a missed detection); seen again, it is
    // followed again.
    double lost_after_sec = 2.0;
    // While the followed face is seen, another takes over only when its area is this many times
    // larger: two faces of similar size never trade places.
    double takeover_ratio = 1.6;
    // Faces of one person in two samples: centres closer than this many face widths.
    double same_face_distance = 0.75;
    // At a cut with nobody in its first frame, the first face within this long frames the scene.
    double lookahead_sec = 1.0;
};

// What to show from one sample's time until the next sample's.
struct FramingTarget {
    double t = 0;
    std::optional<FaceRect> face;  // none: nobody to follow, centre crop
    bool cut = false;              // the first sample, or a new scene: jump, do not pan
    std::uint32_t person = 0;      // changes whenever someone else is followed
    bool operator==(const FramingTarget&) const = default;
};

// One target per sample, in sample order (samples must be sorted by time). The first sample is
// a cut. At a cut the largest face is followed at once; otherwise a new face is followed only after
// `hold_sec` (see above).
std::vector<FramingTarget> follow_main_face(const std::vector<FramingSample>& samples,
                                            const SubjectSettings& settings = {});

}  // namespace vantora
