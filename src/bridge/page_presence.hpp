#pragma once
#include <chrono>
#include <cstddef>
#include <optional>

namespace vantora {

// Whether the page is still open in a browser the program cannot watch (the default browser):
// the page keeps an event stream open while it is shown, so once a stream had connected, none
// open for `grace` means the tab or window was closed. Before the first connection the page may
// still be loading, however long that takes. Pure: the caller feeds it what it sees.
class PagePresence {
public:
    using Clock = std::chrono::steady_clock;
    explicit PagePresence(Clock::duration grace) : grace_(grace) {}

    // `open` event streams are open at `now`.
    void observe(std::size_t open, Clock::time_point now) {
        if (open > 0) {
            connected_ = true;
            gone_since_.reset();
        } else if (connected_ && !gone_since_) {
            gone_since_ = now;
        }
    }
    // True once the page has been gone for the whole grace.
    bool gone(Clock::time_point now) const { return gone_since_ && now - *gone_since_ >= grace_; }

private:
    Clock::duration grace_;
    bool connected_ = false;
    std::optional<Clock::time_point> gone_since_;
};

}  // namespace vantora
