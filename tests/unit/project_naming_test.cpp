#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/projects/project_naming.hpp"

namespace vantora {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ProjectNaming, NameForAnImportedFile) {
    struct Case {
        std::string file_name;
        std::string name;
    };
    const Case cases[] = {
        {"Holiday.mp4", "Holiday"},
        {"My:Clip?.mp4", "My-Clip-"},
        {"a<b>c:d\"e/f\\g|h?i*j.mov", "a-b-c-d-e-f-g-h-i-j"},
        {"archive.tar.mkv", "archive.tar"},
        {"  spaced name  .webm", "spaced name"},
        {"no extension", "no extension"},
        {".mp4", "Project 2025-03-05"},
        {"   .mp4", "Project 2025-03-05"},
        {"", "Project 2025-03-05"},
        {repeated("x", 61) + ".mp4", repeated("x", 60)},
        {repeated("é", 70) + ".mp4", repeated("é", 60)},
        // A cut that lands after a space does not leave it at the end of the name.
        {repeated("a", 59) + " tail.mp4", repeated("a", 59)},
        // Characters, not bytes: 60 four-byte characters stay whole.
        {repeated("🎬", 61) + ".mp4", repeated("🎬", 60)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_name_for_file(c.file_name, "2025-03-05"), c.name) << c.file_name;
    }
}

TEST(ProjectNaming, DateTextIsZeroPadded) {
    EXPECT_EQ(date_text(2025, 3, 5), "2025-03-05");
    EXPECT_EQ(date_text(2024, 12, 31), "2024-12-31");
}

TEST(ProjectNaming, YouTubeProjects) {
    EXPECT_EQ(project_name_for_youtube("dQw4w9WgXcQ"), "YouTube dQw4w9WgXcQ");
    EXPECT_EQ(project_name_for_youtube(std::nullopt), "YouTube Import");
}

TEST(ProjectNaming, UniqueAgainstExistingNamesRegardlessOfCase) {
    struct Case {
        std::string name;
        std::vector<std::string> existing;
        std::string unique;
    };
    const Case cases[] = {
        {"Holiday", {}, "Holiday"},
        {"Holiday", {"Work"}, "Holiday"},
        {"My-Clip-", {"My-Clip-"}, "My-Clip- 2"},
        {"my-clip-", {"My-Clip-"}, "my-clip- 2"},
        {"Holiday", {"holiday", "HOLIDAY 2", "Holiday 4"}, "Holiday 3"},
        {"Holiday 2", {"Holiday 2"}, "Holiday 2 2"},
        {"Été", {"éTÉ"}, "Été 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unique_project_name(c.name, c.existing), c.unique) << c.name;
    }
}

TEST(ProjectNaming, TheProjectANameMeans) {
    auto summary = [](std::string id, std::string name) {
        ProjectSummary s;
        s.id = std::move(id);
        s.name = std::move(name);
        return s;
    };
    const std::vector<ProjectSummary> listed = {summary("1", "talks"), summary("2", "Talks"), summary("3", "Other")};
    struct Case {
        std::string name;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"Talks", "2"},  // the exact name wins over an earlier one in another case
        {"talks", "1"},
        {"TALKS", "1"},  // otherwise the first in listing order
        {"other", "3"},
        {"Talk", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = project_named(listed, c.name);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.name;
    }
}

}  // namespace
}  // namespace vantora
