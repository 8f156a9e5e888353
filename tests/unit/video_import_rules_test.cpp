/*
 * Tests the file-system-free rules behind importing a video: path and name parsing, extension and
 * MIME lookup, the ordered checks in decide_validation, the sanitised stored name and its numbered
 * candidates, the fast hash, progress percent, event payloads, and the first record built by
 * new_imported_video. decide_validation takes a SourceFacts value (a kind and an optional size)
 * built by each test, so a missing file or an unreadable size can be set directly. Results are
 * mostly compared as compact JSON text, which also fixes key order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "services/import/video_import_rules.hpp"

namespace vantora {
namespace {

using Kind = SourceFacts::Kind;

// 5 × 1073741824 bytes, used as an ordinary size limit.
constexpr std::uint64_t kGiB5 = 5368709120;
// Every UNSUPPORTED_FORMAT message ends with this text.
const std::string kAllowed = ". Allowed: MP4, MOV, AVI, MKV, WEBM.";

// Trailing slashes and "." components are skipped. A final "..", or nothing named at all, gives
// nullopt. Only the final component must be valid UTF-8 and free of NUL. event_file_name falls
// back to "video" wherever final_component gives nullopt.
TEST(VideoImportFinalComponent, TakesTheLastNamedComponent) {
    struct Case {
        std::string path;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"/videos/My Clip.mp4", "My Clip.mp4"},
        {"My Clip.mp4", "My Clip.mp4"},
        {"/videos/clips/", "clips"},
        {"/videos/clips//", "clips"},
        {"/videos/./clip.mov", "clip.mov"},
        {"/videos/.", "videos"},
        {"./clip.mkv", "clip.mkv"},
        {"/v/\u65e5\u672c\u8a9e.webm", "\u65e5\u672c\u8a9e.webm"},
        {"/v/.hidden", ".hidden"},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {".", std::nullopt},
        {"/videos/..", std::nullopt},
        {"..", std::nullopt},
        // Not valid UTF-8: a lone continuation byte, an overlong form, a truncated sequence.
        {"/v/\xff.mp4", std::nullopt},
        {"/v/\xc0\xaf.mp4", std::nullopt},
        {"/v/clip\xe6\x97.mp4", std::nullopt},
        // Invalid bytes in a folder do not matter; only the final component has to be text.
        {"/v\xff/clip.mp4", "clip.mp4"},
        // A NUL would make the system read a shorter path than the one given.
        {std::string("/v/clip.mp4\0/x.mp4", 18), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(final_component(c.path), c.name) << c.path;
        EXPECT_EQ(event_file_name(c.path), c.name.value_or("video")) << c.path;
    }
}

// Splits at the last dot. No dot means no extension, a trailing dot means an empty extension, and
// a leading dot still counts, so ".mp4" has an empty stem. Case is kept.
TEST(VideoImportNameParts, SplitsAtTheLastDot) {
    struct Case {
        std::string name;
        std::string stem;
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        {"clip.mp4", "clip", "mp4"},       {"Clip.MP4", "Clip", "MP4"},    {"a.b.mov", "a.b", "mov"},
        {"notes", "notes", std::nullopt}, {"clip.", "clip", ""},          {".mp4", "", "mp4"},
        {"..mp4", ".", "mp4"},            {"v\u00eddeo.mkv", "v\u00eddeo", "mkv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stem_of(c.name), c.stem) << c.name;
        EXPECT_EQ(extension_of(c.name), c.extension) << c.name;
    }
}

// Lookup is exact and case-sensitive, so callers must lower-case first, and any unknown extension
// maps to application/octet-stream. lower_case also folds non-ASCII capitals.
TEST(VideoImportMime, LooksUpTheLowerCasedExtensionExactly) {
    struct Case {
        std::string extension;
        std::string mime;
        bool supported;
    };
    const Case cases[] = {
        {"mp4", "video/mp4", true},
        {"mov", "video/quicktime", true},
        {"avi", "video/x-msvideo", true},
        {"mkv", "video/x-matroska", true},
        {"webm", "video/webm", true},
        {"MP4", "application/octet-stream", false},
        {"mp4 ", "application/octet-stream", false},
        {"m4v", "application/octet-stream", false},
        {"", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mime_type_for(c.extension), c.mime) << c.extension;
        EXPECT_EQ(is_supported_extension(c.extension), c.supported) << c.extension;
    }
    EXPECT_EQ(lower_case("MP4"), "mp4");
    EXPECT_EQ(lower_case("W\u00c9BM\u0130"), "w\u00e9bmi");
}

// The checks run in this order: file name, existence, regular file, readable size, empty, size
// limit, extension. fileSizeBytes stays 0 until the size check is reached, and extension is filled
// only once the extension check runs with a non-empty extension. An accepted file keeps its name
// as given but reports the lower-cased extension.
TEST(VideoImportValidation, ChecksInOrderAndReportsTheFirstFailure) {
    struct Case {
        std::string path;
        SourceFacts facts;
        std::uint64_t limit;
        VideoValidationResult expected;
    };
    const SourceFacts regular_1000{Kind::Regular, 1000};
    // valid is left false and mimeType empty, as decide_validation leaves them on refusal.
    auto refused = [](std::string name, std::uint64_t size, std::string ext, std::string code, std::string message) {
        VideoValidationResult r;
        r.fileName = std::move(name);
        r.fileSizeBytes = size;
        r.extension = std::move(ext);
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        return r;
    };
    auto accepted = [](std::string name, std::uint64_t size, std::string ext, std::string mime) {
        VideoValidationResult r;
        r.valid = true;
        r.fileName = std::move(name);
        r.fileSizeBytes = size;
        r.extension = std::move(ext);
        r.mimeType = std::move(mime);
        return r;
    };
    const Case cases[] = {
        {"/v/clip.mp4", regular_1000, kGiB5, accepted("clip.mp4", 1000, "mp4", "video/mp4")},
        {"/v/Clip.MP4", regular_1000, kGiB5, accepted("Clip.MP4", 1000, "mp4", "video/mp4")},
        {"/v/a.WebM", regular_1000, kGiB5, accepted("a.WebM", 1000, "webm", "video/webm")},
        {"/v/.mov", regular_1000, kGiB5, accepted(".mov", 1000, "mov", "video/quicktime")},
        // The limit itself passes, one byte more does not; the message names the limit.
        {"/v/clip.mkv", regular_1000, 1000, accepted("clip.mkv", 1000, "mkv", "video/x-matroska")},
        {"/v/clip.mkv", regular_1000, 999,
         refused("clip.mkv", 1000, "", "FILE_TOO_LARGE", "File exceeds the maximum allowed size of 999 bytes.")},
        {"/v/big.avi", {Kind::Regular, kGiB5 + 1}, kGiB5,
         refused("big.avi", kGiB5 + 1, "", "FILE_TOO_LARGE",
                 "File exceeds the maximum allowed size of 5368709120 bytes.")},
        {"/v/huge.avi", {Kind::Regular, std::numeric_limits<std::uint64_t>::max()},
         std::numeric_limits<std::uint64_t>::max(),
         accepted("huge.avi", std::numeric_limits<std::uint64_t>::max(), "avi", "video/x-msvideo")},
        {"/v/notes", regular_1000, kGiB5,
         refused("notes", 1000, "", "UNSUPPORTED_FORMAT", "Unsupported format \".\"" + kAllowed)},
        {"/v/clip.", regular_1000, kGiB5,
         refused("clip.", 1000, "", "UNSUPPORTED_FORMAT", "Unsupported format \".\"" + kAllowed)},
        {"/v/clip.TXT", regular_1000, kGiB5,
         refused("clip.TXT", 1000, "txt", "UNSUPPORTED_FORMAT", "Unsupported format \".txt\"" + kAllowed)},
        {"/v/clip.mp4.part", regular_1000, kGiB5,
         refused("clip.mp4.part", 1000, "part", "UNSUPPORTED_FORMAT", "Unsupported format \".part\"" + kAllowed)},
        {"/v/clip.M\u00d6V", regular_1000, kGiB5,
         refused("clip.M\u00d6V", 1000, "m\u00f6v", "UNSUPPORTED_FORMAT",
                 "Unsupported format \".m\u00f6v\"" + kAllowed)},
        // Each check wins over every later one.
        {"/", regular_1000, kGiB5, refused("", 0, "", "INVALID_PATH", "Could not determine the file name.")},
        {"/v/..", regular_1000, kGiB5, refused("", 0, "", "INVALID_PATH", "Could not determine the file name.")},
        {"/v/\xff.mp4", regular_1000, kGiB5,
         refused("", 0, "", "INVALID_PATH", "Could not determine the file name.")},
        {"/v/gone.txt", {Kind::Missing, std::nullopt}, kGiB5,
         refused("gone.txt", 0, "", "FILE_NOT_FOUND", "The selected file does not exist.")},
        {"/v/folder.mp4", {Kind::NotRegular, 4096}, kGiB5,
         refused("folder.mp4", 0, "", "NOT_A_FILE", "The selected path is not a file.")},
        {"/v/odd.txt", {Kind::Regular, std::nullopt}, 0,
         refused("odd.txt", 0, "", "READ_FAILED", "Could not read file metadata.")},
        {"/v/empty.txt", {Kind::Regular, 0}, 0, refused("empty.txt", 0, "", "EMPTY_FILE", "The file is empty.")},
        {"/v/big.txt", {Kind::Regular, 10}, 5,
         refused("big.txt", 10, "", "FILE_TOO_LARGE", "File exceeds the maximum allowed size of 5 bytes.")},
    };
    for (const auto& c : cases) {
        const auto got = decide_validation(c.path, c.facts, c.limit);
        // Comparing serialized text checks every field, and its position, in one assertion.
        EXPECT_EQ(json::write_compact(to_json(got)), json::write_compact(to_json(c.expected))) << c.path;
    }
}

// Refusals write "" for extension and mimeType, while an accepted result writes null for errorCode
// and errorMessage.
TEST(VideoImportValidation, ResultKeysAreInTheirFixedOrder) {
    const auto refused = decide_validation("/v/notes", {Kind::Regular, 7}, kGiB5);
    EXPECT_EQ(json::write_compact(to_json(refused)),
              R"({"valid":false,"fileName":"notes","fileSizeBytes":7,"extension":"","mimeType":"",)"
              R"("errorCode":"UNSUPPORTED_FORMAT","errorMessage":"Unsupported format \".\". Allowed: MP4, MOV, AVI, MKV, WEBM."})");
    const auto valid = decide_validation("/v/a.mp4", {Kind::Regular, 7}, kGiB5);
    EXPECT_EQ(json::write_compact(to_json(valid)),
              R"({"valid":true,"fileName":"a.mp4","fileSizeBytes":7,"extension":"mp4","mimeType":"video/mp4",)"
              R"("errorCode":null,"errorMessage":null})");
}

// Spaces are trimmed from the stem. Each code point that is not a letter, digit, "-" or "_"
// becomes one "_", so an emoji becomes a single "_", and inner dots do too ("a.b.c" gives
// "a_b_c"). An empty stem or invalid UTF-8 gives "video". The extension keeps its case and
// defaults to "mp4" when there is none.
TEST(VideoImportStoredName, SanitisesTheStemAndKeepsTheExtensionAsWritten) {
    struct Case {
        std::string file_name;
        std::string stem;
        std::string extension;
    };
    const Case cases[] = {
        {"My Video (final).mov", "My_Video__final_", "mov"},
        {"Clip.MP4", "Clip", "MP4"},
        {"   .mp4", "video", "mp4"},
        {".mp4", "video", "mp4"},
        {"notes", "notes", "mp4"},
        {"  padded name  .mkv", "padded_name", "mkv"},
        {"a.b.c.webm", "a_b_c", "webm"},
        {"keep-these_chars 123.avi", "keep-these_chars_123", "avi"},
        // Letters and digits of every script stay; other symbols and white space become "_".
        {"\u65e5\u672c \u8a9e.mp4", "\u65e5\u672c_\u8a9e", "mp4"},
        {"caf\u00e9 \u0661\u0662.mp4", "caf\u00e9_\u0661\u0662", "mp4"},
        {"\u00bd \u2460.mp4", "\u00bd_\u2460", "mp4"},
        {"clip\u3000x.mp4", "clip_x", "mp4"},
        {"tab\there.mp4", "tab_here", "mp4"},
        {"\U0001F600 party!.mp4", "__party_", "mp4"},
        {"a/b\\c:d*e?f\"g<h>i|j.mp4", "a_b_c_d_e_f_g_h_i_j", "mp4"},
        // Only spaces are trimmed; a stem of replaced symbols stays.
        {"!!!.mp4", "___", "mp4"},
        {" (x) .mov", "_x_", "mov"},
        {"\xff\xfe.mp4", "video", "mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored_stem(c.file_name), c.stem) << c.file_name;
        EXPECT_EQ(stored_extension(c.file_name), c.extension) << c.file_name;
    }
}

// n = 0 gives the bare name, and any n from 1 up appends "_n" before the extension. The stem here
// already ends in "_", which gives "__1".
TEST(VideoImportStoredName, CandidatesAreNumberedFromOne) {
    struct Case {
        std::uint32_t n;
        std::string name;
    };
    const Case cases[] = {
        {0, "My_Video__final_.mov"},
        {1, "My_Video__final__1.mov"},
        {2, "My_Video__final__2.mov"},
        {4294967295u, "My_Video__final__4294967295.mov"},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_name_candidate("My_Video__final_", "mov", c.n), c.name) << c.n;
}

// Just the size and the unchanged file name joined with dashes, so equal names of equal size
// collide.
TEST(VideoImportHash, FastFormNamesSizeAndFile) {
    EXPECT_EQ(fast_file_hash(1048577, "My Video (final).mov"), "fast-1048577-My Video (final).mov");
    EXPECT_EQ(fast_file_hash(0, "video"), "fast-0-video");
}

// A total of 0 gives 0 even when done > 0, which avoids dividing by zero; otherwise the result is
// done × 100 / total, so 1048576 of 3145728 gives 33.33.
TEST(VideoImportProgress, PercentIsZeroForNothingToCopy) {
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        double percent;
    };
    const Case cases[] = {
        {0, 0, 0.0}, {5, 0, 0.0}, {0, 10, 0.0}, {1, 4, 25.0}, {10, 10, 100.0}, {1, 3, 100.0 / 3.0},
        {1048576, 3145728, 100.0 / 3.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(progress_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// progressPercent is derived from the two byte counts and written last. processor_error_payload
// has videoId and attempt where the import payloads have fileName.
TEST(VideoImportEvents, PayloadKeysAreInTheirFixedOrder) {
    const ImportEventIds ids{"job-1", "proj-1", "clip.mp4"};
    EXPECT_EQ(json::write_compact(import_progress_payload(ids, 0, 0, "validating")),
              R"({"jobId":"job-1","projectId":"proj-1","fileName":"clip.mp4","bytesProcessed":0,"totalBytes":0,)"
              R"("phase":"validating","progressPercent":0.0})");
    EXPECT_EQ(json::write_compact(import_progress_payload(ids, 1, 4, "importing")),
              R"({"jobId":"job-1","projectId":"proj-1","fileName":"clip.mp4","bytesProcessed":1,"totalBytes":4,)"
              R"("phase":"importing","progressPercent":25.0})");
    EXPECT_EQ(json::write_compact(import_error_payload(ids, "DUPLICATE_FILE", "dup")),
              R"({"jobId":"job-1","projectId":"proj-1","fileName":"clip.mp4","code":"DUPLICATE_FILE","message":"dup"})");
    EXPECT_EQ(json::write_compact(processor_error_payload("", "proj-1", "vid-1", "FFMPEG_NOT_FOUND", "m", 0)),
              R"({"jobId":"","projectId":"proj-1","videoId":"vid-1","code":"FFMPEG_NOT_FOUND","message":"m","attempt":0})");
    const auto complete = import_complete_payload(ids, ImportedVideo{});
    std::string keys;
    for (const auto& item : complete.items()) keys += item.key() + ",";
    EXPECT_EQ(keys, "jobId,projectId,video,");
    EXPECT_EQ(complete["video"], to_json(ImportedVideo{}));
}

// relativePath is built as "Original/" plus storedFileName. Status starts as pending with
// retryCount 0, empty path lists and null for every derived value.
TEST(VideoImportRecord, NewVideoStartsPendingWithNothingDerived) {
    const auto video = new_imported_video(NewVideoFacts{
        .id = "0f8e1c2a-3b4d-4e5f-8a6b-7c8d9e0f1a2b",
        .originalFileName = "My Video (final).mov",
        .storedFileName = "My_Video__final__1.mov",
        .absolutePath = "/w/P/Original/My_Video__final__1.mov",
        .fileHash = std::string(64, 'a'),
        .fileSizeBytes = 42,
        .mimeType = "video/quicktime",
        .extension = "mov",
        .durationSeconds = std::nullopt,
        .importedAt = "2025-03-01T10:04:05.123+00:00",
    });
    EXPECT_EQ(json::write_compact(to_json(video)),
              R"({"id":"0f8e1c2a-3b4d-4e5f-8a6b-7c8d9e0f1a2b","originalFileName":"My Video (final).mov",)"
              R"("storedFileName":"My_Video__final__1.mov","relativePath":"Original/My_Video__final__1.mov",)"
              R"("absolutePath":"/w/P/Original/My_Video__final__1.mov","fileHash":")" +
                  std::string(64, 'a') +
                  R"(","fileSizeBytes":42,"mimeType":"video/quicktime","extension":"mov","durationSeconds":null,)"
                  R"("importedAt":"2025-03-01T10:04:05.123+00:00","technicalMetadata":null,"thumbnailPath":null,)"
                  R"("thumbnailPaths":[],"previewPaths":[],"proxyPath":null,"waveformPath":null,)"
                  R"("processingStatus":"pending","processedAt":null,"processingError":null,"retryCount":0})");
    // Default facts with only a stored name and a duration still build a record, and the given
    // duration is kept unchanged.
    NewVideoFacts with_duration;
    with_duration.storedFileName = "a.mp4";
    with_duration.durationSeconds = 12.5;
    const auto timed = new_imported_video(with_duration);
    EXPECT_EQ(timed.durationSeconds, 12.5);
    EXPECT_EQ(timed.relativePath, "Original/a.mp4");
}

}  // namespace
}  // namespace vantora
