/*
 * Hosts an Application for one terminal command. Events from its jobs feed the progress board, and
 * end events are queued so the command's thread can wait for a given job. In terminal mode,
 * standard error is routed through the board. run executes the command on a worker thread while
 * the calling thread redraws the board every 100 ms and watches for termination, which cancels the
 * jobs and returns 130. The end queue, the interrupted flag and the condition variable together
 * let wait_for wake on a matching end event or on interruption.
 */
#include "lib/cli/cli_session.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include "platform/lifecycle.hpp"

namespace vantora::cli {

namespace {

using namespace std::chrono_literals;

// Standard error while bars are drawn: every complete line becomes a board log line, so the jobs'
// diagnostics appear above the bars instead of through them. Writers on any thread.
class BoardLogLines final : public std::streambuf {
public:
    explicit BoardLogLines(ProgressBoard& board) : board_(board) {}
    ~BoardLogLines() override {
        // A last line written without its newline is still logged.
        if (!partial_.empty()) board_.log(partial_);
    }

protected:
    int_type overflow(int_type c) override {
        // EOF is not a character to store; returning not_eof reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        std::lock_guard lock(mutex_);
        take(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        // Both write paths take the same mutex, so partial_ is never changed by two threads at
        // once.
        take(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    void take(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // Each newline sends the buffered text as one board line: "a\nb" logs a and keeps b
            // pending.
            if (s[i] == '\n') {
                board_.log(partial_);
                partial_.clear();
            } else {
                partial_ += s[i];
            }
        }
    }

    ProgressBoard& board_;
    std::mutex mutex_;
    std::string partial_;
};

// Job ends are recognised by the name's suffix alone, such as video-processor-complete or
// clip-detection-error.
bool is_job_end(std::string_view name) { return name.ends_with("-complete") || name.ends_with("-error"); }

}  // namespace

Outcome failure(std::string message) { return {.exit_code = 1, .error = std::move(message)}; }

int print_failure(const std::string& message) {
    std::cerr << message << std::endl;
    return 1;
}

CliSession::CliSession(BoardMode mode, int columns)
    : app_(ToolSearchRoots::from_platform(), ApplicationOptions{.model_download = std::nullopt}),
      mode_(mode),
      err_(std::cerr.rdbuf()),
      board_(mode, std::cout, err_, columns),
      progress_(board_) {
    subscription_ = app_.events().subscribe(
        [this](const std::string& name, const std::string& payload) { on_event(name, payload); });
    if (mode_ == BoardMode::Terminal) {
        log_lines_ = std::make_unique<BoardLogLines>(board_);
        // The redirect is installed only after board_ exists, since the buffer logs into it.
        std::cerr.rdbuf(log_lines_.get());
    }
}

CliSession::~CliSession() {
    app_.events().unsubscribe(subscription_);
    restore_log();
}

void CliSession::restore_log() {
    if (!log_lines_) return;
    // The buffer is restored before the redirect is destroyed, so no write can reach a deleted
    // buffer; the board is then redrawn.
    std::cerr.rdbuf(err_.rdbuf());
    log_lines_.reset();
    board_.render();
}

void CliSession::on_event(const std::string& name, const std::string& payload) {
    auto parsed = json::parse_strict(payload);
    // Payloads that are not valid JSON are ignored completely, even for progress.
    if (!parsed) return;
    progress_.on_event(name, *parsed);
    if (!is_job_end(name)) return;
    {
        std::lock_guard lock(mutex_);
        // End events are kept and never removed, so a waiter that arrives after its event still
        // finds it.
        ends_.push_back({name, std::move(*parsed)});
    }
    changed_.notify_all();
}

std::optional<CliSession::Event> CliSession::wait_for(std::string_view job_id,
                                                      std::initializer_list<std::string_view> names) {
    std::unique_lock lock(mutex_);
    std::optional<Event> found;
    changed_.wait(lock, [&] {
        for (const auto& e : ends_) {
            const auto id = e.payload.find("jobId");
            // Events without a string jobId equal to job_id are skipped.
            if (id == e.payload.end() || !id->is_string() || *id != job_id) continue;
            for (const auto name : names) {
                if (e.name == name) {
                    found = e;
                    return true;
                }
            }
        }
        // Interruption releases the wait with found left empty.
        return interrupted_;
    });
    return found;
}

bool CliSession::interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

int CliSession::run(const std::function<Outcome()>& work) {
    std::atomic<bool> done{false};
    Outcome outcome;
    std::thread worker([&] {
        try {
            outcome = work();
        } catch (const std::exception& e) {
            // Exceptions become a failed outcome, so the worker thread never ends the process by
            // throwing.
            outcome = failure(std::string("Unexpected failure: ") + e.what());
        }
        // Set after outcome is written; the calling thread reads outcome only after join.
        done = true;
    });

    bool stop = false;
    while (!done.load()) {
        // Each round waits up to 100 ms, so the board is redrawn about ten times a second.
        if (platform::wait_for_termination_for(100ms)) {
            stop = true;
            break;
        }
        board_.render();
    }

    if (stop) {
        {
            std::lock_guard lock(mutex_);
            // Wakes any wait_for in the worker so it returns none and the work can unwind.
            interrupted_ = true;
        }
        changed_.notify_all();
        // Every job is cancelled and its tools ended; partial files go with them.
        if (!app_.shut_down(10s)) {
            restore_log();
            std::cerr << "[Vantora] Background jobs did not stop in time." << std::endl;
            // _Exit skips destructors, because the Application must not be destroyed while jobs
            // are still running.
            std::_Exit(130);
        }
        worker.join();
        progress_.end_all(false);
        restore_log();
        std::cerr << "Cancelled." << std::endl;
        return 130;
    }

    worker.join();
    restore_log();
    // Output is printed only after standard error is restored, so it does not mix with the bars.
    if (!outcome.out.empty()) std::cout << outcome.out << std::flush;
    if (!outcome.error.empty()) std::cerr << outcome.error << std::endl;
    return outcome.exit_code;
}

}  // namespace vantora::cli
