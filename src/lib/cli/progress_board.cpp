/*
 * Keeps a list of labelled tasks, with their fractions and end times, plus queued diagnostic
 * lines. The mutators (add, set, finish, fail, log) only change that state under the mutex and
 * mark it changed; render writes it out in the board's mode. Terminal mode redraws the live bars
 * in place with ANSI cursor codes. Plain mode writes each task's started, quarter and end lines
 * once. Silent mode writes only the diagnostic lines. A task ends once: set, finish and fail
 * ignore an unknown or ended id.
 */
#include "lib/cli/progress_board.hpp"

#include <fmt/format.h>

#include "lib/cli/progress_text.hpp"

namespace vantora::cli {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

// Cursor to the start of the line `n` lines up; erase from the cursor to the end of the screen.
std::string up_lines(std::size_t n) { return n == 0 ? "\r" : fmt::format("\x1b[{}A\r", n); }
// These are standard ANSI sequences: erase from the cursor to the end of the screen, and erase the
// whole current line.
constexpr std::string_view kEraseBelow = "\x1b[J";
constexpr std::string_view kEraseLine = "\x1b[2K";

}  // namespace

ProgressBoard::ProgressBoard(BoardMode mode, std::ostream& out, std::ostream& log, int columns,
                             std::function<Clock::time_point()> now)
    : mode_(mode), out_(out), log_(log), columns_(columns), now_(std::move(now)) {}

// An id is the task's index; tasks are never removed, so every id stays valid.
ProgressBoard::Id ProgressBoard::add(std::string label) {
    std::lock_guard lock(mutex_);
    tasks_.push_back({.label = std::move(label), .started = now_()});
    changed_ = true;
    return tasks_.size() - 1;
}

void ProgressBoard::set(Id id, double fraction) {
    std::lock_guard lock(mutex_);
    if (id >= tasks_.size() || tasks_[id].ended_at) return;
    // The fraction is clamped, so 1.3 is stored as 1.0.
    tasks_[id].fraction = std::clamp(fraction, 0.0, 1.0);
    changed_ = true;
}

void ProgressBoard::finish(Id id) {
    std::lock_guard lock(mutex_);
    if (id >= tasks_.size() || tasks_[id].ended_at) return;
    // Finishing forces the bar full, while fail keeps the fraction it had reached.
    tasks_[id].fraction = 1;
    tasks_[id].ended_at = now_();
    changed_ = true;
}

void ProgressBoard::fail(Id id) {
    std::lock_guard lock(mutex_);
    if (id >= tasks_.size() || tasks_[id].ended_at) return;
    tasks_[id].failed = true;
    tasks_[id].ended_at = now_();
    changed_ = true;
}

bool ProgressBoard::ended(Id id) const {
    std::lock_guard lock(mutex_);
    return id < tasks_.size() && tasks_[id].ended_at.has_value();
}

// The line is only queued here and is written by the next render.
void ProgressBoard::log(std::string_view line) {
    std::lock_guard lock(mutex_);
    pending_log_.emplace_back(line);
    changed_ = true;
}

// The tail is chosen in order: failed, then whole seconds taken for an ended task, then the
// time-left estimate for a running one.
std::string ProgressBoard::terminal_line(const Task& task, Clock::time_point now) const {
    std::string tail;
    if (task.failed) {
        tail = kFailedTail;
    } else if (task.ended_at) {
        tail = done_tail(duration_cast<seconds>(*task.ended_at - task.started));
    } else {
        tail = running_tail(time_left(now - task.started, task.fraction));
    }
    return bar_line(task.label, task.fraction, tail, columns_);
}

void ProgressBoard::render() {
    std::lock_guard lock(mutex_);
    // Terminal mode renders even without changes so the time left keeps moving; the other modes
    // skip when nothing changed.
    if (!changed_ && mode_ != BoardMode::Terminal) return;
    const auto now = now_();
    switch (mode_) {
        case BoardMode::Terminal:
            render_terminal(now);
            break;
        case BoardMode::Plain:
            render_plain(now);
            break;
        case BoardMode::Silent:
            for (const auto& line : pending_log_) log_ << line << '\n';
            log_.flush();
            pending_log_.clear();
            break;
    }
    changed_ = false;
}

void ProgressBoard::render_terminal(Clock::time_point now) {
    // Redrawn on every call while a task runs, so the time left keeps moving.
    const bool running = first_live_ < tasks_.size();
    if (!changed_ && !running) return;
    // The cursor moves up by the lines drawn last time, to the top of the old block; with none, it
    // returns to the line start.
    std::string block = up_lines(drawn_lines_);
    if (!pending_log_.empty()) {
        // The bars make way for the diagnostic lines, then come back below them.
        block += kEraseBelow;
        out_ << block << std::flush;
        for (const auto& line : pending_log_) log_ << line << '\n';
        log_.flush();
        pending_log_.clear();
        block.clear();
    }
    // Finished tasks at the top are written one last time and leave the redrawn block.
    while (first_live_ < tasks_.size() && tasks_[first_live_].ended_at) {
        block += std::string(kEraseLine) + terminal_line(tasks_[first_live_], now) + "\n";
        ++first_live_;
    }
    for (std::size_t i = first_live_; i < tasks_.size(); ++i) {
        block += std::string(kEraseLine) + terminal_line(tasks_[i], now) + "\n";
    }
    block += kEraseBelow;
    // With 5 tasks and 2 frozen, the next render moves up 3 lines.
    drawn_lines_ = tasks_.size() - first_live_;
    out_ << block << std::flush;
}

void ProgressBoard::render_plain(Clock::time_point now) {
    for (const auto& line : pending_log_) log_ << line << '\n';
    log_.flush();
    pending_log_.clear();
    for (auto& task : tasks_) {
        // Once its end line is written, a task is never written again.
        if (task.end_written) continue;
        if (!task.announced) {
            out_ << task.label << ": started\n";
            task.announced = true;
        }
        if (task.failed) {
            out_ << task.label << ": failed\n";
            task.end_written = true;
        } else if (task.ended_at) {
            out_ << task.label << ": " << done_tail(duration_cast<seconds>(*task.ended_at - task.started)) << '\n';
            task.end_written = true;
        } else if (const int quarter = std::min(static_cast<int>(task.fraction * 4), 3); quarter > task.quarters_written) {
            // 25, 50 and 75 %; the end has a line of its own.
            const std::string left = running_tail(time_left(now - task.started, task.fraction));
            // The time left is added in parentheses only when running_tail returns text.
            out_ << task.label << ": " << quarter * 25 << '%' << (left.empty() ? "" : " (" + left + ")") << '\n';
            task.quarters_written = quarter;
        }
    }
    out_.flush();
}

}  // namespace vantora::cli
