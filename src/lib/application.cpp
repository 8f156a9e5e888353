/*
 * Builds the back end for one process. The constructor fills the command table and allows the
 * workspace folder. set_up starts the model download as a job, then checks FFmpeg. Destruction
 * first tries a ten-second shutdown, then waits on the jobs with no practical limit.
 */
#include "lib/application.hpp"

#include <iostream>
#include <ostream>

#include "lib/command_table.hpp"
#include "services/projects/workspace.hpp"
#include "services/tools/ffmpeg_status.hpp"

namespace vantora {

Application::Application(ToolSearchRoots roots, ApplicationOptions options)
    : roots_(std::move(roots)), options_(std::move(options)), context_{state_, events_, roots_} {
    register_commands(router_);
    if (auto workspace = workspace_root()) state_.assets.allow_folder(*workspace);
}

Application::~Application() {
    if (!shut_down(std::chrono::seconds(10))) {
        std::cerr << "[Vantora] Waiting for background jobs to stop..." << std::endl;
        (void)state_.jobs.wait_idle(std::chrono::hours(24 * 365));
    }
}

void Application::cancel_jobs() { state_.jobs.cancel_all(); }

bool Application::shut_down(std::chrono::milliseconds grace) { return state_.jobs.shutdown(grace); }

void Application::set_up(std::ostream& log) {
    if (options_.model_download) {
        start_improved_model_download(state_.jobs, WhisperSearchRoots::from_tools(roots_), *options_.model_download);
    }
    state_.ffmpeg_status = compute_ffmpeg_status(roots_);
    if (state_.ffmpeg_status.available) {
        log << "[Vantora] FFmpeg binaries verified." << std::endl;
    } else {
        log << "[Vantora] FFmpeg unavailable: " << state_.ffmpeg_status.errorMessage.value_or("") << std::endl;
    }
}

}  // namespace vantora
