// Writes all of a buffer to a descriptor, through partial writes and
// interruptions. Async-signal-safe: write() and errno only.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vorn {

// 0, or the errno of the write that failed.
inline int writeAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace vorn
