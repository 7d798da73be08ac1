// The private copy of the instance: the renumbered formula, or the text
// of an input that can be read only once (a pipe). It lives in the
// temporary folder, never beside the input, and nothing of it outlives the
// process, however the process ends.
//
// Where the system allows, the copy has no name at all: an unnamed file of
// the folder (O_TMPFILE), or one unlinked as soon as it is made, which the
// readers open again through /proc/self/fd. The kernel frees it with the
// process, so even SIGKILL leaves nothing. Without /proc the copy keeps
// its name; it is then removed on return from main, by std::exit (an
// atexit handler), by an uncaught exception (a terminate handler), and by
// the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT;
// SIGXCPU has a handler of its own that calls removeCopyNow()).
#pragma once

#include <string>

namespace vorn {

// $TMPDIR when set and not empty, else /tmp.
std::string temporaryFolder();

enum class CopyKind { Unnamed, Named };

// Unnamed when /proc/self/fd can reopen a descriptor, else Named.
CopyKind preferredCopyKind();

// Creates the copy (mode 0600) in the temporary folder and registers it
// for removal. Answers a descriptor for writing it, which the caller
// closes, and sets path to the name the readers open; on failure answers
// -1, sets path to the folder and error to the reason. One copy at a time:
// a new one removes the one before.
int createPrivateCopy(std::string& path, std::string& error, CopyKind kind = preferredCopyKind());

// Removes the copy now, if there is one. Async-signal-safe: close() and
// unlink() on static data, nothing else.
void removeCopyNow();

// The copy's path while it exists, else "".
const char* privateCopyPath();

// The copy holds the text of input as it came (a pipe read once), so an
// error the readers find in it is the input's, on the same line.
void markCopyAsBytesOf(const std::string& input);
// The name to report an error in file under: the input, for such a copy;
// else file itself.
const std::string& reportedName(const std::string& file);

}  // namespace vorn
