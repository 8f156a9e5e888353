#pragma once
// Shared by the face detector's own files only (face_detector, face_resample, face_lab_features,
// face_surf_mlp): the window size and the SSE switch. Each of them includes this header itself.
//
// Exactness: every float and double expression in those files is written in the engine's types and
// order, and they are compiled without contraction into fused multiply-adds, so boxes and scores
// match the engine bit for bit. Integer sums may be formed in any order. CMakeLists.txt gives those
// options to VANTORA_FACE_DETECTOR_SOURCES and refuses a file in this folder that includes this
// header without being listed there.
#include <cstdint>

#include "services/clips/seeta_model.hpp"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#define VANTORA_FACE_SSE 1
#endif

namespace vantora::face_detail {

inline constexpr std::int32_t kWindow = kSeetaWindowSize;
inline constexpr std::int32_t kWindowPixels = kWindow * kWindow;

}  // namespace vantora::face_detail
