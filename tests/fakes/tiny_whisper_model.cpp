// Writes a tiny multilingual ggml whisper model (about 2 MB) that the real whisper-cli loads and
// runs to the end: the file layout whisper.cpp's loader reads (magic, hyper-parameters, mel
// filters, vocabulary, every tensor of one encoder and one decoder layer), with made-up weights.
//
//   tiny-whisper-model <output.bin>
//
// No speech model can be had on this machine, so this one does not listen. Its encoder is all
// zeros; its decoder is a lookup table from the last token to the next one, which makes it say
// tiny_whisper::word(1), word(2), … with a time stamp pair every second, the way a real model
// writes "<|0.00|> hello<|1.00|><|1.00|> world<|2.00|>…" (see tiny_whisper_model.hpp).
//
// How the table is built. Every token the decoder sees gets a code in the embedding: +1 in one
// dimension and −1 in another (words, special tokens and time stamps use separate halves of the
// dimensions, so their codes never overlap). The decoder's feed-forward layer has one hidden unit
// per input token that fires only for that token's exact code and adds 8× the code of the token
// that must come next (and, for time stamps, 4× its own code: the tool allows a time stamp or the
// end after "word <|t|>" and the second <|t|> of the pair must win then). The final layer norm's
// gain puts the chosen token's logit at least 10 above any rival and 20 above the other 51000
// tokens, so greedy decoding is sure of every token and never falls back to sampling.
// Attention weights are zero, so position and audio do not matter.
//
// Output is written to "<output>.tmp" and renamed, so a broken run leaves no partial model.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "fakes/tiny_whisper_model.hpp"

namespace {

namespace tw = vantora::testing::tiny_whisper;

// Hyper-parameters. 51865 tokens is the multilingual vocabulary (language detection needs it),
// 1500 audio positions make a time stamp token worth 20 ms, 448 text positions as in every model.
// One text layer, not two: whisper.cpp takes two-layer models for "distilled" ones and turns
// time stamps off for them.
constexpr std::int32_t kVocab = 51865;
constexpr std::int32_t kAudioCtx = 1500;
constexpr std::int32_t kState = 32;
constexpr std::int32_t kHeads = 2;
constexpr std::int32_t kLayers = 1;
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kFftBins = 201;  // 1 + 400 / 2
// Quantization version 2 × 1000 + GGML_FTYPE_MOSTLY_Q8_0: matrices in 8-bit blocks keep the
// 51865-row embedding under 2 MB.
constexpr std::int32_t kFileType = 2 * 1000 + 7;

// Token ids of a multilingual vocabulary with 99 languages.
constexpr std::int32_t kEot = 50257;
constexpr std::int32_t kSot = 50258;
constexpr std::int32_t kLangEn = 50259;
constexpr std::int32_t kTranscribe = 50359;
constexpr std::int32_t kTimestamp0 = 50364;  // <|0.00|>; <|0.02|> is the next id
constexpr int kTimestampsPerWord = static_cast<int>(tw::kWordSeconds / 0.02 + 0.5);

// ggml tensor types as stored in the file.
constexpr std::int32_t kF32 = 0;
constexpr std::int32_t kF16 = 1;
constexpr std::int32_t kQ8_0 = 8;

// Decoder table: input code weight in a hidden unit, its firing threshold, and what it adds.
constexpr float kDetect = 5.0f;           // hidden input: 5·(LN(x)·code); LN(code) = 4·code at 32 dims
constexpr float kThreshold = -30.0f;      // exact code: 5·4·2 − 30 = 10; a shared dimension: −10
constexpr float kHiddenOn = 10.0f;        // GELU(10) ≈ 10, GELU(−10) ≈ 0
constexpr float kNext = 8.0f;             // weight of the next token's code in the output
constexpr float kRepeat = 4.0f;           // weight of a time stamp's own code (the pair's second)
constexpr float kLogitGain = 5.0f;        // final layer norm gain

using Matrix = std::vector<float>;  // row-major, rows of ne0 values

// IEEE half precision, round to nearest even (finite inputs in the normal or subnormal range).
std::uint16_t to_half(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    if ((bits & 0x7FFFFFFFu) == 0) return static_cast<std::uint16_t>(sign);
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (exponent <= 0) {
        if (exponent < -10) return static_cast<std::uint16_t>(sign);
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1))) ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) ++half;  // may carry into the exponent
    return static_cast<std::uint16_t>(sign | half);
}

class Writer {
public:
    explicit Writer(const std::filesystem::path& path) : out_(path, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(out_); }
    bool close() {
        out_.close();
        return !out_.fail();
    }

    template <typename T>
    void put(T value) {
        out_.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void bytes(const std::string& s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }
    void floats(const std::vector<float>& v) {
        out_.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    }

    // One tensor record: dimensions, name length, type, extents (innermost first), name, data.
    void tensor(const std::string& name, std::int32_t type, const std::vector<std::int32_t>& ne, const Matrix& data) {
        put<std::int32_t>(static_cast<std::int32_t>(ne.size()));
        put<std::int32_t>(static_cast<std::int32_t>(name.size()));
        put<std::int32_t>(type);
        for (auto n : ne) put<std::int32_t>(n);
        bytes(name);
        switch (type) {
            case kF32: floats(data); break;
            case kF16:
                for (float v : data) put<std::uint16_t>(to_half(v));
                break;
            case kQ8_0:
                // Blocks of 32 along each row: a half-precision scale, then 32 signed bytes.
                for (std::size_t at = 0; at < data.size(); at += 32) {
                    float amax = 0;
                    for (std::size_t i = 0; i < 32; ++i) amax = std::max(amax, std::fabs(data[at + i]));
                    const float d = amax / 127.0f;
                    put<std::uint16_t>(to_half(d));
                    for (std::size_t i = 0; i < 32; ++i) {
                        put<std::int8_t>(static_cast<std::int8_t>(d == 0 ? 0 : std::lround(data[at + i] / d)));
                    }
                }
                break;
        }
    }

private:
    std::ofstream out_;
};

std::int64_t count(const std::vector<std::int32_t>& ne) {
    std::int64_t n = 1;
    for (auto e : ne) n *= e;
    return n;
}

// Triangular filters evenly spaced on the mel scale over 0–8 kHz, 201 FFT bins each.
std::vector<float> mel_filters() {
    auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edges(kMels + 2);
    for (int i = 0; i < kMels + 2; ++i) edges[i] = hz(mel(8000.0) * i / (kMels + 1));
    std::vector<float> filters(static_cast<std::size_t>(kMels) * kFftBins, 0.0f);
    for (int m = 0; m < kMels; ++m) {
        for (int b = 0; b < kFftBins; ++b) {
            const double f = 8000.0 * b / (kFftBins - 1);
            const double up = (f - edges[m]) / (edges[m + 1] - edges[m]);
            const double down = (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
            filters[static_cast<std::size_t>(m) * kFftBins + b] = static_cast<float>(std::max(0.0, std::min(up, down)));
        }
    }
    return filters;
}

// The decoder's lookup table: codes of the tokens it uses and what follows each.
struct Table {
    std::map<std::int32_t, std::array<int, 2>> codes;  // token → (+1 dimension, −1 dimension)
    struct Rule {
        std::int32_t input;
        std::int32_t next;
        bool repeat;  // also favour the input itself (a time stamp's pair)
    };
    std::vector<Rule> rules;

    std::vector<float> code(std::int32_t token) const {
        std::vector<float> v(kState, 0.0f);
        const auto& [plus, minus] = codes.at(token);
        v[plus] = 1.0f;
        v[minus] = -1.0f;
        return v;
    }
};

// Ordered pairs (i, j), i ≠ j, of dimensions [first, first + n): two codes share at most one
// dimension unless one is the other reversed.
std::vector<std::array<int, 2>> pair_codes(int first, int n) {
    std::vector<std::array<int, 2>> out;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j) out.push_back({first + i, first + j});
        }
    }
    return out;
}

Table build_table(std::vector<std::int32_t>& word_ids) {
    Table t;
    const auto text_codes = pair_codes(0, kState / 2);
    const auto time_codes = pair_codes(kState / 2, kState / 2);
    std::size_t next_text = 0;
    std::size_t next_time = 0;
    auto text_token = [&](std::int32_t id) { t.codes[id] = text_codes[next_text++]; };
    auto time_token = [&](std::int32_t id) { t.codes[id] = time_codes[next_time++]; };

    for (std::int32_t id : {kEot, kSot, kLangEn, kTranscribe}) text_token(id);
    for (int k = 1; k <= tw::kWordsPerWindow; ++k) text_token(word_ids[k - 1]);
    for (int k = 0; k <= tw::kWordsPerWindow; ++k) time_token(kTimestamp0 + k * kTimestampsPerWord);

    auto stamp = [](int k) { return kTimestamp0 + k * kTimestampsPerWord; };
    t.rules.push_back({kSot, kLangEn, false});           // language detection hears English
    t.rules.push_back({kTranscribe, stamp(0), false});   // the prompt's end → <|0.00|>
    for (int k = 1; k <= tw::kWordsPerWindow; ++k) {
        t.rules.push_back({stamp(k - 1), word_ids[k - 1], true});  // <|t|> → next word (or <|t|> again)
        t.rules.push_back({word_ids[k - 1], stamp(k), false});     // word → its closing time stamp
    }
    t.rules.push_back({stamp(tw::kWordsPerWindow), kEot, false});  // <|30.00|> ends the window
    return t;
}

bool write_model(const std::filesystem::path& path) {
    Writer w(path);
    if (!w.ok()) return false;

    w.put<std::uint32_t>(0x67676d6c);  // "ggml"
    for (std::int32_t v : {kVocab, kAudioCtx, kState, kHeads, kLayers, kTextCtx, kState, kHeads, kLayers, kMels,
                           kFileType}) {
        w.put<std::int32_t>(v);
    }
    w.put<std::int32_t>(kMels);
    w.put<std::int32_t>(kFftBins);
    w.floats(mel_filters());

    // Text tokens: " " (the blank the tool suppresses at the start; it must exist) and the words.
    // The loader names every other id up to the vocabulary size itself.
    std::vector<std::string> vocabulary = {" "};
    std::vector<std::int32_t> word_ids;
    for (int k = 1; k <= tw::kWordsPerWindow; ++k) {
        word_ids.push_back(static_cast<std::int32_t>(vocabulary.size()));
        vocabulary.push_back(tw::word(k));
    }
    w.put<std::int32_t>(static_cast<std::int32_t>(vocabulary.size()));
    for (const auto& token : vocabulary) {
        w.put<std::uint32_t>(static_cast<std::uint32_t>(token.size()));
        w.bytes(token);
    }

    auto zeros = [](const std::vector<std::int32_t>& ne) { return Matrix(static_cast<std::size_t>(count(ne)), 0.0f); };
    auto zero_tensor = [&](const std::string& name, std::int32_t type, const std::vector<std::int32_t>& ne) {
        w.tensor(name, type, ne, zeros(ne));
    };
    auto ones = [](std::int32_t n, float value) { return Matrix(static_cast<std::size_t>(n), value); };
    const std::int32_t hidden = 4 * kState;

    // Encoder: all zeros (its output is zero; the decoder does not look at it anyway).
    zero_tensor("encoder.positional_embedding", kF32, {kState, kAudioCtx});
    zero_tensor("encoder.conv1.weight", kF16, {3, kMels, kState});
    zero_tensor("encoder.conv1.bias", kF32, {1, kState});
    zero_tensor("encoder.conv2.weight", kF16, {3, kState, kState});
    zero_tensor("encoder.conv2.bias", kF32, {1, kState});
    zero_tensor("encoder.ln_post.weight", kF32, {kState});
    zero_tensor("encoder.ln_post.bias", kF32, {kState});
    auto attention = [&](const std::string& prefix) {
        zero_tensor(prefix + "_ln.weight", kF32, {kState});
        zero_tensor(prefix + "_ln.bias", kF32, {kState});
        zero_tensor(prefix + ".query.weight", kQ8_0, {kState, kState});
        zero_tensor(prefix + ".query.bias", kF32, {kState});
        zero_tensor(prefix + ".key.weight", kQ8_0, {kState, kState});
        zero_tensor(prefix + ".value.weight", kQ8_0, {kState, kState});
        zero_tensor(prefix + ".value.bias", kF32, {kState});
        zero_tensor(prefix + ".out.weight", kQ8_0, {kState, kState});
        zero_tensor(prefix + ".out.bias", kF32, {kState});
    };
    attention("encoder.blocks.0.attn");
    zero_tensor("encoder.blocks.0.mlp_ln.weight", kF32, {kState});
    zero_tensor("encoder.blocks.0.mlp_ln.bias", kF32, {kState});
    zero_tensor("encoder.blocks.0.mlp.0.weight", kQ8_0, {kState, hidden});
    zero_tensor("encoder.blocks.0.mlp.0.bias", kF32, {hidden});
    zero_tensor("encoder.blocks.0.mlp.2.weight", kQ8_0, {hidden, kState});
    zero_tensor("encoder.blocks.0.mlp.2.bias", kF32, {kState});

    // Decoder.
    const Table table = build_table(word_ids);
    if (static_cast<std::int32_t>(table.rules.size()) > hidden) return false;

    Matrix embedding = zeros({kState, kVocab});
    for (const auto& [token, _] : table.codes) {
        const auto code = table.code(token);
        std::copy(code.begin(), code.end(), embedding.begin() + static_cast<std::ptrdiff_t>(token) * kState);
    }
    Matrix detect = zeros({kState, hidden});   // row u: the input code unit u fires on
    Matrix detect_bias = zeros({hidden});
    Matrix emit = zeros({hidden, kState});     // row d: dimension d of every unit's output
    for (std::size_t u = 0; u < table.rules.size(); ++u) {
        const auto& rule = table.rules[u];
        const auto in = table.code(rule.input);
        const auto next = table.code(rule.next);
        for (int d = 0; d < kState; ++d) {
            detect[u * kState + d] = kDetect * in[d];
            float out = kNext * next[d] + (rule.repeat ? kRepeat * in[d] : 0.0f);
            emit[static_cast<std::size_t>(d) * hidden + u] = out / kHiddenOn;
        }
        detect_bias[u] = kThreshold;
    }

    zero_tensor("decoder.positional_embedding", kF32, {kState, kTextCtx});
    w.tensor("decoder.token_embedding.weight", kQ8_0, {kState, kVocab}, embedding);
    w.tensor("decoder.ln.weight", kF32, {kState}, ones(kState, kLogitGain));
    zero_tensor("decoder.ln.bias", kF32, {kState});
    attention("decoder.blocks.0.attn");
    attention("decoder.blocks.0.cross_attn");
    w.tensor("decoder.blocks.0.mlp_ln.weight", kF32, {kState}, ones(kState, 1.0f));
    zero_tensor("decoder.blocks.0.mlp_ln.bias", kF32, {kState});
    w.tensor("decoder.blocks.0.mlp.0.weight", kQ8_0, {kState, hidden}, detect);
    w.tensor("decoder.blocks.0.mlp.0.bias", kF32, {hidden}, detect_bias);
    w.tensor("decoder.blocks.0.mlp.2.weight", kQ8_0, {hidden, kState}, emit);
    zero_tensor("decoder.blocks.0.mlp.2.bias", kF32, {kState});

    return w.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bin>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::path tmp = out;
    tmp += ".tmp";
    if (!write_model(tmp)) {
        std::fprintf(stderr, "could not write %s\n", tmp.c_str());
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        return 1;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "could not rename %s: %s\n", tmp.c_str(), ec.message().c_str());
        std::filesystem::remove(tmp, ec);
        return 1;
    }
    return 0;
}
