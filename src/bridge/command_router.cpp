/*
 * Registers named commands and runs calls on them in two steps. bind finds the command, takes the
 * `input` member of the arguments when the command wants one, and lets the command's own bind
 * parse it. invoke then runs the resulting handler. Each failure becomes an AppError code:
 * UNKNOWN_COMMAND, INVALID_ARGS, or TASK_FAILED when the handler throws.
 */
#include "bridge/command_router.hpp"

#include <exception>
#include <stdexcept>

namespace vantora {

void CommandRouter::add(Command command) {
    const std::string name = command.name;
    // The name is copied before command is moved, so the error text can still use it; emplace
    // leaves the map unchanged on a duplicate.
    if (!commands_.emplace(name, std::move(command)).second) throw std::logic_error("command registered twice: " + name);
}

bool CommandRouter::has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::vector<std::string> CommandRouter::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& entry : commands_) out.push_back(entry.first);
    return out;
}

Result<json::Json> call_arguments(std::string_view name, std::string_view body) {
    if (body.empty()) return json::Json::object();
    auto parsed = json::parse_strict(body);
    if (!parsed) {
        return fail(AppError::formatted("INVALID_ARGS", "Arguments of command {} are not valid JSON: {}", name,
                                        parsed.error()));
    }
    return std::move(*parsed);
}

Result<BoundCommand> CommandRouter::bind(std::string_view name, const json::Json& args) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        return fail(AppError::formatted("UNKNOWN_COMMAND", "Unknown command `{}`", name));
    }
    const Command& cmd = it->second;

    // A shared default Json is passed to commands without input, so input always points at
    // something valid.
    static const json::Json no_input;
    const json::Json* input = &no_input;
    if (cmd.takes_input) {
        if (!args.is_object() || !args.contains("input")) {
            return fail(AppError::formatted("INVALID_ARGS", "Command {} is missing the required argument `input`", name));
        }
        input = &args.at("input");
    }
    auto bound = cmd.bind(*input);
    if (!bound) {
        return fail(AppError::formatted("INVALID_ARGS", "Invalid argument `input` for command {}: {}", name, bound.error()));
    }
    return std::move(*bound);
}

Result<json::Json> CommandRouter::invoke(std::string_view name, const json::Json& args, AppContext& ctx) const {
    auto bound = bind(name, args);
    // Binding errors pass through unchanged; only running the handler is wrapped, so a rejected
    // input is never reported as TASK_FAILED.
    if (!bound) return fail(std::move(bound.error()));
    try {
        return (*bound)(ctx);
    } catch (const std::exception& e) {
        return fail(AppError::plain("TASK_FAILED", e.what()));
    }
}

}  // namespace vantora
