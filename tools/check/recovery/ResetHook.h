#pragma once
// --before-reset / --after-reset: a program run with its arguments, never
// through a shell, with the port and identity in its environment only, so
// nothing a device says can become a command.
#include <string>
#include <vector>

namespace check::recovery {

constexpr int kHookBoundMs = 60000;

// Runs the program; empty when it exited 0 within the bound, else why not.
std::string runResetHook(const std::vector<std::string>& command, const std::string& port, const std::string& imei,
                         const std::string& iccid, int boundMs = kHookBoundMs);

}  // namespace check::recovery
