/*
 * Checks the waveform peak pipeline. target_peak_count turns a duration into ten peaks per second,
 * rounded up. compute_peaks reads little-endian 16-bit PCM, splits it into that many chunks and
 * keeps each chunk's largest magnitude divided by 32767. to_json and json::read_record write and
 * read the result with a fixed key order. The pcm and level helpers let each case state raw
 * samples and the expected levels directly rather than as bytes and fractions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace vantora {
namespace {

// Samples as the raw s16le bytes FFmpeg writes.
std::string pcm(const std::vector<std::int16_t>& samples) {
    // Each sample is cast to unsigned so a negative value keeps its two's-complement bits, then
    // stored low byte first. For example, -2 becomes 0xFFFE and is written as 0xFE, 0xFF.
    std::string bytes;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<char>(u & 0xff));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Dividing by 32767 makes +32767 exactly 1.0, so the magnitude of -32768 comes out slightly above
// 1.
float level(int magnitude) { return static_cast<float>(magnitude) / 32767.0f; }

TEST(WaveformPeakCount, TenPerSecondRoundedUp) {
    struct Case {
        double duration;
        std::uint64_t count;
    };
    // 3.25 s gives 32.5, rounded up to 33, and 0.01 s gives 0.1, rounded up to 1. Negative and NaN
    // durations give 0, and 1e30 saturates at the largest uint64 instead of overflowing.
    const Case cases[] = {
        {3.25, 33}, {35, 350}, {35.000000, 350}, {0, 0}, {0.01, 1}, {0.1, 1}, {3600, 36000},
        {-1, 0},    {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e30, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(target_peak_count(c.duration), c.count) << c.duration;
}

TEST(WaveformPeaks, ChunkRuleEdgeCases) {
    struct Case {
        const char* name;
        std::string bytes;
        double duration;
        std::vector<float> peaks;
    };
    std::vector<std::int16_t> ramp(101);
    for (int i = 0; i < 101; ++i) ramp[i] = static_cast<std::int16_t>(i * 100);
    // 101 samples, T = 100: C = 2, chunk k holds samples 2k and 2k+1, the 51st holds sample 100 alone.
    std::vector<float> ramp_peaks;
    // Sample i is i*100, so the louder sample of pair k is always the odd one, (2k+1)*100.
    for (int k = 0; k < 50; ++k) ramp_peaks.push_back(level((2 * k + 1) * 100));
    ramp_peaks.push_back(level(10000));
    // T is 100 but only 51 chunks hold samples, so the last 49 expected peaks are zeros.
    ramp_peaks.resize(100, 0.0f);

    // An empty input gives no peaks at all. A lone byte makes no sample, yet still yields T zeros,
    // or one zero when the duration is 0. In the last case, 0.5 s asks for T = 5 peaks from 3
    // samples, so C = ⌈3 ÷ 5⌉ = 1 and two zeros follow.
    const Case cases[] = {
        {"no bytes: no peaks", "", 3.25, {}},
        {"one byte, T 33: 33 zeros", std::string(1, '\x7f'), 3.25, std::vector<float>(33, 0.0f)},
        {"one byte, duration 0: one zero", std::string(1, '\x7f'), 0, {0.0f}},
        {"101 samples with T 100", pcm(ramp), 10.0, ramp_peaks},
        {"-32768 is slightly above 1", pcm({5, -32768, 7}), 0.1, {32768.0f / 32767.0f}},
        {"32767 is exactly 1", pcm({32767, -5}), 0.1, {1.0f}},
        {"duration 0: one peak over everything", pcm({1, -300, 2, 40, -7}), 0, {level(300)}},
        {"a trailing odd byte is ignored", pcm({-100}) + "\x7f", 0, {level(100)}},
        {"silence gives zeros", pcm(std::vector<std::int16_t>(80, 0)), 0.4, {0, 0, 0, 0}},
        {"more peaks wanted than samples: one sample each, then zeros", pcm({10, -20, 30}), 0.5, {level(10), level(20), level(30), 0, 0}},
        {"NaN duration counts as 0", pcm({9, 8}), std::numeric_limits<double>::quiet_NaN(), {level(9)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compute_peaks(c.bytes, c.duration), c.peaks);
    }
}

TEST(WaveformPeaks, ShortAudioIsSpreadOverAllPeaks) {
    // One second of full-scale samples for a two-second video: 20 chunks of 400 samples each.
    std::vector<std::int16_t> loud(8000, 20000);
    // 2 s gives T = 20, and 8000 samples ÷ 20 gives C = 400, so every chunk is full and equally
    // loud.
    const auto peaks = compute_peaks(pcm(loud), 2.0);
    ASSERT_EQ(peaks.size(), 20u);
    for (float p : peaks) EXPECT_EQ(p, level(20000));
}

TEST(WaveformPeaks, EachChunkKeepsItsOwnLoudestSample) {
    // 3.25 s → T = 33; 26 000 samples → C = ⌈26000 ÷ 33⌉ = 788, so 33 chunks with the last shorter.
    std::vector<std::int16_t> samples(26000, 1);
    samples[0] = -5;
    samples[787] = 700;     // end of chunk 0
    samples[788] = -32768;  // start of chunk 1
    samples[25999] = 123;   // inside the last chunk
    const auto peaks = compute_peaks(pcm(samples), 3.25);
    ASSERT_EQ(peaks.size(), 33u);
    EXPECT_EQ(peaks[0], level(700));
    EXPECT_EQ(peaks[1], 32768.0f / 32767.0f);
    // Chunk 2 holds only the filler value 1, so its peak is the smallest nonzero level.
    EXPECT_EQ(peaks[2], level(1));
    // 32 full chunks of 788 cover 25216 samples, leaving 784 in the last chunk, which ends at
    // sample 25999.
    EXPECT_EQ(peaks[32], level(123));
}

TEST(WaveformFile, WritesKeysInOrderAndFloatsInShortestForm) {
    WaveformData data;
    data.durationSeconds = 3.25;
    // These values are chosen so the shortest round-trip text differs from naive printing: 1/3
    // gives 0.33333334 and 32768/32767 gives 1.0000305.
    data.peaks = {0.0f, 0.1f, 1.0f, 32768.0f / 32767.0f, 1.0f / 3.0f, level(700)};
    const std::string text = json::write_pretty(to_json(data));
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"sampleRate\": 8000,\n"
              "  \"peaksPerSecond\": 10,\n"
              "  \"durationSeconds\": 3.25,\n"
              "  \"peaks\": [\n"
              "    0.0,\n"
              "    0.1,\n"
              "    1.0,\n"
              "    1.0000305,\n"
              "    0.33333334,\n"
              "    0.021362957\n"
              "  ]\n"
              "}");
    // Every written value reads back to the same 32-bit float.
    auto read = json::read_record<WaveformData>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->peaks.size(), data.peaks.size());
    for (std::size_t i = 0; i < data.peaks.size(); ++i) {
        // The floats are compared as bit patterns, so the check demands the identical 32-bit
        // value, not just equality under float ==.
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &data.peaks[i], 4);
        std::memcpy(&b, &read->peaks[i], 4);
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_EQ(read->durationSeconds, 3.25);

    // A default-constructed record still writes every key, and the integral duration keeps its
    // ".0".
    WaveformData empty;
    EXPECT_EQ(json::write_pretty(to_json(empty)),
              "{\n  \"version\": 1,\n  \"sampleRate\": 8000,\n  \"peaksPerSecond\": 10,\n  \"durationSeconds\": 0.0,\n"
              "  \"peaks\": []\n}");
}

TEST(WaveformFile, ReaderRequiresEveryKey) {
    // Every other key is present, so the error must name durationSeconds as the single missing
    // field.
    auto missing = json::read_record<WaveformData>(R"({"version":1,"sampleRate":8000,"peaksPerSecond":10,"peaks":[]})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `durationSeconds`");
    auto wrong = json::read_record<WaveformData>(
        R"({"version":1,"sampleRate":8000,"peaksPerSecond":10,"durationSeconds":1,"peaks":["x"]})");
    ASSERT_FALSE(wrong.has_value());
    // A wrong element type is reported with its array index in the path.
    EXPECT_EQ(wrong.error(), "invalid type for `peaks[0]`: expected a number");
}

}  // namespace
}  // namespace vantora
