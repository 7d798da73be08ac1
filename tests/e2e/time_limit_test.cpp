// The CPU-time limit (--timelimit, or a lower soft limit of the process)
// bounds a deciding run through belief propagation too: on formulas where
// decimation or a long fixed-point run would take minutes, the run ends
// as a search out of time ends. The test bounds only the wall time,
// loosely: a run that does not stop fails it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/Process.h"
#include "support/TimeMask.h"

namespace vorn {
namespace test {
namespace {

// n variables in one existential block, clauses (-v, v+1) for odd v and
// (v, -(v+1)) for even v, and a pair n+1 == n+2 that pure literals do not
// settle, so that the search must decide: decimation over it grows with
// the square of n (about a minute at 20,000 variables).
std::string chain(int n) {
  std::string text = "p cnf " + std::to_string(n + 2) + " " + std::to_string(n + 1) + "\ne";
  for (int v = 1; v <= n + 2; ++v) text += " " + std::to_string(v);
  text += " 0\n";
  for (int v = 1; v < n; ++v)
    text += v % 2 ? std::to_string(-v) + " " + std::to_string(v + 1) + " 0\n"
                  : std::to_string(v) + " " + std::to_string(-(v + 1)) + " 0\n";
  text += std::to_string(-(n + 1)) + " " + std::to_string(n + 2) + " 0\n";
  text += std::to_string(n + 1) + " " + std::to_string(-(n + 2)) + " 0\n";
  return text;
}

// The sweeps' dots depend on how many ran.
std::string maskDots(std::string out) {
  const std::string label = "bp: ";
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return out;
  const std::size_t from = at + label.size();
  const std::size_t to = out.find_first_not_of('.', from);
  out.replace(from, (to == std::string::npos ? out.size() : to) - from, "...");
  return out;
}

struct Case {
  const char* name;
  int variables;     // of the chain
  const char* args;  // after the file
  int cpuSoftSeconds;  // 0: no soft limit
  const char* out;     // times and dots masked
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char kDecimationStopped[] =
    "Heuristic choice : Belief Propagation Decimation\ntime used in BP  : T\nDPLL: TIMEOUT\n"
    "time used in dpll: T\ns cnf -1\n";

const Case kCases[] = {
    {"decimation_noprepro", 20000, " -noprepro --heur bpd --timelimit 1", 0, kDecimationStopped},
    {"decimation_solve", 20000, " -solve --heur bpd --timelimit 1", 0, kDecimationStopped},
    // The search statistics follow as after any search out of time.
    {"decimation_statistics", 20000, " -noprepro --heur bpd --timelimit 1 -sstat", 0,
     "Heuristic choice : Belief Propagation Decimation\ntime used in BP  : T\nDPLL: TIMEOUT\n"
     "BRANCHES 0\nBACKTRACKS CONFLICT 0\nBACKTRACKS SOLUTION 0\ntime used in dpll: T\ns cnf -1\n"},
    // A convergence threshold of 0 is never met: the sweeps would run to the budget.
    {"fixed_point_noprepro", 2000, " -noprepro --bptime 2000000000 --bperr 0 --timelimit 1 --bpvflag 1", 0,
     "In BP: random_seed=1024 bptime=2000000000 bperr=0\nHeuristic choice : Belief Propagation\nbp: ... :(\n"
     "time used in BP  : T\nDPLL: TIMEOUT\ntime used in dpll: T\ns cnf -1\n"},
    {"fixed_point_solve", 2000, " -solve --bptime 2000000000 --bperr 0 --timelimit 1", 0,
     "Heuristic choice : Belief Propagation\ntime used in BP  : T\nDPLL: TIMEOUT\ntime used in dpll: T\ns cnf -1\n"},
    // A soft CPU-time limit stops belief propagation before its signal comes.
    {"decimation_soft_limit", 20000, " -noprepro --heur bpd", 2, kDecimationStopped},
};

class BpTimeLimit : public testing::TestWithParam<Case> {};

TEST_P(BpTimeLimit, EndsAsASearchOutOfTime) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string file = dir.write("chain.qdimacs", chain(c.variables));
  std::string command = "\"$VORN\" " + shellQuoted(file) + c.args;
  if (c.cpuSoftSeconds) command = "ulimit -S -t " + std::to_string(c.cpuSoftSeconds) + " && " + command;
  const ProcessResult r = runVornShell(command, 60);
  ASSERT_FALSE(r.timedOut) << "still running after 60 s";
  EXPECT_EQ(r.exitCode, 99) << r.out << r.err;
  EXPECT_EQ(maskDots(maskTimes(r.out)), c.out);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BpTimeLimit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
}  // namespace vorn
