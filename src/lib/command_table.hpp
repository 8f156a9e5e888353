#pragma once
#include "bridge/command_router.hpp"

namespace vantora {

// Registers every command of the application: the one table to grep for a command's name.
void register_commands(CommandRouter& router);

}  // namespace vantora
