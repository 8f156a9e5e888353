// Any body POSTed to any command name: the envelope and every command's argument check answer
// with a bound handler or an AppError naming the command, never anything else. Nothing runs.
#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/command_router.hpp"
#include "fuzz_support.hpp"
#include "lib/command_table.hpp"

namespace {

// Built once on first use and shared by every input; register_commands fills it with the real
// command table.
const vantora::CommandRouter& router() {
    static const vantora::CommandRouter table = [] {
        vantora::CommandRouter r;
        vantora::register_commands(r);
        return r;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantora;
    static const auto names = router().names();
    FuzzedDataProvider in(data, size);
    // The range includes names.size(), one past the end. That pick sends a random name instead, so
    // unknown names are tried too.
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, names.size());
    const std::string name = pick < names.size() ? names[pick] : in.ConsumeRandomLengthString(24);
    const std::string body = in.ConsumeRemainingBytesAsString();

    auto args = call_arguments(name, body);
    // Only the envelope failed here: the body did not give arguments at all.
    if (!args) {
        fuzz::expect(args.error().code == "INVALID_ARGS", "a body that is not JSON is INVALID_ARGS", body);
        return 0;
    }
    auto bound = router().bind(name, *args);
    if (bound) {
        // A successful bind must be for a registered name and give a non-empty handler.
        fuzz::expect(router().has(name) && static_cast<bool>(*bound), "only known commands bind");
        return 0;
    }
    const auto& error = bound.error();
    // A refusal from a known command must name it in its message; any other name must be
    // UNKNOWN_COMMAND.
    if (router().has(name)) {
        fuzz::expect(error.code == "INVALID_ARGS" && error.message.find(name) != std::string::npos,
                     "a refused call is INVALID_ARGS naming the command", error.message);
    } else {
        fuzz::expect(error.code == "UNKNOWN_COMMAND", "an unknown name is UNKNOWN_COMMAND", name);
    }
    return 0;
}
