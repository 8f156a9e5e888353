/*
 * Tests how caption lines are brought into a chosen language through two injected requests,
 * translate and romanize, with local transliteration tables as the fallback. plan_caption_language
 * reads the scripts present and decides whether a translation target and a romanisation source are
 * needed. apply_caption_language then sends all lines as one newline-joined batch, falls back to
 * one request per line when a batch fails or returns a different line count, uses the local tables
 * when romanisation fails, and filters lines such as bracketed notes after the text is final. Each
 * line keeps its start and end times.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "services/captions/caption_language.hpp"
#include "services/captions/transliteration.hpp"

namespace vantora {
namespace {

// Line k runs from k to k + 1 seconds, so timing checks can compare output with input.
std::vector<CaptionLine> lines_of(const std::vector<std::string>& texts) {
    std::vector<CaptionLine> out;
    double t = 0;
    for (const auto& s : texts) {
        out.push_back({t, t + 1, s});
        t += 1;
    }
    return out;
}

std::vector<std::string> texts_of(const std::vector<CaptionLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

// Answers from fixed tables and records every request as "translate:<code>:<text>" or
// "romanize:<code>:<text>". A text not in a table fails the way an unreachable service does.
struct ScriptedService {
    // Keyed by the exact request text, batches included with their newlines.
    std::map<std::string, std::string> translations;
    std::map<std::string, std::string> romanizations;
    std::vector<std::string> calls;

    // The lambdas capture this, so the service must outlive the returned requests.
    TranslationRequests requests() {
        TranslationRequests r;
        r.translate = [this](std::string_view text, std::string_view code) -> Result<std::string> {
            calls.push_back("translate:" + std::string(code) + ":" + std::string(text));
            return answer(translations, text);
        };
        r.romanize = [this](std::string_view text, std::string_view code) -> Result<std::string> {
            calls.push_back("romanize:" + std::string(code) + ":" + std::string(text));
            return answer(romanizations, text);
        };
        return r;
    }

    // A missing text fails with one fixed message, which the stderr check in the batch-failure
    // test expects word for word.
    static Result<std::string> answer(const std::map<std::string, std::string>& table, std::string_view text) {
        auto it = table.find(std::string(text));
        if (it == table.end()) {
            return fail(AppError::plain("TRANSLATE_FAILED", "Translation request failed: Could not connect"));
        }
        return it->second;
    }
};

TEST(CaptionLanguagePlan, DecidesFromTheScriptsPresent) {
    struct Case {
        std::vector<std::string> texts;
        const char* language;
        CaptionLanguagePlan plan;
    };
    // A plan is {translate target, romanize source}; an empty plan means nothing to send. A target
    // language whose script covers every line needs nothing, any line in another script adds a
    // translation, roman-urdu and roman-hindi romanise text already in their script and translate
    // first otherwise, and an unknown language or no lines gives an empty plan.
    const Case cases[] = {
        {{"hello there", "how are you"}, "english", {}},
        {{"hello there", "ہاں جی"}, "english", {"en", std::nullopt}},
        {{"नमस्ते दोस्त"}, "english", {"en", std::nullopt}},
        {{"ہاں جی", "کیا حال ہے"}, "urdu", {}},
        {{"ہاں جی", "hello"}, "urdu", {"ur", std::nullopt}},
        {{"ہاں جی"}, "roman-urdu", {std::nullopt, "ur"}},
        {{"good morning"}, "roman-urdu", {"ur", "ur"}},
        {{"नमस्ते"}, "hindi", {}},
        {{"नमस्ते", "ہاں"}, "hindi", {"hi", std::nullopt}},
        {{"good morning"}, "roman-hindi", {"hi", "hi"}},
        {{"नमस्ते"}, "roman-hindi", {std::nullopt, "hi"}},
        {{"ہاں جی"}, "french", {}},
        {{}, "roman-urdu", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_caption_language(lines_of(c.texts), c.language), c.plan) << c.language << " " << c.texts.size();
    }
}

TEST(CaptionLanguage, EnglishCaptionsThatNeedNothingSendNoRequest) {
    ScriptedService service;
    // The bracketed line is removed with no request, since no line is in another script.
    const auto out =
        apply_caption_language(lines_of({"hello there", "[Music]", "how are you"}), "english", service.requests());
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"hello there", "how are you"}));
}

TEST(CaptionLanguage, SeveralLinesGoOutAsOneBatch) {
    ScriptedService service;
    service.translations["ہاں جی\nhello\nکیا حال ہے"] = "Yes sir\nhello\nHow are you";
    const auto in = lines_of({"ہاں جی", "hello", "کیا حال ہے"});
    const auto out = apply_caption_language(in, "english", service.requests());
    // The three lines go out joined by newlines, and the answer is split back onto them in order.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"translate:en:ہاں جی\nhello\nکیا حال ہے"}));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"Yes sir", "hello", "How are you"}));
    EXPECT_EQ(out[2].startSec, in[2].startSec);
    EXPECT_EQ(out[2].endSec, in[2].endSec);
}

TEST(CaptionLanguage, ABatchAnsweredWithTheWrongLineCountFallsBackToSingleRequests) {
    ScriptedService service;
    // Two answer lines for three inputs, so each line is then asked for alone.
    service.translations["one\ntwo\nthree"] = "ایک دو\nتین";
    service.translations["one"] = "ایک";
    service.translations["two"] = "دو";
    service.translations["three"] = "تین";
    const auto out = apply_caption_language(lines_of({"one", "two", "three"}), "urdu", service.requests());
    EXPECT_EQ(service.calls, (std::vector<std::string>{"translate:ur:one\ntwo\nthree", "translate:ur:one",
                                                       "translate:ur:two", "translate:ur:three"}));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"ایک", "دو", "تین"}));
}

TEST(CaptionLanguage, AFailedBatchIsReportedAndALineThatStillFailsKeepsItsText) {
    ScriptedService service;
    service.translations["Hello there"] = "ہیلو وہاں";
    ::testing::internal::CaptureStderr();
    // The batch text is not in the table, so the batch fails and is reported, then each line is
    // sent alone: the first succeeds, the second fails and keeps its text, three calls in all.
    const auto out = apply_caption_language(lines_of({"Hello there", "Good night"}), "urdu", service.requests());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[translate] batch failed: Translation request failed: Could not connect\n");
    EXPECT_EQ(service.calls.size(), 3u);
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"ہیلو وہاں", "Good night"}));
}

TEST(CaptionLanguage, EmptyTranslationsKeepTheOriginalAndTheFilterRunsLast) {
    ScriptedService service;
    // The blank middle answer leaves the original line, and the third, once translated, is dropped
    // by the filter.
    service.translations["ہاں جی\nشکریہ\nچلو"] = "Yes sir\n \nThank you for watching";
    const auto out = apply_caption_language(lines_of({"ہاں جی", "شکریہ", "چلو"}), "english", service.requests());
    EXPECT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"Yes sir", "شکریہ"}));
}

TEST(CaptionLanguage, ASingleLineUsesOneRequestAndKeepsItsTextOnFailure) {
    ScriptedService service;
    // A single line is asked for alone, with no batch first.
    const auto out = apply_caption_language(lines_of({"ہاں جی"}), "english", service.requests());
    EXPECT_EQ(service.calls, (std::vector<std::string>{"translate:en:ہاں جی"}));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"ہاں جی"}));
}

TEST(CaptionLanguage, RomanUrduTranslatesThenRomanises) {
    ScriptedService service;
    service.translations["good morning\nthank you"] = "صبح بخیر\nشکریہ";
    service.romanizations["صبح بخیر\nشکریہ"] = "subah bakhair\nshukriya";
    const auto out = apply_caption_language(lines_of({"good morning", "thank you"}), "roman-urdu", service.requests());
    // The romanisation request gets the translated batch, not the input.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"translate:ur:good morning\nthank you",
                                                       "romanize:ur:صبح بخیر\nشکریہ"}));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"subah bakhair", "shukriya"}));
}

TEST(CaptionLanguage, RomanisationFallsBackToTheLocalTables) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        const char* language;
        std::map<std::string, std::string> translations;
        std::map<std::string, std::string> romanizations;
        std::vector<std::string> expected;
    };
    // One case each: romanisation fails after translation, romanisation returns one line for two,
    // an empty second piece in an otherwise matching answer (only that piece uses the table), a
    // Hindi line with no service, and Latin text left as it is when nothing answers.
    const Case cases[] = {
        {"service unreachable after the translation",
         {"good morning", "thank you"},
         "roman-urdu",
         {{"good morning\nthank you", "صبح بخیر\nشکریہ"}},
         {},
         {"sbh bkyr", "skryh"}},
        {"batch answered with the wrong line count",
         {"ہاں جی", "شکریہ"},
         "roman-urdu",
         {},
         {{"ہاں جی\nشکریہ", "haan ji shukriya"}},
         {"han jy", "skryh"}},
        {"an empty piece is transliterated alone",
         {"ہاں جی", "شکریہ"},
         "roman-urdu",
         {},
         {{"ہاں جی\nشکریہ", "haan ji\n"}},
         {"haan ji", "skryh"}},
        {"a single Hindi line", {"नमस्ते"}, "roman-hindi", {}, {}, {"tps te"}},
        {"nothing translated and nothing romanised leaves Latin text as it is",
         {"good morning"},
         "roman-hindi",
         {},
         {},
         {"good morning"}},
    };
    for (const auto& c : cases) {
        ScriptedService service;
        service.translations = c.translations;
        service.romanizations = c.romanizations;
        ::testing::internal::CaptureStderr();
        // Stderr is captured only to keep the failure reports out of the test output.
        const auto out = apply_caption_language(lines_of(c.texts), c.language, service.requests());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texts_of(out), c.expected) << c.name;
    }
}

TEST(CaptionLanguage, UnknownLanguagesOnlyFilterAndEmptyInputDoesNothing) {
    ScriptedService service;
    // An unknown language sends nothing and only filters, and an empty input returns empty.
    EXPECT_EQ(texts_of(apply_caption_language(lines_of({"ہاں جی", "(laughs)"}), "french", service.requests())),
              (std::vector<std::string>{"ہاں جی"}));
    EXPECT_TRUE(apply_caption_language({}, "roman-urdu", service.requests()).empty());
    EXPECT_TRUE(service.calls.empty());
}

TEST(CaptionTransliteration, UrduTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ہاں جی", "han jy"},
        {"سلام دوست", "slam dost"},
        {"پاکستان زندہ باد", "pakstan zndh bad"},
        {"بَات", "b at"},          // fatha separates
        {"ہاں۔", "han۔"},          // unlisted characters stay
        {"ok  ہاں\tجی", "ok han jy"},  // ASCII kept, whitespace collapsed
        {"plain  ascii ", "plain  ascii "},  // pure ASCII is returned untouched
        {"ثخذضظژڑغفقلمنپچےئؤآءعطٹڈ", "skzzzzrgfqlmnpceyoaaattd"},
    };
    // Each character maps through a fixed table; the comments give the rules for marks, unlisted
    // characters, ASCII and whitespace.
    for (const auto& c : cases) EXPECT_EQ(transliterate_urdu(c.in), c.out) << c.in;
}

TEST(CaptionTransliteration, HindiTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"नमस्ते", "tps te"},
        {"भारत", "payt"},
        {"है", "se"},
        {"अब।", "ap"},  // the danda is not in the table: a space
        {"इउएओ", "iueo"},
        {"कचटपयस", "kctpys"},
        {"ok जी", "ok ci"},
    };
    for (const auto& c : cases) EXPECT_EQ(transliterate_hindi(c.in), c.out) << c.in;
    // transliterate_local picks the table by code, "ur" or "hi", and returns text under any other
    // code unchanged.
    EXPECT_EQ(transliterate_local("ہاں", "ur"), "han");
    EXPECT_EQ(transliterate_local("नमस्ते", "hi"), "tps te");
    EXPECT_EQ(transliterate_local("ہاں", "en"), "ہاں");
}

}  // namespace
}  // namespace vantora
