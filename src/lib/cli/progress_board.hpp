#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The progress display of a command-line job: one bar per task (a download, an import, the
// transcription, each short), each with its percentage and the time left.
namespace vantora::cli {

enum class BoardMode {
    // Bars redrawn in place on a terminal; each keeps its own line, and a finished one stays.
    Terminal,
    // Plain lines only (standard output is a pipe or a file): a task's start, every quarter, its end.
    Plain,
    // Nothing at all (--json: standard output carries the result only).
    Silent,
};

// Safe from any thread: changes are only recorded, and render() (one thread) writes them out.
class ProgressBoard {
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::size_t;

    // `out` receives the bars or lines, `log` the diagnostic lines given to log(); `columns` is the
    // terminal's width (Terminal mode only).
    ProgressBoard(BoardMode mode, std::ostream& out, std::ostream& log, int columns,
                  std::function<Clock::time_point()> now = Clock::now);

    // A new task, shown from the next render() on, timed from now.
    Id add(std::string label);
    // Done so far, 0–1. Ignored once the task has ended.
    void set(Id id, double fraction);
    // The task ended well (100 %) or failed; later changes are ignored.
    void finish(Id id);
    void fail(Id id);
    bool ended(Id id) const;

    // A diagnostic line (without its line break), written to `log` above the bars.
    void log(std::string_view line);

    // Writes what changed since the last call: on a terminal the bars in place (finished ones
    // at the top move out of the redrawn block for good), otherwise the lines due.
    void render();

private:
    struct Task {
        std::string label;
        Clock::time_point started;
        std::optional<Clock::time_point> ended_at;
        double fraction = 0;
        bool failed = false;
        // Plain mode: the lines written so far (the start, the last quarter, the end).
        bool announced = false;
        int quarters_written = 0;
        bool end_written = false;
    };

    std::string terminal_line(const Task& task, Clock::time_point now) const;
    void render_terminal(Clock::time_point now);
    void render_plain(Clock::time_point now);

    const BoardMode mode_;
    std::ostream& out_;
    std::ostream& log_;
    const int columns_;
    const std::function<Clock::time_point()> now_;

    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    std::vector<std::string> pending_log_;
    bool changed_ = false;
    // Terminal mode: tasks before this index are written for good; the lines of the others were
    // drawn below them (drawn_lines_ of them) and are redrawn in place.
    std::size_t first_live_ = 0;
    std::size_t drawn_lines_ = 0;
};

}  // namespace vantora::cli
