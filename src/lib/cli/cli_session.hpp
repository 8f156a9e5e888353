#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "lib/application.hpp"
#include "lib/cli/job_progress.hpp"
#include "lib/cli/progress_board.hpp"

// One command-line job: the application's services without the bridge, its events shown as
// progress bars, and Ctrl+C (or any termination request) cancelling the job cleanly.
namespace vantora::cli {

// What a subcommand ends with: its exit status, and what goes on standard output or error.
struct Outcome {
    int exit_code = 0;
    std::string out;    // printed as is
    std::string error;  // the application's message, printed on its own line
};

Outcome failure(std::string message);
// Prints the message on standard error and gives 1, for refusals before a session starts.
int print_failure(const std::string& message);

class CliSession {
public:
    // `mode` says how progress is shown; the program's own tool folders are searched.
    CliSession(BoardMode mode, int columns);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    AppContext& context() { return app_.context(); }
    JobProgress& progress() { return progress_; }

    struct Event {
        std::string name;
        json::Json payload;
    };
    // Waits for the first event of the job `job_id` named one of `names` (including events that
    // arrived before the call). None once the user asked to stop.
    std::optional<Event> wait_for(std::string_view job_id, std::initializer_list<std::string_view> names);
    bool interrupted() const;

    // Runs `work` on a thread of its own while the calling thread draws the progress and watches
    // for a termination request, then prints the outcome. On such a request every job is
    // cancelled (their tools ended) and waited for, "Cancelled." goes to standard error and the
    // result is 130. Otherwise the work's exit status.
    int run(const std::function<Outcome()>& work);

private:
    void on_event(const std::string& name, const std::string& payload);

    Application app_;
    BoardMode mode_;
    // Standard error as it was: where the board writes diagnostic lines.
    std::ostream err_;
    ProgressBoard board_;
    JobProgress progress_;
    std::uint64_t subscription_ = 0;
    // While bars are drawn on a terminal, the jobs' diagnostic lines go through the board.
    std::unique_ptr<std::streambuf> log_lines_;
    void restore_log();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> ends_;  // events a worker may wait for
    bool interrupted_ = false;
};

}  // namespace vantora::cli
