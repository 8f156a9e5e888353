/*
 * Runs the shorts subcommand. It checks the request before any session exists. Then, on the
 * session's worker, it finds or makes the project, brings the video in, starts generation under a
 * fresh job id and waits for that job's completion or error event. On success it ends the progress
 * bars as finished, lists the shorts the project records for the video, copies their files into
 * the output folder under free names, and returns either a JSON array or a text listing. Each
 * failing step returns its message as the outcome.
 */
#include <fmt/format.h>

#include "core/random_id.hpp"
#include "core/utf8.hpp"
#include "lib/cli/cli_session.hpp"
#include "lib/cli/job_steps.hpp"
#include "lib/cli/progress_text.hpp"
#include "lib/cli/subcommands.hpp"
#include "services/shorts/shorts_editing.hpp"
#include "services/shorts/shorts_generation_service.hpp"

namespace vantora::cli {

namespace {

namespace fs = std::filesystem;

// Copies the options field by field into the generation configuration; nothing is checked or
// defaulted here.
ShortsConfig config_of(const ShortsOptions& o) {
    ShortsConfig c;
    c.aspectRatio = o.ratio;
    c.clipDurationSec = o.length;
    c.captionStyle = o.style;
    c.maxClips = o.max;
    c.autoCaptions = o.captions;
    c.videoFit = o.fit;
    c.captionLanguage = o.language;
    return c;
}

std::string listing(const std::vector<GeneratedShort>& shorts, const std::vector<fs::path>& copies,
                    const ProjectRef& project, const fs::path& out) {
    // The count picks the plural: 1 gives "1 short", 3 gives "3 shorts".
    std::string text = fmt::format("{} short{} in {} (project \"{}\"):\n", shorts.size(), shorts.size() == 1 ? "" : "s",
                                   shown_folder(out), project.name);
    // Each short is paired with the copy at the same index, and the loop stops at the shorter
    // list.
    for (std::size_t i = 0; i < shorts.size() && i < copies.size(); ++i) {
        const auto& s = shorts[i];
        // Start and end are cut to whole seconds by the cast, so 12.9 s shows as 12 s.
        text += fmt::format("  {}  {}-{}\n", copies[i].filename().string(),
                            clock_text(std::chrono::seconds(static_cast<long long>(s.startSec))),
                            clock_text(std::chrono::seconds(static_cast<long long>(s.endSec))));
    }
    return text;
}

Outcome make_shorts(CliSession& session, const ShortsOptions& options, const Source& source, const fs::path& out) {
    AppContext& ctx = session.context();
    auto project = project_for(ctx.state.file_locks, options.project, source);
    if (!project) return failure(project.error().message);
    auto video = bring_in(session, *project, source);
    if (!video) return failure(video.error().message);

    // A fresh id ties the events that wait_for watches to this job alone.
    const std::string job = new_uuid_v4();
    start_shorts_generation(ctx, {project->id, video->id, job, config_of(options)});
    // Events that came before this call also count, so a job that ends quickly is not missed.
    const auto end = session.wait_for(job, {"shorts-generation-complete", "shorts-generation-error"});
    if (!end) return failure("Cancelled.");
    if (end->name == "shorts-generation-error") {
        // An error ends every bar still running as failed before the message is returned.
        session.progress().end_all(false);
        return failure(end->payload.value("message", std::string("Shorts generation failed.")));
    }
    session.progress().end_all(true);

    // What the window's list shows for this video, which is what this run made.
    auto listed = list_project_shorts(ctx, project->id, video->id);
    if (!listed) return failure(listed.error().message);
    std::vector<fs::path> files;
    // The recorded absolute paths are turned into paths through utf8_path so that non-ASCII names
    // survive.
    for (const auto& s : listed->entries) files.push_back(utf8_path(s.absolutePath));
    auto copies = copy_out(files, out);
    if (!copies) return failure(copies.error().message);

    // The JSON lists the recorded entries, not the paths of the copies.
    if (options.json) return {.out = json_array(listed->entries)};
    return {.out = listing(listed->entries, *copies, *project, out)};
}

}  // namespace

int run_shorts(const ShortsOptions& options, const Display& display) {
    // The language is passed only when captions are on, so the speech tool and model are looked
    // for only then.
    const auto language = options.captions ? std::optional(options.language) : std::nullopt;
    auto request = check_request(options.input, true, options.project, language, options.out);
    if (!request) return print_failure(request.error().message);
    CliSession session(display.mode, display.columns);
    // The lambda captures by reference; options, request and session all outlive run, which
    // returns only after the work ends.
    return session.run([&] { return make_shorts(session, options, request->source, request->out); });
}

}  // namespace vantora::cli
