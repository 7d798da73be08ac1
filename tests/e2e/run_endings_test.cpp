// How a run ends when its caller ends it (a benchmark harness's time
// limit, Ctrl-C, a closed pipe, SIGKILL), and what an input that is not a
// formula or never ends does: the temporary folder is empty during and
// after the run, the caller sees the status the signal gives, and a copy
// that cannot be written ends the run at once with one line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "support/Process.h"

namespace vorn {
namespace test {
namespace {

// The pigeonhole formula of 12 pigeons and 11 holes: far beyond a few
// seconds of search on every road. The header declares one variable
// more than the prefix holds, so the formula is read from a renumbered
// copy.
std::string hardRenumbered() {
  constexpr int kHoles = 11, kPigeons = kHoles + 1;
  auto var = [](int pigeon, int hole) { return std::to_string(pigeon * kHoles + hole + 1); };
  std::string clauses;
  int count = 0;
  for (int p = 0; p < kPigeons; ++p, ++count) {
    for (int h = 0; h < kHoles; ++h) clauses += var(p, h) + " ";
    clauses += "0\n";
  }
  for (int h = 0; h < kHoles; ++h)
    for (int a = 0; a < kPigeons; ++a)
      for (int b = a + 1; b < kPigeons; ++b, ++count) clauses += "-" + var(a, h) + " -" + var(b, h) + " 0\n";
  std::string prefix = "e";
  for (int v = 1; v <= kPigeons * kHoles; ++v) prefix += " " + std::to_string(v);
  return "p cnf " + std::to_string(kPigeons * kHoles + 1) + " " + std::to_string(count) + "\n" + prefix + " 0\n" +
         clauses;
}

struct Folders {
  TempDir data, tmp;
  std::string input;
  Folders() : input(data.write("hard.qdimacs", hardRenumbered())) {}
  // The start of a command line: TMPDIR set, no core files.
  std::string env() const { return "ulimit -c 0; export TMPDIR=" + shellQuoted(tmp.path()) + "; "; }
};

// What a script prints after "key: ", up to the end of that line.
std::string valueOf(const std::string& out, const std::string& key) {
  const std::size_t at = out.find(key + ": ");
  if (at == std::string::npos) return "(no " + key + ")";
  const std::size_t from = at + key.size() + 2;
  return out.substr(from, out.find('\n', from) - from);
}

const char* const kDecidingRoads[] = {" -noprepro", " -noprepro --heur occs", " -solve"};

// Signals a background run sees as its caller sends them. Mid-search the
// temporary folder holds no name, and the one open file in it is the
// copy, unlinked.
TEST(RunEndings, SignalMidSearch) {
  for (int signal : {SIGTERM, SIGHUP, SIGKILL})
    for (const char* road : kDecidingRoads) {
      SCOPED_TRACE(std::string(strsignal(signal)) + road);
      Folders f;
      const ProcessResult r = runVornShell(
          f.env() + "\"$VORN\" " + shellQuoted(f.input) + road +
          " --timelimit 1000 >/dev/null 2>&1 & pid=$!; sleep 1; "
          "echo \"names: $(ls -A \"$TMPDIR\" | wc -l)\"; "
          "echo \"unlinked copies: $(readlink /proc/$pid/fd/* | grep -c \"^$TMPDIR/.*(deleted)$\")\"; "
          "kill -" + std::to_string(signal) + " $pid; wait $pid; echo \"status: $?\"; "
          "echo \"after: $(ls -A \"$TMPDIR\" | wc -l)\"",
          60);
      EXPECT_EQ(valueOf(r.out, "names"), "0") << r.out << r.err;
      EXPECT_EQ(valueOf(r.out, "unlinked copies"), "1") << r.out;
      EXPECT_EQ(valueOf(r.out, "status"), std::to_string(128 + signal)) << r.out;
      EXPECT_EQ(valueOf(r.out, "after"), "0") << r.out;
    }
}

// SIGINT and SIGQUIT, which a shell's background jobs ignore, from a
// harness in the foreground (timeout); SIGPIPE from a reader that stops
// reading the decision trace.
TEST(RunEndings, HarnessAndClosedPipe) {
  for (const char* road : kDecidingRoads) {
    SCOPED_TRACE(road);
    for (const char* signal : {"INT", "QUIT"}) {
      Folders f;
      const ProcessResult r =
          runVornShell(f.env() + "timeout --preserve-status -s " + signal + " 1 \"$VORN\" " + shellQuoted(f.input) +
                           road + " --timelimit 1000 >/dev/null 2>&1; echo \"status: $?\"; "
                                  "echo \"after: $(ls -A \"$TMPDIR\" | wc -l)\"",
                       60);
      EXPECT_EQ(valueOf(r.out, "status"), std::to_string(128 + (signal[0] == 'I' ? SIGINT : SIGQUIT))) << signal;
      EXPECT_EQ(valueOf(r.out, "after"), "0") << signal;
    }
    Folders f;
    const ProcessResult r =
        runVornShell(f.env() + "\"$VORN\" " + shellQuoted(f.input) + road +
                         " -ps --timelimit 1000 2>/dev/null | head -c 1 >/dev/null; "
                         "echo \"status: ${PIPESTATUS[0]}\"; echo \"after: $(ls -A \"$TMPDIR\" | wc -l)\"",
                     60);
    EXPECT_EQ(valueOf(r.out, "status"), std::to_string(128 + SIGPIPE)) << r.out;
    EXPECT_EQ(valueOf(r.out, "after"), "0");
  }
}

// A pipe that is still being copied when the run is ended.
TEST(RunEndings, PipeEndedWhileCopied) {
  Folders f;
  const ProcessResult r = runVornShell(
      f.env() + "(cat " + shellQuoted(f.input) + "; sleep 3) 2>/dev/null | \"$VORN\" /dev/stdin -noprepro " +
          ">/dev/null 2>&1 & pid=$!; sleep 1; "
          "echo \"names: $(ls -A \"$TMPDIR\" | wc -l)\"; kill -TERM $pid; wait $pid; echo \"status: $?\"; "
          "echo \"after: $(ls -A \"$TMPDIR\" | wc -l)\"",
      60);
  EXPECT_EQ(valueOf(r.out, "names"), "0") << r.out << r.err;
  EXPECT_EQ(valueOf(r.out, "status"), std::to_string(128 + SIGTERM));
  EXPECT_EQ(valueOf(r.out, "after"), "0");
}

// A device of zeros is no formula: refused at its first byte, on every
// road, with the readers' exit code and line.
TEST(RunEndings, EndlessGarbageIsRefusedAtOnce) {
  for (const char* road : {"", " -noprepro", " -noprepro --heur occs", " -solve"}) {
    SCOPED_TRACE(road);
    Folders f;
    const ProcessResult r = runVornShell(f.env() + "timeout 60 \"$VORN\" /dev/zero" + std::string(road), 90);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "/dev/zero:1: expected an integer in a clause\n");
    EXPECT_EQ(runVornShell("ls -A " + shellQuoted(f.tmp.path())).out, "");
  }
}

// A copy that cannot be written, under a file-size limit: an endless
// well-formed pipe, a finite one and a renumbered file each end with one
// line naming the folder, exit code 1, and nothing left.
TEST(RunEndings, CopyThatCannotBeWritten) {
  Folders f;
  const std::string folder = f.tmp.path();
  const struct {
    const char* name;
    std::string command;
    std::string line;
  } cases[] = {
      {"endless pipe", "yes '1 0' | \"$VORN\" /dev/stdin -noprepro",
       folder + ": cannot write the copy of /dev/stdin: File too large"},
      {"finite pipe", "cat " + shellQuoted(f.input) + " | \"$VORN\" /dev/stdin",
       folder + ": cannot write the copy of /dev/stdin: File too large"},
      {"renumbered file", "\"$VORN\" " + shellQuoted(f.input) + " -solve",
       folder + ": cannot write the renumbered copy of " + f.input + ": File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runVornShell(f.env() + "ulimit -f 4; " + c.command, 90);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(runVornShell("ls -A " + shellQuoted(folder)).out, "");
  }
}

}  // namespace
}  // namespace test
}  // namespace vorn
