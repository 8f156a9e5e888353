#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/projects/project_rules.hpp"

namespace vantora {
namespace {

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

constexpr const char* kEmpty = "Project name cannot be empty.";
constexpr const char* kTooLong = "Project name must be 100 characters or fewer.";
constexpr const char* kInvalid = "Project name contains invalid characters.";

TEST(ProjectNameRule, AcceptsAndTrims) {
    struct Case {
        std::string raw;
        std::string name;
    };
    const Case cases[] = {
        {"Holiday", "Holiday"},
        {"  Holiday  ", "Holiday"},
        {"\t\r\nHoliday\n", "Holiday"},
        // Unicode white space (ideographic space, no-break space) is trimmed too.
        {"\u3000Holiday\u00A0", "Holiday"},
        // Inside the name it stays.
        {" Summer  2024 ", "Summer  2024"},
        {"caf\u00e9 \u2603 \U0001F600", "caf\u00e9 \u2603 \U0001F600"},
        {repeat("a", 100), repeat("a", 100)},
        // 100 code points of two, three and four bytes each.
        {repeat("\u00e9", 100), repeat("\u00e9", 100)},
        {repeat("\u65e5", 100), repeat("\u65e5", 100)},
        {repeat("\U0001F600", 100), repeat("\U0001F600", 100)},
        // Surrounding white space does not count towards the limit.
        {"   " + repeat("x", 100) + "   ", repeat("x", 100)},
        // Characters that are fine on every file system stay.
        {"a.b-c_d (1) [x] {y} #!&'", "a.b-c_d (1) [x] {y} #!&'"},
        // Just past the control characters: space, and DEL and the C1 range are left alone.
        {"a b\x7f", "a b\x7f"},
        {"a\u0085b", "a\u0085b"},
    };
    for (const auto& c : cases) {
        auto name = validate_project_name(c.raw);
        ASSERT_TRUE(name.has_value()) << c.raw << ": " << name.error().message;
        EXPECT_EQ(*name, c.name) << c.raw;
    }
}

TEST(ProjectNameRule, RefusesWithTheFirstFailingCheck) {
    struct Case {
        std::string raw;
        const char* message;
    };
    const Case cases[] = {
        {"", kEmpty},
        {"   ", kEmpty},
        {"\u3000\u2003\n", kEmpty},
        {repeat("a", 101), kTooLong},
        {repeat("\u00e9", 101), kTooLong},
        {repeat("\U0001F600", 101), kTooLong},
        // Length is checked before characters.
        {repeat("/", 101), kTooLong},
        {"a<b", kInvalid},
        {"a>b", kInvalid},
        {"a:b", kInvalid},
        {"a\"b", kInvalid},
        {"a/b", kInvalid},
        {"a\\b", kInvalid},
        {"a|b", kInvalid},
        {"a?b", kInvalid},
        {"a*b", kInvalid},
        {"/", kInvalid},
        {"  ..\\up  ", kInvalid},
        // Control characters U+0000 to U+001F inside the name (at the ends, the white-space ones
        // are trimmed first).
        {std::string("a\0b", 3), kInvalid},
        {std::string("\0", 1), kInvalid},
        {"a\x01", kInvalid},
        {"a\x1f", kInvalid},
        {"a\tb", kInvalid},
        {"line\nbreak", kInvalid},
        {" a\rb ", kInvalid},
        {"a\x1b[31m", kInvalid},
    };
    for (const auto& c : cases) {
        auto name = validate_project_name(c.raw);
        ASSERT_FALSE(name.has_value()) << c.raw;
        EXPECT_EQ(name.error().code, "INVALID_NAME") << c.raw;
        EXPECT_EQ(name.error().message, c.message) << c.raw;
    }
}

TEST(ProjectNameRule, NumberedCandidates) {
    EXPECT_EQ(numbered_project_name("Holiday", 1), "Holiday");
    EXPECT_EQ(numbered_project_name("Holiday", 2), "Holiday 2");
    EXPECT_EQ(numbered_project_name("Holiday", 3), "Holiday 3");
    EXPECT_EQ(numbered_project_name("Holiday", 999), "Holiday 999");
    // A 99-character name fits alone but not with " 2": the rule applied to the candidate fails.
    const auto long_name = repeat("n", 99);
    ASSERT_TRUE(validate_project_name(long_name).has_value());
    auto candidate = validate_project_name(numbered_project_name(long_name, 2));
    ASSERT_FALSE(candidate.has_value());
    EXPECT_EQ(candidate.error().message, kTooLong);
    // 98 characters still leave room for " 2" exactly.
    EXPECT_TRUE(validate_project_name(numbered_project_name(repeat("n", 98), 2)).has_value());
}

TEST(ProjectFolders, InsideTheWorkspaceByComponents) {
    struct Case {
        const char* root;
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora/Holiday", true},
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora/a/b", true},
        {"/home/u/Documents/Vantora/", "/home/u/Documents/Vantora/Holiday/", true},
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora/./Holiday", true},
        // A shared text prefix is not a shared folder.
        {"/home/u/Documents/Vantora", "/home/u/Documents/VantoraOld/Holiday", false},
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora", false},
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora/", false},
        {"/home/u/Documents/Vantora", "/home/u/Documents/Vantora/../Other", false},
        {"/home/u/Documents/Vantora", "/elsewhere/Holiday", false},
        {"/home/u/Documents/Vantora", "/home/u/Documents", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_inside_folder(c.root, c.path), c.inside) << c.root << " | " << c.path;
    }
}

TEST(ProjectFolders, SubfoldersInCreationOrder) {
    const std::vector<std::string_view> expected = {"Original", "Proxy",    "Thumbnails", "Waveforms",
                                                    "AI",       "Clips",    "Audio",      "Captions",
                                                    "Export",   "Temp",     "Logs"};
    EXPECT_EQ(std::vector<std::string_view>(std::begin(kProjectSubfolders), std::end(kProjectSubfolders)), expected);
}

using Ids = std::vector<std::string>;

TEST(RecentList, MovesToFrontWithoutDuplicatesAndKeepsTen) {
    struct Case {
        Ids before;
        std::string id;
        Ids after;
    };
    const Case cases[] = {
        {{}, "a", {"a"}},
        {{"b", "c"}, "a", {"a", "b", "c"}},
        {{"b", "a", "c"}, "a", {"a", "b", "c"}},
        {{"a"}, "a", {"a"}},
        // A damaged list with repeats loses every old copy.
        {{"a", "b", "a", "a"}, "a", {"a", "b"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "11", {"11", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "10", {"10", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        // An over-long list is cut back to ten.
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, "x",
         {"x", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(with_recent_project(c.before, c.id), c.after) << c.id;
}

TEST(RecentList, ForgetRemovesEveryOccurrence) {
    EXPECT_EQ(without_recent_project({"a", "b", "a"}, "a"), (Ids{"b"}));
    EXPECT_EQ(without_recent_project({"b"}, "a"), (Ids{"b"}));
    EXPECT_EQ(without_recent_project({}, "a"), (Ids{}));
}

ProjectSummary summary(std::string id, std::string last_opened, std::string path = "") {
    ProjectSummary s;
    s.id = std::move(id);
    s.lastOpenedAt = std::move(last_opened);
    s.path = std::move(path);
    return s;
}

std::vector<std::string> ids_of(const std::vector<ProjectSummary>& list) {
    std::vector<std::string> ids;
    for (const auto& s : list) ids.push_back(s.id + (s.path.empty() ? "" : "@" + s.path));
    return ids;
}

TEST(RecentList, PicksListedProjectsInRecentOrderOrFallsBackToTheNewestTen) {
    std::vector<ProjectSummary> listed;
    for (int i = 0; i < 12; ++i) listed.push_back(summary("p" + std::to_string(i), "t"));
    struct Case {
        Ids recent;
        Ids picked;
    };
    const Case cases[] = {
        {{"p3", "p1"}, {"p3", "p1"}},
        {{"gone", "p5", "also-gone"}, {"p5"}},
        {{"gone"}, {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}},
        {{}, {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids_of(pick_recent_projects(listed, c.recent)), c.picked);

    EXPECT_TRUE(pick_recent_projects({}, {"p1"}).empty());
    EXPECT_EQ(ids_of(pick_recent_projects({summary("a", "t"), summary("b", "t")}, {})), (Ids{"a", "b"}));
    // The same id in two folders: the first listed one.
    EXPECT_EQ(ids_of(pick_recent_projects({summary("a", "t", "/w/A"), summary("a", "t", "/w/B")}, {"a"})),
              (Ids{"a@/w/A"}));
}

TEST(SharedIds, OneFolderKeepsTheIdWhateverTheOrder) {
    struct Case {
        const char* name;
        std::vector<IdClaim> claims;
        std::vector<std::size_t> renew;
    };
    const Case cases[] = {
        {"distinct ids", {{"1", "A", "/w/A", true}, {"2", "B", "/w/B", true}}, {}},
        {"copy of A", {{"1", "A copy", "/w/A", false}, {"1", "A", "/w/A", true}}, {0}},
        // The folder the stored path leads to wins over an earlier name.
        {"path wins over name", {{"1", "0", "/w/Z", false}, {"1", "Z", "/w/Z", true}}, {0}},
        // Neither path leads to its folder: the one named like it keeps the id.
        {"named like the path", {{"1", "Trip", "/old/Trip/", false}, {"1", "Other", "/old/Trip", false}}, {1}},
        {"first name byte-wise", {{"1", "b", "/x", false}, {"1", "B", "/y", false}, {"1", "a", "/z", false}}, {0, 2}},
        // Two folders both say they are the one (each opened by folder): the first name.
        {"both claim", {{"1", "Trip copy", "/w/Trip copy", true}, {"1", "Trip", "/w/Trip", true}}, {0}},
        {"two groups",
         {{"1", "A", "/w/A", true}, {"2", "B copy", "/w/B", false}, {"1", "A copy", "/w/A", false}, {"2", "B", "/w/B", true}},
         {1, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claims_needing_fresh_ids(c.claims), c.renew) << c.name;
        // Listed the other way round, the same folders keep their ids.
        std::vector<IdClaim> reversed(c.claims.rbegin(), c.claims.rend());
        std::vector<std::size_t> expected;
        for (const auto i : c.renew) expected.insert(expected.begin(), c.claims.size() - 1 - i);
        EXPECT_EQ(claims_needing_fresh_ids(reversed), expected) << c.name << " reversed";
    }
}

TEST(ListingOrder, NewestFirstByteWiseAndStable) {
    std::vector<ProjectSummary> items = {
        summary("a", "2025-03-01T10:04:05+00:00"),
        summary("b", "2025-03-01T10:04:05.123+00:00"),
        summary("c", "2025-03-01T10:04:05+00:00"),
        summary("d", "2024-12-31T23:59:59.999999999+00:00"),
        summary("e", "2025-03-01T10:04:05"),
        summary("f", ""),
        // Byte-wise: a byte above 0x7F sorts above every ASCII byte.
        summary("g", "\xC3\xA9"),
        summary("h", "2025-03-01T10:04:05+00:00"),
    };
    sort_by_last_opened(items, [](const ProjectSummary& s) -> const std::string& { return s.lastOpenedAt; });
    // '.' (0x2E) is above '+' (0x2B): "…05.123+00:00" sorts before "…05+00:00"; a prefix sorts after.
    EXPECT_EQ(ids_of(items), (Ids{"g", "b", "a", "c", "h", "e", "d", "f"}));
}

TEST(ProjectPoster, FirstVideoWithAThumbnailInsideTheFolder) {
    auto video = [](std::optional<std::string> poster, std::vector<std::string> list) {
        ImportedVideo v;
        v.thumbnailPath = std::move(poster);
        v.thumbnailPaths = std::move(list);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<ImportedVideo> videos;
        std::optional<std::filesystem::path> poster;
    };
    const std::filesystem::path folder = "/w/Trip";
    const Case cases[] = {
        {"no videos", {}, std::nullopt},
        {"unprocessed", {video(std::nullopt, {})}, std::nullopt},
        {"poster", {video("Thumbnails/a_0.jpg", {"Thumbnails/a_10000.jpg"})}, "/w/Trip/Thumbnails/a_0.jpg"},
        {"first of the list", {video(std::nullopt, {"Thumbnails/a_0.jpg", "Thumbnails/a_10000.jpg"})},
         "/w/Trip/Thumbnails/a_0.jpg"},
        {"first video without one", {video(std::nullopt, {}), video("Thumbnails/b_0.jpg", {})}, "/w/Trip/Thumbnails/b_0.jpg"},
        {"climbing out", {video("../Other/Thumbnails/x.jpg", {}), video("Thumbnails/b_0.jpg", {})},
         "/w/Trip/Thumbnails/b_0.jpg"},
        {"absolute", {video("/etc/passwd", {})}, std::nullopt},
        {"climbing out after a detour", {video("Thumbnails/../../x.jpg", {})}, std::nullopt},
        {"normalised inside", {video("Thumbnails/./a_0.jpg", {})}, "/w/Trip/Thumbnails/a_0.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(project_poster_file(folder, c.videos), c.poster) << c.name;
}

}  // namespace
}  // namespace vantora
