// Lowers the process's file size limit for the lifetime of the object, so that tests can fill the
// disk at a chosen size without needing a small file system. A write past the limit fails with
// "Disk full" instead of raising SIGXFSZ; the limit applies even to root.
#pragma once

#ifdef _WIN32
#include <cstdint>
#include <stdexcept>

namespace kestrel::testing {

// Windows has no file size limit for a process: tests that need one skip there.
inline constexpr bool kHasFileSizeLimit = false;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t) { throw std::logic_error("Windows has no file size limit"); }
};

}  // namespace kestrel::testing
#else
#include <sys/resource.h>

#include <csignal>

namespace kestrel::testing {

inline constexpr bool kHasFileSizeLimit = true;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int);
};

}  // namespace kestrel::testing
#endif
