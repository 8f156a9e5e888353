#pragma once
#include <chrono>
#include <cstddef>
#include <string>

#include "json/shorts_records.hpp"
#include "lib/app_state.hpp"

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

// Starts the job on a new detached thread and returns at once; nothing is checked on the
// caller's thread. Every job ends with exactly one "shorts-generation-complete" or
// "shorts-generation-error" (also when its thread cannot be started: then on the caller's thread).
// The job uses ctx.state (catalog lock, project locks) and ctx.events, which outlive it, and its
// own copy of ctx.tools; it keeps no reference to `ctx` itself.
void start_shorts_generation(AppContext& ctx, GenerateShortsRequest request);

// Generation jobs whose thread has not returned yet in this process. The terminal event is the
// job's last use of the application; its thread leaves this count a moment later.
std::size_t running_shorts_generation_jobs(AppState& state);

// Waits until no generation job thread runs (true) or `bound` has passed (false). For tests and
// benchmarks that tear the application down after their jobs.
bool wait_for_shorts_generation_jobs(AppState& state, std::chrono::milliseconds bound);

}  // namespace vantora
