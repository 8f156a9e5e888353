/*
 * Tests how the Whisper model file and the whisper-cli tool are found across a resource root, a
 * user data root, a source root and a search path. Layout builds a temporary tree, so every case
 * lists files relative to it and the path it expects to win. For models, the name order outranks
 * folder order, and folders are tried resource, then user data, then source. For tools, the root
 * comes first, then the name, then the subfolder, and only whisper-cli is looked for on the search
 * path. Missing roots, directories named like the tool and moving an unpacked Release folder into
 * place are also covered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/transcription/whisper_locator.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Each case creates its own Layout, so the temporary tree and its files vanish when the case ends
// and nothing leaks into the next case.
struct Layout {
    testing::TempDir dir;
    // The user data root is nested as data/Vantora, which is why case paths begin with that
    // prefix.
    WhisperSearchRoots roots() const {
        WhisperSearchRoots r;
        r.resource_dir = dir / "res";
        r.user_data_dir = dir / "data" / "Vantora";
        r.source_dir = dir / "repo" / "src";
        return r;
    }
    // The content is irrelevant; only the file's existence matters.
    void touch(const fs::path& path) const { testing::write_file(path, "x"); }
};

TEST(WhisperLocator, ModelNamesInSearchOrder) {
    // The common list names ggml-base.bin and ggml-small.bin twice. Only exactly "english" gets
    // base, small and tiny in front of it.
    const std::vector<std::string> common = {"ggml-small-q5_1.bin", "ggml-small.bin",    "ggml-medium.bin",
                                             "ggml-base.bin",       "ggml-tiny.bin",     "ggml-base.en.bin",
                                             "ggml-small.en.bin",   "ggml-tiny.en.bin",  "ggml-base.bin",
                                             "ggml-small.bin"};
    std::vector<std::string> english = {"ggml-base.bin", "ggml-small.bin", "ggml-tiny.bin"};
    english.insert(english.end(), common.begin(), common.end());
    EXPECT_EQ(whisper_model_names("english"), english);
    // "English" with a capital letter gets the common list, so the language match is
    // case-sensitive.
    for (const char* language : {"urdu", "roman-urdu", "hindi", "roman-hindi", "", "English"}) {
        EXPECT_EQ(whisper_model_names(language), common) << language;
    }
}

TEST(WhisperLocator, ModelSearchOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> files;  // relative to the layout
        std::string language;
        std::string found;  // empty: not found
    };
    // The first case shows the name order beats the folder order: for english, base in the source
    // root wins over small-q5_1 in the resource root. Models are looked for only in a models
    // folder under each root.
    const std::vector<Case> cases = {
        {"english prefers the base model", {"res/models/ggml-small-q5_1.bin", "repo/src/models/ggml-base.bin"}, "english",
         "repo/src/models/ggml-base.bin"},
        {"other languages prefer the improved model", {"res/models/ggml-base.bin", "repo/src/models/ggml-small-q5_1.bin"},
         "urdu", "repo/src/models/ggml-small-q5_1.bin"},
        {"same name: resource before user data before development",
         {"repo/src/models/ggml-small.bin", "data/Vantora/models/ggml-small.bin", "res/models/ggml-small.bin"}, "hindi",
         "res/models/ggml-small.bin"},
        {"same name: user data before development",
         {"repo/src/models/ggml-small-q5_1.bin", "data/Vantora/models/ggml-small-q5_1.bin"}, "urdu",
         "data/Vantora/models/ggml-small-q5_1.bin"},
        {"english-only models come last", {"res/models/ggml-base.en.bin", "repo/src/models/ggml-tiny.bin"}, "english",
         "repo/src/models/ggml-tiny.bin"},
        {"an english-only model is still found", {"data/Vantora/models/ggml-tiny.en.bin"}, "urdu",
         "data/Vantora/models/ggml-tiny.en.bin"},
        {"medium before base", {"res/models/ggml-base.bin", "res/models/ggml-medium.bin"}, "roman-urdu",
         "res/models/ggml-medium.bin"},
        {"unknown names and other folders are not models", {"res/ggml-base.bin", "res/models/ggml-large.bin"}, "english",
         ""},
    };
    for (const auto& c : cases) {
        Layout layout;
        // Files are created inside the case's own temporary tree before the search runs.
        for (const auto& f : c.files) layout.touch(layout.dir / f);
        auto found = locate_whisper_model(layout.roots(), c.language);
        if (c.found.empty()) {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error().code, "WHISPER_MODEL_NOT_FOUND");
            // The not-found error carries both a fixed code and the user-facing install hint.
            EXPECT_EQ(found.error().message, "Whisper model not found. Run scripts\\install-whisper.bat.");
        } else {
            ASSERT_TRUE(found) << c.name << ": " << found.error().message;
            EXPECT_EQ(*found, layout.dir / c.found) << c.name;
        }
    }
}

TEST(WhisperLocator, MissingFoldersAreSkipped) {
    Layout layout;
    layout.touch(layout.dir / "repo/src/models/ggml-tiny.bin");
    auto roots = layout.roots();
    // With the resource and user data roots unset, only the source root's models folder is
    // searched.
    roots.resource_dir.reset();
    roots.user_data_dir.reset();
    EXPECT_EQ(whisper_model_dirs(roots), (std::vector<fs::path>{layout.dir / "repo/src/models"}));
    EXPECT_EQ(locate_whisper_model(roots, "urdu").value(), layout.dir / "repo/src/models/ggml-tiny.bin");
}

TEST(WhisperLocator, ToolCandidatesInSearchOrder) {
    WhisperSearchRoots roots;
    roots.resource_dir = "/app";
    roots.source_dir = "/repo/src";
    roots.exe_suffix = ".exe";
    roots.search_path = {"/usr/bin"};
    // For each root, each name is tried first in binaries/whisper and then in binaries, with
    // exe_suffix appended. The search path contributes only whisper-cli.
    const std::vector<fs::path> expected = {
        "/app/binaries/whisper/whisper-cli.exe",      "/app/binaries/whisper-cli.exe",
        "/app/binaries/whisper/whisper.exe",          "/app/binaries/whisper.exe",
        "/app/binaries/whisper/main.exe",             "/app/binaries/main.exe",
        "/repo/src/binaries/whisper/whisper-cli.exe", "/repo/src/binaries/whisper-cli.exe",
        "/repo/src/binaries/whisper/whisper.exe",     "/repo/src/binaries/whisper.exe",
        "/repo/src/binaries/whisper/main.exe",        "/repo/src/binaries/main.exe",
        "/usr/bin/whisper-cli.exe"};
    EXPECT_EQ(whisper_tool_candidates(roots), expected);
}

TEST(WhisperLocator, ToolSearch) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::string found;
    };
    // "resource folder first" shows the root outranks the name: main under res beats whisper-cli
    // under the source root. The next case shows the name outranks the subfolder.
    const std::vector<Case> cases = {
        {"development tool", {"repo/src/binaries/whisper/whisper-cli"}, "repo/src/binaries/whisper/whisper-cli"},
        {"resource folder first", {"repo/src/binaries/whisper/whisper-cli", "res/binaries/main"}, "res/binaries/main"},
        {"whisper-cli in either folder before the other names",
         {"repo/src/binaries/whisper/main", "repo/src/binaries/whisper/whisper", "repo/src/binaries/whisper-cli"},
         "repo/src/binaries/whisper-cli"},
        {"whisper before main", {"repo/src/binaries/whisper/main", "repo/src/binaries/whisper/whisper"},
         "repo/src/binaries/whisper/whisper"},
        {"the search path comes last", {"path/whisper-cli", "repo/src/binaries/whisper/main"},
         "repo/src/binaries/whisper/main"},
        {"only whisper-cli on the search path", {"path/whisper", "path/main"}, ""},
        {"found on the search path", {"path/whisper-cli"}, "path/whisper-cli"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        Layout layout;
        for (const auto& f : c.files) layout.touch(layout.dir / f);
        auto roots = layout.roots();
        // The search path points into the temporary tree, so the host's real PATH cannot change
        // the outcome.
        roots.search_path = {layout.dir / "path"};
        auto found = locate_whisper_tool(roots);
        if (c.found.empty()) {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error().code, "WHISPER_NOT_FOUND");
            EXPECT_EQ(found.error().message, "Whisper speech engine not found. Restart the app after install.");
        } else {
            ASSERT_TRUE(found) << c.name << ": " << found.error().message;
            EXPECT_EQ(*found, layout.dir / c.found) << c.name;
        }
    }
}

TEST(WhisperLocator, AFolderNamedLikeTheToolIsNotTheTool) {
    Layout layout;
    // A directory at the whisper-cli path is skipped, and the search falls through to main.
    fs::create_directories(layout.dir / "repo/src/binaries/whisper/whisper-cli");
    layout.touch(layout.dir / "repo/src/binaries/whisper/main");
    EXPECT_EQ(locate_whisper_tool(layout.roots()).value(), layout.dir / "repo/src/binaries/whisper/main");
}

TEST(WhisperLocator, AnUnpackedReleaseIsMovedIntoPlace) {
    Layout layout;
    // An unpacked build in whisper_extract/Release is moved into binaries/whisper together with
    // its libraries and subfolders.
    const fs::path release = layout.dir / "repo/src/binaries/whisper_extract/Release";
    testing::write_file(release / "whisper-cli", "tool");
    testing::write_file(release / "ggml.dll", "lib");
    testing::write_file(release / "extras/readme.txt", "text");
    auto found = locate_whisper_tool(layout.roots());
    ASSERT_TRUE(found) << found.error().message;
    const fs::path target = layout.dir / "repo/src/binaries/whisper";
    EXPECT_EQ(*found, target / "whisper-cli");
    EXPECT_EQ(testing::read_file(target / "ggml.dll"), "lib");
    EXPECT_EQ(testing::read_file(target / "extras/readme.txt"), "text");

    // Once the tool is in place the release folder is left alone.
    testing::write_file(release / "whisper-cli", "newer");
    ASSERT_TRUE(locate_whisper_tool(layout.roots()));
    EXPECT_EQ(testing::read_file(target / "whisper-cli"), "tool");
}

}  // namespace
}  // namespace vantora
