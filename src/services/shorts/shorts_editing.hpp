#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"
#include "services/app_context.hpp"

// Editing finished shorts: overlay text burned onto the base video, caption lines and caption
// position re-rendered from the project video into a new "_edit_" file, saving a copy elsewhere.
// Every change of shorts.json holds the catalog lock from its read to its write.
namespace vantora {

// The stored shorts of `video_id` (all when none is given) or, without shorts.json, those rebuilt
// from Export. PROJECT_NOT_FOUND, or the catalog's READ_FAILED / PARSE_FAILED.
Result<ShortsCatalog> list_project_shorts(AppContext& ctx, const std::string& project_id,
                                          const std::optional<std::string>& video_id);

// Puts `overlay_text` on the short: blank (after trimming) copies the base video back over the
// short's video, anything else is burned onto the base video through an overlay file of its own
// ("overlay_<id>_<random>.ass" beside the short, removed afterwards), so text edits of several
// shorts may run at once. The new video replaces the short's atomically and only together with the
// catalog write, so a failure leaves the short and shorts.json as they were. The short's files
// are those of its relativePath and base name inside the project folder. Runs on the calling
// thread as a job of the job runner (shutdown ends its FFmpeg); when a caption re-render commits a
// new base or video meanwhile, the burn is made again on it (at most three times, then
// TASK_FAILED).
// NOT_FOUND "No shorts catalog." / "Short not found." / "Base short video not found.",
// COPY_FAILED "Failed to reset short video: …", FFMPEG_NOT_FOUND, CAPTION_FAILED, FFMPEG_FAILED
// "Caption burn failed: …", WRITE_FAILED. No event.
Result<GeneratedShort> update_short_text(AppContext& ctx, const std::string& project_id, const std::string& short_id,
                                         const std::string& overlay_text);

// What a caption re-render changes; an absent member keeps the stored value.
struct CaptionRerender {
    std::optional<std::vector<CaptionLine>> lines;
    std::optional<CaptionPosition> position;
};

// Renders the short again from its project video with the caption lines built as generation builds
// them, into Export/short_<NNN>_edit_<unix seconds>.mp4 (+ ".ass", and a copy "_base.mp4" that
// later text edits are burned on; "_2", "_3", … appended when a file of that name exists), points
// the entry at them, writes the catalog, deletes the files of the entry's previous "_edit_"
// render (found inside `project_folder`), emits "shorts-short-updated" and returns the entry. The catalog
// lock is held only to read the entry and to commit the result, never during FFmpeg's run; when a
// later-asked re-render of the same short has committed first, this one's files are discarded and
// the entry as it stands is returned (the latest edit wins). `cancel` ends FFmpeg.
// FFMPEG_NOT_FOUND; NOT_FOUND "No shorts catalog." / "Short not found." / "Original video not
// found — cannot re-render captions."; WRITE_FAILED; render errors; RENDER_FAILED "Re-render
// produced no file.". A failed re-render removes the files it made and leaves the catalog alone.
Result<GeneratedShort> rerender_short_captions(AppContext& ctx, const std::filesystem::path& project_folder,
                                               const std::string& short_id, const CaptionRerender& change,
                                               const std::atomic<bool>* cancel = nullptr);

// The re-render with new lines, on the calling thread as a job: re-renders of one short run one at
// a time, the newest cancelling a running one (this one too, when a move comes meanwhile: it then
// fails and the stored captions stay as they were).
Result<GeneratedShort> update_short_captions(AppContext& ctx, const std::string& project_id,
                                             const std::string& short_id, const std::vector<CaptionLine>& captions);

// Clamps the position to 0–100, records it in the overrides and the entry's renderConfig (the
// default config when it has none) under the catalog lock, writes the catalog and returns the
// entry; then re-renders on the job runner, which only prints "[shorts] caption re-render:
// <error>" to standard error when it fails. Re-renders of one short run one at a time: a newer
// move cancels the running render and renders once it has stopped, with the position stored when
// it runs, so quick moves end with the last one rendered and no render wasted on the others.
// `ctx` must outlive the job (the application's context does).
Result<GeneratedShort> update_caption_position(AppContext& ctx, const std::string& project_id,
                                               const std::string& short_id, double pos_x, double pos_y);


// Copies a short to a place the user chose: through a temp file in the destination folder, then a
// rename, so an existing file there is replaced whole or not at all.
// COPY_FAILED "Failed to save short: <reason>".
Result<void> save_short_copy(const std::filesystem::path& source, const std::filesystem::path& destination);

// Pure helpers.
// 0–100; (150, −3) → (100, 0).
double clamp_percent(double value);
// "short_" + clipIndex + 1 with at least three digits + "_edit_" + seconds: (0, 1700000000) →
// "short_001_edit_1700000000".
std::string edit_file_stem(std::uint32_t clip_index, std::int64_t unix_seconds);
// The overlay subtitle file name of one burn: "overlay_" + the id's letters, digits, "-" and "_"
// + "_" + `random` + ".ass". Anything else in the id is dropped, as the name ends up in FFmpeg's
// filter graph.
std::string overlay_file_name(std::string_view short_id, std::string_view random);

}  // namespace vantora
