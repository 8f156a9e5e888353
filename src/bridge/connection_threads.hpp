#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vantora {

// The bridge's connection threads. cpp-httplib serves a connection on one thread from its first
// request to its close, and an event stream never closes: with a fixed pool, as many open event
// streams as threads leave every later connection (commands included) waiting for good. Here a
// connection waiting for a thread gets a new one, up to `max_threads`; threads are kept for the
// next connections once theirs closes.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t max_threads);
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> connection) override;
    // Runs what is queued, then ends and joins every thread. Called once the listener has stopped.
    void shutdown() override;

private:
    void serve();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queued_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace vantora
