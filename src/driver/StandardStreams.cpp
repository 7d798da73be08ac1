#include "driver/StandardStreams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {

namespace {

// What holds the place of a closed descriptor. For standard input an
// unconnected socket: opening it again through /proc fails (ENXIO), so an
// input named /dev/stdin is still refused as one that cannot be opened,
// instead of being read as an empty file. For the outputs /dev/null,
// read-only, so that a write fails as on a closed descriptor. Without
// either (a bare chroot, a filter on sockets) a path descriptor of the root,
// which can be neither read nor written.
int openPlaceholder(int fd) {
  int placeholder = fd == 0 ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
  if (placeholder < 0) placeholder = ::open("/dev/null", O_RDONLY);
  if (placeholder < 0) placeholder = ::open("/", O_PATH);
  return placeholder;
}

}  // namespace

void occupyClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A new descriptor takes the lowest free number, which is fd: the ones
    // below it are open by now.
    const int placeholder = openPlaceholder(fd);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

}  // namespace vorn
