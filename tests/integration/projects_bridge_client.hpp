/*
 * Gives the bridge tests two helpers: a scoped environment override and an HTTP client.
 * EnvOverride saves each variable's previous value before setting or unsetting it, and restores
 * them on destruction. BridgeClient posts a command's input wrapped in an "input" object, with the
 * launch token as a header. BridgeReply holds the status and the parsed body, or the raw text when
 * the body is not JSON; status -1 means no response arrived.
 */
#pragma once
// Helpers shared by the project command tests that talk to the loopback bridge.
#include <httplib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace vantora::testing {

// Sets environment variables for the scope and puts the previous values back afterwards.
class EnvOverride {
public:
    explicit EnvOverride(const std::vector<std::pair<std::string, std::optional<std::string>>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // nullopt records that the variable was absent, so the destructor unsets it rather
            // than leaving it set to an empty string.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ~EnvOverride() {
        // Restores in reverse, so if a name is listed twice, the value saved first (the one before
        // the scope began) is put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct BridgeReply {
    int status = 0;
    json::Json body;

    bool ok() const { return status == 200; }
    // Empty when the body is not an object or lacks the key, such as a plain-text error body.
    std::string code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
    std::string message() const {
        return body.is_object() && body.contains("message") ? body["message"].get<std::string>() : "";
    }
};

// Calls POST /ipc/<command> with the launch token in the X-Vantora-Token header.
class BridgeClient {
public:
    BridgeClient(int port, std::string token) : client_("127.0.0.1", port), token_(std::move(token)) {
        // A 120-second read timeout, so a command that never answers yields status -1 instead of
        // hanging the test.
        client_.set_read_timeout(120, 0);
    }

    // `input` is sent as {"input": input}; without it the body is {}.
    BridgeReply call(const std::string& command, std::optional<json::Json> input = std::nullopt) {
        json::Json args = json::Json::object();
        if (input) args["input"] = std::move(*input);
        httplib::Headers headers = {{"X-Vantora-Token", token_}};
        auto res = client_.Post(("/ipc/" + command).c_str(), headers, json::write_compact(args), "application/json");
        BridgeReply reply;
        if (!res) {
            reply.status = -1;
            return reply;
        }
        reply.status = res->status;
        auto parsed = json::parse_strict(res->body);
        // A body that fails to parse is kept as a JSON string of its raw text.
        reply.body = parsed ? *parsed : json::Json(res->body);
        return reply;
    }

private:
    httplib::Client client_;
    std::string token_;
};

}  // namespace vantora::testing
