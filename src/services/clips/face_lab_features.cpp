/*
 * Computes three things for the scan: the LAB feature map of a pyramid level, the contrast of a 40
 * × 40 window, and the cascade scores of the LAB classifiers. The map is built in three passes:
 * 3-pixel row sums, then 3-row cell sums, then one eight-bit comparison code per position.
 * compute() must run on a level before data() is read. A classifier's offsets are added to each
 * window pointer, so place() must be given the stride those windows use. Each SSE loop handles
 * whole lanes and leaves the remainder to a scalar loop with the same integer arithmetic.
 */
#include "services/clips/face_lab_features.hpp"

#include <cmath>

#include "services/clips/face_detail.hpp"

namespace vantora::face_detail {

// The buffers grow to width × height and are reused across calls. Only the first width − 2 columns
// of each sum row are written, and only the first height − 2 cell rows; the rest keeps whatever
// the buffer held before.
void LabFeatureMap::compute(const std::uint8_t* image, std::int32_t width, std::int32_t height) {
    width_ = width;
    const std::size_t size = static_cast<std::size_t>(width) * height;
    row_sums_.resize(size);
    cell_sums_.resize(size);
    values_.resize(size);
    // Sums of 3 pixels across, then of 3 of those down (at most 9 × 255: fits 16 bits).
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = image + static_cast<std::size_t>(r) * width;
        std::int16_t* out = row_sums_.data() + static_cast<std::size_t>(r) * width;
        std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](const std::uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        };
        // Eight sums per step. The condition keeps the 8-byte load at in + c + 2 inside the row,
        // since its last byte is c + 9. For width 640 the vector loop ends after c = 624, and the
        // scalar loop does columns 632 … 637.
        for (; c + 10 <= width; c += 8) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(widen(in + c), widen(in + c + 1)), widen(in + c + 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sum);
        }
#endif
        // Stops at width − 3, the last column whose three pixels exist.
        for (; c + 2 < width; ++c) out[c] = static_cast<std::int16_t>(in[c] + in[c + 1] + in[c + 2]);
    }
    // The cell sum at (r, c) is the 3 × 3 pixel sum whose top-left pixel is (r, c). Rows past
    // height − 3 have no full cell.
    for (std::int32_t r = 0; r + 2 < height; ++r) {
        const std::int16_t* a = row_sums_.data() + static_cast<std::size_t>(r) * width;
        const std::int16_t* b = a + width;
        const std::int16_t* c3 = b + width;
        std::int16_t* out = cell_sums_.data() + static_cast<std::size_t>(r) * width;
        std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
        const auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        for (; c + 10 <= width; c += 8) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(load(a + c), load(b + c)), load(c3 + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sum);
        }
#endif
        for (; c + 2 < width; ++c) out[c] = static_cast<std::int16_t>(a[c] + b[c] + c3[c]);
    }
    // Only rows up to height − 9 get values, because a 9 × 9 block needs the cell rows r, r + 3
    // and r + 6.
    for (std::int32_t r = 0; r + 8 < height; ++r) compute_row(r);
}

void LabFeatureMap::compute_row(std::int32_t r) {
    const std::int32_t w = width_;
    const std::int16_t* top = cell_sums_.data() + static_cast<std::size_t>(r) * w;
    // These are the three cell rows of the 9 × 9 block starting at row r; the centre cell is mid[c
    // + 3].
    const std::int16_t* mid = top + 3 * w;
    const std::int16_t* low = top + 6 * w;
    std::uint8_t* out = values_.data() + static_cast<std::size_t>(r) * w;
    // This is the last column whose block fits: c + 6 must be a written cell sum, and those end at
    // w − 3.
    const std::int32_t last = w - 9;
    std::int32_t c = 0;
#ifdef VANTORA_FACE_SSE
    // cmpgt marks the lanes where the neighbour exceeds the centre. andnot keeps the bit in all
    // other lanes, where centre ≥ neighbour, which matches the scalar >=.
    const auto bit = [](__m128i centre, const std::int16_t* cell, std::int16_t value) {
        const __m128i above = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell)), centre);
        return _mm_andnot_si128(above, _mm_set1_epi16(value));
    };
    for (; c + 7 <= last; c += 8) {
        const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + c + 3));
        __m128i v = bit(centre, top + c, 0x80);
        v = _mm_or_si128(v, bit(centre, top + c + 3, 0x40));
        v = _mm_or_si128(v, bit(centre, top + c + 6, 0x20));
        v = _mm_or_si128(v, bit(centre, mid + c + 6, 0x08));
        v = _mm_or_si128(v, bit(centre, low + c + 6, 0x01));
        v = _mm_or_si128(v, bit(centre, low + c + 3, 0x02));
        v = _mm_or_si128(v, bit(centre, low + c, 0x04));
        v = _mm_or_si128(v, bit(centre, mid + c, 0x10));
        // Every lane is at most 0xFF, so the unsigned-saturating pack keeps each value, and the
        // low 8 bytes are the eight codes.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(v, v));
    }
#endif
    // Example: if all eight neighbour cells equal the centre, every bit is set and the code is
    // 0xFF. A centre smaller than all eight gives 0.
    for (; c <= last; ++c) {
        const std::int16_t centre = mid[c + 3];
        std::uint8_t v = 0;
        v |= centre >= top[c] ? 0x80 : 0;
        v |= centre >= top[c + 3] ? 0x40 : 0;
        v |= centre >= top[c + 6] ? 0x20 : 0;
        v |= centre >= mid[c + 6] ? 0x08 : 0;
        v |= centre >= low[c + 6] ? 0x01 : 0;
        v |= centre >= low[c + 3] ? 0x02 : 0;
        v |= centre >= low[c] ? 0x04 : 0;
        v |= centre >= mid[c] ? 0x10 : 0;
        out[c] = v;
    }
}

float window_std_dev(const std::uint8_t* image, std::int32_t stride) {
    std::int32_t sum = 0;
    std::uint32_t squares = 0;
#ifdef VANTORA_FACE_SSE
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    __m128i square_sums = zero;
    const auto add = [&](__m128i bytes) {
        // psadbw against zero adds each 8-byte half into its own 64-bit lane. The 8-byte load at
        // row + 32 zeroes the upper bytes, so each row contributes exactly 40 pixels.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        // madd squares the widened pixels and adds neighbouring pairs into 32-bit lanes. The
        // largest possible total, 1600 × 255² = 104 040 000, fits.
        square_sums = _mm_add_epi32(square_sums, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    };
    for (std::int32_t r = 0; r < kWindow; ++r) {
        const std::uint8_t* row = image + static_cast<std::size_t>(r) * stride;
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
        add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
        add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 32)));
    }
    // The byte sums sit in the two 64-bit halves. Their low 32 bits are enough, since 1600 × 255 =
    // 408 000.
    sum = _mm_cvtsi128_si32(sums) + _mm_extract_epi32(sums, 2);
    // Two shuffle-and-add steps fold the four 32-bit lanes so that lane 0 holds the total.
    square_sums = _mm_add_epi32(square_sums, _mm_shuffle_epi32(square_sums, _MM_SHUFFLE(1, 0, 3, 2)));
    square_sums = _mm_add_epi32(square_sums, _mm_shuffle_epi32(square_sums, _MM_SHUFFLE(2, 3, 0, 1)));
    squares = static_cast<std::uint32_t>(_mm_cvtsi128_si32(square_sums));
#else
    for (std::int32_t r = 0; r < kWindow; ++r) {
        const std::uint8_t* row = image + static_cast<std::size_t>(r) * stride;
        for (std::int32_t c = 0; c < kWindow; ++c) {
            sum += row[c];
            squares += static_cast<std::uint32_t>(row[c]) * row[c];
        }
    }
#endif
    const double area = kWindowPixels;
    const double mean = sum / area;
    const double m2 = squares / area;
    // The population deviation is formed as the mean square minus the squared mean, in double, and
    // converted to float only at the end.
    return static_cast<float>(std::sqrt(m2 - mean * mean));
}

unsigned LabClassifier::passes4(const std::uint8_t* const* windows, float* scores) const {
    const std::size_t count = offsets.size();
    const float* table = weights.data();
    const std::int32_t* offset = offsets.data();
    float s0 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    unsigned alive = 0xF;
    std::size_t i = 0;
    // All four sums advance together while at least two windows are still in.
    while (i < count) {
        // The loop advances by whole groups, so offsets.size() has to be a multiple of
        // kLabGroupSize.
        for (std::int32_t j = 0; j < kLabGroupSize; ++j, ++i) {
            const float* weights_i = table + i * kLabBins;
            const std::int32_t at = offset[i];
            // Each window adds its terms in the same order finish() uses, so a window's float sum
            // is identical whether it is evaluated here or alone.
            s0 += weights_i[windows[0][at]];
            s1 += weights_i[windows[1][at]];
            s2 += weights_i[windows[2][at]];
            s3 += weights_i[windows[3][at]];
        }
        // Each group's check uses the threshold of its last base classifier. A window that drops
        // out keeps the sum it had at that check as its score.
        const float threshold = thresholds[i - 1];
        const float sums[4] = {s0, s1, s2, s3};
        for (int k = 0; k < 4; ++k) {
            // The sums of windows already out keep growing but are never read again.
            if ((alive & (1u << k)) != 0 && sums[k] < threshold) {
                alive &= ~(1u << k);
                scores[k] = sums[k];
            }
        }
        // x & (x − 1) clears the lowest set bit. For 0b0110 it leaves 0b0100, so the loop goes on;
        // for 0b0100 it leaves 0, so the loop stops.
        if ((alive & (alive - 1)) == 0) break;  // none or one left
    }
    const float sums[4] = {s0, s1, s2, s3};
    for (int k = 0; k < 4; ++k) {
        if ((alive & (1u << k)) == 0) continue;
        // A survivor continues alone from i. If every group is already done, finish() runs no
        // group and returns true with the sum unchanged.
        scores[k] = sums[k];
        if (!finish(windows[k], i, scores[k])) alive &= ~(1u << k);
    }
    return alive;
}

bool LabClassifier::finish(const std::uint8_t* window, std::size_t from, float& score) const {
    const std::size_t count = offsets.size();
    const float* table = weights.data();
    float s = score;
    for (std::size_t i = from; i < count;) {
        for (std::int32_t j = 0; j < kLabGroupSize; ++j, ++i) s += table[i * kLabBins + window[offsets[i]]];
        // Returns false with the sum at the first failing group; a window that passes every group
        // gets its full sum.
        if (s < thresholds[i - 1]) {
            score = s;
            return false;
        }
    }
    score = s;
    return true;
}

}  // namespace vantora::face_detail
