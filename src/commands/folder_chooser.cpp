/*
 * Backs the in-page folder chooser. It parses the chooser's inputs with ObjectReader, lists a
 * folder against the chooser roots and registers a chosen image with the asset allow-list. Both
 * handlers call chooser_roots afresh on each request and hand the roots to the folder service
 * together with the requested path.
 */
#include "commands/folder_chooser.hpp"

#include "core/utf8.hpp"
#include "json/reader.hpp"
#include "services/projects/folder_browser.hpp"

namespace vantora::commands {

std::expected<ListFoldersInput, std::string> ListFoldersInput::from_json(const json::Json& j) {
    ListFoldersInput out;
    json::ObjectReader r(j);
    // Both fields may be absent or null; images then counts as false in folders_list.
    r.nullable("path", out.path).nullable("images", out.images);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ChooseImageInput, std::string> ChooseImageInput::from_json(const json::Json& j) {
    ChooseImageInput out;
    json::ObjectReader r(j);
    r.required("path", out.path);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> folders_list(const ListFoldersInput& in, AppContext&) {
    const auto roots = chooser_roots();
    auto listing = list_chooser_folder(roots, in.path, in.images.value_or(false));
    if (!listing) return fail(listing.error());
    json::Json root_list = json::Json::array();
    for (const auto& root : listing->roots) {
        // A root path that does not convert to UTF-8 falls back to path::string(), so each root
        // entry still carries some text.
        root_list.push_back({{"label", root.label}, {"path", path_utf8(root.path).value_or(root.path.string())}});
    }
    return json::Json{{"path", listing->path},
                      {"parent", json::nullable(listing->parent)},
                      {"roots", std::move(root_list)},
                      {"folders", listing->folders},
                      {"images", listing->images}};
}

Result<json::Json> folders_choose_image(const ChooseImageInput& in, AppContext& ctx) {
    const auto roots = chooser_roots();
    auto image = chosen_image(roots, in.path);
    if (!image) return fail(image.error());
    // The image is allowed only after chosen_image succeeded, so a rejected path is never added to
    // the allow-list.
    ctx.state.assets.allow_file(*image);
    return json::Json(path_utf8(*image).value_or(image->string()));
}

}  // namespace vantora::commands
