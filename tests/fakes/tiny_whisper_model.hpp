#pragma once
// What the tiny generated ggml model (tests/fakes/tiny_whisper_model.cpp) says when the real
// whisper-cli runs it. The model ignores the sound: it says one made-up word every second,
// the k-th word (k = 1, 2, …) of each 30-second window of the tool spanning [k − 1, k] seconds of
// that window, until the audio ends. The tool stops at the first word whose end is within 0.1 s
// of the end of the audio or past it, so the last word may end up to 0.9 s after the audio does.
#include <string>

namespace vantora::testing::tiny_whisper {

// Seconds each word takes, and words in one 30-second window of the tool.
inline constexpr double kWordSeconds = 1.0;
inline constexpr int kWordsPerWindow = 30;

// How many words the tool writes for `samples` of 16 kHz audio (under 30 s): it counts
// 1 + (samples − 200) / 160 frames of 10 ms and stops at the first word whose end is no more than
// 10 frames before the last one. 4.5 s → 5 words (the fifth ending at 5.0 s), 4.0 s → 4.
inline int words_heard(long samples) {
    const long frames = 1 + (samples - 200) / 160;
    const long per_word = static_cast<long>(kWordSeconds * 100 + 0.5);
    return static_cast<int>((frames - 10 + per_word - 1) / per_word);
}

// The k-th word of a window (1-based), as the tool's token text: a leading space, then two
// syllables. Different k give different words: k = 1 → " dabe".
inline std::string word(int k) {
    static constexpr char kConsonants[] = "bdfgklmnprstvz";
    static constexpr char kVowels[] = "aeiou";
    const int i = k - 1;
    std::string w = " ";
    w += kConsonants[(i + 1) % 14];
    w += kVowels[i / 14 % 5];
    w += kConsonants[(i * 5 + 3) % 14];
    w += kVowels[(i * 2 + 1) % 5];
    return w;
}

}  // namespace vantora::testing::tiny_whisper
