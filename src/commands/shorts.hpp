#pragma once
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/shorts_records.hpp"
#include "services/app_context.hpp"

// Handlers of the shorts commands other than generation. "shorts_pick_background" is a dialog
// command and lives with the other dialogs (commands/dialogs.hpp).
namespace vantora::commands {

struct ListShortsInput {
    std::string projectId;
    std::optional<std::string> videoId;  // none (or null): every video's shorts
    static std::expected<ListShortsInput, std::string> from_json(const json::Json& j);
};

struct UpdateShortTextInput {
    std::string projectId;
    std::string shortId;
    std::string overlayText;
    static std::expected<UpdateShortTextInput, std::string> from_json(const json::Json& j);
};

struct UpdateShortCaptionsInput {
    std::string projectId;
    std::string shortId;
    std::vector<CaptionLine> captions;
    static std::expected<UpdateShortCaptionsInput, std::string> from_json(const json::Json& j);
};

struct UpdateCaptionPositionInput {
    std::string projectId;
    std::string shortId;
    double posX = 0;  // percent of the frame width; clamped to 0–100
    double posY = 0;  // percent of the frame height; clamped to 0–100
    static std::expected<UpdateCaptionPositionInput, std::string> from_json(const json::Json& j);
};

struct DownloadShortInput {
    std::string sourcePath;
    std::string fileName;
    static std::expected<DownloadShortInput, std::string> from_json(const json::Json& j);
};

// ShortsCatalog (version 1, updatedAt now).
Result<json::Json> shorts_list(const ListShortsInput& in, AppContext& ctx);
// The updated GeneratedShort.
Result<json::Json> shorts_update_text(const UpdateShortTextInput& in, AppContext& ctx);
// The updated GeneratedShort after the re-render (runs as a task).
Result<json::Json> shorts_update_captions(const UpdateShortCaptionsInput& in, AppContext& ctx);
// The updated GeneratedShort; the re-render goes on in the background (runs as a task).
Result<json::Json> shorts_update_caption_position(const UpdateCaptionPositionInput& in, AppContext& ctx);
// "Save short" dialog, then a copy: the saved path, or null when cancelled (runs as a task).
Result<json::Json> shorts_download(const DownloadShortInput& in, AppContext& ctx);

}  // namespace vantora::commands
