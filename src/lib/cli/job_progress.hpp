#pragma once
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lib/cli/progress_board.hpp"

// The application's job events as bars: the download, the import, preparing the video, the
// transcription, each short, the analysis and the export, each on a bar of its own.
namespace vantora::cli {

class JobProgress {
public:
    explicit JobProgress(ProgressBoard& board) : board_(board) {}

    // One event as the application emitted it. Safe from any thread. Unknown events and payloads
    // without the expected keys change nothing.
    void on_event(std::string_view name, const json::Json& payload);

    // Ends the bar of `task` ("download", "import", …) if it is running: finished or failed.
    void end(const std::string& task, bool ok);
    // Ends every running bar (the job is over: finished, failed or cancelled).
    void end_all(bool ok);

private:
    // The task's bar, made with `label` the first time it is asked for.
    ProgressBoard::Id bar(const std::string& task, const std::string& label);
    void set(const std::string& task, const std::string& label, double fraction);
    void end_locked(const std::string& task, bool ok);

    ProgressBoard& board_;
    std::mutex mutex_;
    std::map<std::string, ProgressBoard::Id> bars_;
};

}  // namespace vantora::cli
