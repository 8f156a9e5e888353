/*
 * Looks for the fontconfig file that maps caption fonts to look-alikes, and turns its presence
 * into an FFmpeg environment entry and a font size scale; without the file both stay neutral.
 */
#include "services/captions/caption_fonts.hpp"

#include "core/bundled_files.hpp"
#include "platform/paths.hpp"

namespace vantora {

namespace fs = std::filesystem;

CaptionFontSearchRoots CaptionFontSearchRoots::from_platform() {
    return {.exe_dir = platform::resource_dir(), .source_dir = platform::source_dir()};
}

std::vector<fs::path> caption_font_config_candidates(const CaptionFontSearchRoots& roots) {
    const fs::path name(kCaptionFontConfigName);
    // Candidates beside the program come first, and the source tree's fonts folder is tried last.
    auto candidates = beside_program(roots.exe_dir, "fonts", name);
    candidates.push_back(roots.source_dir / "fonts" / name);
    return candidates;
}

double look_alike_font_scale(std::string_view caption_language) {
    if (caption_language == "urdu") return 1.4;
    if (caption_language == "hindi") return 1.17;
    return 1.0;
}

CaptionFonts CaptionFonts::locate(const CaptionFontSearchRoots& roots) {
    return {.config = first_regular_file(caption_font_config_candidates(roots))};
}

CaptionFonts CaptionFonts::from_platform() {
    // Returns no configuration, without searching, when fonts do not come through fontconfig.
    if (!platform::fonts_through_fontconfig()) return {};
    return locate(CaptionFontSearchRoots::from_platform());
}

std::vector<std::pair<std::string, std::string>> CaptionFonts::ffmpeg_environment() const {
    if (!config) return {};
    return {{"FONTCONFIG_FILE", config->string()}};
}

// The language scale applies only while the look-alike mapping is in effect.
double CaptionFonts::size_scale(std::string_view caption_language) const {
    return config ? look_alike_font_scale(caption_language) : 1.0;
}

}  // namespace vantora
