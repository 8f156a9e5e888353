#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/unicode_text.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/captions/ass_writer.hpp"
#include "services/captions/caption_fonts.hpp"
#include "support/temp_dir.hpp"

// Captions of every language in every style, burned by the real FFmpeg with the font configuration
// the program ships: the look-alike font each style names must have every character of the line,
// and Urdu and Hindi must come out as large as English.
namespace vantora {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 1080;
constexpr int kH = 1920;
// Pure blue: far from every style's fill, outline and shadow colour.
constexpr std::array<int, 3> kBackground = {0, 0, 255};

const std::vector<std::string> kStyles = {"bold-center", "capcut-box",  "tiktok-yellow", "neon-glow",     "subtitle-bar",
                                          "word-pop",    "outline-pop", "karaoke",       "minimal-bottom"};

struct Sample {
    const char* language;
    const char* text;
};
// One sentence in each caption language ("we are going to the studio today"). English is written
// in capitals, the form most styles show, so the Latin reference is the capitals' height.
const Sample kSamples[] = {
    {"english", "WE ARE GOING TO THE STUDIO TODAY"},
    {"urdu", "آج ہم اسٹوڈیو جا رہے ہیں"},
    {"hindi", "आज हम स्टूडियो जा रहे हैं"},
    {"roman-urdu", "Aaj hum studio ja rahe hain"},
    {"roman-hindi", "Aaj ham studio ja rahe hain"},
};

// The style's text colour once every word is spoken (the writer's \1c), as RGB.
std::array<int, 3> fill_of(const std::string& style) {
    if (style == "tiktok-yellow" || style == "word-pop") return {255, 255, 0};
    if (style == "neon-glow") return {255, 204, 0};
    if (style == "karaoke") return {68, 68, 68};
    return {255, 255, 255};
}

bool bold_style(const std::string& style) { return style != "subtitle-bar" && style != "minimal-bottom"; }

const std::map<std::string, std::string> kLookAlike = {{"Arial", "Liberation Sans"},
                                                       {"Impact", "Bebas Neue"},
                                                       {"Urdu Typesetting", "Noto Nastaliq Urdu"},
                                                       {"Nirmala UI", "Noto Sans Devanagari"}};

fs::path program_dir() { return fs::path(VANTORA_DESKTOP_BIN).parent_path(); }

platform::ProcessResult run(const fs::path& program, std::vector<std::string> args, const CaptionFonts& fonts,
                            const std::optional<fs::path>& dir = std::nullopt) {
    auto r = platform::run_process(
        {.program = program, .args = std::move(args), .working_dir = dir, .env = fonts.ffmpeg_environment()});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : platform::ProcessResult{};
}

// "20-7e a0-17f 600" (fc-match's %{charset}) as inclusive ranges.
std::vector<std::pair<char32_t, char32_t>> parse_charset(const std::string& text) {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = std::min(text.find(' ', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        if (!item.empty()) {
            const auto dash = item.find('-');
            const auto lo = static_cast<char32_t>(std::stoul(item.substr(0, dash), nullptr, 16));
            const auto hi = dash == std::string::npos ? lo : static_cast<char32_t>(std::stoul(item.substr(dash + 1), nullptr, 16));
            ranges.emplace_back(lo, hi);
        }
        pos = end + 1;
    }
    return ranges;
}

struct Measure {
    int bbox = 0;  // rows from the first to the last one holding text
    int band = 0;  // rows holding the middle 80 % of the text's pixels
    int centre = 0;
    std::size_t pixels = 0;
};

// Pixels of the text's own colour (an RGB frame), i.e. the letters without outline, shadow or box.
Measure measure_text(const std::string& rgb, std::array<int, 3> fill) {
    std::vector<std::size_t> rows(kH, 0);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * kW + x) * 3;
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - fill[c]) <= 40;
            if (near) ++rows[y];
        }
    }
    Measure m;
    for (auto n : rows) m.pixels += n;
    if (m.pixels == 0) return m;
    int first = -1, last = -1, lo = -1, hi = -1;
    std::size_t seen = 0;
    for (int y = 0; y < kH; ++y) {
        if (rows[y] == 0) continue;
        if (first < 0) first = y;
        last = y;
        seen += rows[y];
        if (lo < 0 && seen * 10 >= m.pixels) lo = y;
        if (hi < 0 && seen * 10 >= m.pixels * 9) hi = y;
    }
    m.bbox = last - first + 1;
    m.band = hi - lo + 1;
    m.centre = (first + last) / 2;
    return m;
}

std::string label_of(const std::string& style, const std::string& language) { return style + " / " + language; }

struct Burn {
    std::string rgb;
    Measure text;
};

class CaptionFontsBurn : public ::testing::TestWithParam<std::string> {};

TEST_P(CaptionFontsBurn, EveryLanguageHasItsFontAndUrduAndHindiMatchEnglishInSize) {
    const std::string style = GetParam();
    const CaptionFonts fonts = CaptionFonts::locate({program_dir(), platform::source_dir()});
    // The build puts the configuration beside the program, where the program looks first.
    ASSERT_EQ(fonts.config, program_dir() / "fonts" / std::string(kCaptionFontConfigName));

    testing::TempDir dir;
    std::map<std::string, Burn> burns;
    for (const auto& sample : kSamples) {
        const std::string language = sample.language;
        const std::string label = style + " / " + language;
        const std::string family = ass_font(style, language);

        // fontconfig with our file: the look-alike answers and has every character of the line.
        const std::string pattern = family + (bold_style(style) ? ":weight=bold" : "");
        auto match = run("/usr/bin/fc-match", {"-f", "%{family[0]}\n%{file}\n%{charset}", pattern}, fonts);
        ASSERT_TRUE(match.success()) << label << ": " << match.err;
        const auto nl1 = match.out.find('\n');
        const auto nl2 = match.out.find('\n', nl1 + 1);
        ASSERT_NE(nl2, std::string::npos) << match.out;
        EXPECT_EQ(match.out.substr(0, nl1), kLookAlike.at(family)) << label;
        const auto charset = parse_charset(match.out.substr(nl2 + 1));
        for (char32_t cp : text::code_points(text::to_upper(sample.text))) {
            if (text::is_space(cp)) continue;
            const bool covered =
                std::any_of(charset.begin(), charset.end(), [&](auto r) { return cp >= r.first && cp <= r.second; });
            EXPECT_TRUE(covered) << label << ": U+" << fmt::format("{:04X}", std::uint32_t(cp)) << " missing from "
                                 << match.out.substr(nl1 + 1, nl2 - nl1 - 1);
        }

        // The burn, as a short's render writes and runs it; the frame at 1.9 s has every word spoken.
        const std::string name = fmt::format("{}_{}.ass", style, language);
        ASSERT_TRUE(write_ass_captions(dir.path() / name, {{0.0, 2.0, sample.text}}, style, language, kW, kH,
                                       std::nullopt, fonts.size_scale(language)));
        auto burned = run("/usr/bin/ffmpeg",
                          {"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                           fmt::format("color=c=0x{:02x}{:02x}{:02x}:s={}x{}:r=10:d=2", kBackground[0], kBackground[1],
                                       kBackground[2], kW, kH),
                           "-vf", "select='gte(t,1.85)',ass=" + name, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "pipe:1"},
                          fonts, dir.path());
        ASSERT_TRUE(burned.success()) << label << ": " << burned.err;
        EXPECT_EQ(burned.err, "") << label;  // no libass complaint (a missing glyph is reported there)
        ASSERT_EQ(burned.out.size(), std::size_t(kW) * kH * 3) << label;
        Burn b{std::move(burned.out), {}};
        b.text = measure_text(b.rgb, fill_of(style));
        EXPECT_GT(b.text.pixels, 500u) << label << ": no caption drawn";
        burns[language] = std::move(b);
    }

    const Measure en = burns["english"].text;
    std::string table;
    for (const auto& sample : kSamples) {
        const std::string language = sample.language;
        const Measure m = burns[language].text;
        const double bbox_ratio = en.bbox > 0 ? double(m.bbox) / en.bbox : 0;
        const double band_ratio = en.band > 0 ? double(m.band) / en.band : 0;
        table += fmt::format("{:<15} {:<12} {:<17} scale {:.2f}  bbox {:>3} ({:.2f})  body {:>3} ({:.2f})\n", style,
                             language, ass_font(style, language), fonts.size_scale(language), m.bbox, bbox_ratio,
                             m.band, band_ratio);
        if (language != "urdu" && language != "hindi") continue;
        // The body of the words (the rows holding the middle 80 % of the letters' pixels) stands as
        // tall as the English capitals, within 20 %.
        EXPECT_NEAR(band_ratio, 1.0, 0.2) << label_of(style, language) << ": body " << m.band << " vs " << en.band;
        // The whole line, dots, matras and Nastaliq's descending tails included, is taller than the
        // capitals, but not twice as tall.
        EXPECT_GE(bbox_ratio, 0.8) << label_of(style, language);
        EXPECT_LE(bbox_ratio, 2.0) << label_of(style, language);
    }
    std::cout << table;

    // English, Urdu and Hindi side by side: a band of 1080 × 360 around each caption.
    const fs::path artifacts = program_dir() / "test-artifacts";
    fs::create_directories(artifacts);
    constexpr int kBand = 360;
    const std::array<const char*, 3> shown = {"english", "urdu", "hindi"};
    const int top = std::clamp(en.centre - kBand / 2, 0, kH - kBand);
    std::string sheet(std::size_t(kW) * 3 * kBand * 3, '\0');
    for (std::size_t col = 0; col < shown.size(); ++col) {
        const std::string& rgb = burns[shown[col]].rgb;
        for (int y = 0; y < kBand; ++y) {
            std::copy_n(rgb.data() + std::size_t(top + y) * kW * 3, std::size_t(kW) * 3,
                        sheet.data() + (std::size_t(y) * kW * 3 + col * kW) * 3);
        }
    }
    {
        std::ofstream raw(dir.path() / "sheet.rgb", std::ios::binary);
        raw.write(sheet.data(), std::streamsize(sheet.size()));
    }
    const fs::path png = artifacts / fmt::format("caption-fonts-{}-en-ur-hi.png", style);
    auto wrote = run("/usr/bin/ffmpeg",
                     {"-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                      fmt::format("{}x{}", kW * 3, kBand), "-i", (dir.path() / "sheet.rgb").string(), "-frames:v",
                      "1", png.string()},
                     {});
    EXPECT_TRUE(wrote.success()) << wrote.err;
    std::cout << "English, Urdu and Hindi burns side by side: " << png.string() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Styles, CaptionFontsBurn, ::testing::ValuesIn(kStyles),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace vantora
