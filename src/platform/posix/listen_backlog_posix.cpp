#include "platform/listen_backlog.hpp"

#include <sys/socket.h>

namespace vantora::platform {

void widen_listen_backlog(std::uintptr_t socket, int backlog) {
    // Listening again on a listening socket only sets its backlog; a failure leaves the old one.
    (void)::listen(static_cast<int>(socket), backlog);
}

}  // namespace vantora::platform
