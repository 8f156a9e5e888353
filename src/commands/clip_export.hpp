#pragma once
#include <string>
#include <tuple>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/record_fields.hpp"
#include "services/app_context.hpp"

// Handlers of the clip export commands. Both answer when their work is done.
namespace vantora::commands {

struct ExportSuggestedClipsInput {
    std::string projectId;
    std::string videoId;
    std::string jobId;  // labels the events only

    static constexpr auto fields() {
        using I = ExportSuggestedClipsInput;
        return std::tuple{json::field("projectId", &I::projectId), json::field("videoId", &I::videoId),
                          json::field("jobId", &I::jobId)};
    }
};

struct ListClipExportsInput {
    std::string projectId;

    static constexpr auto fields() { return std::tuple{json::field("projectId", &ListClipExportsInput::projectId)}; }
};

// The ExportedClip records made by this call, in suggested-clip order. Renders on the calling
// bridge thread, one clip after another; other commands are served meanwhile.
Result<json::Json> clip_export_suggested(const ExportSuggestedClipsInput& in, AppContext& ctx);
// The project's ClipExportCatalog (version 1, updatedAt now and no entries when there is none).
Result<json::Json> clip_export_list(const ListClipExportsInput& in, AppContext& ctx);

}  // namespace vantora::commands
