/*
 * Tests how CommandRouter turns a command name plus JSON arguments into a handler call, and how
 * EventHub hands events to subscribers. RouterTest registers three commands in its constructor:
 * echo, which parses a typed input and repeats a name; explode, which throws; and refuse, which
 * returns an AppError. The runs counter shows whether echo's handler was reached, so argument
 * errors can be checked to stop before it. The EventHub tests check which event names are
 * delivered, that unsubscribe stops delivery, and that a throwing subscriber does not block the
 * next one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "bridge/command_router.hpp"
#include "bridge/event_hub.hpp"

namespace vantora {
namespace {

// Parsed with ObjectReader: name is required and times keeps its default of 1 when absent.
// from_json returns the reader's error text as is, and the router wraps that text in its own
// message, as the cases below show.
struct EchoInput {
    std::string name;
    std::uint32_t times = 1;
    static std::expected<EchoInput, std::string> from_json(const json::Json& j) {
        EchoInput in;
        json::ObjectReader r(j);
        r.required("name", in.name).defaulted("times", in.times);
        if (!r.ok()) return std::unexpected(r.error());
        return in;
    }
};

class RouterTest : public ::testing::Test {
protected:
    RouterTest() {
        // with_input takes the `input` key from the call's arguments and parses it with
        // EchoInput::from_json before this lambda runs, so runs counts only calls that got past
        // parsing.
        router.add(with_input<EchoInput>("echo", [this](const EchoInput& in, AppContext&) -> Result<json::Json> {
            ++runs;
            std::string out;
            // With name "ab" and times 3 this gives "ababab"; times 0 would give an empty string.
            for (std::uint32_t i = 0; i < in.times; ++i) out += in.name;
            return json::Json(out);
        }));
        // The router catches this exception and returns it as a TASK_FAILED error carrying the
        // exception's text, as checked below.
        router.add(without_input("explode", [](AppContext&) -> Result<json::Json> {
            throw std::runtime_error("worker lost");
        }));
        router.add(without_input("refuse", [](AppContext&) -> Result<json::Json> {
            return fail(AppError::plain("PROJECT_NOT_FOUND", "Project not found"));
        }));
    }

    Result<json::Json> call(std::string_view name, std::string_view args) {
        // parse_strict(...).value() throws if a test passes text that is not valid JSON; every
        // argument text used here is valid.
        return router.invoke(name, json::parse_strict(args).value(), ctx);
    }

    AppState state;
    EventHub events;
    ToolSearchRoots tools;
    // ctx holds references to the three members above, which are built first because members are
    // initialized in declaration order.
    AppContext ctx{state, events, tools};
    CommandRouter router;
    int runs = 0;
};

TEST_F(RouterTest, BadArgumentsAreRefusedBeforeTheHandlerRuns) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Messages take two forms. Either `input` is absent (an empty object, an object with only
    // other keys, or a top-level array), or it is present but invalid and the reader's text
    // follows a colon. A null input counts as present.
    const Case cases[] = {
        {"{}", "Command echo is missing the required argument `input`"},
        {R"({"name": "x"})", "Command echo is missing the required argument `input`"},
        {R"({"input": {}})", "Invalid argument `input` for command echo: missing field `name`"},
        {R"({"input": {"name": 3}})", "Invalid argument `input` for command echo: invalid type for `name`: expected a string"},
        {R"({"input": {"name": "a", "times": "2"}})",
         "Invalid argument `input` for command echo: invalid type for `times`: expected a non-negative integer"},
        {R"({"input": null})", "Invalid argument `input` for command echo: invalid type: expected an object"},
        {"[]", "Command echo is missing the required argument `input`"},
    };
    for (const auto& c : cases) {
        auto r = call("echo", c.args);
        ASSERT_FALSE(r.has_value()) << c.args;
        EXPECT_EQ(r.error().code, "INVALID_ARGS") << c.args;
        EXPECT_EQ(r.error().message, c.message) << c.args;
    }
    // Zero shows that every rejection happened before the echo handler ran.
    EXPECT_EQ(runs, 0);
}

TEST_F(RouterTest, GoodArgumentsReachTheHandlerAndUnknownKeysAreIgnored) {
    // extra sits inside input, and from_json ignores it.
    auto r = call("echo", R"({"input": {"name": "ab", "times": 3, "extra": [1]}})");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, json::Json("ababab"));
    EXPECT_EQ(runs, 1);
}

TEST_F(RouterTest, UnknownCommandsAndHandlerFailures) {
    auto unknown = call("nope", "{}");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, "UNKNOWN_COMMAND");

    auto refused = call("refuse", "{}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), AppError::plain("PROJECT_NOT_FOUND", "Project not found"));

    // A handler's std::runtime_error becomes a plain TASK_FAILED error carrying its what() text.
    auto lost = call("explode", "{}");
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error(), AppError::plain("TASK_FAILED", "worker lost"));
}

TEST(EventHub, OnlyValidNamesReachSubscribers) {
    EventHub hub;
    std::vector<std::string> seen;
    // The subscriber records the event name and the compact payload joined by a space; the
    // returned id is used for unsubscribe below.
    const auto id = hub.subscribe([&](const std::string& name, const std::string& payload) { seen.push_back(name + " " + payload); });
    struct Case {
        const char* name;
        bool sent;
    };
    // The accepted names here use letters, digits, hyphen, slash, colon and underscore. Empty
    // names, spaces, dots, newlines, non-ASCII letters and semicolons are refused, and emit
    // returns false for them.
    const Case cases[] = {
        {"video-import-progress", true}, {"ns/scope:name_1", true}, {"", false},        {"has space", false},
        {"dot.name", false},             {"new\nline", false},      {"ümlaut", false}, {"semi;colon", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hub.emit(c.name, json::Json{{"n", 1}}), c.sent) << c.name;
    EXPECT_EQ(seen, (std::vector<std::string>{R"(video-import-progress {"n":1})", R"(ns/scope:name_1 {"n":1})"}));

    hub.unsubscribe(id);
    // The only subscriber is gone, so the count stays at 2.
    hub.emit("after", json::Json::object());
    EXPECT_EQ(seen.size(), 2u);
}

TEST(EventHub, AFailingSubscriberDoesNotStopDelivery) {
    EventHub hub;
    int delivered = 0;
    // This subscriber throws, yet emit still returns true and the next subscriber still runs.
    hub.subscribe([](const std::string&, const std::string&) { throw std::runtime_error("window gone"); });
    hub.subscribe([&](const std::string&, const std::string&) { ++delivered; });
    EXPECT_TRUE(hub.emit("tick", json::Json::object()));
    EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace vantora
