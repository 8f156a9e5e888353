#pragma once
#include <chrono>
#include <iosfwd>

#include "bridge/command_router.hpp"
#include "bridge/event_hub.hpp"
#include "services/app_context.hpp"
#include "services/transcription/model_download.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

struct ApplicationOptions {
    // The set-up step's one-time download of the improved speech model; none skips it (tests).
    std::optional<ModelDownloadSettings> model_download = ModelDownloadSettings{};
};

// The back end without its window: shared state, the command table, events. One per process;
// tests make their own with their own tool roots.
class Application {
public:
    explicit Application(ToolSearchRoots roots, ApplicationOptions options = {});
    // Ends every background job and waits for it, however long: jobs use the members below.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Cancels every background job (their tools are ended) and refuses new ones; returns at once.
    void cancel_jobs();
    // cancel_jobs(), then waits up to `grace`. False when a job is still running: the application
    // must then not be destroyed before it ends (a process on its way out may exit without
    // destroying it).
    bool shut_down(std::chrono::milliseconds grace);

    // The set-up step: the model check as a background job, then the synchronous FFmpeg check with
    // its one line on `log` ("[Vantora] FFmpeg binaries verified." or "[Vantora] FFmpeg unavailable: …").
    // Must run before any command is served.
    void set_up(std::ostream& log);

    AppContext& context() { return context_; }
    const CommandRouter& router() const { return router_; }
    EventHub& events() { return events_; }

private:
    ToolSearchRoots roots_;
    ApplicationOptions options_;
    AppState state_;
    EventHub events_;
    CommandRouter router_;
    AppContext context_;
};

}  // namespace vantora
