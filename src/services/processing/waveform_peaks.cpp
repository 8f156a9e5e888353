/*
 * Turns raw 16-bit PCM into the waveform file's peak levels and converts WaveformData to and from
 * JSON. compute_peaks splits the samples into equal chunks, one per target peak, takes each
 * chunk's loudest magnitude through loudest_magnitude and pads with zeros up to target_peak_count.
 * saturating_u64 keeps every double-to-integer conversion defined for huge, negative or NaN
 * inputs.
 */
#include "services/processing/waveform_peaks.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

#include "json/reader.hpp"

namespace vantora {

namespace {

// The first double past the u64 range; converting it or anything larger to u64 is undefined, hence
// the >= test below.
constexpr double kTwoTo64 = 18446744073709551616.0;

// NaN and non-positive values give 0, values at or above the limit give the maximum, and the rest
// are truncated toward zero, so 33.0 gives 33.
std::uint64_t saturating_u64(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Largest |s| of `count` s16le samples; |−32768| = 32768. Plain loops over whole samples that
// the compiler turns into vector code.
int loudest_magnitude(const unsigned char* bytes, std::size_t count) {
    int loudest = 0;
    // On little-endian hosts memcpy reads each sample in place with no alignment requirement;
    // other hosts assemble the low byte then the high byte, so both branches give the same value.
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t s;
            std::memcpy(&s, bytes + 2 * i, sizeof s);
            // Widening to int before negating keeps −32768 representable as 32768.
            const int magnitude = s < 0 ? -static_cast<int>(s) : static_cast<int>(s);
            loudest = std::max(loudest, magnitude);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto u = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            const auto s = static_cast<std::int16_t>(u);
            const int magnitude = s < 0 ? -static_cast<int>(s) : static_cast<int>(s);
            loudest = std::max(loudest, magnitude);
        }
    }
    return loudest;
}

}  // namespace

// Every key is required; the first missing or mistyped one fails the whole read with the reader's
// error, and no partial value is returned.
std::expected<WaveformData, std::string> WaveformData::from_json(const json::Json& j) {
    WaveformData out;
    json::ObjectReader r(j);
    r.required("version", out.version)
        .required("sampleRate", out.sampleRate)
        .required("peaksPerSecond", out.peaksPerSecond)
        .required("durationSeconds", out.durationSeconds)
        .required("peaks", out.peaks);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

json::Json to_json(const WaveformData& w) {
    json::Json peaks = json::Json::array();
    peaks.get_ref<json::Json::array_t&>().reserve(w.peaks.size());
    for (float p : w.peaks) peaks.push_back(json::f32(p));
    json::Json j = json::Json::object();
    j["version"] = w.version;
    j["sampleRate"] = w.sampleRate;
    j["peaksPerSecond"] = w.peaksPerSecond;
    j["durationSeconds"] = w.durationSeconds;
    j["peaks"] = std::move(peaks);
    return j;
}

// For example, 3.25 s gives ⌈32.5⌉ = 33 peaks.
std::uint64_t target_peak_count(double duration_seconds) { return saturating_u64(std::ceil(10.0 * duration_seconds)); }

std::vector<float> compute_peaks(std::string_view pcm_bytes, double duration_seconds) {
    std::vector<float> peaks;
    if (pcm_bytes.empty()) return peaks;
    const std::uint64_t target = target_peak_count(duration_seconds);
    // N is at least 1, so a zero duration still turns all samples into one chunk.
    const std::uint64_t count = std::max<std::uint64_t>(target, 1);
    const std::size_t samples = pcm_bytes.size() / 2;
    // A lone odd byte reaches here: there is input but no whole sample, so the result is N zeros.
    if (samples == 0) return std::vector<float>(count, 0.0f);

    // For 101 samples and N = 100: ⌈1.01⌉ = 2, so chunks of 2 samples.
    const std::uint64_t chunk = std::max<std::uint64_t>(
        saturating_u64(std::ceil(static_cast<double>(samples) / static_cast<double>(count))), 1);
    // Never more computed peaks than samples; the zeros appended below are allocated as needed.
    peaks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, samples)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(pcm_bytes.data());
    for (std::size_t start = 0; start < samples;) {
        // Comparing the chunk with the remaining count, rather than adding it to start, avoids
        // overflow when a saturated chunk is huge.
        const std::size_t end = chunk >= samples - start ? samples : start + static_cast<std::size_t>(chunk);
        // Division is monotonic, so the loudest magnitude gives the loudest level.
        peaks.push_back(static_cast<float>(loudest_magnitude(bytes + 2 * start, end - start)) / 32767.0f);
        start = end;
    }
    // Pads up to T, not N: with T = 0 the single computed peak stays alone.
    if (peaks.size() < target) peaks.resize(target, 0.0f);
    return peaks;
}

}  // namespace vantora
