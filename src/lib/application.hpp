#pragma once
#include <iosfwd>

#include "bridge/command_router.hpp"
#include "bridge/event_hub.hpp"
#include "lib/app_state.hpp"
#include "services/model_download.hpp"
#include "services/tool_locator.hpp"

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

    // The set-up step: background model check, then the synchronous FFmpeg check with its one
    // line on `log` ("[Vantora] FFmpeg binaries verified." or "[Vantora] FFmpeg unavailable: …").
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
