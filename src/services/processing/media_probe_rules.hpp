#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/project_records.hpp"

namespace vantora {

// The parts of FFprobe's JSON report that the probe reads. Every field is optional; unknown keys
// are ignored; a present key of the wrong type makes the report unreadable.
struct FfprobeStream {
    std::optional<std::string> codec_type;
    std::optional<std::string> codec_name;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> r_frame_rate;
    std::optional<std::string> bit_rate;
    std::optional<std::map<std::string, std::string>> tags;

    static std::expected<FfprobeStream, std::string> from_json(const json::Json& j);
};

struct FfprobeFormat {
    std::optional<std::string> duration;
    std::optional<std::string> bit_rate;

    static std::expected<FfprobeFormat, std::string> from_json(const json::Json& j);
};

struct FfprobeOutput {
    std::vector<FfprobeStream> streams;  // absent or null reads as empty
    std::optional<FfprobeFormat> format;

    // An object, or the two fields in order as an array ([streams, format]; missing trailing
    // elements are absent). Surrounding white space is allowed, anything after the value is not.
    static std::expected<FfprobeOutput, std::string> parse(std::string_view text);
};

// "-v" "quiet" "-print_format" "json" "-show_format" "-show_streams" <media>
std::vector<std::string> ffprobe_args(const std::filesystem::path& media);

// A decimal number in the whole text ("25", "+1.5", "35.000000", "1e3"); none for anything else,
// including white space, "N/A" and the non-finite spellings ("inf", "nan").
std::optional<double> parse_decimal(std::string_view text);

// "30000/1001" → 29.97…, "25/1" → 25, "0/0" → 0, "25" → 25, "1/2/3" → 0 (only two parts count),
// "x/2" → 0 (numerator 0), "30/x" → 30 (denominator 1).
double parse_frame_rate(std::string_view text);

// Unsigned decimal integer with an optional leading "+"; a lone sign, any other character or a
// value past 2^64-1 gives 0.
std::uint64_t parse_bit_rate(std::string_view text);

// Signed 32-bit decimal integer with an optional sign; anything else or out of range gives 0.
std::int32_t parse_rotation(std::string_view text);

// The stored record from a report: the first "video" and the first "audio" stream in report
// order; the stream's bit rate, or the container's when the stream has none (or 0); rotation from
// the "rotate" tag only. Missing or malformed values fall back to 0, "" or null, never an error.
VideoTechnicalMetadata metadata_from_probe(const FfprobeOutput& report);

// Body of the "ffprobe" log section: "status: <s>\nstdout:\n<out>\nstderr:\n<err>".
std::string ffprobe_log_body(std::string_view status, std::string_view out, std::string_view err);

}  // namespace vantora
