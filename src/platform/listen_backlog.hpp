#pragma once
#include <cstdint>

namespace vantora::platform {

// Raises the queue of not-yet-accepted connections of a socket that is already listening
// (`socket` is the system's handle). On Windows the first backlog stays: a second listen() is
// accepted there without changing it.
void widen_listen_backlog(std::uintptr_t socket, int backlog);

}  // namespace vantora::platform
