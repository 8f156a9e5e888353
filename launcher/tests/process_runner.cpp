/*
 * Starts a program with fork and execve, with its three standard streams connected to pipes, then
 * drains stdout and stderr together and reaps it. start_process builds argv and an environment
 * from the current one, with the options' pairs overriding entries of the same name. It writes all
 * stdin text up front and closes the write end, so the child sees end of input after it.
 * finish_process must then be called once on the returned Started: it reads both pipes until both
 * close, waits for the child and translates the wait status. run_process chains the two.
 */
#include "process_runner.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hushtest {
namespace {

// Copies each current entry whose name no option replaces, then appends the option pairs; e.g.
// PATH=/bin with the option {PATH, /x} yields PATH=/x, placed at the end.
std::vector<std::string> merged_environment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& extra : options.env) replaced = replaced || extra.first == name;
        if (!replaced) env.push_back(text);
    }
    for (const auto& extra : options.env) env.push_back(extra.first + "=" + extra.second);
    return env;
}

// The pointers borrow the strings' buffers, so those strings must stay alive and unchanged until
// execve; the trailing nullptr ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void make_pipe(int fds[2]) {
    // Close-on-exec, so no process started by a test inherits another's pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

}  // namespace

Started start_process(const std::vector<std::string>& argv, const RunOptions& options) {
    // Held in the pipe until the child reads it; tests only send a few bytes.
    if (options.stdin_text.size() > 4096) throw std::invalid_argument("stdin text too long");
    std::vector<std::string> args = argv;
    std::vector<std::string> env = merged_environment(options);
    std::vector<char*> arg_ptrs = pointers(args);
    std::vector<char*> env_ptrs = pointers(env);

    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // After dup2 the original descriptors are redundant; closing in[1] in particular lets the
        // child see end of input once the parent closes its copy.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // The child exits 126 when chdir fails and 127 when execve fails, and these codes come
        // back to the caller as an ordinary exit_code.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // execve does no PATH search, so argv[0] must be a path to the program itself.
        execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
        _exit(127);
    }
    // The parent closes the ends it does not use; if out[1] or err[1] stayed open here,
    // finish_process would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!options.stdin_text.empty() &&
        write(in[1], options.stdin_text.data(), options.stdin_text.size()) !=
            static_cast<ssize_t>(options.stdin_text.size()))
        throw std::runtime_error("writing stdin failed");
    close(in[1]);
    return {pid, out[0], err[0]};
}

RunResult finish_process(Started& process) {
    RunResult result;
    // Both pipes are polled together so a child filling one pipe while the other is being read
    // cannot stall both sides.
    pollfd fds[2] = {{process.out_fd, POLLIN, 0}, {process.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Both descriptors were closed in the loop, so the caller's Started is cleared to match.
    process.out_fd = process.err_fd = -1;
    int status = 0;
    while (waitpid(process.pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // When the child died by a signal, exit_code keeps its default of -1 and only term_signal is
    // set.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    return result;
}

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
    Started process = start_process(argv, options);
    return finish_process(process);
}

}  // namespace hushtest
