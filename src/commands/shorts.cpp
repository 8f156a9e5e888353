/*
 * Handles the shorts listing, editing and download commands by calling the shorts editing services
 * and turning their answers into JSON. Each input's from_json chains its key reads on one
 * ObjectReader and checks ok() only once at the end, returning the reader's error text when any
 * read failed. The three edit handlers share short_reply, and download goes through the save
 * dialog before it copies anything.
 */
#include "commands/shorts.hpp"

#include "commands/dialogs.hpp"
#include "json/reader.hpp"
#include "services/shorts/shorts_editing.hpp"
#include "core/utf8.hpp"

namespace vantora::commands {

namespace {

// A failed edit passes its AppError through as the command's failure, and a GeneratedShort becomes
// its JSON, which keeps every edit handler to one line.
Result<json::Json> short_reply(const Result<GeneratedShort>& updated) {
    if (!updated) return fail(updated.error());
    return to_json(*updated);
}

}  // namespace

std::expected<ListShortsInput, std::string> ListShortsInput::from_json(const json::Json& j) {
    ListShortsInput out;
    json::ObjectReader r(j);
    // videoId is nullable, so an absent or null key leaves it unset and the listing covers every
    // video of the project.
    r.required("projectId", out.projectId).nullable("videoId", out.videoId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<UpdateShortTextInput, std::string> UpdateShortTextInput::from_json(const json::Json& j) {
    UpdateShortTextInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId).required("shortId", out.shortId).required("overlayText", out.overlayText);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<UpdateShortCaptionsInput, std::string> UpdateShortCaptionsInput::from_json(const json::Json& j) {
    UpdateShortCaptionsInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId).required("shortId", out.shortId).required("captions", out.captions);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<UpdateCaptionPositionInput, std::string> UpdateCaptionPositionInput::from_json(const json::Json& j) {
    UpdateCaptionPositionInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("shortId", out.shortId)
        .required("posX", out.posX)
        .required("posY", out.posY);
    // posX and posY go to the service exactly as they were read; nothing here bounds them.
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<DownloadShortInput, std::string> DownloadShortInput::from_json(const json::Json& j) {
    DownloadShortInput out;
    json::ObjectReader r(j);
    r.required("sourcePath", out.sourcePath).required("fileName", out.fileName);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> shorts_list(const ListShortsInput& in, AppContext& ctx) {
    auto listing = list_project_shorts(ctx, in.projectId, in.videoId);
    if (!listing) return fail(listing.error());
    return to_json(*listing);
}

Result<json::Json> shorts_update_text(const UpdateShortTextInput& in, AppContext& ctx) {
    return short_reply(update_short_text(ctx, in.projectId, in.shortId, in.overlayText));
}

Result<json::Json> shorts_update_captions(const UpdateShortCaptionsInput& in, AppContext& ctx) {
    return short_reply(update_short_captions(ctx, in.projectId, in.shortId, in.captions));
}

Result<json::Json> shorts_update_caption_position(const UpdateCaptionPositionInput& in, AppContext& ctx) {
    return short_reply(update_caption_position(ctx, in.projectId, in.shortId, in.posX, in.posY));
}

Result<json::Json> shorts_download(const DownloadShortInput& in, AppContext& ctx) {
    auto chosen = ask_save_path(ctx, {.title = "Save short",
                                      .suggested_name = in.fileName,
                                      .filter = {"MP4 Video", {"mp4"}}});
    // The dialog yields an optional path: a dialog error fails the command, and an empty optional
    // is a cancel that answers null with nothing copied.
    if (!chosen) return fail(chosen.error());
    if (!*chosen) return json::Json(nullptr);
    // Both paths pass through utf8_path before the copy, and the answer is the chosen path as the
    // dialog gave it.
    if (auto saved = save_short_copy(utf8_path(in.sourcePath), utf8_path(**chosen)); !saved) return fail(saved.error());
    return json::Json(**chosen);
}

}  // namespace vantora::commands
