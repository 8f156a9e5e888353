#pragma once
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct ListFoldersInput {
    std::optional<std::string> path;  // none: the home folder
    std::optional<bool> images;       // list image files too
    static std::expected<ListFoldersInput, std::string> from_json(const json::Json& j);
};

struct ChooseImageInput {
    std::string path;
    static std::expected<ChooseImageInput, std::string> from_json(const json::Json& j);
};

// The in-page chooser's view of a folder: {path, parent, roots: [{label, path}], folders, images}.
Result<json::Json> folders_list(const ListFoldersInput& in, AppContext& ctx);
// An image picked in the in-page chooser, as shorts_pick_background answers: its path (the page may
// then show it).
Result<json::Json> folders_choose_image(const ChooseImageInput& in, AppContext& ctx);

}  // namespace vantora::commands
