#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "json/shorts_records.hpp"
#include "services/app_context.hpp"

// The shorts generation job: one project video cut into fixed windows, its speech heard chunk by
// chunk on the job thread while one or two render workers turn every window whose speech is
// known into a short. Reports through "shorts-generation-progress", "-short-ready", "-complete"
// and "-error"; shorts.json is rewritten after every finished short.
namespace vantora {

struct GenerateShortsRequest {
    std::string projectId;
    std::string videoId;
    std::string jobId;
    ShortsConfig config;
};

// Shown when a generation is superseded by a newer one of the same video, or the app closes.
inline constexpr std::string_view kShortsCancelledMessage = "Shorts generation was cancelled.";

// Starts the job on the job runner and returns at once; nothing is checked on the caller's
// thread. Every job ends with exactly one "shorts-generation-complete" or
// "shorts-generation-error" (also when it cannot be started: then on the caller's thread).
// A running job of the same project and video is cancelled first (its children ended, its
// events ending with the error) and this one starts once it has stopped, so two jobs never write
// the same files. The job uses ctx.state and ctx.events, which outlive it, and its own copy of
// ctx.tools; it keeps no reference to `ctx` itself.
void start_shorts_generation(AppContext& ctx, GenerateShortsRequest request);

}  // namespace vantora
