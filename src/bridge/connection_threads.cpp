#include "bridge/connection_threads.hpp"

namespace vantora {

ConnectionThreads::ConnectionThreads(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> connection) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        // Too late for a thread of ours: served (and closed) on the caller's.
        lock.unlock();
        connection();
        return;
    }
    queued_.push_back(std::move(connection));
    // Each idle thread takes one queued connection; only connections beyond those need a thread.
    if (queued_.size() > idle_ && threads_.size() < max_threads_) threads_.emplace_back([this] { serve(); });
    wake_.notify_one();
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
}

void ConnectionThreads::serve() {
    for (;;) {
        std::function<void()> connection;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            --idle_;
            if (queued_.empty()) return;  // stopping, nothing left
            connection = std::move(queued_.front());
            queued_.pop_front();
        }
        connection();
    }
}

}  // namespace vantora
