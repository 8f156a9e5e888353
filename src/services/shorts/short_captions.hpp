#pragma once
#include <string_view>
#include <vector>

#include "json/shorts_records.hpp"

namespace vantora {

// The caption lines of one short, built the same way by generation and by caption edits.
struct ShortCaptionPlan {
    // Stored as the short's `captions`; their texts joined by spaces are its first `overlayText`.
    std::vector<CaptionLine> lines;
    // What the subtitle file shows: one entry per word for "word-pop", else `lines`.
    std::vector<CaptionLine> subtitle_lines;
};

// Normalised words; "word-pop" keeps them as words, every other style groups them into display
// lines of the style's width.
ShortCaptionPlan plan_short_captions(const std::vector<CaptionLine>& window_lines, std::string_view caption_style);

// The lines' texts joined by single spaces ("" for none).
std::string joined_caption_text(const std::vector<CaptionLine>& lines);

}  // namespace vantora
