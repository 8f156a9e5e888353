// Stand-in for a real tool: reports how it was started, then behaves as the
// HUSHCHILD_* environment variables ask (the variables also prove that the
// environment was passed on).

#include "child_report.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string read_link(const char* path) {
    std::string buf(4096, '\0');
    const ssize_t n = readlink(path, buf.data(), buf.size());
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
}

std::string current_dir() {
    std::string buf(4096, '\0');
    if (!getcwd(buf.data(), buf.size())) return {};
    buf.resize(buf.find('\0'));
    return buf;
}

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::_Exit(90);
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using hushtest::report_field;
    std::string report = report_field("self", read_link("/proc/self/exe"));
    report += report_field("cwd", current_dir());
    for (int i = 0; i < argc; ++i) report += report_field("arg", argv[i]);
    if (std::getenv("HUSHCHILD_ECHO_STDIN")) report += report_field("stdin", read_all(0));
    write_all(1, report);
    if (const char* text = std::getenv("HUSHCHILD_STDERR")) write_all(2, text);

    if (std::getenv("HUSHCHILD_BLOCK")) {
        // Waits to be killed; the alarm only keeps a broken relay from hanging
        // the test run, and shows up as death by SIGALRM.
        alarm(300);
        for (;;) pause();
    }
    if (const char* sig = std::getenv("HUSHCHILD_SIGNAL")) {
        const int number = std::atoi(sig);
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    const char* code = std::getenv("HUSHCHILD_EXIT");
    return code ? std::atoi(code) : 0;
}
