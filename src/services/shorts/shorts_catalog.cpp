/*
 * Reads, merges and rebuilds the project's AI/shorts.json catalog. load_shorts_catalog parses the
 * file and re-points each entry's absolute paths at the folder it was read from. save_video_shorts
 * takes the catalog lock, loads the file, merges one video's fresh shorts with merge_video_shorts
 * (keeping edited files and caption positions), and writes the result back atomically through
 * store_shorts_catalog. list_shorts reads without the lock and, when the file is absent, lists the
 * shorts rebuilt from the Export folder's file names. Position overrides and edit tickets live in
 * the held lock's state, keyed by the project folder's UTF-8 name.
 */
#include "services/shorts/shorts_catalog.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>

#include "json/reader.hpp"
#include "core/clock.hpp"
#include "platform/file_store.hpp"
#include "services/projects/project_files.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShortPrefix = "short_";
constexpr std::string_view kVideoSuffix = ".mp4";
// A base file also ends in ".mp4", so short_from_export_file checks this suffix on its own to
// leave bases out of the playable shorts.
constexpr std::string_view kBaseSuffix = "_base.mp4";

// An unsigned 32-bit number written as digits with an optional leading "+"; none for anything
// else ("", "+", "-1", "7a", a value past 4294967295).
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    // The "+" is removed before the emptiness check, so "+" alone gives none; from_chars would not
    // accept the sign itself.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "7a"; a value past the type's maximum makes
    // from_chars report an error.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal with nothing before or after it; isfinite drops the infinities and NaNs that
// from_chars can read.
std::optional<double> parse_finite(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "30s" parts of the stem after "short_": the first one that reads as a number once its "s" is
// removed; 0 when none does. "001_30s" → 30, "abc_30s" → 30, "1x_s" → 0.
double duration_from_stem(std::string_view rest) {
    // Each pass takes the text up to the next '_'. For "001_30s": "001" has no 's', so rest
    // becomes "30s", and "30" parses to 30. For "1x_s": the last part "s" leaves "", which fails
    // to parse, and cut is npos, so the result is 0.
    while (true) {
        const auto cut = rest.find('_');
        const std::string_view part = rest.substr(0, cut);
        if (part.ends_with('s')) {
            if (auto value = parse_finite(part.substr(0, part.size() - 1))) return *value;
        }
        if (cut == std::string_view::npos) return 0;
        rest.remove_prefix(cut + 1);
    }
}

}  // namespace

fs::path shorts_catalog_path(const fs::path& project_folder) { return project_folder / "AI" / "shorts.json"; }

namespace {
// The folder's name as UTF-8 (on Linux any name is; on Windows only one holding an unpaired
// surrogate is not, and such folders share the empty key).
std::string folder_key(const fs::path& folder) { return path_utf8(folder).value_or(std::string()); }
}  // namespace

// The lock is keyed by the catalog file's path, so callers serialise per shorts.json rather than
// per process.
CatalogLock::Held lock_shorts_catalog(CatalogLock& lock, const fs::path& project_folder) {
    return lock.acquire(shorts_catalog_path(project_folder));
}

CaptionPositionOverrides& position_overrides(CatalogLock::Held& held, const fs::path& project_folder) {
    return held.state<CaptionPositionOverrides>(folder_key(project_folder));
}

EditTickets& edit_tickets(CatalogLock::Held& held, const fs::path& project_folder, const std::string& short_id) {
    // The folder key and the short id are joined with a newline, so each short has its own tickets
    // within each project folder.
    return held.state<EditTickets>(folder_key(project_folder) + '\n' + short_id);
}

std::optional<fs::path> short_video_file(const fs::path& project_folder, const GeneratedShort& entry) {
    return project_file(project_folder, entry.relativePath);
}

std::optional<fs::path> short_base_file(const fs::path& project_folder, const GeneratedShort& entry) {
    if (entry.baseAbsolutePath.empty()) return std::nullopt;
    const std::string_view stored = entry.baseAbsolutePath;
    // Only the last component of the stored path is kept, whichever separator it used. A path
    // recorded in another folder or on another system therefore still resolves into this project's
    // Export.
    const auto slash = stored.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? stored : stored.substr(slash + 1);
    // A stored path ending in a separator leaves an empty name and yields no base.
    if (name.empty()) return std::nullopt;
    return export_file(project_folder, name);
}

void localize_short_paths(GeneratedShort& entry, const fs::path& project_folder) {
    // A file that does not resolve becomes "", replacing whatever path was stored.
    auto text = [](const std::optional<fs::path>& file) {
        return file ? path_utf8(*file).value_or(std::string()) : std::string();
    };
    entry.absolutePath = text(short_video_file(project_folder, entry));
    entry.baseAbsolutePath = text(short_base_file(project_folder, entry));
}

Result<std::optional<ShortsCatalog>> load_shorts_catalog(const fs::path& project_folder) {
    auto text = read_text_file(shorts_catalog_path(project_folder));
    if (!text) {
        // An absent file is not an error: it gives an empty optional. Any other read failure is
        // READ_FAILED.
        if (text.error() == std::errc::no_such_file_or_directory) return std::optional<ShortsCatalog>();
        return fail(AppError::os("READ_FAILED", "Read failed", text.error()));
    }
    auto catalog = json::read_record<ShortsCatalog>(*text);
    if (!catalog) return fail(AppError::formatted("PARSE_FAILED", "Invalid shorts.json: {}", catalog.error()));
    // Paths are localised after parsing, so stored absolute paths never leak through from another
    // copy of the folder.
    for (auto& entry : catalog->entries) localize_short_paths(entry, project_folder);
    return std::optional<ShortsCatalog>(std::move(*catalog));
}

Result<void> store_shorts_catalog(const fs::path& project_folder, const ShortsCatalog& catalog) {
    const fs::path path = shorts_catalog_path(project_folder);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Mkdir failed", ec));

    std::string text;
    try {
        // The entries are copied so the caller's version and updatedAt stay untouched. The try
        // turns any exception from building the JSON into WRITE_FAILED instead of letting it
        // propagate.
        ShortsCatalog stored = catalog;
        stored.version = 1;
        stored.updatedAt = now_rfc3339();
        text = json::write_pretty(to_json(stored));
    } catch (const std::exception& e) {
        return fail(AppError::plain("WRITE_FAILED", e.what()));
    }
    if (auto written = write_file_atomic(path, text); !written) {
        return fail(AppError::os("WRITE_FAILED", "Write failed", written.error()));
    }
    return {};
}

std::vector<GeneratedShort> merge_video_shorts(const std::vector<GeneratedShort>& existing, std::string_view video_id,
                                               std::vector<GeneratedShort> shorts,
                                               const CaptionPositionOverrides& overrides) {
    // The other videos' entries keep their order at the front. this_video holds pointers into
    // `existing`, which outlives this function.
    std::vector<GeneratedShort> merged;
    std::vector<const GeneratedShort*> this_video;
    for (const auto& entry : existing) {
        if (entry.videoId != video_id) {
            merged.push_back(entry);
        } else {
            this_video.push_back(&entry);
        }
    }
    for (auto& fresh : shorts) {
        // A linear search over this video's old entries; with duplicate ids the first one matches.
        auto old = std::find_if(this_video.begin(), this_video.end(),
                                [&](const GeneratedShort* e) { return e->id == fresh.id; });
        if (old != this_video.end()) {
            const GeneratedShort& prior = **old;
            // A caption edit that finished while this run was still rendering wins.
            if (prior.fileName.find("_edit_") != std::string::npos) {
                fresh.fileName = prior.fileName;
                fresh.relativePath = prior.relativePath;
                fresh.absolutePath = prior.absolutePath;
                // A later text edit is burned on the base: it must show the edited captions.
                if (prior.baseAbsolutePath.find("_edit_") != std::string::npos) {
                    fresh.baseAbsolutePath = prior.baseAbsolutePath;
                }
            }
            // The two coordinates are copied as a pair from the prior entry, even when only one of
            // them is present there.
            if (prior.renderConfig && (prior.renderConfig->captionPosX || prior.renderConfig->captionPosY)) {
                if (!fresh.renderConfig) fresh.renderConfig = ShortsConfig{};
                fresh.renderConfig->captionPosX = prior.renderConfig->captionPosX;
                fresh.renderConfig->captionPosY = prior.renderConfig->captionPosY;
            }
        }
        // Applied after the prior entry's position, so a position the user set during this run
        // wins over both.
        if (auto moved = overrides.find(fresh.id); moved != overrides.end()) {
            if (!fresh.renderConfig) fresh.renderConfig = ShortsConfig{};
            fresh.renderConfig->captionPosX = moved->second.posX;
            fresh.renderConfig->captionPosY = moved->second.posY;
        }
        merged.push_back(std::move(fresh));
    }
    return merged;
}

Result<void> save_video_shorts(CatalogLock& lock, const fs::path& project_folder, std::string_view video_id,
                               std::vector<GeneratedShort> shorts) {
    // The held lock lives until the nested call returns, covering the read, the merge and the
    // write.
    auto held = lock_shorts_catalog(lock, project_folder);
    return save_video_shorts(held, project_folder, video_id, std::move(shorts));
}

Result<void> save_video_shorts(CatalogLock::Held& held, const fs::path& project_folder,
                               std::string_view video_id, std::vector<GeneratedShort> shorts) {
    std::error_code ec;
    fs::create_directories(project_folder / "AI", ec);
    if (ec) return fail(AppError::os("WRITE_FAILED", "Mkdir failed", ec));

    auto stored = load_shorts_catalog(project_folder);
    if (!stored) return fail(stored.error());
    // A missing file starts from no entries. A parse error has already returned above, so a
    // corrupt file is never overwritten.
    const std::vector<GeneratedShort> existing = *stored ? std::move((*stored)->entries) : std::vector<GeneratedShort>{};

    ShortsCatalog catalog;
    // A new catalog is built here; store_shorts_catalog stamps its version and updatedAt.
    catalog.entries = merge_video_shorts(existing, video_id, std::move(shorts), position_overrides(held, project_folder));
    return store_shorts_catalog(project_folder, catalog);
}

std::optional<GeneratedShort> short_from_export_file(const fs::path& export_folder, std::string_view file_name,
                                                     bool base_exists) {
    if (file_name.size() < 6) return std::nullopt;
    // Base files are rejected here even though they carry the short prefix and the ".mp4"
    // extension.
    if (!file_name.starts_with(kShortPrefix) || !file_name.ends_with(kVideoSuffix) || file_name.ends_with(kBaseSuffix)) {
        return std::nullopt;
    }
    const std::string_view stem = file_name.substr(0, file_name.size() - kVideoSuffix.size());
    const std::string_view rest = stem.substr(kShortPrefix.size());

    GeneratedShort s;
    s.id = std::string(stem);
    // For "short_003_30s.mp4", the stem is "short_003_30s" and rest is "003_30s". The first part
    // gives clipIndex 3, and duration_from_stem gives 30. An unreadable index falls back to 0.
    s.clipIndex = parse_u32(rest.substr(0, rest.find('_'))).value_or(0);
    s.fileName = std::string(file_name);
    s.relativePath = "Export/" + s.fileName;
    s.absolutePath = (export_folder / utf8_path(s.fileName)).string();
    s.startSec = 0;
    s.durationSec = duration_from_stem(rest);
    s.endSec = s.durationSec;
    s.hotScore = 0;
    s.captionStyle = "bold-center";
    // The base name is rebuilt from the stem, e.g. "short_003_30s_base.mp4".
    if (base_exists) s.baseAbsolutePath = (export_folder / utf8_path(std::string(stem) + std::string(kBaseSuffix))).string();
    return s;
}

std::vector<GeneratedShort> recover_shorts_from_export(const fs::path& project_folder) {
    const fs::path export_folder = project_folder / "Export";
    std::vector<GeneratedShort> found;
    std::error_code ec;
    fs::directory_iterator it(export_folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(kVideoSuffix)) continue;
        const std::string base = name.substr(0, name.size() - kVideoSuffix.size()) + std::string(kBaseSuffix);
        std::error_code base_ec;
        const bool base_exists = fs::exists(export_folder / utf8_path(base), base_ec);
        if (auto entry = short_from_export_file(export_folder, name, base_exists)) found.push_back(std::move(*entry));
    }
    if (ec) return {};
    // A stable sort keeps directory order among equal indexes, such as files whose index fell back
    // to 0.
    std::stable_sort(found.begin(), found.end(),
                     [](const GeneratedShort& a, const GeneratedShort& b) { return a.clipIndex < b.clipIndex; });
    return found;
}

Result<ShortsCatalog> list_shorts(const fs::path& project_folder, const std::optional<std::string>& video_id) {
    auto stored = load_shorts_catalog(project_folder);
    if (!stored) return fail(stored.error());
    ShortsCatalog listing;
    // The listing always carries version 1 and the current time, not the stored file's values.
    listing.version = 1;
    listing.updatedAt = now_rfc3339();
    if (!*stored) {
        // Without shorts.json, video_id is ignored and every rebuilt entry is listed.
        listing.entries = recover_shorts_from_export(project_folder);
        return listing;
    }
    for (auto& entry : (*stored)->entries) {
        // Entries are moved out of the loaded catalog, which is discarded after this loop.
        if (!video_id || entry.videoId == *video_id) listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace vantora
