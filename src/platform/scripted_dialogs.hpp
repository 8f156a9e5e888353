#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop_shell.hpp"

namespace vantora::platform {

// Native dialogs answered from a file, for end-to-end tests of serve mode (the option
// --automation-dialogs FILE; never active otherwise).
//
// The file holds a JSON array of answers. Each dialog takes, and removes from the file, the first
// entry of its kind, re-reading the file every time, so a test may write it at any moment before
// the dialog opens:
//   {"dialog": "open", "paths": ["/a.mp4"]}   open-file dialogs
//   {"dialog": "save", "path": "/out.mp4"}     save dialogs
//   {"dialog": "folder", "path": "/dir"}       folder dialogs
//   {"dialog": "open", "cancel": true}         the user cancelled
// No matching entry, or a file that is missing or not such an array, answers "cancelled".
class ScriptedDialogs final : public DesktopShell {
public:
    explicit ScriptedDialogs(std::filesystem::path script) : script_(std::move(script)) {}

    void run(const WindowSettings&, FileDropHandler) override {}
    void quit() override {}
    DialogAnswer<std::string> pick_folder(const std::string& title) override;
    DialogAnswer<std::vector<std::string>> pick_files(const OpenFilesRequest& request) override;
    DialogAnswer<std::string> save_file(const SaveFileRequest& request) override;

private:
    // The paths of the first entry of `kind`, removed from the file; none when cancelled.
    std::optional<std::vector<std::string>> take(std::string_view kind);

    std::filesystem::path script_;
    std::mutex mutex_;
};

// The pure step: the first entry of `kind` in `script` (a JSON array as text) and the script
// without it. The answer is empty when the entry cancels or no entry matches.
struct ScriptedAnswer {
    std::optional<std::vector<std::string>> paths;
    std::string remaining;
};
ScriptedAnswer take_scripted_answer(std::string_view script, std::string_view kind);

}  // namespace vantora::platform
