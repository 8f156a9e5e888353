/*
 * Tests the translation client's pure parts: percent_encode_query_value, the URLs that
 * translate_url and romanize_url build from a TranslationClient, and the two body parsers. Each
 * parser returns the text or an error with a code and a message. Bodies are nested JSON arrays
 * whose first element lists segments. Translation joins each segment's leading string, while
 * romanisation prefers a segment's fourth item.
 */
#include <gtest/gtest.h>

#include "services/captions/translation_client.hpp"

namespace vantora {
namespace {

TEST(CaptionTranslationRequest, PercentEncodesEveryReservedByte) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only unreserved ASCII (letters, digits, - . _ ~) passes through unchanged. Every other byte,
    // including each UTF-8 byte, space and newline, becomes %XX in upper-case hex, and % itself
    // becomes %25.
    const Case cases[] = {
        {"hello", "hello"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"a b&c=d/e?f#g+h", "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh"},
        {"line\nnext", "line%0Anext"},
        {"é", "%C3%A9"},
        {"ہاں", "%DB%81%D8%A7%DA%BA"},
        {"100%", "100%25"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode_query_value(c.in), c.out) << c.in;
}

TEST(CaptionTranslationRequest, UrlsCarryTheFixedQueryKeysAndTheTrimmedText) {
    TranslationClient client;
    // The text is trimmed before encoding, sl is auto for translation, and tl carries the target
    // code.
    EXPECT_EQ(translate_url(client, "  hi there\n", "ur"),
              "https://translate.googleapis.com/translate_a/single?client=gtx&sl=auto&tl=ur&dt=t&q=hi%20there");
    // A base_url ending in a slash gets no second slash before translate_a. Romanisation sends the
    // given language as sl, asks for tl=en and adds dt=rm.
    client.base_url = "http://127.0.0.1:8080/";
    EXPECT_EQ(romanize_url(client, "ہاں", "ur"),
              "http://127.0.0.1:8080/translate_a/single?client=gtx&sl=ur&tl=en&dt=t&dt=rm&q=%DB%81%D8%A7%DA%BA");
}

TEST(CaptionTranslationResponse, TranslationConcatenatesTheLeadingStrings) {
    struct Case {
        const char* body;
        const char* text;
    };
    // Segments that are empty, that start with a non-string or that are not arrays are skipped.
    // Strings are joined with no separator and no per-piece trimming, so embedded newlines pass
    // through, and only the whole result is trimmed: "  kept  " + "too" gives "kept  too".
    const Case cases[] = {
        {R"([[["Hello ","ہیلو",null,null,10],["world","دنیا",null,null,10]],null,"ur",null,null,null,1,[]])",
         "Hello world"},
        {R"([[["Yes sir\n","ہاں جی\n",null,null,3],["How are you","کیا حال ہے",null,null,3]],null,"ur"])",
         "Yes sir\nHow are you"},
        {R"([[[], [1, "x"], "loose", ["  kept  "], [null, "y"], ["too"]]])", "kept  too"},
    };
    for (const auto& c : cases) {
        auto r = parse_translation_body(c.body);
        ASSERT_TRUE(r.has_value()) << c.body << " " << r.error().message;
        EXPECT_EQ(*r, c.text);
    }
}

TEST(CaptionTranslationResponse, RomanisationPrefersTheFourthItem) {
    struct Case {
        const char* body;
        const char* text;
    };
    // Within a segment the fourth item is used when it is a string, otherwise the third; segments
    // with neither are skipped. Pieces are trimmed and joined by one space, so " fourth " and "
    // next " give "fourth next".
    const Case cases[] = {
        {R"([[["Good morning","صبح بخیر",null,null,10],[null,null,null,"subah bakhair"]],null,"ur"])",
         "subah bakhair"},
        {R"([[["x","y"],[null,null,"namaste"]]])", "namaste"},
        {R"([[[null,null,"third"," fourth "],[null,null,5,6],[null,null," next "]]])", "fourth next"},
        {R"([[[null,null,null,"subah bakhair\nshukriya"]]])", "subah bakhair\nshukriya"},
    };
    for (const auto& c : cases) {
        auto r = parse_romanization_body(c.body);
        ASSERT_TRUE(r.has_value()) << c.body << " " << r.error().message;
        EXPECT_EQ(*r, c.text);
    }
}

TEST(CaptionTranslationResponse, ErrorsNameWhatWentWrong) {
    struct Case {
        bool romanize;
        const char* body;
        const char* code;
        const char* message_start;
    };
    // A body that fails to parse gives the "Parse translation: " prefix and the TRANSLATE_FAILED
    // code from both parsers, and an empty body counts as unparseable. Valid JSON with no usable
    // text, including an object or blank strings, is an empty result. A romanisation body that
    // holds only translation strings is empty for romanisation.
    const Case cases[] = {
        {false, "<html>blocked</html>", "TRANSLATE_FAILED", "Parse translation: "},
        {false, "[[[\"cut", "TRANSLATE_FAILED", "Parse translation: "},
        {true, "", "TRANSLATE_FAILED", "Parse translation: "},
        {false, "[[]]", "TRANSLATE_FAILED", "Empty translation result"},
        {false, "[]", "TRANSLATE_FAILED", "Empty translation result"},
        {false, R"({"sentences": []})", "TRANSLATE_FAILED", "Empty translation result"},
        {false, R"([[["   "]]])", "TRANSLATE_FAILED", "Empty translation result"},
        {true, R"([[["Hello","ہیلو"]]])", "ROMANIZE_FAILED", "Empty romanization result"},
        {true, "null", "ROMANIZE_FAILED", "Empty romanization result"},
    };
    for (const auto& c : cases) {
        auto r = c.romanize ? parse_romanization_body(c.body) : parse_translation_body(c.body);
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().code, c.code) << c.body;
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.body << " → " << r.error().message;
    }
    EXPECT_EQ(parse_translation_body("[[]]").error().message, "Empty translation result");
    // The parse message must not carry the JSON library's exception text.
    EXPECT_EQ(parse_translation_body("<html>").error().message.find("[json.exception"), std::string::npos);
}

}  // namespace
}  // namespace vantora
