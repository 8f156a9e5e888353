#pragma once
#include <optional>
#include <string>

namespace vantora {

// What the set-up step found of FFmpeg, kept for the whole process.
struct FfmpegBinaries {
    std::string ffmpegPath;
    std::string ffprobePath;
    std::optional<std::string> ffmpegVersion;
    std::optional<std::string> ffprobeVersion;
};

struct FfmpegStatus {
    bool available = false;
    std::string verifiedAt;
    std::optional<FfmpegBinaries> binaries;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;
};

}  // namespace vantora
