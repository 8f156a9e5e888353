#pragma once
// The real whisper-cli (built by scripts/setup-whisper.sh into src/binaries/whisper) with the tiny
// generated model of tests/fakes/tiny_whisper_model.cpp, placed in a development folder the way
// the application finds them: <src>/binaries/whisper/whisper-cli and <src>/models/ggml-base.bin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/tiny_whisper_model.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantora::testing {

inline bool real_whisper_built() { return std::filesystem::exists(VANTORA_REAL_WHISPER_CLI); }

inline std::string real_whisper_missing() {
    return std::string("whisper-cli is not built: run scripts/setup-whisper.sh to build ") + VANTORA_REAL_WHISPER_CLI;
}

// The tiny model, generated once per test program; empty when the generator failed (the test
// that asked has failed then).
inline const std::filesystem::path& tiny_whisper_model() {
    static TempDir folder;
    static const std::filesystem::path path = [] {
        const auto out = folder / "ggml-tiny-generated.bin";
        auto run = platform::run_process({.program = VANTORA_TINY_WHISPER_MODEL, .args = {out.string()}});
        EXPECT_TRUE(run && run->success()) << (run ? run->err : run.error());
        return run && run->success() ? out : std::filesystem::path();
    }();
    return path;
}

// Puts the real tool (linked) and a copy of the tiny model (tests may spoil it) under `src`.
// Returns false, with the test failed, when that cannot be done.
inline bool install_real_whisper(const std::filesystem::path& src) {
    namespace fs = std::filesystem;
    const auto& model = tiny_whisper_model();
    if (model.empty()) return false;
    std::error_code ec;
    fs::create_directories(src / "binaries" / "whisper", ec);
    fs::create_directories(src / "models", ec);
    fs::remove(src / "binaries" / "whisper" / "whisper-cli", ec);
    fs::create_symlink(VANTORA_REAL_WHISPER_CLI, src / "binaries" / "whisper" / "whisper-cli", ec);
    EXPECT_FALSE(ec) << ec.message();
    if (ec) return false;
    fs::copy_file(model, src / "models" / "ggml-base.bin", fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    return !ec;
}

}  // namespace vantora::testing
