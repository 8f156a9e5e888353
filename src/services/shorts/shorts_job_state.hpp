#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/event_sink.hpp"
#include "core/random_id.hpp"
#include "core/rising_percent.hpp"
#include "json/shorts_records.hpp"
#include "services/app_context.hpp"
#include "services/captions/caption_fonts.hpp"
#include "services/shorts/short_render.hpp"
#include "services/shorts/shorts_generation_rules.hpp"

namespace vantora {

// What a render worker takes: the window's caption lines (window time), its clip index and start.
struct WindowWork {
    std::vector<CaptionLine> lines;
    std::uint32_t index = 0;
    double start = 0;
};

// The state of one shorts generation, shared by the job thread and its render workers. Lives on
// the job thread, which joins every worker before it is destroyed.
struct ShortsJobState {
    ShortsJobState(AppState& s, EventSink& e, ShortsJobIds i, ShortsConfig c, const std::atomic<bool>& cancel_flag)
        : state(s), events(e), ids(std::move(i)), config(std::move(c)), cancel(cancel_flag) {}

    AppState& state;
    EventSink& events;
    const ShortsJobIds ids;
    const ShortsConfig config;
    // Set when a newer generation of the same video supersedes this one, or at shutdown.
    const std::atomic<bool>& cancel;
    std::optional<std::filesystem::path> log_path;

    std::filesystem::path project_folder;
    std::filesystem::path export_folder;
    std::filesystem::path speech_folder;  // this video's audio cuts and tool outputs
    std::filesystem::path source;
    std::filesystem::path ffmpeg;
    std::uint32_t clip_length = 0;  // O
    double duration = 0;            // D
    std::uint32_t total = 0;        // N
    VideoEncoder encoder = VideoEncoder::libx264();
    CaptionFonts fonts = CaptionFonts::from_platform();
    // Carried by every file this job writes before a short is saved under its own name.
    const std::string draft_token = random_hex(4);
    // The face model, looked up once when the shorts follow the speaker.
    std::optional<std::filesystem::path> face_model;

    std::atomic<std::uint32_t> completed{0};
    std::atomic<std::uint32_t> per_mille{0};  // speech heard, of the whole video
    std::mutex finished_mutex;             // also orders the workers' announcements
    std::vector<GeneratedShort> finished;  // completion order
    // From the job thread to the render workers; abandoned when the job fails.
    Channel<WindowWork> queue;

    bool cancelled() const { return cancel.load(); }

    // Every progress event of the job, from any of its threads. Taken after finished_mutex
    // where both are held. The figure never steps back.
    void progress(const std::string& phase, double percent, const std::string& message, std::uint32_t current);

    // A render's share of its window; reported when its whole percent changes.
    void render_progress(std::uint32_t number, double fraction);
    // The render of `number` has ended, whichever way.
    void render_ended(std::uint32_t number);
    // Speech heard so far, while it is being heard; none once the hearing is over.
    void listening_progress(std::optional<double> fraction);

private:
    void emit_locked(const std::string& phase, double percent, const std::string& message, std::uint32_t current);
    // Speech heard so far, 0–1: the live figure while it is being heard, else what is done.
    double heard_locked() const;
    // What is under way: the renders with their shares, and the speech heard.
    void emit_status_locked(const std::string& phase);

    std::mutex progress_mutex_;
    RisingPercent percent_;
    std::map<std::uint32_t, double> rendering_;  // clip number → share of its window encoded
    std::optional<double> listening_;
};

}  // namespace vantora
