/*
 * Turns the application's job events into bars on a ProgressBoard. Each task key ("download",
 * "import", "short:3", …) maps to one bar, made the first time that task is seen. Later events for
 * the same key set the bar's fraction or end it. One mutex guards the map: on_event, end and
 * end_all take it, while bar, set and end_locked expect it to be held already. Payload fields are
 * read leniently, so a missing or mistyped key reads as zero or an empty string.
 */
#include "lib/cli/job_progress.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "services/shorts/shorts_generation_rules.hpp"

namespace vantora::cli {

namespace {

// Any JSON number is accepted; an absent or non-numeric key gives 0.0.
double number(const json::Json& payload, const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Only unsigned integers count; a negative or fractional value reads as 0.
std::uint32_t count(const json::Json& payload, const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_number_unsigned() ? it->get<std::uint32_t>() : 0;
}

std::string text(const json::Json& payload, const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : "";
}

// Gives the key of one short's bar, for example "short:0".
std::string short_task(std::uint32_t clip_index) { return "short:" + std::to_string(clip_index); }

// The clip index is zero-based: index 2 of 5 gives "Short 3/5".
std::string short_label(std::uint32_t clip_index, std::uint32_t total) {
    return fmt::format("Short {}/{}", clip_index + 1, total);
}

constexpr const char* kTranscribing = "Transcribing speech";

}  // namespace

// The label is used only when the bar is made; later calls keep the first label.
ProgressBoard::Id JobProgress::bar(const std::string& task, const std::string& label) {
    auto it = bars_.find(task);
    if (it == bars_.end()) it = bars_.emplace(task, board_.add(label)).first;
    return it->second;
}

void JobProgress::set(const std::string& task, const std::string& label, double fraction) {
    board_.set(bar(task, label), fraction);
}

// A task with no bar is ignored, so ending a task that never reported anything draws nothing.
void JobProgress::end_locked(const std::string& task, bool ok) {
    const auto it = bars_.find(task);
    if (it == bars_.end()) return;
    if (ok) {
        board_.finish(it->second);
    } else {
        board_.fail(it->second);
    }
}

void JobProgress::end(const std::string& task, bool ok) {
    std::lock_guard lock(mutex_);
    end_locked(task, ok);
}

void JobProgress::end_all(bool ok) {
    std::lock_guard lock(mutex_);
    // The board ignores ids that have already ended, so only bars still running change.
    for (const auto& [task, id] : bars_) end_locked(task, ok);
}

void JobProgress::on_event(std::string_view name, const json::Json& payload) {
    // A payload that is not an object is dropped before the lock is taken.
    if (!payload.is_object()) return;
    std::lock_guard lock(mutex_);
    // This is read for every event; events without the key get 0.
    const double percent = number(payload, "progressPercent");
    if (name == "youtube-download-progress") {
        set("download", "Downloading from YouTube", percent / 100);
    } else if (name == "video-import-progress") {
        const double total = number(payload, "totalBytes");
        const std::string label = "Importing " + text(payload, "fileName");
        // A "complete" phase first makes the bar if needed, so an import that sent no progress
        // still shows as finished.
        if (text(payload, "phase") == "complete") {
            bar("import", label);
            end_locked("import", true);
        } else {
            set("import", label, total > 0 ? number(payload, "bytesProcessed") / total : 0);
        }
    } else if (name == "video-processor-progress") {
        set("processing", "Preparing " + text(payload, "fileName"), percent / 100);
    } else if (name == "video-processor-complete" || name == "video-processor-error") {
        // A complete event finishes the bar and an error event fails it; the same holds for
        // analysis and export below.
        end_locked("processing", name == "video-processor-complete");
    } else if (name == "clip-detection-progress") {
        set("analysis", "Finding the best clips", percent / 100);
    } else if (name == "clip-detection-complete" || name == "clip-detection-error") {
        end_locked("analysis", name == "clip-detection-complete");
    } else if (name == "clip-export-progress") {
        set("export", "Exporting clips", percent / 100);
    } else if (name == "clip-export-complete" || name == "clip-export-error") {
        end_locked("export", name == "clip-export-complete");
    } else if (name == "shorts-generation-progress") {
        const std::string phase = text(payload, "phase");
        // The value is clamped to 0–1, so a heardPercent of 150 becomes 1.0.
        const double heard = std::clamp(number(payload, "heardPercent") / 100, 0.0, 1.0);
        // Only a job that listens to speech has the bar; a cached transcript never shows one.
        if (phase == "transcribing") set("transcription", kTranscribing, heard);
        // While rendering, only a bar that already exists is moved; this keeps a cached transcript
        // from getting a bar.
        if (phase == "rendering" && bars_.contains("transcription")) set("transcription", kTranscribing, heard);
        // end_locked does nothing without a bar, so reaching 100 % here never makes one.
        if (phase == "complete" || heard >= 1) end_locked("transcription", true);
    } else if (name == "shorts-generation-short-progress") {
        const std::uint32_t index = count(payload, "clipIndex");
        const std::string task = short_task(index);
        set(task, short_label(index, count(payload, "totalClips")), percent / 100);
        // set runs first and makes the bar, so a short that fails on its first event still shows
        // as failed.
        if (text(payload, "phase") == "failed") end_locked(task, false);
    } else if (name == "shorts-generation-short-ready") {
        const auto it = payload.find("short");
        if (it == payload.end() || !it->is_object()) return;
        // The index comes from the nested "short" object, while totalClips comes from the
        // top-level payload.
        const std::uint32_t index = count(*it, "clipIndex");
        // The bar is made before it is ended, so a short that sent no progress still appears as
        // finished.
        bar(short_task(index), short_label(index, count(payload, "totalClips")));
        end_locked(short_task(index), true);
    } else if (name == "shorts-generation-complete") {
        // Ends a transcription bar that is still running when the whole generation completes.
        end_locked("transcription", true);
    }
}

}  // namespace vantora::cli
