/*
 * Tests how transcription picks and checks a spoken language. language_candidates orders Whisper
 * language codes for a caption language. language_sample_window chooses a probe window in the
 * middle of the audio, and accept_probe_words rejects probe results dominated by one repeated
 * word. script_language_code decides ur, hi or en from the letters heard. The file also pins the
 * exact ffmpeg extraction arguments and how transcript cache keys and paths are named.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/transcription/transcription_service.hpp"
#include "services/transcription/whisper_output.hpp"

namespace vantora {
namespace {

std::vector<CaptionLine> words_of(const std::vector<std::string>& texts) {
    std::vector<CaptionLine> out;
    // Each word gets a start of i*0.5 s and lasts 0.4 s, so the callers receive timed
    // CaptionLines; the timings themselves are not under test here.
    for (std::size_t i = 0; i < texts.size(); ++i) out.push_back({i * 0.5, i * 0.5 + 0.4, texts[i]});
    return out;
}

// Class template argument deduction makes this a std::vector<std::string> of times copies.
std::vector<std::string> repeated(std::size_t times, const std::string& word) { return std::vector(times, word); }

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WhisperLanguage, CandidatesByCaptionLanguage) {
    using L = std::vector<std::string>;
    // Urdu tries ur before hi, Hindi starts at hi, English puts auto before en, and any other or
    // empty language tries auto, then hi, then en.
    EXPECT_EQ(language_candidates("urdu"), (L{"ur", "hi", "auto", "en"}));
    EXPECT_EQ(language_candidates("roman-urdu"), (L{"ur", "hi", "auto", "en"}));
    EXPECT_EQ(language_candidates("hindi"), (L{"hi", "auto", "en"}));
    EXPECT_EQ(language_candidates("roman-hindi"), (L{"hi", "auto", "en"}));
    EXPECT_EQ(language_candidates("english"), (L{"auto", "en", "hi"}));
    EXPECT_EQ(language_candidates("french"), (L{"auto", "hi", "en"}));
    EXPECT_EQ(language_candidates(""), (L{"auto", "hi", "en"}));
}

TEST(WhisperLanguage, SampleWindowFromTheMiddle) {
    struct Case {
        double duration;
        AudioWindow window;
    };
    // The window is 45 s centred in the audio. For 240 s, (240 − 45) ÷ 2 = 97.5 gives start 98;
    // for 100 s, 27.5 gives 28. Audio shorter than 45 s is taken whole from 0, and anything under
    // 1 s still gets a length of 1.
    const std::vector<Case> cases = {
        {240, {98, 45}}, {20, {0, 20}}, {100, {28, 45}}, {44, {0, 44}}, {0.5, {0, 1}}, {0, {0, 1}}, {3600, {1778, 45}},
    };
    for (const auto& c : cases) EXPECT_EQ(language_sample_window(c.duration), c.window) << c.duration;
}

TEST(WhisperLanguage, ProbeAcceptance) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        bool accepted;
    };
    // Case is folded before counting, so mixed-case "you" counts as seven repeats. Five identical
    // words pass, while eight words with only three distinct ones fail even though the top word is
    // exactly half.
    const std::vector<Case> cases = {
        {"nothing heard", {}, false},
        {"a few words", {"hello", "there", "friend"}, true},
        {"five identical words", repeated(5, "you"), true},
        {"10 words, 7 of them you (70 %)", joined(repeated(7, "you"), {"and", "me", "them"}), false},
        {"case does not hide a repeat", joined({"You", "YOU", "you", "yOu", "you", "you", "you"}, {"a1", "b2", "c3"}),
         false},
        {"10 words, top word 50 %, 6 distinct", joined(repeated(5, "the"), {"cat", "sat", "on", "a", "mat"}), true},
        {"8 words, top 50 %, only 3 distinct", joined(repeated(4, "la"), {"da", "da", "di", "di"}), false},
        {"7 words, top 42 %, 3 distinct: few words pass", joined(repeated(3, "la"), {"da", "da", "di", "di"}), true},
        {"7 words, top 57 %", joined(repeated(4, "la"), {"da", "di", "do"}), false},
        {"6 words, top word 50 %", joined(repeated(3, "ok"), {"yes", "no", "maybe"}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(accept_probe_words(words_of(c.words)), c.accepted) << c.name;
}

TEST(WhisperLanguage, ScriptDecision) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string code;
    };
    // "یہ ایک" holds five Arabic-script letters and "यह एक" four Devanagari letters; neither is
    // enough to move away from en. Letters from the Arabic Supplement block count toward ur.
    const std::vector<Case> cases = {
        {"latin", {"hello", "world"}, "en"},
        {"urdu", {"یہ", "ایک", "جملہ"}, "ur"},
        {"hindi", {"यह", "एक", "वाक्य", "है"}, "hi"},
        {"five arabic-script letters are too few", {"یہ", "ایک"}, "en"},
        {"four devanagari letters are too few", {"यह", "एक"}, "en"},
        {"more devanagari than arabic", {"یہ", "ایک", "جملہ", "यह", "एक", "वाक्य", "है", "नमस्ते"}, "hi"},
        {"arabic supplement block counts", {"\u0750\u0751\u0752\u0753\u0754\u0755"}, "ur"},
        {"empty", {}, "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(script_language_code(words_of(c.words)), c.code) << c.name;
}

TEST(WhisperLanguage, ExtractAudioArguments) {
    // Both times are written with three decimals, -ss comes before -i, and the audio is decoded to
    // mono 16 kHz signed 16-bit WAV.
    EXPECT_EQ(extract_audio_arguments("/p/Original/v.mp4", 12.5, 90, "/p/AI/transcribe_chunk_13.wav"),
              (std::vector<std::string>{"-hide_banner", "-y", "-ss", "12.500", "-i", "/p/Original/v.mp4", "-t", "90.000",
                                        "-vn", "-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1",
                                        "/p/AI/transcribe_chunk_13.wav"}));
    // Index 3 is the -ss value, and 98.0004 prints as "98.000".
    EXPECT_EQ(extract_audio_arguments("v.mp4", 98.0004, 45, "s.wav")[3], "98.000");
}

TEST(TranscriptCache, KeyNamesTheVideoAndTheLanguage) {
    ImportedVideo a;
    a.id = "0b7e6a8c-7d4e-4f7a-9a55-3c2f5c1b9d10";
    a.fileHash = std::string(64, 'a');
    a.fileSizeBytes = 1000;
    ImportedVideo b = a;
    b.id = "5f0c7b7e-1c1e-4c8e-8f3e-1f6a2d9b0c11";
    ImportedVideo a_changed = a;
    a_changed.fileHash = std::string(64, 'b');
    ImportedVideo a_unhashed = a;
    a_unhashed.fileHash.clear();

    // The key is the caption language, an underscore and 16 more characters, and it is identical
    // when computed again for the same video.
    const std::string key = transcript_cache_key(a, "english");
    EXPECT_TRUE(key.starts_with("english_")) << key;
    EXPECT_EQ(key.size(), std::string("english_").size() + 16);
    EXPECT_EQ(key, transcript_cache_key(a, "english"));

    const std::set<std::string> keys = {key,
                                        transcript_cache_key(a, "urdu"),
                                        transcript_cache_key(b, "english"),
                                        transcript_cache_key(a_changed, "english"),
                                        transcript_cache_key(a_unhashed, "english")};
    // Changing the id, the hash, clearing the hash or changing the language must each give a
    // distinct key.
    EXPECT_EQ(keys.size(), 5u);

    // Whatever the caption language holds, the key stays one plain file-name part.
    const std::string odd = transcript_cache_key(a, "../x/y z");
    // Dots, slashes and spaces each become "_", so "../x/y z" turns into "___x_y_z" followed by
    // the usual separator.
    EXPECT_TRUE(odd.starts_with("___x_y_z_")) << odd;
    // The path adds the "transcript_v4_" prefix and a ".json" extension inside the given folder.
    EXPECT_EQ(transcript_cache_path("/p/AI", key), std::filesystem::path("/p/AI/transcript_v4_" + key + ".json"));
}

}  // namespace
}  // namespace vantora
