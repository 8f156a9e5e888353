#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "json/reader.hpp"
#include "services/app_context.hpp"

namespace vantora {

// One row of the command table. Every command answers on the bridge thread that received it; the
// bridge has threads enough that a command waiting for a dialog or a render blocks no other.
struct Command {
    std::string name;
    bool takes_input = false;
    // Parses `input` into the command's record; an error text here means the call is refused
    // before anything runs.
    std::function<std::expected<std::function<Result<json::Json>(AppContext&)>, std::string>(const json::Json& input)>
        bind;
};

// Command taking the record `Input` as its `input` argument: fn(const Input&, AppContext&) -> Result<Json>.
// `Input` has its own from_json or a field list (json/record_fields.hpp).
template <typename Input, typename Fn>
    requires(json::Record<Input> || json::Described<Input>)
Command with_input(std::string name, Fn fn) {
    Command c{std::move(name), true, {}};
    c.bind = [fn](const json::Json& input)
        -> std::expected<std::function<Result<json::Json>(AppContext&)>, std::string> {
        auto parsed = json::read_object<Input>(input);
        if (!parsed) return std::unexpected(parsed.error());
        return [fn, in = std::move(*parsed)](AppContext& ctx) { return fn(in, ctx); };
    };
    return c;
}

// Command without input: fn(AppContext&) -> Result<Json>.
template <typename Fn>
Command without_input(std::string name, Fn fn) {
    Command c{std::move(name), false, {}};
    c.bind = [fn](const json::Json&) -> std::expected<std::function<Result<json::Json>(AppContext&)>, std::string> {
        return [fn](AppContext& ctx) { return fn(ctx); };
    };
    return c;
}

// A call whose arguments were accepted, ready to run.
using BoundCommand = std::function<Result<json::Json>(AppContext&)>;

// The arguments object of a call from the body of `POST /ipc/<command>`: an empty body is `{}`;
// anything else must be strict JSON, else INVALID_ARGS "Arguments of command <name> are not valid
// JSON: <parser's text>".
Result<json::Json> call_arguments(std::string_view name, std::string_view body);

// Name → command. Filled once at start-up, then only read, so invoke() needs no lock.
class CommandRouter {
public:
    void add(Command command);
    bool has(std::string_view name) const;
    // Every registered name, sorted.
    std::vector<std::string> names() const;

    // The checks of invoke() without running anything: UNKNOWN_COMMAND or INVALID_ARGS exactly as
    // invoke() reports them, else the handler bound to its parsed input.
    Result<BoundCommand> bind(std::string_view name, const json::Json& args) const;

    // `args` is the call's JSON object ({"input": {...}} or {}). Unknown name → UNKNOWN_COMMAND;
    // missing `input`, missing key or wrong type → INVALID_ARGS naming the argument and command.
    Result<json::Json> invoke(std::string_view name, const json::Json& args, AppContext& ctx) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace vantora
