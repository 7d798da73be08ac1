// A run started with standard input, output or error closed.
#pragma once

namespace vorn {

// Puts a placeholder on each of descriptors 0, 1 and 2 that is closed.
// Otherwise the next file opened (the private copy, an input) would take
// that number, and the convert line or the simplified formula would be
// written into it. The placeholder acts as the closed descriptor did: a
// write to it fails, and /dev/stdin cannot be opened.
void occupyClosedStandardStreams();

}  // namespace vorn
