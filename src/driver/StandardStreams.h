// A run started with standard input, output or error closed.
#pragma once

namespace vorn {

// Puts /dev/null, opened read-only, on each of descriptors 0, 1 and 2 that
// is closed. Otherwise the next file opened (the private copy, an input)
// would take that number, and the convert line or the simplified formula
// would be written into it. Read-only keeps a closed output closed in
// effect: a write there still fails (EBADF), as it did before.
void occupyClosedStandardStreams();

}  // namespace vorn
