/*
 * Reads FFprobe's JSON report into plain structs and derives the stored technical metadata from
 * it. FfprobeOutput::parse accepts the report as an object or as a two-element array, and each
 * stream and the format are read field by field through ObjectReader. metadata_from_probe then
 * picks the streams and parses their text values with the small number parsers here, each of which
 * answers a fallback value instead of an error. ffprobe_args and ffprobe_log_body shape the
 * command line and the log section.
 */
#include "services/processing/media_probe_rules.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/reader.hpp"

namespace vantora {

std::expected<FfprobeStream, std::string> FfprobeStream::from_json(const json::Json& j) {
    FfprobeStream out;
    std::optional<json::Json> tags;
    json::ObjectReader r(j);
    r.nullable("codec_type", out.codec_type)
        .nullable("codec_name", out.codec_name)
        .nullable("width", out.width)
        .nullable("height", out.height)
        .nullable("r_frame_rate", out.r_frame_rate)
        .nullable("bit_rate", out.bit_rate)
        .nullable("tags", tags);
    if (!r.ok()) return std::unexpected(r.error());
    // Tags are first taken as raw JSON and then converted as a whole into a string map, whose
    // failure message becomes this stream's error.
    if (tags) {
        std::string error;
        std::map<std::string, std::string> values;
        if (!json::read_value(*tags, values, "tags", error)) return std::unexpected(error);
        out.tags = std::move(values);
    }
    return out;
}

std::expected<FfprobeFormat, std::string> FfprobeFormat::from_json(const json::Json& j) {
    FfprobeFormat out;
    json::ObjectReader r(j);
    r.nullable("duration", out.duration).nullable("bit_rate", out.bit_rate);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<FfprobeOutput, std::string> FfprobeOutput::parse(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::unexpected(parsed.error());
    const json::Json& root = *parsed;
    std::optional<json::Json> streams;
    FfprobeOutput out;
    std::string error;
    if (root.is_array()) {
        // For example, a three-element array fails with "invalid length 3, expected 2 fields"; an
        // empty array gives no streams and no format.
        if (root.size() > 2) return std::unexpected(fmt::format("invalid length {}, expected 2 fields", root.size()));
        // A null first element counts as absent, so the streams stay empty.
        if (root.size() > 0 && !root[0].is_null()) streams = root[0];
        if (root.size() > 1 && !json::read_value(root[1], out.format, "format", error)) return std::unexpected(error);
    } else {
        json::ObjectReader r(root);
        r.nullable("streams", streams).nullable("format", out.format);
        if (!r.ok()) return std::unexpected(r.error());
    }
    // Both shapes end here, so the streams are converted the same way whichever form the report
    // had.
    if (streams && !json::read_value(*streams, out.streams, "streams", error)) return std::unexpected(error);
    return out;
}

std::vector<std::string> ffprobe_args(const std::filesystem::path& media) {
    return {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", media.string()};
}

std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes "-" but not "+"; "+-1" stays refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The ptr != end check refuses trailing text such as "25 ". isfinite refuses "inf" and "nan",
    // which from_chars itself accepts.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

double parse_frame_rate(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return parse_decimal(text).value_or(0.0);
    const auto numerator_text = text.substr(0, slash);
    const auto denominator_text = text.substr(slash + 1);
    // Example: "1/2/3" has a second slash in its denominator part and gives 0 outright.
    if (denominator_text.find('/') != std::string_view::npos) return 0.0;
    const double numerator = parse_decimal(numerator_text).value_or(0.0);
    // An unreadable numerator counts as 0 and an unreadable denominator as 1, so "30/x" gives 30.
    // A zero denominator gives 0 instead of dividing.
    const double denominator = parse_decimal(denominator_text).value_or(1.0);
    return denominator != 0.0 ? numerator / denominator : 0.0;
}

std::uint64_t parse_bit_rate(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // After at most one "+" is dropped, any remaining sign refuses the text: "++5" and "-5" give
    // 0, as does an empty string.
    if (text.empty() || text.front() == '+' || text.front() == '-') return 0;
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // A value past 2^64-1 makes from_chars report out of range, which gives 0.
    return ec == std::errc{} && ptr == end ? value : 0;
}

std::int32_t parse_rotation(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // Example: "+90" reads 90 and "-90" reads -90. A lone "+" is not stripped, so it fails and
    // gives 0.
    return ec == std::errc{} && ptr == end && !text.empty() ? value : 0;
}

VideoTechnicalMetadata metadata_from_probe(const FfprobeOutput& report) {
    const FfprobeStream* video = nullptr;
    const FfprobeStream* audio = nullptr;
    // Only the first stream of each type is kept; later ones of that type are ignored.
    for (const auto& stream : report.streams) {
        if (!video && stream.codec_type == "video") video = &stream;
        if (!audio && stream.codec_type == "audio") audio = &stream;
    }
    VideoTechnicalMetadata m;
    if (report.format && report.format->duration)
        m.durationSeconds = parse_decimal(*report.format->duration).value_or(0.0);
    if (video) {
        m.width = video->width.value_or(0);
        m.height = video->height.value_or(0);
        if (video->r_frame_rate) m.fps = parse_frame_rate(*video->r_frame_rate);
        if (video->bit_rate) m.bitrate = parse_bit_rate(*video->bit_rate);
        m.videoCodec = video->codec_name.value_or("");
        if (video->tags) {
            if (auto rotate = video->tags->find("rotate"); rotate != video->tags->end()) {
                m.rotation = parse_rotation(rotate->second);
            }
        }
    }
    // A stream bit rate of 0, whether missing, unreadable or literally "0", falls back to the
    // container's. For example, a stream "N/A" with a format "1500000" records 1500000.
    if (m.bitrate == 0 && report.format && report.format->bit_rate)
        m.bitrate = parse_bit_rate(*report.format->bit_rate);
    // Assigned from the stream's optional name as it stands, so a missing name stays missing
    // instead of becoming empty.
    if (audio) m.audioCodec = audio->codec_name;
    return m;
}

std::string ffprobe_log_body(std::string_view status, std::string_view out, std::string_view err) {
    return fmt::format("status: {}\nstdout:\n{}\nstderr:\n{}", status, out, err);
}

}  // namespace vantora
