/*
 * Tests the rules that turn ffprobe's text fields into typed values and build a video's technical
 * metadata record. Small parsers for frame rate, bit rate, rotation and decimals read the whole
 * input string and give 0 or nullopt for anything malformed. FfprobeOutput::parse reads the JSON
 * report strictly and names the path of any mistyped field. metadata_from_probe then uses the
 * first video and first audio stream and falls back to container values. The exact ffprobe command
 * line and the log body written for a run are fixed too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "services/processing/media_probe_rules.hpp"

namespace vantora {
namespace {

// Rules shown by the cases: the text splits on '/' into at most two parts. An unparsable numerator
// or a zero denominator gives 0, while an unparsable or empty denominator counts as 1, so "30/x"
// gives 30. Leading white space, inf and nan give 0. Exponents are read, so "1e1/2" gives 10 / 2 =
// 5.
TEST(FrameRateRule, ParsesFractionsAndPlainNumbers) {
    struct Case {
        std::string text;
        double fps;
    };
    const Case cases[] = {
        {"30000/1001", 30000.0 / 1001.0},
        {"24000/1001", 24000.0 / 1001.0},
        {"25/1", 25},
        {"0/0", 0},          // denominator 0
        {"30/0", 0},
        {"25", 25},
        {"29.97", 29.97},
        {"1/2/3", 0},        // three parts
        {"1//2", 0},
        {"x/2", 0},          // numerator unparsable → 0
        {"30/x", 30},        // denominator unparsable → 1
        {"30/", 30},
        {"/", 0},
        {"+30/1", 30},
        {"-30/1", -30},
        {"N/A", 0},
        {"", 0},
        {"abc", 0},
        {" 25", 0},          // no white space allowed
        {"inf", 0},
        {"nan/1", 0},
        {"1e1/2", 5},
    };
    // The case text is quoted in the failure message so that empty and space-led inputs stay
    // visible.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parse_frame_rate(c.text), c.fps) << "'" << c.text << "'";
    // Also checks the result numerically: 30000/1001 is about 29.97002997.
    EXPECT_NEAR(parse_frame_rate("30000/1001"), 29.97002997, 1e-8);
}

// Accepts only digits, with at most one leading '+'. Anything else, including 2^64 (one past the
// maximum), gives 0, so 0 stands both for zero and for an unreadable value.
TEST(BitRateRule, AcceptsOnlyUnsignedDecimals) {
    struct Case {
        std::string text;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"128000", 128000},
        {"0", 0},
        {"+5", 5},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 0},  // overflow
        {"+", 0},
        {"-", 0},
        {"-5", 0},
        {"++5", 0},
        {"+-5", 0},
        {"12a", 0},
        {"1.5", 0},
        {" 5", 0},
        {"5 ", 0},
        {"", 0},
        {"N/A", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_bit_rate(c.text), c.value) << "'" << c.text << "'";
}

// Values outside the int32 range, decimals, a lone sign, a doubled sign and leading white space
// all give 0. Both int32 limits are accepted exactly.
TEST(RotationRule, ParsesSigned32BitIntegers) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"-90", -90},
        {"90", 90},
        {"+90", 90},
        {"270", 270},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"90.0", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"+-9", 0},
        {" 90", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rotation(c.text), c.value) << "'" << c.text << "'";
}

// parse_decimal returns an optional. It is empty when anything follows the number, when there is
// leading white space, for the words inf, nan and infinity, and for hex.
TEST(DecimalRule, WholeTextOnly) {
    EXPECT_EQ(parse_decimal("35.000000"), 35.0);
    EXPECT_EQ(parse_decimal("+1.5"), 1.5);
    EXPECT_EQ(parse_decimal("-2"), -2.0);
    EXPECT_EQ(parse_decimal("1e3"), 1000.0);
    EXPECT_EQ(parse_decimal(".5"), 0.5);
    for (const char* bad : {"", "N/A", "1.5s", " 1", "+", "+-1", "inf", "nan", "infinity", "0x10"}) {
        EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
    }
}

// The file path stays one argument even though it holds a space, and it comes after the options.
// ffprobe is asked for JSON output with both the format and the streams sections.
TEST(FfprobeCommand, ExactArguments) {
    EXPECT_EQ(ffprobe_args("/w/P/Original/a b.mp4"),
              (std::vector<std::string>{"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
                                        "/w/P/Original/a b.mp4"}));
}

// A parse failure is recorded as a test failure together with its error text. The helper then
// returns a default-built record so the field checks in the caller still run.
VideoTechnicalMetadata metadata_of(const std::string& report) {
    auto parsed = FfprobeOutput::parse(report);
    EXPECT_TRUE(parsed.has_value()) << report << ": " << (parsed ? "" : parsed.error());
    return parsed ? metadata_from_probe(*parsed) : VideoTechnicalMetadata{};
}

// Taken from the cases: stream type must match "video" or "audio" exactly, and the first of each
// wins. Size, fps, video codec and rotation come from the video stream. Rotation comes only from a
// string tags.rotate, not from side data. Bit rate is the video stream's when it parses to a
// nonzero value, otherwise the container's, and an audio stream's rate is never used. Duration is
// format.duration, or 0 when it is absent or N/A.
TEST(ProbeReport, FillsTheRecordFromTheFirstVideoAndAudioStreams) {
    struct Case {
        const char* name;
        std::string report;
        double duration;
        std::uint32_t width;
        std::uint32_t height;
        double fps;
        std::uint64_t bitrate;
        std::string video_codec;
        std::optional<std::string> audio_codec;
        std::int32_t rotation;
    };
    // Besides the object form, a report may be a JSON array holding streams and then an optional
    // format, with white space around it.
    const Case cases[] = {
        {"video and audio with a rotate tag",
         R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1920,"height":1080,
             "r_frame_rate":"30000/1001","bit_rate":"4000000","tags":{"rotate":"-90","language":"und"}},
            {"codec_type":"audio","codec_name":"aac","bit_rate":"128000","sample_rate":"48000"}],
            "format":{"duration":"12.500000","bit_rate":"4200000","tags":{"major_brand":"isom"}}})",
         12.5, 1920, 1080, 30000.0 / 1001.0, 4000000, "h264", "aac", -90},
        {"audio only: zeros, empty codec, container bit rate",
         R"({"streams":[{"codec_type":"audio","codec_name":"mp3","bit_rate":"320000"}],
             "format":{"duration":"3.0","bit_rate":"321000"}})",
         3.0, 0, 0, 0, 321000, "", "mp3", 0},
        {"video without bit_rate takes the container's",
         R"({"streams":[{"codec_type":"video","codec_name":"vp9","width":640,"height":360,"r_frame_rate":"25/1"}],
             "format":{"duration":"1","bit_rate":"900000"}})",
         1.0, 640, 360, 25, 900000, "vp9", std::nullopt, 0},
        {"video bit rate 0 or unparsable takes the container's",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","bit_rate":"N/A"}],"format":{"bit_rate":"777"}})",
         0, 0, 0, 0, 777, "h264", std::nullopt, 0},
        {"rotation only as side data gives 0",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","width":320,"height":240,"r_frame_rate":"10/1",
             "side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]}],"format":{"duration":"2"}})",
         2.0, 320, 240, 10, 0, "h264", std::nullopt, 0},
        {"no format: duration 0",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","width":2,"height":2}]})",
         0, 2, 2, 0, 0, "h264", std::nullopt, 0},
        {"first streams of each type win; type matched exactly",
         R"({"streams":[{"codec_type":"Video","codec_name":"bogus","width":1},
                        {"codec_type":"audio","codec_name":"opus"},
                        {"codec_type":"video","codec_name":"hevc","width":3840,"height":2160,"r_frame_rate":"60/1"},
                        {"codec_type":"video","codec_name":"mjpeg","width":10,"height":10},
                        {"codec_type":"audio","codec_name":"aac"}],
             "format":{"duration":"N/A"}})",
         0, 3840, 2160, 60, 0, "hevc", "opus", 0},
        {"audio stream without a name gives null; unparsable rotate gives 0",
         R"({"streams":[{"codec_type":"video","tags":{"rotate":"ninety"}},{"codec_type":"audio"}],"format":{}})",
         0, 0, 0, 0, 0, "", std::nullopt, 0},
        {"no streams at all",
         R"({"format":{"duration":"4.04","bit_rate":"1000"}})",
         4.04, 0, 0, 0, 1000, "", std::nullopt, 0},
        {"nulls read as absent",
         R"({"streams":null,"format":{"duration":null,"bit_rate":"5"}})",
         0, 0, 0, 0, 5, "", std::nullopt, 0},
        {"array form: [streams, format] with white space around",
         " \n[[{\"codec_type\":\"video\",\"codec_name\":\"h264\",\"width\":8,\"height\":6,\"r_frame_rate\":\"25\"}],"
         "{\"duration\":\"7.5\",\"bit_rate\":\"99\"}]\n ",
         7.5, 8, 6, 25, 99, "h264", std::nullopt, 0},
        {"array form with streams only", R"([[{"codec_type":"audio","codec_name":"flac"}]])",
         0, 0, 0, 0, 0, "", "flac", 0},
    };
    for (const auto& c : cases) {
        // Tags every failure in this loop with the case name, because the reports are too long to
        // print.
        SCOPED_TRACE(c.name);
        const auto m = metadata_of(c.report);
        EXPECT_DOUBLE_EQ(m.durationSeconds, c.duration);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_DOUBLE_EQ(m.fps, c.fps);
        EXPECT_EQ(m.bitrate, c.bitrate);
        EXPECT_EQ(m.videoCodec, c.video_codec);
        EXPECT_EQ(m.audioCodec, c.audio_codec);
        EXPECT_EQ(m.rotation, c.rotation);
    }
}

// Trailing text after a complete value ("{} x") is a syntax error. The rotate tag is reported as
// streams[0].rotate, without tags in the path. format.duration must be a string, not a number. The
// array form allows at most two elements.
TEST(ProbeReport, RefusesUnreadableReports) {
    struct Case {
        std::string report;
        std::string error_part;
    };
    const Case cases[] = {
        {"", "parse error"},
        {"{", "parse error"},
        {"{} x", "parse error"},
        {"not json", "parse error"},
        {R"({"streams":[{"width":"wide"}]})", "invalid type for `streams[0].width`"},
        {R"({"streams":[{"width":-1}]})", "invalid type for `streams[0].width`"},
        {R"({"streams":[{"width":4294967296}]})", "invalid type for `streams[0].width`"},
        {R"({"streams":[{"codec_type":5}]})", "invalid type for `streams[0].codec_type`"},
        {R"({"streams":[{"tags":{"rotate":90}}]})", "invalid type for `streams[0].rotate`"},
        {R"({"streams":{}})", "invalid type for `streams`"},
        {R"({"format":{"duration":35.0}})", "invalid type for `format.duration`"},
        {R"({"format":{},"format":{}})", "duplicate field `format`"},
        {R"([[],{},1])", "invalid length 3"},
        {"42", "expected an object"},
    };
    for (const auto& c : cases) {
        auto parsed = FfprobeOutput::parse(c.report);
        ASSERT_FALSE(parsed.has_value()) << c.report;
        EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << c.report << " → " << parsed.error();
    }
}

// The layout is a status line, then "stdout:" and the stdout text followed by a newline, then
// "stderr:" and the stderr text unchanged. An empty stdout therefore leaves a blank line.
TEST(ProbeReport, LogBodyCarriesStatusAndBothStreams) {
    EXPECT_EQ(ffprobe_log_body("exit status: 1", "{}", "oops\n"), "status: exit status: 1\nstdout:\n{}\nstderr:\noops\n");
    EXPECT_EQ(ffprobe_log_body("exit status: 0", "", ""), "status: exit status: 0\nstdout:\n\nstderr:\n");
}

}  // namespace
}  // namespace vantora
