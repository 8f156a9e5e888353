/*
 * Integration tests that run TranslationClient, translate_text, romanize_text and
 * apply_caption_language against an HTTP server on a loopback port, then check both the returned
 * text or error and the exact requests the server recorded. LoopbackTranslateService runs an
 * httplib server on its own thread. Each request is parsed into a SeenRequest, appended to a
 * mutex-guarded log, and passed to a replaceable handler, which by default builds a JSON reply
 * from small fixed word tables. Tests swap the handler to return error statuses, oversized or
 * non-JSON bodies, or merged lines, or to block in stall() until the server object is destroyed.
 * client_for points a client at the server and can shorten its time-outs so the dead-endpoint
 * cases end quickly.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "services/captions/caption_language.hpp"
#include "services/captions/translation_client.hpp"

namespace vantora {
namespace {

using namespace std::chrono_literals;

// One request as the server decoded it. q, sl, tl and dt hold httplib's decoded query values,
// while target keeps the percent-encoded wire form so tests can compare exact text.
struct SeenRequest {
    std::string target;  // path and query as sent
    std::string user_agent;
    std::string q;
    std::string sl;
    std::string tl;
    // Every dt value in arrival order, because the romanisation request repeats the key (dt=t,
    // then dt=rm).
    std::vector<std::string> dt;
};

// Splits on every newline and keeps empty pieces, so the count is always one more than the number
// of newlines: "a\nb\n" gives {"a", "b", ""} and an empty string gives {""}. The default reply
// relies on this to send exactly one segment per line.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        auto nl = s.find('\n', pos);
        out.push_back(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) return out;
        pos = nl + 1;
    }
}

// A loopback stand-in for the web translation endpoint. By default it answers the way the public
// service does: one segment per input line (each but the last ending in "\n"), and for dt=rm an
// extra [null, null, null, <source romanised>] segment. Tests replace `handler` to misbehave.
class LoopbackTranslateService {
public:
    using Handler = std::function<void(const SeenRequest&, httplib::Response&)>;

    LoopbackTranslateService() {
        server_.Get("/translate_a/single", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest seen;
            seen.target = req.target;
            seen.user_agent = req.get_header_value("User-Agent");
            seen.q = req.get_param_value("q");
            seen.sl = req.get_param_value("sl");
            seen.tl = req.get_param_value("tl");
            // get_param_value_count with an indexed get_param_value records each repeated dt key;
            // a plain get_param_value would return only the first.
            for (std::size_t i = 0; i < req.get_param_value_count("dt"); ++i) seen.dt.push_back(req.get_param_value("dt", i));
            Handler current;
            {
                std::lock_guard lock(mutex_);
                // Logged before the handler runs, so seen() also counts requests whose handler
                // stalls or never answers.
                seen_.push_back(seen);
                current = handler;
            }
            // Called after the lock is released. stall() locks mutex_ itself, and std::mutex is
            // not recursive, so holding it here would deadlock. It would also block seen(),
            // set_handler and release_stalled.
            current(seen, res);
        });
        // bind_to_any_port picks a free port and returns it, and base_url() embeds that port. The
        // accept loop then runs on thread_, so the constructor returns while the server keeps
        // serving.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is a no-op until the accept loop runs; wait for it so teardown cannot miss it.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    }

    ~LoopbackTranslateService() {
        // Released first so any handler parked in stall() returns instead of waiting out its 20 s,
        // before the server is stopped and its thread joined.
        release_stalled();
        server_.stop();
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    std::vector<SeenRequest> seen() {
        // Returns a copy taken under the lock, so the caller can inspect it while handler threads
        // keep appending.
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Holds the calling handler until the fixture ends (or 20 s pass): a peer that never answers.
    void stall() {
        std::unique_lock lock(mutex_);
        // wait_for releases the lock while waiting. Because the predicate is checked first, a
        // stall() that begins after release_stalled returns at once. The 20 s limit caps the wait
        // even if no release ever comes.
        released_cv_.wait_for(lock, 20s, [this] { return released_; });
    }

    void release_stalled() {
        std::lock_guard lock(mutex_);
        released_ = true;
        released_cv_.notify_all();
    }

    void set_handler(Handler h) {
        std::lock_guard lock(mutex_);
        handler = std::move(h);
    }

    // Public, but set_handler replaces it under mutex_, the same lock the request path takes to
    // copy it. A swap while requests are in flight therefore never races with a read.
    Handler handler = [](const SeenRequest& r, httplib::Response& res) { answer_like_the_service(r, res); };

    // Whole-line lookups only. A line missing from the table is echoed back unchanged as its own
    // translation.
    static inline const std::map<std::string, std::string> to_urdu = {
        {"good morning", "صبح بخیر"}, {"thank you", "شکریہ"}, {"hello world", "ہیلو دنیا"}, {"friend", "دوست"}};
    static inline const std::map<std::string, std::string> romanised = {
        {"صبح بخیر", "subah bakhair"}, {"شکریہ", "shukriya"}, {"ہیلو دنیا", "hello duniya"}};

    // Builds [segments, null, source language], where each segment is [translated, original, null,
    // null, 10] and every line but the last keeps its "\n". For tl=ur each line is looked up in
    // to_urdu; for tl=en the table is searched by value instead. The source lines, each romanised
    // where the table has an entry, are joined with newlines and appended as a fourth-position
    // segment only when dt contains rm. Example: q "good morning\nthank you" with tl=ur gives two
    // segments, the first ending in "\n".
    static void answer_like_the_service(const SeenRequest& r, httplib::Response& res) {
        json::Json segments = json::Json::array();
        const auto lines = split_lines(r.q);
        std::string source_romanised;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            std::string translated = lines[i];
            if (r.tl == "ur" && to_urdu.contains(lines[i])) translated = to_urdu.at(lines[i]);
            if (r.tl == "en") {
                for (const auto& [en, ur] : to_urdu) {
                    if (ur == lines[i]) translated = en;
                }
            }
            segments.push_back(json::Json::array(
                {translated + (last ? "" : "\n"), lines[i] + (last ? "" : "\n"), nullptr, nullptr, 10}));
            if (i > 0) source_romanised += "\n";
            source_romanised += romanised.contains(lines[i]) ? romanised.at(lines[i]) : lines[i];
        }
        if (std::ranges::find(r.dt, "rm") != r.dt.end()) {
            segments.push_back(json::Json::array({nullptr, nullptr, nullptr, source_romanised}));
        }
        // The third element reports the source language: sl=auto is answered as en, and any other
        // sl is echoed back.
        json::Json body = json::Json::array({segments, nullptr, r.sl == "auto" ? "en" : r.sl});
        res.set_content(json::write_compact(body), "application/json; charset=utf-8");
    }

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::vector<SeenRequest> seen_;
};

// The production time-outs by default; the dead-endpoint tests pass short ones.
TranslationClient client_for(const LoopbackTranslateService& service,
                             std::chrono::milliseconds total = TranslationClient{}.total_timeout) {
    // Starts from a default TranslationClient, so every setting except the URL and the time-outs
    // keeps its default value.
    TranslationClient c;
    c.base_url = service.base_url();
    // std::min keeps the connect phase within the total. With total 1500ms, a longer default
    // connect_timeout drops to 1500ms, while a shorter default stays as it is.
    c.connect_timeout = std::min(total, c.connect_timeout);
    c.total_timeout = total;
    return c;
}

std::vector<CaptionLine> lines_of(const std::vector<std::string>& texts) {
    std::vector<CaptionLine> out;
    // Line i gets the two times i and i + 0.9, so the third text has 2.0 and 2.9. The lines are
    // therefore ordered and never overlap.
    for (std::size_t i = 0; i < texts.size(); ++i) out.push_back({double(i), double(i) + 0.9, texts[i]});
    return out;
}

std::vector<std::string> texts_of(const std::vector<CaptionLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(TranslationClient, TranslationRequestCarriesTheExactQueryAndHeader) {
    LoopbackTranslateService service;
    // The input's surrounding spaces and trailing newline must be trimmed before sending, and the
    // inner space must be encoded as %20, not +.
    auto r = translate_text(client_for(service), "  good morning \n", "ur");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "صبح بخیر");
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/translate_a/single?client=gtx&sl=auto&tl=ur&dt=t&q=good%20morning");
    EXPECT_EQ(seen[0].user_agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    EXPECT_EQ(seen[0].q, "good morning");
}

TEST(TranslationClient, RomanisationRequestAsksForTextAndRomanisation) {
    LoopbackTranslateService service;
    // Romanisation sends the source language as sl with tl=en and both dt values. The returned
    // text is the romanised segment, not the English translation.
    auto r = romanize_text(client_for(service), "صبح بخیر", "ur");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "subah bakhair");
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target,
              "/translate_a/single?client=gtx&sl=ur&tl=en&dt=t&dt=rm&q=%D8%B5%D8%A8%D8%AD%20%D8%A8%D8%AE%DB%8C%D8%B1");
    EXPECT_EQ(seen[0].dt, (std::vector<std::string>{"t", "rm"}));
    EXPECT_EQ(seen[0].user_agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
}

TEST(TranslationClient, FailuresComeBackInTheirThreeForms) {
    // Valid JSON padded with trailing spaces to exactly 10 * 1024 * 1024 bytes, the limit named in
    // the error messages. It shows a body of exactly that size is accepted, while the
    // one-byte-larger case below is refused.
    const std::string cap_sized_json = [] {
        std::string body = R"([[["fits",null]]])";
        body.resize(10 * 1024 * 1024, ' ');
        return body;
    }();
    struct Case {
        const char* name;
        LoopbackTranslateService::Handler handler;
        const char* message_start;
    };
    const Case cases[] = {
        {"HTTP error status", [](const SeenRequest&, httplib::Response& res) { res.status = 503; },
         "Translation request failed: HTTP status 503"},
        {"not JSON", [](const SeenRequest&, httplib::Response& res) { res.set_content("<html>sorry</html>", "text/html"); },
         "Parse translation: "},
        {"over 10 MiB with a length",
         [](const SeenRequest&, httplib::Response& res) {
             // A content type the loopback server does not gzip, so the length is known up front.
             res.set_content(std::string(10 * 1024 * 1024 + 1, ' '), "application/octet-stream");
         },
         "Read translation response: response body exceeds 10485760 bytes"},
        {"over 10 MiB without a length",
         [](const SeenRequest&, httplib::Response& res) {
             // With no Content-Length the client can only hit the limit while reading. Blocks of
             // 64 KiB go out until offset exceeds 10 MiB: at offset 10485760 one more block is
             // written, so 10 MiB + 64 KiB is sent before the stream ends.
             res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset,
                                                                              httplib::DataSink& sink) {
                 if (offset > 10 * 1024 * 1024) {
                     sink.done();
                     return true;
                 }
                 const std::string block(64 * 1024, ' ');
                 return sink.write(block.data(), block.size());
             });
         },
         "Read translation response: response body exceeds 10485760 bytes"},
        {"no usable text", [](const SeenRequest&, httplib::Response& res) { res.set_content("[[],null,\"en\"]", "application/json"); },
         "Empty translation result"},
    };
    // Each case gets its own server, so no handler carries over. Every failure shares the code
    // TRANSLATE_FAILED and is told apart only by its message prefix.
    for (const auto& c : cases) {
        LoopbackTranslateService service;
        service.set_handler(c.handler);
        auto r = translate_text(client_for(service), "hello", "ur");
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().code, "TRANSLATE_FAILED") << c.name;
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.name << ": " << r.error().message;
    }

    LoopbackTranslateService exact;
    exact.set_handler([&](const SeenRequest&, httplib::Response& res) {
        res.set_content(cap_sized_json, "application/octet-stream");
    });
    // A handler set after construction replaces the default for every later request to that
    // server.
    auto fits = translate_text(client_for(exact), "hello", "ur");
    ASSERT_TRUE(fits.has_value()) << fits.error().message;
    EXPECT_EQ(*fits, "fits");
}

TEST(TranslationClient, AnUnreachableOrSilentEndpointEndsInAnError) {
    // The port comes from a server that is then destroyed, so the connection attempt finds nothing
    // listening on it.
    int closed_port = 0;
    {
        LoopbackTranslateService gone;
        closed_port = gone.port();
    }
    TranslationClient refused;
    refused.base_url = "http://127.0.0.1:" + std::to_string(closed_port);
    auto r = translate_text(refused, "hello", "ur");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message.starts_with("Translation request failed: ")) << r.error().message;

    LoopbackTranslateService silent;
    // The handler stalls until the server object is destroyed, so only the client's 1500ms total
    // time-out can end the call, and the message must say so.
    silent.set_handler([&](const SeenRequest&, httplib::Response&) { silent.stall(); });
    r = translate_text(client_for(silent, 1500ms), "hello", "ur");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message.starts_with("Translation request failed: ")) << r.error().message;
    EXPECT_NE(r.error().message.find("timed out"), std::string::npos) << r.error().message;

    LoopbackTranslateService stalls_mid_body;
    stalls_mid_body.set_handler([&](const SeenRequest&, httplib::Response& res) {
        // Writes seven bytes of a JSON array and then stalls. Headers and part of the body arrive,
        // so the failure must come from the read stage, not the request stage.
        res.set_chunked_content_provider("application/json", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("[[[\"par", 7);
            stalls_mid_body.stall();
            sink.done();
            return true;
        });
    });
    r = romanize_text(client_for(stalls_mid_body, 1500ms), "ہاں", "ur");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "TRANSLATE_FAILED");
    EXPECT_TRUE(r.error().message.starts_with("Read translation response: ")) << r.error().message;
}

TEST(TranslationClient, CaptionsThatNeedNoTranslationSendNothing) {
    LoopbackTranslateService service;
    // No request may go out: [Music] is dropped locally, English text kept for english, and Urdu
    // text kept for urdu.
    const auto requests = translation_requests(client_for(service));
    EXPECT_EQ(texts_of(apply_caption_language(lines_of({"good morning", "[Music]", "thank you"}), "english", requests)),
              (std::vector<std::string>{"good morning", "thank you"}));
    EXPECT_EQ(texts_of(apply_caption_language(lines_of({"صبح بخیر", "شکریہ"}), "urdu", requests)),
              (std::vector<std::string>{"صبح بخیر", "شکریہ"}));
    EXPECT_TRUE(service.seen().empty());
}

TEST(TranslationClient, RomanUrduTranslatesThenRomanisesInOneRequestEach) {
    LoopbackTranslateService service;
    // Two requests regardless of line count: one batch to ur with the lines joined by newlines,
    // then one romanisation batch of the Urdu result with sl=ur.
    const auto out = apply_caption_language(lines_of({"good morning", "thank you"}), "roman-urdu",
                                            translation_requests(client_for(service)));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"subah bakhair", "shukriya"}));
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].q, "good morning\nthank you");
    EXPECT_EQ(seen[0].tl, "ur");
    EXPECT_EQ(seen[1].q, "صبح بخیر\nشکریہ");
    EXPECT_EQ(seen[1].sl, "ur");
    EXPECT_EQ(seen[1].dt, (std::vector<std::string>{"t", "rm"}));
}

TEST(TranslationClient, RomanisationServiceDownMeansLocalTransliteration) {
    LoopbackTranslateService service;
    // Only requests asking for dt=rm fail, so translation succeeds and romanisation must fall back
    // to local transliteration of the Urdu lines, which gives the expected strings.
    service.set_handler([](const SeenRequest& r, httplib::Response& res) {
        if (std::ranges::find(r.dt, "rm") != r.dt.end()) {
            res.status = 503;
            return;
        }
        LoopbackTranslateService::answer_like_the_service(r, res);
    });
    const auto out = apply_caption_language(lines_of({"good morning", "thank you"}), "roman-urdu",
                                            translation_requests(client_for(service)));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"sbh bkyr", "skryh"}));
    EXPECT_EQ(service.seen().size(), 2u);
}

TEST(TranslationClient, ABatchWithTheWrongLineCountIsRetriedLineByLine) {
    LoopbackTranslateService service;
    // Replacing the last newline with a space makes a multi-line reply one segment short, so it
    // cannot be matched to the lines. Single-line requests contain no newline and get normal
    // answers.
    service.set_handler([](const SeenRequest& r, httplib::Response& res) {
        SeenRequest merged = r;
        if (r.q.find('\n') != std::string::npos) {
            // Joins the last two lines, as a service does when it re-flows sentences.
            auto last_break = merged.q.rfind('\n');
            merged.q[last_break] = ' ';
        }
        LoopbackTranslateService::answer_like_the_service(merged, res);
    });
    const auto out = apply_caption_language(lines_of({"good morning", "thank you", "friend"}), "urdu",
                                            translation_requests(client_for(service)));
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"صبح بخیر", "شکریہ", "دوست"}));
    const auto seen = service.seen();
    // One batch of three lines whose reply is rejected, plus three single-line retries.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].q, "good morning\nthank you\nfriend");
    EXPECT_EQ(seen[1].q, "good morning");
    EXPECT_EQ(seen[2].q, "thank you");
    EXPECT_EQ(seen[3].q, "friend");
}

TEST(TranslationClient, AFailingBatchIsLoggedAndRetriedLineByLine) {
    LoopbackTranslateService service;
    service.set_handler([](const SeenRequest& r, httplib::Response& res) {
        if (r.q.find('\n') != std::string::npos) {
            res.status = 500;
            return;
        }
        LoopbackTranslateService::answer_like_the_service(r, res);
    });
    ::testing::internal::CaptureStderr();
    // The batch's HTTP 500 is written once to stderr in a fixed format. The two single-line
    // retries succeed, so the server sees 1 + 2 = 3 requests.
    const auto out = apply_caption_language(lines_of({"good morning", "thank you"}), "urdu",
                                            translation_requests(client_for(service)));
    const auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[translate] batch failed: Translation request failed: HTTP status 500\n");
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"صبح بخیر", "شکریہ"}));
    EXPECT_EQ(service.seen().size(), 3u);
}

TEST(TranslationClient, ADeadEndpointCostsOneTimeOutPerJobNotOnePerLine) {
    LoopbackTranslateService service;
    // Every request stalls. With a 1000ms total the first batch times out, and this requests
    // object then fails later calls without sending them. The retries, the romanisation and the
    // later translate() therefore never reach the server.
    service.set_handler([&](const SeenRequest&, httplib::Response&) { service.stall(); });
    const auto requests = translation_requests(client_for(service, 1000ms));
    const auto out = apply_caption_language(lines_of({"good morning", "see you", "thank you"}), "roman-urdu", requests);
    // Translation kept the text, romanisation fell back to the local tables (ASCII stays as it is).
    EXPECT_EQ(texts_of(out), (std::vector<std::string>{"good morning", "see you", "thank you"}));
    // The batch timed out; the line-by-line retries and the romanisation never went out.
    EXPECT_EQ(service.seen().size(), 1u);
    // Later steps of the same job do not ask again either.
    auto again = requests.translate("hello", "ur");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(service.seen().size(), 1u);
}

TEST(TranslationClient, OnlyAnUnreachableServiceStopsTheJobsRequests) {
    int closed_port = 0;
    {
        LoopbackTranslateService gone;
        closed_port = gone.port();
    }
    TranslationClient refused;
    refused.base_url = "http://127.0.0.1:" + std::to_string(closed_port);
    auto r = translate_text(refused, "hello", "ur");
    ASSERT_FALSE(r.has_value());
    // A refused connection is classed as a connection failure.
    EXPECT_TRUE(is_connection_failure(r.error()));

    // An HTTP error is the service answering: the next line is still asked.
    LoopbackTranslateService busy;
    // A 503 is an answer, not a connection failure, so the same requests object keeps sending: two
    // calls produce two requests.
    busy.set_handler([](const SeenRequest&, httplib::Response& res) { res.status = 503; });
    const auto requests = translation_requests(client_for(busy, 1000ms));
    auto first = requests.translate("hello", "ur");
    ASSERT_FALSE(first.has_value());
    EXPECT_FALSE(is_connection_failure(first.error()));
    (void)requests.translate("world", "ur");
    EXPECT_EQ(busy.seen().size(), 2u);
}

}  // namespace
}  // namespace vantora
