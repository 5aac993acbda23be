// On Windows the read-only attribute (what chmod without a write bit sets there) stops every user,
// administrators too, so there is no one to become: the body runs here, as the user running the
// tests. Tests of what only permission bits can say (a file nobody may read) skip on Windows.
#include "archive/testing/unprivileged.h"

namespace kestrel::testing {

int RunUnprivileged(const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    return 252;
  }
}

std::vector<std::string> UnprivilegedCommand(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

UnprivilegedScope::UnprivilegedScope() = default;
UnprivilegedScope::~UnprivilegedScope() = default;

void OpenToEveryone(const std::string&) {}

}  // namespace kestrel::testing
