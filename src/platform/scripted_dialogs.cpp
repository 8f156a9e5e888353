/*
 * Answers file dialogs from a JSON script file instead of asking the user. Each take reads the
 * file under a mutex, removes the first entry whose "dialog" matches the kind and writes the rest
 * back, so each scripted answer is used once and in order. An entry with "cancel" set to true, an
 * entry with no paths and a missing entry all come back as an empty answer.
 */
#include "platform/scripted_dialogs.hpp"

#include <nlohmann/json.hpp>

#include "platform/file_store.hpp"

namespace vantora::platform {

ScriptedAnswer take_scripted_answer(std::string_view script, std::string_view kind) {
    auto entries = nlohmann::ordered_json::parse(script, nullptr, false);
    // Text that cannot be parsed is not an error: the script is returned unchanged, with no
    // answer.
    if (!entries.is_array()) return {std::nullopt, std::string(script)};
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->is_object() || it->value("dialog", "") != kind) continue;
        std::optional<std::vector<std::string>> paths;
        // Strings from "paths" come first and "path" is appended after them; items that are not
        // strings are skipped.
        if (!it->value("cancel", false)) {
            paths.emplace();
            if (auto found = it->find("paths"); found != it->end() && found->is_array()) {
                for (const auto& p : *found) {
                    if (p.is_string()) paths->push_back(p.get<std::string>());
                }
            }
            if (auto found = it->find("path"); found != it->end() && found->is_string()) {
                paths->push_back(found->get<std::string>());
            }
        }
        // ordered_json keeps the remaining entries' key order when they are written back with a
        // two-space indent.
        entries.erase(it);
        return {std::move(paths), entries.dump(2)};
    }
    return {std::nullopt, std::string(script)};
}

std::optional<std::vector<std::string>> ScriptedDialogs::take(std::string_view kind) {
    std::lock_guard lock(mutex_);
    auto text = read_text_file(script_);
    if (!text) return std::nullopt;
    auto taken = take_scripted_answer(*text, kind);
    // The file is written only when an entry was consumed, so a script with no match stays
    // untouched.
    if (taken.remaining != *text) (void)write_file_atomic(script_, taken.remaining);
    return taken.paths;
}

DialogAnswer<std::string> ScriptedDialogs::pick_folder(const std::string&) {
    auto paths = take("folder");
    if (!paths || paths->empty()) return std::optional<std::string>{};
    return std::optional<std::string>{paths->front()};
}

DialogAnswer<std::vector<std::string>> ScriptedDialogs::pick_files(const OpenFilesRequest& request) {
    auto paths = take("open");
    if (!paths || paths->empty()) return std::optional<std::vector<std::string>>{};
    // Without multiple, only the first scripted path is kept.
    if (!request.multiple) paths->resize(1);
    return paths;
}

DialogAnswer<std::string> ScriptedDialogs::save_file(const SaveFileRequest&) {
    auto paths = take("save");
    if (!paths || paths->empty()) return std::optional<std::string>{};
    return std::optional<std::string>{paths->front()};
}

}  // namespace vantora::platform
