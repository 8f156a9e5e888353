#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {

namespace {

using win32::Handle;

// CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP: no console, a process group of its own.
constexpr DWORD kHiddenStart = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// What the two pipe readers hand to the runner's thread, in the order read.
struct Chunk {
    bool is_out = true;
    std::string bytes;  // empty: that stream has ended
};

class ChunkQueue {
public:
    void push(Chunk chunk) {
        {
            std::lock_guard lock(mutex_);
            chunks_.push_back(std::move(chunk));
        }
        ready_.notify_one();
    }
    // The next chunk, or none after `timeout`.
    std::optional<Chunk> pop(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !chunks_.empty(); })) return std::nullopt;
        Chunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
};

void read_pipe(HANDLE pipe, bool is_out, ChunkQueue& queue) {
    std::string buffer(detail::kReadChunk, '\0');
    for (;;) {
        DWORD n = 0;
        // Ends with ERROR_BROKEN_PIPE once every writer (the child and anything it started) closed.
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) || n == 0) break;
        queue.push({is_out, buffer.substr(0, n)});
    }
    queue.push({is_out, {}});
}

struct Pipe {
    Handle read;
    Handle write;
};

// A pipe whose write end the child inherits.
std::optional<Pipe> child_output_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 64 * 1024)) return std::nullopt;
    Pipe pipe{Handle(r), Handle(w)};
    SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// The job that holds the child and everything it starts: ending the job ends the whole tree,
// and closing our last handle to it (this process ending included) ends what is left.
Handle new_kill_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// This process's environment with `overrides` set on top, as the block CreateProcessW takes
// ("NAME=value\0…\0\0"). Names match without regard to case, as Windows treats them.
std::wstring child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::wstring> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) vars.emplace_back(e);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        const std::wstring prefix = win32::widen(name) + L"=";
        std::erase_if(vars, [&](const std::wstring& v) {
            return v.size() >= prefix.size() && _wcsnicmp(v.c_str(), prefix.c_str(), prefix.size()) == 0;
        });
        vars.push_back(prefix + win32::widen(value));
    }
    std::wstring out;
    for (const auto& v : vars) {
        out += v;
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

}  // namespace

std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request) {
    auto out_pipe = child_output_pipe();
    if (!out_pipe) return std::unexpected(win32::last_error_text());
    auto err_pipe = child_output_pipe();
    if (!err_pipe) return std::unexpected(win32::last_error_text());
    // Standard input is closed for the child: it reads the null device.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr));
    if (!null_input) return std::unexpected(win32::last_error_text());

    // Only these three handles reach the child, even while other threads start children of
    // their own: a stray copy of another child's pipe would keep that pipe from ever ending.
    HANDLE inherited[3] = {null_input.get(), out_pipe->write.get(), err_pipe->write.get()};
    SIZE_T attribute_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    std::string attribute_storage(attribute_size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) {
        return std::unexpected(win32::last_error_text());
    }
    struct AttributeListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~AttributeListGuard() { DeleteProcThreadAttributeList(list); }
    } attribute_guard{attributes};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        return std::unexpected(win32::last_error_text());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = out_pipe->write.get();
    startup.StartupInfo.hStdError = err_pipe->write.get();
    startup.lpAttributeList = attributes;

    const std::wstring program = request.program.wstring();
    std::wstring command_line = win32::widen(windows_command_line(win32::narrow(program), request.args));
    const std::wstring working_dir = request.working_dir ? request.working_dir->wstring() : std::wstring();
    std::wstring environment;
    if (!request.env.empty()) environment = child_environment(request.env);
    Handle job = new_kill_job();

    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so nothing it starts can escape the job.
    const DWORD flags = kHiddenStart | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &info)) {
        return std::unexpected(win32::last_error_text());
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    const bool in_job = job && AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    // The child has its copies; ours must go so the pipes end when the child's do.
    out_pipe->write.reset();
    err_pipe->write.reset();
    null_input.reset();

    ProcessResult result;
    const auto end_tree = [&] {
        if (in_job) {
            TerminateJobObject(job.get(), 1);
        } else {
            TerminateProcess(process.get(), 1);
        }
        result.cancelled = true;
    };

    ChunkQueue queue;
    std::thread out_reader, err_reader;
    try {
        out_reader = std::thread(read_pipe, out_pipe->read.get(), true, std::ref(queue));
        err_reader = std::thread(read_pipe, err_pipe->read.get(), false, std::ref(queue));
    } catch (const std::system_error& e) {
        end_tree();
        // A reader that did start ends once the tree is gone.
        if (out_reader.joinable()) out_reader.join();
        WaitForSingleObject(process.get(), INFINITE);
        return std::unexpected(std::string(e.what()));
    }

    const bool lines_out = request.stream_lines == OutputStream::Stdout || request.stream_lines == OutputStream::Both;
    const bool lines_err = request.stream_lines == OutputStream::Stderr || request.stream_lines == OutputStream::Both;
    detail::LineSplitter out_lines(request.on_line);
    detail::LineSplitter err_lines(request.on_line);
    int open_streams = 2;
    const auto cancel_requested = [&] { return request.cancel && !result.cancelled && request.cancel->load(); };

    while (open_streams > 0) {
        if (cancel_requested()) end_tree();
        auto chunk = queue.pop(kPollInterval);
        if (!chunk) continue;
        if (chunk->bytes.empty()) {
            --open_streams;
            continue;
        }
        const auto& bytes = chunk->bytes;
        if (chunk->is_out && request.on_stdout_bytes) {
            request.on_stdout_bytes(std::string_view(bytes.data(), bytes.size()));
        } else if ((chunk->is_out && lines_out) || (!chunk->is_out && lines_err)) {
            (chunk->is_out ? out_lines : err_lines).feed(bytes.data(), bytes.size());
        } else {
            detail::capture(chunk->is_out ? result.out : result.err, bytes.data(), bytes.size(),
                            request.capture_limit);
        }
    }
    out_lines.finish();
    err_lines.finish();
    out_reader.join();
    err_reader.join();

    // The child may close its streams and keep running; keep honouring the cancel flag.
    while (WaitForSingleObject(process.get(), static_cast<DWORD>(kPollInterval.count())) == WAIT_TIMEOUT) {
        if (cancel_requested()) end_tree();
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // All 32 bits: an access violation reads back as 0xC0000005.
    result.exit_code = static_cast<int>(code);
    return result;
}

}  // namespace vantora::platform
