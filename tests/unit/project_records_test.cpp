#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/app_config.hpp"
#include "json/json.hpp"
#include "json/project_records.hpp"
#include "json/reader.hpp"

namespace vantora {
namespace {

using json::Json;

ProjectConfig sample_project() {
    ProjectConfig p;
    p.id = "6f1c0e2a-9b7d-4c1e-8a2f-5d6e7f809a1b";
    p.name = "Holiday";
    p.path = "/home/u/Documents/Vantora/Holiday";
    p.createdAt = "2025-03-01T10:04:05+00:00";
    p.updatedAt = "2025-03-01T10:04:05.123+00:00";
    p.lastOpenedAt = "2025-03-01T10:04:05.123456700+00:00";
    p.statistics = {1, 2, 3, 4, 1, 5000000000ULL};
    ImportedVideo v;
    v.id = "0b0e8c4e-1a2b-4c3d-9e8f-001122334455";
    v.originalFileName = "beach.mp4";
    v.storedFileName = "beach_20250301_100405.mp4";
    v.relativePath = "Original/beach_20250301_100405.mp4";
    v.absolutePath = "/home/u/Documents/Vantora/Holiday/Original/beach_20250301_100405.mp4";
    v.fileHash = "ab12";
    v.fileSizeBytes = 123456789;
    v.mimeType = "video/mp4";
    v.extension = "mp4";
    v.durationSeconds = 30.0;
    v.importedAt = "2025-03-01T10:04:05+00:00";
    v.technicalMetadata = VideoTechnicalMetadata{30.0, 1920, 1080, 29.97, 8000000, "h264", std::nullopt, -90};
    v.previewPaths = {"Thumbnails/a.jpg"};
    v.processingStatus = "ready";
    v.retryCount = 2;
    p.videos.push_back(v);
    return p;
}

constexpr const char* kSampleText = R"({
  "id": "6f1c0e2a-9b7d-4c1e-8a2f-5d6e7f809a1b",
  "name": "Holiday",
  "version": "1.0.0",
  "path": "/home/u/Documents/Vantora/Holiday",
  "createdAt": "2025-03-01T10:04:05+00:00",
  "updatedAt": "2025-03-01T10:04:05.123+00:00",
  "lastOpenedAt": "2025-03-01T10:04:05.123456700+00:00",
  "favorite": false,
  "settings": {
    "autoSave": true,
    "defaultExportFormat": "mp4",
    "notes": ""
  },
  "statistics": {
    "clipCount": 1,
    "exportCount": 2,
    "audioCount": 3,
    "captionCount": 4,
    "videoCount": 1,
    "totalSizeBytes": 5000000000
  },
  "videos": [
    {
      "id": "0b0e8c4e-1a2b-4c3d-9e8f-001122334455",
      "originalFileName": "beach.mp4",
      "storedFileName": "beach_20250301_100405.mp4",
      "relativePath": "Original/beach_20250301_100405.mp4",
      "absolutePath": "/home/u/Documents/Vantora/Holiday/Original/beach_20250301_100405.mp4",
      "fileHash": "ab12",
      "fileSizeBytes": 123456789,
      "mimeType": "video/mp4",
      "extension": "mp4",
      "durationSeconds": 30.0,
      "importedAt": "2025-03-01T10:04:05+00:00",
      "technicalMetadata": {
        "durationSeconds": 30.0,
        "width": 1920,
        "height": 1080,
        "fps": 29.97,
        "bitrate": 8000000,
        "videoCodec": "h264",
        "audioCodec": null,
        "rotation": -90
      },
      "thumbnailPath": null,
      "thumbnailPaths": [],
      "previewPaths": [
        "Thumbnails/a.jpg"
      ],
      "proxyPath": null,
      "waveformPath": null,
      "processingStatus": "ready",
      "processedAt": null,
      "processingError": null,
      "retryCount": 2
    }
  ]
})";

TEST(ProjectRecords, StoredTextHasEveryKeyInOrderWithNulls) {
    EXPECT_EQ(json::write_pretty(to_json(sample_project())), kSampleText);
}

TEST(ProjectRecords, StoredTextReadsBackToTheSameText) {
    auto read = json::read_record<ProjectConfig>(kSampleText);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(json::write_pretty(to_json(*read)), kSampleText);
    EXPECT_EQ(read->videos.at(0).technicalMetadata->rotation, -90);
    EXPECT_EQ(read->statistics.totalSizeBytes, 5000000000ULL);
}

TEST(ProjectRecords, AbsentOptionalKeysTakeTheirDefaults) {
    const char* text = R"({"id":"p","name":"n","version":"1.0.0","path":"/p","createdAt":"c","updatedAt":"u",
        "lastOpenedAt":"l","favorite":true,
        "settings":{"autoSave":false,"defaultExportFormat":"mov","notes":"x"},
        "statistics":{"clipCount":0,"exportCount":0,"audioCount":0,"captionCount":0,"videoCount":0,"totalSizeBytes":0},
        "unknownKey":[1,2,3]})";
    auto without_videos = json::read_record<ProjectConfig>(text);
    ASSERT_TRUE(without_videos.has_value()) << without_videos.error();
    EXPECT_TRUE(without_videos->videos.empty());
    EXPECT_TRUE(without_videos->favorite);
    EXPECT_EQ(without_videos->settings, (ProjectSettings{false, "mov", "x"}));
    // Written back, the list is there (empty) and the unknown key is gone.
    const auto written = to_json(*without_videos);
    ASSERT_TRUE(written.contains("videos"));
    EXPECT_EQ(written["videos"], Json::array());
    EXPECT_FALSE(written.contains("unknownKey"));

    const char* video_text = R"({"id":"v","originalFileName":"a.mp4","storedFileName":"b.mp4","relativePath":"Original/b.mp4",
        "absolutePath":"/p/Original/b.mp4","fileHash":"","fileSizeBytes":1,"mimeType":"video/mp4","extension":"mp4",
        "importedAt":"t"})";
    auto video = json::read_record<ImportedVideo>(video_text);
    ASSERT_TRUE(video.has_value()) << video.error();
    EXPECT_EQ(video->processingStatus, "");
    EXPECT_EQ(video->retryCount, 0u);
    EXPECT_FALSE(video->durationSeconds.has_value());
    EXPECT_FALSE(video->technicalMetadata.has_value());
    EXPECT_TRUE(video->thumbnailPaths.empty());
    const auto out = to_json(*video);
    std::vector<std::string> keys;
    for (const auto& [k, _] : out.items()) keys.push_back(k);
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_TRUE(out["durationSeconds"].is_null());
    EXPECT_TRUE(out["processedAt"].is_null());
    EXPECT_EQ(out["thumbnailPaths"], Json::array());
}

TEST(ProjectRecords, RejectsWhatTheFormatDoesNotAllow) {
    const std::string base = R"("id":"p","name":"n","version":"1.0.0","path":"/p","createdAt":"c","updatedAt":"u",
        "lastOpenedAt":"l","favorite":false,)";
    const std::string settings = R"("settings":{"autoSave":true,"defaultExportFormat":"mp4","notes":""},)";
    const std::string statistics =
        R"("statistics":{"clipCount":0,"exportCount":0,"audioCount":0,"captionCount":0,"videoCount":0,"totalSizeBytes":0})";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"{" + base + statistics + "}", "missing field `settings`"},
        {"{" + base + R"("settings":{"autoSave":true,"defaultExportFormat":"mp4"},)" + statistics + "}",
         "missing field `settings.notes`"},
        {R"({"name":"n"})", "missing field `id`"},
        {"{" + base + settings + statistics + R"(,"name":"again"})", "duplicate field `name`"},
        {"{" + base + settings + R"("statistics":{"clipCount":-1,"exportCount":0,"audioCount":0,"captionCount":0,"videoCount":0,"totalSizeBytes":0}})",
         "invalid type for `statistics.clipCount`: expected a non-negative integer"},
        {"{" + base + settings + R"("statistics":{"clipCount":4294967296,"exportCount":0,"audioCount":0,"captionCount":0,"videoCount":0,"totalSizeBytes":0}})",
         "invalid type for `statistics.clipCount`: expected a non-negative integer"},
        {"{" + base + settings + statistics + R"(,"videos":null})", "invalid type for `videos`: expected an array"},
        {"{" + base + settings + statistics + R"(,"videos":[{"id":"v"}]})", "missing field `videos[0].originalFileName`"},
        {R"({"id":"p","name":"n","version":"1.0.0","path":"/p","createdAt":"c","updatedAt":"u","lastOpenedAt":"l","favorite":"no"})",
         "invalid type for `favorite`: expected a boolean"},
    };
    for (const auto& c : cases) {
        auto read = json::read_record<ProjectConfig>(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
    // Bad JSON reports the parser's own text.
    auto truncated = json::read_record<ProjectConfig>(std::string(kSampleText).substr(0, 200));
    ASSERT_FALSE(truncated.has_value());
    EXPECT_NE(truncated.error().find("parse error"), std::string::npos) << truncated.error();
}

TEST(ProjectRecords, NonFiniteNumbersAreStoredAsNullAndReadBack) {
    auto project = sample_project();
    project.videos[0].durationSeconds = std::numeric_limits<double>::infinity();
    project.videos[0].technicalMetadata->fps = std::numeric_limits<double>::quiet_NaN();
    project.videos[0].technicalMetadata->durationSeconds = -std::numeric_limits<double>::infinity();
    const auto text = json::write_pretty(to_json(project));
    EXPECT_NE(text.find(R"("fps": null)"), std::string::npos);
    auto read = json::read_record<ProjectConfig>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_TRUE(std::isnan(read->videos[0].technicalMetadata->fps));
    EXPECT_TRUE(std::isnan(read->videos[0].technicalMetadata->durationSeconds));
    EXPECT_FALSE(read->videos[0].durationSeconds.has_value());
    EXPECT_EQ(json::write_pretty(to_json(*read)), text);
    // Still required: a missing frame rate is refused.
    auto missing = json::read_fields<VideoTechnicalMetadata>(Json::parse(
        R"({"durationSeconds":1.0,"width":1,"height":1,"bitrate":1,"videoCodec":"h264","audioCodec":null,"rotation":0})"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `fps`");
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, _] : object.items()) keys.push_back(k);
    return keys;
}

TEST(ProjectRecords, EveryOptionalPresentOrEmptyRoundTripsInStoredKeyOrder) {
    const auto with_everything = [] {
        ImportedVideo v = sample_project().videos[0];
        v.technicalMetadata->audioCodec = "aac";
        v.thumbnailPath = "Thumbnails/v_0.jpg";
        v.thumbnailPaths = {"Thumbnails/v_0.jpg", "Thumbnails/v_1.jpg"};
        v.proxyPath = "Proxy/v.mp4";
        v.waveformPath = "Waveforms/v.json";
        v.processedAt = "2025-03-01T10:05:00+00:00";
        v.processingError = "ffmpeg exited with 1";
        return v;
    }();
    const auto with_nothing = [] {
        ImportedVideo v = sample_project().videos[0];
        v.durationSeconds.reset();
        v.technicalMetadata.reset();
        v.previewPaths.clear();
        return v;
    }();
    const auto with_nan_fps = [&] {
        ImportedVideo v = with_everything;
        v.technicalMetadata->fps = std::numeric_limits<double>::quiet_NaN();
        v.technicalMetadata->audioCodec.reset();
        return v;
    }();
    struct Case {
        const char* name;
        ImportedVideo video;
    };
    const Case cases[] = {{"every optional present", with_everything},
                          {"every optional empty", with_nothing},
                          {"NaN fps", with_nan_fps}};

    // The order the stored files have always had.
    const std::vector<std::string> video_keys{
        "id", "originalFileName", "storedFileName", "relativePath", "absolutePath", "fileHash", "fileSizeBytes",
        "mimeType", "extension", "durationSeconds", "importedAt", "technicalMetadata", "thumbnailPath",
        "thumbnailPaths", "previewPaths", "proxyPath", "waveformPath", "processingStatus", "processedAt",
        "processingError", "retryCount"};
    const std::vector<std::string> metadata_keys{"durationSeconds", "width",      "height",     "fps",
                                                 "bitrate",         "videoCodec", "audioCodec", "rotation"};
    const std::vector<std::string> project_keys{"id",         "name",       "version",      "path",
                                                "createdAt",  "updatedAt",  "lastOpenedAt", "favorite",
                                                "settings",   "statistics", "videos"};
    const std::vector<std::string> settings_keys{"autoSave", "defaultExportFormat", "notes"};
    const std::vector<std::string> statistics_keys{"clipCount",    "exportCount", "audioCount",
                                                   "captionCount", "videoCount",  "totalSizeBytes"};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json written = to_json(c.video);
        EXPECT_EQ(keys_of(written), video_keys);
        if (c.video.technicalMetadata) {
            EXPECT_EQ(keys_of(written["technicalMetadata"]), metadata_keys);
        }

        const std::string text = json::write_pretty(written);
        auto read = json::read_record<ImportedVideo>(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(json::write_pretty(to_json(*read)), text);
        EXPECT_EQ(read->durationSeconds, c.video.durationSeconds);
        EXPECT_EQ(read->thumbnailPath, c.video.thumbnailPath);
        EXPECT_EQ(read->thumbnailPaths, c.video.thumbnailPaths);
        EXPECT_EQ(read->previewPaths, c.video.previewPaths);
        EXPECT_EQ(read->proxyPath, c.video.proxyPath);
        EXPECT_EQ(read->waveformPath, c.video.waveformPath);
        EXPECT_EQ(read->processedAt, c.video.processedAt);
        EXPECT_EQ(read->processingError, c.video.processingError);
        ASSERT_EQ(read->technicalMetadata.has_value(), c.video.technicalMetadata.has_value());
        if (c.video.technicalMetadata) {
            const auto& want = *c.video.technicalMetadata;
            const auto& got = *read->technicalMetadata;
            EXPECT_EQ(got.audioCodec, want.audioCodec);
            EXPECT_EQ(got.durationSeconds, want.durationSeconds);
            if (std::isnan(want.fps)) {
                EXPECT_NE(text.find(R"("fps": null)"), std::string::npos);
                EXPECT_TRUE(std::isnan(got.fps));
            } else {
                EXPECT_EQ(got.fps, want.fps);
            }
        }

        ProjectConfig project = sample_project();
        project.videos = {c.video, c.video};
        const Json project_json = to_json(project);
        EXPECT_EQ(keys_of(project_json), project_keys);
        EXPECT_EQ(keys_of(project_json["settings"]), settings_keys);
        EXPECT_EQ(keys_of(project_json["statistics"]), statistics_keys);
        const std::string project_text = json::write_pretty(project_json);
        auto project_read = json::read_record<ProjectConfig>(project_text);
        ASSERT_TRUE(project_read.has_value()) << project_read.error();
        ASSERT_EQ(project_read->videos.size(), 2u);
        EXPECT_EQ(json::write_pretty(to_json(*project_read)), project_text);
    }

    // A number-or-null key is still required and still typed, with the nested path in the message.
    ProjectConfig project = sample_project();
    Json stored = to_json(project);
    stored["videos"][0]["technicalMetadata"]["fps"] = "29.97";
    auto wrong_type = json::read_object<ProjectConfig>(stored);
    ASSERT_FALSE(wrong_type.has_value());
    EXPECT_EQ(wrong_type.error(), "invalid type for `videos[0].technicalMetadata.fps`: expected a number");
    stored["videos"][0]["technicalMetadata"].erase("fps");
    stored["videos"][0]["technicalMetadata"].erase("durationSeconds");
    auto missing = json::read_object<ProjectConfig>(stored);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `videos[0].technicalMetadata.durationSeconds`");
}

TEST(ProjectRecords, SummaryKeysInListOrder) {
    const auto s = make_summary(sample_project(), "/w/Found", {9, 0, 0, 0, 0, 10});
    const auto j = to_json(s);
    std::vector<std::string> keys;
    for (const auto& [k, _] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "path", "createdAt", "updatedAt", "lastOpenedAt", "favorite",
                                              "statistics", "posterPath"}));
    EXPECT_EQ(j["path"], "/w/Found");
    EXPECT_EQ(j["statistics"]["clipCount"], 9);
    EXPECT_TRUE(j["posterPath"].is_null());
    auto with_poster = s;
    with_poster.posterPath = "/w/Found/Thumbnails/v_0.jpg";
    EXPECT_EQ(to_json(with_poster)["posterPath"], "/w/Found/Thumbnails/v_0.jpg");
}

TEST(AppConfigRecord, WrittenAndReadInOrderWithEveryKeyRequired) {
    AppConfig config{"1.0.0", "/home/u/Documents/Vantora", {"b", "a"}};
    const auto text = json::write_pretty(to_json(config));
    EXPECT_EQ(text, "{\n  \"version\": \"1.0.0\",\n  \"workspaceRoot\": \"/home/u/Documents/Vantora\",\n"
                    "  \"recentProjectIds\": [\n    \"b\",\n    \"a\"\n  ]\n}");
    EXPECT_EQ(json::write_pretty(to_json(AppConfig{})),
              "{\n  \"version\": \"1.0.0\",\n  \"workspaceRoot\": \"\",\n  \"recentProjectIds\": []\n}");
    auto read = json::read_record<AppConfig>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, config);

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"version":"1.0.0","workspaceRoot":""})", "missing field `recentProjectIds`"},
        {R"({"workspaceRoot":"","recentProjectIds":[]})", "missing field `version`"},
        {R"({"version":"1.0.0","workspaceRoot":"","recentProjectIds":[1]})",
         "invalid type for `recentProjectIds[0]`: expected a string"},
        {R"({"version":"1.0.0","workspaceRoot":"","recentProjectIds":[],"version":"2"})", "duplicate field `version`"},
        {R"([])", "invalid type: expected an object"},
    };
    for (const auto& c : cases) {
        auto bad = json::read_record<AppConfig>(c.text);
        ASSERT_FALSE(bad.has_value()) << c.text;
        EXPECT_EQ(bad.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace vantora
