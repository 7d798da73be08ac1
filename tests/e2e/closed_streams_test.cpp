// A run started with standard input, output or error closed, as scripts and
// harnesses do (`2>&-`, `>&-`, `<&-`), answers as a run with them open. The
// renumbered inputs are the ones that went wrong: their private copy took
// the closed stream's descriptor, so the convert line or the simplified
// formula was written into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Evaluator.h"
#include "support/Formula.h"
#include "support/Parallel.h"
#include "support/Process.h"

namespace vorn {
namespace test {
namespace {

struct Input {
  const char* name;
  const char* text;
};
// Variables 1..3 of the first two are 4..6 of the renumbered ones.
const Input kInputs[] = {
    {"true", "p cnf 3 2\ne 1 2 0\na 3 0\n1 -3 0\n-2 3 1 0\n"},
    {"false", "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\n1 -2 0\n"},
    {"true, renumbered", "p cnf 6 2\ne 4 5 0\na 6 0\n4 -6 0\n-5 6 4 0\n"},
    {"false, renumbered", "p cnf 7 2\na 6 0\ne 2 0\n6 2 0\n6 -2 0\n"},
};

struct Delivery {
  const char* name;
  bool gzip;
  const char* before;  // shell text before the binary; %s: the file
  const char* path;    // the instance argument; %s: the file
  bool usesStdin;
};
const Delivery kDeliveries[] = {
    {"plain", false, "", "%s", false},
    {"gzip", true, "", "%s", false},
    {"pipe on stdin", false, "cat %s | ", "/dev/stdin", true},
    {"gzip through a process substitution", true, "", "<(cat %s)", false},
};

struct Closing {
  const char* name;
  const char* redirections;
  bool in, out, err;  // closed
};
const Closing kClosings[] = {
    {"stdin", " <&-", true, false, false},
    {"stdout", " >&-", false, true, false},
    {"stderr", " 2>&-", false, false, true},
    {"all three", " <&- >&- 2>&-", true, true, true},
};

const char* const kRoads[] = {" -noprepro", " -noprepro --heur occs", " -solve", " -all -solve", ""};

std::string fill(const char* pattern, const std::string& file) {
  std::string s = pattern;
  const std::size_t at = s.find("%s");
  return at == std::string::npos ? s : s.replace(at, 2, shellQuoted(file));
}

struct StreamRun {
  const Input* input;
  const Delivery* delivery;
  const char* road;
  const Closing* closing;  // null: every stream open
  std::string command;
  ProcessResult result;
};

// Lines without the times, which change from run to run.
std::vector<std::string> untimed(const std::string& text) {
  std::vector<std::string> kept;
  for (const std::string& l : lines(text))
    if (l.find("time used") == std::string::npos) kept.push_back(l);
  return kept;
}

TEST(ClosedStreams, AnswerAsWithThemOpen) {
  TempDir dir, tmp;
  std::vector<StreamRun> runs;
  for (const Input& input : kInputs) {
    for (const Delivery& d : kDeliveries) {
      const std::string file =
          dir.write(std::string(input.name) + (d.gzip ? ".qdimacs.gz" : ".qdimacs"), input.text, d.gzip);
      for (const char* road : kRoads) {
        const std::string base = fill(d.before, file) + "TMPDIR=" + shellQuoted(tmp.path()) + " \"$VORN\" " +
                                 fill(d.path, file) + road;
        runs.push_back({&input, &d, road, nullptr, base, {}});
        for (const Closing& c : kClosings) runs.push_back({&input, &d, road, &c, base + c.redirections, {}});
      }
    }
  }
  parallelFor(runs.size(), [&](std::size_t i) { runs[i].result = runVornShell(runs[i].command, 60); });

  const StreamRun* open = nullptr;
  for (const StreamRun& run : runs) {
    const ProcessResult& r = run.result;
    SCOPED_TRACE(run.command);
    ASSERT_FALSE(r.timedOut);
    const bool writing = *run.road == '\0';
    if (!run.closing) {
      open = &run;
      const int answer = expectedExitCode(parseQdimacsOrFail(run.input->text));
      ASSERT_EQ(r.exitCode, writing ? 100 : answer) << r.out << r.err;
      if (writing) {
        EXPECT_EQ(expectedExitCode(parseQdimacsOrFail(r.out)), answer) << "the written formula:\n" << r.out;
      } else {
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(lines(r.out).back(), answer == 10 ? "s cnf 1" : "s cnf 0");
      }
      for (const std::string& l : lines(r.err)) EXPECT_EQ(l.rfind("convert from ", 0), 0u) << l;
      continue;
    }
    ASSERT_TRUE(open != nullptr);
    const Closing& c = *run.closing;
    SCOPED_TRACE(std::string("closed: ") + c.name);
    if (c.in && run.delivery->usesStdin) {
      // The input is the closed stream: it cannot be opened, rather than
      // read as an empty formula.
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_EQ(r.out, c.out ? "" : "ERROR: file not found!\n");
      if (c.err) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.err.rfind("/dev/stdin: cannot be opened: ", 0), 0u) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
      }
      continue;
    }
    if (c.out && writing) {
      // The formula cannot be written: a failure, never 100.
      EXPECT_EQ(r.exitCode, 1);
      std::vector<std::string> err = lines(open->result.err);
      err.push_back("cannot write the simplified formula to standard output: Bad file descriptor");
      if (!c.err) {
        EXPECT_EQ(lines(r.err), err);
      }
    } else {
      // The exit code is the answer, the output the same as with every stream open.
      EXPECT_EQ(r.exitCode, open->result.exitCode) << r.out << r.err;
      if (!c.err) {
        EXPECT_EQ(r.err, open->result.err);
      }
    }
    if (c.out) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(untimed(r.out), untimed(open->result.out));
    }
    if (c.err) {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace vorn
