// Stand-in for whisper.cpp's command-line tool (whisper-cli 1.9.x) where no speech model can be
// had. It speaks the real tool's interface: the same options (an unknown one prints
// "error: unknown argument: …" and the usage and exits 0, as the real tool does), input files that
// must exist (none left: exit 2), a model file that must open and start with the ggml magic
// (otherwise "error: failed to initialize whisper context", exit 3), the segment lines
// "[00:00:01.000 --> 00:00:01.480]   word" on standard output, the -oj / -ojf JSON file at
// "<-of prefix>.json" with the real writer's keys, order and types, and reports on standard error.
//
// What it "hears" is decided by the test: next to the model, "<model>.heard.json":
//   {"heard": {"<-l value>": ["phrase one", "phrase two"]},   // a missing value hears nothing
//    "detected": "en",                                         // result.language for -l auto
//    "fail": {"<-l value>": 10},                               // exit code instead of a result
//    "threshold": 300,                                         // RMS level of "voice", 16-bit scale
//    "calls": "/path/calls.jsonl",                             // each run's arguments appended as a JSON array
//    "realtime_factor": 0.1,                                   // seconds of work per second of audio (default 0),
//                                                              // or per -l value: {"en": 3}
//    "load_seconds": 1.0,                                      // model loading time before the audio is read
//    "voices": [{"below_hz": 800, "heard": {...}}, {"heard": {...}}]}
// With "realtime_factor" the run takes as long as a real model would: each segment line is
// printed when its end time × the factor has passed, and the run ends after length × factor.
// With "voices", what a stretch is heard as depends on its pitch (zero crossings): the first voice
// whose "below_hz" is above it (or that has none) hears it, with that voice's own "heard" lists,
// the n-th stretch of a voice as its n-th phrase; so two recordings can say different words.
// The WAV (any PCM or float WAV; mixed to mono and resampled to 16 kHz as the real tool does;
// anything else: "error: failed to read audio file", no output, exit 0) is scanned for voiced
// stretches; the n-th stretch is heard as the n-th phrase (cycling), its words spread evenly over
// it. With -ml 1 every word is its own segment, and the first word of each 30-second window comes
// after an empty segment at its start time, as the real tool writes; otherwise every phrase is
// one segment.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSystemInfo =
    "WHISPER : COREML = 0 | OPENVINO = 0 | CPU : SSE3 = 1 | SSSE3 = 1 | AVX = 1 | AVX2 = 1 | F16C = 1 | FMA = 1 | "
    "BMI2 = 1 | REPACK = 1 | ";

struct Params {
    int threads = 4;
    int max_len = 0;
    int beam_size = 5;
    int best_of = 5;
    bool split_on_word = false;
    bool output_json = false;
    bool output_json_full = false;
    bool no_prints = false;
    bool translate = false;
    bool suppress_nst = false;
    std::string language = "en";
    std::string model = "models/ggml-base.en.bin";
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

const std::set<std::string> kLanguages = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};

// Options that take a value, and flags, exactly as the real tool's parser knows them.
const std::set<std::string> kValued = {
    "-t",   "--threads",       "-p",    "--processors",      "-ot",   "--offset-t",       "-on",  "--offset-n",
    "-d",   "--duration",      "-mc",   "--max-context",     "-ml",   "--max-len",        "-bo",  "--best-of",
    "-bs",  "--beam-size",     "-ac",   "--audio-ctx",       "-wt",   "--word-thold",     "-et",  "--entropy-thold",
    "-lpt", "--logprob-thold", "-nth",  "--no-speech-thold", "-tp",   "--temperature",    "-tpi", "--temperature-inc",
    "-fp",  "--font-path",     "-of",   "--output-file",     "-l",    "--language",       "--prompt",
    "-m",   "--model",         "-f",    "--file",            "-oved", "--ov-e-device",    "-dtw", "--dtw",
    "-dev", "--device",        "--suppress-regex",           "--grammar", "--grammar-rule", "--grammar-penalty",
    "-vm",  "--vad-model",     "-vt",   "--vad-threshold",   "-vspd", "--vad-min-speech-duration-ms",
    "-vsd", "--vad-min-silence-duration-ms", "-vmsd", "--vad-max-speech-duration-s", "-vp", "--vad-speech-pad-ms",
    "-vo",  "--vad-samples-overlap"};
const std::set<std::string> kFlags = {
    "-debug", "--debug-mode",  "-tr",  "--translate",     "-di",   "--diarize",      "-tdrz", "--tinydiarize",
    "-sow",   "--split-on-word", "-nf", "--no-fallback",  "-otxt", "--output-txt",   "-ovtt", "--output-vtt",
    "-osrt",  "--output-srt",  "-owts", "--output-words", "-olrc", "--output-lrc",   "-ocsv", "--output-csv",
    "-oj",    "--output-json", "-ojf", "--output-json-full", "-np", "--no-prints",   "-ps",   "--print-special",
    "-pc",    "--print-colors", "--print-confidence",     "-pp",   "--print-progress", "-nt", "--no-timestamps",
    "-dl",    "--detect-language", "--carry-initial-prompt", "-ls", "--log-score",   "-ng",   "--no-gpu",
    "-fa",    "--flash-attn",  "-nfa", "--no-flash-attn", "-sns",  "--suppress-nst", "--vad"};

void print_usage(const char* argv0) {
    std::fprintf(stderr, "\nusage: %s [options] file0 file1 ...\n", argv0);
    std::fprintf(stderr, "supported audio formats: flac, mp3, ogg, wav\n\noptions:\n");
    std::fprintf(stderr, "  -h,        --help                 [default] show this help message and exit\n");
    std::fprintf(stderr, "  -t N,      --threads N            [4      ] number of threads to use during computation\n");
    std::fprintf(stderr, "  -ml N,     --max-len N            [0      ] maximum segment length in characters\n");
    std::fprintf(stderr, "  -sow,      --split-on-word        [false  ] split on word rather than on token\n");
    std::fprintf(stderr, "  -bs N,     --beam-size N          [5      ] beam size for beam search\n");
    std::fprintf(stderr, "  -oj,       --output-json          [false  ] output result in a JSON file\n");
    std::fprintf(stderr, "  -ojf,      --output-json-full     [false  ] include more information in the JSON file\n");
    std::fprintf(stderr, "  -of FNAME, --output-file FNAME    [       ] output file path (without file extension)\n");
    std::fprintf(stderr, "  -l LANG,   --language LANG        [en     ] spoken language ('auto' for auto-detect)\n");
    std::fprintf(stderr, "  -m FNAME,  --model FNAME          [models/ggml-base.en.bin] model path\n");
    std::fprintf(stderr, "  -f FNAME,  --file FNAME           [       ] input audio file path\n");
    std::fprintf(stderr, "  -sns,      --suppress-nst         [false  ] suppress non-speech tokens\n\n");
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Mirrors the real parser: numbers through std::stoi (a bad number ends the program by an
// uncaught exception, as there), unknown options and missing values exit 0.
void parse(int argc, char** argv, Params& p) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-" || arg[0] != '-') {
            p.inputs.push_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            print_usage(argv[0]);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("whisper.cpp version: 1.9.1\n");
            std::exit(0);
        }
        if (kFlags.count(arg)) {
            if (arg == "-sow" || arg == "--split-on-word") p.split_on_word = true;
            if (arg == "-oj" || arg == "--output-json") p.output_json = true;
            if (arg == "-ojf" || arg == "--output-json-full") p.output_json = p.output_json_full = true;
            if (arg == "-np" || arg == "--no-prints") p.no_prints = true;
            if (arg == "-tr" || arg == "--translate") p.translate = true;
            if (arg == "-sns" || arg == "--suppress-nst") p.suppress_nst = true;
            continue;
        }
        if (!kValued.count(arg)) {
            std::fprintf(stderr, "error: unknown argument: %s\n", arg.c_str());
            print_usage(argv[0]);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "error: argument %s requires value\n", arg.c_str());
            std::exit(0);
        }
        const std::string value = argv[++i];
        if (arg == "-t" || arg == "--threads") p.threads = std::stoi(value);
        else if (arg == "-ml" || arg == "--max-len") p.max_len = std::stoi(value);
        else if (arg == "-bs" || arg == "--beam-size") p.beam_size = std::stoi(value);
        else if (arg == "-bo" || arg == "--best-of") p.best_of = std::stoi(value);
        else if (arg == "-l" || arg == "--language") p.language = lower(value);
        else if (arg == "-m" || arg == "--model") p.model = value;
        else if (arg == "-f" || arg == "--file") p.inputs.push_back(value);
        else if (arg == "-of" || arg == "--output-file") p.outputs.push_back(value);
        else if (arg == "-p" || arg == "-ot" || arg == "-on" || arg == "-d" || arg == "-mc" || arg == "-ac" ||
                 arg == "-dev" || arg == "-vspd" || arg == "-vsd" || arg == "-vp")
            (void)std::stoi(value);
    }
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How many 16 kHz frames miniaudio's decoder reports for `frames` at `rate` (its own arithmetic,
// one more than the plain ratio for some rates: 48 kHz × 192000 → 64001, 44.1 kHz × 176400 → 64000).
std::size_t frames_after_resampling(std::uint64_t frames, std::uint64_t rate) {
    constexpr std::uint64_t kOut = 16000;
    if (frames == 0 || rate == kOut) return frames;
    std::uint64_t out = frames * kOut / rate;
    const std::uint64_t from_fraction = out * (rate / kOut) / kOut;
    if (out * (rate % kOut) + from_fraction <= frames) ++out;
    return out;
}

// A RIFF/WAVE file as 16 kHz mono 16-bit samples; false for anything else. The real tool decodes
// with miniaudio, which takes integer PCM of 8 to 32 bits and 32/64-bit float at any rate and
// channel count, mixes to mono and resamples to 16 kHz; so does this (linear interpolation).
bool read_wav(const std::string& path, std::vector<std::int16_t>& samples) {
    const std::string data = read_all(path);
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return false;
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])); };
    auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= data.size()) {
        const std::string id = data.substr(at, 4);
        std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= data.size()) {
            format = u16(body);
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
            if (format == 0xFFFE && body + 26 <= data.size()) format = u16(body + 24);  // WAVE_FORMAT_EXTENSIBLE
        } else if (id == "data") {
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool real = format == 3 && (bits == 32 || bits == 64);
            if ((!pcm && !real) || channels == 0 || rate == 0) return false;
            // FFmpeg writing to a pipe leaves the size unknown; take what is there.
            size = std::min(size, data.size() - body);
            const std::size_t width = bits / 8;
            const std::size_t frames = size / (width * channels);
            auto sample = [&](std::size_t offset) -> double {
                if (real) {
                    if (bits == 32) {
                        const std::uint32_t v = u32(offset);
                        float f;
                        std::memcpy(&f, &v, sizeof f);
                        return f;
                    }
                    std::uint64_t v = u32(offset) | static_cast<std::uint64_t>(u32(offset + 4)) << 32;
                    double d;
                    std::memcpy(&d, &v, sizeof d);
                    return d;
                }
                if (bits == 8) return (static_cast<double>(byte(offset)) - 128.0) / 128.0;
                std::uint32_t v = 0;
                for (std::size_t b = 0; b < width; ++b) v |= byte(offset + b) << (8 * (b + 4 - width));
                return static_cast<double>(static_cast<std::int32_t>(v)) / 2147483648.0;
            };
            std::vector<double> mono(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (std::size_t c = 0; c < channels; ++c) sum += sample(body + (f * channels + c) * width);
                mono[f] = sum / channels;
            }
            const std::size_t out_frames = frames_after_resampling(frames, rate);
            samples.resize(out_frames);
            for (std::size_t i = 0; i < out_frames; ++i) {
                const double pos = static_cast<double>(i) * rate / 16000.0;
                const std::size_t i0 = std::min(static_cast<std::size_t>(pos), frames - 1);
                const std::size_t i1 = std::min(i0 + 1, frames - 1);
                const double v = mono[i0] + (mono[i1] - mono[i0]) * (pos - static_cast<double>(i0));
                samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

struct Stretch {
    std::int64_t t0 = 0;  // centiseconds, the real tool's unit
    std::int64_t t1 = 0;
};

// Pitch of a stretch in Hz from its zero crossings (a tone crosses zero twice per period).
double stretch_pitch(const std::vector<std::int16_t>& samples, const Stretch& s) {
    const std::size_t from = std::min(samples.size(), static_cast<std::size_t>(s.t0) * 160);
    const std::size_t to = std::min(samples.size(), static_cast<std::size_t>(s.t1) * 160);
    if (to <= from + 1) return 0;
    std::size_t crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / ((to - from) / 16000.0);
}

// Voiced stretches: 10 ms frames above the RMS threshold, gaps under 0.3 s bridged, stretches
// under 50 ms dropped.
std::vector<Stretch> voiced_stretches(const std::vector<std::int16_t>& samples, double threshold) {
    constexpr std::size_t kFrame = 160;
    std::vector<Stretch> out;
    const std::size_t frames = samples.size() / kFrame;
    std::int64_t start = -1;
    std::int64_t last_voiced = -100;
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t i = 0; i < kFrame; ++i) {
            const double v = samples[f * kFrame + i];
            sum += v * v;
        }
        const bool voiced = std::sqrt(sum / kFrame) > threshold;
        const auto frame = static_cast<std::int64_t>(f);
        if (!voiced) continue;
        if (start >= 0 && frame - last_voiced > 30) {
            out.push_back({start, last_voiced + 1});
            start = -1;
        }
        if (start < 0) start = frame;
        last_voiced = frame;
    }
    if (start >= 0) out.push_back({start, last_voiced + 1});
    std::erase_if(out, [](const Stretch& s) { return s.t1 - s.t0 < 5; });
    return out;
}

std::vector<std::string> split_words(const std::string& phrase) {
    std::istringstream in(phrase);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct Segment {
    std::int64_t t0 = 0;
    std::int64_t t1 = 0;
    std::string text;  // with the leading space the real tool keeps
};

std::string to_timestamp(std::int64_t t, bool comma) {
    std::int64_t msec = t * 10;
    const std::int64_t hr = msec / 3600000;
    msec -= hr * 3600000;
    const std::int64_t min = msec / 60000;
    msec -= min * 60000;
    const std::int64_t sec = msec / 1000;
    msec -= sec * 1000;
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d%s%03d", static_cast<int>(hr), static_cast<int>(min),
                  static_cast<int>(sec), comma ? "," : ".", static_cast<int>(msec));
    return buf;
}

Json times(const Segment& s) {
    Json t;
    t["timestamps"] = Json{{"from", to_timestamp(s.t0, true)}, {"to", to_timestamp(s.t1, true)}};
    t["offsets"] = Json{{"from", s.t0 * 10}, {"to", s.t1 * 10}};
    return t;
}

Json output_json(const Params& p, const std::vector<Segment>& segments, const std::string& language) {
    Json root;
    root["systeminfo"] = kSystemInfo;
    root["model"] = Json{{"type", "base"},
                         {"multilingual", true},
                         {"vocab", 51865},
                         {"audio", {{"ctx", 1500}, {"state", 512}, {"head", 8}, {"layer", 6}}},
                         {"text", {{"ctx", 448}, {"state", 512}, {"head", 8}, {"layer", 6}}},
                         {"mels", 80},
                         {"ftype", 1}};
    root["params"] = Json{{"model", p.model}, {"language", p.language}, {"translate", p.translate}};
    root["result"] = Json{{"language", language}};
    Json list = Json::array();
    int token_id = 50365;
    for (const auto& s : segments) {
        Json item = times(s);
        item["text"] = s.text;
        if (p.output_json_full) {
            Json tokens = Json::array();
            Json token;
            token["text"] = s.text;
            for (auto& [k, v] : times(s).items()) token[k] = v;
            token["id"] = token_id++;
            token["p"] = 0.93;
            token["t_dtw"] = -1;
            tokens.push_back(token);
            item["tokens"] = tokens;
        }
        list.push_back(item);
    }
    root["transcription"] = list;
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    Params p;
    parse(argc, argv, p);

    Json script = Json::object();
    if (const std::string side = p.model + ".heard.json"; file_exists(side)) script = Json::parse(read_all(side));
    if (script.contains("calls")) {
        Json args = Json::array();
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        std::ofstream(script["calls"].get<std::string>(), std::ios::app) << args.dump() << "\n";
    }

    for (auto it = p.inputs.begin(); it != p.inputs.end();) {
        if (*it != "-" && !file_exists(*it)) {
            std::fprintf(stderr, "error: input file not found '%s'\n", it->c_str());
            it = p.inputs.erase(it);
            continue;
        }
        ++it;
    }
    if (p.inputs.empty()) {
        std::fprintf(stderr, "error: no input files specified\n");
        print_usage(argv[0]);
        return 2;
    }
    if (p.language != "auto" && !kLanguages.count(p.language)) {
        std::fprintf(stderr, "whisper_lang_id: unknown language '%s'\n", p.language.c_str());
        std::fprintf(stderr, "error: unknown language '%s'\n", p.language.c_str());
        print_usage(argv[0]);
        std::exit(0);
    }

    std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: loading model from '%s'\n", p.model.c_str());
    std::ifstream model(p.model, std::ios::binary);
    if (!model) {
        std::fprintf(stderr, "whisper_init_from_file_with_params_no_state: failed to open '%s'\n", p.model.c_str());
        std::fprintf(stderr, "error: failed to initialize whisper context\n");
        return 3;
    }
    std::fprintf(stderr, "whisper_model_load: loading model\n");
    char magic[4] = {};
    model.read(magic, 4);
    if (!model || std::memcmp(magic, "lmgg", 4) != 0) {
        std::fprintf(stderr, "whisper_model_load: invalid model data (bad magic)\n");
        std::fprintf(stderr, "whisper_init_with_params_no_state: failed to load model\n");
        std::fprintf(stderr, "error: failed to initialize whisper context\n");
        return 3;
    }

    const std::string key = p.language;
    auto heard_list = [&](const Json& holder) {
        std::vector<std::string> list;
        if (holder.contains("heard") && holder["heard"].contains(key)) {
            list = holder["heard"][key].get<std::vector<std::string>>();
        }
        return list;
    };
    const std::vector<std::string> phrases = heard_list(script);
    struct Voice {
        double below_hz = 1e300;
        std::vector<std::string> phrases;
        std::size_t heard = 0;
    };
    std::vector<Voice> voices;
    for (const auto& v : script.value("voices", Json::array())) {
        voices.push_back({v.value("below_hz", 1e300), heard_list(v), 0});
    }
    const double threshold = script.value("threshold", 300.0);
    // One pace for every run, or one per -l value ({"en": 3}: only runs with -l en are slow).
    double realtime_factor = 0;
    if (script.contains("realtime_factor") && script["realtime_factor"].is_number()) {
        realtime_factor = script["realtime_factor"].get<double>();
    } else if (script.contains("realtime_factor") && script["realtime_factor"].is_object()) {
        realtime_factor = script["realtime_factor"].value(key, 0.0);
    }
    // The real tool loads the whole model before it opens the first input.
    if (const double load = script.value("load_seconds", 0.0); load > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(load));
    }

    for (std::size_t f = 0; f < p.inputs.size(); ++f) {
        const std::string& input = p.inputs[f];
        std::vector<std::int16_t> samples;
        std::fprintf(stderr, "read_audio_data: reading audio data from '%s' ...\n", input.c_str());
        std::fprintf(stderr, "read_audio_data: trying to decode with miniaudio\n");
        if (!read_wav(input, samples)) {
            std::fprintf(stderr, "read_audio_data: failed to read audio data\n");
            std::fprintf(stderr, "error: failed to read audio file '%s'\n", input.c_str());
            continue;
        }
        if (!p.no_prints) {
            std::fprintf(stderr, "\nsystem_info: n_threads = %d / 2 | %s\n\n", p.threads, kSystemInfo);
            std::fprintf(stderr,
                         "main: processing '%s' (%zu samples, %.1f sec), %d threads, 1 processors, %d beams + best of "
                         "%d, lang = %s, task = %s, timestamps = 1 ...\n\n",
                         input.c_str(), samples.size(), samples.size() / 16000.0, p.threads, p.beam_size, p.best_of,
                         p.language.c_str(), p.translate ? "translate" : "transcribe");
        }
        std::string language = p.language;
        if (language == "auto") {
            language = script.value("detected", std::string("en"));
            std::fprintf(stderr, "whisper_full_with_state: auto-detected language: %s (p = 0.912345)\n",
                         language.c_str());
        }
        if (script.contains("fail") && script["fail"].contains(key)) {
            std::fprintf(stderr, "%s: failed to process audio\n", argv[0]);
            return script["fail"][key].get<int>();
        }

        std::vector<Segment> segments;
        // The real tool hears nothing in under 100 ms of audio (its frames: 1 + (samples − 200) / 160).
        const long frames = 1 + (static_cast<long>(samples.size()) - 200) / 160;
        if (frames < 10) {
            std::fprintf(stderr,
                         "whisper_full_with_state: input is too short - %ld ms < 100 ms. consider padding the input "
                         "audio with silence\n",
                         frames * 10);
        }
        const auto stretches = frames < 10 ? std::vector<Stretch>{} : voiced_stretches(samples, threshold);
        std::int64_t window = -1;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const std::vector<std::string>* list = &phrases;
            std::size_t n = i;
            if (!voices.empty()) {
                const double pitch = stretch_pitch(samples, stretches[i]);
                auto voice = std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return pitch < v.below_hz; });
                if (voice == voices.end()) continue;
                list = &voice->phrases;
                n = voice->heard++;
            }
            if (list->empty()) continue;
            const auto& phrase = (*list)[n % list->size()];
            const auto words = split_words(phrase);
            if (words.empty()) continue;
            const auto [t0, t1] = stretches[i];
            // The real tool's first segment of each 30-second window still holds the window's
            // opening time stamp token; cutting it at the first word (-ml 1) leaves an empty one.
            if (p.max_len == 1 && t0 / 3000 != window) {
                window = t0 / 3000;
                segments.push_back({t0, t0, ""});
            }
            if (p.max_len == 1) {
                const std::int64_t n = static_cast<std::int64_t>(words.size());
                for (std::int64_t w = 0; w < n; ++w) {
                    segments.push_back({t0 + (t1 - t0) * w / n, t0 + (t1 - t0) * (w + 1) / n, " " + words[w]});
                }
            } else {
                segments.push_back({t0, t1, " " + phrase});
            }
        }

        // Work paced like a model decoding at `realtime_factor` (centiseconds of audio → seconds).
        const auto started = std::chrono::steady_clock::now();
        auto work_until = [&](std::int64_t audio_cs) {
            if (realtime_factor > 0) {
                std::this_thread::sleep_until(started + std::chrono::duration<double>(audio_cs / 100.0 * realtime_factor));
            }
        };
        bool first = true;
        for (const auto& s : segments) {
            work_until(s.t1);
            if (first) std::printf("\n");
            first = false;
            std::printf("[%s --> %s]  %s\n", to_timestamp(s.t0, false).c_str(), to_timestamp(s.t1, false).c_str(),
                        s.text.c_str());
            std::fflush(stdout);
        }
        work_until(static_cast<std::int64_t>(samples.size() / 160));

        if (p.output_json) {
            const std::string prefix = f < p.outputs.size() ? p.outputs[f] : input;
            const std::string path = prefix + ".json";
            std::ofstream out(path);
            if (!out) {
                std::fprintf(stderr, "fout_factory: failed to open '%s' for writing\n", path.c_str());
            } else {
                std::fprintf(stderr, "output_json: saving output to '%s'\n", path.c_str());
                out << output_json(p, segments, language).dump(1, '\t') << "\n";
            }
        }
    }

    if (!p.no_prints) {
        std::fprintf(stderr, "\nwhisper_print_timings:     load time =    12.00 ms\n");
        std::fprintf(stderr, "whisper_print_timings:    total time =   345.00 ms\n");
    }
    return 0;
}
