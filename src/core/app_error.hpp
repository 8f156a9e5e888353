#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantora {

// The only failure shape a command reports. `details` stays absent unless a caller sets it.
struct AppError {
    std::string code;
    std::string message;
    std::optional<std::map<std::string, std::string>> details;

    // Code and message given literally.
    static AppError plain(std::string code, std::string message);
    // "context: reason", where reason is the operating system's own text.
    static AppError os(std::string code, std::string_view context, std::string_view reason);
    static AppError os(std::string code, std::string_view context, const std::error_code& ec);
    // Message built from a template, e.g. formatted("NOT_FOUND", "Video {} not found", id).
    template <typename... Args>
    static AppError formatted(std::string code, fmt::format_string<Args...> pattern, Args&&... args) {
        return plain(std::move(code), fmt::format(pattern, std::forward<Args>(args)...));
    }

    bool operator==(const AppError&) const = default;
};

template <typename T>
using Result = std::expected<T, AppError>;

// Shorthand for returning a failure from a function that yields Result<T>.
inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }

// {"code":…,"message":…} plus "details" only when present.
nlohmann::ordered_json to_json(const AppError& error);

// Text of errno as the system phrases it ("No such file or directory").
std::string os_error_text(int errnum);

}  // namespace vantora
