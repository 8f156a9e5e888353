#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The fonts caption burns draw with. Subtitle files name the caption styles' Windows fonts
// (ass_font); where those fonts do not exist, a fontconfig file shipped beside the program maps
// each name to a free look-alike from Debian and is handed to the FFmpeg runs that burn captions:
//   Arial → Liberation Sans, Impact → Bebas Neue,
//   Urdu Typesetting → Noto Nastaliq Urdu, Nirmala UI → Noto Sans Devanagari.
// Without that file (Windows) FFmpeg gets the system's fonts and the styles' own sizes.
namespace vantora {

inline constexpr std::string_view kCaptionFontConfigName = "caption-fonts.conf";

// Where the configuration is looked for. Tests build their own; from_platform() asks the system.
struct CaptionFontSearchRoots {
    std::optional<std::filesystem::path> exe_dir;  // the running program's folder
    std::filesystem::path source_dir;              // <repository>/src, fixed at build time

    static CaptionFontSearchRoots from_platform();
};

// In search order: <exe>/resources/fonts, <exe>/fonts (where the build copies it), <source>/fonts.
std::vector<std::filesystem::path> caption_font_config_candidates(const CaptionFontSearchRoots& roots);

// How much larger than the style's size a caption language is written when the look-alike fonts
// draw it: libass sizes a font by its Windows ascent + descent, which is 2.5 em for Noto Nastaliq
// Urdu and 1.3 em for Noto Sans Devanagari against 1.12 em for Liberation Sans, so at one size
// Nastaliq's letters stand at about two thirds of the height of Latin capitals. 1.4 for "urdu"
// brings the body of Nastaliq words (the rows holding most of their ink) to the height of the
// Latin capitals of the style, 1.17 for "hindi" gives Devanagari the em of Liberation Sans; 1 for
// every other language. (Measured by tests/integration/caption_fonts_burn_test.cpp.)
double look_alike_font_scale(std::string_view caption_language);

struct CaptionFonts {
    // The fontconfig file, none when not found.
    std::optional<std::filesystem::path> config;

    // The first candidate that is a regular file.
    static CaptionFonts locate(const CaptionFontSearchRoots& roots);
    // locate() with the program's own roots where fonts come through fontconfig; none on Windows.
    static CaptionFonts from_platform();

    // FONTCONFIG_FILE=<config> for the FFmpeg child, nothing without a configuration.
    std::vector<std::pair<std::string, std::string>> ffmpeg_environment() const;
    // look_alike_font_scale with the configuration, 1 without it.
    double size_scale(std::string_view caption_language) const;
};

}  // namespace vantora
