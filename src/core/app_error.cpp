/*
 * Constructs AppError values and serializes them to ordered JSON; every constructor here ends in
 * plain, which leaves details unset.
 */
#include "core/app_error.hpp"

#include <cstring>

namespace vantora {

AppError AppError::plain(std::string code, std::string message) {
    return AppError{std::move(code), std::move(message), std::nullopt};
}

AppError AppError::os(std::string code, std::string_view context, std::string_view reason) {
    std::string message{context};
    message += ": ";
    message += reason;
    return plain(std::move(code), std::move(message));
}

AppError AppError::os(std::string code, std::string_view context, const std::error_code& ec) {
    // Delegates with the error code's own message text as the reason.
    return os(std::move(code), context, ec.message());
}

nlohmann::ordered_json to_json(const AppError& error) {
    nlohmann::ordered_json j;
    j["code"] = error.code;
    j["message"] = error.message;
    // A present but empty details map still writes "details": {}.
    if (error.details) {
        nlohmann::ordered_json d = nlohmann::ordered_json::object();
        for (const auto& [k, v] : *error.details) d[k] = v;
        j["details"] = std::move(d);
    }
    return j;
}

// Uses generic_category, so errnum is read as a POSIX errno value.
std::string os_error_text(int errnum) { return std::generic_category().message(errnum); }

}  // namespace vantora
