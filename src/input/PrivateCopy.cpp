#include "input/PrivateCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace vorn {

namespace {

// Plain static storage: a signal handler may read it at any moment, so it
// is never reallocated, and the flag goes up only once it is whole.
char copyPath[4096];   // what the readers open
char namedPath[4096];  // a named copy's file, "" for an unnamed one
volatile std::sig_atomic_t copyFd = -1;
volatile std::sig_atomic_t haveCopy = 0;
// The input whose text the copy holds as it came (a pipe); empty for a
// renumbered copy, whose lines are not the input's.
std::string bytesOf;

std::terminate_handler previousTerminate = nullptr;

void removeAtExit() { removeCopyNow(); }

[[noreturn]] void removeThenTerminate() {
  removeCopyNow();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void registerRemovalOnce() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(removeAtExit);
  previousTerminate = std::set_terminate(removeThenTerminate);
}

// The process then ends as the signal would have ended it: the caller
// sees the same status (130 after SIGINT under a shell, and so on).
extern "C" void removeThenReraise(int signal) {
  removeCopyNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // blocked until this handler returns
}

// Only for a named copy. A signal the caller ignores (nohup) stays ignored.
void removeOnEndingSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeThenReraise;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Creates a file in folder that no one else can open: unnamed where the
// file system supports it, else made under a fresh name and, for an
// unnamed copy, unlinked at once. name receives the file's name while it
// has one.
int createIn(const std::string& folder, CopyKind kind, char (&name)[sizeof copyPath]) {
  name[0] = '\0';
  if (kind == CopyKind::Unnamed) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Older kernels and some file systems refuse it in one of these ways.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  const std::string templ = folder + "/vorn-copy-XXXXXX";
  if (templ.size() >= sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, templ.c_str(), templ.size() + 1);
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0 && kind == CopyKind::Unnamed) {
    ::unlink(name);
    name[0] = '\0';
  }
  return fd;
}

}  // namespace

std::string temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

CopyKind preferredCopyKind() {
  static const CopyKind kind = ::access("/proc/self/fd", X_OK) == 0 ? CopyKind::Unnamed : CopyKind::Named;
  return kind;
}

int createPrivateCopy(std::string& path, std::string& error, CopyKind kind) {
  removeCopyNow();
  bytesOf.clear();
  registerRemovalOnce();
  const std::string folder = temporaryFolder();
  char name[sizeof copyPath];
  const int fd = createIn(folder, kind, name);
  if (fd < 0) {
    path = folder;
    error = std::strerror(errno);
    return -1;
  }
  if (kind == CopyKind::Named) {
    removeOnEndingSignals();
    std::memcpy(namedPath, name, sizeof name);
    std::memcpy(copyPath, name, sizeof name);
  } else {
    namedPath[0] = '\0';
    std::snprintf(copyPath, sizeof copyPath, "/proc/self/fd/%d", fd);
  }
  copyFd = fd;
  haveCopy = 1;
  // The writer gets a description of its own: closing it reports what a
  // file system reports only on close (a quota, a network disk), while the
  // copy stays held by fd.
  const int writer = ::open(copyPath, O_WRONLY | O_CLOEXEC);
  if (writer < 0) {
    error = std::strerror(errno);
    removeCopyNow();
    path = folder;
    return -1;
  }
  path = copyPath;
  return writer;
}

void removeCopyNow() {
  if (!haveCopy) return;
  haveCopy = 0;
  if (namedPath[0]) ::unlink(namedPath);
  ::close(copyFd);
  copyFd = -1;
}

const char* privateCopyPath() { return haveCopy ? copyPath : ""; }

void markCopyAsBytesOf(const std::string& input) { bytesOf = input; }

const std::string& reportedName(const std::string& file) {
  return haveCopy && !bytesOf.empty() && file == copyPath ? bytesOf : file;
}

}  // namespace vorn
