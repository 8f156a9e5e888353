#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantora {

// Where jobs and commands send their events. The bridge's hub implements it; services only know
// this interface, so they never depend on how events reach the page.
class EventSink {
public:
    virtual ~EventSink() = default;
    // Safe from any thread. False when the event was dropped (invalid name); delivery failures
    // never reach the sender.
    virtual bool emit(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace vantora
