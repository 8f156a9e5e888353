/*
 * Keeps numbered subscribers in an ordered map under one mutex and delivers each valid event to
 * all of them in id order.
 */
#include "bridge/event_hub.hpp"

namespace vantora {

bool EventHub::valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::uint64_t EventHub::subscribe(Subscriber subscriber) {
    std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    subscribers_.emplace(id, std::move(subscriber));
    return id;
}

void EventHub::unsubscribe(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(id);
}

bool EventHub::emit(std::string_view name, const json::Json& payload) {
    if (!valid_event_name(name)) return false;
    const std::string event(name);
    // Serialised once, before the lock, so every subscriber gets the same text and the work does
    // not hold up subscribe or unsubscribe.
    const std::string body = json::write_compact(payload);
    std::lock_guard lock(mutex_);
    for (auto& [id, subscriber] : subscribers_) {
        try {
            subscriber(event, body);
        } catch (...) {
            // A subscriber's failure is its own; the others still get the event.
        }
    }
    return true;
}

}  // namespace vantora
