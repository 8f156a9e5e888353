// A copy of this program named "tool" runs "tool-real" from its own folder with
// the same arguments, standard streams, environment and working directory, and
// exits with the tool's status. It never prints anything; any failure of its
// own exits 1.

#include "target_path.hpp"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kFailure = 1;
constexpr int kRelayed[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t), "pid must be readable from a handler");
volatile sig_atomic_t g_child = 0;

// /proc/self/exe, not argv[0]: the launcher is deployed as a renamed copy, so
// the file's own name is the tool's name, and neither PATH lookup nor a
// caller-chosen argv[0] can redirect it. A symlink to the launcher resolves to
// the launcher's own name and therefore finds no target.
std::string own_path() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Signals from a terminal already reach the tool through the process group;
// only those sent to the launcher alone (kill, a supervisor cancelling it) are
// passed on, so stopping the launcher stops the tool.
void relay(int sig, siginfo_t* info, void*) {
    if (info->si_code <= 0 && g_child > 0) kill(static_cast<pid_t>(g_child), sig);
}

void install_relays() {
    for (int sig : kRelayed) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // An ignored signal stays ignored, so the tool inherits that too.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_sigaction = relay;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kFailure;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention for a tool killed by a signal.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kFailure;
}

int run(int argc, char** argv) {
    const std::string target = hushlaunch::posix_target_path(own_path());
    if (target.empty() || !is_regular_file(target)) return kFailure;

    std::vector<char*> child_argv;
    child_argv.reserve(static_cast<std::size_t>(argc) + 1);
    child_argv.push_back(const_cast<char*>(target.c_str()));
    for (int i = 1; i < argc; ++i) child_argv.push_back(argv[i]);
    child_argv.push_back(nullptr);

    // Hold relayed signals until the child's pid is known, so a request to stop
    // that arrives during start-up is not lost; the child gets the original mask.
    sigset_t relayed, original;
    sigemptyset(&relayed);
    for (int sig : kRelayed) sigaddset(&relayed, sig);
    sigprocmask(SIG_BLOCK, &relayed, &original);
    install_relays();

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &original);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, target.c_str(), nullptr, &attr, child_argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return kFailure;

    g_child = pid;
    sigprocmask(SIG_SETMASK, &original, nullptr);
    return wait_for(pid);
}

}  // namespace

int main(int argc, char** argv) {
    // An escaping exception (out of memory) would abort with a message; it is
    // one more failure.
    try {
        return run(argc, argv);
    } catch (...) {
        return kFailure;
    }
}
