/*
 * Clip export handlers: they call the export service, turn its results into JSON and pass any
 * service error through unchanged.
 */
#include "commands/clip_export.hpp"

#include "json/export_records.hpp"
#include "services/export/clip_export.hpp"

namespace vantora::commands {

Result<json::Json> clip_export_suggested(const ExportSuggestedClipsInput& in, AppContext& ctx) {
    auto made = export_suggested_clips(ctx, {.projectId = in.projectId, .videoId = in.videoId, .jobId = in.jobId});
    if (!made) return fail(made.error());
    json::Json records = json::Json::array();
    // Records keep the order the service returned them in; an empty result gives an empty array,
    // not null.
    for (const auto& clip : *made) records.push_back(to_json(clip));
    return records;
}

Result<json::Json> clip_export_list(const ListClipExportsInput& in, AppContext& ctx) {
    auto catalog = list_clip_exports(ctx, in.projectId);
    if (!catalog) return fail(catalog.error());
    return to_json(*catalog);
}

}  // namespace vantora::commands
