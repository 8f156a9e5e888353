/*
 * Tests the dialog commands that register_commands adds, with ScriptedShell standing in for a
 * window. Each test points ctx.shell at the shell or leaves it null, sets shell.answer, then calls
 * a command through the router with empty arguments or calls commands::ask_save_path directly. It
 * checks both the JSON result and what the shell recorded in asked. answer covers three outcomes:
 * a list of chosen paths, an empty optional for a cancelled dialog, and an error string for a
 * window that closed before the answer.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "bridge/event_hub.hpp"
#include "bridge/command_router.hpp"
#include "commands/dialogs.hpp"
#include "lib/command_table.hpp"
#include "platform/desktop_shell.hpp"

namespace vantora {
namespace {

// Stands in for the desktop window: records what each dialog was asked to show and answers with
// what the test scripted.
class ScriptedShell final : public platform::DesktopShell {
public:
    // One record per dialog call. kind tells the three dialogs apart, and thread keeps the id of
    // the calling thread.
    struct Asked {
        std::string kind;
        std::string title;
        platform::FileFilter filter;
        bool multiple = false;
        std::string suggested_name;
        std::thread::id thread;
    };

    // An empty optional, which each dialog reports as cancelled; an error value makes every dialog
    // fail with its text.
    platform::DialogAnswer<std::vector<std::string>> answer = std::optional<std::vector<std::string>>();
    std::vector<Asked> asked;

    void run(const platform::WindowSettings&, FileDropHandler) override {}
    void quit() override {}

    // The single-path dialogs share answer with pick_files and return only its first path.
    platform::DialogAnswer<std::string> pick_folder(const std::string& title) override {
        record({"folder", title, {}, false, {}, std::this_thread::get_id()});
        return first();
    }
    platform::DialogAnswer<std::vector<std::string>> pick_files(const platform::OpenFilesRequest& r) override {
        record({"open", r.title, r.filter, r.multiple, {}, std::this_thread::get_id()});
        return answer;
    }
    platform::DialogAnswer<std::string> save_file(const platform::SaveFileRequest& r) override {
        record({"save", r.title, r.filter, false, r.suggested_name, std::this_thread::get_id()});
        return first();
    }

private:
    // Appends under mutex_, so calls made from other threads can record as well.
    void record(Asked a) {
        std::lock_guard lock(mutex_);
        asked.push_back(std::move(a));
    }
    // An error passes through unchanged, an empty optional or an empty list means cancelled, and
    // otherwise the first path is returned and the rest ignored.
    platform::DialogAnswer<std::string> first() const {
        if (!answer) return std::unexpected(answer.error());
        if (!*answer || (*answer)->empty()) return std::optional<std::string>();
        return std::optional<std::string>((*answer)->front());
    }
    std::mutex mutex_;
};

class DialogCommandsTest : public ::testing::Test {
protected:
    // The router gets the full command table, so the dialog commands can be reached by name.
    DialogCommandsTest() { register_commands(router); }

    // These commands take no arguments here, so an empty object is passed.
    Result<json::Json> call(std::string_view name) { return router.invoke(name, json::Json::object(), ctx); }

    AppState state;
    EventHub events;
    ToolSearchRoots tools;
    AppContext ctx{state, events, tools};
    CommandRouter router;
    ScriptedShell shell;
};

TEST_F(DialogCommandsTest, EachCommandShowsItsDialogAndReturnsTheChoice) {
    struct Case {
        const char* command;
        std::vector<std::string> chosen;
        const char* kind;
        const char* title;
        const char* filter_name;
        std::vector<std::string> extensions;
        bool multiple;
        const char* result;
    };
    // The folder pick has no filter, the video pick allows several files with five extensions, and
    // the background pick allows one image. A single choice comes back as a JSON string and
    // several as an array.
    const Case cases[] = {
        {"projects_pick_folder", {"/home/u/Documents/Vantora/Holiday"}, "folder", "Open Project Folder", "", {}, false,
         R"("/home/u/Documents/Vantora/Holiday")"},
        {"video_import_pick_files", {"/v/a b.mp4", "/v/é.MKV"}, "open", "Select Video Files", "Video Files",
         {"mp4", "mov", "avi", "mkv", "webm"}, true, R"(["/v/a b.mp4","/v/é.MKV"])"},
        {"shorts_pick_background", {"/p/bg.webp"}, "open", "Choose background image", "Images",
         {"png", "jpg", "jpeg", "webp", "bmp"}, false, R"("/p/bg.webp")"},
    };
    ctx.shell = &shell;
    for (const auto& c : cases) {
        shell.asked.clear();
        // Each case sets its own chosen paths and clears asked first, so only this call's record
        // is checked.
        shell.answer = std::optional(c.chosen);
        auto result = call(c.command);
        ASSERT_TRUE(result) << c.command << ": " << result.error().message;
        EXPECT_EQ(json::write_compact(*result), c.result) << c.command;
        ASSERT_EQ(shell.asked.size(), 1u) << c.command;
        const auto& a = shell.asked.front();
        EXPECT_EQ(a.kind, c.kind) << c.command;
        EXPECT_EQ(a.title, c.title) << c.command;
        EXPECT_EQ(a.filter.name, c.filter_name) << c.command;
        EXPECT_EQ(a.filter.extensions, c.extensions) << c.command;
        EXPECT_EQ(a.multiple, c.multiple) << c.command;
    }
}

TEST_F(DialogCommandsTest, ACancelledDialogIsNull) {
    ctx.shell = &shell;
    // An empty optional answer gives JSON null for every command, not an error.
    for (const char* command : {"projects_pick_folder", "video_import_pick_files", "shorts_pick_background"}) {
        shell.answer = std::optional<std::vector<std::string>>();
        auto result = call(command);
        ASSERT_TRUE(result) << command;
        EXPECT_TRUE(result->is_null()) << command;
    }
}

TEST_F(DialogCommandsTest, WithoutAWindowEveryDialogCommandFailsWithDialogUnavailable) {
    // ctx.shell is null until a window is set.
    ASSERT_EQ(ctx.shell, nullptr);
    for (const char* command : {"projects_pick_folder", "video_import_pick_files", "shorts_pick_background"}) {
        auto result = call(command);
        ASSERT_FALSE(result) << command;
        EXPECT_EQ(result.error(), AppError::plain("DIALOG_UNAVAILABLE", "No Vantora window is open to show the dialog in."))
            << command;
    }
}

TEST_F(DialogCommandsTest, AWindowThatClosedBeforeTheAnswerIsDialogUnavailableWithTheShellsReason) {
    ctx.shell = &shell;
    // The shell's own reason replaces the generic message, while the code stays
    // DIALOG_UNAVAILABLE.
    shell.answer = std::unexpected(std::string("The Vantora window was closed before the dialog was answered."));
    auto result = call("video_import_pick_files");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "DIALOG_UNAVAILABLE");
    EXPECT_EQ(result.error().message, "The Vantora window was closed before the dialog was answered.");
}

TEST_F(DialogCommandsTest, TheSaveDialogHelperPassesTitleNameAndFilter) {
    ctx.shell = &shell;
    shell.answer = std::optional(std::vector<std::string>{"/home/u/Videos/short_01.mp4"});
    // ask_save_path gets its path from save_file, which returns the first scripted path.
    auto saved = commands::ask_save_path(ctx, {.title = "Save short", .suggested_name = "short_01.mp4",
                                               .filter = {"MP4 Video", {"mp4"}}});
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::optional<std::string>("/home/u/Videos/short_01.mp4"));
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].kind, "save");
    EXPECT_EQ(shell.asked[0].title, "Save short");
    EXPECT_EQ(shell.asked[0].suggested_name, "short_01.mp4");
    EXPECT_EQ(shell.asked[0].filter.name, "MP4 Video");

    ctx.shell = nullptr;
    // Without a shell the helper fails with the same code that the commands use.
    auto unavailable = commands::ask_save_path(ctx, {.title = "Save short"});
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().code, "DIALOG_UNAVAILABLE");
}

}  // namespace
}  // namespace vantora
