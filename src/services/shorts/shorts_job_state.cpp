/*
 * Turns progress from any of the job's threads into "shorts-generation-progress" events, all under
 * progress_mutex_. Render workers report per-clip shares through render_progress and render_ended,
 * and the job thread reports hearing through listening_progress. Both lead to emit_status_locked,
 * which mixes finished shorts, partial render shares and speech heard into one figure. Plain
 * progress calls go straight to emit_locked with the caller's percent, which passes through
 * percent_ like every other figure.
 */
#include "services/shorts/shorts_job_state.hpp"

#include <algorithm>

namespace vantora {

void ShortsJobState::progress(const std::string& phase, double percent, const std::string& message,
                              std::uint32_t current) {
    std::lock_guard lock(progress_mutex_);
    emit_locked(phase, percent, message, current);
}

void ShortsJobState::render_progress(std::uint32_t number, double fraction) {
    std::lock_guard lock(progress_mutex_);
    // A clip number not yet held always emits. A held one emits only when render_whole_percent of
    // its old and new shares differ; otherwise the stored share is left unchanged.
    const auto [held, first] = rendering_.try_emplace(number, fraction);
    if (!first) {
        if (render_whole_percent(held->second) == render_whole_percent(fraction)) return;
        held->second = fraction;
    }
    emit_status_locked("rendering");
}

void ShortsJobState::render_ended(std::uint32_t number) {
    std::lock_guard lock(progress_mutex_);
    // No event is sent here; the next status event simply stops counting this clip's partial
    // share.
    rendering_.erase(number);
}

void ShortsJobState::listening_progress(std::optional<double> fraction) {
    std::lock_guard lock(progress_mutex_);
    listening_ = fraction;
    // A nullopt clears the live figure without emitting, so later events fall back to per_mille.
    if (fraction) emit_status_locked("transcribing");
}

void ShortsJobState::emit_locked(const std::string& phase, double percent, const std::string& message,
                                 std::uint32_t current) {
    auto payload = shorts_progress_payload(ids, phase, percent_.next(percent), message, current, total);
    // The overall figure mixes renders and speech; a reader that shows speech alone needs its own.
    payload["heardPercent"] = heard_locked() * 100.0;
    events.emit("shorts-generation-progress", payload);
}

// per_mille counts thousandths of the video: 437 reads as 0.437.
double ShortsJobState::heard_locked() const { return listening_ ? *listening_ : per_mille.load() / 1000.0; }

void ShortsJobState::emit_status_locked(const std::string& phase) {
    std::vector<RenderInFlight> renders;
    double partial = 0;
    for (const auto& [number, fraction] : rendering_) {
        renders.push_back({number, fraction});
        // A share outside 0–1 counts as its bound, so one render never adds more than one window
        // (1.2 counts as 1.0).
        partial += std::clamp(fraction, 0.0, 1.0);
    }
    const std::uint32_t done = completed.load();
    // With 3 shorts done and renders at 0.5 and 0.25, the render count passed on is 3.75.
    emit_locked(phase, generation_percent(done + partial, total, heard_locked()),
                generation_status_message(renders, total, listening_), done);
}

}  // namespace vantora
