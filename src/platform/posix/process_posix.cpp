/*
 * Runs a child process with posix_spawn and collects its output and exit status. The child's
 * stdout and stderr go to two pipes, and one loop polls and drains them until both reach end of
 * file. Each chunk goes to on_stdout_bytes, to a LineSplitter or to a capture buffer. When a
 * cancel flag is given, it is checked between polls and kills the child's whole process group.
 * Only after both pipes close does the code reap the child and set exit_code or term_signal.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/utf8.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"

extern char** environ;

namespace vantora::platform {

namespace {

using detail::capture;
using detail::kReadChunk;
using detail::LineSplitter;

// Owns one descriptor and closes it when it goes out of scope, so every early return below closes
// whichever pipe ends already exist.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// This process's environment with `overrides` set on top (a later override of the same name wins).
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> vars;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) vars.emplace_back(*e);
    for (const auto& [name, value] : overrides) {
        const std::string prefix = name + "=";
        // Matching includes the trailing '=', so an override of A does not remove a variable named
        // AB.
        std::erase_if(vars, [&](const std::string& v) { return v.starts_with(prefix); });
        vars.push_back(prefix + value);
    }
    return vars;
}

}  // namespace

std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request) {
    int out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps these ends out of the child, except for the two that dup2 places on its
    // standard streams.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
    Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null, so a tool that asks for input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, STDERR_FILENO);
    if (request.working_dir) posix_spawn_file_actions_addchdir_np(&actions, request.working_dir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    // An ignored SIGPIPE survives exec, so SIGPIPE is reset to its default in the child, and the
    // child starts with no signals blocked.
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    // Own process group, so a kill reaches every process the tool starts.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = request.program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env_vars;
    std::vector<char*> envp;
    // Without overrides, envp stays empty and the child receives environ unchanged.
    if (!request.env.empty()) {
        env_vars = child_environment(request.env);
        for (auto& v : env_vars) envp.push_back(v.data());
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    const int spawn_error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                                          envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawn_error != 0) return std::unexpected(os_error_text(spawn_error));
    // The parent's write ends must be closed, or the reads below never see end of file after the
    // child exits.
    out_write.reset();
    err_write.reset();

    ProcessResult result;
    const bool lines_out = request.stream_lines == OutputStream::Stdout || request.stream_lines == OutputStream::Both;
    const bool lines_err = request.stream_lines == OutputStream::Stderr || request.stream_lines == OutputStream::Both;
    LineSplitter out_lines(request.on_line);
    LineSplitter err_lines(request.on_line);
    std::array<char, kReadChunk> buffer{};

    while (out_read.fd >= 0 || err_read.fd >= 0) {
        // The cancelled flag prevents a second kill, and the negative pid targets the process
        // group that SETPGROUP created.
        if (request.cancel && !result.cancelled && request.cancel->load()) {
            ::kill(-pid, SIGKILL);
            result.cancelled = true;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (out_read.fd >= 0) fds[count++] = {out_read.fd, POLLIN, 0};
        if (err_read.fd >= 0) fds[count++] = {err_read.fd, POLLIN, 0};
        // With a cancel flag, poll wakes every 100 ms to check it; without one, poll waits
        // indefinitely.
        const int ready = ::poll(fds, count, request.cancel ? 100 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const bool is_out = fds[i].fd == out_read.fd;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // A read of zero bytes means end of file, and any other read error also ends that
            // stream; its fd becomes -1 and it drops out of the next poll.
            if (n <= 0) {
                (is_out ? out_read : err_read).reset();
                continue;
            }
            const auto size = static_cast<std::size_t>(n);
            // For stdout, on_stdout_bytes takes precedence over line splitting.
            if (is_out && request.on_stdout_bytes) {
                request.on_stdout_bytes(std::string_view(buffer.data(), size));
            } else if ((is_out && lines_out) || (!is_out && lines_err)) {
                (is_out ? out_lines : err_lines).feed(buffer.data(), size);
            } else {
                capture(is_out ? result.out : result.err, buffer.data(), size, request.capture_limit);
            }
        }
    }
    out_lines.finish();
    err_lines.finish();

    int status = 0;
    if (request.cancel) {
        // The child may close its streams and keep running; keep honouring the cancel flag.
        for (;;) {
            // Polls with WNOHANG every 20 ms, so a cancel that arrives after the pipes closed
            // still kills the group.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) break;
            if (!result.cancelled && request.cancel->load()) {
                ::kill(-pid, SIGKILL);
                result.cancelled = true;
            }
            ::usleep(20'000);
        }
    } else {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.term_signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace vantora::platform
