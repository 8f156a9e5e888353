/*
 * Turns the bytes of a SeetaFace model file into a SeetaModel and refuses any shape the detector
 * cannot run. ByteReader walks the span in little-endian 32-bit steps. read_count, read_lab_stage
 * and read_surf_stage use it to fill one stage at a time, checking each count and table as it is
 * read. parse_seeta_model drives them hierarchy by hierarchy and classifier by classifier, then
 * hands the result to check_seeta_model for the rules that need the whole model in hand;
 * check_seeta_model can also be called alone on a model built in memory. read_seeta_model bounds
 * and loads the file before parsing, and surf_feature_pool rebuilds the patch list whose size
 * bounds the SURF feature ids.
 */
#include "services/clips/seeta_model.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace vantora {

namespace {

// Reads little-endian values off the front of the bytes; every read checks what is left.
class ByteReader {
public:
    // The reader holds a view, not a copy, so the bytes must outlive it; reading starts at offset
    // 0 and only moves forward.
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The unsigned value converts modulo 2^32 (defined since C++20), so bytes FF FF FF FF read as
    // -1.
    std::optional<std::int32_t> i32() {
        auto raw = u32();
        if (!raw) return std::nullopt;
        return static_cast<std::int32_t>(*raw);
    }

    // bit_cast reinterprets the same 32 bits as a float, with no numeric conversion.
    std::optional<float> f32() {
        auto raw = u32();
        if (!raw) return std::nullopt;
        return std::bit_cast<float>(*raw);
    }

    // `count` floats; false when the file ends first.
    bool floats(std::size_t count, std::vector<float>& out) {
        // Dividing what is left by 4, rather than multiplying count by 4, keeps the test from
        // overflowing; checking before resize means a bogus count never allocates more than the
        // remaining bytes could fill.
        if (count > remaining() / 4) return false;
        out.resize(count);
        // Each *f32() holds a value because the check above left at least 4 × count bytes.
        for (auto& value : out) value = *f32();
        return true;
    }

    // Same contract as floats, for int32 values: nothing is resized when the bytes run out first.
    bool ints(std::size_t count, std::vector<std::int32_t>& out) {
        if (count > remaining() / 4) return false;
        out.resize(count);
        for (auto& value : out) value = *i32();
        return true;
    }

    std::size_t offset() const { return offset_; }
    // Never underflows: offset_ only advances after u32 has confirmed 4 bytes remain.
    std::size_t remaining() const { return bytes_.size() - offset_; }

private:
    // Builds the value least significant byte first, so the result does not depend on the host's
    // byte order: bytes 01 00 00 00 give 1.
    std::optional<std::uint32_t> u32() {
        if (remaining() < 4) return std::nullopt;
        const auto* p = bytes_.data() + offset_;
        offset_ += 4;
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// Counts and sizes beyond these cannot come from a real model; checking them first keeps a
// corrupt count from asking for gigabytes before the truncation check would catch it.
constexpr std::int32_t kMaxCount = 1 << 16;

using Parsed = std::expected<void, std::string>;

// A failed read does not advance, so the offset named is where the missing value would have
// started.
std::string truncated(const ByteReader& in) { return fmt::format("Face model is truncated at byte {}", in.offset()); }

std::unexpected<std::string> bad(std::string message) { return std::unexpected(std::move(message)); }

// Accepts min ≤ value ≤ kMaxCount (65536). The byte reported is offset − 4 because the i32 read
// has already moved past the value. With min 1 a zero is refused, so every list sized from it has
// at least one entry.
Parsed read_count(ByteReader& in, std::int32_t& out, std::int32_t min, const char* what) {
    auto value = in.i32();
    if (!value) return bad(truncated(in));
    if (*value < min || *value > kMaxCount) {
        return bad(fmt::format("Face model has an invalid {} ({}) at byte {}", what, *value, in.offset() - 4));
    }
    out = *value;
    return {};
}

// The file stores the bin count b while the stage keeps b + 1 weights per base classifier, so only
// b = 255 passes against kLabBins = 256. The base count must split into groups of 10: 30 bases
// give three groups, 35 are refused.
Parsed read_lab_stage(ByteReader& in, LabBoostedStage& stage) {
    std::int32_t count = 0;
    std::int32_t bins = 0;
    if (auto r = read_count(in, count, 1, "LAB classifier size"); !r) return r;
    if (auto r = read_count(in, bins, 1, "LAB bin count"); !r) return r;
    if (count % kLabGroupSize != 0) {
        return bad(fmt::format("Face model has a LAB classifier of {} base classifiers (not a multiple of {})", count,
                               kLabGroupSize));
    }
    if (bins + 1 != kLabBins) return bad(fmt::format("Face model has a LAB classifier with {} bins", bins));
    std::vector<std::int32_t> coordinates;
    // The product is formed in size_t; with count at most 65536 it stays at 131072 ints.
    if (!in.ints(static_cast<std::size_t>(count) * 2, coordinates)) return bad(truncated(in));
    // Points are sized before the coordinates are checked; on a bad one the error return drops the
    // half-filled stage along with the model being parsed.
    stage.points.resize(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = coordinates[2 * i];
        const std::int32_t y = coordinates[2 * i + 1];
        // Offsets up to 31 keep the 9-pixel LAB grid inside the window: 31 + 9 = 40.
        if (x < 0 || y < 0 || x > kLabMaxOffset || y > kLabMaxOffset) {
            return bad(fmt::format("Face model has a LAB feature outside the window ({}, {})", x, y));
        }
        stage.points[i] = {x, y};
    }
    if (!in.floats(count, stage.thresholds)) return bad(truncated(in));
    // One weight row of 256 per base: 30 bases need 7680 floats, 30720 bytes.
    if (!in.floats(static_cast<std::size_t>(count) * kLabBins, stage.weights)) return bad(truncated(in));
    return {};
}

// pool_size is passed in so the pool is built once per parse, not once per stage.
Parsed read_surf_stage(ByteReader& in, SurfMlpStage& stage, std::size_t pool_size) {
    std::int32_t layer_count = 0;
    std::int32_t feature_count = 0;
    if (auto r = read_count(in, layer_count, 1, "MLP layer count"); !r) return r;
    if (auto r = read_count(in, feature_count, 1, "SURF feature count"); !r) return r;
    // The engine runs a one-matrix network wrongly (its output layer twice); no model has one.
    if (layer_count < 3) return bad(fmt::format("Face model has an MLP of {} layers", layer_count));
    if (!in.ints(feature_count, stage.feature_ids)) return bad(truncated(in));
    // Ids run from 1 to pool size − 1: with 56 pool entries, 1 through 55 pass and 0 or 56 are
    // refused.
    for (auto id : stage.feature_ids) {
        // Id k selects pool entry k − 1 while the engine sizes it by entry k: both must exist.
        if (id < 1 || static_cast<std::size_t>(id) >= pool_size) {
            return bad(fmt::format("Face model has an unknown SURF feature id {}", id));
        }
    }
    auto threshold = in.f32();
    if (!threshold) return bad(truncated(in));
    stage.threshold = *threshold;
    std::int32_t inputs = 0;
    if (auto r = read_count(in, inputs, 1, "MLP input size"); !r) return r;
    // Each feature contributes 32 values: 3 features need an input of 96. feature_count ≤ 65536
    // keeps the product within int32.
    if (inputs != feature_count * kSurfFeatureDim) {
        return bad(fmt::format("Face model has an MLP input of {} values for {} SURF features", inputs, feature_count));
    }
    // The layer count includes the input, so L − 1 weight matrices follow, each taking the
    // previous layer's output as its input. With L = 3, 96 inputs and sizes 48 then 4, the
    // matrices are 96 × 48 and 48 × 4.
    for (std::int32_t i = 1; i < layer_count; ++i) {
        MlpLayer layer;
        layer.inputs = inputs;
        if (auto r = read_count(in, layer.outputs, 1, "MLP layer size"); !r) return r;
        // The weight count is formed in size_t, and floats() compares it with the bytes left
        // before allocating anything.
        if (!in.floats(static_cast<std::size_t>(layer.inputs) * layer.outputs, layer.weights)) return bad(truncated(in));
        if (!in.floats(layer.outputs, layer.bias)) return bad(truncated(in));
        inputs = layer.outputs;
        stage.layers.push_back(std::move(layer));
    }
    if (inputs != kSurfOutputs) return bad(fmt::format("Face model has an MLP with {} outputs", inputs));
    return {};
}

// The table sizes of one stage agree with each other (a model built in memory is checked too).
Parsed check_stage(const LabBoostedStage& lab) {
    // Repeats the reader's LAB rules on the vector sizes themselves, as no counts were read; a
    // weights table not exactly count × 256 long is refused here.
    const std::size_t count = lab.points.size();
    if (count == 0 || count % kLabGroupSize != 0 || lab.thresholds.size() != count ||
        lab.weights.size() != count * kLabBins) {
        return bad("Face model has a LAB classifier with inconsistent tables");
    }
    for (const auto& p : lab.points) {
        if (p.x < 0 || p.y < 0 || p.x > kLabMaxOffset || p.y > kLabMaxOffset) {
            return bad(fmt::format("Face model has a LAB feature outside the window ({}, {})", p.x, p.y));
        }
    }
    return {};
}

// Mirrors read_surf_stage for a model built in memory: fewer than 2 layers here matches the
// parser's layer count below 3, since the parser's count includes the input.
Parsed check_stage(const SurfMlpStage& mlp, std::size_t pool_size) {
    if (mlp.feature_ids.empty() || mlp.layers.size() < 2) return bad("Face model has an MLP without features or layers");
    for (auto id : mlp.feature_ids) {
        if (id < 1 || static_cast<std::size_t>(id) >= pool_size) {
            return bad(fmt::format("Face model has an unknown SURF feature id {}", id));
        }
    }
    // The first layer must take 32 values per feature, and each later layer the previous layer's
    // output count.
    std::int32_t inputs = static_cast<std::int32_t>(mlp.feature_ids.size()) * kSurfFeatureDim;
    for (const auto& layer : mlp.layers) {
        if (layer.inputs != inputs || layer.outputs < 1 ||
            layer.weights.size() != static_cast<std::size_t>(layer.inputs) * static_cast<std::size_t>(layer.outputs) ||
            layer.bias.size() != static_cast<std::size_t>(layer.outputs)) {
            return bad("Face model has an MLP whose layer sizes do not fit together");
        }
        inputs = layer.outputs;
    }
    if (inputs != kSurfOutputs) return bad(fmt::format("Face model has an MLP with {} outputs", inputs));
    return {};
}

}  // namespace

// The first hierarchy fixes which window sources exist: later hierarchies may hold no more
// classifiers than it, and their sources are 0-based indices into it. If the first hierarchy has 4
// classifiers, sources 0 through 3 are valid.
std::expected<void, std::string> check_seeta_model(const SeetaModel& model) {
    if (model.hierarchies.empty() || model.hierarchies.front().empty()) return bad("Face model has no classifiers");
    const std::size_t pool_size = surf_feature_pool().size();
    const auto first_size = static_cast<std::int32_t>(model.hierarchies.front().size());
    for (std::size_t h = 0; h < model.hierarchies.size(); ++h) {
        const auto& hierarchy = model.hierarchies[h];
        // The comparison is against the first hierarchy only, so later hierarchies may grow or
        // shrink relative to each other as long as none exceeds it.
        if (h > 0 && static_cast<std::int32_t>(hierarchy.size()) > first_size) {
            return bad("Face model has more classifiers in a later hierarchy than in the first");
        }
        for (const auto& classifier : hierarchy) {
            if (classifier.stages.empty()) return bad("Face model has a classifier without stages");
            if (h == 0) {
                if (classifier.stages.size() != 1 || !std::holds_alternative<LabBoostedStage>(classifier.stages[0])) {
                    return bad("Face model's first hierarchy is not made of single LAB classifiers");
                }
                if (auto r = check_stage(std::get<LabBoostedStage>(classifier.stages[0])); !r) return r;
                // The continue skips the window-source test, so sources stored on first-hierarchy
                // classifiers are not examined.
                continue;
            }
            for (const auto& stage : classifier.stages) {
                const auto* mlp = std::get_if<SurfMlpStage>(&stage);
                // A single LAB stage anywhere after the first hierarchy refuses the model, even
                // among MLP stages.
                if (mlp == nullptr) return bad("Face model has a LAB classifier after the first hierarchy");
                if (auto r = check_stage(*mlp, pool_size); !r) return r;
            }
            if (classifier.window_sources.empty()) return bad("Face model has a classifier without window sources");
            for (auto source : classifier.window_sources) {
                if (source < 0 || source >= first_size) {
                    return bad(fmt::format("Face model has an unknown window source {}", source));
                }
            }
        }
    }
    return {};
}

// The pool is rebuilt on every call. Its order is formats, then heights, then rows y, then columns
// x, and the model's ids depend on that order.
std::vector<SurfPatch> surf_feature_pool() {
    struct Format {
        std::int32_t width, height;  // aspect ratio
    };
    constexpr Format formats[] = {{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 2}};
    constexpr std::int32_t kMinSide = 16;
    constexpr std::int32_t kStride = 16;
    constexpr std::int32_t kCells = 2;
    std::vector<SurfPatch> pool;
    for (const auto& format : formats) {
        for (std::int32_t h = kMinSide; h <= kSeetaWindowSize; ++h) {
            // For the 2:3 format the height must divide by 3 and 2: 18, 24, 30, 36. Their widths h
            // / 3 × 2 are 12, 16, 20, 24, and 12 is dropped below as under 16.
            if (h % kCells != 0 || h % format.height != 0) continue;
            const std::int32_t w = h / format.height * format.width;
            if (w % kCells != 0 || w < kMinSide || w > kSeetaWindowSize) continue;
            // A 16 × 16 patch gets x and y of 0 and 16 (32 would need 48 pixels), four patches;
            // from 26 pixels up only position 0 fits.
            for (std::int32_t y = 0; y <= kSeetaWindowSize - h; y += kStride) {
                for (std::int32_t x = 0; x <= kSeetaWindowSize - w; x += kStride) pool.push_back({x, y, w, h});
            }
        }
    }
    return pool;
}

std::expected<SeetaModel, std::string> parse_seeta_model(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const std::size_t pool_size = surf_feature_pool().size();
    SeetaModel model;
    std::int32_t hierarchy_count = 0;
    // The hierarchy count bounds the outer loop at 65536; a file that claims more than it holds
    // stops at the first truncated read.
    if (auto r = read_count(in, hierarchy_count, 1, "hierarchy count"); !r) return std::unexpected(r.error());
    for (std::int32_t h = 0; h < hierarchy_count; ++h) {
        std::int32_t classifier_count = 0;
        if (auto r = read_count(in, classifier_count, 1, "classifier count"); !r) return std::unexpected(r.error());
        // The hierarchy is appended before its classifiers are read; any error returns at once, so
        // a partly filled model is never handed out.
        auto& hierarchy = model.hierarchies.emplace_back();
        for (std::int32_t c = 0; c < classifier_count; ++c) {
            auto& classifier = hierarchy.emplace_back();
            std::int32_t stage_count = 0;
            if (auto r = read_count(in, stage_count, 1, "stage count"); !r) return std::unexpected(r.error());
            for (std::int32_t s = 0; s < stage_count; ++s) {
                auto type = in.i32();
                if (!type) return std::unexpected(truncated(in));
                Parsed read;
                if (*type == 0) {
                    // emplace_back returns the new variant, already holding this alternative, so
                    // std::get finds it and the stage is filled in place.
                    read = read_lab_stage(in, std::get<LabBoostedStage>(classifier.stages.emplace_back(LabBoostedStage{})));
                } else if (*type == 1) {
                    read = read_surf_stage(in, std::get<SurfMlpStage>(classifier.stages.emplace_back(SurfMlpStage{})),
                                           pool_size);
                } else {
                    // An unknown type has no known body length, so the remaining bytes cannot be
                    // walked and parsing stops.
                    return std::unexpected(fmt::format("Face model has an unknown classifier type {}", *type));
                }
                if (!read) return std::unexpected(read.error());
            }
            // First-hierarchy classifiers store -1 here: no sources.
            auto source_count = in.i32();
            if (!source_count) return std::unexpected(truncated(in));
            // Only an upper bound is checked: zero or negative counts read no ids, and
            // check_seeta_model later refuses empty sources outside the first hierarchy.
            if (*source_count > kMaxCount) {
                return std::unexpected(fmt::format("Face model has an invalid window source count ({})", *source_count));
            }
            if (*source_count > 0 && !in.ints(*source_count, classifier.window_sources)) {
                return std::unexpected(truncated(in));
            }
        }
    }
    // Reading has checked each stage on its own; the rules that span hierarchies (stage kinds per
    // hierarchy, classifier counts, source ranges) are applied here.
    if (auto r = check_seeta_model(model); !r) return std::unexpected(r.error());
    return model;
}

std::expected<SeetaModel, std::string> read_seeta_model(const std::filesystem::path& path) {
    // The real model is 1.2 MB; anything far larger is not one.
    constexpr std::uintmax_t kMaxModelBytes = 64u << 20;
    std::error_code ec;
    // The size is read before opening, so an oversized file is refused before any buffer is
    // allocated.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected("Failed to read face model: " + ec.message());
    if (size > kMaxModelBytes) return std::unexpected(fmt::format("Face model is too large ({} bytes)", size));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string("Failed to read face model: ") + std::strerror(errno));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank leaves gcount short; one that grew since file_size is read only up to the
    // size measured.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return std::unexpected(std::string("Failed to read face model: the file changed while it was read"));
    }
    return parse_seeta_model(bytes);
}

}  // namespace vantora
