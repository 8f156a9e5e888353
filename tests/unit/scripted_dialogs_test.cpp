/*
 * Checks take_scripted_answer. It reads a JSON array of scripted dialog answers and returns the
 * paths of the first entry whose "dialog" matches the requested kind. It also returns the array
 * without that entry. Each call is given the previous call's remaining text, so answers of one
 * kind are used up in order while the other kinds stay in place.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/scripted_dialogs.hpp"

namespace vantora::platform {
namespace {

TEST(ScriptedDialogs, EachDialogTakesTheFirstAnswerOfItsKindOnly) {
    const std::string script = R"([
        {"dialog": "save", "path": "/out/a.mp4"},
        {"dialog": "open", "paths": ["/in/1.mp4", "/in/2.mov"]},
        {"dialog": "open", "cancel": true},
        {"dialog": "folder", "path": "/projects/Trip"}
    ])";
    auto open = take_scripted_answer(script, "open");
    ASSERT_TRUE(open.paths.has_value());
    EXPECT_EQ(*open.paths, (std::vector<std::string>{"/in/1.mp4", "/in/2.mov"}));
    auto left = nlohmann::json::parse(open.remaining);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0]["dialog"], "save");
    EXPECT_EQ(left[1]["cancel"], true);

    // The second "open" entry carries "cancel": true. It is still used up (three entries become
    // two), but it gives no paths.
    auto cancelled = take_scripted_answer(open.remaining, "open");
    EXPECT_FALSE(cancelled.paths.has_value());
    EXPECT_EQ(nlohmann::json::parse(cancelled.remaining).size(), 2u);

    // With no "open" entry left, nothing is removed and the remaining text comes back byte for
    // byte.
    auto none_left = take_scripted_answer(cancelled.remaining, "open");
    EXPECT_FALSE(none_left.paths.has_value());
    EXPECT_EQ(none_left.remaining, cancelled.remaining);

    auto folder = take_scripted_answer(cancelled.remaining, "folder");
    ASSERT_TRUE(folder.paths.has_value());
    EXPECT_EQ(*folder.paths, (std::vector<std::string>{"/projects/Trip"}));
}

TEST(ScriptedDialogs, AScriptThatIsNotAnArrayCancelsAndStaysAsItIs) {
    // Empty text, broken JSON, a lone object and an array of non-objects all give no paths and
    // leave the script untouched.
    for (const char* script : {"", "{", R"({"dialog": "open", "paths": ["/a.mp4"]})", "[1, \"open\"]"}) {
        auto taken = take_scripted_answer(script, "open");
        EXPECT_FALSE(taken.paths.has_value()) << script;
        EXPECT_EQ(taken.remaining, script);
    }
}

}  // namespace
}  // namespace vantora::platform
