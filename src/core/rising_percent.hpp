#pragma once
#include <algorithm>

namespace vantora {

// The percentage a job reports, kept from going back: a step that starts lower than where the
// job already stood (a fallback that counts from its own start, a phase announced before its
// first figure) reports the figure already shown instead. Not a non-number either: NaN keeps
// the last figure. 15, 11.5, 20 → 15, 15, 20. One object per job and thread.
class RisingPercent {
public:
    double next(double percent) {
        last_ = std::max(last_, percent);
        return last_;
    }
    // The work starts over (a retried attempt): the next figure may be anything again.
    void restart() { last_ = 0; }

private:
    double last_ = 0;
};

}  // namespace vantora
