#include "platform/listen_backlog.hpp"

namespace vantora::platform {

// Winsock ignores a second listen() on a listening socket, so there is nothing to do.
void widen_listen_backlog(std::uintptr_t, int) {}

}  // namespace vantora::platform
