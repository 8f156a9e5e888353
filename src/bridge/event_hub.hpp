#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/event_sink.hpp"
#include "json/json.hpp"

namespace vantora {

// Fans every event out to every subscriber (window, SSE client, test). Safe from any thread.
class EventHub final : public EventSink {
public:
    // Called with the event name and the payload as compact JSON. Runs on the emitting thread
    // while the hub's lock is held: it must be quick and must not call back into the hub.
    using Subscriber = std::function<void(const std::string& name, const std::string& payload)>;

    std::uint64_t subscribe(Subscriber subscriber);
    // After this returns the subscriber is never called again.
    void unsubscribe(std::uint64_t id);

    // Sends to every subscriber; an invalid name is dropped (false). A subscriber that throws is
    // skipped: delivery failures never reach the sender.
    bool emit(std::string_view name, const json::Json& payload) override;

    // Letters, digits and - / : _ only, and not empty.
    static bool valid_event_name(std::string_view name);

private:
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Subscriber> subscribers_;
};

}  // namespace vantora
