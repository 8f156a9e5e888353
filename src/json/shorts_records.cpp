/*
 * Turns a config's two optional caption coordinates into one position, only when both are set.
 */
#include "json/shorts_records.hpp"

namespace vantora {

std::optional<CaptionPosition> caption_position(const ShortsConfig& config) {
    if (!config.captionPosX || !config.captionPosY) return std::nullopt;
    return CaptionPosition{*config.captionPosX, *config.captionPosY};
}

}  // namespace vantora
